// The Page Layout tab's drop-downs (themes, margins, orientation, paper size, print area, breaks)
// and the header and footer presets of the Header & Footer tab. None marks the current setting.

#include <nlohmann/json.hpp>

#include "engine/theme_presets.hpp"
#include "model/workbook.hpp"
#include "ui/page_layout/header_footer_edit.hpp"
#include "ui/ribbon/header_footer_tab.hpp"
#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

using platform::CornerRadii;
using platform::Rect;

namespace {

// Builds the one-key parameter object that the rows here send: page_menu_param("preset", "wide")
// gives {"preset": "wide"}.
Json page_menu_param(const char* key, Json value) {
  Json j = Json::object();
  j[key] = std::move(value);
  return j;
}

// Each entry serves both as the row's label and as the "paper" value sent, so rewording a label
// also changes what the command receives.
constexpr std::string_view PAPER_SIZES[] = {"Letter", "Legal", "Tabloid", "Executive", "A3", "A4", "A5"};

}  // namespace

std::span<const ribbon::MenuItem> page_orientation_rows() {
  // A function-local static, as the rows hold Json built at run time: filled on the first call, it
  // then outlives every span handed out.
  static const ribbon::MenuItem rows[] = {
      {"Portrait", "pageLayout.orientation", page_menu_param("orientation", "portrait")},
      {"Landscape", "pageLayout.orientation", page_menu_param("orientation", "landscape")}};
  return rows;
}
std::span<const ribbon::MenuItem> margins_rows() {
  // The three presets share one command and differ by the "preset" value; the last row's "dialog:"
  // target opens a dialog in place of sending a margins command.
  static const ribbon::MenuItem rows[] = {{"Normal", "pageLayout.margins", page_menu_param("preset", "normal")},
                                          {"Wide", "pageLayout.margins", page_menu_param("preset", "wide")},
                                          {"Narrow", "pageLayout.margins", page_menu_param("preset", "narrow")},
                                          {"Custom Margins\xE2\x80\xA6", "dialog:pageSetup", Json::object()}};
  return rows;
}
std::span<const ribbon::MenuItem> print_area_rows() {
  // Both rows send the same command; the "clear" key is what tells clearing from setting, so the
  // first row must keep its object empty.
  static const ribbon::MenuItem rows[] = {{"Set Print Area", "pageLayout.printArea", Json::object()},
                                          {"Clear Print Area", "pageLayout.printArea", page_menu_param("clear", true)}};
  return rows;
}
std::span<const ribbon::MenuItem> page_breaks_rows() {
  // One command serves three actions, told apart by which key is present and true.
  static const ribbon::MenuItem rows[] = {{"Insert Page Break", "pageLayout.breaks", page_menu_param("insert", true)},
                                          {"Remove Page Break", "pageLayout.breaks", page_menu_param("remove", true)},
                                          {"Reset All Page Breaks", "pageLayout.breaks", page_menu_param("reset", true)}};
  return rows;
}
std::span<const std::string_view> paper_sizes() { return PAPER_SIZES; }

void paper_size_menu(UiApp& app, widgets::Area& area) {
  for (std::string_view size : PAPER_SIZES)
    if (menu_row_button(area, size).clicked) invoke_command(app, "pageLayout.size", page_menu_param("paper", std::string(size)));
}

// Draws one theme as a 24-high strip across the area: the accent swatches first, then the name as
// a button at least 160 wide. The swatches take no clicks; the name button sends the theme by its
// name.
void theme_preset_row(std::span<const std::uint32_t> colors, std::string_view name, UiApp& app, widgets::Area& area) {
  const Rect slot = area.allocate({area.rect().width(), 24});
  widgets::Area row = area.child(slot, widgets::Flow::LeftToRight, 3);
  row.centre_cross = true;
  platform::Painter p = row.painter();
  // Slots 4 to 9 of the twelve theme colours are accents 1 to 6. The size check lets a shorter
  // list through: with 8 colours, slots 4 to 7 give four swatches.
  for (std::size_t i = 4; i <= 9 && i < colors.size(); ++i) {
    const std::uint32_t c = colors[i];
    // The colour is packed as 0xRRGGBB and each cast keeps the low byte: 0x4472C4 splits into
    // 0x44, 0x72 and 0xC4.
    p.rect_filled(row.allocate({12, 12}), platform::Color::rgb(std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)),
                  CornerRadii::same(1));
  }
  if (menu_row_button(row, name, true, 160).clicked) invoke_command(app, "pageLayout.theme", page_menu_param("name", std::string(name)));
}

void themes_menu(UiApp& app, widgets::Area& area) {
  // The built-in presets never change: read once.
  static const std::vector<engine::ThemePreset> presets = engine::theme_presets();
  for (const engine::ThemePreset& t : presets) theme_preset_row(t.colors, t.name, app, area);
}

std::span<const HeaderFooterPreset> header_footer_presets() {
  // Codes in the spreadsheet header notation: &C starts the centre section, &P is the page number,
  // &N the page count, &A the sheet name and &F the file name. The menu draws its buttons in this
  // order.
  static constexpr HeaderFooterPreset PRESETS[] = {
      {HeaderFooterLabel::None, ""},          {HeaderFooterLabel::Page, "&CPage &P"},
      {HeaderFooterLabel::PageOf, "&CPage &P of &N"}, {HeaderFooterLabel::Sheet, "&C&A"},
      {HeaderFooterLabel::Book, "&C&F"},     {HeaderFooterLabel::SheetPage, "&C&A, Page &P"},
      {HeaderFooterLabel::BookPage, "&C&F, Page &P"}};
  return PRESETS;
}

// Page kind 2 with `footer` set gives "firstFooter"; 0 and any number other than 1 or 2 fall to
// the plain "header" or "footer". The views are of string literals, so they stay valid.
std::string_view header_footer_key(std::uint8_t page_kind, bool footer) {
  switch (page_kind) {
    case 1: return footer ? "evenFooter" : "evenHeader";
    case 2: return footer ? "firstFooter" : "firstHeader";
    default: return footer ? "footer" : "header";
  }
}

void header_footer_presets_menu(UiApp& app, const HeaderFooterMenuTarget& target, widgets::Area& area) {
  for (const HeaderFooterPreset& preset : header_footer_presets()) {
    // The label is a sample of the result built from the target's names: with a sheet named
    // "Sales" the SheetPage button reads "Sales, Page 1". What gets stored is the preset's code,
    // not this text.
    std::string label;
    switch (preset.label) {
      case HeaderFooterLabel::None: label = tr(app.ui_state.language, "(none)"); break;
      case HeaderFooterLabel::Page: label = "Page 1"; break;
      case HeaderFooterLabel::PageOf: label = "Page 1 of ?"; break;
      case HeaderFooterLabel::Sheet: label = target.sheet_name; break;
      case HeaderFooterLabel::Book: label = target.book_name; break;
      case HeaderFooterLabel::SheetPage: label = target.sheet_name + ", Page 1"; break;
      case HeaderFooterLabel::BookPage: label = target.book_name + ", Page 1"; break;
    }
    if (!menu_row_button(area, label).clicked) continue;
    // The edit ends first, its typed text dropped: the preset replaces the section in one step.
    if (target.end_edit) target.end_edit(app);
    // The target carries its own copies of the sheet index, names and page kind, so these are
    // still usable here after the edit has ended.
    Json p = Json::object();
    p["sheet"] = target.sheet;
    p[std::string(header_footer_key(target.page_kind, target.footer))] = std::string(preset.code);
    invoke_command(app, "pageLayout.headerFooter", std::move(p));
    widgets::request_menu_close(area.ctx());
  }
}

// Copies what the menu needs out of the open edit, so the result does not point into the edit or
// the workbook.
HeaderFooterMenuTarget header_footer_edit_target(const UiApp& app, bool footer) {
  HeaderFooterMenuTarget t;
  t.footer = footer;
  t.end_edit = page_layout::end_header_footer_edit;
  // Without an edit the sheet stays 0 and the names empty, but `footer` and `end_edit` are already
  // set.
  if (!app.header_footer_edit) return t;
  t.sheet = app.header_footer_edit->sheet;
  t.page_kind = ribbon::header_footer_page_kind(app.header_footer_edit->variant);
  if (const engine::OpenWorkbook* book = app.engine.active_book()) {
    t.book_name = engine::book_display_name(*book);
    // The edit's sheet index is checked against the current workbook; when it is out of range the
    // name stays empty and the index is kept as it was.
    if (book->model && t.sheet < book->model->sheets.size()) t.sheet_name = book->model->sheets[t.sheet]->name;
  }
  return t;
}

}  // namespace quorvel::ui::menus
