// The workbook document and its records: keys and forms of the workbook, sheet, row and column
// records, protection, names, comments and links; the finishing steps after a read; and the refusal
// of a save that could not be opened again.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/formula.hpp"
#include "model/json_records.hpp"
#include "model/workbook.hpp"
#include "model/workbook_json.hpp"

namespace quorvel::model::json_workbook_test {
namespace {

// Returns the reader's message without its position, or an empty string if the text reads to its
// end. T has to be named by the caller, because it appears in no parameter; F is deduced from the
// function passed in.
template <class T, class F>
std::string error_of(std::string_view text, F read) {
  JsonReader r(text);
  T value{};
  if (read(r, value) && r.finish()) return "";
  return r.error().message;
}

// Reads text that is expected to be valid. GoogleTest's ASSERT macros need a function returning
// void, so a failure is recorded with EXPECT and the value comes back as far as it was filled.
template <class T, class F>
T read_ok(std::string_view text, F read) {
  JsonReader r(text);
  T value{};
  EXPECT_TRUE(read(r, value) && r.finish()) << text << ": " << r.error().text();
  return value;
}

// Runs a record writer on its own, so a single record can be compared or read again without a
// whole workbook around it.
template <class T, class F>
std::string written(const T& value, F write) {
  JsonWriter w;
  write(w, value);
  return w.take();
}

// Saves a workbook that should be accepted. A refusal is recorded as a test failure and gives an
// empty string, so a later comparison fails instead of stopping the program.
std::string text_of(const Workbook& wb) {
  // The result has either a value or an error, so ok() is checked before either one is taken.
  auto text = write_workbook_json(wb);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
  return text.ok() ? text.value() : std::string();
}

using Members = std::vector<std::pair<std::string, std::string>>;

// List form of the theme. The second element must have exactly 12 entries; a list of 11 is refused
// in WorkbookKeys.
const std::string THEME = R"(["Plenk",[0,0,0,0,0,0,0,0,0,0,0,0],"Calibri","Calibri"])";
// List form of the calculation settings: mode, iterative, max_iterations, max_change,
// precision_as_displayed.
const std::string CALC = R"(["Automatic",false,100,0.001,false])";
const std::string PROPS = R"(["","","","","",""])";
// This has 16 elements although the full record has 24: fields past the sixteenth take defaults.
// With one element fewer, the read fails with length 15, as PrintSettings checks.
const std::string PRINT =
    R"(["Portrait","Letter",[0.7,0.7,0.75,0.75,0.3,0.3],null,null,null,100,null,false,false,false,false,"","",[],[]])";

// The sheet's 35 elements, in key order.
std::vector<std::string> sheet_elements(std::string name = "\"S\"") {
  // Elements are JSON text, not values, so name must bring its own quotes, as in "\"S\"". The
  // positions must match SHEET_KEYS, since sheet_members pairs the two by index.
  return {name, R"({"bands":{},"len":0})", "[]", "{}", "{}", "64", "20", "[]", "null", "null", "\"Visible\"",
          "true", "true", "false", "true", "false", "100", "[]", "[]", "[]", "null", "{}", "{}", "[]", "[]", "[]",
          "[]", "[]", "[]", "null", "[]", PRINT, "[0,0]", "[0,0]", "\"normal\""};
}

// The order is also that of the list form. A new sheet field needs an entry at the same position
// here and in sheet_elements.
const char* const SHEET_KEYS[] = {
    "name",          "cells",         "cell_pictures", "cols",         "rows",          "default_col_width",
    "default_row_height", "merges",   "freeze",        "tab_color",    "visibility",    "show_gridlines",
    "show_headings", "show_formulas", "show_zeros",    "right_to_left", "zoom",         "cond_formats",
    "validations",   "tables",        "autofilter",    "comments",     "hyperlinks",    "charts",
    "images",        "shapes",        "sparklines",    "slicers",      "pivots",        "protection",
    "edit_ranges",   "print",         "view_active",   "view_top_left", "view"};

// Builds the object form of the sheet from the same elements as the list form, so tests of the two
// start from equal data.
Members sheet_members() {
  Members m;
  const auto e = sheet_elements();
  for (std::size_t i = 0; i < e.size(); ++i) m.emplace_back(SHEET_KEYS[i], e[i]);
  return m;
}

// Joins members in the order given and does no escaping. Values go in as raw JSON, and a repeated
// key is written twice, which lets a test build documents that the reader must refuse.
std::string object(const Members& members) {
  std::string s = "{";
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i > 0) s += ", ";
    s += "\"" + members[i].first + "\": " + members[i].second;
  }
  return s + "}";
}

// Writes the first n elements as a list, so a test can cut a record short. n must not exceed the
// number of elements.
std::string array(const std::vector<std::string>& elements, std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += (i > 0 ? "," : "") + elements[i];
  return s + "]";
}

// Works on its own copy, so the shared base list stays whole. A key that isn't present is passed
// over without complaint, and a misspelt one would leave the document unchanged.
Members without(Members m, std::initializer_list<std::string_view> keys) {
  for (auto k : keys) std::erase_if(m, [&](const auto& p) { return p.first == k; });
  return m;
}

// Replaces the value where the key already stands, or adds the pair at the end. It can't introduce
// a duplicate key; tests that need one insert it into the finished text.
Members with(Members m, std::string key, std::string value) {
  for (auto& p : m) {
    if (p.first == key) {
      p.second = value;
      return m;
    }
  }
  m.emplace_back(std::move(key), std::move(value));
  return m;
}

// A workbook with the required keys and none of the optional ones: vba_project, structure_password
// and csv_delimiter are absent. The sheets argument is a complete JSON list, brackets included.
Members workbook_members(std::string sheets = "[" + object(sheet_members()) + "]") {
  return {{"sheets", std::move(sheets)}, {"names", "[]"}, {"styles", R"({"styles":[]})"}, {"theme", THEME},
          {"date_system", "\"D1900\""},  {"calc", CALC},  {"active_sheet", "0"},          {"props", PROPS},
          {"protected_structure", "false"}, {"custom_lists", "[]"}, {"cell_styles", "[]"}};
}

std::string sheet_error(const std::string& text) { return error_of<Sheet>(text, read_sheet_json); }
Sheet sheet_ok(const std::string& text) { return read_ok<Sheet>(text, read_sheet_json); }

// Gives the bare message of the raw reader, so a case needn't state where in the text the error
// was found.
std::string workbook_error(const std::string& text) {
  auto r = read_workbook_json_raw(text);
  if (r.ok()) return "";
  // The cut is made at the last " at line ", so the same words inside a quoted value wouldn't end
  // the message early. If there is no position, rfind gives npos and substr keeps the whole
  // message.
  return r.error().substr(0, r.error().rfind(" at line "));
}

TEST(JsonWorkbook, NewWorkbookRoundTrips) {
  const std::string a = text_of(new_workbook());
  auto read = read_workbook_json(a);
  ASSERT_TRUE(read.ok()) << read.error();
  // Texts are compared, not workbooks, so a difference in key order or number form also counts.
  EXPECT_EQ(text_of(read.value()), a);
  // Optional keys are treated in two ways when unset: structure_password and csv_delimiter are
  // left out, while vba_project is written as null.
  EXPECT_EQ(a.find("structure_password"), std::string::npos);
  EXPECT_EQ(a.find("csv_delimiter"), std::string::npos);
  EXPECT_NE(a.find("\"vba_project\": null"), std::string::npos);
  EXPECT_NE(a.find("\"max_change\": 0.001"), std::string::npos);
  // The text ends with the closing brace, without a line break after it.
  EXPECT_EQ(a.back(), '}');
}

TEST(JsonWorkbook, WorkbookKeys) {
  struct Case {
    Members members;
    std::string error;
  };
  const Members base = workbook_members();
  // When several keys are missing, the first in key order is named: without both "sheets" and
  // "names", the message is about `sheets`. Unknown keys are skipped whatever they contain, and
  // "structure_password x" counts as one of them. Keys that take a byte stop at 255, so 256 is
  // refused.
  const Case cases[] = {
      {base, ""},
      {with(base, "version", "{\"x\": [1, 2]}"), ""},
      {without(base, {"sheets", "names"}), "missing field `sheets`"},
      {without(base, {"cell_styles"}), "missing field `cell_styles`"},
      {without(base, {"custom_lists"}), "missing field `custom_lists`"},
      {with(with(base, "structure_password", "null"), "structure_password x", "1"), ""},
      {with(base, "csv_delimiter", "59"), ""},
      {with(base, "csv_delimiter", "256"), "invalid value: integer `256`, expected u8"},
      {with(base, "csv_delimiter", "\";\""), "invalid type: string \";\", expected u8"},
      {with(base, "date_system", "\"D1901\""), "unknown variant `D1901`, expected `D1900` or `D1904`"},
      {with(base, "date_system", "{\"D1904\": null}"), ""},
      {with(base, "date_system", "1904"), "expected value"},
      {with(base, "active_sheet", "-1"), "invalid value: integer `-1`, expected usize"},
      {with(base, "vba_project", "\"\""), ""},
      {with(base, "vba_project", "\"ab*c\""), "invalid base64"},
      {with(base, "props", R"({"title": "", "subject": "", "author": "", "company": "", "description": ""})"),
       "missing field `keywords`"},
      {with(base, "props", R"({"title": "", "subject": "", "author": "", "company": "", "keywords": "", "description": "", "category": "x"})"),
       ""},
      {with(base, "theme", R"(["Slate",[0,0,0,0,0,0,0,0,0,0,0],"a","b"])"),
       "invalid length 11, expected an array of length 12"},
      {with(base, "theme", R"(["Slate",{},"a","b"])"), "invalid type: map, expected an array of length 12"},
      {with(base, "cell_styles", R"([["Good"]])"), "invalid length 1, expected a tuple of size 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(workbook_error(object(c.members)), c.error) << object(c.members);
  // A second structure_password after a null one is a duplicate.
  std::string dup = object(with(base, "structure_password", "null"));
  // size() - 1 is the position of the closing brace, so the second member lands just inside the
  // object. with() would have replaced the first one.
  dup.insert(dup.size() - 1, ", \"structure_password\": null");
  // A null still counts as having seen the key, so the duplicate check can't rest on whether the
  // field holds a value.
  EXPECT_EQ(workbook_error(dup), "duplicate field `structure_password`");

  // The table above checks errors alone; this part looks at what the optional keys leave in the
  // workbook.
  auto wb = read_workbook_json(object(with(with(base, "vba_project", "\"\""), "csv_delimiter", "59")));
  ASSERT_TRUE(wb.ok()) << wb.error();
  ASSERT_TRUE(wb->vba_project.has_value());
  // An empty string means a project that is present with zero bytes, which differs from null.
  EXPECT_TRUE(wb->vba_project->empty());
  EXPECT_EQ(wb->csv_delimiter, std::optional<std::uint8_t>(59));
  const std::string back = text_of(wb.value());
  // Written as an empty string, not null, so the difference survives a save.
  EXPECT_NE(back.find("\"vba_project\": \"\""), std::string::npos);
  EXPECT_NE(back.find("\"csv_delimiter\": 59"), std::string::npos);
}

TEST(JsonWorkbook, FinishingSteps) {
  // An empty sheet list opens as a new workbook; the file's names and properties are gone.
  Members m = workbook_members("[]");
  // The names and the title are filled in on purpose, so that their absence below shows they were
  // dropped and not merely empty from the start.
  m = with(m, "names", R"([{"name": "x", "formula": "1", "comment": "", "hidden": false}])");
  m = with(m, "props", R"(["T","","","","",""])");
  auto wb = read_workbook_json(object(m));
  ASSERT_TRUE(wb.ok()) << wb.error();
  EXPECT_EQ(wb->sheets.size(), 1u);
  // The sheet list was empty, so this name can come only from the replacement workbook.
  EXPECT_EQ(wb->sheets[0]->name, "Sheet1");
  EXPECT_TRUE(wb->names->empty());
  EXPECT_EQ(wb->props.title, "");
  // An active sheet past the end opens the first; the style index is rebuilt.
  Members two = workbook_members("[" + object(sheet_members()) + ", " + array(sheet_elements("\"T\""), 35) + "]");
  // Two sheets have indices 0 and 1, so 7 points past the end.
  two = with(two, "active_sheet", "7");
  // One style goes in, and the index is not part of the text. It must therefore have one entry
  // after the read.
  two = with(two, "styles", "{\"styles\": [" + written(default_style(), write_style_json) + "]}");
  auto read = read_workbook_json(object(two));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->active_sheet, 0u);
  // The second sheet was given in list form beside one in object form; both work in the same
  // document.
  EXPECT_EQ(read->sheets[1]->name, "T");
  EXPECT_EQ(read->styles->index.size(), 1u);
  // The error the open command shows.
  auto bad = read_workbook_json("{}");
  ASSERT_FALSE(bad.ok());
  // The opening reader puts its own phrase before the raw message and keeps the position. In "{}"
  // the missing key is noticed at the closing brace, which is column 2.
  EXPECT_EQ(bad.error(), "not a Quorvel JSON workbook: missing field `sheets` at line 1 column 2");
}

TEST(JsonWorkbook, SheetKeys) {
  const Members base = sheet_members();
  // These nine keys may be absent from the object form, and the sheet still reads.
  const Sheet minimal = sheet_ok(object(without(base, {"view", "slicers", "pivots", "edit_ranges", "cell_pictures",
                                                       "freeze", "tab_color", "autofilter", "protection"})));
  EXPECT_EQ(minimal.view, SheetView::normal);
  EXPECT_FALSE(minimal.freeze.has_value());
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<std::string> e = sheet_elements();
  std::string twice_zoom = object(base);
  // Inserted before the closing brace as text, because with() would overwrite the first "zoom".
  twice_zoom.insert(twice_zoom.size() - 1, ", \"zoom\": 100");
  // List lengths show which fields may be left off the end. 34 elements read because "view" has a
  // default; 33 fail because "view_top_left" has none. With 27, the reader supplies defaults for
  // slicers and pivots, reaches 29, and stops at "protection", so the message says 29 and not 27.
  // The object form does allow "protection" to be absent. Keys are case-sensitive: "Zoom" is
  // skipped as unknown, and `zoom` is then missing.
  const Case cases[] = {
      {object(without(base, {"zoom", "cells"})), "missing field `cells`"},
      {twice_zoom, "duplicate field `zoom`"},
      {object(with(base, "selection", "[{\"a\": 1}]")), ""},
      {object(with(without(base, {"zoom"}), "Zoom", "100")), "missing field `zoom`"},
      {object(with(base, "visibility", "{\"VeryHidden\": null}")), ""},
      {object(with(base, "visibility", "\"veryHidden\"")),
       "unknown variant `veryHidden`, expected one of `Visible`, `Hidden`, `VeryHidden`"},
      {object(with(base, "view", "\"Normal\"")),
       "unknown variant `Normal`, expected one of `normal`, `pageLayout`, `pageBreakPreview`"},
      {object(with(base, "zoom", "100.0")), "invalid type: floating point `100.0`, expected u16"},
      {object(with(base, "zoom", "65536")), "invalid value: integer `65536`, expected u16"},
      {object(with(base, "zoom", "\"100\"")), "invalid type: string \"100\", expected u16"},
      {object(with(base, "slicers", "null")), "invalid type: null, expected a sequence"},
      {object(with(base, "merges", "null")), "invalid type: null, expected a sequence"},
      {object(with(base, "freeze", "[1]")), "invalid length 1, expected a tuple of size 2"},
      {object(with(base, "freeze", "[1, 2, 3]")), "trailing characters"},
      {object(with(base, "edit_ranges", "null")), "invalid type: null, expected a sequence"},
      {object(with(base, "rows", R"({"1048576": {"hidden": false, "outline": 0, "collapsed": false}})")),
       "invalid value: row `1048576`, expected a row from 0 to 1048575"},
      {object(with(base, "cols", R"({"16384": {"hidden": false, "outline": 0, "collapsed": false}})")),
       "invalid value: column `16384`, expected a column from 0 to 16383"},
      {object(with(base, "rows", R"({"x": {}})")), "invalid value: expected key to be a number in quotes"},
      {object(with(base, "rows", R"({"-1": {}})")), "invalid value: integer `-1`, expected u32"},
      {object(with(base, "rows", R"({"1": {"outline": 0, "collapsed": false}})")), "missing field `hidden`"},
      {object(with(base, "rows", R"({"1": [null, false, 0]})")),
       "invalid length 3, expected struct LineInfo with 6 elements"},
      {object(with(base, "tables", "[{}]")), "missing field `id`"},
      {"\"S\"", "invalid type: string \"S\", expected struct Sheet"},
      {array(e, 34), ""},
      {array(e, 35), ""},
      {array(e, 33), "invalid length 33, expected struct Sheet with 35 elements"},
      {array(e, 27), "invalid length 29, expected struct Sheet with 35 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(sheet_error(c.text), c.error) << c.text;
}

TEST(JsonWorkbook, SheetValuesRoundTrip) {
  Members m = sheet_members();
  // No "custom" key is given, so the check below sees its default, false.
  m = with(m, "cols", R"({"2": {"size": 120.5, "hidden": false, "outline": 1, "collapsed": false, "style": null}})");
  // Row 7 appears twice with different contents, and the later entry must win. Its size of 9000 is
  // also beyond the limit, so the same row tests the clamp to 546.
  m = with(m, "rows", R"({"7": {"size": 1, "hidden": true, "outline": 0, "collapsed": false}, "7": {"size": 9000, "hidden": false, "outline": 2, "collapsed": true, "style": 3, "custom": true}})");
  // Zero rows and zero columns is still a value. It must stay distinct from null, which means no
  // freeze.
  m = with(m, "freeze", "[0, 0]");
  m = with(m, "tab_color", R"({"Theme": [4, -250]})");
  // The corners are reversed, and each is written in a different form: an object for the start, a
  // list for the end.
  m = with(m, "merges", R"([{"start": {"row": 5, "col": 5}, "end": [1, 1]}])");
  // The JSON escape puts a line break inside the base64 text. The decoder must skip it: the eight
  // remaining characters give the six bytes expected below.
  const std::string picture = R"({"data": "iVBO\nRw0K", "mime": "image/png", "alt": ""})";
  // Pictures are a list of pairs of cell and picture, not an object. Cell (1, 1) appears twice, so
  // four pairs leave three entries.
  m = with(m, "cell_pictures", "[[[4, 0], " + picture + "], [[1, 1], [\"\", \"a\", \"\"]], [{\"row\": 0, \"col\": 2}, " +
                                   picture + "], [[1, 1], [\"AAAA\", \"b\", \"x\"]]]");
  // The keys are cell names, A2 for row 1, column 0 and B1 for row 0, column 1. B1 uses the list
  // form and stops before "dates", which then defaults to empty.
  m = with(m, "comments", R"({"A2": {"author": "a", "text": "t", "replies": [["b", "r"]], "threaded": true, "resolved": false, "visible": false, "dates": []}, "B1": ["a", "t", [], false, false, true]})");
  m = with(m, "hyperlinks", R"({"C3": ["https://x", null]})");
  const Sheet s = sheet_ok(object(m));
  const LineInfo* col = s.cols.lookup(2);
  // lookup gives a null pointer for a line with no entry, so this has to hold before the fields
  // are read.
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->size, std::optional<float>(120.5f));
  EXPECT_EQ(col->outline, 1);
  EXPECT_FALSE(col->custom);
  const LineInfo* row = s.rows.lookup(7);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->size, std::optional<float>(546.0f));  // row heights are clamped to what a sheet can show
  EXPECT_EQ(row->style, std::optional<std::uint32_t>(3));
  // The extra parentheses keep the macro from splitting its argument at the commas inside the
  // braces.
  EXPECT_EQ(s.freeze, (std::optional<std::pair<std::uint32_t, std::uint32_t>>({0, 0})));
  EXPECT_EQ(s.tab_color, std::optional<Color>(Color::from_theme(4, -250)));
  ASSERT_EQ(s.merges.size(), 1u);
  EXPECT_EQ(s.merges[0], (core::RangeRef{{1, 1}, {5, 5}}));  // corners put in order
  ASSERT_EQ(s.cell_pictures.size(), 3u);
  // Entries are kept by row, then column: (0, 2), (1, 1), (4, 0), whatever the order in the text.
  EXPECT_EQ(s.cell_pictures.begin()->first, (core::CellRef{0, 2}));
  EXPECT_EQ(s.cell_pictures.lookup(core::CellRef{1, 1})->get()->mime, "b");  // the later pair wins
  EXPECT_EQ(s.cell_pictures.lookup(core::CellRef{4, 0})->get()->data, (Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A}));
  ASSERT_EQ(s.comments.size(), 2u);
  EXPECT_EQ(s.comments.begin()->first, (core::CellRef{0, 1}));  // B1 before A2
  EXPECT_EQ(s.comments.lookup(core::CellRef{1, 0})->replies.size(), 1u);
  EXPECT_FALSE(s.hyperlinks.lookup(core::CellRef{2, 2})->tooltip.has_value());

  const std::string text = written(s, write_sheet_json);
  // "custom" was absent for the column but is written even when false.
  EXPECT_NE(text.find("\"custom\": false"), std::string::npos);
  // The writer follows cell order, not the alphabet, which would put "A2" before "B1".
  EXPECT_LT(text.find("\"B1\""), text.find("\"A2\""));
  // Both comments have no dates, one through an empty list and one through a missing element, and
  // in either case the key is left out.
  EXPECT_EQ(text.find("\"dates\""), std::string::npos);
  EXPECT_EQ(text.find("edit_ranges"), std::string::npos);
  // The stored pair of zeros is written as a list and not dropped as if it were unset.
  EXPECT_NE(text.find("\"freeze\": [\n"), std::string::npos);
  const Sheet again = sheet_ok(text);
  // After one read, clamping, sorting and defaults have been applied, so a second round must
  // change nothing.
  EXPECT_EQ(written(again, write_sheet_json), text);
}

TEST(JsonWorkbook, ProtectionAndPasswords) {
  // The eleven required switches, without braces, so that each case can put its own password
  // members in front.
  const std::string flags = R"("select_locked": true, "select_unlocked": true, "format_cells": false, "format_columns": false, "format_rows": false, "insert_columns": false, "insert_rows": false, "delete_columns": false, "delete_rows": false, "sort": false, "autofilter": false)";
  struct Case {
    std::string text;
    std::string error;
  };
  // The same eleven values for the list form, where two elements for password_hash and password
  // come before them.
  const std::string eleven = "true,true,false,false,false,false,false,false,false,false,false";
  // An empty list reports length 2, not 0: the two password elements take defaults before the
  // first required switch is missed. Numbers are tested at their edges, with 18446744073709551615
  // accepted as a u64, and 65535 accepted but 65536 refused as a u16. The message for a bare
  // variant name tells what that variant needs: a value for Legacy, fields for Iterated. "not
  // base64!" is accepted, so the hash is kept as text and not decoded at this point.
  const Case cases[] = {
      {"{" + flags + "}", ""},
      {R"({"select_locked": true, "format_cells": false, "format_columns": false, "format_rows": false, "insert_columns": false, "insert_rows": false, "delete_columns": false, "delete_rows": false, "autofilter": false})",
       "missing field `select_unlocked`"},
      {R"({"password": null, "password": null, )" + flags + "}", "duplicate field `password`"},
      {"[null,null," + eleven + "]", ""},
      {"[null,null," + eleven.substr(0, eleven.rfind(',')) + "]",
       "invalid length 12, expected struct SheetProtection with 13 elements"},
      {"[]", "invalid length 2, expected struct SheetProtection with 13 elements"},
      {R"({"password_hash": 18446744073709551615, )" + flags + "}", ""},
      {R"({"password_hash": -1, )" + flags + "}", "invalid value: integer `-1`, expected u64"},
      {R"({"password_hash": 1.5, )" + flags + "}", "invalid type: floating point `1.5`, expected u64"},
      {R"({"password": {"Legacy": 65535}, )" + flags + "}", ""},
      {R"({"password": {"Legacy": 65536}, )" + flags + "}", "invalid value: integer `65536`, expected u16"},
      {R"({"password": "Legacy", )" + flags + "}", "invalid type: unit variant, expected newtype variant"},
      {R"({"password": "Iterated", )" + flags + "}", "invalid type: unit variant, expected struct variant"},
      {R"({"password": {"Plain": 1}, )" + flags + "}", "unknown variant `Plain`, expected `Legacy` or `Iterated`"},
      {R"({"password": {"Legacy": 1, "x": 2}, )" + flags + "}", "expected value"},
      {R"({"password": 7, )" + flags + "}", "expected value"},
      {R"({"password": {}, )" + flags + "}", "expected value"},
      {R"({"password": {"Iterated": ["SHA-512", "not base64!", "c2FsdA==", 100000]}, )" + flags + "}", ""},
      {R"({"password": {"Iterated": ["SHA-512", "a", "b"]}, )" + flags + "}",
       "invalid length 3, expected struct variant PasswordHash::Iterated with 4 elements"},
      {R"({"password": {"Iterated": {"algorithm": "SHA-512", "hash": "a", "Salt": "b", "spin_count": 1}}, )" + flags +
           "}",
       "missing field `salt`"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of<SheetProtection>(c.text, read_sheet_protection_json), c.error) << c.text;

  // "Password" with a capital is an unknown key and is skipped; it neither counts as a duplicate
  // nor replaces the real one.
  const auto p = read_ok<SheetProtection>(
      R"({"password": {"Iterated": ["SHA-512", "not base64!", "c2FsdA==", 100000]}, "Password": 1, )" + flags + "}",
      read_sheet_protection_json);
  const std::string text = written(p, write_sheet_protection_json);
  // The password came in as a list, and the writer turns it into an object with named fields.
  EXPECT_NE(text.find("\"algorithm\": \"SHA-512\""), std::string::npos);
  EXPECT_NE(text.find("not base64!"), std::string::npos);
  // An unset password_hash is left out of the text, not written as null.
  EXPECT_EQ(text.find("password_hash"), std::string::npos);
  EXPECT_EQ(read_ok<SheetProtection>(text, read_sheet_protection_json), p);

  // In list form the password element must be there, even if null: two elements fail, while the
  // three-element list at the end of this test reads. In object form the key may be absent, as the
  // next read shows.
  EXPECT_EQ(error_of<EditRange>(R"(["t", []])", read_edit_range_json),
            "invalid length 2, expected struct EditRange with 4 elements");
  const auto range = read_ok<EditRange>(R"({"title": "t", "ranges": [[[0, 0], [1, 1]]]})", read_edit_range_json);
  const std::string range_text = written(range, write_edit_range_json);
  // An unset password is written as null, but an unset security_descriptor is left out altogether.
  EXPECT_NE(range_text.find("\"password\": null"), std::string::npos);
  EXPECT_EQ(range_text.find("security_descriptor"), std::string::npos);
  EXPECT_EQ(read_ok<EditRange>(R"(["t", [], null])", read_edit_range_json).password, std::nullopt);
}

TEST(JsonWorkbook, NamesCommentsAndLinks) {
  struct Case {
    std::string text;
    std::string error;
  };
  // "scope" may be a number, null or absent in an object, but the list form has to fill all five
  // places. When given, it must be a whole number from zero up; 1.0 and "1" are refused for their
  // type, -1 for its value.
  const Case names[] = {
      {R"({"name": "x", "scope": 0, "formula": "1", "comment": "", "hidden": false})", ""},
      {R"({"name": "x", "formula": "1", "comment": "", "hidden": false})", ""},
      {R"(["x", null, "1", "", true])", ""},
      {R"({"name": "x", "formula": "1", "hidden": false})", "missing field `comment`"},
      {R"({"name": "x", "formula": "1", "comment": ""})", "missing field `hidden`"},
      {R"({"name": "x", "scope": -1, "formula": "1", "comment": "", "hidden": false})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"name": "x", "scope": 1.0, "formula": "1", "comment": "", "hidden": false})",
       "invalid type: floating point `1.0`, expected usize"},
      {R"({"name": "x", "scope": "1", "formula": "1", "comment": "", "hidden": false})",
       "invalid type: string \"1\", expected usize"},
      {R"(["x", null, "1", ""])", "invalid length 4, expected struct DefinedName with 5 elements"},
  };
  for (const Case& c : names) EXPECT_EQ(error_of<DefinedName>(c.text, read_defined_name_json), c.error) << c.text;
  const auto name = read_ok<DefinedName>(R"({"name": "x", "scope": null, "formula": "1", "comment": "", "hidden": false})",
                                         read_defined_name_json);
  // A name without a scope still writes the key, so its text has the same keys as one with a
  // scope.
  EXPECT_NE(written(name, write_defined_name_json).find("\"scope\": null"), std::string::npos);

  // A reply is a pair. One element too few gives a length error, while one too many gives
  // "trailing characters", because the reader expects the list to close there. In the comment's
  // own list form, "visible" in sixth place is required and "dates" in seventh is optional: five
  // elements fail, seven read.
  const Case comments[] = {
      {R"({"author": "a", "text": "t", "threaded": false, "resolved": false, "visible": false})",
       "missing field `replies`"},
      {R"({"author": "a", "text": "t", "replies": [], "threaded": false, "visible": false})",
       "missing field `resolved`"},
      {R"({"author": "a", "text": "t", "replies": [["b"]], "threaded": false, "resolved": false, "visible": false})",
       "invalid length 1, expected a tuple of size 2"},
      {R"({"author": "a", "text": "t", "replies": [["b", "c", "d"]], "threaded": false, "resolved": false, "visible": false})",
       "trailing characters"},
      {R"({"author": "a", "text": "t", "replies": [{}], "threaded": false, "resolved": false, "visible": false})",
       "invalid type: map, expected a tuple of size 2"},
      {R"(["a", "t", [], false, false])", "invalid length 5, expected struct Comment with 7 elements"},
      {R"(["a", "t", [], false, false, false, ["d"]])", ""},
  };
  for (const Case& c : comments) EXPECT_EQ(error_of<Comment>(c.text, read_comment_json), c.error) << c.text;

  // The list form needs a tooltip element, though the object form reads with just a target, as
  // below.
  EXPECT_EQ(error_of<Hyperlink>(R"(["x"])", read_hyperlink_json),
            "invalid length 1, expected struct Hyperlink with 3 elements");
  EXPECT_EQ(error_of<Hyperlink>(R"({"tooltip": "t"})", read_hyperlink_json), "missing field `target`");
  const auto link = read_ok<Hyperlink>(R"({"target": "x"})", read_hyperlink_json);
  // Without the key, "external" is false, and the writer then states it explicitly.
  EXPECT_FALSE(link.external);
  const std::string link_text = written(link, write_hyperlink_json);
  EXPECT_NE(link_text.find("\"tooltip\": null"), std::string::npos);
  EXPECT_NE(link_text.find("\"external\": false"), std::string::npos);
}

TEST(JsonWorkbook, SavesThatCouldNotBeOpenedAgainAreRefused) {
  // A number that is not finite reopens as #NUM!; float fields that cannot hold null get defaults.
  Workbook wb = new_workbook();
  Sheet* sheet = sheet_mut(wb, 0);
  // Two cells are used because NaN and infinity are separate cases for the writer, yet both have
  // to come back as the same error.
  store_set_cell(sheet->cells, 0, 0, Cell{core::Value::number(std::nan("")), nullptr, 0});
  store_set_cell(sheet->cells, 0, 1, Cell{core::Value::number(-std::numeric_limits<double>::infinity()), nullptr, 0});
  sheet->default_col_width = std::numeric_limits<float>::infinity();
  // The third margin is chosen so that its default can be recognised: the first two margins
  // default to other values than 0.75 in PRINT as well.
  sheet->print.margins[2] = std::nanf("");
  wb.calc.max_change = std::nan("");
  Style odd = default_style();
  odd.font.size = std::numeric_limits<float>::infinity();
  // Added directly at the end of the list, so it takes place 1 after the default style; the check
  // below reads it there.
  wb.styles.mut().styles.push_back(odd);
  // text_of also proves that the save is accepted: these numbers are replaced, not refused.
  auto reopened = read_workbook_json(text_of(wb));
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  const CellStore& cells = reopened->sheets[0]->cells;
  EXPECT_EQ(get_cell(cells, 0, 0)->value, core::Value::error(core::ErrorKind::Num));
  EXPECT_EQ(get_cell(cells, 0, 1)->value, core::Value::error(core::ErrorKind::Num));
  // Infinity isn't clamped to a largest width; the field goes back to the default.
  EXPECT_EQ(reopened->sheets[0]->default_col_width, 64.0f);
  EXPECT_EQ(reopened->sheets[0]->print.margins[2], 0.75f);
  EXPECT_EQ(reopened->calc.max_change, 0.001);
  EXPECT_EQ(reopened->styles->styles[1].font.size, 11.0f);

  // Too large to open again.
  Workbook big = new_workbook();
  // The text alone is 134217728 + 1048576 = 135266304 bytes, so the limit is passed whatever the
  // rest of the workbook adds.
  std::string text(MAX_JSON_WORKBOOK_BYTES + (1u << 20), 'x');
  // The string is moved, which spares a second copy of well over a hundred megabytes.
  store_set_cell(sheet_mut(big, 0)->cells, 0, 0, Cell{core::text_value_owned(std::move(text)), nullptr, 0});
  auto refused = write_workbook_json(big);
  ASSERT_FALSE(refused.ok());
  // The 26 characters are the fixed words plus the first four digits of the size. The rest of the
  // workbook may grow by about 33,000 bytes before those digits change.
  EXPECT_EQ(refused.error().substr(0, 26), "the workbook would be 1352");
  EXPECT_NE(refused.error().find("bytes as JSON, more than the 134217728 bytes that can be opened again"),
            std::string::npos);

  // Nested deeper than the reader takes.
  core::Value deep = core::Value::number(1);
  // Every round wraps the previous value in a new 1 × 1 array, so the nesting grows by at least
  // one level each time and 2000 rounds go far past the limit of 127. The sizes stay valid, which
  // leaves depth as the reason for refusal.
  for (int i = 0; i < 2000; ++i) {
    deep = core::Value::array(std::make_shared<const core::Array>(core::Array{1, 1, {deep}}));
  }
  Workbook nested = new_workbook();
  store_set_cell(sheet_mut(nested, 0)->cells, 0, 0, Cell{deep, nullptr, 0});
  auto too_deep = write_workbook_json(nested);
  ASSERT_FALSE(too_deep.ok());
  EXPECT_NE(too_deep.error().find("more than the 127 that can be opened again"), std::string::npos);

  // More sheets than a workbook may hold.
  Workbook many = new_workbook();
  many.sheets.assign(MAX_JSON_SHEETS + 1, many.sheets[0]);
  // The writer applies the same sheet limit as the reader, so such a workbook is turned down when
  // saved and not when it is next opened.
  EXPECT_FALSE(write_workbook_json(many).ok());
  // One sheet here and MAX_JSON_SHEETS more in the loop make 10001, one above the limit. The list
  // form keeps this text shorter than objects would.
  std::string over = "[" + array(sheet_elements(), 35);
  for (std::size_t i = 0; i < MAX_JSON_SHEETS; ++i) over += "," + array(sheet_elements(), 35);
  over += "]";
  EXPECT_EQ(workbook_error(object(workbook_members(over))), "invalid length 10001, expected at most 10000 sheets");
}

TEST(JsonWorkbook, FullWorkbookRoundTrips) {
  Workbook wb = new_workbook();
  // The second sheet makes the active_sheet of 1 set further down a valid index; past the end, it
  // would come back as 0 and the texts would differ.
  wb.sheets.push_back(share_sheet(new_sheet("Two")));
  Sheet* s = sheet_mut(wb, 0);
  // Holds a non-ASCII letter, quotes and a line break, so both escaping and plain UTF-8 have to
  // survive.
  store_set_cell(s->cells, 0, 0, Cell{core::text_value("héllo \"q\"\n"), nullptr, 0});
  // Style 1 is the bold style interned below, which takes the place after the default style. The
  // formula's leading "=" is not part of its stored text, as the check for "A1*2" shows.
  store_set_cell(s->cells, 130, 3, Cell{core::Value::number(0.1), share_formula(formula_from_text("=A1*2")), 1});
  Formula array_formula;
  array_formula.text = "{1,2}";
  // The formula covers two cells, (5, 0) and (5, 1), but is stored on the first alone.
  array_formula.array = core::RangeRef{{5, 0}, {5, 1}};
  store_set_cell(s->cells, 5, 0, Cell{core::Value::number(1), share_formula(array_formula), 0});
  // Uses the last column a sheet accepts, 16383, to test the upper edge.
  store_set_cell(s->cells, 2000, 16383, Cell{core::Value::boolean(true), nullptr, 0});
  // An empty value with a style is still a stored cell. It is one of the five counted after the
  // read.
  store_set_cell(s->cells, 7, 7, Cell{core::Value(), nullptr, 1});
  s->comments.insert_or_assign(core::CellRef{0, 0}, Comment{"a", "t", {{"b", "r"}}, true, false, true, {"2024"}});
  s->hyperlinks.insert_or_assign(core::CellRef{3, 3}, Hyperlink{"#Two!A1", "tip", false});
  // The optional record has to exist before its password can be set on the next line.
  s->protection = SheetProtection{};
  s->protection->password = hash_password("pw", Bytes(16, 7));
  s->edit_ranges.push_back(EditRange{"Edit", {{{0, 0}, {3, 3}}}, PasswordHash{PasswordHash::Legacy{0xCAFE}}, "sd"});
  s->print.print_area = core::RangeRef{{0, 0}, {9, 9}};
  s->print.title_rows = std::pair<std::uint32_t, std::uint32_t>{0, 1};
  s->print.row_breaks = {10, 20};
  s->zoom = 85;
  s->view = SheetView::pageLayout;
  Style bold = default_style();
  bold.font.bold = true;
  bold.font.color = Color::from_rgb(0xFF0000);
  bold.set_num_fmt("0.00%");
  // Interned after the cell that uses index 1 was stored. The order doesn't matter here because
  // the cell holds just the number, but the style has to be in place before the save.
  intern_style(wb.styles.mut(), bold);
  wb.names.push_back(DefinedName{"Rate", 0, "Sheet1!$A$1", "c", false});
  wb.custom_lists = std::vector<std::vector<std::string>>{{"a", "b"}};
  wb.cell_styles = std::vector<std::pair<std::string, Style>>{{"Good", bold}};
  wb.structure_password = PasswordHash{PasswordHash::Legacy{1}};
  wb.protected_structure = true;
  wb.vba_project = Bytes{1, 2, 3};
  wb.date_system = DateSystem::D1904;
  wb.props.title = "Title";
  wb.active_sheet = 1;
  const std::string a = text_of(wb);
  auto read = read_workbook_json(a);
  ASSERT_TRUE(read.ok()) << read.error();
  // This comparison covers the fields that have no check of their own below, such as the
  // properties, the date system and the project bytes.
  EXPECT_EQ(text_of(read.value()), a);
  EXPECT_EQ(read->sheets[0]->cells.len(), 5u);
  EXPECT_EQ(get_cell(read->sheets[0]->cells, 130, 3)->formula->text, "A1*2");
  EXPECT_EQ(read->names.get(), wb.names.get());
  EXPECT_EQ(read->sheets[0]->protection, s->protection);
  EXPECT_EQ(read->sheets[0]->edit_ranges, s->edit_ranges);
  EXPECT_EQ(read->sheets[0]->print, s->print);
  EXPECT_EQ(read->styles.get(), wb.styles.get());
  // The row number is written in quotes, as JSON keys must be, and it is the same zero-based index
  // that was passed to store_set_cell.
  EXPECT_NE(a.find("\"130\""), std::string::npos);
}

TEST(JsonWorkbook, PrintSettings) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The end of an object, closing brace included. It already contains "row_breaks", so a case that
  // adds that key in front creates a duplicate.
  const std::string tail = R"("scale": 100, "gridlines": false, "headings": false, "center_h": false, "center_v": false, "header": "", "footer": "", "row_breaks": [], "col_breaks": []})";
  // A margin list that is too short gives a length error, and one that is too long gives "trailing
  // characters". The last case cuts PRINT at its final ",[]", leaving 15 elements; the message
  // names the full 24, although 16 are enough.
  const Case cases[] = {
      {PRINT, ""},
      {R"({"orientation": "Landscape", "paper": "A4", "margins": [1, 1, 1, 1, 0.5, 0.5], )" + tail, ""},
      {R"({"orientation": "landscape", "paper": "A4", "margins": [1, 1, 1, 1, 0.5, 0.5], )" + tail,
       "unknown variant `landscape`, expected `Portrait` or `Landscape`"},
      {R"({"orientation": "Portrait", "paper": "A4", "margins": [1, 1, 1, 1, 0.5], )" + tail,
       "invalid length 5, expected an array of length 6"},
      {R"({"orientation": "Portrait", "paper": "A4", "margins": [1, 1, 1, 1, 0.5, 0.5, 1], )" + tail,
       "trailing characters"},
      {R"({"orientation": "Portrait", "paper": "A4", "margins": [1, 1, 1, 1, 0.5, null], )" + tail,
       "invalid type: null, expected f32"},
      {R"({"orientation": "Portrait", "margins": [1, 1, 1, 1, 0.5, 0.5], )" + tail, "missing field `paper`"},
      {R"({"orientation": "Portrait", "paper": "A4", "margins": [1, 1, 1, 1, 0.5, 0.5], "fit_to": [1, 70000], )" + tail,
       "invalid value: integer `70000`, expected u16"},
      {R"({"orientation": "Portrait", "paper": "A4", "margins": [1, 1, 1, 1, 0.5, 0.5], "row_breaks": [1], )" + tail,
       "duplicate field `row_breaks`"},
      {PRINT.substr(0, PRINT.rfind(",[]")) + "]", "invalid length 15, expected struct PrintSettings with 24 elements"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of<PrintSettings>(c.text, read_print_settings_json), c.error) << c.text;
  // Fields past the sixteenth default; the whole record round-trips.
  const auto p = read_ok<PrintSettings>(
      R"({"orientation": "Landscape", "paper": "A4", "margins": [1, 1, 1, 1, 0.5, 0.5], "print_area": [[3, 3], [0, 0]], "title_rows": [0, 1], "fit_to": [1, 0], "even_footer": "e", "hf_scale_with_doc": false, )" +
          tail,
      read_print_settings_json);
  // The corners were given as (3, 3) and (0, 0) and are put in order on reading, as for merged
  // ranges.
  EXPECT_EQ(p.print_area, (std::optional<core::RangeRef>(core::RangeRef{{0, 0}, {3, 3}})));
  EXPECT_EQ(p.fit_to, (std::optional<std::pair<std::uint16_t, std::uint16_t>>({1, 0})));
  // This key was absent, so its default is true; the next check shows that an explicit false isn't
  // overwritten by such a default.
  EXPECT_TRUE(p.hf_align_with_margins);
  EXPECT_FALSE(p.hf_scale_with_doc);
  EXPECT_EQ(read_ok<PrintSettings>(written(p, write_print_settings_json), read_print_settings_json), p);
}

// Writes styles with values out of range and checks what comes back. The limits must hold after a
// round trip, whichever side applies them.
TEST(JsonWorkbook, StyleValuesAreClamped) {
  Style style = default_style();
  style.font.size = 0.5f;
  style.align.indent = 255;
  // 200 is brought down to 90, while 255, tested further down, comes back unchanged. A plain upper
  // limit of 90 would therefore break that special value.
  style.align.rotation = 200;
  // The second number is limited to the range from -1000 to 1000: -3000 becomes -1000 here, and
  // 2000 becomes 1000 for the fill.
  style.font.color = Color::from_theme(4, -3000);
  style.fill.fg = Color::from_theme(1, 2000);
  Style read = read_ok<Style>(written(style, write_style_json), read_style_json);
  EXPECT_EQ(read.font.size, 1.0f);
  EXPECT_EQ(read.align.indent, 250);
  EXPECT_EQ(read.align.rotation, 90);
  EXPECT_EQ(read.font.color, Color::from_theme(4, -1000));
  EXPECT_EQ(read.fill.fg, Color::from_theme(1, 1000));
  // Large but finite, so it is clamped to 409. An infinite size falls back to the default of 11
  // instead.
  style.font.size = 1e30f;
  style.align.rotation = 255;
  read = read_ok<Style>(written(style, write_style_json), read_style_json);
  EXPECT_EQ(read.font.size, 409.0f);
  EXPECT_EQ(read.align.rotation, 255);
  // `Rgb` needs a value, so the bare name is refused by form; `auto` fails earlier, because names
  // are case-sensitive.
  EXPECT_EQ(error_of<Color>(R"("Rgb")", read_color_json), "invalid type: unit variant, expected newtype variant");
  EXPECT_EQ(error_of<Color>(R"({"Theme": [1]})", read_color_json),
            "invalid length 1, expected tuple variant Color::Theme with 2 elements");
  EXPECT_EQ(error_of<Color>(R"("auto")", read_color_json), "unknown variant `auto`, expected one of `Auto`, `Rgb`, `Theme`");
}

TEST(JsonWorkbook, DocPropsValue) {
  DocProps props;
  const JsonValue v = doc_props_to_value(props);
  std::vector<std::string> keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
  // The value's keys come out in alphabetical order, unlike the list form of the properties, where
  // the title is first. Six keys are present even for a record that was never filled in.
  EXPECT_EQ(keys, (std::vector<std::string>{"author", "company", "description", "keywords", "subject", "title"}));
}

}  // namespace
}  // namespace quorvel::model::json_workbook_test
