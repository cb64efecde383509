// The two ways of pasting: the Paste drop-down of the Home tab and the "Paste options" sub-menu of the
// shortcut menu over cells.

#include <iterator>

#include <nlohmann/json.hpp>

#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

namespace {

// Makes the argument of a Paste Special row. `flag` is the name of a key to set to true, and
// without one no such key is added: `("all", "link")` gives {"what": "all", "link": true}.
Json clipboard_menus_what(std::string_view what, std::string_view flag = {}) {
  Json j = Json::object();
  j["what"] = std::string(what);
  if (!flag.empty()) j[std::string(flag)] = true;
  return j;
}

// Each row has a label, the value sent as "what", and whether to transpose.
constexpr PasteOption PASTE_OPTIONS[] = {
    {"Keep source formatting", "all", false},
    {"Match destination formatting", "formulas", false},
    {"Values only", "values", false},
    {"Formulas only", "formulas", false},
    {"Formatting only", "formats", false},
    {"Values and number formats", "valuesAndNumberFormats", false},
    {"Transpose", "all", true},
    {"Column widths", "columnWidths", false},
    {"Text cells only", "textOnly", false},
    {"Number cells only", "numbersOnly", false},
    {"Date and time cells only", "datesOnly", false},
    {"Formula cells only", "formulasOnly", false},
};

}  // namespace

// Built once and shared by later calls. The first row pastes directly, the last opens the dialog
// through its "dialog:" id, and those between run one command with different arguments.
std::span<const ribbon::MenuItem> paste_menu_rows() {
  static const ribbon::MenuItem rows[] = {
      {"Paste", "edit.paste", Json::object()},
      {"Paste Values", "edit.pasteSpecial", clipboard_menus_what("values")},
      {"Paste Formulas", "edit.pasteSpecial", clipboard_menus_what("formulas")},
      {"Paste Formatting", "edit.pasteSpecial", clipboard_menus_what("formats")},
      {"Transpose", "edit.pasteSpecial", clipboard_menus_what("all", "transpose")},
      {"Paste Link", "edit.pasteSpecial", clipboard_menus_what("all", "link")},
      {"-", "", nullptr},
      {"Paste Special\xE2\x80\xA6", "dialog:pasteSpecial", Json::object()},
  };
  return rows;
}

void paste_menu(UiApp& app, widgets::Area& area) { (void)ribbon::show_menu_items(app, area, paste_menu_rows()); }

std::span<const PasteOption> paste_options() { return PASTE_OPTIONS; }

void paste_options_menu(UiApp& app, bool& acted, widgets::Area& area) {
  // Without an active workbook all rows are still drawn, but disabled.
  const bool enabled = app.engine.active_book() != nullptr;
  for (const PasteOption& row : PASTE_OPTIONS) {
    if (!menu_row_button(area, row.label, enabled, 200).clicked) continue;
    Json params = Json::object();
    params["what"] = std::string(row.what);
    // Sent as true or false on each click, whereas the rows of the Paste drop-down carry the key
    // only when it is set.
    params["transpose"] = row.transpose;
    invoke_command(app, "edit.pasteSpecial", std::move(params));
    // `acted` tells the grid's menu that a row ran, and the request below closes the menu this
    // list is drawn in.
    acted = true;
    widgets::request_menu_close(area.ctx());
  }
}

}  // namespace quorvel::ui::menus
