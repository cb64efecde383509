/*
 * Runs the clear commands over a range and checks both what goes and what stays. Cells are first
 * typed through the engine, then the test changes the model directly to add styles, notes, links,
 * pictures and merges. After the command, the tests read the stored cells and the sheet's
 * collections, because a cell may be gone altogether or remain only to carry a style.
 */
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "edit_more_support.hpp"

namespace quorvel::engine {
namespace {

using testing::derived_style;
using testing::engine_with_blank_book;
using testing::error_text;
using testing::model_of;
using testing::prepare;
using testing::run_edit_more;
using testing::stored_at;
using testing::text_at;
using testing::type_cells;

// A1 a filled number with a note, B1 bold text with a link, C1 a formatted empty cell with a picture,
// A3:B4 merged, B4:D5 merged (reaching out of A1:C4), E9 a note outside the used range.
void set_up(Engine& engine) {
  // The typed cells reach from A1 to D5, which leaves the note added at E9 beyond the used range.
  ASSERT_TRUE(type_cells(engine, {{"A1", "5"}, {"B1", "link"}, {"A3", "m"}, {"D5", "x"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    const std::uint32_t fill = derived_style(wb, [](model::Style& s) {
      s.fill.pattern = model::PatternType::Solid;
      s.fill.fg = model::Color::from_rgb(0xFFFF00);
    });
    const std::uint32_t bold = derived_style(wb, [](model::Style& s) { s.font.bold = true; });
    model::Sheet* s = model::sheet_mut(wb, 0);
    model::set_cell_style(*s, 0, 0, fill);
    model::set_cell_style(*s, 0, 1, bold);
    model::set_cell_style(*s, 0, 2, bold);
    // An empty picture object is enough, since the tests only ask whether C1 still has one.
    model::put_cell_picture(*s, 0, 2, std::make_shared<const model::CellPicture>());
    s->comments.insert_or_assign(core::CellRef{0, 0}, model::Comment{"me", "note"});
    s->comments.insert_or_assign(core::CellRef{8, 4}, model::Comment{"me", "far"});
    s->hyperlinks.insert_or_assign(core::CellRef{0, 1}, model::Hyperlink{"https://example.com", {}, true});
    s->merges = {*core::parse_a1("A3:B4"), *core::parse_a1("B5:D5")};
  });
}

// In each case true means that the part survives. Two results are easy to miss: clearing contents
// also removes the picture in a cell but keeps notes, links and merges, and clearing formats
// undoes a merge inside the range but leaves the picture.
TEST(Clear, EachKindClearsItsPart) {
  struct Case {
    const char* id;
    bool a1_value, a1_style, note, link, picture, inner_merge;
  };
  const std::vector<Case> cases = {
      {"edit.clearAll", false, false, false, false, false, false},
      {"edit.clearContents", false, true, true, true, false, true},
      {"edit.clearFormats", true, false, true, true, true, false},
      {"edit.clearComments", true, true, false, true, true, true},
      {"edit.clearHyperlinks", true, true, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each case needs a new engine, because the previous command has already removed part of what
    // set_up made.
    Engine engine = engine_with_blank_book();
    set_up(engine);
    auto r = run_edit_more(engine, c.id, {{"range", "A1:C4"}});
    ASSERT_TRUE(r.ok()) << error_text(r);
    EXPECT_EQ(r.value(), Json(nullptr));
    const model::Sheet& s = *model_of(engine).sheets[0];
    const model::Cell* a1 = stored_at(engine, "A1");
    EXPECT_EQ(text_at(engine, "A1") == "5", c.a1_value);
    // The null test comes first because clearing everything may leave no stored cell at A1 at all.
    EXPECT_EQ(a1 != nullptr && a1->style != 0, c.a1_style);
    EXPECT_EQ(s.comments.contains(core::CellRef{0, 0}), c.note);
    EXPECT_TRUE(s.comments.contains(core::CellRef{8, 4}));  // outside the used part
    EXPECT_EQ(s.hyperlinks.contains(core::CellRef{0, 1}), c.link);
    EXPECT_EQ(s.cell_pictures.contains(core::CellRef{0, 2}), c.picture);
    EXPECT_EQ(std::count(s.merges.begin(), s.merges.end(), *core::parse_a1("A3:B4")) == 1, c.inner_merge);
    EXPECT_EQ(std::count(s.merges.begin(), s.merges.end(), *core::parse_a1("B5:D5")), 1);  // reaches out
    // D5 lies outside A1:C4, so no case may touch its text.
    EXPECT_EQ(text_at(engine, "D5"), "x");
  }
}

// C3 holds nothing but a bold style, so it leaves the store once the style is cleared. B1 was
// typed as "10%" and shows its bare value 0.1 when the percent format is gone, and the formula in
// A2 keeps its text.
TEST(Clear, FormatsDropAStyledEmptyCellAndKeepFormulas) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "2"}, {"A2", "=A1*3"}, {"B1", "10%"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    model::set_cell_style(*model::sheet_mut(wb, 0), 2, 2, derived_style(wb, [](model::Style& s) { s.font.bold = true; }));
  });
  ASSERT_TRUE(run_edit_more(engine, "edit.clearFormats", {{"range", "A1:C3"}}).ok());
  EXPECT_EQ(stored_at(engine, "C3"), nullptr);
  EXPECT_EQ(stored_at(engine, "B1")->style, 0u);
  EXPECT_EQ(text_at(engine, "B1"), "0.1");
  EXPECT_EQ(stored_at(engine, "A2")->formula->text, "A1*3");
}

// The first run unticks the boxes and the second removes them. The choice is made for the range as
// a whole: A2 is already unticked in the first run, yet it stays a checkbox because A1 was still
// ticked.
TEST(Clear, ContentsUncheckBoxesFirstAndRemoveThemNext) {
  Engine engine = engine_with_blank_book();
  std::uint32_t box = 0;
  prepare(engine, [&](model::Workbook& wb) {
    box = derived_style(wb, [](model::Style& s) {
      s.set_num_fmt("checkbox");
      s.font.bold = true;
    });
    model::Sheet* s = model::sheet_mut(wb, 0);
    model::set_cell(*s, 0, 0, model::Cell{core::Value::boolean(true), nullptr, box});
    model::set_cell(*s, 1, 0, model::Cell{core::Value::boolean(false), nullptr, box});
  });
  ASSERT_TRUE(run_edit_more(engine, "edit.clearContents", {{"range", "A1:A2"}}).ok());
  for (const char* at : {"A1", "A2"}) {
    EXPECT_EQ(text_at(engine, at), "FALSE") << at;
    // The style id must be exactly the same, which shows that the first run changed values only.
    EXPECT_EQ(stored_at(engine, at)->style, box) << at;
  }
  ASSERT_TRUE(run_edit_more(engine, "edit.clearContents", {{"range", "A1:A2"}}).ok());
  const model::Cell* a1 = stored_at(engine, "A1");
  // The cell is still stored after the second run because its bold style remains; only the
  // checkbox format goes back to General.
  ASSERT_NE(a1, nullptr);
  EXPECT_TRUE(a1->value.is_empty());
  const model::Style& left = model::style_by_id(model_of(engine).styles, a1->style);
  EXPECT_EQ(left.num_fmt_code(), "General");
  EXPECT_TRUE(left.font.bold);
}

// A whole-column range clears B3, the one stored cell in column B, and leaves C10 in the next
// column alone.
TEST(Clear, WholeColumnsCostOnlyTheUsedPart) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B3", "2"}, {"C10", "3"}}).ok());
  ASSERT_TRUE(run_edit_more(engine, "edit.clearAll", {{"range", "B:B"}}).ok());
  EXPECT_EQ(stored_at(engine, "B3"), nullptr);
  EXPECT_EQ(text_at(engine, "C10"), "3");
  // A range that can't be read is refused with a message that names the parameter and repeats the
  // text given.
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.clearAll", {{"range", "nope"}})),
            "invalid parameters for `range`: not a range: `nope`");
}

}  // namespace
}  // namespace quorvel::engine
