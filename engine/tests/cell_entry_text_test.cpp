// A cell's entry form typed back unchanged, through the same road as typing: the same value, of the
// same type, in the same style, whatever the format shows.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/coerce.hpp"
#include "core/dates.hpp"
#include "display/display_text.hpp"
#include "engine/cell_input.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
namespace {

std::uint32_t cell_entry_style(model::Workbook& wb, std::string_view code) {
  model::Style s = model::style_by_id(wb.styles, 0);
  s.set_num_fmt(code);
  return model::intern_style(wb.styles.mut(), std::move(s));
}

// Two numbers that a cell holds alike: equal, or alike in the 15 digits a number keeps.
bool cell_entry_same_number(double a, double b) { return a == b || core::number_to_text(a) == core::number_to_text(b); }

TEST(CellEntryText, TypedBackGivesTheSameCell) {
  const std::vector<const char*> formats = {
      "General",
      "0.00",
      "#,##0",
      "\"$\"#,##0.00",
      "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)",  // Accounting
      "0%",
      "0.00%",
      "# ?/?",
      "# ??/??",
      "0.00E+00",
      "m/d/yyyy",
      "d-mmm-yy",
      "mmm-yy",
      "yyyy-mm-dd",
      "h:mm",
      "h:mm:ss AM/PM",
      "[h]:mm:ss",
      "mm:ss.0",
      "m/d/yyyy h:mm",
      "#,##0.00 \"kg\"",
      "0.0;[Red]-0.0",
      "@",
  };
  const double day = *core::date_to_serial(false, 2026, 1, 15);
  const std::vector<core::Value> values = {
      core::Value::number(2.3456),
      core::Value::number(32.0512820512819),
      core::Value::number(1234.56),
      core::Value::number(-1234.5678),
      core::Value::number(0.123456),
      core::Value::number(-0.07),
      core::Value::number(1e-12),
      core::Value::number(-3.25e-7),
      core::Value::number(1.5e20),
      core::Value::number(123456789012345),
      core::Value::number(42),
      core::Value::number(0),
      core::Value::number(1.0 / 3),
      core::Value::number(day),
      core::Value::number(day + 0.5625),
      core::Value::number(day + (13 * 3600 + 30 * 60 + 15.25) / 86400),
      core::Value::number(0.5625),
      core::Value::number(1.5),
      core::Value::number(60),
      core::text_value("32.05 kg"),
      core::text_value("00123"),
      core::text_value("1/2"),
      core::text_value("=A1"),
      core::text_value("'quoted"),
      core::Value::boolean(false),
      core::Value::error(core::ErrorKind::NA),
  };
  for (const bool date1904 : {false, true}) {
    model::Workbook wb = model::new_workbook();
    wb.date_system = date1904 ? model::DateSystem::D1904 : model::DateSystem::D1900;
    for (const char* code : formats) {
      const std::uint32_t style = cell_entry_style(wb, code);
      for (const core::Value& v : values) {
        // Typing into a text-formatted cell keeps any entry as text, so only a text comes back there.
        if (std::string_view(code) == "@" && !v.is_text()) continue;
        const model::Cell cell{v, nullptr, style};
        const std::string entry = display::cell_entry_text(wb, cell);
        SCOPED_TRACE(std::string(code) + " [" + entry + "]" + (date1904 ? " 1904" : ""));
        model::set_cell(*model::sheet_mut(wb, 0), 0, 0, cell);
        auto typed = parse_cell_input(entry, 0, 0, 0, wb);
        ASSERT_TRUE(typed.ok());
        ASSERT_TRUE(typed.value().has_value());
        const model::Cell& back = *typed.value();
        EXPECT_EQ(back.formula, nullptr);
        EXPECT_EQ(back.style, style);
        ASSERT_EQ(back.value.type(), v.type());
        if (v.is_number()) {
          EXPECT_TRUE(cell_entry_same_number(back.value.as_number(), v.as_number()))
              << back.value.as_number() << " for " << v.as_number();
        } else {
          EXPECT_EQ(back.value, v);
        }
      }
    }
  }
}

// The forms themselves for the values that were lost: no thousands separators, currency sign or
// literal text; percentages times 100; dates and times as typing writes them.
TEST(CellEntryText, FormsOfFormattedNumbers) {
  struct Case {
    const char* code;
    double x;
    const char* entry;
  };
  const double day = *core::date_to_serial(false, 2026, 1, 15);
  const std::vector<Case> cases = {
      {"0.00", 2.3456, "2.3456"},
      {"#,##0.00 \"kg\"", 32.0512820512819, "32.0512820512819"},
      {"0%", 0.123456, "12.3456%"},
      {"\"$\"#,##0.00", 1234.56, "1234.56"},
      {"d-mmm-yy", day, "1/15/2026"},
      {"m/d/yyyy h:mm", day + 0.5625, "1/15/2026 13:30:00"},
      {"h:mm", 0.5625, "13:30:00"},
  };
  model::Workbook wb = model::new_workbook();
  for (const Case& c : cases) {
    const model::Cell cell{core::Value::number(c.x), nullptr, cell_entry_style(wb, c.code)};
    EXPECT_EQ(display::cell_entry_text(wb, cell), c.entry) << c.code;
  }
}

}  // namespace
}  // namespace quorvel::engine
