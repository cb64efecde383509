/*
 * Runs an encrypted file's key derivation on a worker thread and polls it from the dialog's draw
 * function. OK on the form creates a PasswordWork and holds the dialog open; later frames draw the
 * progress row until the done flag is seen, then lend the key and confirm the dialog. Worker and
 * window share the key without a lock: the worker writes it before setting the flag, and the
 * window touches it only afterwards. The dialog state keeps the work object, and with it the lent
 * key, in place when the dialog is confirmed.
 */
#include "ui/dialogs/password_work.hpp"

#include <cmath>
#include <memory>
#include <numbers>
#include <system_error>

#include "core/log.hpp"
#include "engine/file_policy.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/form_controls.hpp"
#include "xlsx/cfb.hpp"

namespace quorvel::ui {

// The thread is the last member declared, so every field that run() reads is already built when it
// starts.
PasswordWork::PasswordWork(std::string path, std::string_view password, std::shared_ptr<platform::WakeHandle> wake)
    : path_(std::move(path)),
      wake_(std::move(wake)),
      password_(password.begin(), password.end()),
      thread_([this] { run(); }) {}

PasswordWork::~PasswordWork() {
  cancel_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void PasswordWork::run() {
  core::set_thread_name("quorvel-password");
  const core::Result<std::string, std::string> bytes = engine::read_local_file(path_);
  if (bytes && xlsx::detect_encrypted_package(*bytes)) {
    const std::string_view typed(reinterpret_cast<const char*>(password_.data()), password_.size());
    auto key = xlsx::derive_password_key(*bytes, typed, cancel_);
    if (key && key->has_value()) key_ = std::move(**key);
  }
  // Release pairs with the acquire in done(), making the key visible with the flag. The wake comes
  // after it, so the frame it brings finds the work finished.
  done_.store(true, std::memory_order_release);
  if (wake_) wake_->wake();
}

// The key moves out of its slot, so a second call returns false.
bool PasswordWork::lend_key() {
  if (!done() || !key_) return false;
  lent_.emplace(std::move(*key_));
  key_.reset();
  return true;
}

namespace {

using widgets::Area;
using platform::Context;

constexpr std::string_view CHECKING = "Checking the password\xE2\x80\xA6";

void spinner(Area& area) {
  Context& ctx = area.ctx();
  const widgets::Rect r = area.allocate({20, 20});
  const theme::ThemeColors c = theme::theme_colors(ctx);
  widgets::Painter p = area.painter();
  p.circle(r.center(), 7, widgets::Color::rgba(0, 0, 0, 0), platform::Stroke{2, c.hover_bg});
  // One turn takes 36 frames: frame 9 gives a quarter turn, putting the tip at offset (0, 7).
  const double t = double(ctx.frame_number() % 36) / 36.0 * 2 * std::numbers::pi;
  const widgets::Vec2 tip{r.center().x + float(std::cos(t)) * 7, r.center().y + float(std::sin(t)) * 7};
  p.line(r.center(), tip, platform::Stroke{2, c.accent});
  ctx.accessible(area.next_id(), "progress", "Working", false, r);
}

void draw_working(DialogBody& body, PasswordWork& work) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  for (const FormField& f : body.state.fields)
    if (f.kind == FormField::Kind::Note) widgets::form_label(area, widgets::tr(ctx, f.label));
  area.space(8);
  bool cancelled = false;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    spinner(row);
    widgets::form_label(row, widgets::tr(ctx, CHECKING));
    cancelled = widgets::push_button(row, area.id().with("stop"), widgets::tr(ctx, "Cancel")).clicked;
  });
  // The reset can destroy the object `work` refers to, after joining its thread, so return without
  // using it again.
  if (cancelled) {
    body.state.password_work.reset();  // stops the rounds; the form comes back as it was
    ctx.request_repaint();
    return;
  }
  if (work.done()) {
    work.lend_key();
    body.ok = true;  // the command runs now, with the key lent for it
    return;
  }
  ctx.request_repaint_after(100);
}

}  // namespace

void draw_open_password(DialogBody& body) {
  DialogState& state = body.state;
  if (state.password_work) {
    draw_working(body, *state.password_work);
    return;
  }
  draw_form_fields(body);
  ok_cancel_row(body);
  if (!body.ok || !body.keep) return;
  // A file given by path is read and its key worked out on the thread; a payload opens at once.
  if (state.values.kind("path") != DialogValues::Kind::Text || state.values.kind("password") != DialogValues::Kind::Text) return;
  Context& ctx = body.area.ctx();
  try {
    state.password_work = std::make_shared<PasswordWork>(
        std::string(state.values.text("path")), std::string(state.values.text("password")), ctx.scheduler().wake_handle());
  } catch (const std::system_error&) {
    return;  // no thread to be had: the open runs now, as a script's would
  }
  // Clearing OK keeps the dialog open while the thread works; the early returns above leave it
  // set, so the command runs at once.
  body.ok = false;
  ctx.request_repaint();
}

}  // namespace quorvel::ui
