/*
 * Draws the ribbon tab for an open header or footer edit and holds the table of field codes its
 * buttons insert. draw_header_footer_tab leaves at once when app.header_footer_edit is empty;
 * otherwise it copies the part and finds the sheet, then lays the controls out from left to right
 * and turns a click into a page_layout call. The option boxes show the sheet's print flags and
 * keep no state of their own.
 */
#include "ui/ribbon/header_footer_tab.hpp"

#include "model/workbook.hpp"
#include "ui/page_layout/header_footer_edit.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ribbon/tab_controls.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Response;
using widgets::Area;

// A label may break over two lines, while the tooltip stays on one. File Path inserts two codes as
// one string, so the folder comes out directly before the file name.
constexpr HeaderFooterField HF_FIELDS[] = {
    {"Page\nNumber", "Page Number", IconKind::PageNumber, "&[Page]"},
    {"Number\nof Pages", "Number of Pages", IconKind::PageCount, "&[Pages]"},
    {"Current\nDate", "Current Date", IconKind::Calendar, "&[Date]"},
    {"Current\nTime", "Current Time", IconKind::Clock, "&[Time]"},
    {"File\nPath", "File Path", IconKind::Folder, "&[Path]&[File]"},
    {"File\nName", "File Name", IconKind::Document, "&[File]"},
    {"Sheet\nName", "Sheet Name", IconKind::PrintTitles, "&[Tab]"},
};

// The edited sheet, when the active workbook still has it.
const model::Sheet* hf_tab_sheet(const UiApp& app, std::size_t index) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  // The index was stored when the edit began, so it is checked against the sheets there now; null
  // makes both option boxes draw unticked.
  if (!book || !book->model || index >= book->model->sheets.size()) return nullptr;
  return book->model->sheets[index].get();
}

}  // namespace

std::span<const HeaderFooterField> header_footer_fields() { return HF_FIELDS; }

std::uint8_t header_footer_page_kind(HeaderFooterVariant variant) {
  switch (variant) {
    case HeaderFooterVariant::Even: return 1;
    case HeaderFooterVariant::First: return 2;
    case HeaderFooterVariant::Default: break;
  }
  return 0;
}

void header_footer_options_group(UiApp& app, Area& g, bool different_first, bool different_odd_even) {
  stack_column(g, 200, [&](Area& col) {
    col.space(8);
    // The box is drawn from the flag passed in, so the value to send is its opposite: false in,
    // then a click, sends true.
    if (ribbon_check_box(col, "Different First Page", different_first).changed)
      page_layout::set_header_footer_option(app, "differentFirst", !different_first);
    if (ribbon_check_box(col, "Different Odd & Even Pages", different_odd_even).changed)
      page_layout::set_header_footer_option(app, "differentOddEven", !different_odd_even);
  });
}

void draw_header_footer_tab(UiApp& app, Area& g) {
  if (!app.header_footer_edit) return;
  // Copied before any control runs, because a click below may empty the optional this reads from.
  const bool footer = app.header_footer_edit->footer;
  const model::Sheet* sheet = hf_tab_sheet(app, app.header_footer_edit->sheet);

  const Response header_button = widgets::ribbon_button(g, IconKind::PageHeader, "Header", "Header", true);
  menu_body_popup(app, g, header_button, HEADER_PRESETS_MENU);
  const Response footer_button = widgets::ribbon_button(g, IconKind::PageFooter, "Footer", "Footer", true);
  menu_body_popup(app, g, footer_button, FOOTER_PRESETS_MENU);
  widgets::ribbon_group_separator(g);

  for (const HeaderFooterField& field : HF_FIELDS)
    if (widgets::ribbon_button(g, field.icon, field.label, field.tooltip, false).clicked)
      page_layout::insert_header_footer_text(app, field.code);
  widgets::ribbon_group_separator(g);

  // A click may close the edit (an option or a part switch reopens it): each reads it afresh.
  if (widgets::ribbon_button(g, IconKind::PageHeader, "Go to\nHeader", "Go to Header", false).clicked && footer)
    page_layout::switch_header_footer_part(app, false);
  // Acts only while the header is being edited; with the footer already open the click does
  // nothing.
  if (widgets::ribbon_button(g, IconKind::PageFooter, "Go to\nFooter", "Go to Footer", false).clicked && !footer)
    page_layout::switch_header_footer_part(app, true);
  widgets::ribbon_group_separator(g);

  header_footer_options_group(app, g, sheet && sheet->print.different_first, sheet && sheet->print.different_odd_even);
}

}  // namespace quorvel::ui::ribbon
