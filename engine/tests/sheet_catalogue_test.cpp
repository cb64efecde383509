// The sheet module's rows in the catalogue.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/color_param.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace {

// The order of the ids is part of the check. The first fifteen rows, up to sheet.unhide, can be
// undone; the last three, which switch the active sheet, change state but are not undoable.
TEST(SheetCatalogue, EighteenRowsAfterTheEditModule) {
  const std::vector<CommandSpec> rows = sheet_commands();
  const std::vector<std::string> ids = {
      "home.insertRows", "home.insertColumns", "home.deleteRows", "home.deleteColumns", "sheet.moveColumns",
      "home.insertCells", "home.insertCopiedCells", "home.deleteCells", "home.insertSheet", "home.deleteSheet",
      "sheet.rename", "sheet.move", "sheet.tabColor", "sheet.hide", "sheet.unhide", "sheet.activate", "sheet.next",
      "sheet.previous"};
  // Has to hold before the loop, which indexes ids by the row number.
  ASSERT_EQ(rows.size(), ids.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_TRUE(rows[i].changes_state) << ids[i];
    EXPECT_EQ(rows[i].undoable, i < 15) << ids[i];
  }
  // In the registry the block follows the edit (and format) rows.
  const CommandRegistry& registry = command_registry();
  // The start of the block is computed from the modules before it, so a row added to one of those
  // needs no change here, whereas a new module placed in front would.
  const std::size_t edit_rows = edit_commands().size() + file_commands().size() + format_commands().size();
  ASSERT_GT(registry.size(), edit_rows + ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(registry[edit_rows + i].id, ids[i]);

  // A check returns the reason a command is disabled, or no value when it is enabled. With a blank
  // book open, just the insertion of copied cells still lacks something.
  Engine none;
  for (const CommandSpec& row : rows) EXPECT_EQ(row.enable_check(none), "no workbook open") << row.id;
  Engine engine = engine_with_blank_book();
  for (const CommandSpec& row : rows) {
    const auto reason = row.enable_check(engine);
    if (row.id == "home.insertCopiedCells") {
      EXPECT_EQ(reason, "the clipboard is empty");
    } else {
      EXPECT_EQ(reason, std::nullopt) << row.id;
    }
  }
}

TEST(SheetCatalogue, UndoLabels) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  ASSERT_TRUE(run(engine, "sheet.move", R"({"to": 0})").ok());
  EXPECT_EQ(engine.books[0].undo.back().label, "Move or Copy Sheet");
  const std::size_t steps = engine.books[0].undo.size();
  // Switching sheets is logged but leaves the undo list as long as it was.
  ASSERT_TRUE(run(engine, "sheet.next").ok());
  EXPECT_EQ(engine.books[0].undo.size(), steps);
  EXPECT_EQ(engine.action_log.back().command, "sheet.next");
}

TEST(ColorParam, Forms) {
  // Eight hex digits lose their first two, and blanks around a hex colour are dropped, though not
  // around a word such as " auto". Tints are kept in thousandths, cut toward zero and limited: 0.4
  // gives 400, -1.5 gives -1000 and -0.0009 gives 0. A theme index above the range becomes 11,
  // while a negative or fractional number type is refused.
  struct Case {
    const char* json;  // "" for a missing parameter
    std::optional<model::Color> color;
  };
  const std::vector<Case> cases = {
      {R"("#C00000")", model::Color::from_rgb(0xC00000)},
      {R"("c00000")", model::Color::from_rgb(0xC00000)},
      {R"("  ##C00000 ")", model::Color::from_rgb(0xC00000)},
      {R"("#80FF0000")", model::Color::from_rgb(0xFF0000)},
      {R"("#F00")", std::nullopt},
      {R"("red")", std::nullopt},
      {R"("NONE")", model::Color::automatic()},
      {R"("Auto")", model::Color::automatic()},
      {R"("AUTOMATIC")", model::Color::automatic()},
      {R"(" auto")", std::nullopt},
      {R"({"theme": 4})", model::Color::from_theme(4, 0)},
      {R"({"theme": 4, "tint": 0.4})", model::Color::from_theme(4, 400)},
      {R"({"theme": 4, "tint": -1.5})", model::Color::from_theme(4, -1000)},
      {R"({"theme": 4, "tint": "dark"})", model::Color::from_theme(4, 0)},
      {R"({"theme": 4, "tint": -0.0009})", model::Color::from_theme(4, 0)},
      {R"({"theme": 300})", model::Color::from_theme(11, 0)},
      {R"({"theme": 4.0})", std::nullopt},
      {R"({"theme": -1})", std::nullopt},
      {R"({"tint": 0.5})", std::nullopt},
      {"16711680", std::nullopt},
      {"[255, 0, 0]", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // An empty string is not JSON, so a missing parameter is passed as a null pointer instead of
    // being parsed.
    if (*c.json == '\0') {
      EXPECT_EQ(parse_color_param(nullptr), std::nullopt);
      continue;
    }
    const Json value = Json::parse(c.json);
    EXPECT_EQ(parse_color_param(&value), c.color) << c.json;
  }
}

}  // namespace
}  // namespace quorvel::engine::testing
