// The capture of workbook content: scopes, hidden lines, merges, spills, formulas, objects, limits.
#include "ui/local_ai/capture.hpp"

#include <gtest/gtest.h>

#include "core/value.hpp"
#include "model/cell_store.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/formula.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"

namespace quorvel::ui::local_ai {
namespace {

using quorvel::local_ai::ExtractedContent;

// Builds a small workbook for each test. Tests edit the sheet first and call job() afterwards,
// since the job receives its own Workbook object copied at that moment.
struct CaptureBook {
  model::Workbook wb = model::new_workbook();
  // The sheet is reached as const through the workbook, so the cast is what lets tests edit it in
  // place.
  model::Sheet& sheet() { return const_cast<model::Sheet&>(*wb.sheets[0]); }
  void text(std::uint32_t row, std::uint32_t col, std::string t) {
    // The null pointer means no formula, and the last 0 is the index of the cell's style.
    model::store_set_cell(sheet().cells, row, col, model::Cell{core::text_value(t), nullptr, 0});
  }
  CaptureJob job(std::size_t scope, std::vector<core::RangeRef> selection = {}) {
    CaptureJob j;
    j.has_workbook = true;
    j.workbook = std::make_shared<model::Workbook>(wb);
    j.selection = std::move(selection);
    j.scope = scope;
    return j;
  }
};

// Keeps the excerpts' order, so comparing the result checks the row-by-row sequence as well as
// which cells were captured.
std::vector<std::string> capture_locations(const ExtractedContent& c) {
  std::vector<std::string> out;
  for (const auto& e : c.excerpts) out.push_back(e.location);
  return out;
}

// Shared by the tests that let a capture run to its end; being const, it can't be raised by one of
// them.
const std::atomic<bool> capture_no_cancel{false};

TEST(Capture, ScopesAndLocations) {
  CaptureBook b;
  b.sheet().name = "My Data";
  b.text(0, 0, "a1");
  b.text(1, 1, "b2");
  b.text(5, 3, "d6");
  // Zero-based and inclusive, this is A1:B2, which leaves D6 outside.
  const auto sel = std::vector<core::RangeRef>{{{0, 0}, {1, 1}}};
  auto selected = run_capture(b.job(0, sel), capture_no_cancel);
  ASSERT_TRUE(selected.ok());
  EXPECT_EQ(selected->scope, "My Data / selected cells snapshot; hidden rows and columns excluded");
  EXPECT_EQ(capture_locations(*selected), (std::vector<std::string>{"My Data!A1", "My Data!B2"}));
  // The same selection is passed again, yet D6 now appears too, which shows that scope 1 ignores
  // it.
  auto whole = run_capture(b.job(1, sel), capture_no_cancel);
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(whole->scope, "My Data / visible sheet snapshot; hidden rows and columns excluded");
  EXPECT_EQ(capture_locations(*whole).size(), 3u);
}

// Each cell but A1 has a reason to be dropped: B1 and C1 lie inside the merge, B2 is in a hidden
// column, A3 in a hidden row, and A4 in a row of height zero.
TEST(Capture, HiddenLinesAndMergedCellsAreSkipped) {
  CaptureBook b;
  for (std::uint32_t c = 0; c < 3; ++c) b.text(0, c, "r1");
  b.text(1, 1, "hidden column");
  b.text(2, 0, "hidden row");
  b.text(3, 0, "zero height");
  model::LineInfo hidden;
  hidden.hidden = true;
  b.sheet().cols.insert_or_assign(1, hidden);
  b.sheet().rows.insert_or_assign(2, hidden);
  // This row isn't flagged hidden; its size of 0 alone must exclude it.
  model::LineInfo flat;
  flat.size = 0;
  b.sheet().rows.insert_or_assign(3, flat);
  b.sheet().merges.push_back({{0, 0}, {0, 2}});
  auto r = run_capture(b.job(1), capture_no_cancel);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(capture_locations(*r), std::vector<std::string>{"Sheet1!A1"});
}

TEST(Capture, FormulasWithScopeTwoUnlessHidden) {
  CaptureBook b;
  model::Formula record;
  // The text is stored without an equals sign, while the expected excerpt has exactly one,
  // supplied by the capture's label.
  record.text = "SUM(A1:A3)";
  const model::SharedFormula formula = model::share_formula(std::move(record));
  model::store_set_cell(b.sheet().cells, 0, 1, model::Cell{core::Value::number(6), formula, 0});
  const auto sel = std::vector<core::RangeRef>{{{0, 0}, {3, 3}}};
  auto r = run_capture(b.job(2, sel), capture_no_cancel);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->excerpts.size(), 1u);
  EXPECT_EQ(r->excerpts[0].text, "6\nFormula: =SUM(A1:A3)");
  // Scope 0 over the same cell gives the displayed value alone.
  EXPECT_EQ(run_capture(b.job(0, sel), capture_no_cancel)->excerpts[0].text, "6");
  // On a protected sheet a hidden formula stays out.
  model::Style hidden_style;
  hidden_style.protection.hidden = true;
  // The style table is copied, extended and put back. The new style lands at the end, so its index
  // is the new size minus one, which the cell stored below uses.
  auto styles = *b.wb.styles;
  styles.styles.push_back(hidden_style);
  b.wb.styles = std::move(styles);
  model::store_set_cell(b.sheet().cells, 0, 1,
                        model::Cell{core::Value::number(6), formula, std::uint32_t(b.wb.styles->styles.size() - 1)});
  // The style's hidden flag is paired with sheet protection here; the capture then keeps the value
  // 6 and drops the formula line.
  b.sheet().protection = model::SheetProtection{};
  auto guarded = run_capture(b.job(2, sel), capture_no_cancel);
  ASSERT_TRUE(guarded.ok());
  EXPECT_EQ(guarded->excerpts.at(0).text, "6");
}

// Walks through the refusals one at a time, restoring the sheet after each so that the next check
// is the one that answers.
TEST(Capture, Errors) {
  CaptureBook b;
  // A default job has no workbook, so run_capture must stop before either path dereferences it.
  CaptureJob none;
  EXPECT_EQ(run_capture(none, capture_no_cancel).error(), "Open a workbook first.");
  b.sheet().visibility = model::SheetVisibility::Hidden;
  EXPECT_EQ(run_capture(b.job(1), capture_no_cancel).error(), "Hidden sheets are excluded. Choose a visible sheet.");
  auto object = b.job(0);
  // No object has id 5, but visibility is checked before the search, so the hidden sheet is what
  // gets reported. The object path has its own, shorter message.
  object.selected_object = 5;
  EXPECT_EQ(run_capture(object, capture_no_cancel).error(), "Hidden sheets are excluded.");
  b.sheet().visibility = model::SheetVisibility::Visible;
  // Index 9 is past the end of the sheet list, so the active sheet resolves to null.
  b.wb.active_sheet = 9;
  EXPECT_EQ(run_capture(b.job(1), capture_no_cancel).error(), "No active sheet.");
  b.wb.active_sheet = 0;
  // The flag is polled only inside the loops over cells, so at least one cell is needed; an empty
  // sheet would return a success even with the flag raised.
  b.text(0, 0, "x");
  const std::atomic<bool> cancelled{true};
  EXPECT_EQ(run_capture(b.job(1), cancelled).error(), "Preview cancelled.");
}

TEST(Capture, SelectedObjects) {
  CaptureBook b;
  b.text(0, 0, "cell");
  // Ink carries text of its own here, so an empty result proves that it is left out by kind and
  // not for lack of text.
  model::Shape ink;
  ink.id = 1;
  ink.kind = model::ShapeKind::Ink;
  ink.text = "1,1;2,2";
  model::Shape box;
  box.id = 2;
  box.text = "Box text";
  b.sheet().shapes = {ink, box};
  // The main title stays unset, so only the two axis excerpts are expected, X before Y.
  model::Chart chart;
  chart.id = 3;
  chart.x_title = "Month";
  chart.y_title = "Sales";
  b.sheet().charts.push_back(chart);
  model::Image picture;
  picture.id = 4;
  picture.alt = "A bar chart";
  b.sheet().images.push_back(picture);
  struct Case {
    std::uint32_t id;
    std::vector<std::string> locations;
  };
  // Every case must succeed with the same title, including the ink shape and id 99, which matches
  // nothing; both give an empty list.
  for (const Case& k : {Case{1, {}}, Case{2, {"Selected shape"}}, Case{3, {"X axis", "Y axis"}},
                        Case{4, {"Selected image description (not pixels)"}}, Case{99, {}}}) {
    auto job = b.job(0);
    job.selected_object = k.id;
    auto r = run_capture(job, capture_no_cancel);
    ASSERT_TRUE(r.ok()) << k.id;
    EXPECT_EQ(r->scope, "Sheet1 / selected object text; no linked cells or pixels");
    EXPECT_EQ(capture_locations(*r), k.locations) << k.id;
  }
  // With scope 2 the selection's cells are captured instead.
  auto job = b.job(2, {{{0, 0}, {0, 0}}});
  // Id 4 is the picture added above, so the object exists and is passed over because of the scope
  // alone.
  job.selected_object = 4;
  EXPECT_EQ(capture_locations(*run_capture(job, capture_no_cancel)), std::vector<std::string>{"Sheet1!A1"});
}

TEST(Capture, Limits) {
  CaptureBook b;
  // Gathering stops at 20,001 of the 30,000 rows, which already marks the content partial.
  for (std::uint32_t r = 0; r < 30'000; ++r) b.text(r, 0, "v" + std::to_string(r));
  auto full = run_capture(b.job(1), capture_no_cancel);
  ASSERT_TRUE(full.ok());
  // The 256 comes from push_excerpt refusing more, well below the capture's own limits; rows 0 to
  // 255 become A1 to A256.
  EXPECT_EQ(full->excerpts.size(), 256u);
  EXPECT_EQ(full->excerpts.back().location, "Sheet1!A256");
  EXPECT_TRUE(full->partial);
  // Empty texts: 20,000 cells visited, nothing added, partial.
  CaptureBook e;
  model::Style fill;
  fill.protection.locked = false;
  // Empty texts leave no excerpts, so the excerpt limit can't end this run. The 20,001 gathered
  // positions are enough to make it partial.
  for (std::uint32_t r = 0; r < 25'000; ++r)
    model::store_set_cell(e.sheet().cells, r, 0, model::Cell{core::text_value(""), nullptr, 0});
  auto empty = run_capture(e.job(1), capture_no_cancel);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->excerpts.empty());
  EXPECT_TRUE(empty->partial);
  // A long sheet name: the title is cut at a character boundary at or below 240 bytes.
  CaptureBook n;
  // The name takes 230 bytes plus four characters of three bytes, 242 in all. Three of them end at
  // byte 239 and the fourth would pass 240, so it is dropped whole, along with the rest of the
  // title.
  n.sheet().name = std::string(230, 'n') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
  n.text(0, 0, "x");
  auto named = run_capture(n.job(1), capture_no_cancel);
  EXPECT_EQ(named->scope, std::string(230, 'n') + "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
}

}  // namespace
}  // namespace quorvel::ui::local_ai
