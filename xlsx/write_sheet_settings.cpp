// The worksheet part's settings around its cells: the sheet's properties, its one view, the row and
// column format and the column runs; merged cells, hyperlinks and the print settings (options,
// margins, page setup, header and footer, breaks); and the column records and table column names
// the writer of the cells shares.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/write_sheet_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

using core::CellRef;
using core::RangeRef;
using model::LineInfo;
using model::Sheet;

// ---- Sheet properties, views, format and columns ----

void write_sheet_pr(std::string& out, const Sheet& sheet) {
  // The fit sizes themselves are written by write_page_setup; this flag is what makes them apply
  // instead of the scale, so both functions test the same fit_to setting.
  const bool fit = sheet.print.fit_to.has_value();
  if (!sheet.tab_color && !fit) return;
  out += "<sheetPr>";
  // The tab colour has to come before the page setup flag, as the schema fixes the order of these
  // children.
  if (sheet.tab_color) {
    out += "<tabColor ";
    out += color_attributes(*sheet.tab_color);
    out += "/>";
  }
  if (fit) out += "<pageSetUpPr fitToPage=\"1\"/>";
  out += "</sheetPr>";
}

// Attributes are written only where the sheet departs from the format's defaults. The scroll
// position has two possible homes: on the view itself when nothing is frozen, or on the pane
// element when rows or columns are.
void write_sheet_views(std::string& out, const Sheet& sheet, bool is_active) {
  out += "<sheetViews><sheetView";
  if (is_active) out += " tabSelected=\"1\"";
  if (!sheet.show_gridlines) out += " showGridLines=\"0\"";
  if (!sheet.show_headings) out += " showRowColHeaders=\"0\"";
  if (sheet.show_formulas) out += " showFormulas=\"1\"";
  if (!sheet.show_zeros) out += " showZeros=\"0\"";
  if (sheet.right_to_left) out += " rightToLeft=\"1\"";
  if (sheet.view == model::SheetView::pageLayout) out += " view=\"pageLayout\"";
  if (sheet.view == model::SheetView::pageBreakPreview) out += " view=\"pageBreakPreview\"";
  // A zoom outside 10 to 400 is dropped rather than clamped, so the sheet then opens at the
  // default of 100.
  if (sheet.zoom != 100 && sheet.zoom >= 10 && sheet.zoom <= 400) {
    append_attr_u64(out, "zoomScale", sheet.zoom);
    append_attr_u64(out, "zoomScaleNormal", sheet.zoom);
  }
  if (!sheet.freeze && !(sheet.view_top_left == CellRef{})) {
    out += " topLeftCell=\"";
    append_cell_a1(out, sheet.view_top_left.row, sheet.view_top_left.col);
    out.push_back('"');
  }
  out += " workbookViewId=\"0\">";

  // The name of the pane that holds the active cell. It stays empty without a freeze, and also for
  // a freeze of zero rows and zero columns, in which case no pane element is written.
  std::string_view pane;
  if (sheet.freeze) {
    const auto [rows, cols] = *sheet.freeze;
    if (rows > 0 && cols > 0) {
      pane = "bottomRight";
    } else if (rows > 0) {
      pane = "bottomLeft";
    } else if (cols > 0) {
      pane = "topRight";
    }
    if (!pane.empty()) {
      out += "<pane";
      // Within this block, any pane other than bottomLeft means that at least one column is
      // frozen.
      if (pane != "bottomLeft") append_attr_u64(out, "xSplit", cols);
      if (rows > 0) append_attr_u64(out, "ySplit", rows);
      // The scrolling part cannot start inside the frozen part, nor past the sheet's edge. With 2
      // frozen columns and a stored left column of 0, max gives 2, the first column after the
      // frozen ones; the row is treated likewise.
      const std::uint32_t top_col = std::min(std::max(sheet.view_top_left.col, cols), core::MAX_COL);
      const std::uint32_t top_row = std::min(std::max(sheet.view_top_left.row, rows), core::MAX_ROW);
      out += " topLeftCell=\"";
      append_cell_a1(out, top_row, top_col);
      out += "\" activePane=\"";
      out += pane;
      out += "\" state=\"frozen\"/>";
    }
  }
  out += "<selection";
  // The selection has to name the same pane as activePane above, or it would describe the top left
  // pane, which is the default.
  if (!pane.empty()) {
    out += " pane=\"";
    out += pane;
    out.push_back('"');
  }
  // The active cell's address is used twice, because the selection written is that one cell.
  std::string active;
  append_cell_a1(active, sheet.view_active.row, sheet.view_active.col);
  out += " activeCell=\"";
  out += active;
  out += "\" sqref=\"";
  out += active;
  out += "\"/></sheetView></sheetViews>";
}

namespace {

// Gives 0 for no lines or for lines without grouping, which the caller takes as a reason to leave
// the attribute out.
std::uint8_t max_outline(const model::LineMap& lines) {
  std::uint8_t level = 0;
  for (const auto& [index, info] : lines) level = std::max(level, info.outline);
  return level;
}

}  // namespace

void write_sheet_format(std::string& out, const Sheet& sheet) {
  out += "<sheetFormatPr";
  // Sizes are held in pixels as floats, so they are compared with a tolerance. A width of 64
  // pixels counts as the default and is not written.
  if (std::fabs(double(sheet.default_col_width) - 64.0) > 0.01) {
    append_attr_number(out, "defaultColWidth", column_width_chars(double(sheet.default_col_width)));
  }
  // The schema requires the row height even when it is the default: 20 pixels give 15 points. Only
  // a differing height is marked as custom.
  append_attr_number(out, "defaultRowHeight", row_height_points(sheet.default_row_height));
  if (std::fabs(double(sheet.default_row_height) - 20.0) > 0.01) out += " customHeight=\"1\"";
  if (const std::uint8_t n = max_outline(sheet.rows); n > 0) append_attr_u64(out, "outlineLevelRow", n);
  if (const std::uint8_t n = max_outline(sheet.cols); n > 0) append_attr_u64(out, "outlineLevelCol", n);
  out += "/>";
}

// Neighbouring columns with equal settings share one record. If columns 2, 3 and 4 are alike and 6
// has the same settings, the gap at 5 ends the run, and the records cover 3 to 5 and 7 to 7 in the
// file's one-based numbers.
void write_cols(std::string& out, const Sheet& sheet, std::size_t style_count) {
  if (sheet.cols.empty()) return;
  out += "<cols>";
  bool open = false;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  // Points into the sheet's own column map, which is not changed while the runs are gathered.
  const LineInfo* run = nullptr;
  for (const auto& [index, info] : sheet.cols) {
    // Stopping here instead of skipping relies on the map giving columns in ascending order, as
    // does the test for the next index below.
    if (index > core::MAX_COL) break;
    if (open && index == last + 1 && info == *run) {
      last = index;
      continue;
    }
    if (open) write_col(out, first, last, *run, style_count, sheet.default_col_width);
    open = true;
    first = last = index;
    run = &info;
  }
  // The loop writes a run only when a different one starts, so the last run is still waiting here.
  if (open) write_col(out, first, last, *run, style_count, sheet.default_col_width);
  out += "</cols>";
}


// ---- Merged cells, hyperlinks and print settings ----

void write_merges(std::string& out, const Sheet& sheet) {
  // A merge of a single cell merges nothing and is dropped. The survivors are gathered first
  // because the count attribute precedes them.
  std::vector<const RangeRef*> kept;
  for (const RangeRef& r : sheet.merges) {
    if (!(r.start == r.end)) kept.push_back(&r);
  }
  if (kept.empty()) return;
  out += "<mergeCells count=\"";
  append_u64(out, kept.size());
  out += "\">";
  for (const RangeRef* r : kept) {
    out += "<mergeCell ref=\"";
    out += core::range_ref_to_a1(*r);
    out += "\"/>";
  }
  out += "</mergeCells>";
}

namespace {

// Decides whether a link needs a relationship or is a place in this workbook. Without the explicit
// flag, a scheme separator, a mailto: or file: start in any case, or a leading double backslash of
// a network path makes it external.
bool is_external_target(const model::Hyperlink& link, std::string_view target) {
  if (link.external) return true;
  if (target.find("://") != std::string_view::npos) return true;
  // Seven characters are enough for the longer of the two prefixes, and substr simply gives less
  // when the target is shorter.
  const std::string lower = core::ascii_lower(target.substr(0, 7));
  if (lower.rfind("mailto:", 0) == 0 || lower.rfind("file:", 0) == 0) return true;
  return target.size() >= 2 && target[0] == '\\' && target[1] == '\\';
}

}  // namespace

// External links are recorded in rels and refer to it by id, so rels has to be written out after
// this call. Links to places in the workbook add no relationship.
void write_hyperlinks(std::string& out, const Sheet& sheet, RelationshipList& rels) {
  std::string body;
  for (const auto& [at, link] : sheet.hyperlinks) {
    const std::string_view target = core::trim_white_space(link.target);
    if (target.empty()) continue;
    body += "<hyperlink ref=\"";
    append_cell_a1(body, at.row, at.col);
    body.push_back('"');
    if (is_external_target(link, target)) {
      const std::size_t hash = target.find('#');
      // The part after the first # goes into the location attribute, and only the rest into the
      // relationship: file:a.xlsx#Sheet1!A1 splits into file:a.xlsx and Sheet1!A1. A # at the very
      // start would leave no address, so such a target is kept whole.
      std::string_view address = target;
      std::optional<std::string_view> fragment;
      if (hash != std::string_view::npos && hash > 0) {
        address = target.substr(0, hash);
        fragment = target.substr(hash + 1);
      }
      const std::string id = add_relationship_external(rels, "hyperlink", address);
      body += " r:id=\"";
      body += id;
      body.push_back('"');
      if (fragment) append_attr(body, "location", *fragment);
    } else {
      std::string_view place = target;
      while (!place.empty() && place.front() == '#') place.remove_prefix(1);
      // The place is written without its leading # signs, so #Sheet2!A1 has both location and
      // display text Sheet2!A1.
      append_attr(body, "location", place);
      append_attr(body, "display", place);
    }
    if (link.tooltip) append_attr(body, "tooltip", *link.tooltip);
    body += "/>";
  }
  if (body.empty()) return;
  out += "<hyperlinks>";
  out += body;
  out += "</hyperlinks>";
}

void write_print_options(std::string& out, const model::PrintSettings& p) {
  if (!(p.center_h || p.center_v || p.headings || p.gridlines)) return;
  out += "<printOptions";
  if (p.center_h) out += " horizontalCentered=\"1\"";
  if (p.center_v) out += " verticalCentered=\"1\"";
  if (p.headings) out += " headings=\"1\"";
  if (p.gridlines) out += " gridLines=\"1\"";
  out += "/>";
}

void write_page_margins(std::string& out, const model::PrintSettings& p) {
  static constexpr std::array<std::string_view, 6> names{"left", "right", "top", "bottom", "header", "footer"};
  out += "<pageMargins";
  // The names pair with the stored margins by position, so the table must keep the order of the
  // margins array.
  for (std::size_t i = 0; i < names.size(); ++i) append_attr_number(out, names[i], double(p.margins[i]));
  out += "/>";
}

namespace {

// Gives the format's number for a paper, first by its name regardless of case, then from a text
// that carries a number after the code prefix. No result means that the paper is unknown here, and
// the caller then writes no paperSize.
std::optional<std::uint32_t> paper_code(std::string_view paper) {
  struct Paper {
    std::string_view name;
    std::uint32_t code;
  };
  static constexpr std::array<Paper, 14> papers{{{"Letter", 1},
                                                 {"Tabloid", 3},
                                                 {"Ledger", 4},
                                                 {"Legal", 5},
                                                 {"Statement", 6},
                                                 {"Executive", 7},
                                                 {"A3", 8},
                                                 {"A4", 9},
                                                 {"A5", 11},
                                                 {"B4", 12},
                                                 {"B5", 13},
                                                 {"Envelope #10", 20},
                                                 {"Envelope DL", 27},
                                                 {"Envelope B5", 34}}};
  const std::string_view trimmed = core::trim_white_space(paper);
  for (const Paper& p : papers) {
    if (core::equals_ascii_nocase(trimmed, p.name)) return p.code;
  }
  // A code the table does not name, kept as read.
  if (trimmed.starts_with(PAPER_CODE_PREFIX)) {
    const std::string_view digits = trimmed.substr(PAPER_CODE_PREFIX.size());
    std::uint32_t code = 0;
    // Nine digits reach 999999999 at most, which fits in 32 bits; a tenth digit could overflow the
    // sum below.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    for (const char ch : digits) {
      if (ch < '0' || ch > '9') return std::nullopt;
      code = code * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    // Zero is not taken as a paper code and falls through to no result.
    if (code != 0) return code;
  }
  return std::nullopt;
}

// The width and height of a paper of its own size, kept as read.
std::optional<std::pair<std::string_view, std::string_view>> custom_paper(std::string_view paper) {
  if (!paper.starts_with(CUSTOM_PAPER_PREFIX)) return std::nullopt;
  const std::string_view size = paper.substr(CUSTOM_PAPER_PREFIX.size());
  const std::size_t by = size.find(" x ");
  if (by == std::string_view::npos) return std::nullopt;
  // The separator is three characters long. In 210mm x 297mm it is found at 5, so the width is the
  // first five characters and the height starts at 8.
  const std::string_view width = size.substr(0, by), height = size.substr(by + 3);
  // The caller copies both measures into attributes without escaping, so text that is not a
  // measure must be refused here.
  if (!is_paper_measure(width) || !is_paper_measure(height)) return std::nullopt;
  return std::pair{width, height};
}

}  // namespace

void write_page_setup(std::string& out, const model::PrintSettings& p, const std::optional<std::string>& printer_id) {
  out += "<pageSetup";
  // Code 1, Letter, is the format's default paper and is left out.
  if (const auto code = paper_code(p.paper); code && *code != 1) append_attr_u64(out, "paperSize", *code);
  if (const auto size = custom_paper(p.paper)) {
    out += " paperHeight=\"";
    // The pair holds width first, while the height is written first, hence second before first.
    out += size->second;
    out += "\" paperWidth=\"";
    out += size->first;
    out += '"';
  }
  if (p.scale != 100 && p.scale >= 10 && p.scale <= 400) append_attr_u64(out, "scale", p.scale);
  // Takes effect together with the fitToPage flag that write_sheet_pr writes for the same setting.
  if (p.fit_to) {
    append_attr_u64(out, "fitToWidth", p.fit_to->first);
    append_attr_u64(out, "fitToHeight", p.fit_to->second);
  }
  out += p.orientation == model::Orientation::Landscape ? " orientation=\"landscape\"" : " orientation=\"portrait\"";
  if (printer_id) {
    out += " r:id=\"";
    append_escaped_xml_attr(out, *printer_id);
    out += "\"";
  }
  out += "/>";
}

void write_header_footer(std::string& out, const model::PrintSettings& p) {
  const bool any_text = !p.header.empty() || !p.footer.empty() || !p.even_header.empty() || !p.even_footer.empty() ||
                        !p.first_header.empty() || !p.first_footer.empty();
  // The element is left out only if there is no text and all four flags are at the format's
  // defaults: first and odd/even pages not different, scaling and margin alignment on. A changed
  // flag alone is enough to write it.
  if (!any_text && !p.different_first && !p.different_odd_even && p.hf_scale_with_doc && p.hf_align_with_margins) {
    return;
  }
  out += "<headerFooter";
  if (p.different_odd_even) out += " differentOddEven=\"1\"";
  if (p.different_first) out += " differentFirst=\"1\"";
  if (!p.hf_scale_with_doc) out += " scaleWithDoc=\"0\"";
  if (!p.hf_align_with_margins) out += " alignWithMargins=\"0\"";
  out.push_back('>');
  // The order of this table is the order the schema demands. Texts for even or first pages are
  // written even if their flag is off, so they are kept for when it is turned on.
  const std::array<std::pair<std::string_view, const std::string*>, 6> texts{{{"oddHeader", &p.header},
                                                                              {"oddFooter", &p.footer},
                                                                              {"evenHeader", &p.even_header},
                                                                              {"evenFooter", &p.even_footer},
                                                                              {"firstHeader", &p.first_header},
                                                                              {"firstFooter", &p.first_footer}}};
  for (const auto& [element, text] : texts) {
    if (text->empty()) continue;
    out.push_back('<');
    out += element;
    out.push_back('>');
    append_ooxml_text(out, *text);
    out += "</";
    out += element;
    out.push_back('>');
  }
  out += "</headerFooter>";
}

// Serves row and column breaks alike: the caller gives the element's name and, as max, how far
// each break reaches across the sheet.
void write_breaks(std::string& out, std::string_view element, const std::vector<std::uint32_t>& breaks,
                  std::uint32_t max) {
  std::vector<std::uint32_t> kept;
  for (const std::uint32_t b : breaks) {
    // A break at 0 would come before the first row or column, where there is nothing to separate.
    if (b != 0) kept.push_back(b);
  }
  if (kept.empty()) return;
  out.push_back('<');
  out += element;
  append_attr_u64(out, "count", kept.size());
  // Each break is written with man set to 1, so the manual count equals the total.
  append_attr_u64(out, "manualBreakCount", kept.size());
  out.push_back('>');
  for (const std::uint32_t b : kept) {
    out += "<brk id=\"";
    append_u64(out, b);
    out += "\" max=\"";
    append_u64(out, max);
    out += "\" man=\"1\"/>";
  }
  out += "</";
  out += element;
  out.push_back('>');
}

// ---- Column records and table column names ----

double column_width_chars(double pixels) {
  double p = std::round(std::max(pixels, 0.0));
  // The cap of 1790 is 255 characters of 7 pixels plus the padding of 5.
  p = std::min(p, 1790.0);
  // Up to 12 pixels, one character with its padding, the padding cannot be subtracted in full, so
  // the width is taken as a share of 12.
  const double chars = p > 12 ? std::trunc(((p - 5) / 7) * 100 + 0.5) / 100 : p / 12;
  double w = std::trunc(((chars * 7 + 5) / 7) * 256) / 256;
  // Converts the result back to pixels to check it. For 6 pixels, w is 310 / 256, which reads back
  // as 8, so the next line takes the smallest step that fits instead: ceil(219.43 - 18) is 202,
  // and 202 / 256 reads back as 6.
  const double back = (std::isnormal(w) && w > 0) ? std::trunc(((std::min(w, 255.0) * 256 + 18) / 256) * 7) : 0;
  if (back != p) w = std::max(std::ceil(p * 256 / 7 - 18), 0.0) / 256;
  return w;
}

// A pixel is 0.75 points, and the result is rounded to hundredths: 21 pixels give 15.75. Negative
// heights count as 0.
double row_height_points(float pixels) { return std::round(std::max(double(pixels), 0.0) * 0.75 * 100) / 100; }

// Both ends of the run are zero-based and inclusive, and the file counts from one. A column
// without a size of its own still gets a width, the sheet's default, but is not marked
// customWidth.
void write_col(std::string& out, std::uint32_t first, std::uint32_t last, const LineInfo& info,
               std::size_t style_count, float default_col_width) {
  const double pixels = double(info.size.value_or(default_col_width));
  out += "<col min=\"";
  append_u64(out, std::uint64_t(first) + 1);
  out += "\" max=\"";
  append_u64(out, std::uint64_t(last) + 1);
  out += "\" width=\"";
  append_xml_number(out, column_width_chars(pixels));
  out.push_back('"');
  // A style index beyond the written styles would point at nothing, so it falls back to style 0.
  if (info.style) append_attr_u64(out, "style", *info.style < style_count ? *info.style : 0);
  if (info.hidden) out += " hidden=\"1\"";
  if (info.size) out += " customWidth=\"1\"";
  // The format allows at most 7 outline levels.
  if (info.outline > 0) append_attr_u64(out, "outlineLevel", std::min<std::uint8_t>(info.outline, 7));
  if (info.collapsed) out += " collapsed=\"1\"";
  out += "/>";
}

// Gives exactly one name per column of the table's range, in order and distinct regardless of
// case. Columns without a usable name are called by position, so a nameless third column becomes
// Column3.
std::vector<std::string> unique_table_column_names(const model::Table& table) {
  std::vector<std::string> names;
  const std::uint64_t count = table.range.cols();
  names.reserve(static_cast<std::size_t>(count));
  std::unordered_set<std::string> taken;  // lower-case forms
  // Per lower-case candidate, the suffix to try next: the ones below it were taken, and stay so, so
  // a table of one name over thousands of columns is not tried from 2 again for each.
  std::unordered_map<std::string, std::uint64_t> next_suffix;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string candidate;
    if (i < table.columns.size() && !core::trim_white_space(table.columns[i].name).empty()) {
      // Trimming serves only the test for a blank name; the name itself keeps its surrounding
      // spaces.
      candidate = table.columns[i].name;
    } else {
      candidate = "Column" + std::to_string(i + 1);
    }
    std::string accepted = candidate;
    std::string folded = core::fold_case(accepted);
    // A repeated name gets the first free number from 2 up, behind its own spelling: Total, total,
    // Total become Total, total2, Total3. The loop is needed because a numbered name may itself be
    // taken: after A2 and A, another A becomes A3.
    if (taken.count(folded) != 0) {
      std::uint64_t& k = next_suffix.try_emplace(core::fold_case(candidate), 2).first->second;
      do {
        accepted = candidate + std::to_string(k++);
        folded = core::fold_case(accepted);
      } while (taken.count(folded) != 0);
    }
    // The accepted name is recorded, not the candidate, so a later column really named A2 is also
    // seen to clash with an A2 made here.
    taken.insert(std::move(folded));
    names.push_back(std::move(accepted));
  }
  return names;
}


}  // namespace quorvel::xlsx
