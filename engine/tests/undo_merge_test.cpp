// Joining the newest undo step into the one before it, as a drag that resizes lines frame after frame
// asks: only two steps of one command join, and one Undo then takes both back.

#include <nlohmann/json.hpp>

#include "engine/undo_merge.hpp"
#include "model/geometry.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine {
namespace {

using testing::engine_with_blank_book;
using testing::model_of;
using testing::run;

float width_of_b(const Engine& engine) { return model::column_width(*model_of(engine).sheets[0], 1); }

TEST(UndoMerge, JoinsTwoStepsOfOneCommandSoThatOneUndoTakesBothBack) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.columnWidth", R"({"cols":"B:B","width":80})").ok());
  ASSERT_TRUE(run(engine, "home.columnWidth", R"({"cols":"B:B","width":120})").ok());
  ASSERT_EQ(engine.active_book()->undo.size(), 2u);
  const std::uint64_t version = engine.active_book()->history_version;
  EXPECT_TRUE(merge_last_undo_steps(engine));
  EXPECT_EQ(engine.active_book()->undo.size(), 1u);
  EXPECT_GT(engine.active_book()->history_version, version);
  const float wide = width_of_b(engine);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_NE(width_of_b(engine), wide);
  EXPECT_TRUE(engine.active_book()->undo.empty());
}

TEST(UndoMerge, LeavesStepsOfOtherCommandsFewStepsAndNoWorkbookAlone) {
  Engine none;
  EXPECT_FALSE(merge_last_undo_steps(none));

  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.columnWidth", R"({"cols":"B:B","width":80})").ok());
  EXPECT_FALSE(merge_last_undo_steps(engine));  // one step
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell":"A1","input":"1"})").ok());
  const std::uint64_t version = engine.active_book()->history_version;
  EXPECT_FALSE(merge_last_undo_steps(engine));  // two commands
  EXPECT_EQ(engine.active_book()->undo.size(), 2u);
  EXPECT_EQ(engine.active_book()->history_version, version);
}

}  // namespace
}  // namespace quorvel::engine
