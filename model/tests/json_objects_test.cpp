// The sheet objects in the workbook's JSON text: anchors, pictures, shapes, slicers, sparklines,
// tables and filters, charts with series and trend lines, pivot tables, page setup; their edge cases
// as tables, golden files, and a property test of write → read → write.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/json_records.hpp"
#include "model/pivot.hpp"
#include "model/print_settings.hpp"
#include "model/slicer.hpp"
#include "model/sparkline.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"
#include "model/workbook_json.hpp"

namespace quorvel::model::json_objects_test {
namespace {

// The message of reading `text` with `read` (without its position), or "" when it reads whole.
template <class T, class F>
std::string error_of(std::string_view text, F read) {
  // The reader works on a view, so the caller's text has to outlive this call; the result is a
  // string of its own.
  JsonReader r(text);
  T value{};
  // finish() is reached only after a good read, so text left over after the value counts as an
  // error as well.
  if (read(r, value) && r.finish()) return "";
  return r.error().message;
}

// Reads a value that is expected to be good. A failure is recorded with the text but does not stop
// the test, and the value is then whatever the read left; callers that index into it assert on
// sizes or pointers first.
template <class T, class F>
T read_ok(std::string_view text, F read) {
  JsonReader r(text);
  T value{};
  EXPECT_TRUE(read(r, value) && r.finish()) << text << ": " << r.error().text();
  return value;
}

// A member writer's output inside an object of its own, as compact JSON for comparing.
template <class F>
std::string member_json(F write) {
  JsonWriter w;
  // Member writers emit a key and its value, so they need an open object around them.
  w.begin_object();
  write(w);
  w.end_object();
  // Parsing and dumping drops the layout and sorts the keys, since nlohmann::json keeps objects in
  // key order. Expected strings therefore list keys alphabetically, and a check on the written
  // order has to look at the raw text.
  return nlohmann::json::parse(w.take()).dump();
}

// The counterpart for writers that emit a bare value without a key.
template <class F>
std::string value_json(F write) {
  JsonWriter w;
  write(w);
  return nlohmann::json::parse(w.take()).dump();
}

struct Case {
  std::string text;
  std::string error;  // "" reads
};

// T has to be named by the caller, as it cannot be deduced from the arguments. Each case starts
// from a new value inside error_of, so their order does not matter.
template <class T, class F>
void expect_cases(const std::vector<Case>& cases, F read) {
  for (const Case& c : cases) EXPECT_EQ((error_of<T>(c.text, read)), c.error) << c.text;
}

// Files are opened in binary mode for both writing and comparing, so line endings count as
// content.
void expect_golden(const std::string& name, const std::string& text) {
  const std::string path = "tests/golden/" + name;
  if (std::getenv("QUORVEL_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), text) << path;
}

// An anchor with its five required fields and no `mode`, in whole numbers where the model holds
// floats. Case texts embed it, and its values come back in the expected output.
const std::string ANCHOR = R"({"cell": {"row": 1, "col": 2}, "dx": 0, "dy": 0, "width": 100, "height": 50})";

// ---- Anchors ----

TEST(JsonObjects, AnchorForms) {
  // `mode` is the one field with a default and stands last, so five array elements suffice and
  // four do not, though the message counts all six. Leaving it out is allowed, null is not. A
  // repeated `width` is reported while reading, before the check for missing fields; among missing
  // fields the first in field order is named, so `dy` comes up and not `height`. Row 1048575 and
  // column 16383 are the last allowed.
  expect_cases<Anchor>(
      {
          {ANCHOR, ""},
          {R"([[3, 1], 0, 0, 10, 10])", ""},
          {R"([[3, 1], 0, 0, 10, 10, "Absolute"])", ""},
          {R"([[3, 1], 0, 0, 10])", "invalid length 4, expected struct Anchor with 6 elements"},
          {R"([[3, 1], 0, 0, 10, 10, "Absolute", 1])", "trailing characters"},
          {R"({"cell": [0, 0], "dx": 0, "dy": 0, "width": 1, "height": 1, "mode": "moveOnly"})",
           "unknown variant `moveOnly`, expected one of `MoveAndSize`, `MoveOnly`, `Absolute`"},
          {R"({"cell": [0, 0], "dx": 0, "dy": 0, "width": 1, "height": 1, "mode": null})",
           "expected value"},
          {R"({"cell": [0, 0], "dx": 0, "width": 1, "width": 2})", "duplicate field `width`"},
          {R"({"cell": [0, 0], "dx": 0, "width": 1})", "missing field `dy`"},
          {R"({"cell": [0, 0], "dx": "1", "dy": 0, "width": 1, "height": 1})",
           "invalid type: string \"1\", expected f32"},
          {R"({"cell": [0, 0], "dx": null, "dy": 0, "width": 1, "height": 1})", "invalid type: null, expected f32"},
          {R"({"cell": [1048576, 0], "dx": 0, "dy": 0, "width": 1, "height": 1})",
           "invalid value: row `1048576`, expected a row from 0 to 1048575"},
          {R"({"cell": [0, 16384], "dx": 0, "dy": 0, "width": 1, "height": 1})",
           "invalid value: column `16384`, expected a column from 0 to 16383"},
          {"7", "invalid type: integer `7`, expected struct Anchor"},
      },
      read_anchor_json);
}

TEST(JsonObjects, AnchorValues) {
  // One text with several special forms: an unknown member with nested contents that must be
  // skipped whole, a cell as [row, column], and a variant given as {"Absolute": null}.
  const Anchor a = read_ok<Anchor>(
      R"({"cell": [3, 1], "dx": 0.1, "dy": -4, "width": 120, "height": 3, "extra": {"x": [1]}, "mode": {"Absolute": null}})",
      read_anchor_json);
  EXPECT_EQ(a.cell, (core::CellRef{3, 1}));
  // The text 0.1 must give the float nearest to it, the same value as the literal 0.1f.
  EXPECT_EQ(a.dx, 0.1f);
  EXPECT_EQ(a.dy, -4.0f);
  EXPECT_EQ(a.mode, AnchorMode::Absolute);
  // The writer picks the object form for the cell, whichever form was read.
  EXPECT_EQ(member_json([&](JsonWriter& w) { write_anchor_json(w, a); }),
            R"({"anchor":{"cell":{"col":1,"row":3},"dx":0.1,"dy":-4.0,"height":3.0,"mode":"Absolute","width":120.0}})");
  // The raw text keeps the fraction of whole numbers and the shortest form of 0.1.
  JsonWriter w;
  w.begin_object();
  write_anchor_json(w, read_ok<Anchor>(ANCHOR, read_anchor_json));
  w.end_object();
  const std::string text = w.take();
  EXPECT_NE(text.find("\"width\": 100.0"), std::string::npos) << text;
  EXPECT_NE(text.find("\"mode\": \"MoveAndSize\""), std::string::npos) << text;
  // Checked in the raw text because parsing sorts keys: `row` has to come before `col`, with the
  // indentation of two levels.
  EXPECT_NE(text.find("\"cell\": {\n      \"row\": 1,\n      \"col\": 2\n    }"), std::string::npos) << text;
}

TEST(JsonObjects, AnchorLengthsAreBounded) {
  // Read: clamped to the sheet's drawing bound; the largest float never turns into infinity.
  const Anchor big = read_ok<Anchor>(R"([[0, 0], 1e300, -3.4e38, 1e7, -1e7])", read_anchor_json);
  // 1e300 does not fit a float. It must end at the bound and not pass through infinity.
  EXPECT_EQ(big.dx, MAX_ANCHOR_LENGTH);
  // -3.4e38 still fits a float but lies far below the bound, so it is clamped too. The next two
  // values lie exactly on the bounds and stay.
  EXPECT_EQ(big.dy, -MAX_ANCHOR_LENGTH);
  EXPECT_EQ(big.width, MAX_ANCHOR_LENGTH);
  EXPECT_EQ(big.height, -MAX_ANCHOR_LENGTH);
  // Written: never null, so the file reads back.
  Anchor bad;
  // NaN and infinity become 0, not the bound. A finite length beyond the bound becomes the bound:
  // 3.4e38 is written as 10000000.0. The smallest positive float stays as it is.
  bad.dx = std::numeric_limits<float>::quiet_NaN();
  bad.dy = std::numeric_limits<float>::infinity();
  bad.width = 3.4e38f;
  bad.height = 1e-45f;
  EXPECT_EQ(member_json([&](JsonWriter& w) { write_anchor_json(w, bad); }),
            R"({"anchor":{"cell":{"col":0,"row":0},"dx":0.0,"dy":0.0,"height":1e-45,"mode":"MoveAndSize","width":10000000.0}})");
  // clamp_anchor applies the same rule to a record directly, without going through text.
  EXPECT_EQ(clamp_anchor(bad).dx, 0.0f);
}

// ---- Pictures and shapes ----

std::string image_text(std::string data, bool with_alt = true) {
  // `data` is placed between the quotes as it is, so an escape such as \n must arrive here as a
  // backslash and a letter. `with_alt` set to false closes the object without its last required
  // field.
  return R"({"id": 4, "anchor": )" + ANCHOR + R"(, "data": ")" + data + R"(", "mime": "image/png")" +
         (with_alt ? R"(, "alt": ""})" : "}");
}

TEST(JsonObjects, ImageForms) {
  // Line breaks inside the base64 text are skipped and the closing = signs may be absent, but a
  // character outside the alphabet is refused. In the array form all five elements are needed, and
  // null does not stand for an empty `alt`.
  expect_cases<Image>(
      {
          {image_text("iVBORw=="), ""},
          {image_text("iVBO\\nRw"), ""},
          {image_text("iV*BORw=="), "invalid base64"},
          {image_text("", false), "missing field `alt`"},
          {R"([1, )" + ANCHOR + R"(, "", "image/png"])", "invalid length 4, expected struct Image with 5 elements"},
          {R"([1, )" + ANCHOR + R"(, "", "image/png", null])", "invalid type: null, expected a string"},
          {R"({"id": -1})", "invalid value: integer `-1`, expected u32"},
          {"\"x\"", "invalid type: string \"x\", expected struct Image"},
      },
      read_image_json);
  // The same picture in two spellings, one with a space, a line break and no padding.
  const Image a = read_ok<Image>(image_text("iVBORw=="), read_image_json);
  const Image b = read_ok<Image>(image_text("iV BO\\r\\nRw"), read_image_json);
  // The bytes are held through a pointer, which must be set before it is followed.
  ASSERT_TRUE(a.data);
  // Eight base64 characters with two of padding make four bytes: iVBO gives 89 50 4E and Rw gives
  // 47.
  EXPECT_EQ(*a.data, (std::vector<std::uint8_t>{0x89, 0x50, 0x4E, 0x47}));
  // Equal records, although each read decoded its own text: pictures compare by their bytes.
  EXPECT_EQ(a, b);
  const Image empty = read_ok<Image>(image_text(""), read_image_json);
  EXPECT_EQ(empty.data_size(), 0u);
  // A picture without bytes is written with "" as its data, not null. Going through parse and dump
  // gives the expected text the same key order as the output.
  EXPECT_EQ(member_json([&](JsonWriter& w) { write_image_list_json(w, "images", {empty, a}); }),
            nlohmann::json::parse(R"({"images": [{"id": 4, "anchor": {"cell": {"row": 1, "col": 2}, "dx": 0.0,
              "dy": 0.0, "width": 100.0, "height": 50.0, "mode": "MoveAndSize"}, "data": "", "mime": "image/png",
              "alt": ""}, {"id": 4, "anchor": {"cell": {"row": 1, "col": 2}, "dx": 0.0, "dy": 0.0,
              "width": 100.0, "height": 50.0, "mode": "MoveAndSize"}, "data": "iVBORw==", "mime": "image/png",
              "alt": ""}]})")
                .dump());
}

// `kind` is put in quotes, so this helper can express a plain name but not the map form. `tail`
// must start with a comma; its default holds the required members that follow the anchor.
std::string shape_text(std::string kind, std::string tail = R"(, "fill": "Auto", "line": "Auto", "text": "")") {
  return R"({"id": 1, "kind": ")" + kind + R"(", "anchor": )" + ANCHOR + tail + "}";
}

TEST(JsonObjects, ShapeForms) {
  // `format` is the last field and may be missing, so six elements read and five do not. Inside it
  // a flag refuses null, since absence is spelled by leaving it out. The format array with eleven
  // elements has one more than there are fields and ends in `trailing characters`.
  expect_cases<Shape>(
      {
          {shape_text("TextBox"), ""},
          {shape_text("Oval"), "unknown variant `Oval`, expected one of `Rectangle`, `RoundedRectangle`, `Ellipse`, "
                               "`Triangle`, `Line`, `Arrow`, `TextBox`, `Icon`, `Ink`"},
          {shape_text("textBox"), "unknown variant `textBox`, expected one of `Rectangle`, `RoundedRectangle`, "
                                  "`Ellipse`, `Triangle`, `Line`, `Arrow`, `TextBox`, `Icon`, `Ink`"},
          {shape_text("Line", R"(, "line": "Auto", "text": "")"), "missing field `fill`"},
          {shape_text("Line", R"(, "fill": null, "line": "Auto", "text": "")"),
           "expected value"},
          {R"([1, "Arrow", )" + ANCHOR + R"(, "Auto", "Auto", ""])", ""},
          {R"([1, "Arrow", )" + ANCHOR + R"(, "Auto", "Auto"])", "invalid length 5, expected struct Shape with 7 elements"},
          {shape_text("Ink", R"(, "fill": "Auto", "line": "Auto", "text": "", "format": {"text_outline": ["Auto"]})"),
           "invalid length 1, expected a tuple of size 2"},
          {shape_text("Ink", R"(, "fill": "Auto", "line": "Auto", "text": "", "format": [true, 12, true, false, null, null, null, null, null, false, 1])"),
           "trailing characters"},
          {shape_text("Ink", R"(, "fill": "Auto", "line": "Auto", "text": "", "format": {"align": "left"})"),
           "unknown variant `left`, expected one of `Left`, `Center`, `Right`"},
          {shape_text("Ink", R"(, "fill": "Auto", "line": "Auto", "text": "", "format": {"bold": null})"),
           "invalid type: null, expected a boolean"},
      },
      read_shape_json);
}

TEST(JsonObjects, ShapeFormatDefaultsAndWrittenForm) {
  const Shape plain = read_ok<Shape>(shape_text("Rectangle"), read_shape_json);
  // A shape without `format` gets the default one and not an error.
  EXPECT_EQ(plain.format, ShapeFormat{});
  // The written form names all ten fields, with null for the optional ones that are not set.
  EXPECT_EQ(value_json([&](JsonWriter& w) { write_shape_format_json(w, plain.format); }),
            R"({"align":null,"anchor":null,"bold":false,"font":null,"font_size":null,"italic":false,"no_line":false,"rtl":false,"text_color":null,"text_outline":null})");
  const ShapeFormat bold = read_ok<ShapeFormat>(R"({"bold": true})", read_shape_format_json);
  ShapeFormat want;
  want.bold = true;
  EXPECT_EQ(bold, want);
  // A format array may stop early. Its order is line switch, font size, bold, italic, so the third
  // `true` sets bold and italic keeps its default.
  const ShapeFormat short_array = read_ok<ShapeFormat>("[true, 12, true]", read_shape_format_json);
  EXPECT_TRUE(short_array.no_line);
  EXPECT_EQ(short_array.font_size, 12.0f);
  EXPECT_TRUE(short_array.bold);
  EXPECT_FALSE(short_array.italic);
  // An outline is a pair of colour and width. A null `align` means none, just like leaving it out.
  const ShapeFormat outline = read_ok<ShapeFormat>(
      R"({"text_outline": [{"Rgb": 255}, 1.5], "align": null, "anchor": "Middle"})", read_shape_format_json);
  ASSERT_TRUE(outline.text_outline);
  EXPECT_EQ(outline.text_outline->width, 1.5f);
  EXPECT_EQ(outline.anchor, TextAnchor::Middle);
  EXPECT_FALSE(outline.align);
  // A font size is optional, so NaN can be written as null. The size is then gone after reading:
  // the result equals the default format, not the record that was written.
  ShapeFormat nan_size;
  nan_size.font_size = std::numeric_limits<float>::quiet_NaN();
  const std::string written = value_json([&](JsonWriter& w) { write_shape_format_json(w, nan_size); });
  EXPECT_NE(written.find("\"font_size\":null"), std::string::npos);
  EXPECT_EQ(read_ok<ShapeFormat>(written, read_shape_format_json), ShapeFormat{});
}

// ---- Slicers and sparklines ----

std::string slicer_text(std::string tail) {
  // Leaves out both `selected`, which is optional, and `columns`, which is required, so `tail`
  // decides about them.
  return R"({"id": 3, "table": "T", "column": "Region", "caption": "Region", "anchor": )" + ANCHOR + tail + "}";
}

TEST(JsonObjects, SlicerForms) {
  // `columns` is required and comes after the optional `selected`. An array therefore has to hold
  // all seven elements, with null standing for no selection; six are too few.
  expect_cases<Slicer>(
      {
          {slicer_text(R"(, "columns": 1)"), ""},
          {slicer_text(""), "missing field `columns`"},
          {R"({"table": "T"})", "missing field `id`"},
          {R"([3, "T", "C", "", )" + ANCHOR + R"(, null])", "invalid length 6, expected struct Slicer with 7 elements"},
          {R"([3, "T", "C", "", )" + ANCHOR + R"(, null, 2])", ""},
          {slicer_text(R"(, "columns": -1)"), "invalid value: integer `-1`, expected u32"},
          {slicer_text(R"(, "columns": 1.5)"), "invalid type: floating point `1.5`, expected u32"},
          {slicer_text(R"(, "selected": "a", "columns": 1)"), "invalid type: string \"a\", expected a sequence"},
      },
      read_slicer_json);
  // `style` is not a field of this record: it is skipped on reading and does not appear in the
  // output. A `columns` of 0 is raised on reading instead of being refused.
  const Slicer none = read_ok<Slicer>(slicer_text(R"(, "style": {"x": 1}, "columns": 0)"), read_slicer_json);
  EXPECT_FALSE(none.selected);
  EXPECT_EQ(none.columns, 1u);  // a panel has one column of buttons at least
  // An empty selection differs from none. The first is written as [], the second as null, and both
  // must survive.
  const Slicer empty = read_ok<Slicer>(slicer_text(R"(, "selected": [], "columns": 2)"), read_slicer_json);
  ASSERT_TRUE(empty.selected);
  EXPECT_TRUE(empty.selected->empty());
  const std::string written = member_json([&](JsonWriter& w) { write_slicer_list_json(w, "slicers", {none, empty}); });
  EXPECT_EQ(written.find("style"), std::string::npos);
  const auto back = nlohmann::json::parse(written)["slicers"];
  EXPECT_TRUE(back[0]["selected"].is_null());
  EXPECT_EQ(back[1]["selected"], nlohmann::json::array());
  EXPECT_EQ(back[0]["table"], "T");
}

TEST(JsonObjects, SparklineForms) {
  // The object form with all five fields; the array case beside it spells the same sparkline by
  // position.
  const std::string one =
      R"({"cell": {"row": 1, "col": 13}, "source": "B2:M2", "kind": "Line", "color": {"Theme": [4, 0]}, "markers": false})";
  // All five fields are required. When both `cell` and `kind` are absent, `cell` is named, as it
  // comes first in field order.
  expect_cases<Sparkline>(
      {
          {one, ""},
          {R"([{"row": 1, "col": 13}, "B2:M2", "Line", {"Theme": [4, 0]}, false])", ""},
          {R"([{"row": 1, "col": 13}, "B2:M2", "Line", {"Theme": [4, 0]}])",
           "invalid length 4, expected struct Sparkline with 5 elements"},
          {R"({"cell": [0, 0], "source": "", "kind": "Line", "color": "Auto"})", "missing field `markers`"},
          {R"({"source": "", "color": "Auto", "markers": true})", "missing field `cell`"},
          {R"({"cell": [0, 0], "source": "", "kind": "winLoss", "color": "Auto", "markers": true})",
           "unknown variant `winLoss`, expected one of `Line`, `Column`, `WinLoss`"},
          {R"({"cell": [0, 0], "source": "", "kind": {"WinLoss": null}, "color": "Auto", "markers": true, "x": [[]]})", ""},
      },
      read_sparkline_json);
  const Sparkline s = read_ok<Sparkline>(one, read_sparkline_json);
  // Both spellings must give the same record, which catches an array order that differs from the
  // field order.
  EXPECT_EQ(read_ok<Sparkline>(R"([{"row": 1, "col": 13}, "B2:M2", "Line", {"Theme": [4, 0]}, false])",
                               read_sparkline_json),
            s);
  JsonWriter w;
  w.begin_object();
  write_sparkline_list_json(w, "sparklines", {s});
  w.end_object();
  const std::string text = w.take();
  // Finds a quoted key in the raw text, where the writer's order can still be seen. A key missing
  // from the front of a pair gives npos and fails the comparison.
  const auto at = [&](std::string_view k) { return text.find("\"" + std::string(k) + "\""); };
  EXPECT_LT(at("cell"), at("source"));
  EXPECT_LT(at("source"), at("kind"));
  EXPECT_LT(at("kind"), at("color"));
  EXPECT_LT(at("color"), at("markers"));
}

// ---- Tables and filters ----

const std::string COLUMNS = R"([{"name": "A", "totals": "None"}, {"name": "B", "totals": {"Sum": null}}])";

// The inside of a table object without its braces, so a case can put members before or after it.
// The optional filter, table type and connection id are left out. The range has two columns,
// matching the two default column records.
std::string table_members(std::string columns = COLUMNS) {
  return R"("id": 1, "name": "T", "range": {"start": [0, 0], "end": [4, 1]}, "header_row": true,
            "totals_row": false, "columns": )" +
         columns + R"(, "style": "TableStyleMedium2", "banded_rows": true, "banded_cols": false,
            "first_col": false, "last_col": false, "filter_button": true)";
}

TEST(JsonObjects, TableForms) {
  // The twelve required elements of the array form, left open so that each case adds its own end.
  const std::string twelve = R"([1, "T", {"start": [0, 0], "end": [0, 0]}, true, false, [], "", true, false, false, false, true)";
  // Cutting `twelve` at its last comma leaves eleven elements, too few; the message counts all
  // fifteen. Adding four gives sixteen, one too many. Calls to table_members() return equal
  // strings, so an offset found in one is valid in another; a replace of length 0 inserts. A
  // column array needs its first four elements, while an object needs only `name` and `totals`.
  expect_cases<Table>(
      {
          {"{" + table_members() + "}", ""},
          {"{" + table_members() + R"(, "connection_id": -1})", "invalid value: integer `-1`, expected u32"},
          {"{" + table_members() + R"(, "connection_id": null, "table_type": null})", ""},
          {R"({"name": "T"})", "missing field `id`"},
          {"{" + table_members().replace(table_members().find("\"columns\""), 0, "\"x\": [1], ") + "}", ""},
          {twelve + "]", ""},
          {twelve.substr(0, twelve.rfind(',')) + "]", "invalid length 11, expected struct Table with 15 elements"},
          {twelve + R"(, [], null, 7, 8])", "trailing characters"},
          {"{" + table_members(R"([{"name": "A", "totals": "sum"}])") + "}",
           "unknown variant `sum`, expected one of `None`, `Average`, `Count`, `CountNums`, `Max`, `Min`, `Sum`, "
           "`StdDev`, `Var`, `Custom`"},
          {"{" + table_members(R"([["A", "None", null, null]])") + "}", ""},
          {"{" + table_members(R"([["A", "None", null]])") + "}",
           "invalid length 3, expected struct TableColumn with 6 elements"},
          {"{" + table_members(R"([{"name": "A"}])") + "}", "missing field `totals`"},
          {"{" + table_members(R"([{"name": "A", "totals": "None", "xml": {"map_id": 1, "xpath": "/a", "data_type": "string"}}])") + "}",
           "missing field `denormalized`"},
          {"{" + table_members(R"([{"name": "A", "totals": "None", "xml": [1, "/a", "string"]}])") + "}",
           "invalid length 3, expected struct XmlColumnPr with 4 elements"},
          {"{" + table_members(R"({})") + "}", "invalid type: map, expected a sequence"},
          {"[]", "invalid length 0, expected struct Table with 15 elements"},
          {"true", "invalid type: boolean `true`, expected struct Table"},
      },
      read_table_json);
  const Table t = read_ok<Table>("{" + table_members() + "}", read_table_json);
  // The three parts left out of the text: an absent filter is an empty list, the other two are no
  // value.
  EXPECT_TRUE(t.filter.empty());
  EXPECT_FALSE(t.table_type);
  EXPECT_FALSE(t.connection_id);
  // The second column gave its totals as {"Sum": null}, which reads like the bare name.
  EXPECT_EQ(t.columns[1].totals, TotalsFunction::Sum);
  EXPECT_FALSE(t.columns[0].xml);
  const auto back = nlohmann::json::parse(member_json([&](JsonWriter& w) { write_table_list_json(w, "tables", {t}); }));
  const auto& written = back["tables"][0];
  // All fifteen members are written whether set or not, and likewise all six of a column.
  EXPECT_EQ(written.size(), 15u);
  EXPECT_EQ(written["filter"], nlohmann::json::array());
  EXPECT_TRUE(written["table_type"].is_null());
  EXPECT_TRUE(written["connection_id"].is_null());
  EXPECT_EQ(written["columns"][0].size(), 6u);
  EXPECT_TRUE(written["columns"][0]["unique_name"].is_null());
}

// The range decides how many columns a table has: the reader adds or drops column records until
// they match its width.
TEST(JsonObjects, TableColumnsFollowTheRangeWidth) {
  // Three columns wide with two column records: the third is named after its place.
  Table wide = read_ok<Table>(
      "{" + table_members().replace(table_members().find("[4, 1]"), 6, "[4, 2]") + "}", read_table_json);
  ASSERT_EQ(wide.columns.size(), 3u);
  // The name counts from 1: the record at index 2 becomes Column3.
  EXPECT_EQ(wide.columns[2].name, "Column3");
  EXPECT_EQ(wide.columns[2].totals, TotalsFunction::None);
  // A free name is taken when the usual one is in use.
  Table clash = read_ok<Table>(
      "{" +
          table_members(R"([{"name": "column3", "totals": "None"}])").replace(table_members().find("[4, 1]"), 6,
                                                                                 "[4, 2]") +
          "}",
      read_table_json);
  // The given name `column3` stands first. Index 1 takes Column2; index 2 would be Column3, which
  // clashes with it regardless of case, so it becomes Column4. The offset for the range comes from
  // the default text and still fits, because the range stands before the columns.
  ASSERT_EQ(clash.columns.size(), 3u);
  EXPECT_EQ(clash.columns[1].name, "Column2");
  EXPECT_EQ(clash.columns[2].name, "Column4");
  // One column wide with two records: the surplus is dropped.
  Table narrow = read_ok<Table>(
      "{" + table_members().replace(table_members().find("[4, 1]"), 6, "[4, 0]") + "}", read_table_json);
  // Records are dropped from the end, so the first one stays.
  ASSERT_EQ(narrow.columns.size(), 1u);
  EXPECT_EQ(narrow.columns[0].name, "A");
  // Reversed corners are put in order first.
  Table reversed = read_ok<Table>(
      "{" + table_members().replace(table_members().find("{\"start\": [0, 0], \"end\": [4, 1]}"), 32,
                                    "{\"start\": [4, 1], \"end\": [0, 0]}") +
          "}",
      read_table_json);
  // The replaced piece is the 32 characters of the range object. With the corners in order the
  // width is two, so both column records are kept.
  EXPECT_EQ(reversed.range, (core::RangeRef{{0, 0}, {4, 1}}));
  EXPECT_EQ(reversed.columns.size(), 2u);
  // The writer writes what would read back.
  Table model = reversed;
  // Five records on a range two columns wide. The writer cuts them to two, as the reader would, so
  // the text does not change on the next pass.
  model.columns.resize(5);
  const auto back = nlohmann::json::parse(member_json([&](JsonWriter& w) { write_table_list_json(w, "t", {model}); }));
  EXPECT_EQ(back["t"][0]["columns"].size(), 2u);
}

TEST(JsonObjects, AutoFilterAndCriteria) {
  // Ten rows and four columns; each case has this valid range first, so its error comes from what
  // follows.
  const std::string range = R"({"start": [0, 0], "end": [9, 3]})";
  // A criterion is a pair of column and condition: one element is too few and a third is trailing.
  // Neither `range` nor `criteria` has a default; an empty list must be written as [].
  expect_cases<AutoFilter>(
      {
          {R"({"range": )" + range + R"(, "criteria": []})", ""},
          {R"({"range": )" + range + "}", "missing field `criteria`"},
          {"{}", "missing field `range`"},
          {"[" + range + "]", "invalid length 1, expected struct AutoFilter with 2 elements"},
          {R"({"range": )" + range + R"(, "criteria": [[0, {"AboveAverage": true}, 1]]})", "trailing characters"},
          {R"({"range": )" + range + R"(, "criteria": [[0]]})", "invalid length 1, expected a tuple of size 2"},
          {R"({"range": )" + range + R"(, "criteria": [[0, "Values"]]})",
           "invalid type: unit variant, expected struct variant"},
          {R"({"range": )" + range + R"(, "criteria": [[0, "AboveAverage"]]})",
           "invalid type: unit variant, expected newtype variant"},
          {R"({"range": )" + range + R"(, "criteria": [[0, {"values": {}}]]})",
           "unknown variant `values`, expected one of `Values`, `Custom`, `Top10`, `AboveAverage`, `FillColor`, "
           "`FontColor`, `Icon`"},
          {R"({"range": )" + range + R"(, "criteria": [[0, {"Custom": {"a": [">", "1"]}}]]})", "missing field `and`"},
          {R"({"range": )" + range + R"(, "criteria": [[0, {"Icon": ["3TrafficLights1"]}]]})",
           "invalid length 1, expected struct variant FilterCriterion::Icon with 2 elements"},
          {R"({"range": )" + range + R"(, "criteria": [[0, {"Top10": {"bottom": true, "percent": false}}]]})",
           "missing field `count`"},
          {R"({"range": )" + range + R"(, "criteria": [[-1, {"AboveAverage": true}]]})",
           "invalid value: integer `-1`, expected u32"},
          {R"({"range": )" + range + R"(, "criteria": [[0, {"AboveAverage": true, "FillColor": "Auto"}]]})",
           "expected value"},
          {"7", "invalid type: integer `7`, expected struct AutoFilter"},
      },
      read_auto_filter_json);

  // Every criterion, written and read back, is the same.
  AutoFilter f;
  f.range = core::RangeRef{{0, 0}, {9, 3}};
  // The list must come back as it is, in this order. Several entries share a column, and column 7
  // lies outside the four columns of the range; neither is refused or changed. Icon and Custom
  // each appear with and without their optional part.
  f.criteria = {
      {0, FilterValues{{"a", "b"}, true}},
      {1, FilterCustom{{">", "1"}, std::nullopt, false}},
      {1, FilterCustom{{">", "1"}, FilterCondition{"<", "9"}, true}},
      {2, FilterTop10{true, true, 5}},
      {3, FilterAboveAverage{false}},
      {0, FilterFillColor{Color::from_rgb(0xFF0000)}},
      {0, FilterFontColor{Color{}}},
      {7, FilterIcon{"3TrafficLights1", std::nullopt}},
      {7, FilterIcon{"3Arrows", 2u}},
  };
  JsonWriter w;
  w.begin_object();
  write_auto_filter_json(w, "autofilter", f);
  // An absent filter still gets its key, with null as the value.
  write_auto_filter_json(w, "none", std::nullopt);
  w.end_object();
  const std::string text = w.take();
  const auto parsed = nlohmann::json::parse(text);
  EXPECT_TRUE(parsed["none"].is_null());
  // The first index picks the entry, the second its half of the pair: entry 1 is the Custom filter
  // without a second condition.
  EXPECT_TRUE(parsed["autofilter"]["criteria"][1][1]["Custom"]["b"].is_null());
  EXPECT_TRUE(parsed["autofilter"]["criteria"][7][1]["Icon"]["id"].is_null());
  // The dumped text has its keys sorted, so this read also shows that the order of members does
  // not matter.
  EXPECT_EQ(read_ok<AutoFilter>(parsed["autofilter"].dump(), read_auto_filter_json), f);
  const auto icon = read_ok<AutoFilter>(
      R"({"range": )" + range + R"(, "criteria": [[0, {"Icon": {"set": "3TrafficLights1"}}]]})", read_auto_filter_json);
  // In the object form the icon's `id` may be left out, with the same meaning as null.
  EXPECT_EQ(icon.criteria[0].criterion, FilterCriterion(FilterIcon{"3TrafficLights1", std::nullopt}));
}

// ---- Charts, series and trend lines ----

std::string chart_members() {
  // The members a chart needs, without braces. Titles, `source`, `pivot` and the later optional
  // parts are left out so that cases can add them without a duplicate.
  return R"("id": 1, "kind": "Line", "anchor": )" + ANCHOR +
         R"(, "series": [], "legend": "Bottom", "data_labels": false, "gridlines": true, "style": 1, "by_rows": false)";
}

TEST(JsonObjects, ChartForms) {
  // The array form up to `by_rows`, the last element it must have. It is left open, and cases go
  // on from there.
  const std::string thirteen =
      R"([1, "Pie", )" + ANCHOR + R"(, null, [], "Right", false, false, 2, null, null, null, true)";
  // Thirteen elements are enough and twelve are not; from the fourteenth on, elements may be
  // absent up to the eighteenth. A second `legend` is refused as a duplicate before its value is
  // looked at, while the same bad name standing alone is an unknown variant. A number with a
  // fraction, even 1.0, is no u32.
  expect_cases<Chart>(
      {
          {"{" + chart_members() + "}", ""},
          {"{" + chart_members() + R"(, "title": "a", "title": "a"})", "duplicate field `title`"},
          {R"({"id": 1, "kind": "Line", "anchor": )" + ANCHOR +
               R"(, "series": [], "legend": "Bottom", "data_labels": false, "gridlines": true})",
           "missing field `style`"},
          {thirteen + "]", ""},
          {thirteen.substr(0, thirteen.rfind(',')) + "]", "invalid length 12, expected struct Chart with 18 elements"},
          {thirteen + R"(, "P", 1])", "invalid type: integer `1`, expected a string"},
          {thirteen + R"(, "P", "Sheet1!$A$1", null, null])", ""},
          {thirteen + R"(, "P", null, null, null, false])", ""},
          {thirteen + R"(, "P", null, null, null, 1])", "invalid type: integer `1`, expected a boolean"},
          {thirteen + R"(, "P", null, null, null, true, 1])", "trailing characters"},
          {"{" + chart_members() + R"(, "legend": "none"})", "duplicate field `legend`"},
          {R"({"legend": "none"})",
           "unknown variant `none`, expected one of `None`, `Bottom`, `Top`, `Left`, `Right`"},
          {R"({"legend": {"Top": 1}})", "invalid type: integer `1`, expected unit"},
          {R"({"legend": {"Top": null, "Left": null}})", "expected value"},
          {R"({"id": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
          {R"({"id": -1})", "invalid value: integer `-1`, expected u32"},
          {R"({"id": 1.0})", "invalid type: floating point `1.0`, expected u32"},
          {"null", "invalid type: null, expected struct Chart"},
      },
      read_chart_json);
  const Chart c = read_ok<Chart>(R"({"id": 4294967295, "kind": "Line", "anchor": )" + ANCHOR +
                                     R"(, "x": {"y": []}, "series": [], "legend": {"Top": null}, "data_labels": false,
                                     "gridlines": true, "style": 1, "by_rows": false, "title": null})",
                                 read_chart_json);
  // The largest u32 is a valid id; one more is refused in the cases above.
  EXPECT_EQ(c.id, 4294967295u);
  EXPECT_EQ(c.legend, LegendPosition::Top);
  EXPECT_FALSE(c.title);
  const auto back = nlohmann::json::parse(member_json([&](JsonWriter& w) { write_chart_list_json(w, "charts", {c}); }));
  // Fourteen of the eighteen fields are written at all times. The other four appear only when they
  // differ from their defaults.
  EXPECT_EQ(back["charts"][0].size(), 14u);
  // These optional fields belong to the fourteen: they are written as null when not set.
  for (const char* key : {"title", "x_title", "y_title", "source", "pivot"}) EXPECT_TRUE(back["charts"][0][key].is_null());
  EXPECT_EQ(member_json([&](JsonWriter& w) { write_chart_list_json(w, "charts", {}); }), R"({"charts":[]})");
}

TEST(JsonObjects, SeriesForms) {
  // An object needs just `values` and `secondary`. An array must reach its seventh element, since
  // it cannot skip a place, and null fills the optional ones before it.
  expect_cases<Series>(
      {
          {R"({"values": "A1:A3", "secondary": false})", ""},
          {R"({"values": "A1:A3"})", "missing field `secondary`"},
          {R"({"name": null})", "missing field `values`"},
          {R"({"values": null, "secondary": false})", "invalid type: null, expected a string"},
          {R"([null, null, "A1", null, null, false, null])", ""},
          {R"([null, null, "A1", null, null, false])", "invalid length 6, expected struct Series with 14 elements"},
          {R"({"values": "A1", "secondary": false, "kind": "column"})",
           "unknown variant `column`, expected one of `ColumnClustered`, `ColumnStacked`, `ColumnStacked100`, "
           "`BarClustered`, `BarStacked`, `BarStacked100`, `Line`, `LineMarkers`, `LineStacked`, `Pie`, `Doughnut`, "
           "`Area`, `AreaStacked`, `Scatter`, `ScatterLines`, `Bubble`, `Radar`, `Histogram`, `Waterfall`, "
           "`Funnel`, `Treemap`, `Sunburst`, `BoxWhisker`, `Stock`, `Combo`"},
          {"[]", "invalid length 0, expected struct Series with 14 elements"},
          {"1", "invalid type: integer `1`, expected struct Series"},
      },
      read_series_json);
  const Series s = read_ok<Series>(R"({"values": "A1:A3", "secondary": false})", read_series_json);
  // Nine keys for a series with nothing set. The cached points and the error bars are not
  // mentioned, unlike the empty list of trend lines.
  EXPECT_EQ(value_json([&](JsonWriter& w) { write_series_json(w, s); }),
            R"({"bubble_sizes":null,"categories":null,"color":null,"kind":null,"name":null,"secondary":false,"smooth":false,"trendlines":[],"values":"A1:A3"})");
}

// Error bars, the cells titles come from and the values kept by lost references go through the JSON
// form and back; a chart without them writes none of their keys.
TEST(JsonObjects, ErrorBarsTitleCellsAndKeptValues) {
  Chart c;
  c.id = 3;
  c.title = "Q1";
  c.title_ref = "Sales!$B$1";
  c.y_title = "Units";
  c.y_title_ref = "Sales!$C$1";
  Series s;
  s.values = "#REF!";
  // The count is the length of the series, not the number of points kept: 3 places, with values at
  // 0 and 2 and none at 1. Number and text values both occur.
  s.values_cache = CachedPoints{3, {{0, core::Value::number(1.5)}, {2, core::text_value("x")}}};
  s.name = "Sales!#REF!";
  s.name_cache = CachedPoints{1, {{0, core::text_value("North")}}};
  ErrorBars bars;
  bars.direction = ErrorBarDirection::X;
  bars.type = ErrorBarType::Minus;
  bars.amount = ErrorBarAmount::Custom;
  bars.no_end_cap = true;
  bars.plus = "Sales!$D$2:$D$5";
  bars.minus = "#REF!";
  // The count has to be stored by itself: the single point at index 3 does not tell whether more
  // places follow it.
  bars.minus_cache = CachedPoints{4, {{3, core::Value::number(2)}}};
  // The second set of bars leaves its direction unset and uses a fixed kind of amount with a
  // value, where the first uses custom references.
  ErrorBars fixed;
  fixed.amount = ErrorBarAmount::StandardDeviation;
  fixed.value = 2.5;
  s.error_bars = {bars, fixed};
  c.series = {s};
  const std::string text = member_json([&](JsonWriter& w) { write_chart_list_json(w, "charts", {c}); });
  const auto json = nlohmann::json::parse(text);
  EXPECT_EQ(json["charts"][0]["title_ref"], "Sales!$B$1");
  // The x title has no cell reference, so its key is absent and not null.
  EXPECT_FALSE(json["charts"][0].contains("x_title_ref"));
  EXPECT_EQ(json["charts"][0]["series"][0]["error_bars"][0]["amount"], "Custom");
  EXPECT_EQ(json["charts"][0]["series"][0]["values_cache"]["count"], 3);
  // Two points for a count of three: the gap is not filled with a placeholder.
  EXPECT_EQ(json["charts"][0]["series"][0]["values_cache"]["points"].size(), 2u);
  const Chart back = read_ok<Chart>(json["charts"][0].dump(), read_chart_json);
  EXPECT_EQ(back, c);
  const Chart plain = read_ok<Chart>("{" + chart_members() + "}", read_chart_json);
  const auto written = nlohmann::json::parse(member_json([&](JsonWriter& w) { write_chart_list_json(w, "charts", {plain}); }));
  // The plain chart was read from text without these keys, and writing it must not bring them in.
  for (const char* key : {"title_ref", "x_title_ref", "y_title_ref", "plot_visible_only"}) {
    EXPECT_FALSE(written["charts"][0].contains(key));
  }
  // A text without the key means true, so false is the value that has to be written.
  EXPECT_TRUE(plain.plot_visible_only);
  // A chart that draws its hidden rows and columns too says so, and reads back so.
  Chart every = plain;
  every.plot_visible_only = false;
  const auto every_json =
      nlohmann::json::parse(member_json([&](JsonWriter& w) { write_chart_list_json(w, "charts", {every}); }));
  EXPECT_EQ(every_json["charts"][0]["plot_visible_only"], false);
  EXPECT_EQ(read_ok<Chart>(every_json["charts"][0].dump(), read_chart_json), every);
  // Direction may be null but the value may not be absent. With two variants the message reads
  // "expected `X` or `Y`" and not "expected one of".
  expect_cases<ErrorBars>(
      {
          {R"({"direction": null, "type": "Both", "amount": "Fixed", "value": 1})", ""},
          {R"({"direction": "Z", "type": "Both", "amount": "Fixed", "value": 1})",
           "unknown variant `Z`, expected `X` or `Y`"},
          {R"({"direction": null, "type": "Both", "amount": "Fixed"})", "missing field `value`"},
      },
      read_error_bars_json);
}

// `kind` is raw JSON, so a plain name brings its own quotes and the map form fits as well. `tail`
// adds optional members after the five required ones.
std::string trend(std::string kind, std::string tail = "") {
  return R"({"kind": )" + kind + R"(, "forward": 2, "backward": 0, "display_equation": false, "display_r_squared": true)" +
         tail + "}";
}

TEST(JsonObjects, TrendlineForms) {
  // A polynomial's order is a u8 and a moving average's period a u32, so 256 is too large for the
  // first but not for the second. Both need their value, so the bare name is refused. The array
  // form has no elements to spare: all ten are needed, with null for unset ones.
  expect_cases<Trendline>(
      {
          {trend(R"("Linear")"), ""},
          {trend(R"({"Linear": null})"), ""},
          {trend(R"("Polynomial")"), "invalid type: unit variant, expected newtype variant"},
          {trend(R"("MovingAverage")"), "invalid type: unit variant, expected newtype variant"},
          {trend(R"({"Polynomial": 256})"), "invalid value: integer `256`, expected u8"},
          {trend(R"({"Polynomial": 2.5})"), "invalid type: floating point `2.5`, expected u8"},
          {trend(R"({"Polynomial": -1})"), "invalid value: integer `-1`, expected u8"},
          {trend(R"({"MovingAverage": 4294967296})"), "invalid value: integer `4294967296`, expected u32"},
          {trend(R"({"Polynomial": 2, "Linear": null})"), "expected value"},
          {trend(R"("Cubic")"), "unknown variant `Cubic`, expected one of `Linear`, `Exponential`, `Logarithmic`, "
                                "`Polynomial`, `Power`, `MovingAverage`"},
          {trend("3"), "expected value"},
          {trend(R"("Power")", R"(, "dash": "sysDot")"),
           "unknown variant `sysDot`, expected one of `Solid`, `Dot`, `Dash`, `LgDash`, `DashDot`, `LgDashDot`, "
           "`LgDashDotDot`, `SysDash`, `SysDot`, `SysDashDot`, `SysDashDotDot`"},
          {trend(R"("Power")", R"(, "dash": "SysDot")"), ""},
          {R"({"kind": "Linear", "forward": 0, "display_equation": false, "display_r_squared": false})",
           "missing field `backward`"},
          {R"(["Linear", null, 0, 0, null, false, false, null, null])",
           "invalid length 9, expected struct Trendline with 10 elements"},
          {R"(["Linear", null, 0, 0, null, false, false, null, null, null])", ""},
          {R"({"kind": "Linear", "forward": null, "backward": 0, "display_equation": false, "display_r_squared": false})",
           "invalid type: null, expected f64"},
      },
      read_trendline_json);
  const Trendline poly = read_ok<Trendline>(trend(R"({"Polynomial": 2})", R"(, "width": 0.1)"), read_trendline_json);
  // The map form carries the order into the alternative; `forward` then comes from the integer 2
  // and compares as 2.0.
  EXPECT_EQ(poly.kind, TrendlineKind(TrendPolynomial{2}));
  EXPECT_EQ(poly.forward, 2.0);
  EXPECT_FALSE(poly.dash);
  JsonWriter w;
  write_trendline_json(w, poly);
  const std::string text = w.take();
  // A variant with a value is written as an object with one key, and its integer without a
  // fraction, in contrast to `forward` on the next check.
  EXPECT_NE(text.find("\"kind\": {\n    \"Polynomial\": 2\n  },"), std::string::npos) << text;
  EXPECT_NE(text.find("\"forward\": 2.0,"), std::string::npos) << text;
  // The width is a float and is written in the short form 0.1, not with the digits it would have
  // as a double.
  EXPECT_NE(text.find("\"width\": 0.1,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"dash\": null"), std::string::npos) << text;
  const Trendline linear = read_ok<Trendline>(trend(R"({"Linear": null})"), read_trendline_json);
  // A variant without a value is written as the bare name, though it was read from {"Linear":
  // null}.
  EXPECT_EQ(nlohmann::json::parse(value_json([&](JsonWriter& w2) { write_trendline_json(w2, linear); }))["kind"],
            "Linear");
  // Values that refuse null are written so they read back.
  Trendline bad = linear;
  // `forward` and `backward` cannot be null, so infinity and NaN are written as 0.0. `intercept`
  // and `width` are optional, so they become null and read back as no value.
  bad.forward = std::numeric_limits<double>::infinity();
  bad.backward = std::numeric_limits<double>::quiet_NaN();
  bad.intercept = std::numeric_limits<double>::infinity();
  bad.width = std::numeric_limits<float>::quiet_NaN();
  const std::string bad_text = value_json([&](JsonWriter& w2) { write_trendline_json(w2, bad); });
  const Trendline back = read_ok<Trendline>(bad_text, read_trendline_json);
  EXPECT_EQ(back.forward, 0.0);
  EXPECT_EQ(back.backward, 0.0);
  EXPECT_FALSE(back.intercept);
  EXPECT_FALSE(back.width);
}

// ---- Pivot tables ----

TEST(JsonObjects, PivotTableDefaultsAndForms) {
  // All nineteen fields have defaults, so even {} and [] are whole tables. A twentieth element is
  // refused. The fields inside `rows`, `values` and `filters` follow the same pattern, but null is
  // no substitute for an absent list such as `collapsed_items`.
  expect_cases<PivotTable>(
      {
          {"{}", ""},
          {"[]", ""},
          {R"([5, "P"])", ""},
          {R"([0, "P", "", [0, 0], [], [], [], [], "Compact", true, true, true, true, "S", true, null, [], false, null])",
           ""},
          {R"([0, "P", "", [0, 0], [], [], [], [], "Compact", true, true, true, true, "S", true, null, [], false, null, 1])",
           "trailing characters"},
          {R"({"layout": "tabular"})", "unknown variant `tabular`, expected one of `Compact`, `Outline`, `Tabular`"},
          {R"({"style": "a", "style": "a"})", "duplicate field `style`"},
          {R"({"values_position": -1})", "invalid value: integer `-1`, expected u64"},
          {R"({"id": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
          {R"({"filters": [{"selected": "a"}]})", "invalid type: string \"a\", expected a sequence"},
          {R"({"rows": [{"source_col": "a"}, {"sort": "asc"}]})",
           "unknown variant `asc`, expected one of `Asc`, `Desc`, `None`"},
          {R"({"rows": [{"date_group": "days"}]})",
           "unknown variant `days`, expected one of `None`, `Years`, `Quarters`, `Months`, `Days`"},
          {R"({"rows": [{"collapsed_items": null}]})", "invalid type: null, expected a sequence"},
          {R"({"rows": [["a", "Asc", "None", [], 1]]})", "trailing characters"},
          {R"({"values": [{"func": "sum"}]})",
           "unknown variant `sum`, expected one of `Sum`, `Count`, `Average`, `Max`, `Min`, `Product`, "
           "`CountNumbers`, `StdDev`, `StdDevP`, `Var`, `VarP`"},
          {R"({"calculated_fields": [["n", "=a", 1]]})", "trailing characters"},
          {"\"P\"", "invalid type: string \"P\", expected struct PivotTable"},
      },
      read_pivot_table_json);
  // The defaults of the reader and those of default_pivot_table() must be the same; a change to
  // one needs the other.
  for (const char* text : {"{}", "[]"}) EXPECT_EQ(read_ok<PivotTable>(text, read_pivot_table_json), default_pivot_table());
  const PivotTable d = read_ok<PivotTable>("{}", read_pivot_table_json);
  EXPECT_EQ(d.name, "PivotTable1");
  EXPECT_EQ(d.layout, PivotLayout::Compact);
  EXPECT_EQ(d.style, "PivotStyleLight16");
  // Keys are matched with their case: `Name` is unknown and skipped, so the default name stays.
  EXPECT_EQ(read_ok<PivotTable>(R"({"Name": "x", "comment": 1})", read_pivot_table_json).name, "PivotTable1");
  const PivotTable short_array = read_ok<PivotTable>(R"([5, "P"])", read_pivot_table_json);
  EXPECT_EQ(short_array.id, 5u);
  EXPECT_EQ(short_array.name, "P");
  // The array stopped after the name, and the flags behind it keep their default of true.
  EXPECT_TRUE(short_array.show_headers);
  const auto back =
      nlohmann::json::parse(member_json([&](JsonWriter& w) { write_pivot_table_list_json(w, "pivots", {d}); }));
  const auto& p = back["pivots"][0];
  // The written form has all nineteen fields, with null for an unset optional and [] for an empty
  // list.
  EXPECT_EQ(p.size(), 19u);
  EXPECT_TRUE(p["last_range"].is_null());
  EXPECT_TRUE(p["values_position"].is_null());
  for (const char* key : {"rows", "columns", "values", "filters", "calculated_fields"}) {
    EXPECT_EQ(p[key], nlohmann::json::array()) << key;
  }
  // Position 0 is a real position and must not be confused with none.
  EXPECT_EQ(read_ok<PivotTable>(R"({"values_position": 0})", read_pivot_table_json).values_position, 0u);
  EXPECT_FALSE(read_ok<PivotTable>(R"({"values_position": null})", read_pivot_table_json).values_position);
}

TEST(JsonObjects, PivotFieldsValuesAndFilters) {
  // The four rows show an empty object, an empty array, a short array and a single named field,
  // which all read with defaults for the rest. The filters show an empty selection, an absent one
  // and null.
  const PivotTable p = read_ok<PivotTable>(
      R"({"rows": [{}, [], ["Region"], {"date_group": {"Months": null}}],
          "values": [{"source_col": "Sales"}],
          "filters": [{"source_col": "a", "selected": []}, {"source_col": "b"}, {"selected": null}],
          "calculated_fields": [["n"], {"formula": "=a*2"}]})",
      read_pivot_table_json);
  ASSERT_EQ(p.rows.size(), 4u);
  EXPECT_EQ(p.rows[0], PivotField{});
  EXPECT_EQ(p.rows[0].sort, PivotSort::Asc);
  EXPECT_EQ(p.rows[1], PivotField{});
  EXPECT_EQ(p.rows[2].source_col, "Region");
  EXPECT_EQ(p.rows[3].date_group, DateGroup::Months);
  EXPECT_EQ(p.values[0].func, PivotFunc::Sum);
  EXPECT_EQ(p.values[0].show_as, ShowAs::Normal);
  // The pointer-like optional must hold a value before it is followed. An empty list selects
  // nothing, whereas no list is the absence of a selection.
  ASSERT_TRUE(p.filters[0].selected);
  EXPECT_TRUE(p.filters[0].selected->empty());
  EXPECT_FALSE(p.filters[1].selected);
  EXPECT_EQ(p.calculated_fields[0].name, "n");
  EXPECT_EQ(p.calculated_fields[1].formula, "=a*2");
  const auto back =
      nlohmann::json::parse(member_json([&](JsonWriter& w) { write_pivot_table_list_json(w, "pivots", {p}); }))["pivots"][0];
  EXPECT_EQ(back["rows"][0], nlohmann::json::parse(R"({"source_col": "", "sort": "Asc", "date_group": "None",
                                                      "collapsed_items": []})"));
  EXPECT_EQ(back["values"][0], nlohmann::json::parse(R"({"source_col": "Sales", "func": "Sum", "name": "",
                                                        "show_as": "Normal", "number_format": null})"));
  EXPECT_EQ(back["filters"][0]["selected"], nlohmann::json::array());
  EXPECT_TRUE(back["filters"][1]["selected"].is_null());
  // Absent parts were filled in on the first read, so the fuller written text must give back the
  // same record.
  EXPECT_EQ(read_ok<PivotTable>(back.dump(), read_pivot_table_json), p);
}

// ---- Page setup ----

const std::string PRINT_REQUIRED =
    R"("orientation": "Portrait", "paper": "A4", "margins": [1, 1, 1, 1, 0, 0], "scale": 100, "gridlines": false,
       "headings": false, "center_h": false, "center_v": false, "header": "", "footer": "", "row_breaks": [45, 45, 10],
       "col_breaks": [])";

TEST(JsonObjects, PrintSettingsForms) {
  // Sixteen elements up to the two lists of breaks, the last ones an array must have. The eight
  // fields behind them have defaults.
  const std::string sixteen =
      R"(["Portrait", "Letter", [0.7, 0.7, 0.75, 0.75, 0.3, 0.3], null, null, null, 100, null, false, false, false, false, "", "", [], [])";
  // The reader reports what it meets first: a bad `orientation` or a repeated `paper` comes before
  // the check for missing fields. Margins are an array of exactly six numbers, none of them null
  // and no object with named sides. A scale of 70000 does not fit its u16.
  expect_cases<PrintSettings>(
      {
          {"{" + PRINT_REQUIRED + "}", ""},
          {"{}", "missing field `orientation`"},
          {R"({"orientation": "Portrait"})", "missing field `paper`"},
          {R"({"orientation": "landscape"})", "unknown variant `landscape`, expected `Portrait` or `Landscape`"},
          {R"({"orientation": {"Landscape": null}, "paper": "A4", "paper": "A4"})", "duplicate field `paper`"},
          {R"({"margins": [1, 1, 1, 1, 0]})", "invalid length 5, expected an array of length 6"},
          {R"({"margins": [1, 1, 1, 1, 0, 0, 0]})", "trailing characters"},
          {R"({"margins": [1, 1, 1, 1, 0, null]})", "invalid type: null, expected f32"},
          {R"({"margins": {"left": 1}})", "invalid type: map, expected an array of length 6"},
          {R"({"scale": 100.0})", "invalid type: floating point `100.0`, expected u16"},
          {R"({"scale": 70000})", "invalid value: integer `70000`, expected u16"},
          {R"({"fit_to": [1]})", "invalid length 1, expected a tuple of size 2"},
          {R"({"title_rows": [1, 2, 3]})", "trailing characters"},
          {sixteen + "]", ""},
          {sixteen.substr(0, sixteen.rfind(',')) + "]",
           "invalid length 15, expected struct PrintSettings with 24 elements"},
          {"\"x\"", "invalid type: string \"x\", expected struct PrintSettings"},
      },
      read_print_settings_json);
  // The text is cut before `scale` and taken up again at `gridlines`, so the new `scale` replaces
  // the old one and does not count as a duplicate. `printArea` and `fitWidth` are unknown keys and
  // are skipped.
  const PrintSettings p = read_ok<PrintSettings>(
      "{" + PRINT_REQUIRED.substr(0, PRINT_REQUIRED.find("\"scale\"")) +
          R"("scale": 0, "printArea": "A1:B2", "fitWidth": 1, "print_area": null, "fit_to": [1, 0], )" +
          PRINT_REQUIRED.substr(PRINT_REQUIRED.find("\"gridlines\"")) + "}",
      read_print_settings_json);
  // A scale of 0 is kept as given; the reader checks that it fits the type, not that it is a
  // sensible percentage.
  EXPECT_EQ(p.scale, 0u);
  EXPECT_EQ(p.fit_to, (std::pair<std::uint16_t, std::uint16_t>{1, 0}));
  EXPECT_FALSE(p.print_area);
  // These two default to true and the next two to false, so the reader cannot simply zero the
  // fields that are absent.
  EXPECT_TRUE(p.hf_scale_with_doc && p.hf_align_with_margins);
  EXPECT_FALSE(p.different_first || p.different_odd_even);
  // Breaks are neither sorted nor freed of duplicates: 45, 45, 10 comes back in that order.
  EXPECT_EQ(p.row_breaks, (std::vector<std::uint32_t>{45, 45, 10}));
  JsonWriter w;
  write_print_settings_json(w, p);
  const std::string text = w.take();
  EXPECT_EQ(text.find("printArea"), std::string::npos);
  // Each element of an array goes on a line of its own, and whole margins keep their fraction.
  EXPECT_NE(text.find("\"margins\": [\n    1.0,\n    1.0,\n    1.0,\n    1.0,\n    0.0,\n    0.0\n  ]"), std::string::npos)
      << text;
}

TEST(JsonObjects, PrintSettingsValue) {
  // This way gives a JSON value in memory, not text, and differs from the text writer in its
  // numbers, as the margins below show.
  const JsonValue v = print_settings_to_value(default_print_settings());
  EXPECT_EQ(v.size(), 24u);
  // The keys are held in sorted order, so the first and last are alphabetical and not those of the
  // record.
  EXPECT_EQ(v.begin().key(), "center_h");
  EXPECT_EQ((--v.end()).key(), "title_rows");
  // Each float is widened to double before it is stored, so 0.7f shows as 0.699999988079071. The
  // text writer gives the short form instead.
  EXPECT_EQ(v["margins"].dump(),
            "[0.699999988079071,0.699999988079071,0.75,0.75,0.30000001192092896,0.30000001192092896]");
  EXPECT_TRUE(v["print_area"].is_null());
  EXPECT_EQ(v["orientation"], "Portrait");
  PrintSettings set = default_print_settings();
  set.print_area = core::RangeRef{{0, 0}, {9, 2}};
  set.title_rows = std::pair<std::uint32_t, std::uint32_t>{0, 1};
  set.margins[0] = std::numeric_limits<float>::infinity();
  const JsonValue s = print_settings_to_value(set);
  EXPECT_EQ(s["print_area"].dump(), R"({"end":{"col":2,"row":9},"start":{"col":0,"row":0}})");
  EXPECT_EQ(s["title_rows"].dump(), "[0,1]");
  // A margin that is not finite is null here. In the text it is written as a number, since the
  // text reader refuses a null margin.
  EXPECT_TRUE(s["margins"][0].is_null());
}

// ---- Links ----

TEST(JsonObjects, HyperlinkForms) {
  // An object may leave out `tooltip`, but an array must give it, if only as null; `external`, the
  // third element, may be absent in both.
  expect_cases<Hyperlink>(
      {
          {R"({"target": "https://example.com"})", ""},
          {R"(["#Sheet2!A1", null])", ""},
          {R"(["#Sheet2!A1"])", "invalid length 1, expected struct Hyperlink with 3 elements"},
          {R"({"tooltip": "t"})", "missing field `target`"},
          {R"({"target": "a", "target": "a"})", "duplicate field `target`"},
          {"1", "invalid type: integer `1`, expected struct Hyperlink"},
      },
      read_hyperlink_json);
  const Hyperlink plain = read_ok<Hyperlink>(R"({"target": "x"})", read_hyperlink_json);
  EXPECT_FALSE(plain.tooltip);
  EXPECT_FALSE(plain.external);
  EXPECT_EQ(value_json([&](JsonWriter& w) { write_hyperlink_json(w, plain); }),
            R"({"external":false,"target":"x","tooltip":null})");
  // An empty tooltip is a value and stays apart from no tooltip.
  const Hyperlink empty_tip = read_ok<Hyperlink>(R"({"target": "x", "tooltip": ""})", read_hyperlink_json);
  ASSERT_TRUE(empty_tip.tooltip);
  EXPECT_EQ(*empty_tip.tooltip, "");
  // In the sheet, each link is filed under its cell's A1 address.
  Sheet s = new_sheet("S");
  // Cells count from 0: column 28 is AC, since 26 is AA, and row 1 is the second row, which gives
  // AC2.
  s.hyperlinks = RunMap<core::CellRef, Hyperlink>(std::map<core::CellRef, Hyperlink>{{{1, 28}, plain}});
  const auto sheet = nlohmann::json::parse([&] {
    JsonWriter w;
    write_sheet_json(w, s);
    return w.take();
  }());
  EXPECT_TRUE(sheet["hyperlinks"].contains("AC2"));
}

// ---- Records with every optional part none, and with every part set ----

Anchor sample_anchor(std::uint32_t row) { return Anchor{{row, 1}, 4.5f, 0.1f, 480, 288, AnchorMode::MoveOnly}; }

// One object of each sort with its optional parts unset. The names, ids and anchors are fixed,
// because the text is compared with a golden file.
Sheet sheet_with_no_options() {
  Sheet s = new_sheet("Plain");
  Table t;
  t.id = 1;
  t.name = "Table1";
  t.range = core::RangeRef{{0, 0}, {3, 1}};
  // Two records for a range two columns wide. With any other number the reader would add or drop
  // records, and the comparison after reading would fail.
  t.columns = {TableColumn{"A"}, TableColumn{"B"}};
  t.style = "TableStyleMedium2";
  s.tables = {t};
  s.autofilter = AutoFilter{core::RangeRef{{10, 0}, {20, 2}}, {}};
  Chart c;
  c.id = 2;
  c.anchor = sample_anchor(5);
  c.series = {Series{std::nullopt, std::nullopt, "Plain!$A$2:$A$4"}};
  s.charts = {c};
  // The picture has no bytes at all, the counterpart of the one with data in the fuller sheet.
  s.images = {Image{3, sample_anchor(0), {}, "image/png", ""}};
  s.shapes = {Shape{4, ShapeKind::Ellipse, sample_anchor(2), Color{}, Color{}, "", ShapeFormat{}}};
  s.sparklines = {Sparkline{{1, 3}, "A2:C2", SparklineKind::Line, Color{}, false}};
  s.slicers = {Slicer{5, "Table1", "A", "A", sample_anchor(8), std::nullopt, 1}};
  s.pivots = {default_pivot_table()};
  return s;
}

// The counterpart with the optional parts filled in. Values differ from the defaults where they
// can, so a field that is dropped on the way shows up as a difference.
Sheet sheet_with_everything() {
  Sheet s = new_sheet("Full \"one\"");
  Table t;
  t.id = 1;
  t.name = "Sales";
  t.range = core::RangeRef{{0, 0}, {5, 2}};
  t.totals_row = true;
  // Three columns for three columns of range. Each sets different optional parts: a totals label,
  // a formula with a unique name and an XML mapping, and a custom totals formula.
  t.columns = {TableColumn{"Region", TotalsFunction::None, "Total", std::nullopt, std::nullopt, std::nullopt},
               TableColumn{"Units", TotalsFunction::Sum, std::nullopt, "=[@Price]*2", "u1",
                           XmlColumnPr{1, "/r/u", "integer", true}},
               TableColumn{"Price", TotalsFunction::Custom, "SUBTOTAL(101,[Price])", std::nullopt, std::nullopt,
                           std::nullopt}};
  t.style = "TableStyleLight9";
  t.banded_cols = true;
  t.first_col = true;
  t.last_col = true;
  // The filter entries stand out of column order, which must be kept.
  t.filter = {{1, FilterTop10{false, true, 10}}, {0, FilterValues{{"East"}, false}}};
  t.table_type = "xml";
  t.connection_id = 3;
  s.tables = {t};
  s.autofilter = AutoFilter{core::RangeRef{{10, 0}, {20, 2}}, {{2, FilterCustom{{">=", "5"}, FilterCondition{"<", "9"}, true}}}};
  Chart c;
  c.id = 2;
  c.kind = ChartKind::Combo;
  c.anchor = sample_anchor(5);
  c.title = "Sales";
  Series a{"Full!$B$1", "Full!$A$2:$A$6", "Full!$B$2:$B$6", "Full!$C$2:$C$6", Color::from_rgb(0x4472C4), true,
           ChartKind::Line, true, {}};
  // The first trend line sets all ten fields and the second leaves each optional one empty, so
  // both forms stand side by side in one list.
  a.trendlines = {Trendline{TrendPolynomial{3}, "fit", 1.5, 0.25, 0.0, true, true, Color::from_theme(4, -250), 2.25f,
                            LineDash::SysDot},
                  Trendline{TrendMovingAverage{4}, std::nullopt, 0, 0, std::nullopt, false, false, std::nullopt,
                            std::nullopt, std::nullopt}};
  c.series = {a};
  c.legend = LegendPosition::None;
  c.data_labels = true;
  c.gridlines = false;
  c.style = 42;
  c.x_title = "Region";
  c.y_title = "Units";
  c.source = "Full!$A$1:$C$6";
  c.by_rows = true;
  c.pivot = "PivotTable1";
  s.charts = {c};
  // The bytes include 0 and 255, so data handled as text that ends at a zero would be cut short.
  s.images = {Image{3, sample_anchor(0), make_image_data({0x89, 'P', 'N', 'G', 0, 255}), "image/png", "Logo"}};
  ShapeFormat f{true, 14.5f, true, true, "Segoe UI", Color::from_rgb(0x112233), TextOutline{Color{}, 0.75f},
                TextAlign::Right, TextAnchor::Bottom, true};
  s.shapes = {Shape{4, ShapeKind::TextBox, sample_anchor(2), Color::from_rgb(0xFFFF00), Color::from_theme(1, 0), "Hi\n", f},
              Shape{6, ShapeKind::Ink, sample_anchor(3), Color{}, Color{}, "0.0,0.0;10.5,3.0", ShapeFormat{}}};
  s.sparklines = {Sparkline{{1, 3}, "Full!A2:C2", SparklineKind::WinLoss, Color::from_rgb(0xFF0000), true}};
  s.slicers = {Slicer{5, "Sales", "Region", "Pick", sample_anchor(8), std::vector<std::string>{"East", "West"}, 2}};
  PivotTable p = default_pivot_table();
  p.id = 9;
  p.name = "Summary";
  p.source = "Sales";
  p.anchor = {2, 6};
  p.rows = {PivotField{"Region", PivotSort::Desc, DateGroup::None, {"East"}}};
  p.columns = {PivotField{"Date", PivotSort::None, DateGroup::Quarters, {}}};
  p.values = {PivotValue{"Units", PivotFunc::StdDevP, "Spread", ShowAs::Rank, "0.00"}};
  // One filter with an empty selection and one with none; they must stay different.
  p.filters = {PivotFilter{"Price", std::vector<std::string>{}}, PivotFilter{"Region", std::nullopt}};
  p.layout = PivotLayout::Tabular;
  p.grand_totals_rows = false;
  p.subtotals_top = false;
  p.style = "PivotStyleDark2";
  p.show_headers = false;
  p.last_range = core::RangeRef{{2, 6}, {9, 9}};
  p.calculated_fields = {PivotCalcField{"Twice", "=Units*2"}};
  p.values_on_rows = true;
  p.values_position = 0;
  s.pivots = {p};
  // A reference, not a copy: the settings are changed in the sheet itself.
  PrintSettings& print = s.print;
  print.orientation = Orientation::Landscape;
  print.paper = "A4";
  print.print_area = core::RangeRef{{0, 0}, {40, 5}};
  print.title_rows = std::pair<std::uint32_t, std::uint32_t>{0, 1};
  print.title_cols = std::pair<std::uint32_t, std::uint32_t>{0, 0};
  print.scale = 85;
  // The pair keeps 0 as its second number, so a present pair must not be taken for an absent one.
  print.fit_to = std::pair<std::uint16_t, std::uint16_t>{1, 0};
  print.gridlines = print.headings = print.center_h = print.center_v = true;
  print.header = "&CPage &P";
  print.footer = "&R&D";
  // Breaks in falling order, which the round trip must not sort.
  print.row_breaks = {20, 10};
  print.col_breaks = {3};
  print.different_first = print.different_odd_even = true;
  print.first_header = "first";
  print.first_footer = "ff";
  print.even_header = "even";
  print.even_footer = "ef";
  print.hf_scale_with_doc = print.hf_align_with_margins = false;
  return s;
}

// The sheet-object members of a sheet's text.
std::string objects_text(const Sheet& s) {
  JsonWriter w;
  w.begin_object();
  write_table_list_json(w, "tables", s.tables);
  write_auto_filter_json(w, "autofilter", s.autofilter);
  write_chart_list_json(w, "charts", s.charts);
  write_image_list_json(w, "images", s.images);
  write_shape_list_json(w, "shapes", s.shapes);
  write_sparkline_list_json(w, "sparklines", s.sparklines);
  write_slicer_list_json(w, "slicers", s.slicers);
  write_pivot_table_list_json(w, "pivots", s.pivots);
  // The other writers here emit their own key; this one writes a bare value, so the key comes
  // first.
  w.key("print");
  write_print_settings_json(w, s.print);
  w.end_object();
  return w.take();
}

std::string sheet_text(const Sheet& s) {
  JsonWriter w;
  write_sheet_json(w, s);
  return w.take();
}

TEST(JsonObjects, GoldenRecords) {
  {
    JsonWriter w;
    write_print_settings_json(w, new_sheet("S").print);
    expect_golden("print_default.json", w.take());
  }
  expect_golden("objects_none.json", objects_text(sheet_with_no_options()));
  expect_golden("objects_full.json", objects_text(sheet_with_everything()));
  // The golden comparisons above fix the text; this loop checks that both sheets come back equal.
  // The objects are compared list by list, so a failure names the part that differs.
  for (const Sheet& s : {sheet_with_no_options(), sheet_with_everything()}) {
    Sheet back = read_ok<Sheet>(sheet_text(s), read_sheet_json);
    EXPECT_EQ(back.tables, s.tables);
    EXPECT_EQ(back.autofilter, s.autofilter);
    EXPECT_EQ(back.charts, s.charts);
    EXPECT_EQ(back.images, s.images);
    EXPECT_EQ(back.shapes, s.shapes);
    EXPECT_EQ(back.sparklines, s.sparklines);
    EXPECT_EQ(back.slicers, s.slicers);
    EXPECT_EQ(back.pivots, s.pivots);
    EXPECT_EQ(back.print, s.print);
    // Equal records are not enough: the second text must match byte for byte too, which covers the
    // members not compared above.
    EXPECT_EQ(sheet_text(back), sheet_text(s));
  }
}

TEST(JsonObjects, WorkbookWithObjectsSavesAndReopens) {
  Workbook wb = new_workbook();
  *sheet_mut(wb, 0) = sheet_with_everything();
  auto text = write_workbook_json(wb);
  ASSERT_TRUE(text.ok()) << text.error();
  auto back = read_workbook_json(*text);
  ASSERT_TRUE(back.ok()) << back.error();
  auto again = write_workbook_json(*back);
  ASSERT_TRUE(again.ok());
  // Saving what was opened gives the same bytes, so a file does not change by being opened and
  // saved.
  EXPECT_EQ(*again, *text);
  // The first reading error anywhere among the objects ends the whole read, with its place.
  std::string broken = *text;
  // The 15 characters are the key, the colon, the space and the digit 3. The order 300 does not
  // fit a u8, so the text stays valid JSON but the trend line does not read.
  broken.replace(broken.find("\"Polynomial\": 3"), 15, "\"Polynomial\": 300");
  auto refused = read_workbook_json(broken);
  ASSERT_FALSE(refused.ok());
  // rfind from position 0 tests for a prefix. The message is checked up to the line number, which
  // depends on the layout.
  EXPECT_EQ(refused.error().rfind("not a Quorvel JSON workbook: invalid value: integer `300`, expected u8 at line ", 0),
            0u)
      << refused.error();
}

// ---- Property: random records, extreme floats included ----

class Random {
 public:
  // The seed fixes the sequence of the engine. The standard leaves the algorithm of the
  // distributions open, so another standard library may build other sheets from the same seed.
  explicit Random(unsigned seed) : gen_(seed) {}
  // Gives 0 to n - 1. n must be at least 1: for 0 the unsigned subtraction wraps to the largest
  // value.
  std::uint32_t below(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(gen_); }
  bool flip() { return below(2) == 1; }
  float f32() {
    static const float planted[] = {3.4e38f,
                                    -3.4e38f,
                                    1e-45f,
                                    -1e-45f,
                                    0.1f,
                                    -0.0f,
                                    120.0f,
                                    std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity()};
    // One draw in three takes a planted extreme, so such values turn up in nearly every run of
    // many records; the rest are ordinary numbers.
    if (below(3) == 0) return planted[below(std::size(planted))];
    return std::uniform_real_distribution<float>(-1e6f, 1e6f)(gen_);
  }
  double f64() {
    // Near the largest double, the smallest subnormal, values that overflow or nearly vanish in a
    // float, and magnitudes where the written form may turn to an exponent.
    static const double planted[] = {1.7976931348623157e308, -4.9e-324, 3.4e38, 1e-45, 0.1, 1e16, 1e-6,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity()};
    if (below(3) == 0) return planted[below(std::size(planted))];
    return std::uniform_real_distribution<double>(-1e9, 1e9)(gen_);
  }
  std::string text() {
    // Empty, plain, non-ASCII, and text with quotes, a backslash, a tab, a line break and a bare
    // control character, each of which the writer has to handle in its own way.
    static const char* const texts[] = {"", "a", "Ünïcode ☃", "quote \" back \\ slash", "tab\tnew\nline", "\x01"};
    return texts[below(std::size(texts))];
  }
  std::optional<std::string> maybe_text() { return flip() ? std::optional<std::string>(text()) : std::nullopt; }
  Color color() {
    switch (below(3)) {
      case 0: return Color{};
      case 1: return Color::from_rgb(below(0x1000000));
      // below(2001) gives 0 to 2000, and taking off 1000 makes a tint from -1000 to 1000.
      default: return Color::from_theme(static_cast<std::uint8_t>(below(12)), static_cast<std::int16_t>(below(2001)) - 1000);
    }
  }
  Anchor anchor() {
    // The cell stays inside the sheet, because the reader refuses a row or column beyond it. The
    // lengths may be anything, since they are clamped and not refused.
    return Anchor{{below(core::ROW_COUNT), below(core::COL_COUNT)}, f32(), f32(), f32(), f32(),
                  static_cast<AnchorMode>(below(3))};
  }
  core::RangeRef range() {
    // The two corners are drawn independently and may be in any order; spanning makes a range of
    // them.
    return core::RangeRef::spanning({below(1000), below(50)}, {below(1000), below(50)});
  }

 private:
  std::mt19937 gen_;
};

// Fills a sheet with zero to two objects of each sort. The counts are drawn in the loop header,
// once per loop. Enumerations are cast from a number below their count of variants, so a new
// variant needs its bound raised here to be drawn.
Sheet random_sheet(Random& g) {
  Sheet s = new_sheet("R");
  for (std::uint32_t i = 0, n = g.below(3); i < n; ++i) {
    Table t;
    t.id = g.below(UINT32_MAX);
    t.name = g.text();
    t.range = g.range();
    // Zero to five records, drawn without regard to the width of the range, which may be up to 50
    // columns. The text therefore holds another number of columns than the model.
    for (std::uint32_t k = 0, cols = g.below(6); k < cols; ++k) {
      TableColumn c{g.text(), static_cast<TotalsFunction>(g.below(10)), g.maybe_text(), g.maybe_text(),
                    g.maybe_text(), std::nullopt};
      if (g.flip()) c.xml = XmlColumnPr{g.below(9), g.text(), g.text(), g.flip()};
      t.columns.push_back(c);
    }
    t.filter = {{g.below(9), FilterAboveAverage{g.flip()}}};
    if (g.flip()) t.connection_id = g.below(UINT32_MAX);
    s.tables.push_back(t);
  }
  for (std::uint32_t i = 0, n = g.below(3); i < n; ++i) {
    Chart c;
    c.id = g.below(UINT32_MAX);
    c.kind = static_cast<ChartKind>(g.below(25));
    c.anchor = g.anchor();
    c.title = g.maybe_text();
    for (std::uint32_t k = 0, m = g.below(3); k < m; ++k) {
      Series ser;
      ser.values = g.text();
      ser.name = g.maybe_text();
      if (g.flip()) ser.color = g.color();
      if (g.flip()) ser.kind = static_cast<ChartKind>(g.below(25));
      for (std::uint32_t j = 0, tl = g.below(3); j < tl; ++j) {
        Trendline t;
        switch (g.below(3)) {
          // Covers the whole range of a u8; a larger number would be refused on reading.
          case 0: t.kind = TrendPolynomial{static_cast<std::uint8_t>(g.below(256))}; break;
          case 1: t.kind = TrendMovingAverage{g.below(UINT32_MAX)}; break;
          default: t.kind = TrendPower{}; break;
        }
        t.forward = g.f64();
        t.backward = g.f64();
        if (g.flip()) t.intercept = g.f64();
        if (g.flip()) t.width = g.f32();
        if (g.flip()) t.dash = static_cast<LineDash>(g.below(11));
        ser.trendlines.push_back(t);
      }
      c.series.push_back(ser);
    }
    c.style = g.below(UINT32_MAX);
    s.charts.push_back(c);
  }
  for (std::uint32_t i = 0, n = g.below(3); i < n; ++i) {
    std::vector<std::uint8_t> bytes(g.below(40));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(g.below(256));
    // Without bytes the picture gets an empty ImageData and not a block of length zero.
    s.images.push_back(Image{g.below(UINT32_MAX), g.anchor(), bytes.empty() ? ImageData{} : make_image_data(bytes),
                             g.text(), g.text()});
  }
  for (std::uint32_t i = 0, n = g.below(3); i < n; ++i) {
    ShapeFormat f;
    if (g.flip()) f.font_size = g.f32();
    if (g.flip()) f.text_outline = TextOutline{g.color(), g.f32()};
    if (g.flip()) f.align = static_cast<TextAlign>(g.below(3));
    f.font = g.maybe_text();
    s.shapes.push_back(Shape{g.below(UINT32_MAX), static_cast<ShapeKind>(g.below(9)), g.anchor(), g.color(), g.color(),
                             g.text(), f});
  }
  for (std::uint32_t i = 0, n = g.below(3); i < n; ++i) {
    s.sparklines.push_back(Sparkline{{g.below(core::ROW_COUNT), g.below(core::COL_COUNT)}, g.text(),
                                     static_cast<SparklineKind>(g.below(3)), g.color(), g.flip()});
  }
  for (std::uint32_t i = 0, n = g.below(3); i < n; ++i) {
    // The count of button columns may be 0, which does not survive as it is: a panel has at least
    // one.
    Slicer sl{g.below(UINT32_MAX), g.text(), g.text(), g.text(), g.anchor(), std::nullopt, g.below(5)};
    if (g.flip()) sl.selected = std::vector<std::string>{g.text()};
    s.slicers.push_back(sl);
  }
  for (std::uint32_t i = 0, n = g.below(3); i < n; ++i) {
    PivotTable p = default_pivot_table();
    p.name = g.text();
    p.rows = {PivotField{g.text(), static_cast<PivotSort>(g.below(3)), static_cast<DateGroup>(g.below(5)), {g.text()}}};
    p.values = {PivotValue{g.text(), static_cast<PivotFunc>(g.below(11)), g.text(), static_cast<ShowAs>(g.below(6)),
                           g.maybe_text()}};
    // The shift takes the number far past 32 bits, up to just under 2 to the power 52, so a reader
    // that kept only a u32 would be caught.
    if (g.flip()) p.values_position = std::uint64_t{g.below(UINT32_MAX)} << 20;
    if (g.flip()) p.last_range = g.range();
    s.pivots.push_back(p);
  }
  if (g.flip()) s.autofilter = AutoFilter{g.range(), {{g.below(5), FilterValues{{g.text()}, g.flip()}}}};
  // Margins may be NaN or infinite too, though the reader takes no null for them.
  for (float& m : s.print.margins) m = g.f32();
  return s;
}

// The random sheet and the one read back may differ, through clamped lengths, adjusted table
// columns or replaced NaNs. What must hold is that the first text is already settled: reading it
// and writing again gives the same bytes.
TEST(JsonObjects, RandomRecordsWriteReadWriteTheSameBytes) {
  Random g(20261217);
  for (int round = 0; round < 300; ++round) {
    const Sheet s = random_sheet(g);
    const std::string first = sheet_text(s);
    JsonReader r(first);
    Sheet back;
    // ASSERT ends the test at the first bad round, with the whole text shown, and keeps the checks
    // below from using a sheet that was not read.
    ASSERT_TRUE(read_sheet_json(r, back) && r.finish()) << r.error().text() << "\n" << first;
    ASSERT_EQ(sheet_text(back), first) << "round " << round;
    // Planted values come back as what the writer gave for them.
    for (std::size_t i = 0; i < s.charts.size(); ++i) {
      const Anchor& a = back.charts[i].anchor;
      // Whatever was planted, an anchor's lengths come back finite and within the bound.
      for (float v : {a.dx, a.dy, a.width, a.height}) {
        EXPECT_TRUE(std::isfinite(v) && std::fabs(v) <= MAX_ANCHOR_LENGTH);
      }
      for (std::size_t k = 0; k < s.charts[i].series.size(); ++k) {
        for (std::size_t j = 0; j < s.charts[i].series[k].trendlines.size(); ++j) {
          const Trendline& was = s.charts[i].series[k].trendlines[j];
          const Trendline& now = back.charts[i].series[k].trendlines[j];
          // A finite value must come back exactly, so the text has to carry enough digits for a
          // double; any other comes back as 0.
          EXPECT_EQ(now.forward, std::isfinite(was.forward) ? was.forward : 0.0);
          // The optional intercept is dropped when it is not finite, where `forward` is set to 0.
          if (was.intercept && !std::isfinite(*was.intercept)) EXPECT_FALSE(now.intercept);
        }
      }
    }
    for (std::size_t k = 0; k < 6; ++k) {
      const float m = s.print.margins[k];
      // A margin that is not finite comes back as the default for its own side, not as 0.
      EXPECT_EQ(back.print.margins[k], std::isfinite(m) ? m : default_print_settings().margins[k]);
    }
  }
}

}  // namespace
}  // namespace quorvel::model::json_objects_test
