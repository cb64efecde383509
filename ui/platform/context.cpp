// The per-window context.
//
// [SECTION] Frames
// [SECTION] Dear ImGui input
// [SECTION] Interaction
// [SECTION] Areas and pop-ups

#include "ui/platform/context.hpp"

#include "ui/platform/chord_text.hpp"

#include <imgui.h>

#include <algorithm>
#include <iterator>
#include <cfloat>
#include <cmath>

namespace quorvel::ui::platform {

namespace {
constexpr float kDragThreshold = 6;
constexpr double kDoubleClickSeconds = 0.35;
constexpr double kLongTouchSeconds = 0.6;
const Id kMainArea = Id::fixed("quorvel.main_area");
}  // namespace

void FrameOutput::clear() {
  title.reset();
  cancel_close = close = focus = false;
  inner_size.reset();
  open_urls.clear();
  screenshots.clear();
  copied_text.reset();
  cursor = CursorKind::Default;
  ime_rect.reset();
  drag_areas.clear();
  no_drag_areas.clear();
  minimize = toggle_maximize = request_close = false;
}

bool draws_caption_buttons() {
#if defined(__linux__)
  return true;
#else
  return false;
#endif
}

Context::Context(TextEngine& text, TextureHost& textures, Scheduler& scheduler, ContextOptions options)
    : text_(text), textures_(textures), scheduler_(scheduler), options_(std::move(options)),
      draw_data_(std::make_unique<ImDrawData>()) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  imgui_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.Fonts->Flags |= ImFontAtlasFlags_NoBakedLines;
  ImGui::GetStyle().AntiAliasedLinesUseTex = false;
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = -1;
  io.KeyMap[ImGuiKey_Tab] = int(Key::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = int(Key::ArrowLeft);
  io.KeyMap[ImGuiKey_RightArrow] = int(Key::ArrowRight);
  io.KeyMap[ImGuiKey_UpArrow] = int(Key::ArrowUp);
  io.KeyMap[ImGuiKey_DownArrow] = int(Key::ArrowDown);
  io.KeyMap[ImGuiKey_PageUp] = int(Key::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = int(Key::PageDown);
  io.KeyMap[ImGuiKey_Home] = int(Key::Home);
  io.KeyMap[ImGuiKey_End] = int(Key::End);
  io.KeyMap[ImGuiKey_Insert] = int(Key::Insert);
  io.KeyMap[ImGuiKey_Delete] = int(Key::Delete);
  io.KeyMap[ImGuiKey_Backspace] = int(Key::Backspace);
  io.KeyMap[ImGuiKey_Space] = int(Key::Space);
  io.KeyMap[ImGuiKey_Enter] = int(Key::Enter);
  io.KeyMap[ImGuiKey_Escape] = int(Key::Escape);
  io.KeyMap[ImGuiKey_A] = int(Key::A);
  io.KeyMap[ImGuiKey_C] = int(Key::C);
  io.KeyMap[ImGuiKey_V] = int(Key::V);
  io.KeyMap[ImGuiKey_X] = int(Key::X);
  io.KeyMap[ImGuiKey_Y] = int(Key::Y);
  io.KeyMap[ImGuiKey_Z] = int(Key::Z);
  if (!options_.imgui_font_file.empty()) {
    io.Fonts->AddFontFromFileTTF(options_.imgui_font_file.c_str(), options_.imgui_font_px);
  }
  if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
  io.ClipboardUserData = this;
  io.GetClipboardTextFn = [](void* user) -> const char* {
    auto* self = static_cast<Context*>(user);
    self->imgui_clipboard_ = self->clipboard_ ? self->clipboard_->clipboard_text() : std::string();
    return self->imgui_clipboard_.c_str();
  };
  io.SetClipboardTextFn = [](void* user, const char* text) {
    auto* self = static_cast<Context*>(user);
    if (self->clipboard_) self->clipboard_->set_clipboard_text(text ? text : "");
  };
  ImGui::SetCurrentContext(previous ? previous : imgui_);
}

Context::~Context() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  layer_lists_.clear();  // before the shared data of the ImGui context goes
  ImGui::DestroyContext(imgui_);
  if (previous != imgui_) ImGui::SetCurrentContext(previous);
}

// [SECTION] Frames

void Context::ensure_imgui_font() {
  ImGuiIO& io = ImGui::GetIO();
  if (imgui_font_texture_.valid()) return;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  imgui_font_texture_ = textures_.create_texture(w, h, TextureFormat::Rgba8, pixels);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(imgui_font_texture_.value)));
}

void Context::run_frame(App& app, RawInput& raw) {
  ImGui::SetCurrentContext(imgui_);
  app.filter_raw_input(*this, raw);
  clear_colour_ = app.clear_colour();
  begin_frame(raw);
  app.frame_logic(*this);
  app.frame_ui(*this);
  end_frame();
}

void Context::begin_frame(RawInput& raw) {
  ImGui::SetCurrentContext(imgui_);
  ++frame_;
  scheduler_.frame_started();
  text_.begin_frame(frame_);
  output_.clear();
  shapes_.clear();
  // The two records trade places: their storage stays, so a steady frame allocates nothing here.
  std::swap(access_, previous_access_);
  previous_access_count_ = access_count_;
  access_count_ = 0;

  synthetic_batch_.clear();
  if (!synthetic_.empty()) {
    synthetic_batch_.push_back(std::move(synthetic_.front()));
    synthetic_.pop_front();
    if (!synthetic_.empty()) scheduler_.request_repaint();
  }
  if (!deferred_input_.empty()) {
    raw.events.insert(raw.events.begin(), std::make_move_iterator(deferred_input_.begin()),
                      std::make_move_iterator(deferred_input_.end()));
    deferred_input_.clear();
  }
  defer_from_ = SIZE_MAX;
  defer_whole_frame_ = false;
  input_.build(raw, synthetic_batch_, [this] { return clipboard_ ? clipboard_->clipboard_text() : std::string(); });
  const double dt = last_time_ < 0 ? 0 : input_.time() - last_time_;
  last_time_ = input_.time();
  input_.set_predicted_dt(dt > 0 && dt < 0.1 ? float(dt) : 1.0f / 60.0f);
  claimed_.assign(input_.size(), 0);
  held_.assign(input_.size(), 0);
  // Smooth scrolling: each frame shows a share of what the wheel moved, the rest in later frames.
  scroll_pending_ = scroll_pending_ + input_.scroll_delta();
  Vec2 show = scroll_pending_ * std::min(1.0f, input_.predicted_dt() * 20.0f);
  if (std::fabs(scroll_pending_.x - show.x) < 0.5f && std::fabs(scroll_pending_.y - show.y) < 0.5f) show = scroll_pending_;
  scroll_pending_ = scroll_pending_ - show;
  input_.set_smooth_scroll_delta(show);
  if (scroll_pending_.x != 0 || scroll_pending_.y != 0) scheduler_.request_repaint();

  areas_prev_.swap(areas_);
  areas_.clear();
  modal_layers_.clear();
  area_stack_.clear();

  focus_prev_ = focus_;
  // A widget that the last frame did not draw cannot hold the keyboard (a frame that drew no
  // focusable region at all, as while fonts load, keeps the focus where it was).
  if (focus_.valid() && !focus_order_.empty() &&
      std::find(focus_order_.begin(), focus_order_.end(), focus_) == focus_order_.end())
    focus_ = Id();
  if (focus_request_.valid()) focus_ = focus_request_;
  focus_request_ = Id();
  focus_order_prev_.swap(focus_order_);
  focus_order_.clear();
  focus_places_.clear();
  interaction_disabled_ = false;
  focus_claimed_press_ = false;

  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {input_.screen_size().x, input_.screen_size().y};
  io.DisplayFramebufferScale = {input_.pixels_per_point(), input_.pixels_per_point()};
  io.DeltaTime = input_.predicted_dt();
  ensure_imgui_font();
  feed_imgui(input_);
  ImGui::NewFrame();
}

void Context::defer_input_from(std::size_t index) {
  defer_from_ = std::min(defer_from_, index);
  scheduler_.request_repaint();
}

void Context::defer_frame_input() {
  defer_whole_frame_ = true;
  defer_input_from(0);
}

namespace {

bool deferred_kind(const InputEvent& e, bool whole_frame) {
  return (e.kind == EventKind::Key && (e.pressed || whole_frame)) || e.kind == EventKind::Text ||
         (e.kind == EventKind::Preedit && whole_frame) || e.kind == EventKind::Copy || e.kind == EventKind::Cut ||
         e.kind == EventKind::Paste;
}

}  // namespace

void Context::hold_input_from(std::size_t index) {
  held_.resize(input_.size(), 0);
  for (std::size_t i = index; i < input_.size(); ++i) {
    if (input_.taken(i) || !deferred_kind(input_[i], false)) continue;
    held_[i] = 1;
    input_.consume(i);
  }
  defer_input_from(index);
}

void Context::end_frame() {
  ImGui::SetCurrentContext(imgui_);
  if (active_.down) active_.frame_start_pos = input_.pointer_pos();
  // What was handed over and not read goes to the next frame (taken here, so that nothing below
  // acts on it twice).
  for (std::size_t i = defer_from_; i < input_.size(); ++i) {
    const InputEvent& e = input_[i];
    if (i < held_.size() && held_[i]) {
      deferred_input_.push_back(e);
      continue;
    }
    if (input_.taken(i) || !deferred_kind(e, defer_whole_frame_)) continue;
    deferred_input_.push_back(e);
    input_.consume(i);
  }
  if (focus_into_modal_) resolve_focus_into_modal();
  // What an input did shows in the frame after it, whether or not the pointer moves again: a release
  // (the end of a drag, which runs its command late in the frame), a key, typed or pasted text.
  for (const InputEvent& e : input_.events())
    if ((e.kind == EventKind::PointerButton && !e.pressed) || (e.kind == EventKind::Key && e.pressed) ||
        e.kind == EventKind::Text || e.kind == EventKind::Paste || e.kind == EventKind::Drop) {
      scheduler_.request_repaint();
      break;
    }
  // Keyboard focus: Tab walks the focusable regions of this frame; Escape lets go. A lock keeps both.
  if (!focus_locked()) {
    for (std::size_t i = 0; i < input_.size(); ++i) {
      const InputEvent& e = input_[i];
      if (input_.taken(i) || e.kind != EventKind::Key || !e.pressed) continue;
      if (e.key == Key::Tab && !e.modifiers.ctrl && !e.modifiers.alt && !focus_order_.empty()) {
        build_focus_walk();
        // A modal with nothing to focus keeps the Tab from what lies below it.
        if (focus_walk_.empty()) {
          input_.consume(i);
          continue;
        }
        auto it = std::find(focus_walk_.begin(), focus_walk_.end(), focus_);
        std::size_t n = focus_walk_.size();
        std::size_t at = it == focus_walk_.end() ? (e.modifiers.shift ? n - 1 : 0)
                         : e.modifiers.shift     ? (std::size_t(it - focus_walk_.begin()) + n - 1) % n
                                                 : (std::size_t(it - focus_walk_.begin()) + 1) % n;
        focus_ = focus_walk_[at];
        keyboard_arrival_ = focus_;
        input_.consume(i);
      } else if (e.key == Key::Escape && focus_.valid()) {
        focus_ = Id();
        input_.consume(i);
      }
    }
  }
  if (focus_walk_to_.valid()) {
    focus_ = keyboard_arrival_ = focus_walk_to_;
    focus_walk_to_ = Id();
  }
  // A press that no focusable region took lets go of the focus.
  bool any_press = false;
  for (const auto& e : input_.events()) any_press = any_press || (e.kind == EventKind::PointerButton && e.pressed);
  if (any_press && !focus_claimed_press_ && !focus_request_.valid()) focus_ = Id();

  // A press outside every open pop-up closes them (pop-ups opened in this frame stay).
  if (!open_popups_.empty()) {
    bool outside = false;
    for (const auto& e : input_.events()) {
      if (e.kind != EventKind::PointerButton || !e.pressed) continue;
      bool inside = false;
      for (const auto& a : areas_) {
        if (a.rect.contains(e.pos) && std::find(open_popups_.begin(), open_popups_.end(), a.id) != open_popups_.end())
          inside = true;
      }
      outside = outside || !inside;
    }
    bool all_old = true;
    for (const auto& [id, frame] : popup_opened_) {
      if (frame == frame_ && is_popup_open(id)) all_old = false;
    }
    if (outside && all_old) {
      for (Id p : open_popups_) suppressed_.push_back({p, active_.id});
      open_popups_.clear();
    }
  }
  // A region that was not asked about this frame still lets go when its button is up.
  if (active_.down && !input_.button_down(active_.button)) active_ = ActiveState();
  if (!active_.down) active_ = ActiveState();
  if (!input_.button_down(PointerButton::Primary) && !input_.button_down(PointerButton::Secondary)) suppressed_.clear();

  ImGui::Render();

  // Tessellate our layers; ImGui's windows go between the Middle and Foreground orders.
  while (layer_lists_.size() < shapes_.layers().size())
    layer_lists_.push_back(std::make_unique<ImDrawList>(ImGui::GetDrawListSharedData()));
  const ImTextureID font_tex = ImGui::GetIO().Fonts->TexID;
  auto tessellate_layers = [&] {
    for (std::size_t i = 0; i < shapes_.layers().size(); ++i) {
      ImDrawList& dl = *layer_lists_[i];
      dl._ResetForNewFrame();
      dl.PushTextureID(font_tex);
      dl.PushClipRect({0, 0}, {input_.screen_size().x, input_.screen_size().y});
      tessellate_layer(shapes_, std::uint16_t(i), text_, dl, scratch_, Rect{{0, 0}, input_.screen_size()},
                       input_.pixels_per_point());
    }
  };
  tessellate_layers();
  // Glyphs rasterised while tessellating may open a new atlas page, whose texture exists only after
  // the upload: tessellate again so this frame's text samples it (an idle window keeps this frame).
  if (text_.upload(textures_)) tessellate_layers();

  layer_order_.clear();
  for (std::uint32_t i = 0; i < shapes_.layers().size(); ++i) layer_order_.push_back(i);
  // By order, then by first use (std::stable_sort would allocate its buffer every frame).
  std::sort(layer_order_.begin(), layer_order_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Order oa = shapes_.layers()[a].order, ob = shapes_.layers()[b].order;
    return oa != ob ? oa < ob : a < b;
  });
  // Modal windows stack as they were begun in this frame, the last on top (as the input sees them):
  // a box shown over a dialog is above it even when the box's layer is older than the dialog's. The
  // modal layers keep their places in the order and take each other's.
  std::size_t next_modal = 0;
  const auto first_use = [&](std::size_t k) {
    return std::find(modal_layers_.begin(), modal_layers_.begin() + std::ptrdiff_t(k), modal_layers_[k]) ==
           modal_layers_.begin() + std::ptrdiff_t(k);
  };
  for (std::uint32_t& slot : layer_order_) {
    if (std::find(modal_layers_.begin(), modal_layers_.end(), std::uint16_t(slot)) == modal_layers_.end()) continue;
    while (next_modal < modal_layers_.size() && !first_use(next_modal)) ++next_modal;
    if (next_modal < modal_layers_.size()) slot = modal_layers_[next_modal++];
  }
  draw_lists_.clear();
  ImDrawData* imgui_data = ImGui::GetDrawData();
  bool imgui_added = false;
  auto add_imgui = [&] {
    if (imgui_added) return;
    imgui_added = true;
    if (imgui_data && imgui_data->Valid)
      for (int i = 0; i < imgui_data->CmdListsCount; ++i) draw_lists_.push_back(imgui_data->CmdLists[i]);
  };
  draw_list_modal_.clear();
  for (std::uint32_t i : layer_order_) {
    if (shapes_.layers()[i].order >= Order::Foreground) add_imgui();
    ImDrawList* dl = layer_lists_[i].get();
    if (dl->CmdBuffer.Size > 0 && dl->IdxBuffer.Size > 0) {
      draw_lists_.push_back(dl);
      draw_list_modal_.resize(draw_lists_.size(), 0);
      draw_list_modal_.back() = std::find(modal_layers_.begin(), modal_layers_.end(), std::uint16_t(i)) != modal_layers_.end();
    }
  }
  add_imgui();
  draw_list_modal_.resize(draw_lists_.size(), 0);
  dim_below_modals();
  ImDrawData& dd = *draw_data_;
  dd.Valid = true;
  dd.CmdLists = draw_lists_.data();
  dd.CmdListsCount = int(draw_lists_.size());
  dd.TotalIdxCount = dd.TotalVtxCount = 0;
  for (ImDrawList* dl : draw_lists_) {
    dd.TotalIdxCount += dl->IdxBuffer.Size;
    dd.TotalVtxCount += dl->VtxBuffer.Size;
  }
  dd.DisplayPos = {0, 0};
  dd.DisplaySize = {input_.screen_size().x, input_.screen_size().y};
  dd.FramebufferScale = {input_.pixels_per_point(), input_.pixels_per_point()};
}

ImDrawData* Context::draw_data() { return draw_data_.get(); }

Painter Context::painter() {
  if (const AreaFrame* a = current_area()) return Painter(shapes_, &text_, a->layer, a->rect);
  return Painter(shapes_, &text_, shapes_.layer("main", Order::Middle), Rect::everything());
}

Painter Context::unclipped_painter() {
  if (const AreaFrame* a = current_area()) return Painter(shapes_, &text_, a->layer, Rect::everything());
  return painter();
}

Painter Context::layer_painter(std::string_view name, Order order) {
  return Painter(shapes_, &text_, shapes_.layer(name, order), Rect::everything());
}

TextureId Context::load_texture(const std::uint8_t* rgba, int width, int height) {
  if (!rgba || width <= 0 || height <= 0) return {};
  return textures_.create_texture(width, height, TextureFormat::Rgba8, rgba);
}

void Context::free_texture(TextureId id) {
  if (id.valid()) textures_.destroy_texture(id);
}

// [SECTION] Dear ImGui input

void Context::feed_imgui(const InputQueue& q) {
  ImGuiIO& io = ImGui::GetIO();
  imgui_feed_.clear();
  imgui_feed_.swap(imgui_deferred_);  // what waited from the last frame goes first
  for (const auto& e : q.events()) {
    if (e.kind == EventKind::Copy || e.kind == EventKind::Cut || e.kind == EventKind::Paste) {
      // ImGui's text fields know these only as Ctrl with C, X or V (the text comes through its
      // clipboard hooks, which reach our clipboard host).
      const Key k = e.kind == EventKind::Copy ? Key::C : e.kind == EventKind::Cut ? Key::X : Key::V;
      Modifiers m = e.modifiers;
      m.ctrl = true;
      imgui_feed_.push_back(InputEvent::key_event(k, true, m));
      imgui_feed_.push_back(InputEvent::key_event(k, false, m));
      continue;
    }
    imgui_feed_.push_back(e);
  }
  bool key_changed[512] = {};
  bool button_changed[3] = {};
  io.MouseWheel = io.MouseWheelH = 0;
  std::size_t i = 0;
  for (; i < imgui_feed_.size(); ++i) {
    const InputEvent& e = imgui_feed_[i];
    if (e.kind == EventKind::Key) {
      const int k = int(e.key);
      if (k > 0 && k < 512) {
        if (key_changed[k] && io.KeysDown[k] != e.pressed) break;  // a second transition waits
        if (io.KeysDown[k] != e.pressed) key_changed[k] = true;
        io.KeysDown[k] = e.pressed;
      }
      // Keys we do not name (Ctrl, Shift themselves) still carry the modifier state.
      io.KeyCtrl = e.modifiers.ctrl;
      io.KeyShift = e.modifiers.shift;
      io.KeyAlt = e.modifiers.alt;
      io.KeySuper = e.modifiers.mac_cmd;
    } else if (e.kind == EventKind::PointerButton) {
      const int b = int(e.button);
      if (button_changed[b] && io.MouseDown[b] != e.pressed) break;
      if (io.MouseDown[b] != e.pressed) button_changed[b] = true;
      io.MouseDown[b] = e.pressed;
      io.MousePos = {e.pos.x, e.pos.y};
    } else if (e.kind == EventKind::PointerMoved || e.kind == EventKind::Touch) {
      io.MousePos = {e.pos.x, e.pos.y};
    } else if (e.kind == EventKind::PointerGone) {
      io.MousePos = {-FLT_MAX, -FLT_MAX};
    } else if (e.kind == EventKind::Text) {
      io.AddInputCharactersUTF8(e.text.c_str());
    } else if (e.kind == EventKind::Wheel) {
      io.MouseWheel += e.delta.y / kWheelNotchPoints;
      io.MouseWheelH += e.delta.x / kWheelNotchPoints;
    }
  }
  for (; i < imgui_feed_.size(); ++i) imgui_deferred_.push_back(std::move(imgui_feed_[i]));
  if (!imgui_deferred_.empty()) scheduler_.request_repaint();
}

// [SECTION] Interaction

bool Context::blocked(Vec2 p, const AreaFrame* area) const {
  const Id mine = area ? area->id : kMainArea;
  const Order my_order = area ? area->order : Order::Middle;
  const std::uint32_t my_seq = area ? area->seq : 0;
  for (const auto& a : areas_prev_) {
    if (a.id == mine) continue;
    const bool higher = a.order > my_order || (a.order == my_order && a.seq > my_seq);
    if (!higher) continue;
    if (a.modal || a.rect.contains(p)) return true;
  }
  return false;
}

bool Context::is_pointer_over(Rect rect) const {
  const auto p = input_.pointer_pos();
  return p && rect.contains(*p) && !blocked(*p, current_area());
}

Response Context::interact(Rect rect, Id id, std::uint8_t senses) {
  Response r;
  r.id = id;
  r.rect = rect;
  r.interact_pos = input_.interact_pos();
  const AreaFrame* area = current_area();
  if (interaction_disabled_) senses = SenseHover;
  if (senses & SenseFocus) {
    focus_order_.push_back(id);
    const bool text = (senses & SenseTyping) != 0;
    focus_places_.push_back(area ? FocusPlace{area->order, area->seq, text} : FocusPlace{Order::Middle, 0, text});
  }
  const bool takes_press = (senses & (SenseClick | SenseDrag | SenseFocus | SenseLongTouch)) != 0;
  const bool button = (senses & SenseClick) && (senses & SenseFocus) && !(senses & (SenseText | SenseDrag));
  const double now = input_.time();
  // A drag that began in an earlier frame measures this frame's first movement from where the
  // pointer was when that frame ended (one movement a frame is the common case).
  std::optional<Vec2> last_pos;
  if (active_.id == id && active_.down) last_pos = active_.frame_start_pos;
  bool carried = last_pos.has_value();
  for (std::size_t i = 0; i < input_.size(); ++i) {
    const InputEvent& e = input_[i];
    if (e.kind == EventKind::PointerButton) {
      if (e.pressed) {
        if (takes_press && !claimed_[i] && rect.contains(e.pos) && !blocked(e.pos, area)) {
          claimed_[i] = 1;
          r.pressed = true;
          active_ = ActiveState{id, e.button, e.pos, now, false, false, true};
          last_pos = e.pos;
          carried = false;
          if (senses & SenseFocus) {
            focus_ = id;
            focus_claimed_press_ = true;
          }
          if (senses & SenseLongTouch) scheduler_.request_repaint_after(kLongTouchSeconds * 1000);
        }
      } else if (active_.id == id && active_.down && e.button == active_.button) {
        active_.down = false;
        // A button pressed with the pointer does not keep the keyboard once it is let go: the focus
        // goes back to whoever takes it when nobody holds it (the grid, an open editor).
        if (button && focus_ == id) focus_ = Id();
        if (active_.dragging) {
          r.drag_stopped = true;
          r.dragged = true;
        } else if ((senses & SenseClick) && !active_.long_fired) {
          if (e.button == PointerButton::Primary) {
            ++r.click_count;
            r.clicked = true;
            if (r.click_count >= 2 || (last_click_id_ == id && now - last_click_time_ < kDoubleClickSeconds))
              r.double_clicked = true;
            last_click_id_ = id;
            last_click_time_ = now;
            last_click_frame_ = frame_;
          } else if (e.button == PointerButton::Secondary) {
            r.secondary_clicked = true;
          } else {
            r.middle_clicked = true;
          }
        }
      }
    } else if (e.kind == EventKind::PointerMoved && active_.id == id && active_.down) {
      bool starts = false;
      if (!active_.dragging && (senses & SenseDrag) && length(e.pos - active_.press_pos) > kDragThreshold) {
        active_.dragging = true;
        r.drag_started = true;
        starts = true;
      }
      // The movement that passes the threshold counts only from a press in this frame.
      if (active_.dragging && last_pos && !(starts && carried)) r.drag_delta = r.drag_delta + (e.pos - *last_pos);
      last_pos = e.pos;
      carried = false;
    }
  }
  if (active_.id == id && active_.down) {
    if (active_.dragging) r.dragged = true;
    if ((senses & SenseLongTouch) && !active_.dragging && !active_.long_fired) {
      if (now - active_.press_time >= kLongTouchSeconds) {
        r.long_touched = true;
        active_.long_fired = true;
      } else {
        scheduler_.request_repaint_after((kLongTouchSeconds - (now - active_.press_time)) * 1000);
      }
    }
  }
  const auto p = input_.pointer_pos();
  r.hovered = p && rect.contains(*p) && !blocked(*p, area) && (!active_.down || active_.id == id);
  // Enter or Space on the focused region is a click from the keyboard.
  if ((senses & SenseClick) && (senses & SenseFocus) && !(senses & SenseText) && has_focus(id) && !focus_locked()) {
    if (input_.consume_key(Key::Enter) || input_.consume_key(Key::Space)) {
      r.clicked = true;
      last_click_id_ = id;
      last_click_frame_ = frame_;
    }
  }
  r.has_focus = has_focus(id);
  r.gained_focus = r.has_focus && !(focus_prev_ == id);
  r.lost_focus = !r.has_focus && focus_prev_ == id;
  return r;
}

void Context::tooltip(const Response& r, std::string_view text, FamilyId family, float px) {
  const Id key = r.id.with("tooltip");
  // While a pop-up is open, the controls below it show none: the tip would cover the pop-up (a
  // ribbon button's tip over its own menu).
  bool below_popups = !open_popups_.empty();
  for (const AreaFrame& a : area_stack_)
    if (below_popups && is_popup_open(a.id)) below_popups = false;
  if (!r.hovered || text.empty() || below_popups) {
    memory_.remove(key);
    return;
  }
  const double start = memory_.get_or<double>(key, input_.time());
  const double waited = input_.time() - start;
  if (waited < 0.5) {
    scheduler_.request_repaint_after((0.5 - waited) * 1000);
    return;
  }
  const auto pointer = input_.pointer_pos().value_or(r.rect.max);
  text = platform_chords(text, tooltip_chords_);
  auto g = text_.layout_text(text, family, px, Color::rgb(0x24, 0x24, 0x24), 320);
  const Vec2 size = g->size + Vec2{12, 8};
  const Rect box = place_in(pointer + Vec2{12, 18}, Anchor::LeftTop, size, screen_rect());
  Painter p = layer_painter("tooltip", Order::Tooltip);
  p.rect(box, CornerRadii::same(3), Color::rgb(0xFF, 0xFF, 0xFF), Stroke{1, Color::rgb(0xA0, 0xA0, 0xA0), StrokeAlign::Inside});
  p.galley(box.min + Vec2{6, 4}, Anchor::LeftTop, std::move(g));
}

void Context::accessible(Id id, std::string_view kind, std::string_view label, bool selected, Rect rect) {
  if (access_count_ == access_.size()) access_.emplace_back();
  AccessNode& n = access_[access_count_++];
  n.id = id;
  n.kind.assign(kind);
  n.label.assign(label);
  n.selected = selected;
  n.rect = rect;
}

void Context::lock_focus(Id id, bool locked) {
  if (locked) focus_lock_ = id;
  else if (focus_lock_ == id) focus_lock_ = Id();
}

// [SECTION] Areas and pop-ups

void Context::begin_area(Id id, Rect rect, Order order) {
  AreaRecord rec{id, rect, order, std::uint32_t(areas_.size() + 1), false};
  areas_.push_back(rec);
  area_stack_.push_back({id, rect, order, rec.seq, shapes_.layer_for_key(id.value(), order)});
}

void Context::end_area() {
  if (!area_stack_.empty()) area_stack_.pop_back();
}

Rect Context::area_rect() const { return area_stack_.empty() ? screen_rect() : area_stack_.back().rect; }

void Context::dim_below_modals() {
  // Black at alpha 100 over what is drawn keeps 155/255 of every colour; scaling the vertex colours
  // of each list below a modal (and the clear) gives the same pixels without touching each pixel
  // of the window once more.
  constexpr std::uint32_t KEEP = 155;
  std::uint32_t keep = 255;  // of 255, for the lists below the modals seen so far from the top
  for (std::size_t j = draw_lists_.size(); j-- > 0;) {
    if (keep < 255) {
      for (ImDrawVert& v : draw_lists_[j]->VtxBuffer) {
        const std::uint32_t c = v.col;
        auto scaled = [&](int shift) { return (((c >> shift) & 0xFFu) * keep + 127) / 255 << shift; };
        v.col = (c & 0xFF000000u) | scaled(0) | scaled(8) | scaled(16);
      }
    }
    if (draw_list_modal_[j]) keep = (keep * KEEP + 127) / 255;
  }
  backdrop_scale_ = float(keep) / 255.0f;
}

void Context::resolve_focus_into_modal() {
  focus_into_modal_ = false;
  build_focus_walk();
  bool modal = false;
  for (const AreaRecord& a : areas_) modal = modal || a.modal;
  if (!modal || focus_walk_.empty()) return;
  const Id wanted = focus_request_.valid() ? focus_request_ : focus_;
  if (wanted.valid() && std::find(focus_walk_.begin(), focus_walk_.end(), wanted) != focus_walk_.end()) {
    keyboard_arrival_ = wanted;
    return;
  }
  // The walk is in drawing order: its first text entry, else its first region.
  Id first = focus_walk_.front();
  for (std::size_t i = 0; i < focus_order_.size(); ++i)
    if (focus_places_[i].text && std::find(focus_walk_.begin(), focus_walk_.end(), focus_order_[i]) != focus_walk_.end()) {
      first = focus_order_[i];
      break;
    }
  focus_ = first;
  focus_request_ = Id();
  focus_lock_ = Id();
  keyboard_arrival_ = first;
}

void Context::build_focus_walk() {
  focus_walk_.clear();
  const AreaRecord* top = nullptr;
  for (const AreaRecord& a : areas_)
    if (a.modal && (!top || a.order > top->order || (a.order == top->order && a.seq > top->seq))) top = &a;
  for (std::size_t i = 0; i < focus_order_.size(); ++i) {
    const FocusPlace& place = focus_places_[i];
    if (!top || place.order > top->order || (place.order == top->order && place.seq >= top->seq))
      focus_walk_.push_back(focus_order_[i]);
  }
}

void Context::begin_modal(Id id, Rect rect) {
  begin_area(id, rect, Order::Foreground);
  areas_.back().modal = true;
  // Everything below is dimmed as if black at alpha 100 lay over it (`dim_below_modals`).
  modal_layers_.push_back(area_stack_.back().layer);
}

void Context::open_popup(Id id) {
  if (is_popup_open(id)) return;
  open_popups_.push_back(id);
  auto it = std::find_if(popup_opened_.begin(), popup_opened_.end(), [&](auto& p) { return p.first == id; });
  if (it == popup_opened_.end()) popup_opened_.push_back({id, frame_});
  else it->second = frame_;
}

void Context::close_popup(Id id) {
  auto it = std::find(open_popups_.begin(), open_popups_.end(), id);
  open_popups_.erase(it, open_popups_.end());
}

void Context::toggle_popup(Id id) {
  if (is_popup_open(id)) {
    open_popups_.erase(std::find(open_popups_.begin(), open_popups_.end(), id));
    return;
  }
  // The click that ends the press which just closed this pop-up must not open it again.
  for (auto it = suppressed_.begin(); it != suppressed_.end(); ++it) {
    if (it->popup == id && last_click_frame_ == frame_ && it->widget == last_click_id_) {
      suppressed_.erase(it);
      return;
    }
  }
  open_popup(id);
}

bool Context::is_popup_open(Id id) const {
  return std::find(open_popups_.begin(), open_popups_.end(), id) != open_popups_.end();
}

std::optional<Rect> Context::begin_popup(Id id, Vec2 anchor, Anchor corner, Rect constrain, Vec2 min_size) {
  if (!is_popup_open(id)) return std::nullopt;
  Vec2 size = memory_.get<Vec2>(id.with("size")).value_or(min_size);
  size = {std::max(size.x, min_size.x), std::max(size.y, min_size.y)};
  const Rect rect = place_in(anchor, corner, size, constrain);
  begin_area(id, rect, Order::Foreground);
  return rect;
}

Rect place_in(Vec2 anchor, Anchor corner, Vec2 size, Rect constrain) {
  Rect r = anchored_rect(anchor, corner, size);
  auto shift = [&](float d, bool x) {
    if (x) { r.min.x += d; r.max.x += d; }
    else { r.min.y += d; r.max.y += d; }
  };
  if (r.max.x > constrain.max.x) shift(constrain.max.x - r.max.x, true);
  if (r.min.x < constrain.min.x) shift(constrain.min.x - r.min.x, true);
  if (r.max.y > constrain.max.y) shift(constrain.max.y - r.max.y, false);
  if (r.min.y < constrain.min.y) shift(constrain.min.y - r.min.y, false);
  return r;
}

}  // namespace quorvel::ui::platform
