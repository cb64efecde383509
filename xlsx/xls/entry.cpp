// The .xls reader entry: compound file, Workbook stream, globals, sheets, defined names.

#include "xlsx/xls/entry.hpp"

#include <utility>

#include "formula/printer.hpp"
#include "xlsx/cfb.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/xls/formula.hpp"
#include "xlsx/xls/globals.hpp"
#include "xlsx/xls/records.hpp"
#include "xlsx/xls/sheet.hpp"
#include "xlsx/xls/styles.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

// The refusals of other BIFF versions and of compound files without a workbook, in neutral words.
constexpr std::string_view XLS_BIFF5 = "Excel 5.0/95 workbooks (BIFF5) are not supported; save the file as .xlsx in Excel and try again.";
constexpr std::string_view XLS_NO_WORKBOOK = "the file has no Workbook stream, so it is not an Excel workbook";
constexpr std::string_view XLS_IMPORT_NOTICE =
    "Imported from an Excel 97-2003 (.xls) workbook: values, formulas, number formats, merged cells, column "
    "widths, row heights and defined names were read. Fonts, fills, borders, charts, pictures, comments and other "
    "features are not imported yet. Save as .xlsx; saving .xls is not supported.";

}  // namespace

// Runs each name's formula once through the decoder and keeps only whether it worked. Slot i
// belongs to the i-th defined name, which formula tokens call number i + 1, so each name must add
// exactly one entry. The NameFormula kind makes the decoder ignore earlier failures, so a name
// that refers to a failed name is not itself marked and the order of names does not matter.
std::vector<bool> name_decode_failures(const XlsGlobals& globals) {
  std::vector<bool> failed;
  failed.reserve(globals.names.size());
  for (const XlsName& name : globals.names) {
    // With no tokens the decoder would answer "operand missing"; the slot is filled here instead,
    // so the list stays aligned with the names.
    if (name.formula.rgce.empty()) {
      failed.push_back(false);
      continue;
    }
    const BiffDecoded decoded = decode_biff_formula(name.formula.rgce, name.formula.extra, 0, 0,
                                                    BiffFormulaKind::NameFormula, globals.name_context);
    failed.push_back(std::holds_alternative<std::string_view>(decoded));
  }
  return failed;
}

core::Result<XlsReadOutput, FileError> read_xls(std::string_view bytes) {
  auto file = read_cfb(bytes);
  if (!file) return Err{xls_error_string(std::move(file.error()))};
  auto stream_bytes = read_stream(*file, "Workbook");
  if (!stream_bytes) return Err{xls_error_string(std::move(stream_bytes.error()))};
  // A stream that is absent comes back as an empty optional, not as an error. Only then is "Book"
  // looked up, to tell an older workbook from a compound file that holds no workbook at all.
  if (!stream_bytes->has_value()) {
    auto book = find_stream(file->entries, "Book");
    if (book && book->has_value()) return Err{xls_error(XLS_BIFF5)};
    return Err{xls_error(XLS_NO_WORKBOOK)};
  }
  // The whole stream is kept for the entire import: the globals are read from its start, and the
  // sheet reader gets the full text again for each worksheet.
  const std::string stream_text = std::move(**stream_bytes);
  BiffStream stream{stream_text, 0};
  {
    auto first = read_biff_record(stream);
    if (!first) return Err{std::move(first.error())};
    if (!first->has_value()) return Err{xls_error("empty Workbook stream")};
    // The opening BOF record carries the version, then the substream type. The type is checked
    // only for BIFF8 (0x0600), where 0x0005 means workbook globals.
    if ((*first)->record_type != 0x0809) return Err{xls_error("a substream does not start with a BOF record")};
    RecordCursor cursor(**first);
    auto version = cursor.read_u16();
    if (!version) return Err{std::move(version.error())};
    auto type = cursor.read_u16();
    if (!type) return Err{std::move(type.error())};
    if (*version == 0x0600) {
      if (*type != 0x0005) return Err{xls_error("the Workbook stream does not start with the workbook globals")};
    } else if (*version == 0x0500) {
      return Err{xls_error(XLS_BIFF5)};
    } else {
      return Err{xls_error("unsupported BIFF version (only Excel 97-2003 BIFF8 files are read)")};
    }
  }

  XlsLimits limits;
  ImportWarnings warnings;
  auto globals_read = read_xls_globals(stream, limits, warnings);
  if (!globals_read) return Err{std::move(globals_read.error())};
  XlsGlobals globals = std::move(*globals_read);
  // The decoder consults this list for every formula that is not itself a name's, so it has to be
  // filled before the first sheet is read.
  globals.name_context.name_failed = name_decode_failures(globals);

  model::Workbook workbook = model::new_workbook();
  // Clearing the starting sheets makes imported positions begin at 0 and keeps the name check
  // below to the sheets of this file.
  workbook.sheets.clear();
  workbook.date_system = globals.date1904 ? model::DateSystem::D1904 : model::DateSystem::D1900;
  const std::vector<std::uint32_t> xf_styles = xf_style_ids(globals.xf_formats, globals.formats, workbook.styles.mut());

  // Maps a sheet's position in the file to its position in the workbook, with no value for a
  // skipped sheet. A worksheet, a chart and a worksheet give 0, none, 1, so a name scoped to file
  // sheet 3 ends up on workbook sheet 1.
  std::vector<std::optional<std::size_t>> sheet_map(globals.sheets.size());
  for (std::size_t i = 0; i < globals.sheets.size(); ++i) {
    const BoundSheet& bound = globals.sheets[i];
    if (bound.kind == 0) {
      // Compared with the sheets imported so far; a refused name ends the whole import rather than
      // dropping the one sheet.
      if (auto rule = model::validate_sheet_name(workbook.sheets, bound.name, std::nullopt)) {
        return Err{xls_error_string(std::move(*rule))};
      }
      XlsSheetResult result = read_xls_sheet(stream_text, bound, globals, xf_styles, limits, warnings);
      if (auto* error = std::get_if<FileError>(&result)) return Err{std::move(*error)};
      if (std::holds_alternative<XlsSheetSkip>(result)) {
        push_warning_str(warnings, "Dialog sheets and unreadable sheets were skipped.");
        continue;
      }
      XlsSheetRead& read = std::get<XlsSheetRead>(result);
      read.sheet.visibility = model::SheetVisibility(bound.visibility);
      // The first worksheet imported supplies the calculation settings, so the emptiness test must
      // come before the push below.
      if (workbook.sheets.empty()) workbook.calc = read.calc;
      sheet_map[i] = workbook.sheets.size();
      workbook.sheets.push_back(model::share_sheet(std::move(read.sheet)));
    } else if (bound.kind == 1) {
      push_warning_str(warnings, "Excel 4.0 macro sheets were skipped.");
    } else if (bound.kind == 2) {
      push_warning_str(warnings, "Chart sheets in .xls files are not imported yet and were skipped.");
    } else {
      push_warning_str(warnings, "VBA modules and other non-worksheet sheets were skipped.");
    }
  }
  if (workbook.sheets.empty()) return Err{xls_error("the workbook has no worksheets Quorvel can read")};
  // Set after the loop, because taking `calc` from the first sheet replaces the whole settings
  // object.
  workbook.calc.precision_as_displayed = globals.precision_as_displayed;

  for (const XlsName& name : globals.names) {
    std::optional<std::size_t> scope;
    // Sheet numbers count from 1, and 0 means the name belongs to the workbook. A name scoped to a
    // skipped or nonexistent sheet is left out without a notice.
    if (name.sheet != 0) {
      if (name.sheet > sheet_map.size() || !sheet_map[name.sheet - 1]) continue;
      scope = sheet_map[name.sheet - 1];
    }
    const BiffDecoded decoded = decode_biff_formula(name.formula.rgce, name.formula.extra, 0, 0,
                                                    BiffFormulaKind::NameFormula, globals.name_context);
    if (const auto* reason = std::get_if<std::string_view>(&decoded)) {
      // An empty formula also lands here as a failure, but is dropped silently; the notice is for
      // names with a formula that could not be decoded.
      if (!name.formula.rgce.empty()) {
        push_warning(warnings, "Some defined names use " + std::string(*reason) + " and were skipped.");
      }
      continue;
    }
    const std::string text = formula::print_formula_a1(*std::get<formula::ExprPtr>(decoded));
    if (name.builtin) {
      // Code 6 is the print area and 7 the print titles, and both become settings of their sheet
      // instead of defined names. Other built-in names, and these two without a sheet scope, are
      // dropped.
      if (scope && (name.builtin_code == 6 || name.builtin_code == 7)) {
        model::Sheet* sheet = model::sheet_mut(workbook, *scope);
        if (name.builtin_code == 6) {
          sheet->print.print_area = parse_print_area(text);
        } else {
          const PrintTitles titles = parse_print_titles(text);
          sheet->print.title_rows = titles.rows;
          sheet->print.title_cols = titles.cols;
        }
      }
      continue;
    }
    if (name.macro) {
      push_warning_str(warnings, "Macro names were skipped.");
      continue;
    }
    model::DefinedName out;
    out.name = name.name;
    out.formula = text;
    out.hidden = name.hidden;
    out.scope = scope;
    workbook.names.push_back(std::move(out));
  }

  // The first visible sheet becomes the active one; if all are hidden, sheet 0 stays active.
  workbook.active_sheet = 0;
  for (std::size_t i = 0; i < workbook.sheets.size(); ++i) {
    if (workbook.sheets[i]->visibility == model::SheetVisibility::Visible) {
      workbook.active_sheet = i;
      break;
    }
  }
  // Put in front at the end, so that it precedes whatever notices the steps above collected.
  push_warning_front(warnings, std::string(XLS_IMPORT_NOTICE));
  return XlsReadOutput{std::move(workbook), std::move(warnings)};
}

}  // namespace quorvel::xlsx
