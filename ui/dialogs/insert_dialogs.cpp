// The dialogs of inserted things: links, pictures, charts and sparklines.

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/dialogs/inspection_dialogs.hpp"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"
#include "ui/view_rows.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui {

namespace {

// [SECTION] Insert Picture

constexpr std::size_t PICTURE_BYTES_LIMIT = 16'777'216;
constexpr std::string_view PICTURE_TOO_LARGE = "Choose a PNG or JPEG no larger than 16 MB.";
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
  using K = DialogValues::FieldKind;
  declare_dialog_values(s, {{"path", K::Text}, {"alt", K::Text}, {"base64", K::Text}, {"placement", K::Text}, {"at", K::Text}});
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

// The most recent answer a deferred chooser left in the slot, if any.
std::optional<std::pair<std::string, std::vector<std::uint8_t>>> take_picked_picture(PendingPicture& slot) {
  std::lock_guard<std::mutex> g(slot.lock);
  if (slot.entries.empty()) return std::nullopt;
  auto last = std::move(slot.entries.back());
  slot.entries.clear();
  return last;
}

void draw_insert_picture(DialogBody& body) {
  widgets::Area& area = body.area;
  DialogState& state = body.state;
  UiApp& app = body.app;
  // A picture delivered as bytes: taken when it is at most 16 MiB, else refused in a box.
  if (state.pending)
    if (auto picked = take_picked_picture(*state.pending)) {
      state.pending.reset();
      if (picked->second.size() <= PICTURE_BYTES_LIMIT) {
        state.values.erase("path");
        (void)state.values.set_text("alt", picked->first);
        (void)state.values.set_text(
            "base64", core::base64_encode(std::string_view(reinterpret_cast<const char*>(picked->second.data()), picked->second.size())));
      } else {
        show_error_box(app, state.title, PICTURE_TOO_LARGE);
      }
    }
  // The picture: the name of one delivered, or a path typed or given by the system's chooser.
  if (app.host.request_picture) {
    widgets::form_label(area, state.values.kind("alt") == DialogValues::Kind::Text ? state.values.text("alt")
                                                                                     : std::string_view("No picture selected"));
  } else {
    widgets::form_label(area, widgets::tr(area.ctx(), "Picture file path (PNG or JPEG):"));
    const Json path_before = state.values.get("path");
    bound_text_edit(body, "path", FORM_TEXT_WIDTH);
    if (state.values.contains("path") && state.values.get("path") != path_before) state.values.erase("base64");
  }
  if ((app.host.request_picture || app.host.pick_picture_path) &&
      widgets::push_button(area, area.id().with("browse"), widgets::tr(area.ctx(), "Browse\xE2\x80\xA6")).clicked) {
    if (app.host.request_picture) {
      state.pending = std::make_shared<PendingPicture>();
      app.host.request_picture(state.pending);
    } else if (std::optional<std::string> picked = app.host.pick_picture_path()) {
      state.values.erase("base64");
      (void)state.values.set_text("alt", file_name_of(*picked).value_or(""));
      (void)state.values.set_text("path", *picked);
    }
  }
  widgets::form_label(area, widgets::tr(area.ctx(), "Description (optional):"));
  bound_text_edit(body, "alt", FORM_TEXT_WIDTH);
  if (state.values.kind("placement") == DialogValues::Kind::Text && state.values.text("placement") == "cell")
    widgets::wrapped_label(area, "Fits inside the selected cell and moves with its content.", 11.5f, true);
  ok_cancel_row(body);
  // OK on another window or sheet than the one the dialog opened on would put the picture there.
  if (body.ok && !picture_on_its_sheet(app, state)) {
    body.ok = false;
    show_error_box(app, state.title, PICTURE_OTHER_SHEET);
  }
}

// [SECTION] Create Sparklines

std::optional<DialogState> build_sparkline(UiApp&, const Json& args, const DialogPreamble& p) {
  return new_form_dialog_state("sparkline", "Create Sparklines", "insert.sparkline",
                               {FormField::text("range", "Data Range:"), FormField::text("location", "Location Range:"),
                                FormField::check("markers", "Markers")},
                               Json{{"range", p.selection}, {"location", p.active_cell}, {"type", dialog_arg(args, "type")}});
}

// [SECTION] Insert Hyperlink

// The display text (four lines), the target (starting as "https://") and the tip; the active cell's
// link is not read.
std::optional<DialogState> build_insert_link(UiApp&, const Json&, const DialogPreamble&) {
  return new_form_dialog_state("insertLink", "Insert Hyperlink", "insert.link",
                               {FormField::text("text", "Display:"),
                                FormField::text("target", "Link to (web address, e-mail or Sheet!A1):"),
                                FormField::text("tooltip", "ScreenTip:")},
                               Json{{"target", "https://"}});
}

}  // namespace

// Rows: name, title, open, build, draw, OK command, the host's steps.
std::vector<DialogRow> insert_dialogs() {
  return {
      {"insertLink", "Insert Hyperlink", nullptr, build_insert_link, nullptr, "insert.link"},
      {"insertPicture", "Place Picture over Cells", nullptr, build_insert_picture, draw_insert_picture, "insert.picture",
       {.height = 240.0f}},
      {"sparkline", "Create Sparklines", nullptr, build_sparkline, nullptr, "insert.sparkline"},
      {"evaluateFormula", "Evaluate Formula", nullptr, build_evaluate_formula, report_view, {}},
      {"errorChecking", "Error Checking", nullptr, build_error_checking, report_view, {}},
  };
}

}  // namespace quorvel::ui
