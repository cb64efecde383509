/*
 * Exercises the edit.formatPainter command, which works in two calls: one without a target picks
 * up the formats of the selection, a later one with `apply` paints them. The pick-up lives in
 * engine.picked_format between the calls, so their order matters and a paint without a pick-up is
 * refused. The set-up helper gives the cases the same styled block at A1:B2 and leaves it
 * selected. Results are read back by comparing resolved styles of target and source cells.
 */
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "edit_more_support.hpp"

namespace quorvel::engine {
namespace {

using testing::engine_with_blank_book;
using testing::error_text;
using testing::model_of;
using testing::prepare;
using testing::run_edit_more;
using testing::stored_at;
using testing::text_at;
using testing::type_cells;

// Returns a copy, so a test can keep a source style and compare it after another workbook has
// become the active one.
model::Style style_at(const Engine& engine, std::string_view a1) {
  const core::CellRef at = testing::cell(a1);
  const model::Sheet& s = *model_of(engine).sheets[0];
  return model::style_by_id(model_of(engine).styles, model::effective_style_id(s, at.row, at.col));
}

// A1 bold, B1 italic, A2 red text, B2 nothing stored; values 1 to 3 in D5:F5.
void set_up(Engine& engine) {
  // F5 holds a formula, so a paint that touched contents as well as formats would show in its
  // result.
  ASSERT_TRUE(type_cells(engine, {{"D5", "1"}, {"E5", "2"}, {"F5", "=D5+E5"}}).ok());
  prepare(engine, [](model::Workbook& wb) {
    auto derive = [&](void (*change)(model::Style&)) { return testing::derived_style(wb, change); };
    model::Sheet* s = model::sheet_mut(wb, 0);
    model::set_cell_style(*s, 0, 0, derive([](model::Style& st) { st.font.bold = true; }));
    model::set_cell_style(*s, 0, 1, derive([](model::Style& st) { st.font.italic = true; }));
    model::set_cell_style(*s, 1, 0, derive([](model::Style& st) { st.font.color = model::Color::from_rgb(0xFF0000); }));
    // Row 1, column 4 counted from zero is E2, which lies outside the picked block A1:B2.
    model::set_cell_style(*s, 1, 4, derive([](model::Style& st) { st.font.strike = true; }));
  });
  // The pick-up call takes its block from the selection, so this has to be in place before a test
  // runs the command.
  engine.books[0].set_selection(Selection{{*core::parse_a1("A1:B2")}, {0, 0}, {0, 0}});
}

TEST(FormatPainter, TilesThePickedBlockOverTheTarget) {
  struct Case {
    const char* apply;
    const char* painted;
    std::vector<std::pair<const char*, const char*>> like;  // target cell, source cell
  };
  // A single target cell grows to the size of the source, so D5 paints D5:E6. A larger target
  // keeps its size and repeats the source: in D5:G5 column F has offset 2, and 2 mod 2 leads back
  // to column A. With one target row, the second source row is not used.
  const std::vector<Case> cases = {
      {"D5", "D5:E6", {{"D5", "A1"}, {"E5", "B1"}, {"D6", "A2"}, {"E6", "B2"}}},
      {"D5:G5", "D5:G5", {{"D5", "A1"}, {"E5", "B1"}, {"F5", "A1"}, {"G5", "B1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.apply);
    Engine engine = engine_with_blank_book();
    set_up(engine);
    ASSERT_TRUE(run_edit_more(engine, "edit.formatPainter", Json::object()).ok());
    auto r = run_edit_more(engine, "edit.formatPainter", {{"apply", c.apply}});
    ASSERT_TRUE(r.ok()) << error_text(r);
    for (const auto& [target, source] : c.like) EXPECT_EQ(style_at(engine, target), style_at(engine, source)) << target;
    EXPECT_EQ(text_at(engine, "F5"), "3");
    EXPECT_EQ(core::range_ref_to_a1(engine.books[0].selection.at(0)), c.painted);
    // The active cell moves to the top left of the painted range. Two characters are enough
    // because both ranges start at D5.
    EXPECT_EQ(core::cell_ref_to_a1(engine.books[0].active_cell), std::string(c.painted).substr(0, 2));
  }
}

TEST(FormatPainter, PickUpLifecycle) {
  Engine engine = engine_with_blank_book();
  set_up(engine);
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.formatPainter", {{"apply", "C3"}})), "Pick up a format first.");
  // A pick-up copies nothing into the model.
  const SharedWorkbook before = engine.books[0].model;
  ASSERT_TRUE(run_edit_more(engine, "edit.formatPainter", Json::object()).ok());
  EXPECT_EQ(engine.books[0].model, before);
  // Later edits of the source do not change what is painted.
  prepare(engine, [](model::Workbook& wb) { model::set_cell_style(*model::sheet_mut(wb, 0), 0, 0, 0); });
  ASSERT_TRUE(run_edit_more(engine, "edit.formatPainter", {{"apply", "H1"}}).ok());
  EXPECT_TRUE(style_at(engine, "H1").font.bold);
  // A plain pick-up is spent by its first paint, so the second one finds nothing to apply.
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.formatPainter", {{"apply", "H1"}})), "Pick up a format first.");

  ASSERT_TRUE(run_edit_more(engine, "edit.formatPainter", {{"sticky", true}}).ok());
  ASSERT_TRUE(run_edit_more(engine, "edit.formatPainter", {{"apply", "J1"}}).ok());
  ASSERT_TRUE(run_edit_more(engine, "edit.formatPainter", {{"apply", "L1"}}).ok());
  // The sticky pick-up is still there after two paints, at J1 and L1.
  EXPECT_TRUE(engine.picked_format.has_value());

  // A sheet prefix or a number is no target: the call is refused and the pick-up stays as it was.
  engine.books[0].set_selection(Selection::at(core::CellRef{4, 4}));
  const struct {
    Json apply;
    const char* error;
  } refused[] = {
      {Json("Sheet1!A1"), "invalid parameters for `apply`: not a range: `Sheet1!A1`"},
      {Json(5), "invalid parameters for `apply`: `apply` must be a text, not `5`"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(error_text(run_edit_more(engine, "edit.formatPainter", {{"apply", c.apply}})), c.error);
    // The selection was moved to E5 just before, so a refused call that wrongly picked up again
    // would show E5 here.
    EXPECT_NE(core::range_ref_to_a1(engine.picked_format->range), "E5");
    EXPECT_TRUE(engine.picked_format->sticky);
  }
  // A null `apply` is no target: the call picks up the selection.
  ASSERT_TRUE(run_edit_more(engine, "edit.formatPainter", {{"apply", nullptr}}).ok());
  EXPECT_EQ(core::range_ref_to_a1(engine.picked_format->range), "E5");
  EXPECT_FALSE(engine.picked_format->sticky);
  // Cancel Copy (Escape) drops the pick-up, sticky or not.
  ASSERT_TRUE(run_edit_more(engine, "edit.formatPainter", {{"sticky", true}}).ok());
  ASSERT_TRUE(run_command(engine, "edit.clearClipboard", Json::object()).ok());
  EXPECT_FALSE(engine.picked_format.has_value());
  EXPECT_EQ(error_text(run_edit_more(engine, "edit.formatPainter", {{"apply", "H1"}})), "Pick up a format first.");
}

TEST(FormatPainter, PaintsIntoAnotherWorkbook) {
  Engine engine = engine_with_blank_book();
  set_up(engine);
  ASSERT_TRUE(run_edit_more(engine, "edit.formatPainter", Json::object()).ok());
  const model::Style bold = style_at(engine, "A1");
  const model::Style red = style_at(engine, "A2");
  open_blank_book(engine);
  ASSERT_EQ(engine.active, 1u);
  ASSERT_TRUE(run_edit_more(engine, "edit.formatPainter", {{"apply", "C3"}}).ok());
  // Style ids are looked up in a workbook's own style table, so the comparison across books is by
  // style value and not by id.
  EXPECT_EQ(style_at(engine, "C3"), bold);
  EXPECT_EQ(style_at(engine, "C4"), red);
  EXPECT_EQ(stored_at(engine, "D4"), nullptr);  // the default style removes formatting
}

}  // namespace
}  // namespace quorvel::engine
