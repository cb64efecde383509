// Control characters in texts: a save writes each one that XML cannot hold, or that an XML reader
// would turn into another (a carriage return becomes a line feed), as an _xHHHH_ escape, and reading
// the save gives the text back. A typed "_x000D_" stays those seven characters.

#include <gtest/gtest.h>

#include <string>

#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx::testing {
namespace {

model::Workbook with_texts(const std::string& t) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  model::Cell plain;
  plain.value = core::text_value(t);
  model::store_set_cell(s.cells, 0, 0, std::move(plain));
  model::Cell formula;
  formula.formula = model::share_formula(model::formula_from_text("\"" + t + "\"&\"!\""));
  formula.value = core::text_value(t + "!");
  model::store_set_cell(s.cells, 1, 0, std::move(formula));
  auto comments = s.comments;
  comments[core::CellRef{0, 0}] = model::Comment{"me", t, {}, false, false, false, {}};
  s.comments = decltype(s.comments)(std::move(comments));
  s.print.header = "&C" + t;
  wb.names.mut().push_back(model::DefinedName{"Said", std::nullopt, "\"" + t + "\"", "", false});
  return wb;
}

void expect_texts_survive(const std::string& t) {
  auto bytes = write_xlsx(with_texts(t), XlsxKind::Xlsx);
  ASSERT_TRUE(bytes.ok()) << file_error_text(bytes.error());
  const XlsxReadOutput back = read_ok(*bytes);
  const model::Sheet& s = *back.workbook.sheets.at(0);
  EXPECT_EQ(value_at(s, "A1"), text(t));
  EXPECT_EQ(value_at(s, "A2"), text(t + "!"));
  EXPECT_EQ(formula_at(s, "A2"), "\"" + t + "\"&\"!\"");
  ASSERT_TRUE(s.comments.contains(core::CellRef{0, 0}));
  EXPECT_EQ(s.comments.at(core::CellRef{0, 0}).text, t);
  EXPECT_EQ(s.print.header, "&C" + t);
  ASSERT_EQ(back.workbook.names.get().size(), 1u);
  EXPECT_EQ(back.workbook.names.get()[0].formula, "\"" + t + "\"");
}

TEST(ControlCharacters, EveryOneSurvivesASave) {
  for (int c = 0x01; c < 0x20; ++c) {
    SCOPED_TRACE(c);
    expect_texts_survive("a" + std::string(1, char(c)) + "b");
  }
  expect_texts_survive("a\r\nb\rc");
}

TEST(ControlCharacters, TypedEscapesStayText) {
  expect_texts_survive("typed _x000D_ here");
  expect_texts_survive("_x0041_\r_x005F_");
}

// openpyxl writes a carriage return as "&#13;" in inline strings and notes, and as "_x000d_" in
// headers; it writes a typed "_x000D_" as it stands, which every reader takes for the escape.
TEST(ControlCharacters, OpenpyxlFixture) {
  const XlsxReadOutput first = read_ok(load_file("tests/fixtures/control_openpyxl.xlsx"));
  const model::Sheet& s = *first.workbook.sheets.at(0);
  EXPECT_EQ(value_at(s, "A1"), text("a\rb"));
  EXPECT_EQ(value_at(s, "A2"), text("a\r\nb"));
  EXPECT_EQ(value_at(s, "A3"), text("typed \r here"));
  EXPECT_EQ(s.print.header, "&Chead\rer");
  ASSERT_TRUE(s.comments.contains(core::CellRef{0, 1}));
  EXPECT_EQ(s.comments.at(core::CellRef{0, 1}).text, "line\rone");

  auto bytes = write_xlsx(first.workbook, XlsxKind::Xlsx);
  ASSERT_TRUE(bytes.ok()) << file_error_text(bytes.error());
  const XlsxReadOutput second = read_ok(*bytes);
  const model::Sheet& t = *second.workbook.sheets.at(0);
  for (const char* a1 : {"A1", "A2", "A3", "A4"}) EXPECT_EQ(value_at(t, a1), value_at(s, a1)) << a1;
  EXPECT_EQ(t.print.header, s.print.header);
  EXPECT_TRUE(t.comments == s.comments);
}

}  // namespace
}  // namespace quorvel::xlsx::testing
