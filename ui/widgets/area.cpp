/*
 * Lays widgets out by moving a cursor through a rectangle, growing the box of what was given out
 * as it goes. Spacing is put in just before an item, so the width query has to subtract it in
 * advance. The language helpers read the language from the context's memory, which lets widgets
 * translate with nothing but a context.
 */
#include "ui/widgets/area.hpp"

#include <algorithm>

namespace quorvel::ui::widgets {

Area::Area(Context& ctx, Id id, Rect rect, Flow flow, float spacing)
    : ctx_(&ctx), id_(id), rect_(rect), clip_(rect), flow_(flow), spacing_(spacing) {
  // From right to left the cursor marks the right edge of the next item, so allocate subtracts the
  // width before placing it.
  cursor_ = flow == Flow::RightToLeft ? Vec2{rect.max.x, rect.min.y} : rect.min;
}

Painter Area::painter() const { return ctx_->painter().with_clip(clip_); }

Rect Area::allocate(Vec2 size) {
  // No gap comes before the first item or after the last. With spacing 4, two items 20 wide
  // starting at 0 cover 0 to 20 and 24 to 44.
  if (!first_) space(spacing_);
  first_ = false;
  Rect r;
  switch (flow_) {
    case Flow::TopDown:
      r = Rect::from_size(cursor_, size);
      cursor_.y += size.y;
      break;
    case Flow::LeftToRight:
    case Flow::RightToLeft: {
      const float y = centre_cross ? rect_.center().y - size.y / 2 : rect_.min.y;
      const float x = flow_ == Flow::LeftToRight ? cursor_.x : cursor_.x - size.x;
      r = Rect::from_size({x, y}, size);
      cursor_.x = flow_ == Flow::LeftToRight ? cursor_.x + size.x : cursor_.x - size.x;
      break;
    }
  }
  // The first rectangle replaces the empty box at the origin; a union with it would stretch the
  // box back to (0, 0).
  used_ = used_.width() <= 0 && used_.height() <= 0
              ? r
              : Rect{{std::min(used_.min.x, r.min.x), std::min(used_.min.y, r.min.y)},
                     {std::max(used_.max.x, r.max.x), std::max(used_.max.y, r.max.y)}};
  if (record_no_drag) ctx_->output().no_drag_areas.push_back(r);
  if (reach) *reach = std::max(*reach, r.max.x);
  return r;
}

void Area::space(float amount) {
  switch (flow_) {
    case Flow::TopDown: cursor_.y += amount; break;
    case Flow::LeftToRight: cursor_.x += amount; break;
    case Flow::RightToLeft: cursor_.x -= amount; break;
  }
}

float Area::available_width() const {
  switch (flow_) {
    case Flow::TopDown: return rect_.width();
    // Less the spacing the next allocation puts before itself: a widget as wide as this ends at the edge.
    case Flow::LeftToRight: return std::max(0.0f, rect_.max.x - cursor_.x - (first_ ? 0 : spacing_));
    case Flow::RightToLeft: return std::max(0.0f, cursor_.x - rect_.min.x - (first_ ? 0 : spacing_));
  }
  return 0;
}

Area Area::child(Rect rect, Flow flow, float spacing) {
  // The child takes one of this area's id numbers but none of its space: cursor and used box stay
  // as they are, so the caller allocates the rectangle if it needs to. Whatever `reach` points to
  // must outlive the child.
  Area a(*ctx_, next_id(), rect, flow, spacing);
  a.clip_ = clip_.intersect(rect);
  a.record_no_drag = record_no_drag;
  a.reach = reach;
  return a;
}

namespace {
Id language_id() { return Id::fixed("quorvel.language"); }
}  // namespace

void set_current_language(Context& ctx, Language language) { ctx.memory().set(language_id(), language); }

Language current_language(Context& ctx) {
  const Language* l = ctx.memory().find<Language>(language_id());
  return l ? *l : Language::English;
}

std::string_view tr(Context& ctx, std::string_view english) { return ui::tr(current_language(ctx), english); }

std::string_view tr_padded(Context& ctx, std::string_view english, char* buffer, std::size_t size) {
  const std::string_view whole = tr(ctx, english);
  // The same pointer and length coming back means the text was not translated; anything else is a
  // translation of the padded text and is returned as it is.
  if (whole.data() != english.data() || whole.size() != english.size()) return whole;
  const std::size_t first = english.find_first_not_of(' ');
  // For an empty text `first` is npos, so back() is not called on it.
  if (first == 0 && english.back() != ' ') return whole;
  if (first == std::string_view::npos) return whole;
  const std::size_t last = english.find_last_not_of(' ');
  const std::string_view bare = english.substr(first, last + 1 - first);
  const std::string_view text = tr(ctx, bare);
  if (text.data() == bare.data() || size == 0) return whole;
  // For "  Solve  " first is 2, last is 6 and trail is 9 - 1 - 6 = 2.
  const std::size_t trail = english.size() - 1 - last;
  std::size_t n = 0;
  auto put = [&](char c) {
    // At most size - 1 characters are written, and no terminator is added. The returned view
    // points into `buffer`, so it is valid only as long as the buffer is.
    if (n + 1 < size) buffer[n++] = c;
  };
  for (std::size_t i = 0; i < first; ++i) put(' ');
  for (const char c : text) put(c);
  for (std::size_t i = 0; i < trail; ++i) put(' ');
  return {buffer, n};
}

// Looks at the button and the pointer's position alone, not at where the press began; the button
// drawing therefore also asks the response's own flags.
bool held(Context& ctx, const Response& r) {
  if (!ctx.input().button_down(platform::PointerButton::Primary)) return false;
  const auto p = ctx.input().pointer_pos();
  return p && r.rect.contains(*p);
}

}  // namespace quorvel::ui::widgets
