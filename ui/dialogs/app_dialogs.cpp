// The program's own dialogs: its about box and zoom.

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/dialogs/about_dialogs.hpp"

#include "model/workbook.hpp"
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

}  // namespace

// Rows: name, title, open, build, draw, OK command.
std::vector<DialogRow> app_dialogs() {
  return {
      {"about", "About Ombrisk", nullptr, build_about, draw_about, {}},
      {"zoom", "Zoom", nullptr, build_zoom, nullptr, "view.zoom"},
  };
}

}  // namespace quorvel::ui
