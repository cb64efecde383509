#pragma once
// The toolkit in one include, for the code that draws the interface.
//
// A frame, as the driver (backend_sdl_gl.hpp) or the headless harness (harness.hpp) runs it:
//   App::filter_raw_input → Context::begin_frame → App::frame_logic → App::frame_ui → Context::end_frame
//
// Inside the hooks:
//   Painter p = ctx.painter();                          // shapes on the current area's layer
//   p.rect(r, CornerRadii::same(2), fill, Stroke{1, c, StrokeAlign::Inside});
//   p.text(pos, Anchor::LeftTop, "Home", family, 14, colour);
//   ctx.layer_painter("ribbon_keytips", Order::Tooltip);  // a named layer above the rest
//   Response r = ctx.interact(r, parent.with("bold"), SenseClick | SenseFocus);
//   if (r.clicked) ...;  ctx.tooltip(r, "Bold");  ctx.accessible(r.id, "button", "Bold", on, r.rect);
//   ctx.memory().get_or<MyState>(id, {});              // state that lasts between frames
//   text_field(ctx, id, rect, text, options);           // full Unicode editing
//   ctx.open_popup(id); if (auto rc = ctx.begin_popup(id, anchor, Anchor::LeftTop, bounds)) {...; ctx.end_popup();}
//   ctx.begin_modal(id, rect); ...; ctx.end_modal();    // dims below, takes the input
//   ctx.request_repaint_after(200);                     // or ctx.scheduler().wake() from a thread
//   ctx.output().title = "...";  ctx.output().screenshots.push_back(id);
// Dear ImGui's own widgets may be used in the same hooks (its context is current), with its 1.86
// limits: its text is 16-bit (use text_field for text), its font is one baked atlas.

#include "ui/platform/context.hpp"
#include "ui/platform/geometry.hpp"
#include "ui/platform/input.hpp"
#include "ui/platform/painter.hpp"
#include "ui/platform/scheduler.hpp"
#include "ui/platform/text_engine.hpp"
#include "ui/platform/text_field.hpp"
#include "ui/platform/utf8.hpp"
#include "ui/platform/widget_memory.hpp"
