#pragma once
// A drawing area with a flow: where the shared widgets take their space.
//
// The toolkit places nothing by itself; an `Area` hands out rectangles one after the other, top to
// bottom, left to right or right to left, with a spacing between items, and remembers the box of
// what it gave. Widgets derive their ids from the area's id and a running number, which stays the
// same from frame to frame while the widgets are drawn in the same order.

#include <string_view>

#include "ui/language.hpp"
#include "ui/platform/toolkit.hpp"

namespace quorvel::ui::widgets {

using platform::Color;
using platform::Context;
using platform::Id;
using platform::Painter;
using platform::Rect;
using platform::Response;
using platform::Vec2;

enum class Flow : std::uint8_t { TopDown, LeftToRight, RightToLeft };

class Area {
 public:
  Area(Context& ctx, Id id, Rect rect, Flow flow = Flow::TopDown, float spacing = 0);

  Context& ctx() const { return *ctx_; }
  Id id() const { return id_; }
  Rect rect() const { return rect_; }
  Rect clip() const { return clip_; }
  void set_clip(Rect clip) { clip_ = clip; }
  Flow flow() const { return flow_; }
  // A painter on the context's current layer, clipped to the area.
  Painter painter() const;
  // The next widget id (the area's id with a running number).
  Id next_id() { return id_.with(std::uint64_t(++counter_)); }
  // A key of its own for the next column laid out here (counted apart from the widget ids, which it
  // leaves as they are).
  Id next_column_key() { return id_.with("column").with(std::uint64_t(++columns_)); }

  // The next place of this size in the flow. In a row items are centred vertically on the area's
  // middle when `centre_cross` is set, else aligned to the top; in a column they start at the left.
  Rect allocate(Vec2 size);
  void space(float amount);
  // The box of everything given out so far (empty before the first).
  Rect used() const { return used_; }
  float available_width() const;
  bool centre_cross = false;
  // Rectangles given out are places where a press must not move the window (title bar buttons).
  bool record_no_drag = false;
  // When set, the right edge of every rectangle given out here or in a child area made after it
  // pushes this on (how far a column's contents reach, a translation wider than planned included).
  float* reach = nullptr;

  Area child(Rect rect, Flow flow, float spacing = 0);

 private:
  Context* ctx_;
  Id id_;
  Rect rect_, clip_, used_{{0, 0}, {0, 0}};
  Flow flow_;
  float spacing_;
  Vec2 cursor_;
  bool first_ = true;
  std::uint32_t counter_ = 0, columns_ = 0;
};

// The interface language as the widgets read it (kept in the context's memory under
// "quorvel.language"; English until the frame sets it).
void set_current_language(Context& ctx, Language language);
Language current_language(Context& ctx);
// An English text in the current language (context prefix dropped).
std::string_view tr(Context& ctx, std::string_view english);
// The same for a text with spaces round it ("  Solve  "): when the text itself is no key, its bare
// text is looked up and the spaces put back round the translation, written into `buffer` (cut to its
// size). Allocates nothing.
std::string_view tr_padded(Context& ctx, std::string_view english, char* buffer, std::size_t size);
template <std::size_t N>
std::string_view tr_padded(Context& ctx, std::string_view english, char (&buffer)[N]) {
  return tr_padded(ctx, english, buffer, N);
}

// Whether the primary button is held down over the response's rectangle.
bool held(Context& ctx, const Response& r);

}  // namespace quorvel::ui::widgets
