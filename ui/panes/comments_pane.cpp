// The Comments pane: a card per comment of the active sheet, by row then column, with its replies,
// a link to its cell and the reply, resolve and delete actions.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "model/workbook.hpp"
#include "ui/panes/pane_widgets.hpp"
#include "ui/panes/panes.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui::panes {

namespace {

using platform::Anchor;
using platform::CornerRadii;
using platform::Stroke;
using platform::StrokeAlign;

// The cards keep their own light colours in both themes, their text included.
constexpr Color COMMENT_CARD_FILL = Color::rgb(0xFF, 0xFF, 0xFF), COMMENT_CARD_RESOLVED = Color::rgb(0xF0, 0xF0, 0xF0),
                COMMENT_CARD_BORDER = Color::rgb(0xD7, 0xD7, 0xD7), COMMENT_CARD_TEXT = Color::rgb(0x1F, 0x1F, 0x1F),
                COMMENT_AUTHOR = Color::rgb(0x5A, 0x5A, 0x5A), COMMENT_RESOLVED = Color::rgb(0x10, 0x7C, 0x41),
                COMMENT_REPLY = Color::rgb(0x3C, 0x3C, 0x3C);
constexpr float COMMENT_CARD_MARGIN = 8, COMMENT_ROW = 20;

struct CommentCardPlace {
  std::shared_ptr<const platform::Galley> text;
  float height = 0;
};

// The card's header row: the cell link, the author and "Resolved", wrapping when too narrow.
void comment_header(UiApp& app, Area& card, Id id, std::string_view cell, const model::Comment& c) {
  Context& ctx = card.ctx();
  const theme::ThemeColors t = theme::theme_colors(ctx);
  const platform::FamilyId bold = widgets::ui_family(ctx, true), plain = widgets::ui_family(ctx);
  const Rect row = card.allocate({card.available_width(), COMMENT_ROW});
  const Vec2 link_size = widgets::text_size(ctx, cell, bold, 13);
  const Rect link = Rect::from_size({row.min.x, row.min.y}, {link_size.x + 4, COMMENT_ROW});
  const Response r = ctx.interact(link, id.with("link"), platform::SenseClick | platform::SenseFocus);
  platform::Painter p = card.painter();
  if (r.hovered || r.has_focus) p.rect_filled(link, t.hover_bg, CornerRadii::same(2));
  p.text({link.min.x + 2, link.center().y}, Anchor::LeftCenter, cell, bold, 13, t.accent);
  if (r.hovered) {
    ctx.set_cursor(platform::CursorKind::PointingHand);
    p.line({link.min.x + 2, link.max.y - 3}, {link.max.x - 2, link.max.y - 3}, Stroke{1, t.accent});
  }
  ctx.accessible(r.id, "link", cell, false, link);
  float x = link.max.x + 8;
  p.text({x, row.center().y}, Anchor::LeftCenter, c.author, plain, 13, COMMENT_AUTHOR);
  x += widgets::text_size(ctx, c.author, plain, 13).x + 8;
  if (c.resolved) {
    const float w = widgets::text_size(ctx, "Resolved", plain, 13).x;
    // Too narrow: the word goes to a line of its own under the link.
    if (x + w > row.max.x) {
      const Rect next = card.allocate({card.available_width(), COMMENT_ROW});
      p.text({next.min.x, next.center().y}, Anchor::LeftCenter, "Resolved", plain, 13, COMMENT_RESOLVED);
    } else {
      p.text({x, row.center().y}, Anchor::LeftCenter, "Resolved", plain, 13, COMMENT_RESOLVED);
    }
  }
  if (r.clicked) {
    (void)execute_command(app, "selection.set", Json{{"cell", cell}});
    app.reveal_active_cell = true;
  }
}

// The action row from the right: Delete, Resolve or Reopen, Send, then the reply field.
void comment_actions(UiApp& app, Area& card, Id id, std::string_view cell, const model::Comment& c, std::string& reply) {
  Area row = card.child(card.allocate({card.available_width(), widgets::CONTROL_HEIGHT}), widgets::Flow::RightToLeft, 4);
  row.centre_cross = true;
  const bool remove = pane_button(row, id.with("delete"), "Delete").clicked;
  const bool resolve = pane_button(row, id.with("resolve"), c.resolved ? "Reopen" : "Resolve").clicked;
  const bool send = pane_button(row, id.with("send"), "Send").clicked;
  const float room = std::max(40.0f, row.available_width());
  Area field = row.child(Rect::from_size({row.rect().min.x, row.rect().min.y}, {room, widgets::CONTROL_HEIGHT}),
                         widgets::Flow::LeftToRight);
  // The field stays inside the scrolled view, as the buttons beside it do, when its row is cut by
  // the view's edge.
  platform::TextFieldOptions o = widgets::text_box_options(card.ctx());
  o.hint = "Reply\xE2\x80\xA6";
  o.clip = field.clip();
  const platform::TextFieldResponse typed = platform::text_field(
      card.ctx(), id.with("reply"), field.allocate({std::max(24.0f, std::min(room, field.available_width())), widgets::TEXT_BOX_HEIGHT}),
      reply, o);
  if (remove) invoke_command(app, "review.deleteComment", Json{{"cell", cell}});
  if (resolve) invoke_command(app, "review.resolveComment", Json{{"cell", cell}, {"resolved", !c.resolved}});
  if ((send || typed.submitted) && !reply.empty()) {
    invoke_command(app, "review.replyComment", Json{{"cell", cell}, {"text", reply}});
    reply.clear();
  }
}

}  // namespace

void comments_pane(UiApp& app, Area& area) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return;
  const std::size_t sheet_index = book->model->active_sheet;
  const model::Sheet& sheet = *book->model->sheets[sheet_index];
  if (sheet.comments.empty()) {
    pane_message(area, "No comments on this sheet yet. Select a cell and choose New Comment.");
    return;
  }
  Context& ctx = area.ctx();
  const platform::FamilyId plain = widgets::ui_family(ctx);
  const float width = area.available_width();
  const float content_w = std::max(40.0f, width - 2 * COMMENT_CARD_MARGIN);
  for (const auto& [ref, c] : sheet.comments) {
    const std::string cell = core::cell_ref_to_a1(ref);
    // The pending reply belongs to this workbook's sheet and cell alone.
    const Id id = Id::fixed("comments_pane").with(book->id).with(sheet_index).with(cell);
    std::string& reply = ctx.memory().get_or<std::string>(Id::fixed("reply").with(book->id).with(sheet_index).with(cell), {});

    // The card's height, from the texts laid out at its width, before the frame is painted under them.
    const auto text = ctx.text().layout_text(c.text, plain, 13, COMMENT_CARD_TEXT, content_w);
    float height = COMMENT_ROW + 4 + text->size.y + 4 + widgets::CONTROL_HEIGHT;
    for (const auto& [author, said] : c.replies) {
      (void)author;
      (void)said;
      height += 4 + ctx.text().row_height(plain, 13);
    }
    const Rect frame = area.allocate({width, height + 2 * COMMENT_CARD_MARGIN});
    area.space(6);
    // Cards out of the scrolled view take their room only.
    if (outside_view(frame, area.clip())) continue;
    // Over a panel left to the frame's clear (the light theme), a card of the clear's colour is its
    // border alone: its fill would cover those pixels a second time.
    const Color fill = c.resolved ? COMMENT_CARD_RESOLVED : COMMENT_CARD_FILL;
    const bool cleared = fill == ctx.clear_colour() && theme::theme_colors(ctx).surface == ctx.clear_colour();
    area.painter().rect(frame, CornerRadii::same(6), cleared ? Color::transparent() : fill, Stroke{1, COMMENT_CARD_BORDER, StrokeAlign::Inside});
    Area card = area.child(Rect{{frame.min.x + COMMENT_CARD_MARGIN, frame.min.y + COMMENT_CARD_MARGIN},
                                {frame.max.x - COMMENT_CARD_MARGIN, frame.max.y - COMMENT_CARD_MARGIN}},
                           widgets::Flow::TopDown, 4);
    comment_header(app, card, id, cell, c);
    const Rect t = card.allocate({content_w, text->size.y});
    card.painter().galley(t.min, Anchor::LeftTop, text);
    ctx.accessible(card.next_id(), "label", c.text, false, t);
    for (const auto& [author, said] : c.replies) {
      // One buffer for every reply line: drawing a reply allocates nothing once it has grown.
      static thread_local std::string line;
      line = "\xE2\x86\xB3 ";
      line += author;
      line += ": ";
      line += said;
      const Rect r = card.allocate({content_w, ctx.text().row_height(plain, 13)});
      card.painter().with_clip(r).text(r.min, Anchor::LeftTop, line, plain, 13, COMMENT_REPLY);
      ctx.accessible(card.next_id(), "label", line, false, r);
    }
    comment_actions(app, card, id, cell, c, reply);
  }
}

}  // namespace quorvel::ui::panes
