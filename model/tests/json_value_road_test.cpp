// Readers on the value road: the text road's forms and messages, without positions.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/json_value_reader.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {
namespace {

// Fills a CalcSettings from a parsed JSON value and returns nullopt, or the message of the problem
// that stopped it. read_record_value matches object keys or list positions against FIELDS and
// hands the lambda an index and a value. The lambda writes straight into out, so an error in a
// later field can leave earlier ones already set.
ValueError read_calc(const JsonValue& v, CalcSettings& out) {
  // The order does two jobs: it is the element order of the list form and the index the switch
  // below tests. Moving a name without moving its case would put a value in the wrong member.
  static constexpr FieldSpec FIELDS[] = {
      {"mode"}, {"iterative"}, {"max_iterations"}, {"max_change"}, {"precision_as_displayed"}};
  return read_record_value(v, "CalcSettings", FIELDS, [&](std::size_t i, const JsonValue& f) -> ValueError {
    std::int64_t n = 0;
    std::size_t mode = 0;
    switch (i) {
      case 0:
        // The result is a position in the list of variant names, so the cast holds as long as that
        // list follows the enumerators. "Manual" is the third name and gives 2.
        if (auto e = read_enum_value(f, variant_names<CalcMode>(), mode)) return e;
        out.mode = static_cast<CalcMode>(mode);
        return std::nullopt;
      case 1: return read_bool_value(f, out.iterative);
      case 2:
        // The bounds keep n within 32 bits, so the narrowing cast on the next line loses nothing;
        // -1 is refused here with "expected u32".
        if (auto e = read_integer_value(f, 0, UINT32_MAX, "u32", n)) return e;
        out.max_iterations = static_cast<std::uint32_t>(n);
        return std::nullopt;
      case 3: return read_f64_value(f, out.max_change);
      default: return read_bool_value(f, out.precision_as_displayed);
    }
  });
}

TEST(JsonValueRoad, FormsAndMessages) {
  struct Case {
    std::string json;
    std::string error;
  };
  // An empty error means the text must read. The unknown key "x" is skipped in an object, while a
  // sixth list element is an error.
  const Case cases[] = {
      {R"({"mode": "Manual", "iterative": true, "max_iterations": 5, "max_change": 1, "precision_as_displayed": false, "x": 1})", ""},
      {R"(["Manual", true, 5, 1, false])", ""},
      {R"(["Manual", true, 5, 1, false, 9])", "invalid length 6, expected fewer elements in array"},
      {R"(["Manual", true])", "invalid length 2, expected struct CalcSettings with 5 elements"},
      {R"({"iterative": true})", "missing field `mode`"},
      {R"("x")", "invalid type: string \"x\", expected struct CalcSettings"},
      {R"({"mode": {}, "iterative": true, "max_iterations": 5, "max_change": 1, "precision_as_displayed": false})",
       "invalid value: map, expected map with a single key"},
      {R"({"mode": 3, "iterative": true, "max_iterations": 5, "max_change": 1, "precision_as_displayed": false})",
       "invalid type: integer `3`, expected string or map"},
      {R"({"mode": "manual", "iterative": true, "max_iterations": 5, "max_change": 1, "precision_as_displayed": false})",
       "unknown variant `manual`, expected one of `Automatic`, `AutomaticExceptTables`, `Manual`"},
      {R"({"mode": "Manual", "iterative": true, "max_iterations": -1, "max_change": 1, "precision_as_displayed": false})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"mode": "Manual", "iterative": true, "max_iterations": 1.0, "max_change": 1, "precision_as_displayed": false})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"mode": "Manual", "iterative": 1, "max_iterations": 1, "max_change": 1, "precision_as_displayed": false})",
       "invalid type: integer `1`, expected a boolean"},
  };
  for (const Case& c : cases) {
    // A fresh record per case keeps values read by one case out of the next.
    CalcSettings calc;
    const ValueError e = read_calc(JsonValue::parse(c.json), calc);
    EXPECT_EQ(e.value_or(""), c.error) << c.json;
  }
}

}  // namespace
}  // namespace quorvel::model
