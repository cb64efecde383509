// Every record that holds a reference, under every structural edit (a cut and paste included, whose
// block takes its own records along), through the dispatcher: after the edit each reference reads as a
// formula holding the same reference in the same place reads (a control cell beside it), except where
// the record's own rule differs, and undo brings every one back.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chart/chart_data.hpp"
#include "core/text.hpp"
#include "engine/named_store.hpp"
#include "formula/printer.hpp"
#include "model/chart.hpp"
#include "model/conditional_format.hpp"
#include "model/pivot.hpp"
#include "model/scenario_store.hpp"
#include "model/slicer.hpp"
#include "model/sparkline.hpp"
#include "model/validation.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace reference_table_test {
namespace {

// Readers return this when a record no longer exists, and edits that drop a record expect it. It
// cannot be mistaken for a reference or for #REF!.
constexpr const char* GONE = "gone";

// The data sheet (Sales), the sheet that reports on it (Report) and one more (Spare).
enum : std::size_t { SALES = 0, REPORT = 1, SPARE = 2 };

// Tries the names in the order given and returns the index of the first sheet found, or nothing
// when none exists. Looking up by name matters after an edit, because moving or deleting a sheet
// changes the indices of the others.
std::optional<std::size_t> sheet_named(const model::Workbook& wb, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (auto i = model::sheet_index(wb.sheets, n)) return i;
  return std::nullopt;
}

// The data sheet, under whichever name the edit left it.
std::optional<std::size_t> data_sheet(const model::Workbook& wb) { return sheet_named(wb, {"Sales", "Data"}); }

// Quotes the sheet name by the formula printer's own rule, so the text can be compared directly
// with what a control formula prints.
std::string qualified(const model::Workbook& wb, std::size_t s, const std::string& a1) {
  return formula::quote_sheet_name(wb.sheets[s]->name) + "!" + a1;
}

// Drops one leading "=" if there is one, since some records store their reference with it and some
// without, and the controls are compared without it.
std::string without_equals(std::string text) {
  if (!text.empty() && text.front() == '=') text.erase(0, 1);
  return text;
}

// Turns zero-based, inclusive row indices into a whole-row reference: 1 and 4 give "2:5".
std::string rows_text(std::uint32_t first, std::uint32_t last) {
  return std::to_string(first + 1) + ":" + std::to_string(last + 1);
}

// One record kind: the reference it starts with (written as a formula would hold it), how it is put in
// the workbook and how it reads back in the same form (GONE when the record was dropped).
struct Record {
  // Also the key under which an edit looks up its own-rule exceptions, so renaming a kind here
  // means renaming it there.
  const char* kind;
  // Serves twice: it is typed as the control formula, and the reader must return exactly this text
  // before an edit is made.
  const char* reference;
  bool on_data_sheet;  // kept on the data sheet (goes with it), else on Report
  // May be empty when the plant of another record in the list already puts this one in the
  // workbook, as one chart does for many of the series and title records.
  std::function<void(model::Workbook&)> plant;
  std::function<std::string(const model::Workbook&)> read;
  // Undo carries the current record into the version it restores instead of bringing its own back.
  bool kept_by_undo = false;
};

// The first chart on Report, or null if it has none. Report is found by name because its index
// changes when the data sheet in front of it is moved or deleted; the lookup is not tested, so the
// edits must leave a sheet called Report.
const model::Chart* report_chart(const model::Workbook& wb) {
  const model::Sheet& s = *wb.sheets[*sheet_named(wb, {"Report"})];
  return s.charts.empty() ? nullptr : &s.charts[0];
}

// Reads one reference of series i in Report's first chart through the given field. A missing
// chart, a missing series and an empty field all read as GONE.
std::string series_text(const model::Workbook& wb, std::size_t i,
                        const std::function<std::optional<std::string>(const model::Series&)>& field) {
  const model::Chart* c = report_chart(wb);
  if (c == nullptr || c->series.size() <= i) return GONE;
  const std::optional<std::string> text = field(c->series[i]);
  return text ? without_equals(*text) : GONE;
}

// A range record of the data sheet read as Sheet!A1:B2; one that a cut took to Spare is read there.
std::string local_range(const model::Workbook& wb,
                        const std::function<std::optional<core::RangeRef>(const model::Sheet&)>& get) {
  // The data sheet is asked first, and Spare only when that sheet is gone or has no such record.
  // After B1:B5 is cut to A1 of Spare, the format range B2:B5 therefore reads as Spare!A2:A5, the
  // same text as its control. Records must not be planted on Spare, or they would be read here in
  // place of a lost one.
  for (const std::optional<std::size_t> s : {data_sheet(wb), sheet_named(wb, {"Spare"})}) {
    if (!s) continue;
    if (const std::optional<core::RangeRef> r = get(*wb.sheets[*s])) return qualified(wb, *s, core::range_ref_to_a1(*r));
  }
  return GONE;
}

// Returns the first key of a map, or nothing when it is empty. It names the record under test only
// while the map holds a single entry.
std::optional<core::CellRef> only_key(const auto& map) {
  for (const auto& [cell, value] : map) return cell;
  return std::nullopt;
}

model::Sparkline sparkline_at(core::CellRef at, const char* source) {
  model::Sparkline s;
  s.cell = at;
  s.source = source;
  return s;
}

model::Comment comment_by(const char* author, const char* text) {
  model::Comment c;
  c.author = author;
  c.text = text;
  return c;
}

// Builds the list the table test walks. The order counts: plants run in list order, readers take
// records by index, and position i also fixes the cell of the control formula. A new record that
// adds a chart, rule or pivot to a sheet must not push aside the ones already read by index.
std::vector<Record> records() {
  std::vector<Record> out;
  // Texts held on Report that name the data sheet.
  out.push_back(
      {"series name read from a file", "Sales!$B$1", false,
       [](model::Workbook& wb) {
         model::Chart c;
         c.id = 1;
         c.anchor.cell = cell("H2");
         model::Series s;
         // The name is stored without "=" here and with it in the second series, because both
         // spellings have to follow an edit. The plus and minus amounts of the error bars are
         // mixed in the same way.
         s.name = "Sales!$B$1";
         s.values = "Sales!$B$2:$B$5";
         s.categories = "Sales!$A$2:$A$5";
         model::ErrorBars bars;
         bars.amount = model::ErrorBarAmount::Custom;
         bars.plus = "Sales!$C$2:$C$5";
         bars.minus = "=Sales!$D$2:$D$5";
         s.error_bars.push_back(bars);
         c.series.push_back(s);
         model::Series t;
         t.name = "=Sales!$C$1";
         t.values = "Sales!$C$2:$C$5";
         t.bubble_sizes = "Sales!$D$2:$D$5";
         c.series.push_back(t);
         c.source = "Sales!A1:E5";
         // The titles hold a text as well as the cell it comes from; the readers look only at the
         // reference beside it.
         c.title = "Q1";
         c.title_ref = "Sales!$B$1";
         c.x_title = "Region";
         c.x_title_ref = "Sales!$A$1";
         c.y_title = "Q4";
         c.y_title_ref = "Sales!$E$1";
         model::sheet_mut(wb, REPORT)->charts.push_back(c);
         // A chart made from two areas keeps both in its source.
         model::Chart areas;
         areas.id = 4;
         areas.anchor.cell = cell("H20");
         model::Series a;
         a.values = "Sales!$C$2:$C$5";
         areas.series.push_back(a);
         areas.source = "Sales!$A$1:$A$5,Sales!$C$1:$C$5";
         // Pushed second, so it is charts[1]; the readers for the main chart rely on that one
         // being charts[0].
         model::sheet_mut(wb, REPORT)->charts.push_back(areas);
       },
       [](const model::Workbook& wb) { return series_text(wb, 0, [](const model::Series& s) { return s.name; }); }});
  // No plant of its own: the series is the second one of the chart planted by the first record.
  out.push_back({"series name written with =", "Sales!$C$1", false, nullptr, [](const model::Workbook& wb) {
                   return series_text(wb, 1, [](const model::Series& s) { return s.name; });
                 }});
  out.push_back({"series values", "Sales!$B$2:$B$5", false, nullptr, [](const model::Workbook& wb) {
                   // Values is a plain string, unlike the optional fields beside it, so it is
                   // wrapped to fit the reader's signature.
                   return series_text(wb, 0,
                                      [](const model::Series& s) { return std::optional<std::string>(s.values); });
                 }});
  out.push_back({"series categories", "Sales!$A$2:$A$5", false, nullptr, [](const model::Workbook& wb) {
                   return series_text(wb, 0, [](const model::Series& s) { return s.categories; });
                 }});
  out.push_back({"series bubble sizes", "Sales!$D$2:$D$5", false, nullptr, [](const model::Workbook& wb) {
                   return series_text(wb, 1, [](const model::Series& s) { return s.bubble_sizes; });
                 }});
  out.push_back({"chart source", "Sales!A1:E5", false, nullptr, [](const model::Workbook& wb) {
                   const model::Chart* c = report_chart(wb);
                   return c && c->source ? without_equals(*c->source) : std::string(GONE);
                 }});
  // Each area of a source of several follows as its own reference would: read here one area at a
  // time against its own control.
  for (const bool second : {false, true}) {
    // The flag is captured by value, since the reader runs long after the loop variable is gone.
    out.push_back({second ? "chart source, second area" : "chart source, first area",
                   second ? "Sales!$C$1:$C$5" : "Sales!$A$1:$A$5", false, nullptr,
                   [second](const model::Workbook& wb) {
                     const model::Sheet& s = *wb.sheets[*sheet_named(wb, {"Report"})];
                     if (s.charts.size() < 2 || !s.charts[1].source) return std::string(GONE);
                     const std::string& text = *s.charts[1].source;
                     // Splits at the first comma, which works because none of the sheet names used
                     // here contains one. Deleting column B leaves the first area as it is and
                     // turns the second into Sales!$B$1:$B$5. With no comma left, the whole text
                     // is returned, so an area that went missing shows up as a mismatch unless the
                     // remaining text equals the control.
                     const std::size_t comma = text.find(',');
                     if (comma == std::string::npos) return text;
                     return second ? text.substr(comma + 1) : text.substr(0, comma);
                   }});
  }
  out.push_back({"error-bar plus amounts", "Sales!$C$2:$C$5", false, nullptr, [](const model::Workbook& wb) {
                   return series_text(wb, 0, [](const model::Series& s) -> std::optional<std::string> {
                     // A series that has lost its error bars reads as GONE instead of being
                     // indexed out of range.
                     if (s.error_bars.empty()) return std::nullopt;
                     return s.error_bars[0].plus;
                   });
                 }});
  out.push_back({"error-bar minus amounts", "Sales!$D$2:$D$5", false, nullptr, [](const model::Workbook& wb) {
                   return series_text(wb, 0, [](const model::Series& s) -> std::optional<std::string> {
                     if (s.error_bars.empty()) return std::nullopt;
                     return s.error_bars[0].minus;
                   });
                 }});
  out.push_back({"chart title from a cell", "Sales!$B$1", false, nullptr, [](const model::Workbook& wb) {
                   const model::Chart* c = report_chart(wb);
                   return c && c->title_ref ? without_equals(*c->title_ref) : std::string(GONE);
                 }});
  out.push_back({"horizontal axis title from a cell", "Sales!$A$1", false, nullptr, [](const model::Workbook& wb) {
                   const model::Chart* c = report_chart(wb);
                   return c && c->x_title_ref ? without_equals(*c->x_title_ref) : std::string(GONE);
                 }});
  out.push_back({"vertical axis title from a cell", "Sales!$E$1", false, nullptr, [](const model::Workbook& wb) {
                   const model::Chart* c = report_chart(wb);
                   return c && c->y_title_ref ? without_equals(*c->y_title_ref) : std::string(GONE);
                 }});
  out.push_back({"sparkline source", "Sales!B2:E2", false,
                 [](model::Workbook& wb) {
                   model::sheet_mut(wb, REPORT)->sparklines.push_back(sparkline_at(cell("H1"), "Sales!B2:E2"));
                 },
                 [](const model::Workbook& wb) {
                   const model::Sheet& s = *wb.sheets[*sheet_named(wb, {"Report"})];
                   return s.sparklines.empty() ? std::string(GONE) : s.sparklines[0].source;
                 }});
  out.push_back({"pivot source", "Sales!$A$1:$E$5", false,
                 [](model::Workbook& wb) {
                   model::PivotTable p;
                   p.name = "PivotTable1";
                   p.source = "Sales!$A$1:$E$5";
                   p.anchor = cell("A30");
                   model::sheet_mut(wb, REPORT)->pivots.push_back(p);
                 },
                 [](const model::Workbook& wb) {
                   // Report exists after each of the edits, so the lookup is dereferenced
                   // directly; only the record itself may be missing.
                   const model::Sheet& s = *wb.sheets[*sheet_named(wb, {"Report"})];
                   return s.pivots.empty() ? std::string(GONE) : s.pivots[0].source;
                 }});
  out.push_back({"conditional-format formula", "Sales!$B$3", false,
                 [](model::Workbook& wb) {
                   model::CondFormat f;
                   f.ranges = {range("A40:A41")};
                   // The reference sits inside a longer expression, so the shift has to rewrite it
                   // within the formula. The reader cuts off the final ">0" again, which leaves
                   // Sales!$B$3 to compare with the control.
                   f.rule = model::CfExpression{"Sales!$B$3>0"};
                   model::sheet_mut(wb, REPORT)->cond_formats.push_back(f);
                 },
                 [](const model::Workbook& wb) {
                   const model::Sheet& s = *wb.sheets[*sheet_named(wb, {"Report"})];
                   if (s.cond_formats.empty()) return std::string(GONE);
                   std::string f = std::get<model::CfExpression>(s.cond_formats[0].rule).formula;
                   return f.ends_with(">0") ? f.substr(0, f.size() - 2) : f;
                 }});
  out.push_back({"validation list", "Sales!$A$2:$A$5", false,
                 [](model::Workbook& wb) {
                   model::Validation v;
                   v.ranges = {range("B40:B41")};
                   v.kind = model::ValidationKind::List;
                   // Stored with "=", which the reader removes before comparing.
                   v.f1 = "=Sales!$A$2:$A$5";
                   model::sheet_mut(wb, REPORT)->validations.push_back(v);
                 },
                 [](const model::Workbook& wb) {
                   const model::Sheet& s = *wb.sheets[*sheet_named(wb, {"Report"})];
                   return s.validations.empty() ? std::string(GONE) : without_equals(s.validations[0].f1);
                 }});
  out.push_back({"link to a cell", "Sales!B3", false,
                 [](model::Workbook& wb) {
                   model::sheet_mut(wb, REPORT)
                       ->hyperlinks.insert_or_assign(cell("C40"), model::Hyperlink{"#Sales!B3", std::nullopt, false});
                 },
                 [](const model::Workbook& wb) {
                   const model::Sheet& s = *wb.sheets[*sheet_named(wb, {"Report"})];
                   auto it = s.hyperlinks.find(cell("C40"));
                   // The target starts with "#" for a place in the workbook, and dropping that
                   // character leaves the plain reference. The key C40 can be fixed because the
                   // edits do not touch Report's cells.
                   return it == s.hyperlinks.end() ? std::string(GONE) : it->second.target.substr(1);
                 }});
  out.push_back({"defined name", "Sales!$B$2:$B$5", false,
                 [](model::Workbook& wb) {
                   // The readers search the names by name, not by position, because the scenarios
                   // and the watch list are read from the same collection.
                   wb.names.mut().push_back(model::DefinedName{"Q1Values", std::nullopt, "Sales!$B$2:$B$5", "", false});
                   // The Solver's model is kept in hidden names local to its sheet.
                   wb.names.mut().push_back(model::DefinedName{"solver_opt", SALES, "Sales!$E$5", "", true});
                 },
                 [](const model::Workbook& wb) {
                   for (const model::DefinedName& n : *wb.names)
                     if (n.name == "Q1Values") return n.formula;
                   return std::string(GONE);
                 }});
  out.push_back({"Solver model", "Sales!$E$5", false, nullptr, [](const model::Workbook& wb) {
                   for (const model::DefinedName& n : *wb.names)
                     if (n.name == "solver_opt" && n.scope == data_sheet(wb)) return n.formula;
                   return std::string(GONE);
                 }});
  out.push_back({"scenario", "Sales!C4", false,
                 [](model::Workbook& wb) {
                   // A scenario keeps its sheet and its changing cells as separate texts, so a
                   // rename has to reach the first and a row or column edit the second. The reader
                   // joins them into one reference.
                   model::store_scenarios(wb, {model::Scenario{"Best", "Sales", "C4", {"7"}, ""}});
                 },
                 [](const model::Workbook& wb) {
                   const std::vector<model::Scenario> list = model::load_scenarios(*wb.names);
                   if (list.empty()) return std::string(GONE);
                   // A lost cell is returned bare, because the control formula then reads #REF!
                   // with no sheet name in front.
                   if (list[0].changing == "#REF!") return list[0].changing;
                   return formula::quote_sheet_name(list[0].sheet) + "!" + list[0].changing;
                 }});
  out.push_back({"watch-window entry", "Sales!B4", false,
                 [](model::Workbook& wb) { write_named_json_store(wb, WATCH_STORE, Json::array({"Sales!B4"})); },
                 [](const model::Workbook& wb) {
                   // The store is a JSON array of references, and a store that is not an array or
                   // is empty reads as GONE.
                   const Json list = read_named_json_store(*wb.names, WATCH_STORE);
                   return list.is_array() && !list.empty() ? list[0].get<std::string>() : std::string(GONE);
                 },
                 // The watch list is no part of the history: undo keeps the list as it is.
                 true});
  // The data sheet's own records, kept by position.
  out.push_back({"conditional-format range", "Sales!B2:B5", true,
                 [](model::Workbook& wb) {
                   model::CondFormat f;
                   f.ranges = {range("B2:B5")};
                   // The rule holds no reference, so this record shows only what happens to the
                   // range it covers.
                   f.rule = model::CfExpression{"TRUE"};
                   model::sheet_mut(wb, SALES)->cond_formats.push_back(f);
                 },
                 [](const model::Workbook& wb) {
                   return local_range(wb, [](const model::Sheet& s) -> std::optional<core::RangeRef> {
                     if (s.cond_formats.empty() || s.cond_formats[0].ranges.empty()) return std::nullopt;
                     return s.cond_formats[0].ranges[0];
                   });
                 }});
  out.push_back({"validation range", "Sales!C2:C5", true,
                 [](model::Workbook& wb) {
                   model::Validation v;
                   v.ranges = {range("C2:C5")};
                   v.kind = model::ValidationKind::Decimal;
                   v.f1 = "0";
                   model::sheet_mut(wb, SALES)->validations.push_back(v);
                 },
                 [](const model::Workbook& wb) {
                   // The cells it covers, as one block (a paste may cut it into a rule per cell).
                   return local_range(wb, [](const model::Sheet& s) -> std::optional<core::RangeRef> {
                     // Grows one bounding box over the ranges of the sheet's validations:
                     // single-cell rules on M4, M5, M6 and M7 read as M4:M7. With no validation
                     // left the box stays empty, and the record counts as dropped on this sheet.
                     std::optional<core::RangeRef> box;
                     for (const model::Validation& v : s.validations)
                       for (const core::RangeRef& r : v.ranges) {
                         if (!box) box = r;
                         box->start.row = std::min(box->start.row, r.start.row);
                         box->start.col = std::min(box->start.col, r.start.col);
                         box->end.row = std::max(box->end.row, r.end.row);
                         box->end.col = std::max(box->end.col, r.end.col);
                       }
                     return box;
                   });
                 }});
  out.push_back({"table", "Sales!G20:H22", true,
                 [](model::Workbook& wb) {
                   model::Table t;
                   t.id = 9;
                   t.name = "SalesTable";
                   // Lies right of and below the data, where none of the edits cuts through it, so
                   // it moves whole or not at all. The two columns added next match the width of
                   // G:H.
                   t.range = range("G20:H22");
                   for (const char* n : {"Item", "Count"}) {
                     model::TableColumn column;
                     column.name = n;
                     t.columns.push_back(column);
                   }
                   model::sheet_mut(wb, SALES)->tables.push_back(t);
                 },
                 [](const model::Workbook& wb) {
                   return local_range(wb, [](const model::Sheet& s) -> std::optional<core::RangeRef> {
                     if (s.tables.empty()) return std::nullopt;
                     return s.tables[0].range;
                   });
                 }});
  out.push_back({"note", "Sales!B3", true,
                 [](model::Workbook& wb) {
                   model::sheet_mut(wb, SALES)->comments.insert_or_assign(cell("B3"), comment_by("Ann", "check"));
                 },
                 [](const model::Workbook& wb) {
                   return local_range(wb, [](const model::Sheet& s) -> std::optional<core::RangeRef> {
                     // Notes and threaded comments share one map and differ only in the threaded
                     // flag, so this reader skips threaded ones and the next reader takes only
                     // those.
                     for (const auto& [at, c] : s.comments)
                       if (!c.threaded) return core::RangeRef::single(at);
                     return std::nullopt;
                   });
                 }});
  out.push_back({"threaded comment", "Sales!D3", true,
                 [](model::Workbook& wb) {
                   model::Comment c = comment_by("Ben", "why?");
                   c.threaded = true;
                   model::sheet_mut(wb, SALES)->comments.insert_or_assign(cell("D3"), c);
                 },
                 [](const model::Workbook& wb) {
                   return local_range(wb, [](const model::Sheet& s) -> std::optional<core::RangeRef> {
                     for (const auto& [at, c] : s.comments)
                       if (c.threaded) return core::RangeRef::single(at);
                     return std::nullopt;
                   });
                 }});
  out.push_back({"link cell", "Sales!C4", true,
                 [](model::Workbook& wb) {
                   model::sheet_mut(wb, SALES)->hyperlinks.insert_or_assign(
                       cell("C4"), model::Hyperlink{"https://example.org", std::nullopt, true});
                 },
                 [](const model::Workbook& wb) {
                   return local_range(wb, [](const model::Sheet& s) -> std::optional<core::RangeRef> {
                     // C4 is the only link planted on the data sheet, which is what lets the first
                     // key stand for it.
                     const auto at = only_key(s.hyperlinks);
                     return at ? std::optional<core::RangeRef>(core::RangeRef::single(*at)) : std::nullopt;
                   });
                 }});
  out.push_back({"print area", "Sales!A1:E6", true,
                 [](model::Workbook& wb) { model::sheet_mut(wb, SALES)->print.print_area = range("A1:E6"); },
                 [](const model::Workbook& wb) {
                   return local_range(wb, [](const model::Sheet& s) { return s.print.print_area; });
                 }});
  out.push_back({"print titles", "Sales!1:1", true,
                 [](model::Workbook& wb) {
                   // A pair of zero-based, inclusive rows, so {0, 0} is row 1 alone and reads as
                   // Sales!1:1.
                   model::sheet_mut(wb, SALES)->print.title_rows = std::pair<std::uint32_t, std::uint32_t>{0, 0};
                 },
                 [](const model::Workbook& wb) {
                   // Whole-row records are read from the data sheet alone, without looking on
                   // Spare: the cuts here take blocks of cells, not whole rows.
                   const std::optional<std::size_t> s = data_sheet(wb);
                   if (!s || !wb.sheets[*s]->print.title_rows) return std::string(GONE);
                   const auto [a, b] = *wb.sheets[*s]->print.title_rows;
                   return qualified(wb, *s, rows_text(a, b));
                 }});
  // The break is stored as row index 3, which the reader prints as row 4. Deleting rows 2 to 6
  // takes that row away, and the break must go with it.
  out.push_back({"page break", "Sales!4:4", true,
                 [](model::Workbook& wb) { model::sheet_mut(wb, SALES)->print.row_breaks = {3}; },
                 [](const model::Workbook& wb) {
                   const std::optional<std::size_t> s = data_sheet(wb);
                   if (!s || wb.sheets[*s]->print.row_breaks.empty()) return std::string(GONE);
                   const std::uint32_t r = wb.sheets[*s]->print.row_breaks[0];
                   return qualified(wb, *s, rows_text(r, r));
                 }});
  out.push_back({"outline group", "Sales!2:5", true,
                 [](model::Workbook& wb) {
                   model::Sheet* s = model::sheet_mut(wb, SALES);
                   // Indices 1 to 4 are rows 2 to 5.
                   for (std::uint32_t r = 1; r <= 4; ++r) {
                     model::LineInfo line;
                     line.outline = 1;
                     s->rows.insert_or_assign(r, line);
                   }
                 },
                 [](const model::Workbook& wb) {
                   const std::optional<std::size_t> s = data_sheet(wb);
                   if (!s) return std::string(GONE);
                   std::optional<std::uint32_t> first, last;
                   // The first and last rows with an outline level give the group, which relies on
                   // the map being walked in ascending row order. Rows without a level are passed
                   // over, so they do not split the result.
                   for (const auto& [r, line] : wb.sheets[*s]->rows) {
                     if (line.outline == 0) continue;
                     if (!first) first = r;
                     last = r;
                   }
                   return first ? qualified(wb, *s, rows_text(*first, *last)) : std::string(GONE);
                 }});
  out.push_back({"sparkline cell", "Sales!G3", true,
                 [](model::Workbook& wb) {
                   // The source is unqualified and plays no part in this record; only the cell
                   // that holds the sparkline is read.
                   model::sheet_mut(wb, SALES)->sparklines.push_back(sparkline_at(cell("G3"), "B3:E3"));
                 },
                 [](const model::Workbook& wb) {
                   return local_range(wb, [](const model::Sheet& s) -> std::optional<core::RangeRef> {
                     if (s.sparklines.empty()) return std::nullopt;
                     return core::RangeRef::single(s.sparklines[0].cell);
                   });
                 }});
  out.push_back({"object anchor", "Sales!G4", true,
                 [](model::Workbook& wb) {
                   model::Chart c;
                   c.id = 2;
                   c.anchor.cell = cell("G4");
                   // The anchors of this chart and of the slicer are set to move with their cells,
                   // which is what lets them be compared with a reference to the same cell.
                   c.anchor.mode = model::AnchorMode::MoveOnly;
                   model::Series s;
                   // An unqualified text on the data sheet. The check made after copying the sheet
                   // expects to find it unchanged on the copy.
                   s.values = "B2:B5";
                   c.series.push_back(s);
                   model::sheet_mut(wb, SALES)->charts.push_back(c);
                 },
                 [](const model::Workbook& wb) {
                   return local_range(wb, [](const model::Sheet& s) -> std::optional<core::RangeRef> {
                     if (s.charts.empty()) return std::nullopt;
                     return core::RangeRef::single(s.charts[0].anchor.cell);
                   });
                 }});
  out.push_back({"slicer anchor", "Sales!I4", true,
                 [](model::Workbook& wb) {
                   model::Slicer slicer;
                   slicer.id = 3;
                   // Names the table and column planted by the table record, so the two records
                   // belong together.
                   slicer.table = "SalesTable";
                   slicer.column = "Item";
                   slicer.anchor.cell = cell("I4");
                   slicer.anchor.mode = model::AnchorMode::MoveOnly;
                   model::sheet_mut(wb, SALES)->slicers.push_back(slicer);
                 },
                 [](const model::Workbook& wb) {
                   return local_range(wb, [](const model::Sheet& s) -> std::optional<core::RangeRef> {
                     if (s.slicers.empty()) return std::nullopt;
                     return core::RangeRef::single(s.slicers[0].anchor.cell);
                   });
                 }});
  out.push_back({"pivot location", "Sales!H10", true,
                 [](model::Workbook& wb) {
                   model::PivotTable p;
                   p.name = "PivotTable2";
                   // Only the anchor is compared here. H10 lies below the rows that the edits
                   // delete, so those edits move the pivot up but do not remove it.
                   p.source = "A1:E6";
                   p.anchor = cell("H10");
                   model::sheet_mut(wb, SALES)->pivots.push_back(p);
                 },
                 [](const model::Workbook& wb) {
                   return local_range(wb, [](const model::Sheet& s) -> std::optional<core::RangeRef> {
                     if (s.pivots.empty()) return std::nullopt;
                     return core::RangeRef::single(s.pivots[0].anchor);
                   });
                 }});
  return out;
}

// One structural edit: the commands that make it.
struct Edit {
  const char* what;
  // Command names with their JSON parameters, run in this order through the dispatcher.
  std::vector<std::pair<const char*, const char*>> commands;
  // When set, records kept on the data sheet are not compared after the edit, as they go with it;
  // their return is still checked after undo.
  bool deletes_data_sheet;
  // The record kinds whose own rule differs from a formula's here, with what they read instead.
  std::map<std::string, std::string> own_rule;
  // What else the edit leaves, checked after it.
  std::function<void(const model::Workbook&)> also = nullptr;
};

// The copy takes the sheet's own names, pointed at itself; its other texts are the sheet's, unchanged.
void copy_keeps_its_own_names(const model::Workbook& wb) {
  // The copy's name has the form the command gives it when none is passed. A failed ASSERT leaves
  // this function only, and the calling test carries on.
  const std::optional<std::size_t> copy = sheet_named(wb, {"Sales (2)"});
  ASSERT_TRUE(copy.has_value());
  // Without this flag the loop would pass silently when the copy has no solver_opt at all.
  bool found = false;
  for (const model::DefinedName& n : *wb.names) {
    if (n.name != "solver_opt" || n.scope != copy) continue;
    // The name now points at the copy, not at Sales, and the sheet name is quoted because of its
    // space and brackets.
    EXPECT_EQ(n.formula, "'Sales (2)'!$E$5");
    found = true;
  }
  EXPECT_TRUE(found);
  ASSERT_EQ(wb.sheets[*copy]->cond_formats.size(), 1u);
  EXPECT_EQ(core::range_ref_to_a1(wb.sheets[*copy]->cond_formats[0].ranges[0]), "B2:B5");
  ASSERT_EQ(wb.sheets[*copy]->charts.size(), 1u);
  EXPECT_EQ(wb.sheets[*copy]->charts[0].series[0].values, "B2:B5");
}

std::vector<Edit> edits() {
  // Cut ranges carry no sheet name, so Sales is activated first, and the paste onto Spare needs a
  // second activation in between. Deleting cells B7:B9 touches no planted record, so there
  // everything must stay. When rows 2 to 6 go, a sparkline in row 3 keeps its address G3, while an
  // anchor in row 4 lands on row 2, the first deleted row; the control formulas read #REF! in both
  // cases, hence the own rules.
  return {
      {"insert a row before", {{"home.insertRows", R"({"rows": "1:1", "sheet": "Sales"})"}}, false, {}},
      {"insert a row inside", {{"home.insertRows", R"({"rows": "3:3", "sheet": "Sales"})"}}, false, {}},
      {"insert a row after", {{"home.insertRows", R"({"rows": "7:7", "sheet": "Sales"})"}}, false, {}},
      {"delete a row inside",
       {{"home.deleteRows", R"({"rows": "3:3", "sheet": "Sales"})"}},
       false,
       // A sparkline or a drawing anchored in a deleted line stays on the line that moved in.
       {{"sparkline cell", "Sales!G3"}}},
      {"delete rows across",
       {{"home.deleteRows", R"({"rows": "2:6", "sheet": "Sales"})"}},
       false,
       {{"sparkline cell", "Sales!G3"}, {"object anchor", "Sales!G2"}, {"slicer anchor", "Sales!I2"}}},
      {"insert a column before", {{"home.insertColumns", R"({"cols": "A:A", "sheet": "Sales"})"}}, false, {}},
      {"insert a column inside", {{"home.insertColumns", R"({"cols": "C:C", "sheet": "Sales"})"}}, false, {}},
      {"delete a column", {{"home.deleteColumns", R"({"cols": "B:B", "sheet": "Sales"})"}}, false, {}},
      {"insert cells down", {{"home.insertCells", R"({"range": "Sales!B1:B1", "shift": "down"})"}}, false, {}},
      {"delete cells left", {{"home.deleteCells", R"({"range": "Sales!B7:B9", "shift": "left"})"}}, false, {}},
      {"cut and paste",
       {{"sheet.activate", R"({"sheet": "Sales"})"},
        {"edit.cut", R"({"range": "B1:B5"})"},
        {"edit.paste", R"({"at": "J1"})"}},
       false,
       {}},
      {"drag-move a block",
       {{"sheet.activate", R"({"sheet": "Sales"})"},
        {"edit.cut", R"({"range": "A1:C5"})"},
        {"edit.paste", R"({"at": "K3"})"}},
       false,
       {}},
      {"cut and paste to another sheet",
       {{"sheet.activate", R"({"sheet": "Sales"})"},
        {"edit.cut", R"({"range": "B1:B5"})"},
        {"sheet.activate", R"({"sheet": "Spare"})"},
        {"edit.paste", R"({"at": "A1"})"}},
       false,
       {}},
      {"rename the sheet", {{"sheet.rename", R"({"sheet": "Sales", "name": "Data"})"}}, false, {}},
      {"move the sheet", {{"sheet.move", R"({"sheet": "Sales", "to": 2})"}}, false, {}},
      {"copy the sheet",
       {{"sheet.move", R"({"sheet": "Sales", "to": 3, "copy": true})"}},
       false,
       {},
       copy_keeps_its_own_names},
      {"delete the sheet",
       {{"home.deleteSheet", R"({"sheet": "Sales"})"}},
       true,
       // The sheet's own names and scenarios go with it.
       {{"Solver model", GONE}, {"scenario", GONE}}},
  };
}

// Puts every record in a workbook of three sheets, with a control formula for each on Spare.
Engine workbook_with_records(const std::vector<Record>& list) {
  // The steps must end with Sales, Report and Spare at indices 0, 1 and 2, because the plants
  // address sheets by those constants.
  Engine engine = engine_with_blank_book();
  EXPECT_TRUE(run(engine, "home.insertSheet", R"({"name": "Report", "before": 1})").ok());
  EXPECT_TRUE(run(engine, "home.insertSheet", R"({"name": "Spare", "before": 2})").ok());
  EXPECT_TRUE(run(engine, "sheet.rename", R"({"sheet": 0, "name": "Sales"})").ok());
  EXPECT_TRUE(run(engine, "sheet.activate", R"({"sheet": 0})").ok());
  // The numbers run from 1 to 16 across the rows, so column B holds 1, 5, 9, 13 and column C holds
  // 2, 6, 10, 14. The chart tests further down expect exactly these values.
  EXPECT_TRUE(type_cells(engine, {{"A1", "Region"}, {"B1", "Q1"}, {"C1", "Q2"}, {"D1", "Q3"}, {"E1", "Q4"},
                                  {"A2", "North"},  {"B2", "1"},  {"C2", "2"},  {"D2", "3"},  {"E2", "4"},
                                  {"A3", "South"},  {"B3", "5"},  {"C3", "6"},  {"D3", "7"},  {"E3", "8"},
                                  {"A4", "East"},   {"B4", "9"},  {"C4", "10"}, {"D4", "11"}, {"E4", "12"},
                                  {"A5", "West"},   {"B5", "13"}, {"C5", "14"}, {"D5", "15"}, {"E5", "16"}})
                  .ok());
  // The controls live on Report, which no edit here changes.
  std::vector<std::pair<std::string, std::string>> controls;
  // Record i gets its control in A(101 + i) of Report, well below the cells used by the planted
  // records. The controls are typed like user input, so the formula engine handles them in its
  // normal way.
  for (std::size_t i = 0; i < list.size(); ++i)
    controls.emplace_back("A" + std::to_string(101 + i), "=" + std::string(list[i].reference));
  EXPECT_TRUE(type_cells(engine, controls, REPORT).ok());
  // Records are put straight into the model, after the cells are typed; those without a plant are
  // already covered by another record's.
  prepare(engine, [&](model::Workbook& wb) {
    for (const Record& r : list)
      if (r.plant) r.plant(wb);
  });
  return engine;
}

// Returns the current text of control i, without "=". Row index 100 + i is the row 101 + i used
// when typing. A control that has lost its formula gives "?", which matches no record and so fails
// the comparison.
std::string control(const model::Workbook& wb, std::size_t i) {
  const std::size_t report = *sheet_named(wb, {"Report"});
  const model::Cell* c = model::get_cell(wb.sheets[report]->cells, 100 + std::uint32_t(i), 0);
  return c && c->formula ? c->formula->text : std::string("?");
}

TEST(ReferenceTable, EveryRecordFollowsEveryEditAndUndoRestoresIt) {
  const std::vector<Record> list = records();
  for (const Edit& edit : edits()) {
    // A fresh workbook for each edit keeps one edit's leftovers out of the next comparison.
    Engine engine = workbook_with_records(list);
    std::vector<std::string> before;
    for (const Record& r : list) before.push_back(r.read(model_of(engine)));
    // Proves that plant and reader agree before anything is edited; otherwise a later match with
    // the control would say little.
    for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(before[i], list[i].reference) << list[i].kind;
    // Remembers how long the history was, so the undo loop below can run until it is back to that
    // length. An edit may consist of several commands, so a fixed number of undo steps would not
    // do.
    const std::size_t undo = engine.books[0].undo.size();
    for (const auto& [id, params] : edit.commands) {
      const CommandResult r = run(engine, id, params);
      ASSERT_TRUE(r.ok()) << edit.what << ": " << id << ": " << outcome(r);
    }
    const model::Workbook& after = model_of(engine);
    // Taken as text now, because the undo below changes the model and records kept by undo are
    // then compared with these readings.
    std::vector<std::string> edited;
    for (const Record& r : list) edited.push_back(r.read(after));
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Record& r = list[i];
      if (r.on_data_sheet && edit.deletes_data_sheet) continue;
      std::string expected = control(after, i);
      // A text on Report keeps #REF! when its cells are deleted, but a record living on those
      // cells is dropped. Deleting row 3 makes the control of the note in B3 read #REF!, so the
      // note is expected to be GONE.
      if (r.on_data_sheet && expected == "#REF!") expected = GONE;
      // Comes last so that it overrides both the control and the GONE above: after row 3 is
      // deleted the sparkline is expected at Sales!G3, not as dropped.
      if (auto own = edit.own_rule.find(r.kind); own != edit.own_rule.end()) expected = own->second;
      EXPECT_EQ(r.read(after), expected) << r.kind << " after: " << edit.what;
    }
    if (edit.also) edit.also(after);
    while (engine.books[0].undo.size() > undo) ASSERT_TRUE(run(engine, "edit.undo").ok()) << edit.what;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // After the sheet is renamed, the watch entry reads Data!B4 and must still do so after undo,
      // while the other records must return to their starting text.
      EXPECT_EQ(list[i].read(model_of(engine)), list[i].kept_by_undo ? edited[i] : before[i])
          << list[i].kind << " after undoing: " << edit.what;
    }
  }
}

// A series whose cells an edit deletes reads #REF! and keeps the values they showed, so that the chart
// still draws them; undo brings the reference back without the kept values.
TEST(ReferenceTable, ASeriesWhoseCellsAreDeletedKeepsWhatTheyShowed) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> commands;
    // Which of the four references must read as lost after the commands. The same flags decide
    // which kept values are expected.
    bool name_lost, values_lost, categories_lost, plus_lost;
  };
  // Deleting rows 2 to 5 spares the name, which sits in B1, and loses the rest. Deleting column B
  // loses name and values, while the plus amounts only move from column C to B. The inserted row
  // loses nothing, so no values may be kept at all.
  const std::vector<Case> cases = {
      {"delete the values' column", {{"home.deleteColumns", R"({"cols": "B:B", "sheet": "Sales"})"}}, true, true,
       false, false},
      {"delete the data rows", {{"home.deleteRows", R"({"rows": "2:5", "sheet": "Sales"})"}}, false, true, true, true},
      {"delete the cells left", {{"home.deleteCells", R"({"range": "Sales!B1:C5", "shift": "left"})"}}, true, true,
       false, true},
      {"delete the data sheet", {{"home.deleteSheet", R"({"sheet": "Sales"})"}}, true, true, true, true},
      {"insert a row (nothing lost)", {{"home.insertRows", R"({"rows": "1:1", "sheet": "Sales"})"}}, false, false,
       false, false},
  };
  // Lays the kept points out by position so that they compare with a plain list. No cache gives an
  // empty list, which is also what is expected for a reference that survived.
  const auto texts = [](const std::optional<model::CachedPoints>& points) {
    // The text of each position, gaps empty.
    std::vector<std::string> out;
    if (!points) return out;
    out.resize(points->count);
    for (const auto& [i, v] : points->points) {
      // Points beyond the stated count are ignored. Numbers are cut to whole ones, enough for the
      // data used here, and a value that is neither number nor text reads as empty.
      if (i < out.size()) out[i] = v.is_number() ? std::to_string(int(v.as_number())) : v.is_text() ? v.as_text() : "";
    }
    return out;
  };
  for (const Case& c : cases) {
    // Called with no records, this gives just the three sheets and the data, with no controls on
    // Report.
    Engine engine = workbook_with_records({});
    prepare(engine, [](model::Workbook& wb) {
      model::Chart chart;
      chart.id = 7;
      model::Series s;
      s.name = "Sales!$B$1";
      s.values = "Sales!$B$2:$B$5";
      s.categories = "Sales!$A$2:$A$5";
      model::ErrorBars bars;
      bars.amount = model::ErrorBarAmount::Custom;
      bars.plus = "Sales!$C$2:$C$5";
      s.error_bars.push_back(bars);
      chart.series.push_back(s);
      model::sheet_mut(wb, REPORT)->charts.push_back(chart);
    });
    const std::size_t undo = engine.books[0].undo.size();
    for (const auto& [id, params] : c.commands) ASSERT_TRUE(run(engine, id, params).ok()) << c.what << ": " << id;
    const model::Workbook& after = model_of(engine);
    // Looked up after the edit, because deleting Sales moves Report from index 1 to 0.
    const std::size_t report = *sheet_named(after, {"Report"});
    const model::Series& s = after.sheets[report]->charts[0].series[0];
    EXPECT_EQ(model::reference_is_lost(*s.name), c.name_lost) << c.what << ": " << *s.name;
    EXPECT_EQ(model::reference_is_lost(s.values), c.values_lost) << c.what << ": " << s.values;
    EXPECT_EQ(model::reference_is_lost(*s.categories), c.categories_lost) << c.what << ": " << *s.categories;
    EXPECT_EQ(model::reference_is_lost(*s.error_bars[0].plus), c.plus_lost) << c.what << ": " << *s.error_bars[0].plus;
    // A lost reference must come with the texts it showed; one that survived must have nothing
    // kept, since its cells can still be read.
    const auto kept = [](bool lost, std::vector<std::string> shown) { return lost ? shown : std::vector<std::string>{}; };
    EXPECT_EQ(texts(s.name_cache), kept(c.name_lost, {"Q1"})) << c.what;
    EXPECT_EQ(texts(s.values_cache), kept(c.values_lost, {"1", "5", "9", "13"})) << c.what;
    EXPECT_EQ(texts(s.categories_cache), kept(c.categories_lost, {"North", "South", "East", "West"})) << c.what;
    EXPECT_EQ(texts(s.error_bars[0].plus_cache), kept(c.plus_lost, {"2", "6", "10", "14"})) << c.what;
    // The chart draws what it drew before the edit.
    const chart::ChartData data = chart::resolve_chart_data(after, report, after.sheets[report]->charts[0]);
    ASSERT_EQ(data.series.size(), 1u) << c.what;
    EXPECT_EQ(data.series[0].name, "Q1") << c.what;
    // The same numbers are expected whether they come from the cells or from the kept values. With
    // column B deleted, the values come from the cache while the categories still come from column
    // A.
    EXPECT_EQ(data.series[0].values, (std::vector<chart::OptionalNumber>{1, 5, 9, 13})) << c.what;
    EXPECT_EQ(data.categories, (std::vector<std::string>{"North", "South", "East", "West"})) << c.what;
    while (engine.books[0].undo.size() > undo) ASSERT_TRUE(run(engine, "edit.undo").ok()) << c.what;
    // The fixed index is right again here, as undo has put the sheets back in their first order.
    const model::Series& back = model_of(engine).sheets[REPORT]->charts[0].series[0];
    EXPECT_EQ(back.values, "Sales!$B$2:$B$5") << c.what;
    // Kept values left behind after undo would sit beside a reference that works again, so they
    // must be gone.
    EXPECT_FALSE(back.values_cache.has_value()) << c.what;
  }
}

// A chart of visible cells that loses its data sheet keeps what it showed: the hidden row's cells
// stay out of the kept values and categories, and the chart draws the same three points.
TEST(ReferenceTable, AChartOfVisibleCellsKeepsTheCellsItShowed) {
  Engine engine = workbook_with_records({});
  prepare(engine, [](model::Workbook& wb) {
    model::Chart chart;
    chart.id = 7;
    model::Series s;
    s.name = "Sales!$B$1";
    s.values = "Sales!$B$2:$B$5";
    s.categories = "Sales!$A$2:$A$5";
    chart.series.push_back(s);
    model::sheet_mut(wb, REPORT)->charts.push_back(chart);
    const std::size_t sales = *sheet_named(wb, {"Sales"});
    model::LineInfo hidden;
    hidden.hidden = true;
    // Index 2 is row 3, the one holding South and the value 5. It must be hidden before the
    // delete, as the values are kept at that moment.
    model::sheet_mut(wb, sales)->rows.insert_or_assign(2u, hidden);  // South
  });
  ASSERT_TRUE(run(engine, "home.deleteSheet", R"({"sheet": "Sales"})").ok());
  const model::Workbook& after = model_of(engine);
  const std::size_t report = *sheet_named(after, {"Report"});
  const model::Series& s = after.sheets[report]->charts[0].series[0];
  ASSERT_TRUE(s.values_cache.has_value());
  // The hidden cell is left out altogether and does not become a gap: B2, B4 and B5 give three
  // points, 1, 9 and 13. The categories need the same count, or names and values would no longer
  // line up.
  EXPECT_EQ(s.values_cache->count, 3u);
  EXPECT_EQ(s.categories_cache->count, 3u);
  const chart::ChartData data = chart::resolve_chart_data(after, report, after.sheets[report]->charts[0]);
  EXPECT_EQ(data.series[0].name, "Q1");
  EXPECT_EQ(data.series[0].values, (std::vector<chart::OptionalNumber>{1, 9, 13}));
  EXPECT_EQ(data.categories, (std::vector<std::string>{"North", "East", "West"}));
}

// A cut block takes its rules along with formulas that read as before: a rule's own cell moves with
// it, a cell outside the block stays, also when the block lands over itself.
TEST(ReferenceTable, RulesOfACutBlockKeepReadingTheirCells) {
  struct Case {
    const char* cut;
    const char* at;
    // Written as range, space, formula, and listed in sorted order, because the test sorts what it
    // finds before comparing.
    std::vector<std::string> rules;  // each validation: its range and formula
    const char* format;              // the conditional format: its range and formula
  };
  // Moving B1:B5 to J1 turns B2<C2 into J2<C2: B2 travels with the block and C2 stays. In the
  // second case the block lands one row lower over itself, so B5<C5 ends in B6 as B6<C5, still
  // reading the C cell it read before. The validation comes back as one rule per cell, the format
  // as a single range.
  const std::vector<Case> cases = {
      {"B1:B5", "J1", {"J2 J2<C2", "J3 J3<C3", "J4 J4<C4", "J5 J5<C5"}, "J2:J5 J2>0"},
      {"B1:B5", "B2", {"B3 B3<C2", "B4 B4<C3", "B5 B5<C4", "B6 B6<C5"}, "B3:B6 B3>0"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // The cells themselves stay empty; only the two rules travel with the cut. Both are written
    // for B2, the first cell of their range.
    prepare(engine, [](model::Workbook& wb) {
      model::Validation v;
      v.ranges = {range("B2:B5")};
      v.kind = model::ValidationKind::Custom;
      v.f1 = "B2<C2";
      model::sheet_mut(wb, 0)->validations.push_back(v);
      model::CondFormat f;
      f.ranges = {range("B2:B5")};
      f.rule = model::CfExpression{"B2>0"};
      model::sheet_mut(wb, 0)->cond_formats.push_back(f);
    });
    ASSERT_TRUE(run(engine, "edit.cut", std::string(R"({"range": ")") + c.cut + "\"}").ok());
    ASSERT_TRUE(run(engine, "edit.paste", std::string(R"({"at": ")") + c.at + "\"}").ok());
    const model::Sheet& sheet = *model_of(engine).sheets[0];
    std::vector<std::string> rules;
    // Makes one entry for each range, so a validation covering several ranges would appear once
    // per range with the same formula.
    for (const model::Validation& v : sheet.validations)
      for (const core::RangeRef& r : v.ranges) rules.push_back(core::range_ref_to_a1(r) + " " + v.f1);
    // The order in which a paste stores the new validations is not part of what is tested.
    std::sort(rules.begin(), rules.end());
    EXPECT_EQ(rules, c.rules) << c.at;
    // Exactly one format must remain: a second would mean that the range was split or that a copy
    // stayed behind at the old place. It also guards the index used next.
    ASSERT_EQ(sheet.cond_formats.size(), 1u) << c.at;
    EXPECT_EQ(core::range_ref_to_a1(sheet.cond_formats[0].ranges[0]) + " " +
                  std::get<model::CfExpression>(sheet.cond_formats[0].rule).formula,
              c.format)
        << c.at;
  }
}

}  // namespace
}  // namespace reference_table_test
}  // namespace quorvel::engine::testing
