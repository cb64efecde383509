// The generic form, the OK and Cancel row and the helpers dialog bodies share.

#include "ui/dialogs/dialog_form.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "model/sheet_access.hpp"
#include "ui/language.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/chrome.hpp"
#include "ui/widgets/drag_number.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/masked_field.hpp"
#include "ui/widgets/menu_frame.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui {

namespace {

using widgets::Area;
using widgets::Context;
using widgets::Rect;
using platform::Id;

// Brings the field's edit buffer in line with its value: a text's own text, else its JSON text, empty
// when absent or unset. An unchanged text costs nothing.
void sync_text(std::string& buffer, const DialogValues& values, std::string_view key) {
  switch (values.kind(key)) {
    case DialogValues::Kind::Unset: buffer.clear(); break;
    case DialogValues::Kind::Text: {
      const std::string_view s = values.text(key);
      if (buffer != s) buffer.assign(s);
      break;
    }
    default: {
      std::string text = values.shown_text(key);
      if (buffer != text) buffer = std::move(text);
    }
  }
}

Id field_id(const DialogBody& body, std::string_view key) { return body.area.id().with("field").with(key); }

// The width of the widest label of the form, the column the controls start at.
float label_column(const DialogBody& body) {
  float widest = 0;
  Context& ctx = body.area.ctx();
  for (const FormField& f : body.state.fields)
    if (f.kind != FormField::Kind::Check && f.kind != FormField::Kind::Note)
      widest = std::max(widest, widgets::text_size(ctx, widgets::tr(ctx, f.label), widgets::ui_family(ctx), widgets::LABEL_PX).x);
  return std::min(widest, body.area.rect().width() * 0.45f);
}

// A label in a box of the column's width, so that the controls of the form line up.
void column_label(Area& row, std::string_view text, float column) {
  const Rect r = row.allocate({column, widgets::CONTROL_HEIGHT});
  Context& ctx = row.ctx();
  row.painter().text({r.min.x, r.center().y}, platform::Anchor::LeftCenter, text, widgets::ui_family(ctx),
                     widgets::LABEL_PX, theme::theme_colors(ctx).text);
  ctx.accessible(row.next_id(), "label", text, false, r);
}

// Whether Enter confirms in this frame: pressed anywhere (before the dialog appeared, only one no
// widget took), with Ctrl while a 4-line box takes Enter as a line.
bool enter_confirms(const DialogBody& body, bool appearing) {
  platform::InputQueue& in = body.area.ctx().input();
  if (widgets::menu_took_enter(body.area.ctx())) return false;  // it picked in, or closed, a drop-down list
  for (std::size_t i = 0; i < in.size(); ++i) {
    const platform::InputEvent& e = in[i];
    if (e.kind != platform::EventKind::Key || !e.pressed || e.key != platform::Key::Enter) continue;
    if (appearing && in.taken(i)) continue;
    if (body.enter_is_newline && !e.modifiers.ctrl) continue;
    in.consume(i);  // the box a failure shows in this frame must not take it too
    return true;
  }
  return false;
}

// Whether the window appears in this frame (it was not drawn in the last one).
bool appearing(const DialogBody& body) {
  const Context& ctx = body.area.ctx();
  const std::uint64_t* last = body.area.ctx().memory().find<std::uint64_t>(body.area.id().with("last_frame"));
  return !last || *last + 1 < ctx.frame_number();
}
void mark_drawn(DialogBody& body) {
  Context& ctx = body.area.ctx();
  ctx.memory().get_or<std::uint64_t>(body.area.id().with("last_frame"), 0) = ctx.frame_number();
}

// [SECTION] Access keys
// Each field of a form has a key: the first letter or digit of its label that no earlier field
// took. Holding Alt shows the keys as badges at the labels; Alt with a key focuses that field (a
// check box toggles, a choice takes the keyboard on its chosen button).

// 'A'..'Z', '0'..'9' as 0..35; none for any other character.
std::optional<unsigned> form_key_index(char c) {
  if (c >= 'a' && c <= 'z') c = char(c - 32);
  if (c >= 'A' && c <= 'Z') return unsigned(c - 'A');
  if (c >= '0' && c <= '9') return 26u + unsigned(c - '0');
  return std::nullopt;
}
char form_key_char(unsigned index) { return index < 26 ? char('A' + index) : char('0' + (index - 26)); }

// The key of a label given the keys taken so far (a bit each); 0 when every letter of it is taken.
char form_access_key(std::string_view label, std::uint64_t& taken) {
  for (char c : label)
    if (const std::optional<unsigned> k = form_key_index(c); k && !(taken & (std::uint64_t(1) << *k))) {
      taken |= std::uint64_t(1) << *k;
      return form_key_char(*k);
    }
  return 0;
}

// The key of this frame's Alt press with a letter or digit (untaken, without Ctrl), consumed with
// the text it typed; 0 when there is none.
char take_form_access_key(Context& ctx) {
  platform::InputQueue& in = ctx.input();
  for (std::size_t i = 0; i < in.size(); ++i) {
    const platform::InputEvent& e = in[i];
    if (e.kind != platform::EventKind::Key || !e.pressed || in.taken(i) || !e.modifiers.alt || e.modifiers.ctrl) continue;
    const auto k = static_cast<std::uint16_t>(e.key);
    char key = 0;
    if (k >= std::uint16_t(platform::Key::A) && k <= std::uint16_t(platform::Key::Z)) key = char('A' + (k - std::uint16_t(platform::Key::A)));
    else if (k >= std::uint16_t(platform::Key::Num0) && k <= std::uint16_t(platform::Key::Num9))
      key = char('0' + (k - std::uint16_t(platform::Key::Num0)));
    if (!key) continue;
    in.consume(i);
    if (i + 1 < in.size() && in[i + 1].kind == platform::EventKind::Text) in.consume(i + 1);
    return key;
  }
  return 0;
}

// The badge of a field's key, at the start of its label, while Alt is held.
void show_form_access_key(Context& ctx, char key, Rect row) {
  if (!key || !ctx.input().modifiers().alt) return;
  static const std::optional<std::string> NOTHING_TYPED = std::string();
  const char keys[1] = {key};
  widgets::show_ribbon_keytips(ctx, ctx.screen_rect(), NOTHING_TYPED, std::string_view(keys, 1), {row.min.x + 4, row.max.y - 4});
}

}  // namespace

void draw_form_fields(DialogBody& body) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  DialogState& state = body.state;
  const float column = label_column(body);
  bool password_check_drawn = false;
  // The first text or password box of a form takes the keyboard when the form appears (what had it
  // is under the modal window).
  bool focus_first = appearing(body) && !body.app.message_box;
  auto take_focus = [&](Id id) {
    if (!focus_first) return;
    ctx.request_focus(id);
    focus_first = false;
  };
  const char pressed = body.app.message_box ? 0 : take_form_access_key(ctx);
  std::uint64_t keys_taken = 0;
  // By position, with the count read again each time: a control that changes the state cannot
  // disturb the walk.
  for (std::size_t i = 0; i < state.fields.size(); ++i) {
    const FormField& f = state.fields[i];
    const Id id = field_id(body, f.kind == FormField::Kind::Note ? std::string_view("note") : std::string_view(f.key)).with(i);
    const char key = f.kind == FormField::Kind::Note ? 0 : form_access_key(f.label, keys_taken);
    // Shown in the interface language; the access key stays the English label's.
    const std::string_view label = widgets::tr(ctx, f.label);
    const bool asked = key && key == pressed;
    switch (f.kind) {
      case FormField::Kind::Text: {
        const bool lines = f.key == "text";
        std::string& buffer = ctx.memory().get_or<std::string>(id.with("buffer"), {});
        sync_text(buffer, state.values, f.key);
        const float height = lines ? 8 + 17 * 4 : widgets::TEXT_BOX_HEIGHT;
        take_focus(id);
        if (asked) ctx.request_focus(id);
        // A label longer than the column stands above its box, wrapped to the window's width.
        const bool label_above = widgets::text_size(ctx, label, widgets::ui_family(ctx), widgets::LABEL_PX).x > column + 0.5f;
        if (label_above) show_form_access_key(ctx, key, widgets::wrapped_label(area, label));
        widgets::control_row(area, height, [&](Area& row) {
          if (!label_above) {
            column_label(row, label, column);
            show_form_access_key(ctx, key, row.rect());
          }
          const platform::TextFieldResponse r = widgets::text_box(row, id, buffer, FORM_TEXT_WIDTH, lines ? 4 : 1);
          if (lines && r.has_focus) body.enter_is_newline = true;
          if (r.changed) (void)state.values.set_text(f.key, buffer);
        });
        break;
      }
      case FormField::Kind::Password: {
        std::string& buffer = ctx.memory().get_or<std::string>(id.with("buffer"), {});
        if (state.values.kind(f.key) == DialogValues::Kind::Text) sync_text(buffer, state.values, f.key);
        else buffer.clear();
        take_focus(id);
        if (asked) ctx.request_focus(id);
        widgets::control_row(area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
          column_label(row, label, column);
          show_form_access_key(ctx, key, row.rect());
          if (widgets::masked_field(row, id, buffer, state.show_password, FORM_TEXT_WIDTH).changed) (void)state.values.set_text(f.key, buffer);
        });
        // One "Show password" for every password field of the dialog.
        if (!password_check_drawn) {
          password_check_drawn = true;
          widgets::control_row(area, 22, [&](Area& row) {
            row.allocate({column, 1});
            widgets::check_box(row, body.area.id().with("show_password"), widgets::tr(row.ctx(), "Show password"), state.show_password);
          });
        }
        break;
      }
      case FormField::Kind::Number: {
        double n = state.values.number(f.key).value_or(0);
        if (asked) ctx.request_focus(id);
        // A label longer than the column stands above its box, whole, as a text field's does.
        const bool label_above = widgets::text_size(ctx, label, widgets::ui_family(ctx), widgets::LABEL_PX).x > column + 0.5f;
        if (label_above) show_form_access_key(ctx, key, widgets::wrapped_label(area, label));
        widgets::control_row(area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
          if (!label_above) {
            column_label(row, label, column);
            show_form_access_key(ctx, key, row.rect());
          }
          if (widgets::drag_number(row, id, n, 120)) (void)state.values.store_number(f.key, n);
        });
        break;
      }
      case FormField::Kind::Choice: {
        std::optional<std::string_view> v;
        if (state.values.kind(f.key) == DialogValues::Kind::Text) v = state.values.text(f.key);
        std::size_t selected = SIZE_MAX;
        std::array<std::string_view, 16> labels;
        const std::size_t count = std::min(f.choices.size(), labels.size());
        for (std::size_t k = 0; k < count; ++k) {
          labels[k] = widgets::tr(ctx, f.choices[k].second);
          if (v && *v == f.choices[k].first) selected = k;
        }
        std::optional<std::size_t> chosen;
        if (asked) ctx.request_focus(id.with(selected < count ? selected : 0));
        widgets::control_row(area, 22, [&](Area& row) {
          column_label(row, label, column);
          show_form_access_key(ctx, key, row.rect());
        });
        Area choices = area.child(Rect{{area.rect().min.x + 12, area.used().max.y}, area.rect().max}, widgets::Flow::TopDown, 2);
        chosen = widgets::radio_choices(choices, id, std::span<const std::string_view>(labels.data(), count), selected);
        area.allocate({1, choices.used().height()});
        if (chosen) (void)set_dialog_field(state, f.key, Json(f.choices[*chosen].first));
        break;
      }
      case FormField::Kind::Check: {
        bool checked = state.values.flag(f.key).value_or(false);
        if (asked) {
          checked = !checked;
          (void)state.values.set_flag(f.key, checked);
          ctx.request_focus(id);
        }
        widgets::control_row(area, 22, [&](Area& row) {
          show_form_access_key(ctx, key, row.rect());
          if (widgets::check_box(row, id, label, checked)) (void)state.values.set_flag(f.key, checked);
        });
        break;
      }
      case FormField::Kind::Note: widgets::wrapped_label(area, label); break;
    }
  }
}

void ok_cancel_row(DialogBody& body) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  const bool first = appearing(body);
  mark_drawn(body);
  area.space(8);
  const Id ok_id = area.id().with("ok"), cancel_id = area.id().with("cancel");
  char ok_caption[64], cancel_caption[64];
  const Language language = widgets::current_language(ctx);
  std::snprintf(ok_caption, sizeof ok_caption, "   %.*s   ", int(tr(language, "OK").size()), tr(language, "OK").data());
  std::snprintf(cancel_caption, sizeof cancel_caption, " %.*s ", int(tr(language, "Cancel").size()), tr(language, "Cancel").data());
  bool ok_clicked = false, cancel_clicked = false;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    ok_clicked = widgets::push_button(row, ok_id, ok_caption, widgets::ButtonLook::Accent).clicked;
    cancel_clicked = widgets::push_button(row, cancel_id, cancel_caption).clicked;
  });
  if (ok_clicked ||
      (!body.app.message_box && !ctx.has_focus(cancel_id) && enter_confirms(body, first)))
    body.ok = true;
  if (cancel_clicked) body.keep = false;
}

AccessKeys::AccessKeys(DialogBody& body) : ctx_(&body.area.ctx()) {
  if (!body.app.message_box) pressed_ = take_form_access_key(*ctx_);
}

bool AccessKeys::asked(std::string_view label, platform::Id id) {
  const char key = form_access_key(label, taken_);
  if (key && ctx_->input().modifiers().alt)
    for (const platform::AccessNode& n : ctx_->accessibility())
      if (n.id == id) {
        show_form_access_key(*ctx_, key, n.rect);
        break;
      }
  return key && key == pressed_;
}

void AccessKeys::focuses(std::string_view label, platform::Id shown, platform::Id focus) {
  if (asked(label, shown)) ctx_->request_focus(focus);
}

bool AccessKeys::check_box(Area& row, platform::Id id, std::string_view label, bool& value) {
  bool changed = widgets::check_box(row, id, widgets::tr(*ctx_, label), value);
  if (asked(label, id)) {
    value = !value;
    changed = true;
    ctx_->request_focus(id);
  }
  return changed;
}

bool AccessKeys::push_button(Area& row, platform::Id id, std::string_view caption) {
  char padded[128];
  const bool clicked = widgets::push_button(row, id, widgets::tr_padded(*ctx_, caption, padded)).clicked;
  return asked(caption, id) || clicked;
}

void placeholder_body(DialogBody& body) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  mark_drawn(body);
  char cancel_caption[64];
  const std::string_view cancel = tr(widgets::current_language(ctx), "Cancel");
  std::snprintf(cancel_caption, sizeof cancel_caption, " %.*s ", int(cancel.size()), cancel.data());
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    if (widgets::push_button(row, area.id().with("cancel"), cancel_caption).clicked) body.keep = false;
  });
}

void bound_text_edit(DialogBody& body, std::string_view key, float width) {
  Context& ctx = body.area.ctx();
  const Id id = field_id(body, key);
  std::string& buffer = ctx.memory().get_or<std::string>(id.with("buffer"), {});
  sync_text(buffer, body.state.values, key);
  if (widgets::text_box(body.area, id, buffer, width).changed) (void)body.state.values.set_text(key, buffer);
}

std::string value_as_text(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string_view trim_blank(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

void drop_blank_texts(Json& params) {
  for (auto it = params.begin(); it != params.end();) {
    if (it->is_string() && trim_blank(it->get_ref<const std::string&>()).empty()) it = params.erase(it);
    else ++it;
  }
}

void close_button(DialogBody& body) {
  if (widgets::push_button(body.area, body.area.id().with("close"), widgets::tr(body.area.ctx(), " Close ")).clicked) body.keep = false;
}

std::optional<std::vector<std::string>> pick_list_values(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return std::nullopt;
  const model::Workbook& wb = *book->model;
  if (wb.active_sheet >= wb.sheets.size()) return std::vector<std::string>{};
  const model::Sheet& sheet = *wb.sheets[wb.active_sheet];
  std::set<std::string> texts;
  for (std::uint32_t row = book->active_cell.row; row > 0; --row) {
    const core::Value v = model::value_at(sheet, row - 1, book->active_cell.col);
    if (v.is_empty()) break;
    if (v.is_error()) texts.insert(std::string(core::error_literal(v.as_error())));
    else texts.insert(core::value_to_text(v).value_or(std::string()));
  }
  return std::vector<std::string>(texts.begin(), texts.end());
}

std::optional<std::string> ask_copy_path(UiApp& app, std::string_view extension) {
  if (!app.host.pick_save_path) return std::nullopt;
  return app.host.pick_save_path("Copy." + std::string(extension));
}

std::array<double, 6> round_page_margins(const std::array<float, 6>& margins) {
  std::array<double, 6> out{};
  for (std::size_t i = 0; i < margins.size(); ++i) out[i] = std::round(double(margins[i]) * 10000.0) / 10000.0;
  return out;
}

double column_width_chars(float width_px) {
  const double w = width_px;
  if (w <= 12) return std::round(w / 12.0 * 100.0) / 100.0;
  return std::floor((w - 5.0) / 7.0 * 100.0 + 0.5) / 100.0;
}

std::span<const CreditedModel> credited_models() { return {}; }

std::string credit_share(std::uint64_t commits, std::uint64_t total) {
  const double d = double(std::max<std::uint64_t>(148, total));
  return std::to_string(static_cast<long long>(std::nearbyint(double(commits) * 100.0 / d))) + "%";
}

std::string format_grouped_count(std::uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace quorvel::ui
