// The dialogs of inserted things: links, pictures, charts, sparklines, names and functions.

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/dialogs/inspection_dialogs.hpp"

#include <optional>
#include <string>

#include "ui/dialogs/dialog_form.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/view_rows.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui {

namespace {

// [SECTION] Insert Picture

constexpr std::string_view PICTURE_OTHER_SHEET =
    "Return to the original worksheet to insert this picture, or cancel and choose another cell.";

// The placement asked for, as given when it is a text (the command judges it), else over the cells.
std::string picture_placement(const Json& args) {
  const Json p = dialog_arg(args, "placement");
  return p.is_string() ? p.get<std::string>() : std::string("overCells");
}

std::optional<DialogState> build_insert_picture(UiApp& app, const Json& args, const DialogPreamble& preamble) {
  const std::string placement = picture_placement(args);
  DialogState s = new_form_dialog_state("insertPicture", placement == "cell" ? "Place Picture in Cell" : "Place Picture over Cells",
                                        "insert.picture", {}, Json{{"path", ""}, {"placement", placement}, {"at", preamble.active_cell}});
  if (const engine::OpenWorkbook* book = app.engine.active_book(); book && book->model)
    s.origin = std::pair{book->id, std::size_t(book->model->active_sheet)};
  return s;
}

// Whether OK may go ahead: the window and sheet active now are the ones the dialog opened on.
bool picture_on_its_sheet(const UiApp& app, const DialogState& state) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return !state.origin;
  return state.origin && state.origin->first == book->id && state.origin->second == std::size_t(book->model->active_sheet);
}

void draw_insert_picture(DialogBody& body) {
  widgets::Area& area = body.area;
  DialogState& state = body.state;
  UiApp& app = body.app;
  // The picture: a path typed, or one the system's chooser gives.
  widgets::form_label(area, "Picture file path (PNG or JPEG):");
  const Json path_before = state.values.contains("path") ? state.values["path"] : Json();
  bound_text_edit(body, "path", FORM_TEXT_WIDTH);
  if (state.values.contains("path") && state.values["path"] != path_before) state.values.erase("base64");
  if (app.host.pick_picture_path &&
      widgets::push_button(area, area.id().with("browse"), "Browse\xE2\x80\xA6").clicked)
    if (std::optional<std::string> picked = app.host.pick_picture_path()) {
      state.values.erase("base64");
      state.values["alt"] = file_name_of(*picked).value_or("");
      state.values["path"] = *picked;
    }
  widgets::form_label(area, "Description (optional):");
  bound_text_edit(body, "alt", FORM_TEXT_WIDTH);
  if (const auto it = state.values.find("placement"); it != state.values.end() && *it == "cell")
    widgets::wrapped_label(area, "Fits inside the selected cell and moves with its content.", 11.5f, true);
  ok_cancel_row(body);
  // OK on another window or sheet than the one the dialog opened on would put the picture there.
  if (body.ok && !picture_on_its_sheet(app, state)) {
    body.ok = false;
    show_error_box(app, state.title, PICTURE_OTHER_SHEET);
  }
}

}  // namespace

// Rows: name, title, open, build, draw, OK command.
std::vector<DialogRow> insert_dialogs() {
  return {
      {"openLink", "Open Hyperlink", nullptr, nullptr, nullptr, "link.open"},
      {"insertLink", "Insert Hyperlink", nullptr, nullptr, nullptr, "insert.link"},
      {"insertPicture", "Place Picture over Cells", nullptr, build_insert_picture, draw_insert_picture, "insert.picture"},
      {"sparkline", "Create Sparklines", nullptr, nullptr, nullptr, "insert.sparkline"},
      {"recommendedCharts", "Insert Chart", nullptr, nullptr, nullptr, {}},
      {"chartTitle", "Chart Title", nullptr, nullptr, nullptr, "chart.set"},
      {"selectData", "Select Data Source", nullptr, nullptr, nullptr, {}},
      {"defineName", "New Name", nullptr, nullptr, nullptr, "formulas.defineName"},
      {"nameManager", "Name Manager", nullptr, nullptr, nullptr, {}},
      {"insertFunction", "Formula Builder", nullptr, nullptr, nullptr, {}},
      {"evaluateFormula", "Evaluate Formula", nullptr, build_evaluate_formula, report_view, {}},
      {"errorChecking", "Error Checking", nullptr, build_error_checking, report_view, {}},
  };
}

}  // namespace quorvel::ui
