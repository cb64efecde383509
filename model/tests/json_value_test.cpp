// Cell values in the JSON text: both orders of "t" and "v", the list form, held-back content, error
// kinds by variant name, arrays and their shape check, and the writer's forms.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/json_records.hpp"

namespace quorvel::model {
namespace {

struct Read {
  bool ok = false;
  core::Value value;
  std::string error;  // message only
};

// Reads one cell value and demands that the text ends after it. finish runs only if the value was
// read, so the message belongs to the first failure. After a failure, value may hold anything the
// reader left there, and callers should look at ok first.
Read read(std::string_view text) {
  JsonReader r(text);
  Read out;
  out.ok = read_value_json(r, out.value) && r.finish();
  if (!out.ok) out.error = r.error().message;
  return out;
}

// Gives the writer's exact text, indentation included, so tests can compare whole strings.
std::string written(const core::Value& v) {
  JsonWriter w;
  write_value_json(w, v);
  return w.take();
}

// Covers the accepted spellings of a cell value. Where "v" comes before "t", the reader can't yet
// know what type to expect, so the content has to be held back until the tag is seen.
TEST(JsonValue, ReadsEveryForm) {
  struct Case {
    std::string text;
    core::Value value;
  };
  // The inputs are raw strings, so \n in the Text case is a JSON escape of two characters, while
  // the expected C++ literal holds a real newline. "Empty" may come without "v" or with a null
  // one. A variant name may also be written as an object with one key, whose value is null or, in
  // the held-back Error case, an empty object.
  const Case cases[] = {
      {R"({"t": "Empty"})", core::Value()},
      {R"({"t": "Empty", "v": null})", core::Value()},
      {R"({"v": null, "t": "Empty"})", core::Value()},
      {R"({"t": "Number", "v": 3})", core::Value::number(3)},
      {R"({"v": 2.5, "t": "Number"})", core::Value::number(2.5)},
      {R"({"x": [1], "t": "Number", "y": {}, "v": -1e-3, "z": null})", core::Value::number(-1e-3)},
      {R"({"t": {"Number": null}, "v": 2})", core::Value::number(2)},
      {R"({"t": "Text", "v": "a\nb"})", core::text_value("a\nb")},
      {R"({"v": "x", "t": "Text"})", core::text_value("x")},
      {R"({"t": "Bool", "v": true})", core::Value::boolean(true)},
      {R"({"t": "Error", "v": "Div0"})", core::Value::error(core::ErrorKind::Div0)},
      {R"({"t": "Error", "v": {"GettingData": null}})", core::Value::error(core::ErrorKind::GettingData)},
      {R"({"v": {"Circ": {}}, "t": "Error"})", core::Value::error(core::ErrorKind::Circ)},
      {R"(["Number", 1])", core::Value::number(1)},
      {R"(["Empty", null])", core::Value()},
  };
  for (const Case& c : cases) {
    const Read got = read(c.text);
    // The assertion stops the test before a value from a failed read is compared.
    ASSERT_TRUE(got.ok) << c.text << ": " << got.error;
    EXPECT_EQ(got.value, c.value) << c.text;
  }
}

// Pins the exact wording of refusals. The same mistake can give different messages depending on
// key order, because content after the tag is read directly and content before it is read from the
// held-back copy.
TEST(JsonValue, RefusesWithTheFormsMessages) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The names stand in index order, from 0 for `Empty` to 5 for `Array`, which is why index 7
  // below is refused with "0 <= i < 6".
  const std::string six = "one of `Empty`, `Number`, `Text`, `Bool`, `Error`, `Array`";
  const std::string eleven =
      "one of `Null`, `Div0`, `Value`, `Ref`, `Name`, `Num`, `NA`, `GettingData`, `Spill`, `Calc`, `Circ`";
  // With the tag first, an Error value of 1 gives "expected value"; held back, it gives "invalid
  // type: integer `1`, expected string or map". The largest array case guards the size check
  // against overflow: 9223372036854775808 × 2 is 2 to the 64th, which wraps to 0 in 64 bits and
  // would then match the empty data. A 0 × 1 array is refused although its data also has 0
  // elements, so a zero dimension is an error in itself.
  const Case cases[] = {
      {R"(5)", "invalid type: integer `5`, expected adjacently tagged enum Value"},
      {R"({})", "missing field `t`"},
      {R"({"v": 1})", "missing field `t`"},
      {R"({"t": "Number"})", "missing field `v`"},
      {R"({"t": "Number", "t": "Number"})", "duplicate field `t`"},
      {R"({"t": "Number", "v": 1, "v": 2})", "duplicate field `v`"},
      {R"({"v": 1, "v": 2})", "duplicate field `v`"},
      {R"({"t": "number", "v": 1})", "unknown variant `number`, expected " + six},
      {R"({"t": 1, "v": 1})", "expected value"},
      {R"({"t": {"Number": 1}, "v": 1})", "invalid type: integer `1`, expected unit"},
      {R"({"t": "Empty", "v": 0})", "invalid type: integer `0`, expected unit variant Value::Empty"},
      {R"({"t": "Number", "v": "3"})", "invalid type: string \"3\", expected f64"},
      {R"({"t": "Number", "v": null})", "invalid type: null, expected f64"},
      {R"({"t": "Text", "v": 1})", "invalid type: integer `1`, expected a string"},
      {R"({"t": "Bool", "v": "true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"t": "Error", "v": "div0"})", "unknown variant `div0`, expected " + eleven},
      {R"({"t": "Error", "v": "#DIV/0!"})", "unknown variant `#DIV/0!`, expected " + eleven},
      {R"({"t": "Error", "v": 1})", "expected value"},
      {R"({"t": "Error", "v": {"Div0": 1}})", "invalid type: integer `1`, expected unit"},
      {R"({"v": 1, "t": "Error"})", "invalid type: integer `1`, expected string or map"},
      {R"({"v": {}, "t": "Error"})", "invalid value: map, expected map with a single key"},
      {R"({"v": {"Div0": null, "Num": null}, "t": "Error"})", "invalid value: map, expected map with a single key"},
      {R"({"v": {"Div0": 2}, "t": "Error"})", "invalid type: integer `2`, expected unit"},
      {R"({"v": "3", "t": "Number"})", "invalid type: string \"3\", expected f64"},
      {R"([])", "invalid length 0, expected adjacently tagged enum Value"},
      {R"(["Empty"])", "invalid length 1, expected adjacently tagged enum Value"},
      {R"(["Number", 1, 2])", "trailing characters"},
      {R"(["Number", 1,])", "trailing comma"},
      {R"([1, 1])", "invalid type: integer `1`, expected variant identifier"},
      {R"({"t": "Array", "v": {"rows": 1, "data": []}})", "missing field `cols`"},
      {R"({"t": "Array", "v": {"rows": -1, "cols": 1, "data": []}})", "invalid value: integer `-1`, expected u64"},
      {R"({"t": "Array", "v": {"rows": 1.0, "cols": 1, "data": []}})",
       "invalid type: floating point `1.0`, expected u64"},
      {R"({"t": "Array", "v": [1, 1]})", "invalid length 2, expected struct Array with 3 elements"},
      {R"({"t": "Array", "v": "x"})", "invalid type: string \"x\", expected struct Array"},
      {R"({"t": "Array", "v": {"rows": 1, "cols": 1, "data": {}}})", "invalid type: map, expected a sequence"},
      // Arrays must be whole rectangles.
      {R"({"t": "Array", "v": {"rows": 0, "cols": 1, "data": []}})", "invalid length 0, expected 0 × 1 values"},
      {R"({"t": "Array", "v": {"rows": 2, "cols": 1, "data": [{"t": "Empty"}]}})",
       "invalid length 1, expected 2 × 1 values"},
      {R"({"t": "Array", "v": {"rows": 9223372036854775808, "cols": 2, "data": []}})",
       "invalid length 0, expected 9223372036854775808 × 2 values"},
      // Held-back content: the list forms count their surplus, nested tags may be indices.
      {R"({"v": [1, 1, [], 4], "t": "Array"})", "invalid length 4, expected 3 elements in sequence"},
      {R"({"v": {"rows": 1, "cols": 1, "data": [[7, 1]]}, "t": "Array"})",
       "invalid value: integer `7`, expected variant index 0 <= i < 6"},
      {R"({"v": {"rows": 1, "cols": 1, "data": [["Number", 1, 2]]}, "t": "Array"})",
       "invalid length 3, expected 2 elements in sequence"},
  };
  for (const Case& c : cases) {
    const Read got = read(c.text);
    // These are expectations, not assertions, so one wrong message doesn't hide the cases after
    // it.
    EXPECT_FALSE(got.ok) << c.text;
    EXPECT_EQ(got.error, c.error) << c.text;
  }
  // An index tag in a held-back nested list reads.
  const Read nested = read(R"({"v": {"rows": 1, "cols": 2, "data": [[1, 4], {"t": {"Text": {}}, "v": "a"}]}, "t": "Array"})");
  // The checks below index into the array, so a failed read has to stop the test here.
  ASSERT_TRUE(nested.ok) << nested.error;
  // Index 1 is `Number`, so the nested list [1, 4] becomes the number 4. At the top level a list
  // starting with 1 is refused with "expected variant identifier"; indices work as tags only in
  // held-back content.
  EXPECT_EQ(nested.value.as_array().data[0], core::Value::number(4));
  EXPECT_EQ(nested.value.as_array().data[1], core::text_value("a"));
}

TEST(JsonValue, WritesAndReadsBack) {
  // Empty is written without a "v" member, and the reader accepts that form.
  EXPECT_EQ(written(core::Value()), "{\n  \"t\": \"Empty\"\n}");
  // A whole number keeps a decimal part in the output: 3 is written as 3.0.
  EXPECT_EQ(written(core::Value::number(3)), "{\n  \"t\": \"Number\",\n  \"v\": 3.0\n}");
  EXPECT_EQ(written(core::Value::error(core::ErrorKind::Div0)), "{\n  \"t\": \"Error\",\n  \"v\": \"Div0\"\n}");
  // A number that is not finite is written as #NUM!, which reads back.
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    // JSON has no form for NaN or infinity, so the round trip changes the value's type from Number
    // to Error.
    const Read back = read(written(core::Value::number(bad)));
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.value, core::Value::error(core::ErrorKind::Num));
  }
  // An array's data must hold rows × cols values or it won't read back: 1 × 1 needs one and the
  // outer 1 × 2 needs two. Nesting one array in another makes the writer and reader recurse.
  core::Array inner{1, 1, {core::text_value("x")}};
  core::Array outer{1, 2, {core::Value::array(std::make_shared<const core::Array>(inner)), core::Value::boolean(false)}};
  const core::Value v = core::Value::array(std::make_shared<const core::Array>(outer));
  const std::string text = written(v);
  const Read back = read(text);
  ASSERT_TRUE(back.ok) << back.error;
  // Comparing the second writing with the first shows that nothing the text can express was lost
  // on the way.
  EXPECT_EQ(written(back.value), text);
  // Equal texts in two places come back as two shared strings.
  const Read two = read(R"({"t": "Array", "v": {"rows": 1, "cols": 2, "data": [{"t": "Text", "v": "s"}, {"t": "Text", "v": "s"}]}})");
  ASSERT_TRUE(two.ok);
  // Both strings are "s", so the inequality concerns the shared objects that hold them, not their
  // contents.
  EXPECT_NE(two.value.as_array().data[0].shared_text(), two.value.as_array().data[1].shared_text());
}

}  // namespace
}  // namespace quorvel::model
