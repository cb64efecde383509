/*
 * Edits one header or footer of one page in place, as three sections of plain text held in
 * app.header_footer_edit. Starting decodes the stored code string into the sections; applying
 * encodes and joins them and sends a pageLayout.headerFooter command, so the workbook is not
 * written to directly. At most one edit is open, and switching part or option means apply, then
 * start again on the sheet as it is by then. Cursors count characters while the strings hold UTF-8
 * bytes, which the two helpers at the top convert.
 */
#include "ui/page_layout/header_footer_edit.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/header_footer_codes.hpp"
#include "engine/paper/paper_layout.hpp"
#include "model/workbook.hpp"
#include "ui/platform/utf8.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::page_layout {

namespace {

constexpr std::string_view HF_TAB = "Header & Footer";

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: "é" has two
// bytes and counts as one.
std::size_t hf_chars(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The byte offset of a character index (the end beyond the text).
std::size_t hf_byte_of(std::string_view s, std::size_t chars) {
  // For "aéb" and index 2 the result is byte 3, as "é" fills bytes 1 and 2. Landing on a lead byte
  // keeps an insertion from splitting a character.
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (n++ == chars) return i;
  }
  return s.size();
}

// Acts only while the Header & Footer tab is still showing, so a tab the user has picked meanwhile
// stays.
void hf_restore_tab(UiApp& app, const HeaderFooterEdit& edit) {
  if (app.ui_state.ribbon_tab == HF_TAB) app.ui_state.ribbon_tab = edit.saved_tab.empty() ? "Home" : edit.saved_tab;
}

// Null without an open workbook or for an index past its sheets. The pointer belongs to the model,
// so callers fetch it again after a command.
const model::Sheet* hf_active_sheet(const UiApp& app, std::size_t index) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || index >= book->model->sheets.size()) return nullptr;
  return book->model->sheets[index].get();
}

}  // namespace

std::uint64_t header_footer_page_number(const engine::PaperLayout& l, std::size_t pr, std::size_t pc) {
  const auto [r0, r1] = l.print_row_bands;
  const auto [c0, c1] = l.print_col_bands;
  if (pr < r0 || pr > r1 || pc < c0 || pc > c1) return 1;
  // Numbers pages down first, then across. With row bands 2 to 4 and column bands 1 to 3, the page
  // at (3, 2) is 2 + 1 * 3 = 5. Bands outside the print range count as page 1.
  return std::uint64_t(pr - r0 + 1) + std::uint64_t(pc - c0) * std::uint64_t(r1 - r0 + 1);
}

std::uint64_t header_footer_page_count(const engine::PaperLayout& l) {
  // Both ends of a band range are included, hence the + 1: rows 2 to 4 and columns 1 to 3 make 9
  // pages.
  return std::uint64_t(l.print_row_bands.second - l.print_row_bands.first + 1) *
         std::uint64_t(l.print_col_bands.second - l.print_col_bands.first + 1);
}

// Odd pages use the default text, and so does page 1 unless it has its own.
HeaderFooterVariant header_footer_variant(const model::PrintSettings& s, std::uint64_t page) {
  if (page == 1 && s.different_first) return HeaderFooterVariant::First;
  if (page % 2 == 0 && s.different_odd_even) return HeaderFooterVariant::Even;
  return HeaderFooterVariant::Default;
}

// These names are also the parameter keys that apply_header_footer_edit sends.
std::string_view header_footer_key(HeaderFooterVariant v, bool footer) {
  switch (v) {
    case HeaderFooterVariant::Even: return footer ? "evenFooter" : "evenHeader";
    case HeaderFooterVariant::First: return footer ? "firstFooter" : "firstHeader";
    case HeaderFooterVariant::Default: break;
  }
  return footer ? "footer" : "header";
}

const std::string& header_footer_text(const model::PrintSettings& s, HeaderFooterVariant v, bool footer) {
  switch (v) {
    case HeaderFooterVariant::Even: return footer ? s.even_footer : s.even_header;
    case HeaderFooterVariant::First: return footer ? s.first_footer : s.first_header;
    case HeaderFooterVariant::Default: break;
  }
  return footer ? s.footer : s.header;
}

bool start_header_footer_edit(UiApp& app, std::size_t sheet_index, const model::Sheet& sheet, std::size_t page_row,
                              std::size_t page_col, std::uint8_t section, bool footer) {
  section = std::min<std::uint8_t>(section, 2);
  // The same part is already open: only the section and focus move, and the typed text is kept.
  if (std::optional<HeaderFooterEdit>& open = app.header_footer_edit;
      open && open->sheet == sheet_index && open->page_row == page_row && open->page_col == page_col &&
      open->footer == footer) {
    if (open->section != section) {
      open->section = section;
      open->pending_cursor = hf_chars(open->sections[section]);
    }
    open->focus_requested = true;
    return true;
  }
  if (app.header_footer_edit) apply_header_footer_edit(app);
  // A cell edit that cannot be committed stops the start; an earlier header or footer edit has
  // been applied by then.
  if (app.cell_editor && !commit_cell_edit(app)) return false;
  // The sheet as the workbook holds it now (an apply above may have changed it).
  const model::Sheet& now = hf_active_sheet(app, sheet_index) ? *hf_active_sheet(app, sheet_index) : sheet;
  HeaderFooterVariant variant = HeaderFooterVariant::Default;
  // The page number is known only from a paper layout of this very sheet. Without one, just the
  // top left page can be told to be the first.
  if (app.view_paper_layout && app.view_paper_sheet == sheet_index)
    variant = header_footer_variant(now.print, header_footer_page_number(*app.view_paper_layout, page_row, page_col));
  else if (page_row == 0 && page_col == 0 && now.print.different_first)
    variant = HeaderFooterVariant::First;
  const engine::HeaderFooterSections parts =
      engine::split_header_footer_sections(header_footer_text(now.print, variant, footer));
  HeaderFooterEdit edit;
  edit.sheet = sheet_index;
  edit.page_row = page_row;
  edit.page_col = page_col;
  edit.footer = footer;
  edit.variant = variant;
  edit.section = section;
  edit.sections = {engine::decode_header_footer_codes(parts.left), engine::decode_header_footer_codes(parts.centre),
                   engine::decode_header_footer_codes(parts.right)};
  // Taken after decoding, so applying without a change compares equal and sends no command.
  edit.initial = edit.sections;
  edit.cursor = hf_chars(edit.sections[section]);
  edit.pending_cursor = edit.cursor;
  edit.focus_requested = true;
  // Never stores the Header & Footer tab itself, or closing the edit would lead back to it.
  edit.saved_tab = app.ui_state.ribbon_tab == HF_TAB ? "Home" : app.ui_state.ribbon_tab;
  app.ui_state.ribbon_tab = std::string(HF_TAB);
  app.ui_state.ribbon_collapsed = false;
  app.header_footer_edit = std::move(edit);
  return true;
}

void apply_header_footer_edit(UiApp& app) {
  if (!app.header_footer_edit) return;
  const HeaderFooterEdit edit = std::move(*app.header_footer_edit);
  // Cleared before the command runs, so whatever it triggers finds no edit open.
  app.header_footer_edit.reset();
  hf_restore_tab(app, edit);
  if (edit.sections == edit.initial) return;
  engine::HeaderFooterSections parts{engine::encode_header_footer_codes(edit.sections[0]),
                                     engine::encode_header_footer_codes(edit.sections[1]),
                                     engine::encode_header_footer_codes(edit.sections[2])};
  engine::Json params = engine::Json::object();
  params["sheet"] = edit.sheet;
  params[std::string(header_footer_key(edit.variant, edit.footer))] = engine::join_header_footer_sections(parts);
  invoke_command(app, "pageLayout.headerFooter", std::move(params));
}

// Drops the typed text: the edit closes and the tab returns, but no command is sent.
void end_header_footer_edit(UiApp& app) {
  if (!app.header_footer_edit) return;
  const HeaderFooterEdit edit = std::move(*app.header_footer_edit);
  app.header_footer_edit.reset();
  hf_restore_tab(app, edit);
}

void switch_header_footer_part(UiApp& app, bool footer) {
  if (!app.header_footer_edit || app.header_footer_edit->footer == footer) return;
  // A copy, because applying resets the edit that the restart needs its position from.
  const HeaderFooterEdit was = *app.header_footer_edit;
  apply_header_footer_edit(app);
  if (const model::Sheet* sheet = hf_active_sheet(app, was.sheet))
    (void)start_header_footer_edit(app, was.sheet, *sheet, was.page_row, was.page_col, was.section, footer);
}

void set_header_footer_option(UiApp& app, std::string_view key, bool value) {
  if (!app.header_footer_edit) return;
  const HeaderFooterEdit was = *app.header_footer_edit;
  // The typed text is stored first, under the variant it was opened with. The restart then picks
  // the variant anew: turning on a different first page while on page 1 reopens with the
  // first-page text.
  apply_header_footer_edit(app);
  engine::Json params = engine::Json::object();
  params["sheet"] = was.sheet;
  params[std::string(key)] = value;
  invoke_command(app, "pageLayout.headerFooter", std::move(params));
  if (const model::Sheet* sheet = hf_active_sheet(app, was.sheet))
    (void)start_header_footer_edit(app, was.sheet, *sheet, was.page_row, was.page_col, was.section, was.footer);
}

void insert_header_footer_text(UiApp& app, std::string_view text) {
  if (!app.header_footer_edit) return;
  HeaderFooterEdit& e = *app.header_footer_edit;
  std::string& section = e.sections[e.section];
  // Clamped in case the section is shorter than the cursor says. With "aé", a cursor of 5 becomes
  // 2, "xy" goes in at byte 3 and the cursor ends at 4.
  const std::size_t at = std::min(e.cursor, hf_chars(section));
  section.insert(hf_byte_of(section, at), text);
  e.cursor = at + hf_chars(text);
  e.pending_cursor = e.cursor;
  e.focus_requested = true;
}

}  // namespace quorvel::ui::page_layout
