// The drop-downs of the Alignment, Number and Cells groups: fixed rows drawn by show_menu_items.

#include <nlohmann/json.hpp>

#include "ui/ribbon/menus/menus.hpp"

namespace quorvel::ui::menus {

namespace {

using ribbon::MenuItem;

// Builds a one-entry object, so format_menus_one("tab", "Number") gives {"tab": "Number"}. The
// value may be a string or a number, which the orientation rows rely on.
Json format_menus_one(std::string_view key, Json value) {
  Json j = Json::object();
  j[std::string(key)] = std::move(value);
  return j;
}
// Copies the view into a std::string first, so the Json owns the format code.
Json format_menus_code(std::string_view code) { return format_menus_one("code", std::string(code)); }

}  // namespace

std::span<const MenuItem> orientation_rows() {
  // The "angle" argument has two JSON types: the first five rows send a word and Horizontal sends
  // the number 0. Whatever reads home.orientation has to accept both.
  static const MenuItem rows[] = {
      {"Angle Counterclockwise", "home.orientation", format_menus_one("angle", "counterclockwise")},
      {"Angle Clockwise", "home.orientation", format_menus_one("angle", "clockwise")},
      {"Vertical Text", "home.orientation", format_menus_one("angle", "vertical")},
      {"Rotate Text Up", "home.orientation", format_menus_one("angle", "up")},
      {"Rotate Text Down", "home.orientation", format_menus_one("angle", "down")},
      {"Horizontal", "home.orientation", format_menus_one("angle", 0)},
      {"-", "", nullptr},
      {"Format Cell Alignment\xE2\x80\xA6", "dialog:formatCells", format_menus_one("tab", "Alignment")},
  };
  return rows;
}

std::span<const MenuItem> merge_rows() {
  static const MenuItem rows[] = {
      {"Merge & Center", "home.mergeCenter", Json::object()},
      {"Merge Across", "home.mergeAcross", Json::object()},
      {"Merge Cells", "home.mergeCells", Json::object()},
      {"Unmerge Cells", "home.unmergeCells", Json::object()},
  };
  return rows;
}

std::span<const MenuItem> accounting_rows() {
  // Each code has four sections split by semicolons: positive, negative, zero and text. "* " pads
  // with spaces, which pushes the currency sign to the left edge, and "_" followed by a character
  // leaves that character's width blank so the digits line up. In the dollar code -1234.5 shows as
  // (1,234.50) after the sign; the yen code has no decimals, so 1234 shows as 1,234. The dollar
  // code is a raw string, which would end at the first ")" followed by a quote. In the others a
  // hex escape swallows following hex digits, so a space or hyphen must come after the sign.
  static const MenuItem rows[] = {
      {"$ English (United States)", "home.numberFormat",
       format_menus_code(R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))")},
      {"\xC2\xA3 English (United Kingdom)", "home.numberFormat",
       format_menus_code("_-[$\xC2\xA3-809]* #,##0.00_-;-[$\xC2\xA3-809]* #,##0.00_-;_-[$\xC2\xA3-809]* \"-\"??_-;_-@_-")},
      {"\xE2\x82\xAC Euro", "home.numberFormat",
       format_menus_code("_-[$\xE2\x82\xAC-x-euro2] * #,##0.00_-;-[$\xE2\x82\xAC-x-euro2] * #,##0.00_-;_-[$\xE2\x82\xAC-x-euro2] * \"-\"??_-;_-@_-")},
      {"\xC2\xA5 Japanese", "home.numberFormat",
       format_menus_code("_-[$\xC2\xA5-411]* #,##0_-;-[$\xC2\xA5-411]* #,##0_-;_-[$\xC2\xA5-411]* \"-\"_-;_-@_-")},
      {"-", "", nullptr},
      {"More Accounting Formats\xE2\x80\xA6", "dialog:formatCells", format_menus_one("tab", "Number")},
  };
  return rows;
}

std::span<const MenuItem> insert_cells_rows() {
  static const MenuItem rows[] = {
      {"Insert Cells\xE2\x80\xA6", "dialog:insertCells", Json::object()},
      {"Insert Sheet Rows", "home.insertRows", Json::object()},
      {"Insert Sheet Columns", "home.insertColumns", Json::object()},
      {"Insert Sheet", "home.insertSheet", Json::object()},
  };
  return rows;
}

std::span<const MenuItem> delete_cells_rows() {
  static const MenuItem rows[] = {
      {"Delete Cells\xE2\x80\xA6", "dialog:deleteCells", Json::object()},
      {"Delete Sheet Rows", "home.deleteRows", Json::object()},
      {"Delete Sheet Columns", "home.deleteColumns", Json::object()},
      {"Delete Sheet", "home.deleteSheet", Json::object()},
  };
  return rows;
}

std::span<const MenuItem> cells_format_rows() {
  // An ellipsis in the label and a "dialog:" command do not always go together: Unhide Sheet has
  // the ellipsis but sends sheet.unhide, and Rename Sheet opens a dialog without one. Format Cells
  // names no tab here, whereas the orientation and accounting menus open the same dialog with
  // "Alignment" or "Number".
  static const MenuItem rows[] = {
      {"Row Height\xE2\x80\xA6", "dialog:rowHeight", Json::object()},
      {"AutoFit Row Height", "home.autofitRowHeight", Json::object()},
      {"Column Width\xE2\x80\xA6", "dialog:columnWidth", Json::object()},
      {"AutoFit Column Width", "home.autofitColumnWidth", Json::object()},
      {"Default Width\xE2\x80\xA6", "dialog:defaultWidth", Json::object()},
      {"-", "", nullptr},
      {"Hide Rows", "home.hideRows", Json::object()},
      {"Hide Columns", "home.hideColumns", Json::object()},
      {"Unhide Rows", "home.unhideRows", Json::object()},
      {"Unhide Columns", "home.unhideColumns", Json::object()},
      {"Hide Sheet", "sheet.hide", Json::object()},
      {"Unhide Sheet\xE2\x80\xA6", "sheet.unhide", Json::object()},
      {"-", "", nullptr},
      {"Rename Sheet", "dialog:renameSheet", Json::object()},
      {"Move or Copy Sheet\xE2\x80\xA6", "dialog:moveSheet", Json::object()},
      {"-", "", nullptr},
      {"Protect Sheet\xE2\x80\xA6", "dialog:protectSheet", Json::object()},
      {"Lock Cell", "home.lockCell", Json::object()},
      {"Format Cells\xE2\x80\xA6", "dialog:formatCells", Json::object()},
  };
  return rows;
}

}  // namespace quorvel::ui::menus
