/*
 * Runs a filterable drop-down list one frame at a time, keeping its filter, highlight and open
 * flag in the context's memory between frames. The button's response opens or closes the pop-up;
 * the body then takes the list's keys, runs the filter field, computes the matches and draws their
 * rows, in that order. Keys and pointer share one highlight, which counts positions in the
 * matches, not in the items. Whatever is chosen travels back through a single ComboPick, which
 * stays None in frames without a choice.
 */
#include "ui/widgets/filter_combo.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::widgets {

using platform::Anchor;
using platform::CornerRadii;
using platform::EventKind;
using platform::Key;
using platform::Stroke;
using platform::StrokeAlign;

namespace {

constexpr float MARGIN = 4, FIELD_HEIGHT = 24;

// The rows of the matches inside a clip at most COMBO_LIST_MAX_HEIGHT high; the wheel scrolls it.
void filter_combo_list(Area& content, Id list_id, std::span<const std::size_t> matches, std::span<const ComboItem> items,
                       std::int32_t& highlight, ComboPick& choice) {
  Context& ctx = content.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const float width = std::max(COMBO_FILTER_WIDTH, content.rect().width());
  const float total = float(matches.size()) * COMBO_ROW_HEIGHT;
  const float height = std::min(total, COMBO_LIST_MAX_HEIGHT);
  const Rect view = content.allocate({width, height});
  float& scroll = ctx.memory().get_or<float>(list_id.with("scroll"), 0.0f);
  if (ctx.is_pointer_over(view)) scroll -= ctx.input().scroll_delta().y;
  // Clamped in every frame, so a filter that shortens the list also pulls the scroll back. With 30
  // matches the rows are 600 high in a 240-high view and the scroll runs from 0 to 360; when all
  // rows fit it is held at 0.
  scroll = std::clamp(scroll, 0.0f, std::max(0.0f, total - height));
  Painter p = content.painter().with_clip(view);
  // Rows wholly above the view are skipped: a scroll of 50 starts at row 2, whose top lies 10
  // above the view and is cut by the clip.
  const std::size_t first = std::size_t(scroll / COMBO_ROW_HEIGHT);
  for (std::size_t k = first; k < matches.size(); ++k) {
    const float top = view.min.y + float(k) * COMBO_ROW_HEIGHT - scroll;
    if (top >= view.max.y) break;
    const Rect row{{view.min.x, top}, {view.max.x, top + COMBO_ROW_HEIGHT}};
    const ComboItem& item = items[matches[k]];
    // Intersected with the view so that the hidden part of a cut row does not react to the pointer
    // over the filter field or below the list. The id follows the row's position in the matches,
    // not the item.
    const Response r = ctx.interact(row.intersect(view), list_id.with(std::uint64_t(k)), platform::SenseClick);
    if (r.hovered) highlight = std::int32_t(k);
    const bool lit = highlight == std::int32_t(k);
    if (lit) p.rect_filled(row, c.accent_soft, CornerRadii::same(3));
    else if (r.hovered) p.rect_filled(row, c.hover_bg, CornerRadii::same(3));
    p.text({row.min.x + 6, row.center().y}, Anchor::LeftCenter, item.label, ui_family(ctx), 13, c.text);
    ctx.accessible(r.id, "selectable", item.label, lit, row);
    // The rows run after the keys, so a click replaces a choice that Enter made in the same frame.
    if (r.clicked) choice = ComboPick{ComboPick::Kind::Picked, item.value};
  }
}

}  // namespace

std::vector<std::size_t> filter_combo_matches(std::string_view filter, std::span<const ComboItem> items) {
  std::vector<std::size_t> out;
  // An empty filter keeps every item. Otherwise the match may lie anywhere in the label: "ar" over
  // Arial, Calibri, Arial Black gives positions 0 and 2.
  const std::string needle = core::fold_case(filter);
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i)
    if (needle.empty() || core::fold_case(items[i].label).find(needle) != std::string::npos) out.push_back(i);
  return out;
}

void filter_combo_popup(Area& content, Id popup, Id combo, std::string_view name, std::string& filter,
                        std::int32_t& highlight, bool open, std::span<const ComboItem> items, ComboPick& choice) {
  Context& ctx = content.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  // 1. Up, Down and Enter belong to the list: neither the field nor the rows see them.
  bool down = false, up = false, enter = false, escape = false;
  platform::InputQueue& in = ctx.input();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const platform::InputEvent& e = in[i];
    // Key releases and events already taken elsewhere are passed over.
    if (in.taken(i) || e.kind != EventKind::Key || !e.pressed) continue;
    if (e.key == Key::ArrowDown) down = true;
    else if (e.key == Key::ArrowUp) up = true;
    else if (e.key == Key::Enter) enter = true;
    else if (e.key == Key::Escape) escape = true;
    else continue;
    // Reached only for the four keys above; any other key stays in the queue for the text field.
    in.consume(i);
  }
  // 2. The filter field.
  const Id field = combo.with(name).with("__combo_text");
  const Rect field_rect = content.allocate({COMBO_FILTER_WIDTH, FIELD_HEIGHT});
  platform::TextFieldOptions options;
  options.hint = tr(ctx, "Type to filter…");
  options.family = ui_family(ctx);
  options.px = 13;
  options.text = c.text;
  options.hint_color = c.text_muted;
  options.background = c.input_bg;
  options.border = c.input_border;
  options.focus_border = c.accent;
  (void)platform::text_field(ctx, field, field_rect, filter, options);
  // 3. From the frame after the opening on, the field holds the focus with its text selected.
  if (open && (!ctx.has_focus(field) || !ctx.input().has_focus())) {
    // Asked for again whenever the focus is missing while the pop-up is open. The caret position
    // is counted in code points, not bytes, so that labels beyond ASCII are selected to their end.
    ctx.request_focus(field);
    platform::set_text_field_caret(ctx, field, platform::count_code_points(filter), 0);
  }
  // 4. The matches.
  const std::vector<std::size_t> matches = filter_combo_matches(filter, items);
  // Computed after the field has run, so text typed in this frame already narrows the list that
  // the keys act on.
  const std::int32_t n = std::int32_t(matches.size());
  // 5. The keys.
  if (n > 0) {
    // Adding n before the second remainder keeps the result from going negative: with 5 matches,
    // Up from 0 gives (-1 + 5) % 5 = 4, and Down from 4 gives 0.
    if (down) highlight = ((highlight + 1) % n + n) % n;
    if (up) highlight = ((highlight - 1) % n + n) % n;
    if (enter) {
      // The highlight can lie past the end after the filter has narrowed the list: 7 with 3
      // matches left picks row 2.
      const std::int32_t at = std::clamp(highlight, 0, n - 1);
      choice = ComboPick{ComboPick::Kind::Picked, items[matches[std::size_t(at)]].value};
    }
  } else if (enter) {
    // A filter of blanks alone makes no choice, so Enter then leaves the pop-up open.
    const std::string_view typed = core::trim_white_space(filter);
    if (!typed.empty()) choice = ComboPick{ComboPick::Kind::Typed, std::string(typed)};
  }
  // 6., 7. A separator and the rows.
  const Rect sep = content.allocate({COMBO_FILTER_WIDTH, 7});
  content.painter().line({sep.min.x, sep.center().y}, {sep.max.x, sep.center().y}, Stroke{1, c.separator});
  filter_combo_list(content, combo.with(name).with("__combo_rows"), matches, items, highlight, choice);
  // 8. A choice closes the pop-up, and so does Escape (choosing nothing).
  if (!choice.none() || escape) ctx.close_popup(popup);
  // Comes last because the focus request above may have run in this same frame.
  if (escape) ctx.surrender_focus(field);
}

ComboPick ribbon_combo_state(Context& ctx, const Response& button, std::string_view name, std::string_view current,
                             std::span<const ComboItem> items, bool open_now) {
  const Id popup = button.id.with("popup");
  ComboState& state = ctx.memory().get_or<ComboState>(button.id.with(name).with("__combo_state"), {});
  // Read before the click is handled, so it turns true in the frame after the opening. That is
  // when the filter is reset and the field first asks for the focus.
  const bool open = ctx.is_popup_open(popup);
  if (open && !state.was_open) {
    state.filter.clear();
    state.highlighted = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (items[i].value == current) {
        // A position in the items serves as one in the matches here, because the filter has just
        // been emptied and every item matches.
        state.highlighted = std::int32_t(i);
        break;
      }
    ctx.request_repaint();
  }
  state.was_open = open;
  // Takes precedence over the click, so both in one frame open the pop-up instead of toggling it.
  if (open_now) ctx.open_popup(popup);
  else if (button.clicked) ctx.toggle_popup(popup);

  ComboPick choice;
  // 228 x 39: the field, the separator and the margins, without rows; it stands in until a
  // measured size is remembered.
  const Vec2 size_hint{COMBO_FILTER_WIDTH + 2 * MARGIN, FIELD_HEIGHT + 7 + 2 * MARGIN};
  // Below the button; above it when the pop-up (its size of last frame) does not fit below, as for
  // the sheet navigator at the bottom of the window.
  const Vec2 size = ctx.memory().get<Vec2>(popup.with("size")).value_or(size_hint);
  // A 279-high pop-up under a button spanning 676 to 700 on a 720-high screen would end at 979, so
  // it goes above, starting at 397. If neither side has room it stays below.
  const bool above = button.rect.max.y + size.y > ctx.screen_rect().max.y && button.rect.min.y - size.y >= 0;
  const Vec2 anchor = above ? Vec2{button.rect.min.x, button.rect.min.y} : Vec2{button.rect.min.x, button.rect.max.y};
  if (const std::optional<Rect> rect =
          ctx.begin_popup(popup, anchor, above ? Anchor::LeftBottom : Anchor::LeftTop, ctx.screen_rect(), size_hint)) {
    const theme::ThemeColors c = theme::theme_colors(ctx);
    const theme::Visuals& v = theme::current_style(ctx).visuals;
    Painter p = ctx.painter();
    theme::paint_shadow(p, *rect, v.menu_radius, v.popup_shadow);
    p.rect(*rect, CornerRadii::same(v.menu_radius), c.window_bg, Stroke{1, c.border, StrokeAlign::Inside});
    Area content(ctx, popup.with("content"), {{rect->min.x + MARGIN, rect->min.y + MARGIN}, {rect->max.x - MARGIN, rect->max.y - MARGIN}},
                 Flow::TopDown);
    // The state may move in memory while the body runs: work on copies and store them back.
    std::string filter = state.filter;
    std::int32_t highlight = state.highlighted;
    filter_combo_popup(content, popup, button.id, name, filter, highlight, open, items, choice);
    // Looked up afresh instead of written through `state`, which may no longer be valid after the
    // body has run.
    ComboState& kept = ctx.memory().get_or<ComboState>(button.id.with(name).with("__combo_state"), {});
    kept.filter = std::move(filter);
    kept.highlighted = highlight;
    const Rect used = content.used();
    ctx.set_popup_size(popup, {std::max(COMBO_FILTER_WIDTH, used.width()) + 2 * MARGIN, used.height() + 2 * MARGIN});
    ctx.end_popup();
  }
  return choice;
}

}  // namespace quorvel::ui::widgets
