#pragma once
// The toolkit's per-window context: what a frame's code reaches.
//
// One frame: the driver (or the headless harness) calls `run_frame` with the raw input; it runs the
// application's hooks in order (`filter_raw_input`, `frame_logic`, `frame_ui`) between
// `begin_frame` and `end_frame`. In the hooks, code reads the ordered input, paints shapes, asks
// `interact` about regions, keeps state in the widget memory, opens pop-ups and modal layers and
// writes the frame's output (title, close, screenshots...). Dear ImGui's own widgets may be used in
// the same frame: its context is current during the hooks, and it is fed the same input, one
// transition per key or button per frame (later transitions wait for the next frame).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/platform/geometry.hpp"
#include "ui/platform/input.hpp"
#include "ui/platform/painter.hpp"
#include "ui/platform/scheduler.hpp"
#include "ui/platform/tessellate.hpp"
#include "ui/platform/text_engine.hpp"
#include "ui/platform/texture.hpp"
#include "ui/platform/widget_memory.hpp"

struct ImGuiContext;
struct ImDrawData;
struct ImDrawList;

namespace quorvel::ui::platform {

// What a region reacts to.
enum Sense : std::uint8_t {
  SenseHover = 0,
  SenseClick = 1,
  SenseDrag = 2,
  SenseFocus = 4,      // can take the keyboard focus (Tab, click)
  SenseLongTouch = 8,  // a press held still for 0.6 s
  SenseText = 16,      // a text field: Enter and Space while focused are text, not clicks
  SenseTyping = 32,    // takes typed text (a text field, a number box): a dialog opens on the first
};

// What happened to a region in this frame, read from the frame's ordered events.
struct Response {
  Id id;
  Rect rect;
  bool hovered = false;
  bool pressed = false;            // a press of any button began on the region in this frame
  bool clicked = false;            // a primary press on the region let go without a drag (or Enter/Space while focused)
  bool double_clicked = false;
  bool secondary_clicked = false;
  bool middle_clicked = false;
  bool long_touched = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  bool has_focus = false;
  bool gained_focus = false;
  bool lost_focus = false;
  int click_count = 0;             // primary clicks in this frame
  Vec2 drag_delta;                 // pointer movement of this frame while dragged
  std::optional<Vec2> interact_pos;
};

enum class CursorKind : std::uint8_t {
  Default, Text, PointingHand, Crosshair, Move, Grab, Grabbing, ResizeHorizontal, ResizeVertical,
  ResizeNwSe, ResizeNeSw, NotAllowed, Wait, Hidden
};

// One line of the accessibility record of a frame.
struct AccessNode {
  Id id;
  std::string kind;   // "button", "checkbox", "text_field", "label", ...
  std::string label;
  bool selected = false;
  Rect rect;
};

// Requests to the window and the platform that the frame leaves; the driver acts after the frame.
struct FrameOutput {
  std::optional<std::string> title;
  bool cancel_close = false;
  bool close = false;
  bool focus = false;
  std::optional<Vec2> inner_size;
  std::vector<std::string> open_urls;
  std::vector<std::uint64_t> screenshots;  // ids; each comes back as a Screenshot event later
  std::optional<std::string> copied_text;  // for the system clipboard
  CursorKind cursor = CursorKind::Default;
  std::optional<Rect> ime_rect;            // where an input method should show, while a text field edits
  // For a borderless window: where a press moves the window (a title bar), and the places inside
  // those that stay ordinary (its buttons). Given again every frame.
  std::vector<Rect> drag_areas, no_drag_areas;
  bool minimize = false;
  bool toggle_maximize = false;
  // Close as the window manager's close does: the next frame sees the request, and the app may
  // answer it (the save question) or cancel it.
  bool request_close = false;
  void clear();
};

// Whether the window's own title strip carries the caption buttons (minimise, maximise or restore,
// close): on Linux, where the window is undecorated; elsewhere the system draws its own.
bool draws_caption_buttons();

// The system clipboard as the widgets reach it (the host services implement it).
class ClipboardHost {
 public:
  virtual ~ClipboardHost() = default;
  virtual std::string clipboard_text() = 0;
  virtual void set_clipboard_text(const std::string& text) = 0;
};

class Context;

// The application object that the driver runs.
class App {
 public:
  virtual ~App() = default;
  // Edits the raw input before anything reads it (take drops out, append synthetic events).
  virtual void filter_raw_input(Context& ctx, RawInput& raw) {}
  virtual void frame_logic(Context& ctx) {}
  virtual void frame_ui(Context& ctx) = 0;
  // Once, after the last frame.
  virtual void save_on_exit() {}
  virtual Color clear_colour() const { return Color::rgba(8, 8, 8, 180); }
};

struct ContextOptions {
  std::string imgui_font_file;  // a TTF for Dear ImGui's own widgets; empty: its built-in font
  float imgui_font_px = 15;
};

class Context {
 public:
  Context(TextEngine& text, TextureHost& textures, Scheduler& scheduler, ContextOptions options = {});
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // ---- Driving frames (the driver and the harness) ----
  void run_frame(App& app, RawInput& raw);
  void begin_frame(RawInput& raw);
  void end_frame();
  // The frame's draw data: our layers and ImGui's windows in paint order (valid after end_frame).
  ImDrawData* draw_data();
  // Queue of synthetic input: one batch joins each frame, after the real events.
  void push_synthetic(std::vector<InputEvent> batch) { synthetic_.push_back(std::move(batch)); }
  std::size_t synthetic_pending() const { return synthetic_.size(); }

  // ---- Reading the frame ----
  InputQueue& input() { return input_; }
  // The key presses, typed text and clipboard events of this frame from `index` on that nothing has
  // taken by the end of the frame are given again at the start of the next one, before its own
  // events. For a widget that hands the keyboard to another that reads it only from the next frame
  // on (a cell editor opened by typing, whose field has the focus a frame later): what was typed
  // after the hand-over is not lost.
  void defer_input_from(std::size_t index);
  // A frame that reads no input at all (it draws nothing, as while fonts are installed): all its
  // keyboard events, releases and input-method text too, go to the next frame as they came.
  void defer_frame_input();
  // The keyboard events from `index` on go to the next frame now: none of this frame's readers sees
  // them (what was typed after the Enter that closes a dialog is not its field's).
  void hold_input_from(std::size_t index);
  const InputQueue& input() const { return input_; }
  std::uint64_t frame_number() const { return frame_; }
  double time() const { return input_.time(); }
  Rect screen_rect() const { return {{0, 0}, input_.screen_size()}; }
  TextEngine& text() { return text_; }
  WidgetMemory& memory() { return memory_; }
  ShapeList& shapes() { return shapes_; }
  std::span<const AccessNode> accessibility() const { return {access_.data(), access_count_}; }
  // The record of the frame before this one (what a request made before this frame's drawing saw).
  std::span<const AccessNode> previous_accessibility() const { return {previous_access_.data(), previous_access_count_}; }
  FrameOutput& output() { return output_; }
  Scheduler& scheduler() { return scheduler_; }
  // Animation time of the style in seconds (0: animations off).
  float animation_time() const { return animation_time_; }
  void set_animation_time(float t) { animation_time_ = t; }
  // The interface scale: points grow by this factor on screen (the driver multiplies the display's
  // pixels per point by it). Clamped to 0.25..4.
  float ui_zoom() const { return ui_zoom_; }
  void set_ui_zoom(float z) { ui_zoom_ = std::isfinite(z) ? std::clamp(z, 0.25f, 4.0f) : 1.0f; }

  // ---- Painting ----
  // The painter of the current area (the "main" layer outside any area).
  Painter painter();
  // The same layer without the area's clip: what an area draws around itself (a window's shadow).
  Painter unclipped_painter();
  // What the frame's modals leave of the colours below them all (1 without a modal): the driver
  // scales its clear colour by it, as the tessellation scaled every layer below the modals.
  float backdrop_scale() const { return backdrop_scale_; }
  // The colour the driver clears the frame with before it draws anything (the running app's
  // `clear_colour`): a fill of that colour over nothing else paints each of its pixels twice.
  Color clear_colour() const { return clear_colour_; }
  Painter layer_painter(std::string_view name, Order order);

  // ---- Interaction ----
  // What happened to the region in this frame, read from the ordered events: each press goes to the
  // first region asked about that contains it and is not covered by an area drawn above it in the
  // last frame (or by a modal layer). Ask once per frame per region, with the same id every frame.
  Response interact(Rect rect, Id id, std::uint8_t senses);
  // While set, regions take no press, no focus and no key: what is drawn meanwhile only shows (and
  // keeps its tooltip). Cleared at the start of each frame.
  void set_interaction_disabled(bool disabled) { interaction_disabled_ = disabled; }
  bool interaction_disabled() const { return interaction_disabled_; }
  bool is_pointer_over(Rect rect) const;
  void set_cursor(CursorKind cursor) { output_.cursor = cursor; }
  // Shows `text` in a box near the pointer once the region has been hovered for half a second.
  void tooltip(const Response& r, std::string_view text, FamilyId family = 0, float px = 13);
  void accessible(Id id, std::string_view kind, std::string_view label, bool selected, Rect rect);

  // ---- Keyboard focus ----
  // A region takes the focus when pressed or reached by Tab. A button (clicks and focus, no text, no
  // drag) lets it go again when the pointer releases it, so the keys go back to whoever takes them
  // when nobody holds them; and a focus on a region that the last frame did not draw is let go.
  void request_focus(Id id) { focus_request_ = id; }
  // The focus moves to `id` at the end of this frame, as a Tab taken by the caller would move it: a
  // text entry reached so selects its whole text.
  void walk_focus_to(Id id) { focus_walk_to_ = id; }
  void surrender_focus(Id id) { if (focus_ == id) focus_ = Id(); }
  bool has_focus(Id id) const { return focus_.valid() && focus_ == id; }
  std::optional<Id> focused() const { return focus_.valid() ? std::optional<Id>(focus_) : std::nullopt; }
  // While a modal layer is up, Tab and Shift+Tab walk only the regions of the topmost modal and what
  // was drawn above it (its pop-ups); a focus below it goes to the modal's first (or last) region.
  // While locked, Tab, the arrows and Escape stay with the focused widget (no focus move, no release).
  void lock_focus(Id id, bool locked);
  bool focus_locked() const { return focus_lock_.valid() && focus_lock_ == focus_; }
  // For a modal as it appears: at the end of the frame, unless the focus (or this frame's request)
  // already lies in the topmost modal, it goes to the modal's first text entry (a text field, a
  // number box), else to its first focusable region. What holds the keyboard under the modal (the
  // grid) lets it go. A text entry reached so, or by Tab, selects its whole text.
  void focus_into_modal() { focus_into_modal_ = true; }
  // Whether `id` took the focus from the keyboard (Tab, Shift+Tab, `focus_into_modal`) and has not
  // been told yet: answered true once, for a text entry to select its text.
  bool take_keyboard_arrival(Id id) {
    if (!keyboard_arrival_.valid() || keyboard_arrival_ != id || focus_ != id) return false;
    keyboard_arrival_ = Id();
    return true;
  }

  // ---- Areas, pop-ups and modal layers ----
  // An area groups widgets on a layer above the main one; its rectangle blocks the input of what
  // lies below (from the next frame on, as immediate mode learns sizes one frame late).
  void begin_area(Id id, Rect rect, Order order = Order::Foreground);
  void end_area();
  Rect area_rect() const;
  // A modal layer: everything below is dimmed (black, alpha 100) and takes no input.
  void begin_modal(Id id, Rect rect);
  void end_modal() { end_area(); }

  void open_popup(Id id);
  void close_popups() { open_popups_.clear(); }
  // Closes one pop-up and those opened after it (its sub-menus).
  void close_popup(Id id);
  void toggle_popup(Id id);
  bool is_popup_open(Id id) const;
  bool any_popup_open() const { return !open_popups_.empty(); }
  // Shows the pop-up when open: its `corner` at `anchor`, moved inside `constrain`; the size is what
  // the content reported last frame through `set_popup_size` (or `min_size`). Returns the rectangle
  // to draw in, or none when closed. A press outside every open pop-up closes them at frame end.
  std::optional<Rect> begin_popup(Id id, Vec2 anchor, Anchor corner, Rect constrain, Vec2 min_size = {});
  // A pop-up drawn for the first time takes `min_size`; once its content is known the next frame draws
  // it whole, so a new size asks for that frame (the window draws nothing while idle unless asked).
  void set_popup_size(Id id, Vec2 size) {
    if (memory_.remember_changed<Vec2>(id.with("size"), size)) request_repaint();
  }
  void end_popup() { end_area(); }

  // ---- Repaints ----
  void request_repaint() { scheduler_.request_repaint(); }
  void request_repaint_after(double ms) { scheduler_.request_repaint_after(ms); }

  // ---- Textures ----
  TextureId load_texture(const std::uint8_t* rgba, int width, int height);
  void free_texture(TextureId id);
  TextureHost& textures() { return textures_; }

  // ---- Clipboard ----
  void set_clipboard(ClipboardHost* host) { clipboard_ = host; }
  ClipboardHost* clipboard() { return clipboard_; }

  ImGuiContext* imgui() { return imgui_; }

 private:
  struct ActiveState {
    Id id;
    PointerButton button = PointerButton::Primary;
    Vec2 press_pos;
    double press_time = 0;
    bool dragging = false;
    bool long_fired = false;
    bool down = false;
    // Where the pointer was when the last frame ended, while the press lasts: a frame's first
    // movement of a drag counts from there.
    std::optional<Vec2> frame_start_pos{};
  };
  struct AreaRecord {
    Id id;
    Rect rect;
    Order order = Order::Foreground;
    std::uint32_t seq = 0;  // registration order within the frame
    bool modal = false;
  };
  struct AreaFrame {
    Id id;
    Rect rect;
    Order order;
    std::uint32_t seq;
    std::uint16_t layer;
  };
  bool blocked(Vec2 p, const AreaFrame* area) const;
  const AreaFrame* current_area() const { return area_stack_.empty() ? nullptr : &area_stack_.back(); }
  void feed_imgui(const InputQueue& q);
  void ensure_imgui_font();

  TextEngine& text_;
  TextureHost& textures_;
  Scheduler& scheduler_;
  ContextOptions options_;
  ClipboardHost* clipboard_ = nullptr;
  InputQueue input_;
  WidgetMemory memory_;
  ShapeList shapes_;
  std::vector<AccessNode> access_, previous_access_;
  std::size_t access_count_ = 0, previous_access_count_ = 0;
  FrameOutput output_;
  std::deque<std::vector<InputEvent>> synthetic_;
  std::uint64_t frame_ = 0;
  float animation_time_ = 0.1f;
  float ui_zoom_ = 1;
  Vec2 scroll_pending_;
  double last_time_ = -1;

  std::vector<std::uint8_t> claimed_;  // per event: a press taken by a region
  ActiveState active_;
  Id focus_, focus_prev_, focus_request_, focus_lock_;
  std::vector<Id> focus_order_, focus_order_prev_;
  // Per entry of `focus_order_`: the order and registration number of the area it was drawn in.
  struct FocusPlace {
    Order order;
    std::uint32_t seq;
    bool text = false;  // a text entry (SenseTyping)
  };
  std::vector<FocusPlace> focus_places_;
  std::vector<Id> focus_walk_;  // the Tab walk of the frame (scratch, reused)
  void build_focus_walk();
  bool focus_claimed_press_ = false;
  bool interaction_disabled_ = false;
  bool focus_into_modal_ = false;
  Id keyboard_arrival_;
  Id focus_walk_to_;
  void resolve_focus_into_modal();

  std::vector<AreaRecord> areas_, areas_prev_;
  std::vector<AreaFrame> area_stack_;
  std::vector<Id> open_popups_;

  ImGuiContext* imgui_ = nullptr;
  TextureId imgui_font_texture_;
  std::vector<InputEvent> imgui_deferred_;
  std::size_t defer_from_ = SIZE_MAX;     // this frame's events from here on go to the next, if untaken
  bool defer_whole_frame_ = false;        // ... releases and compositions too (defer_frame_input)
  std::vector<std::uint8_t> held_;        // per event: taken from this frame for the next (hold_input_from)
  std::vector<InputEvent> deferred_input_;  // given again at the start of the next frame
  std::string imgui_clipboard_;
  std::string tooltip_chords_;  // a tooltip's text with its chords in this platform's form
  std::vector<InputEvent> imgui_feed_;
  std::vector<std::unique_ptr<ImDrawList>> layer_lists_;
  std::vector<ImDrawList*> draw_lists_;
  // The layers of this frame's modals, and per draw list whether it is one; what lies below a modal
  // is dimmed by scaling its vertex colours (and the clear) instead of blending a full-window quad.
  void dim_below_modals();
  std::vector<std::uint16_t> modal_layers_;
  std::vector<std::uint8_t> draw_list_modal_;
  float backdrop_scale_ = 1;
  Color clear_colour_ = Color::rgba(0, 0, 0, 0);  // no clear known (frames begun without an app)
  std::vector<std::uint32_t> layer_order_;
  std::vector<std::vector<InputEvent>> synthetic_batch_;
  struct Suppressed { Id popup, widget; };
  std::vector<Suppressed> suppressed_;
  std::vector<std::pair<Id, std::uint64_t>> popup_opened_;
  Id last_click_id_;
  std::uint64_t last_click_frame_ = 0;
  double last_click_time_ = -1;
  std::unique_ptr<ImDrawData> draw_data_;
  TessellateScratch scratch_;
};

// Places a box of `size` with its `corner` at `anchor`, then moves it inside `constrain` (as far as
// it fits; the top-left corner wins when it is larger).
Rect place_in(Vec2 anchor, Anchor corner, Vec2 size, Rect constrain);

}  // namespace quorvel::ui::platform
