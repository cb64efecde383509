#include "ui/grid/popup_bodies.hpp"

#include <algorithm>
#include <cmath>

#include "model/validation.hpp"
#include "model/workbook.hpp"
#include "ui/grid/selection_moves.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::grid {

using platform::Anchor;
using platform::Color;
using platform::CornerRadii;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;
using platform::Vec2;
using widgets::Area;

namespace {

constexpr float TEXT_PX = 13;
// No item of the validation list is marked yet.
constexpr std::size_t NO_PICK = std::size_t(-1);

// A wrapped block of text at the area's width.
void text_block(Area& area, std::string_view text, bool strong, Color color) {
  platform::Context& ctx = area.ctx();
  const float width = area.rect().width();
  const auto galley = ctx.text().layout_text(text, widgets::ui_family(ctx, strong), TEXT_PX, color, width);
  // An empty text still takes a line.
  const float line = ctx.text().layout_text(" ", widgets::ui_family(ctx, strong), TEXT_PX, color)->size.y;
  const Rect r = area.allocate({width, std::max(galley->size.y, line)});
  area.painter().galley(r.min, Anchor::LeftTop, galley);
}

void separator(Area& area, Color color) {
  const Rect r = area.allocate({area.rect().width(), 7});
  area.painter().line({r.min.x, r.center().y}, {r.max.x, r.center().y}, Stroke{1, color});
}

}  // namespace

void validation_input_body(Area& contents, const model::Validation& rule) {
  const theme::ThemeColors c = theme::theme_colors(contents.ctx());
  Area column = contents.child(Rect::from_size(contents.rect().min, {VALIDATION_INPUT_WIDTH, contents.rect().height()}),
                               widgets::Flow::TopDown, 4);
  if (!rule.input_title.empty()) text_block(column, rule.input_title, true, c.text);
  text_block(column, rule.input_message, false, c.text);
  contents.allocate(column.used().size());
}

void note_card_body(Area& contents, const model::Comment& comment) {
  const theme::ThemeColors c = theme::theme_colors(contents.ctx());
  Area column = contents.child(Rect::from_size(contents.rect().min, {NOTE_CARD_WIDTH, contents.rect().height()}),
                               widgets::Flow::TopDown, 4);
  // One buffer for the joined texts, so that a card shown frame after frame allocates nothing.
  thread_local std::string joined;
  joined.assign(comment.author).append(":");
  text_block(column, joined, true, c.text);
  text_block(column, comment.text, false, c.text);
  for (const auto& [author, text] : comment.replies) {
    separator(column, c.separator);
    joined.assign(author).append(": ").append(text);
    text_block(column, joined, false, c.text);
  }
  contents.allocate(column.used().size());
}

void validation_list_body(Area& contents, const std::vector<std::string>& items, Rect cell, std::uint32_t row,
                          std::uint32_t column, UiApp& app, bool& done) {
  platform::Context& ctx = contents.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const float width = std::max(cell.width(), VALIDATION_LIST_MIN_WIDTH);
  const float full = float(items.size()) * VALIDATION_ITEM_HEIGHT;
  const float height = std::min(full, VALIDATION_LIST_MAX_HEIGHT);
  const Rect view = contents.allocate({width, height});

  // The list's scroll offset, moved by the wheel while the pointer is over it.
  const platform::Id scroll_id = contents.id().with("scroll");
  float scroll = ctx.memory().get<float>(scroll_id).value_or(0);
  if (ctx.is_pointer_over(view)) scroll -= ctx.input().smooth_scroll_delta().y;
  scroll = std::clamp(std::isfinite(scroll) ? scroll : 0.0f, 0.0f, std::max(0.0f, full - height));
  ctx.memory().set(scroll_id, scroll);

  // The keyboard walks the items while the grid holds it (the list opens from the cell): Down and Up
  // move the marked item, Home and End go to the ends, Enter enters the marked one. The keys are
  // taken here, so the cell cursor under the list stays where it is.
  const platform::Id pick_id = contents.id().with("pick");
  std::size_t pick = ctx.memory().get<std::size_t>(pick_id).value_or(NO_PICK);
  const std::optional<platform::Id> focus = ctx.focused();
  if (!items.empty() && (!focus || *focus == UiApp::grid_focus_id())) {
    platform::InputQueue& input = ctx.input();
    const std::size_t last = items.size() - 1;
    bool moved = false;
    if (pick != NO_PICK && pick > last) pick = last;
    while (input.consume_key(platform::Key::ArrowDown)) {
      pick = pick == NO_PICK ? 0 : std::min(pick + 1, last);
      moved = true;
    }
    while (input.consume_key(platform::Key::ArrowUp)) {
      pick = pick == NO_PICK || pick == 0 ? 0 : pick - 1;
      moved = true;
    }
    for (const auto& [key, end] : {std::pair{platform::Key::Home, std::size_t(0)}, std::pair{platform::Key::End, last}})
      if (input.consume_key(key)) {
        pick = end;
        moved = true;
      }
    if (input.consume_key(platform::Key::ArrowUp, platform::Modifiers{.alt = true})) done = true;
    if (input.consume_key(platform::Key::Enter)) {
      if (pick != NO_PICK) send_cell_input(app, core::CellRef{row, column}, items[pick]);
      done = true;
    }
    if (moved) {
      // The marked item scrolls into view.
      const float top = float(pick) * VALIDATION_ITEM_HEIGHT;
      scroll = std::clamp(scroll, std::max(0.0f, top + VALIDATION_ITEM_HEIGHT - height), top);
      ctx.memory().set(scroll_id, scroll);
    }
    if (pick != ctx.memory().get<std::size_t>(pick_id).value_or(NO_PICK)) ctx.memory().set(pick_id, pick);
  }

  // Only the items in view are drawn and asked about.
  platform::Painter p = contents.painter().with_clip(view);
  const platform::FamilyId family = widgets::ui_family(ctx);
  const std::size_t first = std::size_t(scroll / VALIDATION_ITEM_HEIGHT);
  for (std::size_t i = first; i < items.size(); ++i) {
    const float top = view.min.y + float(i) * VALIDATION_ITEM_HEIGHT - scroll;
    if (top >= view.max.y) break;
    const Rect r{{view.min.x, top}, {view.min.x + width, top + VALIDATION_ITEM_HEIGHT}};
    const platform::Response resp =
        ctx.interact(r.intersect(view), contents.id().with("item").with(std::uint64_t(i)), platform::SenseClick | platform::SenseFocus);
    if (resp.hovered || resp.has_focus || i == pick) p.rect_filled(r, c.hover_bg, CornerRadii::same(2));
    p.text({r.min.x + 4, r.center().y}, Anchor::LeftCenter, items[i], family, 12.5f, c.text);
    ctx.accessible(resp.id, "button", items[i], i == pick, r);
    if (resp.clicked && !done) {
      send_cell_input(app, core::CellRef{row, column}, items[i]);
      done = true;
    }
  }
}

}  // namespace quorvel::ui::grid
