// The program's own dialogs: its about box and zoom.

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/dialogs/about_dialogs.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "model/workbook.hpp"
#include "ui/command_params.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui {

namespace {

// The magnification presets and the active sheet's zoom as the custom value; no preset chosen.
std::optional<DialogState> build_zoom(UiApp& app, const Json&, const DialogPreamble&) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  std::uint32_t percent = 100;
  if (book && book->model && book->model->active_sheet < book->model->sheets.size())
    percent = book->model->sheets[book->model->active_sheet]->zoom;
  return new_form_dialog_state("zoom", "Zoom", "view.zoom",
                               {FormField::choice("preset", "Magnification",
                                                  {{"200", "200%"}, {"100", "100%"}, {"75", "75%"}, {"50", "50%"}, {"25", "25%"}}),
                                FormField::number("percent", "Custom (%):")},
                               Json{{"percent", percent}});
}

// A preset chosen fills the custom percentage with its number (null for one too large to be finite).
void zoom_preset_edited(DialogState& state, std::string_view key, const Json& value) {
  if (key != "preset" || !value.is_string()) return;
  const std::string& text = value.get_ref<const std::string&>();
  double n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec == std::errc() && end == text.data() + text.size() && !text.empty())
    (void)(std::isfinite(n) ? state.values.set_number("percent", n) : state.values.set_unset("percent"));
}

// A preset chosen without a custom value sends the preset's number (100 for one that is no number;
// null for one too large to be finite).
void zoom_params(Json& params) {
  if (params.contains("percent")) return;
  const std::optional<std::string> preset = text_param(params, "preset");
  if (!preset) return;
  const std::string t(trim_blank(*preset));
  char* end = nullptr;
  const double v = t.empty() ? 100 : std::strtod(t.c_str(), &end);
  const double percent = t.empty() || end != t.c_str() + t.size() ? 100 : v;
  params["percent"] = std::isfinite(percent) ? Json(percent) : Json(nullptr);
}

}  // namespace

// Rows: name, title, open, build, draw, OK command, the host's steps.
std::vector<DialogRow> app_dialogs() {
  return {
      {"about", "About Ombrisk", nullptr, build_about, draw_about, {}, {.width = 660, .pages = ABOUT_TABS}},
      {"zoom", "Zoom", nullptr, build_zoom, nullptr, "view.zoom", {.on_edit = zoom_preset_edited, .params = zoom_params}},
  };
}

}  // namespace quorvel::ui
