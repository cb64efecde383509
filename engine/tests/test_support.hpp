#pragma once
// Shared helpers of the engine tests: an engine with a blank workbook, commands that run a body the
// test chooses, and cell access by A1 text.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "core/cell_ref.hpp"
#include "engine/catalogue.hpp"
#include "engine/cell_input.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::testing {

using Handler = std::function<CommandResult(Engine&, const Json&)>;

// The handler the test commands run; each test sets it.
inline Handler& current_handler() {
  static Handler handler;
  return handler;
}

// Test rows among the further command records: "test.edit" (logged and undoable, labelled with a
// dialog ellipsis), "test.logged" (logged only), "test.query" (neither) and "test.disabled" (never
// available). All run current_handler().
inline void ensure_test_commands() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto run = [](Engine& e, const Json& p) { return current_handler()(e, p); };
    register_further_command(CommandSpec{std::nullopt, "test.edit", "Test Edit\xE2\x80\xA6", {}, "{}",
                                         requires_open_workbook, run, true, true, {}, IN_WORKBOOK});
    register_further_command(
        CommandSpec{std::nullopt, "test.logged", "Test Logged", {}, "{}", nullptr, run, true, false, {}, IN_WORKBOOK});
    register_further_command(
        CommandSpec{std::nullopt, "test.query", "Test Query", {}, "{}", nullptr, run, false, false, {}, IN_WORKBOOK});
    register_further_command(CommandSpec{std::nullopt, "test.disabled", "Test Disabled", {}, "{}",
                                         [](const Engine&) { return std::optional<std::string>("not today"); },
                                         run, true, true, {}, IN_WORKBOOK});
  });
}

inline Engine engine_with_blank_book() {
  Engine engine;
  open_blank_book(engine);
  return engine;
}

inline core::CellRef cell(std::string_view a1) {
  const auto ref = core::parse_cell_ref(a1);
  EXPECT_TRUE(ref.has_value()) << a1;
  return ref.value_or(core::CellRef{});
}

// Enters the text as typed at the cell of the transaction's sheet and lists it as changed.
inline EngineStatus type_into(EditTransaction& tx, std::size_t sheet, std::string_view a1, std::string_view text) {
  const core::CellRef at = cell(a1);
  auto parsed = parse_cell_input(text, sheet, at.row, at.col, tx.workbook);
  if (!parsed.ok()) return core::Err{parsed.error()};
  model::Sheet* s = model::sheet_mut(tx.workbook, sheet);
  if (*parsed) {
    model::set_cell(*s, at.row, at.col, std::move(**parsed));
  } else {
    model::remove_cell(*s, at.row, at.col);
  }
  tx.mark_changed(sheet, at.row, at.col);
  return core::Unit{};
}

// Types each (cell, text) into the active workbook's first sheet in one transaction.
inline CommandResult type_cells(Engine& engine, std::vector<std::pair<std::string, std::string>> entries,
                                std::size_t sheet = 0) {
  return run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    for (const auto& [a1, text] : entries) {
      if (auto status = type_into(tx, sheet, a1, text); !status.ok()) return core::Err{status.error()};
    }
    return Json(nullptr);
  });
}

inline const model::Workbook& model_of(const Engine& engine) { return *engine.books[engine.active].model; }

// The id of style 0 changed by `change`, added to the style table.
inline std::uint32_t derived_style(model::Workbook& wb, void (*change)(model::Style&)) {
  model::Style s = model::style_by_id(wb.styles, 0);
  change(s);
  return model::intern_style(wb.styles.mut(), std::move(s));
}

// Installs a changed, fully recalculated copy of the active model (set-up, not a command).
template <class F>
void prepare(Engine& engine, F&& change) {
  OpenWorkbook& book = engine.books[engine.active];
  model::Workbook wb = *book.model;
  change(wb);
  calc::recalculate_all(book.calc, wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
}

inline core::Value value_of(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  const core::CellRef at = cell(a1);
  return model::value_at(*model_of(engine).sheets[sheet], at.row, at.col);
}

inline double number_of(const Engine& engine, std::string_view a1, std::size_t sheet = 0) {
  const core::Value v = value_of(engine, a1, sheet);
  EXPECT_TRUE(v.is_number()) << a1;
  return v.is_number() ? v.as_number() : 0.0;
}

// Sets QUORVEL_PROFILE for the life of the object and captures standard error meanwhile.
class ProfileCapture {
 public:
  ProfileCapture() {
    ::setenv("QUORVEL_PROFILE", "", 1);
    ::testing::internal::CaptureStderr();
  }
  ~ProfileCapture() {
    if (!taken_) ::testing::internal::GetCapturedStderr();
    ::unsetenv("QUORVEL_PROFILE");
  }
  std::string take() {
    taken_ = true;
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  bool taken_ = false;
};

}  // namespace quorvel::engine::testing
