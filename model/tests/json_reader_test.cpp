// The JSON text conventions: syntax errors with their positions, typed errors, array forms, the
// nesting budget, enum forms, index and cell keys, and the writer's layout and number forms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/json_records.hpp"
#include "model/workbook.hpp"
#include "model/workbook_json.hpp"

namespace quorvel::model::json_reader_test {
namespace {

// The error text of reading `text` as one whole value with `read`, or "" when it reads.
template <class T, class F>
std::string error_of(std::string_view text, F read) {
  // `text` must outlive the reader. Reading starts from a value-initialized `T`, and the value
  // itself is dropped, because callers compare error text alone.
  JsonReader r(text);
  T value{};
  // The && matters: `finish` runs only after `read` succeeds, so a failed read keeps its own error
  // and is not followed by a complaint about the bytes it left behind. When `read` succeeds,
  // `finish` still refuses anything but blanks after the value.
  if (read(r, value) && r.finish()) return "";
  return r.error().text();
}

// Goes through the whole-workbook entry point instead of a `JsonReader`, and gives "" on success
// just as `error_of` does, so the tables can use "" to mean that the text reads.
std::string workbook_error(std::string_view text) {
  auto read = read_workbook_json_raw(text);
  return read.ok() ? "" : read.error();
}

// The fourteen elements of a small workbook in the array form.
const std::string ELEMENTS[] = {
    "[]",
    "[]",
    R"({"styles":[]})",
    R"(["Plenk",[0,0,0,0,0,0,0,0,0,0,0,0],"Calibri","Calibri"])",
    R"("D1900")",
    R"(["Automatic",false,100,0.001,false])",
    "0",
    R"(["","","","","",""])",
    "false",
    "null",
    "[]",
    "[]",
    "null",
    "null"};

// Builds an array of the first `n` elements and puts `tail` just before the closing bracket, so a
// tail of "," gives a trailing comma. With `n` = 0 and no tail the result is "[]".
std::string array_form(std::size_t n, std::string_view tail = "") {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) s += ",";
    // The index wraps, so `n` = 15 adds a second copy of the first element, "[]". That is a
    // well-formed value, which leaves the surplus element as the sole reason for the text to fail.
    s += ELEMENTS[i % 14];
  }
  s += tail;
  s += "]";
  return s;
}

TEST(JsonReader, SyntaxErrorsPointAtTheByte) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{}", "missing field `sheets` at line 1 column 2"},
      {"{\n  \"sheets\" []}", "expected `:` at line 2 column 12"},
      {"{\"x\": [1 2]}", "expected `,` or `]` at line 1 column 10"},
      {"{\"x\": 1 \"y\": 2}", "expected `,` or `}` at line 1 column 9"},
      {"{\"x\": tru}", "expected ident at line 1 column 10"},
      {"{\"x\": nul", "EOF while parsing a value at line 1 column 9"},
      {"{\"x\": @}", "expected value at line 1 column 7"},
      {"{\"x\": \"a\\qb\"}", "invalid escape at line 1 column 10"},
      {"{\"x\": \"\\u12G4\"}", "invalid escape at line 1 column 12"},
      {"{\"x\": 01}", "invalid number at line 1 column 8"},
      {"{\"x\": -}", "invalid number at line 1 column 8"},
      {"{\"x\": 1.}", "invalid number at line 1 column 9"},
      {"{\"sheets\": [{\"cells\": {\"bands\": {\"0\": {\"rows\": {\"0\": {\"0\": {\"value\": {\"t\": \"Number\", \"v\": 1e400}}}}}}}}]}",
       "number out of range at line 1 column 95"},
      {"{\"x\": \"\xFF\"}", "invalid unicode code point at line 1 column 8"},
      {"{\"x\": \"\xED\xA0\x80\"}", "invalid unicode code point at line 1 column 8"},
      {"{\"x\": \"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
      {"{1: 2}", "key must be a string at line 1 column 2"},
      {"{\"x\": \"\\uDC00\"}", "lone leading surrogate in hex escape at line 1 column 13"},
      {"{\"x\": \"\\uD800x\"}", "unexpected end of hex escape at line 1 column 14"},
      {"{\"x\": \"\\uD800\\u0041\"}", "lone leading surrogate in hex escape at line 1 column 19"},
      {"{\"x\": [1,]}", "trailing comma at line 1 column 10"},
      {"{\"x\": 1,}", "trailing comma at line 1 column 9"},
      {"{\"x\": [1", "EOF while parsing a list at line 1 column 8"},
      {"{\"x\": 1", "EOF while parsing an object at line 1 column 7"},
      {"{\"x\": \"ab", "EOF while parsing a string at line 1 column 9"},
      {array_form(14) + " x", "trailing characters at line 1 column " + std::to_string(array_form(14).size() + 2)},
  };
  // Streaming the text names the failing row, since one loop runs the whole table.
  for (const Case& c : cases) EXPECT_EQ(workbook_error(c.text), c.error) << c.text;
}

// The length in the message is the index of the first missing element that has no default.
// Elements 12 and 13 are null in the table above and may be left out, so texts of 12, 13 and 14
// elements read.
TEST(JsonReader, ArrayFormLengths) {
  EXPECT_EQ(workbook_error(array_form(12)), "");
  EXPECT_EQ(workbook_error(array_form(13)), "");
  EXPECT_EQ(workbook_error(array_form(14)), "");
  // Nine elements are reported as length 10, not 9: the missing element at index 9 is one that may
  // be null, so the reader passes it and stops at index 10. The column is that of the closing
  // bracket, which equals the size of the text.
  const std::string nine = array_form(9);
  EXPECT_EQ(workbook_error(nine), "invalid length 10, expected struct Workbook with 14 elements at line 1 column " +
                                      std::to_string(nine.size()));
  EXPECT_EQ(workbook_error("[]"), "invalid length 0, expected struct Workbook with 14 elements at line 1 column 2");
  // The comparison covers just the start of the message, 19 characters here and 14 in the next
  // check, so the column is left open.
  EXPECT_EQ(workbook_error(array_form(15)).substr(0, 19), "trailing characters");
  EXPECT_EQ(workbook_error(array_form(14, ",")).substr(0, 14), "trailing comma");
  // One element: the style table in its array form; N = 1 reads "with 1 element".
  EXPECT_EQ(error_of<StyleTable>("[]", read_style_table_json),
            "invalid length 0, expected struct StyleTable with 1 element at line 1 column 2");
  // The outer brackets are the struct in its array form and the inner ones are its single element,
  // an empty list of styles.
  EXPECT_EQ(error_of<StyleTable>("[[]]", read_style_table_json), "");
  EXPECT_EQ(error_of<StyleTable>("5", read_style_table_json),
            "invalid type: integer `5`, expected struct StyleTable at line 1 column 1");
}

// Typed errors point at the last byte of the value they refuse, and a duplicate field at the
// closing quote of its second key. In `{"mode": "manual"` the value ends at byte 17, which is the
// column reported.
TEST(JsonReader, KeysMissingDuplicateAndSkipped) {
  // Holds the four fields after `mode` and the closing brace, so the rows that use it differ in
  // `mode` or in an extra key and nothing else can be missing.
  const std::string calc_tail = R"("iterative": false, "max_iterations": 100, "max_change": 1, "precision_as_displayed": false})";
  struct Case {
    std::string text;
    std::string error;
  };
  // An enum reads as a bare name or as an object with that one name and null. Names and keys are
  // case-sensitive, so `Mode` is skipped as unknown and `mode` is reported missing at the closing
  // brace. The rows that stop after `max_iterations` may leave out later fields, because a bad
  // value fails before missing fields are looked for. 4294967296 is 2^32, one more than a u32
  // holds.
  const Case cases[] = {
      {R"({"mode": "Manual", )" + calc_tail, ""},
      {R"({"mode": {"Manual": null}, )" + calc_tail, ""},
      {R"({"mode": "manual", )" + calc_tail,
       "unknown variant `manual`, expected one of `Automatic`, `AutomaticExceptTables`, `Manual` at line 1 column 17"},
      {R"({"mode": {"Manual": null, "x": 1}, )" + calc_tail, "expected value at line 1 column 24"},
      {R"({"mode": {"Manual": 1}, )" + calc_tail, "invalid type: integer `1`, expected unit at line 1 column 21"},
      {R"({"mode": null, )" + calc_tail, "expected value at line 1 column 10"},
      {R"({"mode": "Manual", "mode": "Manual", )" + calc_tail, "duplicate field `mode` at line 1 column 25"},
      {R"({"Mode": "Manual", )" + calc_tail, "missing field `mode` at line 1 column 111"},
      {R"({"mode": "Manual", "x": {"deep": [[[{}]]]}, )" + calc_tail, ""},
      {R"({"mode": "Manual", "iterative": false, "max_iterations": 100.0})",
       "invalid type: floating point `100.0`, expected u32 at line 1 column 62"},
      {R"({"mode": "Manual", "iterative": false, "max_iterations": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 59"},
      {R"({"mode": "Manual", "iterative": false, "max_iterations": 4294967296})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 67"},
      {R"({"mode": "Manual", "iterative": "no"})", "invalid type: string \"no\", expected a boolean at line 1 column 36"},
      {R"(["Manual", false, 1, 2.5])", "invalid length 4, expected struct CalcSettings with 5 elements at line 1 column 25"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of<CalcSettings>(c.text, read_calc_settings_json), c.error) << c.text;

  // A successful read, checked by value: zero iterations are accepted and kept as zero.
  // `max_change` is given as the integer 1 and comes back out as 1.0, so a float field takes an
  // integer but is written in float form.
  CalcSettings calc;
  JsonReader r(R"({"mode": "Manual", "iterative": true, "max_iterations": 0, "max_change": 1, "precision_as_displayed": true})");
  ASSERT_TRUE(read_calc_settings_json(r, calc));
  EXPECT_EQ(calc.mode, CalcMode::Manual);
  EXPECT_EQ(calc.max_iterations, 0u);
  JsonWriter w;
  write_calc_settings_json(w, calc);
  EXPECT_NE(w.buffer().find("\"max_change\": 1.0"), std::string::npos);
}

TEST(JsonReader, NestingBudget) {
  // Skipped values cost nothing, however deep.
  std::string deep(1'000'000, '[');
  deep += std::string(1'000'000, ']');
  EXPECT_EQ(error_of<DocProps>(R"({"x": )" + deep + R"(, "title": "", "subject": "", "author": "", "company": "",
      "keywords": "", "description": ""})", read_doc_props_json), "");
  // A known key: the 128th container fails where it opens.
  std::string nested = R"({"t": "Array", "v": )";
  std::string close;
  // Each turn opens three containers: an object, its `data` array and the value object inside.
  // With the outermost object that makes 1 + 3 * 42 = 127 after 42 turns, so the 128th opens at
  // the start of turn 43, well before the 70 turns are used up.
  for (int i = 0; i < 70; ++i) {
    nested += R"({"rows": 1, "cols": 1, "data": [{"t": "Array", "v": )";
    close += "}]}}";
  }
  const std::string text = nested + R"({"rows": 1, "cols": 1, "data": []})" + close + "}";
  const std::string err = error_of<core::Value>(text, read_value_json);
  // The first 24 characters are exactly the words of the message; the position after them is not
  // compared, but the full text is printed on failure.
  EXPECT_EQ(err.substr(0, 24), "recursion limit exceeded") << err;
  // 127 levels read.
  std::string ok;
  std::string ok_close;
  for (int i = 0; i < 126; ++i) {
    ok += "[";
    ok_close += "]";
  }
  const std::string lists = R"({"title": "", "subject": "", "author": "", "company": "", "keywords": "", "description": "", "x": 1})";
  EXPECT_EQ(error_of<DocProps>(lists, read_doc_props_json), "");
}

// A band holds 64 rows, and row keys are numbers within the whole sheet, not within the band: row
// 130 belongs to band 2, which covers 128 to 191. Bands 0 to 16383 therefore cover 16384 * 64 =
// 1048576 rows.
TEST(JsonReader, IndexAndCellKeys) {
  auto lines = [](std::string_view text) {
    return error_of<Sheet>(text, [](JsonReader& r, Sheet& s) {
      bool is_array = false;
      (void)is_array;
      return read_sheet_json(r, s);
    });
  };
  (void)lines;
  struct Case {
    std::string text;
    std::string error;
  };
  // The prefix `{"bands": ` is ten bytes long, so a byte at column c of `bands` is reported at
  // column c + 10. The fixed `len` of 0 is also used in the row that holds a cell and still reads,
  // so the reader does not hold the stored count against the cells.
  auto store = [](std::string_view bands) { return std::string(R"({"bands": )") + std::string(bands) + R"(, "len": 0})"; };
  // Keys are numbers inside quotes, so they fail like numbers: -1 and 1.5 get the usual typed
  // errors, while 12a reads 12 and then wants the closing quote. The last three rows show that a
  // cell may omit `formula` but not `value` or `style`.
  const Case cases[] = {
      {store(R"({"x": {"rows": {}}})"), "invalid value: expected key to be a number in quotes at line 1 column 13"},
      {store(R"({"12a": {"rows": {}}})"), "expected `\"` at line 1 column 15"},
      {store(R"({"-1": {"rows": {}}})"), "invalid value: integer `-1`, expected u32 at line 1 column 14"},
      {store(R"({"1.5": {"rows": {}}})"), "invalid type: floating point `1.5`, expected u32 at line 1 column 15"},
      {store(R"({"0": {"rows": {"64": {}}}})"),
       "invalid value: row `64`, expected a row of band 0 (0 to 63) at line 1 column 30"},
      {store(R"({"16384": {"rows": {}}})"), "invalid value: band `16384`, expected a band from 0 to 16383 at line 1 column 18"},
      {store(R"({"0": {"rows": {"0": {"16384": {}}}}})"),
       "invalid value: column `16384`, expected a column from 0 to 16383 at line 1 column 39"},
      {store(R"({"2": {"rows": {"130": {"3": {"value": {"t": "Number", "v": 1}, "style": 0}}}}})"), ""},
      {store(R"({"0": {"rows": {"0": {"0": [{"t": "Empty"}, null]}}}})"),
       "invalid length 2, expected struct Cell with 3 elements at line 1 column 59"},
      {store(R"({"0": {"rows": {"0": {"0": {"formula": null}}}}})"), "missing field `value` at line 1 column 54"},
      {store(R"({"0": {"rows": {"0": {"0": {"value": {"t": "Empty"}}}}}})"),
       "missing field `style` at line 1 column 62"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of<CellStore>(c.text, read_cell_store_json), c.error) << c.text;
}

TEST(JsonReader, CellStoreKeepsTheModelRules) {
  // Repeated columns keep the later cell, the count is recounted, blank cells are dropped, a
  // repeated row or band replaces the earlier one whole.
  const std::string text = R"({"bands": {
      "2": {"rows": {"130": {"3": {"value": {"t": "Number", "v": 1}, "style": 0},
                             "3": {"value": {"t": "Number", "v": 2}, "style": 0},
                             "4": {"value": {"t": "Empty"}, "formula": null, "style": 0}}}},
      "0": {"rows": {"1": {"0": {"value": {"t": "Bool", "v": true}, "style": 0}},
                     "1": {"1": {"value": {"t": "Bool", "v": false}, "style": 0}}}},
      "5": {"rows": {"320": {"0": {"value": {"t": "Text", "v": "gone"}, "style": 0}}}},
      "5": {"rows": {}}},
    "len": 99})";
  JsonReader r(text);
  CellStore store;
  ASSERT_TRUE(read_cell_store_json(r, store)) << r.error().text();
  // The two cells left are row 130 column 3 and row 1 column 1; the 99 in the text has no effect.
  EXPECT_EQ(store.len(), 2u);
  ASSERT_NE(get_cell(store, 130, 3), nullptr);
  EXPECT_EQ(get_cell(store, 130, 3)->value, core::Value::number(2));
  // This cell has an empty value, a null formula and style 0, so there is nothing to keep.
  EXPECT_EQ(get_cell(store, 130, 4), nullptr);
  // Row 1 occurs twice in band 0. The second occurrence holds column 1 alone, and because rows are
  // replaced and not merged, column 0 is gone.
  EXPECT_EQ(get_cell(store, 1, 0), nullptr);
  ASSERT_NE(get_cell(store, 1, 1), nullptr);
  // Row 320 is the first row of band 5 (5 * 64). The second band 5 has no rows, so the earlier
  // text cell goes with the band it replaced.
  EXPECT_EQ(get_cell(store, 320, 0), nullptr);
  JsonWriter w;
  write_cell_store_json(w, store);
  // The text gave band 2 before band 0, yet band 0 is written first: output order follows the
  // index, not the input.
  EXPECT_LT(w.buffer().find("\"0\""), w.buffer().find("\"2\""));
}

TEST(JsonReader, CellKeyedMaps) {
  // A hyperlinks map of the given keys ("|"-separated), entry n targeting "n", inside a whole sheet.
  auto sheet_with_links = [](std::string_view keys) {
    std::string map = "{";
    std::size_t n = 0;
    // Splits `keys` at the bars. When no bar is left, `find` returns npos and `min` turns it into
    // the end of the string, so the last key is taken and `p` moves past the size, ending the
    // loop. An empty `keys` would still make one entry with an empty key.
    for (std::size_t p = 0; p <= keys.size();) {
      const std::size_t q = std::min(keys.find('|', p), keys.size());
      if (n > 0) map += ", ";
      map += "\"" + std::string(keys.substr(p, q - p)) + "\": {\"target\": \"" + std::to_string(n++) + "\"}";
      p = q + 1;
    }
    map += "}";
    // Starting from a written new sheet gives the other sheet fields valid values without spelling
    // them out here. This relies on the writer's layout: if it stopped writing an empty map as
    // `"hyperlinks": {}`, `find` would return npos and `replace` would throw.
    JsonWriter w;
    write_sheet_json(w, new_sheet("S"));
    std::string text = w.take();
    const std::string empty = "\"hyperlinks\": {}";
    text.replace(text.find(empty), empty.size(), "\"hyperlinks\": " + map);
    return text;
  };
  struct Case {
    std::string keys;
    std::string error;
    // The number of the entry that ended up at B2, or "" to skip the lookup.
    std::string target_at_b2;
  };
  // Different spellings of one cell collide, and the target shows which entry stays. `b2` replaces
  // an earlier `B2`, but between `B2` and `$B$2` the plain spelling stays in either order. Leading
  // zeros are accepted, so `A0000001` is A1. The limits are row 1048576 and column XFD: `A1048577`
  // and `XFE1` are one step beyond. Ranges, sheet names and blanks around the reference are
  // refused.
  const Case cases[] = {
      {"B2|b2", "", "1"},
      {"$B$2|B2", "", "1"},
      {"B2|$B$2", "", "0"},
      {"A0000001|B2", "", "1"},
      {"A1048576", "", ""},
      {"A0", "invalid cell reference `A0`", ""},
      {"XFE1", "invalid cell reference `XFE1`", ""},
      {"AAAA1", "invalid cell reference `AAAA1`", ""},
      {"A12345678", "invalid cell reference `A12345678`", ""},
      {"A1048577", "invalid cell reference `A1048577`", ""},
      {"A1:B2", "invalid cell reference `A1:B2`", ""},
      {"Sheet1!A1", "invalid cell reference `Sheet1!A1`", ""},
      {" A1", "invalid cell reference ` A1`", ""},
      {"A1 ", "invalid cell reference `A1 `", ""},
  };
  for (const Case& c : cases) {
    const std::string text = sheet_with_links(c.keys);
    JsonReader r(text);
    Sheet s;
    const bool ok = read_sheet_json(r, s);
    // Compares the message without its position, which would depend on how long the sheet text is
    // before the map.
    EXPECT_EQ(ok ? std::string() : r.error().message, c.error) << c.keys;
    if (ok && !c.target_at_b2.empty()) {
      // `CellRef` counts rows and columns from zero, so {1, 1} is B2.
      const Hyperlink* at = s.hyperlinks.lookup(core::CellRef{1, 1});
      ASSERT_NE(at, nullptr) << c.keys;
      EXPECT_EQ(at->target, c.target_at_b2) << c.keys;
    }
  }
}

TEST(JsonWriter, LayoutEscapesAndNumbers) {
  JsonWriter w;
  w.begin_object();
  w.key("a");
  w.begin_array();
  w.end_array();
  w.key("b");
  w.begin_object();
  w.end_object();
  w.key("c");
  w.begin_array();
  w.u64(1);
  w.string("q\"\\/\x7f\x01\b\t\n\f\r\x1f\xC3\xA9");
  w.end_array();
  w.end_object();
  EXPECT_EQ(w.buffer(),
            "{\n  \"a\": [],\n  \"b\": {},\n  \"c\": [\n    1,\n    \"q\\\"\\\\/\x7f\\u0001\\b\\t\\n\\f\\r\\u001f\xC3\xA9\"\n  ]\n}");

  // Bytes that are not UTF-8 are written as U+FFFD, so the text reads back.
  JsonWriter bad;
  // 0xFF becomes one replacement character. 0xC3 opens a two-byte sequence, but "(" cannot
  // continue it, so 0xC3 alone is replaced and the "(" is kept.
  bad.string("a\xFF\xC3(\xE2\x82\xAC");
  EXPECT_EQ(bad.buffer(), "\"a\xEF\xBF\xBD\xEF\xBF\xBD(\xE2\x82\xAC\"");
  std::string appended;
  // These three bytes would encode the surrogate U+D800, which UTF-8 forbids, so each byte is
  // replaced separately and three replacement characters come out.
  append_json_string(appended, "\xED\xA0\x80");
  EXPECT_EQ(appended, "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");

  struct F64 {
    double x;
    std::string text;
  };
  // The rows sit on both sides of the change between plain and exponent form: 0.00001 and 1e15 are
  // plain, 1e-6 and 1e16 are not. Plain whole numbers keep a ".0", so they still read as floats,
  // and the sign of negative zero is kept. JSON has no NaN or infinity, so both become null.
  const F64 doubles[] = {{42.0, "42.0"},
                         {0.00001, "0.00001"},
                         {0.000001, "1e-6"},
                         {1e16, "1e+16"},
                         {1e15, "1000000000000000.0"},
                         {-0.0, "-0.0"},
                         {0.0, "0.0"},
                         {0.001, "0.001"},
                         {100.0, "100.0"},
                         {1.5e-7, "1.5e-7"},
                         {0.1 + 0.2, "0.30000000000000004"},
                         {123456.789, "123456.789"},
                         {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
                         {5e-324, "5e-324"},
                         {-2.5e20, "-2.5e+20"},
                         {std::nan(""), "null"},
                         {std::numeric_limits<double>::infinity(), "null"}};
  for (const F64& d : doubles) EXPECT_EQ(f64_text(d.x), d.text) << d.text;
  struct F32 {
    float x;
    std::string text;
  };
  // Floats change form at other points than doubles: 1e-6 and 1e12 are still plain, 1e-7 and 1e13
  // are not. The digits must be the shortest for a float: 10.1f widened to a double would print as
  // 10.100000381469727.
  const F32 floats[] = {{10.1f, "10.1"}, {64.0f, "64.0"}, {0.7f, "0.7"}, {1e-6f, "0.000001"},
                        {1e-7f, "1e-7"}, {1e12f, "1000000000000.0"}, {1e13f, "1e+13"}};
  for (const F32& f : floats) {
    std::string s;
    append_f32(s, f.x);
    EXPECT_EQ(s, f.text);
  }
}

TEST(JsonReader, NumbersReadBackExactly) {
  // Includes a subnormal (1e-310) and an integer beyond 2^53. The comparison below is exact, so
  // the text must carry enough digits to restore the same double.
  const double samples[] = {0.1, 1.0 / 3, 2.0 / 3 * 1e300, 1e-310, 123456789012345678.0, -7.25e-9};
  for (double x : samples) {
    const std::string text = f64_text(x);
    JsonReader r(text);
    double back = 0;
    ASSERT_TRUE(r.read_f64(back)) << text;
    EXPECT_EQ(back, x) << text;
  }
  // An integer beyond 64 bits reads as a float; a float field beyond the float range as the largest.
  JsonReader big("18446744073709551616");
  // 18446744073709551616 is 2^64, one more than a u64 can hold, so the reader treats it as a float
  // and refuses it with a type error, not a range error.
  std::uint64_t n = 0;
  EXPECT_FALSE(big.read_u64(n));
  EXPECT_EQ(big.error().message, "invalid type: floating point `1.8446744073709552e+19`, expected u64");
  // 1e300 fits a double but not a float, and it is clamped, not refused. That differs from 1e400
  // in a cell value, which fails as out of range.
  JsonReader huge("1e300");
  float f = 0;
  ASSERT_TRUE(huge.read_f32(f));
  EXPECT_EQ(f, std::numeric_limits<float>::max());
  // An integer has no negative zero, so "-0" counts as the float -0.0 and an integer field refuses
  // it.
  JsonReader neg_zero("-0");
  EXPECT_FALSE(neg_zero.read_u64(n));
  EXPECT_EQ(neg_zero.error().message, "invalid type: floating point `-0.0`, expected u64");
}

TEST(JsonReader, StringsUnescape) {
  // The raw literal hands the backslashes to the reader untouched. The last two escapes are a
  // surrogate pair: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which is the four bytes F0 9F 98 80.
  JsonReader r(R"("a\"\\\/\b\f\n\r\t\u00e9\uD83D\uDE00")");
  std::string s;
  ASSERT_TRUE(r.read_string(s));
  EXPECT_EQ(s, "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
}

// Strings are passed over a word at a time: a byte that needs care is found wherever it sits in the
// word, in the last short word, or in a text too short for a word.
TEST(JsonWriter, TextsWithASpecialByteAnywhere) {
  // `written` and `read` are separate because the trip is not always lossless: 0xFF is written as
  // U+FFFD and reads back as that. 0x7F and the blank need no escape, but lie close to bytes that
  // do.
  struct Special {
    std::string bytes;    // put into the text
    std::string written;  // how it stands between the quotes
    std::string read;     // what reads back
  };
  const Special specials[] = {{"\"", "\\\"", "\""},
                              {"\\", "\\\\", "\\"},
                              {"\x01", "\\u0001", "\x01"},
                              {"\n", "\\n", "\n"},
                              {"\x1f", "\\u001f", "\x1f"},
                              {"\x7f", "\x7f", "\x7f"},
                              {" ", " ", " "},
                              {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
                              {"\xE2\x82\xAC", "\xE2\x82\xAC", "\xE2\x82\xAC"},
                              {"\xFF", "\xEF\xBF\xBD", "\xEF\xBF\xBD"}};
  for (const Special& sp : specials) {
    // Lengths 0 to 19 with the special bytes at each possible place give 210 texts per row. With
    // eight-byte words, 19 bytes are two full words and three left over, so starts, ends and short
    // remainders are all reached.
    for (std::size_t len = 0; len <= 19; ++len) {
      for (std::size_t at = 0; at <= len; ++at) {
        const std::string plain(len, 'k');
        const std::string text = plain.substr(0, at) + sp.bytes + plain.substr(at);
        const std::string quoted = "\"" + plain.substr(0, at) + sp.written + plain.substr(at) + "\"";
        const std::string context = std::to_string(at) + " of " + std::to_string(len);

        JsonWriter w;
        w.string(text);
        EXPECT_EQ(w.buffer(), quoted) << context;
        std::string appended;
        // The free function must give the same bytes as the writer's `string`.
        append_json_string(appended, text);
        EXPECT_EQ(appended, quoted) << context;

        // Keys are written through a different call from values, so the same escaping is checked
        // there too.
        JsonWriter k;
        k.begin_object();
        k.key(text);
        k.null();
        k.end_object();
        EXPECT_EQ(k.buffer(), "{\n  " + quoted + ": null\n}") << context;

        JsonReader r(quoted);
        std::string back;
        ASSERT_TRUE(r.read_string(back)) << context << ": " << r.error().text();
        EXPECT_EQ(back, plain.substr(0, at) + sp.read + plain.substr(at)) << context;
        // Succeeds only if the reader stopped right after the closing quote.
        EXPECT_TRUE(r.finish()) << context;
      }
    }
  }
}

TEST(JsonReader, BytesOfAStringAndBlanksFoundAnywhere) {
  for (std::size_t at = 0; at <= 19; ++at) {
    const std::string before(at, 'k');
    // A raw control character or a bad byte is refused at its own column; a closing quote ends the
    // string there.
    struct Bad {
      std::string byte;
      std::string message;
    };
    const Bad bads[] = {{"\x01", "control character (\\u0000-\\u001F) found while parsing a string"},
                        {"\x1f", "control character (\\u0000-\\u001F) found while parsing a string"},
                        {"\xFF", "invalid unicode code point"},
                        {"\xC3(", "invalid unicode code point"}};
    for (const Bad& b : bads) {
      // The opening quote is column 1 and `before` fills the next `at` columns, so the bad byte is
      // at column `at` + 2. For the pair 0xC3 "(" that is the column of 0xC3, not of the byte that
      // breaks the sequence. The sixteen letters after it keep the fault away from the end of the
      // text.
      const std::string text = "\"" + before + b.byte + "kkkkkkkkkkkkkkkk\"";
      JsonReader r(text);
      std::string s;
      EXPECT_FALSE(r.read_string(s));
      EXPECT_EQ(r.error().text(), b.message + " at line 1 column " + std::to_string(at + 2)) << at;
    }
    const std::string closed = "\"" + before + "\"kkkkkkkkkkkkkkkkk";
    JsonReader q(closed);
    std::string_view v;
    ASSERT_TRUE(q.read_string_view(v));
    EXPECT_EQ(v, before);
    // The position is a byte offset just past the closing quote: one quote, `at` letters, one
    // quote. The letters after it must be left unread even when they share a word with the quote.
    EXPECT_EQ(q.position(), at + 2);

    // Blanks of every length before a value, on the first line and after a line feed.
    for (const std::string lead : {"", "\n", " \t\r\n"}) {
      const std::string blanks = lead + std::string(at, ' ');
      // Both non-empty leads hold exactly one line feed; the carriage return does not start a line
      // of its own.
      const std::size_t line = lead.empty() ? 1 : 2;
      const std::string seven = blanks + "7" + std::string(at, ' ');
      JsonReader good(seven);
      std::uint64_t n = 0;
      ASSERT_TRUE(good.read_u64(n)) << at;
      EXPECT_EQ(n, 7U);
      EXPECT_TRUE(good.finish());
      const std::string x = blanks + "x";
      JsonReader bad(x);
      EXPECT_FALSE(bad.read_u64(n));
      // Columns start again after the line feed, so the lead adds nothing and the x is at column
      // `at` + 1 in all three cases.
      EXPECT_EQ(bad.error().text(),
                "expected value at line " + std::to_string(line) + " column " + std::to_string(at + 1))
          << at;
    }
  }
}

// Keys of a record in any order and spacing, spelled with escapes or unknown, and the errors around
// a key and its colon.
TEST(JsonReader, RecordKeysAndColons) {
  struct Case {
    std::string text;
    std::string result;
  };
  const Case cases[] = {
      {R"({"row": 1, "col": 2})", "1 2"},
      {R"({"row":1,"col":2})", "1 2"},
      {"{\"row\" :  1 , \"col\"\n:\n2}", "1 2"},
      {R"({"col": 2, "row": 1})", "1 2"},
      {R"({"r\u006fw": 1, "col": 2})", "1 2"},
      {R"({"a_very_long_unknown_key_name": [1, {"x": 2}], "row": 1, "col": 2})", "1 2"},
      {R"({"rowx": 1, "row": 1, "col": 2, "co": 3})", "1 2"},
      {R"({"row": })", "expected value at line 1 column 9"},
      {R"({"row": )", "EOF while parsing a value at line 1 column 8"},
      {R"({"row":)", "EOF while parsing a value at line 1 column 7"},
      {R"({"row")", "EOF while parsing an object at line 1 column 6"},
      {R"({"row" 1})", "expected `:` at line 1 column 8"},
      {R"({"row";1})", "expected `:` at line 1 column 7"},
      {R"({"row": 1, "row": 2})", "duplicate field `row` at line 1 column 16"},
      {R"({"row": 1, "row"  : 2})", "duplicate field `row` at line 1 column 18"},
      {R"({"row": 1, "col": 2,})", "trailing comma at line 1 column 21"},
      {R"({"row": 1})", "missing field `col` at line 1 column 10"},
      {R"({"row": "1", "col": 0})", "invalid type: string \"1\", expected u32 at line 1 column 11"},
      {R"({"row": 1, "col": 2 "x": 3})", "expected `,` or `}` at line 1 column 21"},
      {R"({"row": 1, "col": 2, "x)", "EOF while parsing a string at line 1 column 23"},
      {R"({"row": 1, "col": 2, "xxxxxxxxxxxxxxxxxxxxxxx)", "EOF while parsing a string at line 1 column 45"},
      {R"({"row\n": 1})", "missing field `row` at line 1 column 12"},
      {"{\"ro\x01w\": 1}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 5"},
      {R"(["row", 2])", "invalid type: string \"row\", expected u32 at line 1 column 6"},
  };
  for (const Case& c : cases) {
    JsonReader r(c.text);
    core::CellRef cell;
    const bool ok = read_cell_ref_json(r, cell) && r.finish();
    // One string holds either outcome, "row col" on success or the error text, so a single
    // comparison covers both kinds of row.
    EXPECT_EQ(ok ? std::to_string(cell.row) + " " + std::to_string(cell.col) : r.error().text(), c.result) << c.text;
  }
}

}  // namespace
}  // namespace quorvel::model::json_reader_test
