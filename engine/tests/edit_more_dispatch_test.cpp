// The handlers run through the dispatcher as further command records with the flags of their edit
// rows, so that undo steps and the action log follow from what each handler changed.

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "edit_more_support.hpp"

namespace quorvel::engine {
namespace {

using testing::engine_with_blank_book;
using testing::error_text;
using testing::type_cells;

// Registration happens once per process, because the command rows are shared while each test
// builds its own engine. Each id must already have a catalogue row: its handler is borrowed
// through find_command, and that result is dereferenced at once.
void register_rows() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Row {
      std::string_view id, label;
      bool undoable;
    };
    for (const Row& row : std::vector<Row>{{"edit.find", "Find\xE2\x80\xA6", false},
                                           {"edit.replace", "Replace\xE2\x80\xA6", true},
                                           {"edit.formatPainter", "Format Painter", true},
                                           {"edit.goToSpecial", "Go To Special\xE2\x80\xA6", false},
                                           {"edit.fillSeries", "Series\xE2\x80\xA6", true}}) {
      // The undoable flag is the part that differs in behaviour: find and goToSpecial pass false.
      register_further_command(CommandSpec{std::nullopt,
                                           row.id,
                                           row.label,
                                           {},
                                           "{}",
                                           requires_open_workbook,
                                           find_command(row.id)->handler,
                                           true,
                                           row.undoable, {}, IN_WORKBOOK});
    }
  });
}

// The steps share one engine and run in order, so a later row sees the cells and the picked-up
// format that earlier rows left.
TEST(EditRowsThroughTheDispatcher, UndoStepsOnlyForChangedModels) {
  register_rows();
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "apple"}, {"A2", "1"}}).ok());
  OpenWorkbook& book = engine.books[0];
  // Typing the cells may have added steps of its own, so counting starts from here and not from
  // zero.
  const std::size_t undo_before = book.undo.size();
  struct Step {
    const char* id;
    Json params;
    std::size_t undo_steps;  // added by the command
    const char* label;
  };
  // Format painter without `apply` only picks up a format and adds nothing; with `apply` it writes
  // to C1 and adds one step. The series fill continues the 1 in A2 downwards, so A3 and A4 become
  // 2 and 3.
  const std::vector<Step> steps = {
      {"edit.find", {{"what", "apple"}}, 0, nullptr},
      {"edit.goToSpecial", {{"kind", "numbers"}}, 0, nullptr},
      {"edit.formatPainter", Json::object(), 0, nullptr},
      {"edit.formatPainter", {{"apply", "C1"}}, 1, "Format Painter"},
      {"edit.replace", {{"what", "apple"}, {"with", "pear"}}, 1, "Replace"},
      {"edit.replace", {{"what", "zzz"}}, 1, "Replace"},  // the transaction installs its copy
      {"edit.fillSeries", {{"range", "A2:A4"}}, 1, "Series"},
  };
  // The running total above the starting count goes 0, 0, 0, 1, 2, 3, 4 over the seven steps.
  std::size_t expected = undo_before;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.id);
    auto r = run_command(engine, s.id, s.params);
    ASSERT_TRUE(r.ok()) << error_text(r);
    expected += s.undo_steps;
    ASSERT_EQ(book.undo.size(), expected);
    // Steps that add nothing carry no label, since the last undo entry would then belong to an
    // earlier command.
    if (s.label != nullptr) EXPECT_EQ(book.undo.back().label, s.label);
  }
  EXPECT_EQ(engine.action_log.size() >= steps.size(), true);
  EXPECT_EQ(testing::text_at(engine, "A1"), "pear");
  EXPECT_EQ(testing::text_at(engine, "A4"), "3");
}

}  // namespace
}  // namespace quorvel::engine
