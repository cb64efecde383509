// The workbook writer: the checks, the sheets, the workbook part with its sheet list, defined
// names and calculation settings, the styles and workbook-level parts, the content types, and the
// archive. Refuses, before the archive is made, a package that this program could not open
// again (too many entries, a part or the whole package beyond the reader's limits). The worksheets
// are compressed while they are written, the other parts once the package is complete.

#include "xlsx/writer.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "formula/printer.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/package.hpp"
#include "xlsx/passthrough/write_back.hpp"
#include "xlsx/pivot_parts.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"
#include "xlsx/zip_writer.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

// Counted in decoded characters by char_count, not in bytes. The message in check_workbook spells
// out the number 31, so the two change together.
constexpr std::size_t MAX_SHEET_NAME_CHARS = 31;

// Xlsx breaks out of the switch to the return at the end, so a kind without a case of its own
// would also be given the plain workbook type.
std::string_view workbook_content_type(XlsxKind kind) {
  switch (kind) {
    case XlsxKind::Xlsm: return "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
    case XlsxKind::Xltx: return "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
    case XlsxKind::Xltm: return "application/vnd.ms-excel.template.macroEnabled.main+xml";
    case XlsxKind::Xlsx: break;
  }
  return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
}

// Relies on decode_utf8 moving `pos` forward, since the loop has no other step. A two-byte letter
// such as é counts as one character, so a name of 31 such letters has 62 bytes and still fits the
// sheet name limit.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) core::decode_utf8(text, pos);
  return n;
}

// The first `limit` characters.
std::string_view first_chars(std::string_view text, std::size_t limit) {
  // `pos` stops just after a whole decoded character, so the cut does not split a multi-byte
  // sequence. Text shorter than the limit comes back whole.
  std::size_t pos = 0;
  for (std::size_t n = 0; n < limit && pos < text.size(); ++n) core::decode_utf8(text, pos);
  return text.substr(0, pos);
}

// Gives the first problem found, or nothing when the workbook can be written. write_package calls
// it before it builds any part, so a refusal here leaves a sink untouched.
std::optional<FileError> check_workbook(const model::Workbook& workbook) {
  if (workbook.sheets.empty()) return FileError{FileError::Invalid, "a workbook needs at least one sheet"};
  for (const model::SharedSheet& sheet : workbook.sheets) {
    for (const auto& [at, picture] : sheet->cell_pictures) {
      // A picture may sit at a place where the store has no cell, hence the null test; it is
      // refused where a cell is present and holds a formula.
      const model::Cell* cell = model::get_cell(sheet->cells, at.row, at.col);
      if (cell != nullptr && cell->formula) {
        return FileError{FileError::Invalid, "a static cell picture cannot also contain a formula"};
      }
    }
  }
  // A table of one row cannot hold a totals row beside its header or data; it is refused rather
  // than left out of the file.
  for (const model::SharedSheet& sheet : workbook.sheets) {
    for (const model::Table& table : sheet->tables) {
      if (table.range.rows() == 1 && table.totals_row) {
        return FileError{FileError::Invalid, "table \"" + table.name + "\" on sheet \"" + sheet->name +
                                                 "\" has a totals row but only one row; give it more rows or "
                                                 "turn off its totals row before saving as XLSX"};
      }
    }
  }
  // Names are compared with ASCII letters folded to lower case: "Data" and "DATA" collide, and the
  // second of them is the one reported.
  std::set<std::string> seen;
  for (const model::SharedSheet& sheet : workbook.sheets) {
    const std::string& name = sheet->name;
    // An empty reason means the name passed. The order of the tests decides which reason is given:
    // a name that is both too long and contains a slash is reported as too long.
    std::string_view reason;
    const std::string folded = core::ascii_lower(name);
    if (name.empty()) {
      reason = "is blank";
    } else if (char_count(name) > MAX_SHEET_NAME_CHARS) {
      reason = "is longer than 31 characters";
    } else if (name.find_first_of(":\\/?*[]") != std::string::npos) {
      reason = "contains one of : \\ / ? * [ ]";
    } else if (seen.count(folded) != 0) {
      reason = "is used by another sheet";
    }
    if (!reason.empty()) {
      return FileError{FileError::Invalid, "sheet name \"" + name + "\" " + std::string(reason) +
                                               "; rename the sheet before saving as XLSX"};
    }
    // Added after the tests, so that a sheet's name is not found to be a duplicate of itself.
    seen.insert(folded);
  }
  return std::nullopt;
}

bool is_visible(const model::Sheet& sheet) { return sheet.visibility == model::SheetVisibility::Visible; }

// `position` is the place among the written sheets, already shifted by the caller; without one the
// name belongs to the whole workbook. The formula text is in the program's own form and is
// converted by formula_to_ooxml on the way out.
void append_defined_name(std::string& out, std::string_view name, std::optional<std::size_t> position, bool hidden,
                         std::string_view comment, std::string_view formula_text) {
  out += "<definedName";
  append_attr(out, "name", name);
  if (position) append_attr_u64(out, "localSheetId", *position);
  if (hidden) out += " hidden=\"1\"";
  if (!comment.empty()) append_attr(out, "comment", comment);
  out.push_back('>');
  append_ooxml_text(out, formula_to_ooxml(formula_text));
  out += "</definedName>";
}

// `shift(i)`: the position of worksheet i among all written sheets (kept chart sheets included).
template <class Shift>
std::string defined_names(const model::Workbook& workbook, const PackageParts& parts, const Shift& shift) {
  std::string out;
  // Holds the folded name with its scope as the model numbers it, before any shift. Of two names
  // equal in both, the first is written and the later one skipped. The same name for the whole
  // workbook and for sheet 0 makes two different keys, so both are written.
  std::set<std::pair<std::string, std::optional<std::size_t>>> keys;
  const std::size_t sheet_count = workbook.sheets.size();
  for (const model::DefinedName& n : workbook.names) {
    // A name without text, or one scoped to a sheet index past the end, is passed over without an
    // error.
    if (n.name.empty()) continue;
    if (n.scope && *n.scope >= sheet_count) continue;
    if (!keys.emplace(core::ascii_lower(n.name), n.scope).second) continue;
    std::optional<std::size_t> position = n.scope;
    // The model counts worksheets alone, while localSheetId counts kept chart sheets too. With one
    // kept chart sheet ahead of worksheet 1, scope 1 is written as 2.
    if (position) *position = shift(*position);
    append_defined_name(out, n.name, position, n.hidden, n.comment, n.formula);
  }
  // The number in the name is the formula's index in chart_ex_formulas, so reordering that list
  // would change which formula each name stands for.
  for (std::size_t i = 0; i < parts.chart_ex_formulas.size(); ++i) {
    append_defined_name(out, "_xlchart.v1." + std::to_string(i), std::nullopt, true, {}, parts.chart_ex_formulas[i]);
  }
  for (std::size_t i = 0; i < sheet_count; ++i) {
    const model::Sheet& sheet = *workbook.sheets[i];
    // Quoted for use in a formula but not yet escaped for XML, so whatever is built from it goes
    // through append_escaped_xml_text.
    const std::string quoted = formula::quote_sheet_name(sheet.name);
    const model::PrintSettings& print = sheet.print;
    if (print.print_area) {
      out += "<definedName name=\"_xlnm.Print_Area\"";
      append_attr_u64(out, "localSheetId", shift(i));
      out.push_back('>');
      append_escaped_xml_text(out, quoted);
      out += '!';
      out += absolute_range_text(*print.print_area);
      out += "</definedName>";
    }
    std::string pieces;
    if (print.title_cols) {
      const auto [a, b] = *print.title_cols;
      // The two ends may come in either order. Title columns (2, 0) become columns 0 to 2 over
      // every row from 0 to MAX_ROW, which is how a whole-column range is held.
      const core::RangeRef cols{{0, std::min(a, b)}, {core::MAX_ROW, std::max(a, b)}};
      pieces += quoted + "!" + absolute_range_text(cols);
    }
    if (print.title_rows) {
      const auto [a, b] = *print.title_rows;
      const core::RangeRef rows{{std::min(a, b), 0}, {std::max(a, b), core::MAX_COL}};
      // Columns come first, then rows, joined by a comma into one Print_Titles name. The comma is
      // added only when there is a column piece before it.
      if (!pieces.empty()) pieces += ',';
      pieces += quoted + "!" + absolute_range_text(rows);
    }
    if (!pieces.empty()) {
      out += "<definedName name=\"_xlnm.Print_Titles\"";
      append_attr_u64(out, "localSheetId", shift(i));
      out.push_back('>');
      append_escaped_xml_text(out, pieces);
      out += "</definedName>";
    }
    // Other programs find a sheet's autofilter through this hidden name; without it they drop it. A
    // filter over a table is written in the table's part, with no name.
    bool over_table = false;
    if (sheet.autofilter) {
      for (const model::Table& t : sheet.tables) over_table = over_table || t.range.overlaps(sheet.autofilter->range);
    }
    // The key is spelled in lower case and uses the unshifted index because that is how `keys` was
    // filled. When the workbook's own names already include this one for the sheet, that one
    // stands and no second is written.
    if (sheet.autofilter && !over_table && !keys.contains({"_xlnm._filterdatabase", i})) {
      out += "<definedName name=\"_xlnm._FilterDatabase\"";
      append_attr_u64(out, "localSheetId", shift(i));
      out += " hidden=\"1\">";
      append_escaped_xml_text(out, quoted);
      out += '!';
      out += absolute_range_text(sheet.autofilter->range);
      out += "</definedName>";
    }
  }
  return out;
}

// Writes mostly what differs from the format's defaults: automatic mode, for one, gets no calcMode
// attribute.
void append_calc_pr(std::string& out, const model::CalcSettings& calc, bool full_calc_on_load) {
  out += "<calcPr calcId=\"191029\"";
  if (calc.mode == model::CalcMode::AutomaticExceptTables) out += " calcMode=\"autoNoTable\"";
  if (calc.mode == model::CalcMode::Manual) out += " calcMode=\"manual\"";
  if (calc.iterative) {
    // With iteration on, both limits are written even at their default values. With it off, they
    // are written only when they differ from 100 and 0.001, so that unusual settings survive a
    // save although they are not in use.
    out += " iterate=\"1\"";
    append_attr_u64(out, "iterateCount", calc.max_iterations);
    append_attr_number(out, "iterateDelta", calc.max_change);
  } else {
    if (calc.max_iterations != 100) append_attr_u64(out, "iterateCount", calc.max_iterations);
    if (calc.max_change != 0.001) append_attr_number(out, "iterateDelta", calc.max_change);
  }
  // The attribute has the opposite sense of the setting: calculating with displayed values means
  // full precision is off.
  if (calc.precision_as_displayed) out += " fullPrecision=\"0\"";
  if (full_calc_on_load) out += " fullCalcOnLoad=\"1\"";
  out += "/>";
}

// Reads the lists as they stand, so it has to run after the last part has been added; a part added
// later would have no type in the package.
std::string content_types(const PackageParts& parts) {
  std::string out(XML_DECLARATION);
  out += "<Types xmlns=\"";
  out += ns::CTNS;
  out += "\">";
  for (const auto& [extension, type] : parts.default_types) {
    out += "<Default";
    append_attr(out, "Extension", extension);
    append_attr(out, "ContentType", type);
    out += "/>";
  }
  for (const auto& [name, type] : parts.overrides) {
    out += "<Override";
    append_attr(out, "PartName", name);
    append_attr(out, "ContentType", type);
    out += "/>";
  }
  out += "</Types>";
  return out;
}

// Lower ranks come earlier in the archive. Worksheets share rank 4 with everything not named here
// and keep the order in which they were added. [Content_Types].xml has no rank because
// write_package adds it ahead of the sorted parts.
int archive_rank(std::string_view name) {
  if (name == "_rels/.rels") return 0;
  if (name.rfind("docProps/", 0) == 0) return 1;
  if (name == "xl/workbook.xml") return 2;
  if (name == "xl/_rels/workbook.xml.rels") return 3;
  return 4;
}

}  // namespace

// Works on expanded sizes, so it can run before the archive is put together. It needs the finished
// content types text, which is not in `parts` and is counted separately.
std::optional<FileError> check_package_limits(const PackageParts& parts, std::string_view types) {
  // The extra entry is [Content_Types].xml.
  const std::uint64_t entries = parts.parts.size() + 1;
  if (entries > ENTRY_LIMIT) {
    return FileError{FileError::TooLarge, "the workbook would need " + std::to_string(entries) +
                                              " package entries, more than the " + std::to_string(ENTRY_LIMIT) +
                                              " that can be opened again"};
  }
  std::uint64_t total = types.size();  // the parts read within the ordinary limits
  std::uint64_t large_total = 0;       // worksheets and shared strings
  const auto check_part = [](std::string_view name, std::size_t size, std::uint64_t limit) -> std::optional<FileError> {
    if (size <= limit) return std::nullopt;
    return FileError{FileError::TooLarge, "part " + std::string(name) + " would be " + std::to_string(size) +
                                              " bytes, more than the " + std::to_string(limit) +
                                              " bytes a part can have to be opened again"};
  };
  if (auto e = check_part("[Content_Types].xml", types.size(), PART_LIMIT)) return e;
  for (std::size_t i = 0; i < parts.parts.size(); ++i) {
    const std::string& name = parts.parts[i].first;
    // part_size is asked instead of the length of the string in `parts`, since a worksheet's text
    // went into its stream and is not held there.
    const std::uint64_t size = part_size(parts, i);
    const bool large = is_large_part_name(name);
    if (auto e = check_part(name, size, large ? BIG_PART_LIMIT : PART_LIMIT)) return e;
    (large ? large_total : total) += size;
  }
  // Large parts are left out of this first sum, so a workbook with huge sheets is not refused by
  // the ordinary limit. They count in the second test, where both sums together must fit
  // BIG_PACKAGE_LIMIT.
  if (total > PACKAGE_LIMIT) {
    return FileError{FileError::TooLarge, "the package would expand to " + std::to_string(total) +
                                              " bytes, more than the " + std::to_string(PACKAGE_LIMIT) +
                                              " bytes that can be opened again"};
  }
  if (total + large_total > BIG_PACKAGE_LIMIT) {
    return FileError{FileError::TooLarge, "the package would expand to " + std::to_string(total + large_total) +
                                              " bytes, more than the " + std::to_string(BIG_PACKAGE_LIMIT) +
                                              " bytes that can be opened again"};
  }
  return std::nullopt;
}

// Decides which limits a part is measured against in check_package_limits.
// "xl/worksheets/sheet1.xml" is large; "xl/worksheets/_rels/sheet1.xml.rels" is not, because of
// the slash after the folder.
bool is_large_part_name(std::string_view name) {
  if (name == "xl/sharedStrings.xml") return true;
  constexpr std::string_view folder = "xl/worksheets/";
  if (name.substr(0, folder.size()) != folder) return false;
  const std::string_view file = name.substr(folder.size());
  // The length test comes first so that the substr at the end cannot start before the beginning;
  // it also rules out a file called just ".xml".
  return file.size() > 4 && file.find('/') == std::string_view::npos && file.substr(file.size() - 4) == ".xml";
}

// Picks the kind from the last path component alone, with both slashes taken as separators.
// "Book.XLSM" gives Xlsm, and "old.xltm/book" gives Xlsx because its dot is in the folder.
// Unknown, missing or badly encoded extensions give Xlsx.
XlsxKind save_extension(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return XlsxKind::Xlsx;
  const std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden file's name, not an extension: ".xlsm" is saved as Xlsx.
  if (dot == std::string_view::npos || dot == 0) return XlsxKind::Xlsx;
  const std::string_view extension = name.substr(dot + 1);
  if (!core::is_valid_utf8(extension)) return XlsxKind::Xlsx;
  const std::string lower = core::ascii_lower(extension);
  if (lower == "xlsm") return XlsxKind::Xlsm;
  if (lower == "xltx") return XlsxKind::Xltx;
  if (lower == "xltm") return XlsxKind::Xltm;
  return XlsxKind::Xlsx;
}

core::Result<std::string, FileError> write_xlsx(const model::Workbook& workbook, XlsxKind kind) {
  return write_xlsx(workbook, kind, nullptr);
}

namespace {
// Declared ahead because write_xlsx calls it before its definition. The default for the last
// argument is given here and may not be repeated at the definition.
core::Result<std::string, FileError> write_package(const model::Workbook& workbook, XlsxKind kind,
                                                   std::vector<std::string>* warnings, const ArchiveSink* sink,
                                                   std::uint64_t* first_streamed_at = nullptr);
}  // namespace

// With no sink the whole archive comes back in the string.
core::Result<std::string, FileError> write_xlsx(const model::Workbook& workbook, XlsxKind kind,
                                                std::vector<std::string>* warnings) {
  return write_package(workbook, kind, warnings, nullptr);
}

core::Result<std::uint64_t, FileError> write_xlsx_to(const model::Workbook& workbook, XlsxKind kind,
                                                     std::vector<std::string>* warnings,
                                                     const std::function<void(std::string_view)>& sink) {
  // A plain function can take bytes only in order, so write_at and skip stay empty and the first
  // sheet is not placed ahead.
  return write_xlsx_to(workbook, kind, warnings, ArchiveSink{sink, nullptr, nullptr});
}

core::Result<std::uint64_t, FileError> write_xlsx_to(const model::Workbook& workbook, XlsxKind kind,
                                                     std::vector<std::string>* warnings, const ArchiveSink& sink) {
  std::uint64_t taken = 0;
  // Wraps the caller's sink to count the file's size, as write_package gives back an empty string
  // when it has a sink. write_at is handed on uncounted; the total grows by what is written in
  // order and by what is skipped.
  ArchiveSink counted{[&](std::string_view bytes) {
                        taken += bytes.size();
                        sink.write(bytes);
                      },
                      sink.write_at, nullptr};
  // Placing needs both functions. A sink with only one of them gets an empty skip here, and
  // write_package then writes everything in order.
  if (sink.write_at && sink.skip) {
    counted.skip = [&](std::uint64_t bytes) {
      taken += bytes;
      sink.skip(bytes);
    };
  }
  auto rest = write_package(workbook, kind, warnings, &counted);
  // Entries reach the sink as they are made, so by the time an error comes back part of a file may
  // have been written. The caller has to discard that output.
  if (!rest) return Err{std::move(rest.error())};
  return taken;
}

namespace {

// The most bytes of parts held whole that are compressed while a large stream before them ends.
constexpr std::uint64_t AHEAD_OF_STREAM_BYTES = 2 * DEFLATE_CHUNK;

// A first sheet of this many cells or more is written to a sink that can place it at its place in
// the file while it is made.
constexpr std::uint64_t PLACED_SHEET_CELLS = 200'000;

// Where the first worksheet entry will start in the package: the entries before it are made only
// once the sheets are written, but for most workbooks they do not depend on the cells, so they are
// made ahead for the workbook with its cells left out. None when that cannot be made; a guess that
// proves wrong costs only the bytes placed (they are written again in order).
std::optional<std::uint64_t> first_sheet_offset_guess(const model::Workbook& workbook, XlsxKind kind) {
  model::Workbook without_cells = workbook;
  for (std::size_t i = 0; i < without_cells.sheets.size(); ++i) {
    model::Sheet copy = *without_cells.sheets[i];
    // Everything but the cells stays, since names, print settings, tables and the like can change
    // the length of the parts that come before the first sheet. The work is done on a copy, so the
    // caller's sheets keep their cells.
    copy.cells = model::CellStore();
    without_cells.sheets.set(i, model::share_sheet(std::move(copy)));
  }
  std::uint64_t at = 0;
  // The inner call gets no sink, so it cannot ask for a guess in turn and the recursion ends
  // there. It gets no warnings list either, or each warning would be reported twice. An offset
  // still at 0 means that no streamed entry was reached.
  if (!write_package(without_cells, kind, nullptr, nullptr, &at) || at == 0) return std::nullopt;
  return at;
}

// The package; with a sink, its entries go there as they are made, and what is given is empty.
// With `first_streamed_at`, only where the first streamed entry (the first worksheet's) starts: it
// is set there (left as it is when there is none), and the entries from there on are not made.
core::Result<std::string, FileError> write_package(const model::Workbook& workbook, XlsxKind kind,
                                                   std::vector<std::string>* warnings, const ArchiveSink* sink,
                                                   std::uint64_t* first_streamed_at) {
  if (auto error = check_workbook(workbook)) return Err{std::move(*error)};
  // The first sheet's compressed stream goes to the file at its place as it is made, so that the
  // disk writes it while the rest is made, not all of it once everything before it is known.
  std::optional<std::uint64_t> first_sheet_at;
  // Only the first sheet is considered, and only from PLACED_SHEET_CELLS cells up: the guess costs
  // building the package once more without cells, which a small sheet would not repay.
  if (sink != nullptr && sink->write_at && sink->skip && !workbook.sheets.empty() &&
      workbook.sheets[0]->cells.len() >= PLACED_SHEET_CELLS) {
    first_sheet_at = first_sheet_offset_guess(workbook, kind);
  }

  PackageParts parts;
  add_default_content_type(parts, "rels", "application/vnd.openxmlformats-package.relationships+xml");
  add_default_content_type(parts, "xml", "application/xml");

  const std::size_t sheet_count = workbook.sheets.size();
  // Remembered for the sheet list below: when no worksheet is visible, the active one is written
  // as visible.
  bool any_visible = false;
  for (const auto& s : workbook.sheets) any_visible = any_visible || is_visible(*s);
  // The chosen sheet stays active if it is visible; otherwise the first visible one takes over.
  // With sheet 2 chosen but hidden and sheets 0 hidden and 1 visible, sheet 1 becomes active. With
  // none visible it stays 0.
  std::size_t active = 0;
  if (workbook.active_sheet < sheet_count && is_visible(*workbook.sheets[workbook.active_sheet])) {
    active = static_cast<std::size_t>(workbook.active_sheet);
  } else {
    for (std::size_t i = 0; i < sheet_count; ++i) {
      if (is_visible(*workbook.sheets[i])) {
        active = i;
        break;
      }
    }
  }

  // Made before the sheets because their streams come from its begin_entry, long before the first
  // entry is added to the archive.
  ZipWriter zip;
  // The chart parts are written while the sheets are.
  parts.charts_ahead = start_chart_texts(workbook);
  RelationshipList workbook_rels;
  // Kept workbook-level content takes the first relationship ids.
  const KeptWorkbookOutput kept = write_passthrough_parts(workbook, workbook_rels, parts);
  if (warnings != nullptr) {
    for (const std::string& name : kept.dropped_chart_sheets) {
      warnings->push_back("Chart sheet \"" + name + "\" was not saved: it no longer fits the workbook.");
    }
    for (const std::string& name : kept.chart_sheets_with_lost_references) {
      warnings->push_back("Chart sheet \"" + name + "\" was saved with references to deleted cells (#REF!).");
    }
    // A chart whose file held more than its record, written as the record holds it: one line each.
    for (std::size_t i = 0; i < sheet_count; ++i) {
      for (const model::Chart& chart : workbook.sheets[i]->charts) {
        // A chart written back from its kept part loses nothing, so it gets no line.
        if (chart.file_losses.empty() || writes_kept_part(chart)) continue;
        std::string line = "The chart ";
        line += chart.title && !chart.title->empty() ? "\"" + *chart.title + "\"" : "Chart " + std::to_string(chart.id);
        line += " on the sheet \"" + workbook.sheets[i]->name + "\" is saved as the program draws it, without ";
        for (std::size_t k = 0; k < chart.file_losses.size(); ++k) {
          // Joins the losses as a sentence does: three of them read "a, b and c", two read "a and
          // b".
          if (k > 0) line += k + 1 == chart.file_losses.size() ? " and " : ", ";
          line += chart.file_losses[k];
        }
        warnings->push_back(line + ".");
      }
    }
  }
  // Turns a worksheet index into its position among the written sheets by adding the number of
  // kept chart sheets up to it. Used for activeTab and for localSheetId, which both count chart
  // sheets.
  const auto shift = [&kept](std::size_t index) { return index + kept_chart_sheets_up_to(kept, index); };
  PivotWriteState pivots;
  std::string sheets_xml;
  // One counter for worksheets and kept chart sheets alike: it goes into write_sheet_entry and
  // comes back moved past the entries written there.
  std::uint32_t sheet_id = 1;
  for (std::size_t i = 0; i < sheet_count; ++i) {
    const model::Sheet& sheet = *workbook.sheets[i];
    auto [entries, next_id] = write_sheet_entry(kept, i, false, sheet_id);
    sheets_xml += entries;
    sheet_id = next_id;
    // Part names follow the worksheet index, not the sheetId or the tab position: the first
    // worksheet is sheet1.xml even when a chart sheet stands before it.
    const std::string number = std::to_string(i + 1);
    EntryStream text = zip.begin_entry();
    if (i == 0 && first_sheet_at) {
      // The guess is where the entry's local header starts, and the data follows the header's 30
      // fixed bytes and the name. That name has 24 characters, so a guess of 5000 puts the stream
      // at 5054. The name here has to match the one given to add_streamed_part for the first
      // sheet.
      text.place_at(*first_sheet_at + 30 + std::string_view("xl/worksheets/sheet1.xml").size(), sink->write_at);
    }
    WorksheetOutput ws = write_worksheet(workbook, i, i == active, parts, &text);
    add_streamed_part(parts, "xl/worksheets/sheet" + number + ".xml",
                      "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml", std::move(text));
    // Gets the sheet's relationship list and so has to run before that list is written out just
    // below.
    write_pivot_cache(pivots, workbook, i, parts, ws.relationships, warnings);
    if (!ws.relationships.empty()) {
      add_part(parts, "xl/worksheets/_rels/sheet" + number + ".xml.rels", std::nullopt,
               write_part_relationships(ws.relationships));
    }
    const std::string id = add_relationship(workbook_rels, "worksheet", "worksheets/sheet" + number + ".xml");
    sheets_xml += "<sheet";
    append_attr(sheets_xml, "name", first_chars(sheet.name, MAX_SHEET_NAME_CHARS));
    append_attr_u64(sheets_xml, "sheetId", sheet_id++);
    // A workbook needs one visible sheet to open on, so when every worksheet is hidden the active
    // one loses its state attribute.
    const bool plain = is_visible(sheet) || (i == active && !any_visible);
    if (!plain) {
      sheets_xml += sheet.visibility == model::SheetVisibility::VeryHidden ? " state=\"veryHidden\""
                                                                           : " state=\"hidden\"";
    }
    sheets_xml += " r:id=\"" + id + "\"/>";
  }
  // The kept chart sheets that stand after the last worksheet; `first` is their text, and the
  // counter is not needed any more.
  sheets_xml += write_sheet_entry(kept, sheet_count, true, sheet_id).first;

  // Completes the chart parts begun before the sheets, ahead of the content types, the limits and
  // the archive order, which all read the list of parts.
  place_chart_texts(parts);
  const std::string names_xml = defined_names(workbook, parts, shift) + slicer_cache_defined_names(parts);
  if (warnings != nullptr) {
    for (const std::string& slicer : parts.dropped_slicers) {
      warnings->push_back("The slicer " + slicer + " was not saved: its table or column is no longer on its sheet.");
    }
  }

  // The elements follow the order the workbook schema sets: properties, protection, views, sheets,
  // external references, names, calculation, pivot caches, extensions. A new element has to go in
  // at its schema place, not at the end.
  std::string book(XML_DECLARATION);
  book += "<workbook xmlns=\"";
  book += ns::MAIN;
  book += "\" xmlns:r=\"";
  book += ns::REL;
  book += "\">";
  book += kept_workbook_element_text(workbook, "fileVersion");
  book += workbook.date1904() ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>";
  if (workbook.protected_structure) {
    book += "<workbookProtection";
    // The password is optional; the structure is locked with or without one.
    if (workbook.structure_password) write_password_hash_attrs(book, *workbook.structure_password, "workbook");
    book += " lockStructure=\"1\"/>";
  }
  book += "<bookViews><workbookView activeTab=\"";
  // The tab position, not the worksheet index: with one kept chart sheet ahead of it, active
  // worksheet 0 is written as tab 1.
  append_u64(book, shift(active));
  book += "\"/></bookViews><sheets>";
  book += sheets_xml;
  book += "</sheets>";
  book += kept.external_references;
  if (!names_xml.empty()) {
    book += "<definedNames>";
    book += names_xml;
    book += "</definedNames>";
  }
  append_calc_pr(book, workbook.calc, parts.full_calc_on_load);
  book += pivot_caches_element(pivots, workbook_rels);
  const std::string ext = write_slicer_caches(parts, workbook_rels) + kept_workbook_element_text(workbook, "ext");
  if (!ext.empty()) {
    book += "<extLst>";
    book += ext;
    book += "</extLst>";
  }
  book += "</workbook>";

  // Comes after the sheets, which have had `parts` to add their differential formats to, and
  // before the pivot tables, whose number formats must already have ids in the styles.
  StylesOutput styles = write_styles(workbook, parts.dxfs, pivot_number_formats(pivots, workbook));
  add_part(parts, "xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml",
           std::move(styles.text));
  // The text of `styles` has been moved away by now, but its list of custom number formats is
  // still whole, and the lookup reads only that.
  write_pivot_table(pivots, workbook, parts, [&styles](std::string_view code) {
    return styles_number_format_id(styles.custom_number_formats, code);
  });
  add_relationship(workbook_rels, "styles", "styles.xml");

  if (workbook_uses_checkbox(workbook)) {
    add_part(parts, "xl/featurePropertyBag/featurePropertyBag.xml", "application/vnd.ms-excel.featurepropertybag+xml",
             write_feature_property_bag());
    add_relationship_with_type(workbook_rels, ns::FPBREL, "featurePropertyBag/featurePropertyBag.xml");
  }
  add_part(parts, "xl/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml",
           write_theme(workbook.theme));
  add_relationship(workbook_rels, "theme", "theme/theme1.xml");
  add_part(parts, "xl/sharedStrings.xml",
           "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
           write_shared_strings(parts.shared_strings));
  add_relationship(workbook_rels, "sharedStrings", "sharedStrings.xml");
  // The two branches exclude each other: the plain dynamic array metadata is added only when there
  // are no cell pictures, otherwise write_cell_picture_parts takes over.
  if (!parts.cell_pictures.empty()) {
    auto written = write_cell_picture_parts(parts, workbook_rels);
    if (!written) return Err{std::move(written.error())};
  } else if (parts.dynamic_arrays) {
    add_part(parts, "xl/metadata.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheetMetadata+xml",
             write_dynamic_array_metadata());
    add_relationship(workbook_rels, "sheetMetadata", "metadata.xml");
  }
  if (!parts.persons.empty()) {
    add_part(parts, "xl/persons/person.xml", "application/vnd.ms-excel.person+xml", write_persons(parts.persons));
    add_relationship_with_type(workbook_rels, ns::PERSON, "persons/person.xml");
  }
  add_part(parts, "xl/workbook.xml", workbook_content_type(kind), std::move(book));
  // The macro project goes only into the two kinds whose workbook content type declares macros;
  // the others are saved without it and without its relationship.
  const bool macros = kind == XlsxKind::Xlsm || kind == XlsxKind::Xltm;
  if (macros && workbook.vba_project) {
    add_relationship(workbook_rels, "vbaProject", "vbaProject.bin");
    const model::Bytes& project = *workbook.vba_project;
    add_part(parts, "xl/vbaProject.bin", "application/vnd.ms-office.vbaProject",
             std::string(reinterpret_cast<const char*>(project.data()), project.size()));
  }
  // Written once the last workbook relationship has been added. One added after this would be
  // missing from the file.
  add_part(parts, "xl/_rels/workbook.xml.rels", std::nullopt, write_part_relationships(workbook_rels));
  add_part(parts, "docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml",
           write_core_properties(workbook.props));
  add_part(parts, "docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml",
           write_extended_properties(workbook.props));
  add_part(parts, "_rels/.rels", std::nullopt, write_root_relationships(parts));

  const std::string types = content_types(parts);
  // Nothing has gone through the sink's ordered write yet, so a package that is too large is
  // refused before the archive begins. A first sheet placed ahead may already have been put down
  // through write_at.
  if (auto error = check_package_limits(parts, types)) return Err{std::move(*error)};

  // Indices are sorted, not the parts themselves, because the `deflated`, `streamed` and `shared`
  // maps are keyed by a part's index in `parts.parts`.
  std::vector<std::size_t> order(parts.parts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Stable, so that parts of equal rank keep the order in which they were added.
  std::stable_sort(order.begin(), order.end(), [&parts](std::size_t a, std::size_t b) {
    return archive_rank(parts.parts[a].first) < archive_rank(parts.parts[b].first);
  });

  // The archive's room at once: the entries compressed ahead at their size, the others at most at
  // theirs, each with its headers.
  std::uint64_t room = 22 + 76 + 2 * std::string_view("[Content_Types].xml").size() + types.size();
  for (std::size_t i = 0; i < parts.parts.size(); ++i) {
    const auto made = parts.deflated.find(i);
    // Each entry has a 30-byte local header and a 46-byte directory record, 76 together, and its
    // name stands in both. "xl/workbook.xml", 15 characters long, takes 106 bytes beside its data.
    room += 76 + 2 * parts.parts[i].first.size() +
            (made != parts.deflated.end() ? made->second.deflated.bytes.size() : part_size(parts, i));
  }
  if (sink != nullptr) {
    zip.send_entries_to(*sink);
  } else {
    // Capped because an archive beyond SAVED_FILE_LIMIT is refused at the end anyway.
    zip.reserve(std::min<std::uint64_t>(room, SAVED_FILE_LIMIT));
  }
  if (auto added = zip.add("[Content_Types].xml", types); !added) return Err{FileError{FileError::Zip, added.error()}};
  // Runs of parts held whole are compressed together, on several threads; streamed parts are
  // compressed already.
  std::vector<std::pair<std::string_view, std::string_view>> run;
  // The indices of the parts in `run`, in step with it. `run` holds views into those parts'
  // strings, so they must stay unchanged until add_run has compressed them.
  std::vector<std::size_t> run_parts;
  const auto add_run = [&]() -> std::optional<FileError> {
    if (run.empty()) return std::nullopt;
    auto added = zip.add_all(run);
    // Swapping with an empty string gives the memory back at once, where clear() could keep it. By
    // now the parts are in the archive, or the save has failed.
    for (const std::size_t i : run_parts) std::string().swap(parts.parts[i].second);
    run.clear();
    run_parts.clear();
    if (!added) return FileError{FileError::Zip, std::move(added.error())};
    return std::nullopt;
  };
  std::optional<WholeDeflater> ahead;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t i = order[k];
    auto& [name, bytes] = parts.parts[i];
    if (const auto made = parts.deflated.find(i); made != parts.deflated.end()) {
      // The waiting run goes first, or this entry would overtake parts that are ordered before it.
      if (auto error = add_run()) return Err{std::move(*error)};
      auto added = zip.add(name, made->second);
      if (!added) return Err{FileError{FileError::Zip, std::move(added.error())}};
      continue;
    }
    const auto streamed = parts.streamed.find(i);
    if (streamed == parts.streamed.end()) {
      const auto held = parts.shared.find(i);
      // A shared part's bytes are held in `parts.shared`; for others they are in the part's own
      // string.
      run.emplace_back(name, held != parts.shared.end() ? std::string_view(*held->second) : std::string_view(bytes));
      run_parts.push_back(i);
      continue;
    }
    // Flushed before the stream to keep the order, and also so that the size taken below counts
    // every entry ahead of the first worksheet.
    if (auto error = add_run()) return Err{std::move(*error)};
    if (first_streamed_at != nullptr) {
      // Asked only where that entry starts: the rest is not compressed.
      *first_streamed_at = zip.size();
      return std::string();
    }
    if (streamed->second.size() > CHUNKED_DEFLATE_MIN) {
      // While the workers compress a large stream's last chunks, the first parts held whole after it
      // (up to the next stream, a few megabytes) are compressed here, each as add() would.
      if (!ahead) ahead.emplace(ZipWriter::DEFAULT_LEVEL);
      std::uint64_t taken = 0;
      // The limit is tested before each part, so the last one taken may run past it.
      for (std::size_t m = k + 1; m < order.size() && taken < AHEAD_OF_STREAM_BYTES; ++m) {
        const std::size_t j = order[m];
        if (parts.streamed.count(j) != 0) break;
        // Compressed already, so it neither needs work nor counts towards the limit.
        if (parts.deflated.count(j) != 0) continue;
        const auto held = parts.shared.find(j);
        const std::string_view later =
            held != parts.shared.end() ? std::string_view(*held->second) : std::string_view(parts.parts[j].second);
        auto made = ahead->deflate(later);
        // Not an error for the save: the part stays out of `parts.deflated` and is compressed
        // later with its run.
        if (!made) break;
        taken += later.size();
        // When the outer loop reaches this part it finds it here and adds it as it is, without
        // compressing it again.
        parts.deflated.emplace(j, std::move(*made));
      }
    }
    auto added = zip.add(name, std::move(streamed->second));
    if (!added) return Err{FileError{FileError::Zip, std::move(added.error())}};
  }
  // Parts held whole after the last stream are still waiting in the run.
  if (auto error = add_run()) return Err{std::move(*error)};
  // Read before finish(), which gives back what is left to write. The two together are the size of
  // the file, whether or not there is a sink.
  const std::uint64_t sent = zip.sent();
  auto archive = zip.finish();
  if (!archive) return Err{FileError{FileError::Zip, std::move(archive.error())}};
  const std::uint64_t total = sent + archive->size();
  // This is the size of the compressed file, known only now; check_package_limits looked at
  // expanded sizes. With a sink, most of the file may already have been handed over when this
  // refusal comes.
  if (total > SAVED_FILE_LIMIT) {
    return Err{FileError{FileError::TooLarge, "the file would be " + std::to_string(total) +
                                                  " bytes, more than the " + std::to_string(SAVED_FILE_LIMIT) +
                                                  " bytes that can be opened again"}};
  }
  if (sink != nullptr) {
    sink->write(*archive);
    // The bytes are with the sink, so an empty string means success here.
    return std::string();
  }
  return std::move(*archive);
}

}  // namespace

}  // namespace quorvel::xlsx
