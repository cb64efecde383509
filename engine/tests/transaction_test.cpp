/*
 * Runs edit transactions on small workbooks and compares what a commit leaves behind: cell values,
 * the installed model, selection, protection errors, fitted rows and the profile lines on standard
 * error. Most tests build an engine with a blank book, shape its model with prepare, which goes
 * around the transaction and its checks, and then run a body that edits tx.workbook and marks the
 * cells it touched. Since prepare installs a new model, a pointer kept to show that nothing was
 * installed has to be taken after it. The last two tests call the cell and store comparisons
 * directly, without an engine.
 */
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/transaction.hpp"
#include "test_support.hpp"

namespace quorvel::engine {
namespace {

using testing::cell;
using testing::current_handler;
using testing::engine_with_blank_book;
using testing::ensure_test_commands;
using testing::model_of;
using testing::number_of;
using testing::prepare;
using testing::ProfileCapture;
using testing::type_cells;
using testing::type_into;
using testing::value_of;

constexpr const char* PROTECTED = "The cell or chart you're trying to change is on a protected sheet.";

// Protection is on when the field holds a value, so a default SheetProtection is enough; resetting
// the field takes it off again.
void protect_first_sheet(model::Workbook& wb) { model::sheet_mut(wb, 0)->protection = model::SheetProtection{}; }

// Changes a copy of style 0, so cells without the returned id stay locked. The id is only good in
// the workbook whose style table it was added to.
std::uint32_t unlocked_style(model::Workbook& wb) {
  model::Style s = model::style_by_id(wb.styles, 0);
  s.protection.locked = false;
  return model::intern_style(wb.styles.mut(), std::move(s));
}

model::EditRange edit_range(const char* title, const char* a1, bool with_password) {
  model::EditRange r;
  r.title = title;
  // The parse result is dereferenced unchecked, so a1 must be a valid range or cell text.
  r.ranges = {*core::parse_a1(a1)};
  // No case enters a password: the hash only makes the range ask for one, and an unlocked range is
  // set up through unlocked_ranges.
  if (with_password) r.password = model::PasswordHash{model::PasswordHash::Legacy{0x1234}};
  return r;
}

// A fresh Engine has no open book, so the call has to fail before it reaches the body, and before
// it prints a profile line.
TEST(Transaction, NoWorkbookRunsNothing) {
  Engine engine;
  ProfileCapture profile;
  bool ran = false;
  auto r = run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction&) -> CommandResult {
    ran = true;
    return Json(nullptr);
  });
  EXPECT_EQ(r.error().text(), "no workbook open");
  EXPECT_FALSE(ran);
  EXPECT_EQ(profile.take(), "");
}

TEST(Transaction, ChainRecalculatesAndPrintsTimingInOrder) {
  Engine engine = engine_with_blank_book();
  // One transaction types all three cells, giving A1 = 1, B1 = 2 and C1 = 3.
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "=A1+1"}, {"C1", "=B1+1"}}).ok());
  EXPECT_EQ(number_of(engine, "C1"), 3.0);
  std::string err;
  {
    // The capture spans the second edit alone, so the six lines counted below come from one
    // transaction.
    ProfileCapture profile;
    ASSERT_TRUE(type_cells(engine, {{"A1", "5"}}).ok());
    err = profile.take();
  }
  EXPECT_EQ(number_of(engine, "B1"), 6.0);
  EXPECT_EQ(number_of(engine, "C1"), 7.0);
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u) << err;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(commit: edit [0-9.]+(ns|µs|ms|s), 1 changed)"))) << lines[0];
  // The two formulas are B1 and C1, which become 6 and 7; A1 is the one seed and holds a plain
  // number, so it is not evaluated.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(  eval 2 formulas [0-9]+\.[0-9] ms)"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(  write-back [0-9]+\.[0-9] ms)"))) << lines[2];
  // Only the start is compared, because the rest of the line is not fixed by this test.
  EXPECT_EQ(lines[3].rfind("recalc: 1 seeds, closure 2 cells ", 0), 0u) << lines[3];
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(R"(commit: \+ recalc [0-9.]+(ns|µs|ms|s))"))) << lines[4];
  EXPECT_TRUE(std::regex_match(lines[5], std::regex(R"(commit: \+ rows [0-9.]+(ns|µs|ms|s))"))) << lines[5];
}

// Nanoseconds of an elapsed-time text such as "12.5ms".
double parse_elapsed(const std::string& text) {
  std::size_t used = 0;
  // stod reports how many characters it read, and the rest is the unit: "12.5ms" gives 12.5 with
  // used = 4, leaves "ms" and returns 12,500,000.
  const double v = std::stod(text, &used);
  const std::string unit = text.substr(used);
  if (unit == "s") return v * 1e9;
  if (unit == "ms") return v * 1e6;
  if (unit == "\xC2\xB5s") return v * 1e3;
  // An unknown unit fails the test but does not stop it; the number then passes as nanoseconds.
  EXPECT_EQ(unit, "ns");
  return v;
}

TEST(Transaction, ProfileLinesOfATransactionWithoutRecalculation) {
  Engine engine = engine_with_blank_book();
  std::string err;
  {
    ProfileCapture profile;
    ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction&) -> CommandResult {
                  return Json(nullptr);
                }).ok());
    err = profile.take();
  }
  // Group 1 is the whole line; groups 2, 3 and 4 hold the time of the edit, recalc and rows line,
  // and only one of them matches per line.
  const std::regex line(R"((commit: edit ([^,]+), 0 changed|commit: \+ recalc (.+)|commit: \+ rows (.+)))");
  std::istringstream in(err);
  std::vector<double> times;
  const char* prefixes[] = {"commit: edit ", "commit: + recalc ", "commit: + rows "};
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, line)) << text;
    // Has to come before the prefix lookup: a fourth line would index past the three prefixes.
    ASSERT_LT(times.size(), 3u) << err;
    EXPECT_EQ(text.rfind(prefixes[times.size()], 0), 0u) << text;
    times.push_back(parse_elapsed(m[2].matched ? m[2].str() : m[3].matched ? m[3].str() : m[4].str()));
  }
  ASSERT_EQ(times.size(), 3u) << err;
  // The three times may not decrease from line to line, as fits running totals rather than the
  // length of each step.
  EXPECT_LE(times[0], times[1]);
  EXPECT_LE(times[1], times[2]);
}

TEST(Transaction, ElapsedTimeFormat) {
  struct Case {
    std::uint64_t ns;
    const char* text;
  };
  // The unit is the largest that gives at least 1, and no digit is rounded away: 999,999 ns stays
  // 999.999 in microseconds instead of becoming 1ms, and 1,000,000,001 ns keeps all nine decimals.
  // Trailing zeros are dropped, so 1,500 ns reads 1.5.
  const Case cases[] = {{0, "0ns"},          {850, "850ns"},           {1'000, "1\xC2\xB5s"},
                        {1'500, "1.5\xC2\xB5s"}, {12'500'000, "12.5ms"}, {1'250'000'000, "1.25s"},
                        {1'000'000'001, "1.000000001s"}, {999'999, "999.999\xC2\xB5s"}};
  for (const Case& c : cases) EXPECT_EQ(format_elapsed(c.ns), c.text) << c.ns;
}

TEST(Transaction, FailedBodyOrCheckInstallsNothingAndPrintsNothing) {
  ensure_test_commands();
  Engine engine = engine_with_blank_book();
  prepare(engine, protect_first_sheet);
  // The later comparison is of pointers, not contents: the same pointer means no model was
  // installed. Holding this reference also keeps the old model alive, so a new one cannot appear
  // at its address.
  const SharedWorkbook before = engine.books[0].model;
  engine.books[0].selection = {core::RangeRef{{2, 2}, {2, 2}}};
  // The transaction fails inside a command that is logged and undoable, so the empty undo list and
  // action log below show that the failure reached run_command as well.
  current_handler() = [](Engine& e, const Json&) { return type_cells(e, {{"A1", "1"}}); };
  ProfileCapture profile;
  auto r = run_command(engine, "test.edit", Json::object());
  EXPECT_EQ(r.error().text(), PROTECTED);
  EXPECT_EQ(profile.take(), "");
  EXPECT_EQ(engine.books[0].model, before);
  EXPECT_EQ(engine.books[0].selection, (std::vector<core::RangeRef>{core::RangeRef{{2, 2}, {2, 2}}}));
  EXPECT_TRUE(engine.books[0].undo.empty());
  EXPECT_TRUE(engine.action_log.empty());
  // The handler is one static shared by the tests; clearing it keeps this lambda from running in a
  // later one.
  current_handler() = nullptr;
}

TEST(Transaction, BodySelectionIsInstalledOnSuccessOnly) {
  Engine engine = engine_with_blank_book();
  auto body = [](bool fail) {
    // Captures fail by value because the returned lambda outlives the call that made it.
    return [fail](const Json&, EditTransaction& tx) -> CommandResult {
      // Set before the failure, so the failing run shows that a selection already chosen is
      // dropped and the active cell stays A1. Row 9, column 9 is J10.
      tx.selection = Selection::at(core::CellRef{9, 9});
      if (fail) return core::Err{EngineError::message("no")};
      return Json("done");
    };
  };
  EXPECT_FALSE(run_edit_transaction(engine, Json::object(), body(true)).ok());
  EXPECT_EQ(engine.books[0].active_cell, (core::CellRef{0, 0}));
  auto r = run_edit_transaction(engine, Json::object(), body(false));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, Json("done"));
  EXPECT_EQ(engine.books[0].active_cell, (core::CellRef{9, 9}));
}

TEST(Transaction, ProtectedCells) {
  struct Case {
    const char* name;
    std::function<void(model::Workbook&)> setup;
    std::vector<UnlockedRange> unlocked;
    std::function<EngineStatus(EditTransaction&)> body;
    const char* error;  // null: commits
  };
  auto type_a1 = [](const char* text) {
    return [text](EditTransaction& tx) { return type_into(tx, 0, "A1", text); };
  };
  const Case cases[] = {
      {"locked cell", protect_first_sheet, {}, type_a1("1"), PROTECTED},
      {"style only",
       [](model::Workbook& wb) {
         protect_first_sheet(wb);
         // A1 needs content beforehand: the body changes its style and marks it, yet the commit
         // passes although the cell is locked, because its content stays 1.
         model::set_cell(*model::sheet_mut(wb, 0), 0, 0, model::Cell{core::Value::number(1), nullptr, 0});
       },
       {},
       [](EditTransaction& tx) {
         model::Style bold = model::style_by_id(tx.workbook.styles, 0);
         bold.font.bold = true;
         const std::uint32_t id = model::intern_style(tx.workbook.styles.mut(), std::move(bold));
         model::set_cell_style(*model::sheet_mut(tx.workbook, 0), 0, 0, id);
         tx.mark_changed(0, 0, 0);
         return EngineStatus(core::Unit{});
       },
       nullptr},
      {"unlocked cell",
       [](model::Workbook& wb) {
         protect_first_sheet(wb);
         const std::uint32_t id = unlocked_style(wb);
         // The cell has no value, only the unlocked style, and that is enough to allow typing into
         // it.
         model::set_cell(*model::sheet_mut(wb, 0), 0, 0, model::Cell{{}, nullptr, id});
       },
       {},
       type_a1("1"),
       nullptr},
      {"unlocked column style",
       [](model::Workbook& wb) {
         protect_first_sheet(wb);
         model::LineInfo col;
         col.style = unlocked_style(wb);
         // A1 has no cell of its own here, so the style of column A decides whether it is locked.
         model::sheet_mut(wb, 0)->cols.insert_or_assign(0u, col);
       },
       {},
       type_a1("1"),
       nullptr},
      {"range without password",
       [](model::Workbook& wb) {
         protect_first_sheet(wb);
         model::sheet_mut(wb, 0)->edit_ranges = {edit_range("Open", "A1:B2", false)};
       },
       {},
       type_a1("1"),
       nullptr},
      {"range with password",
       [](model::Workbook& wb) {
         protect_first_sheet(wb);
         // Both ranges cover A1 and both need a password; the error names the first in the list.
         model::sheet_mut(wb, 0)->edit_ranges = {edit_range("Budget", "A1:B2", true),
                                                 edit_range("Later", "A1", true)};
       },
       {},
       type_a1("1"),
       "The range \"Budget\" needs its password before it can be changed (Review \xE2\x80\xBA Allow Edit Ranges)."},
      {"range unlocked",
       [](model::Workbook& wb) {
         protect_first_sheet(wb);
         model::sheet_mut(wb, 0)->edit_ranges = {edit_range("Budget", "A1:B2", true)};
       },
       {{"Sheet1", "Budget"}},
       type_a1("1"),
       nullptr},
      {"unlocked in another case",
       [](model::Workbook& wb) {
         protect_first_sheet(wb);
         // Neither entry unlocks A1: one differs in the case of the sheet name, the other in the
         // case of the title, so both must match exactly.
         model::sheet_mut(wb, 0)->edit_ranges = {edit_range("Budget", "A1:B2", true)};
       },
       {{"sheet1", "Budget"}, {"Sheet1", "budget"}},
       type_a1("1"),
       "The range \"Budget\" needs its password before it can be changed (Review \xE2\x80\xBA Allow Edit Ranges)."},
      {"password range then open range",
       [](model::Workbook& wb) {
         protect_first_sheet(wb);
         // An open range that covers the cell is enough, even when a range with a password comes
         // before it.
         model::sheet_mut(wb, 0)->edit_ranges = {edit_range("Budget", "A1:B2", true), edit_range("Open", "A1", false)};
       },
       {},
       type_a1("1"),
       nullptr},
      {"unprotect and change",
       protect_first_sheet,
       {},
       [](EditTransaction& tx) {
         // Protection taken off in the same transaction no longer blocks the edit. With the next
         // case, where protection is put on by the body, this means a cell is refused only if the
         // sheet is protected both before and after the body.
         model::sheet_mut(tx.workbook, 0)->protection.reset();
         return type_into(tx, 0, "A1", "1");
       },
       nullptr},
      {"protect and change",
       [](model::Workbook&) {},
       {},
       [](EditTransaction& tx) {
         model::sheet_mut(tx.workbook, 0)->protection = model::SheetProtection{};
         return type_into(tx, 0, "A1", "1");
       },
       nullptr},
      {"skip flag",
       protect_first_sheet,
       {},
       [](EditTransaction& tx) {
         // The same edit as the first case, which fails without this flag.
         tx.skip_protection_check = true;
         return type_into(tx, 0, "A1", "1");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    prepare(engine, c.setup);
    // Unlocked ranges belong to the open book and not to the model, so they are set apart from
    // c.setup.
    engine.books[0].unlocked_ranges = c.unlocked;
    const SharedWorkbook before = engine.books[0].model;
    auto r = run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
      if (auto s = c.body(tx); !s.ok()) return core::Err{s.error()};
      return Json(nullptr);
    });
    if (c.error != nullptr) {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().text(), c.error) << c.name;
      EXPECT_EQ(engine.books[0].model, before) << c.name;
    } else {
      EXPECT_TRUE(r.ok()) << c.name << ": " << r.error().text();
      EXPECT_NE(engine.books[0].model, before) << c.name;
    }
  }
}

TEST(Transaction, PartOfALegacyArray) {
  auto setup = [](model::Workbook& wb) {
    model::Formula f = model::formula_from_text("{1,2;3,4}");
    f.array = core::RangeRef{{0, 0}, {1, 1}};
    // Only A1 is stored, with the formula spread over A1:B2; the recalculation in prepare gives
    // the other cells their values, which makes B2 read 4.
    model::set_cell(*model::sheet_mut(wb, 0), 0, 0, model::Cell{{}, model::share_formula(std::move(f)), 0});
  };
  struct Case {
    const char* cell;
    const char* text;
    bool full;
    bool fails;
  };
  const Case cases[] = {
      {"B2", "9", false, true},   // inside, not the first cell
      {"A2", "", false, false},   // emptying a cell changes no content there
      {"A1", "7", false, false},  // the first cell: the formula itself
      {"C3", "9", false, false},  // outside
      {"B2", "9", true, true},    // a body recalculated whole (a move, a sort) is checked too
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    prepare(engine, setup);
    ASSERT_EQ(number_of(engine, "B2"), 4.0);
    auto r = run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
      tx.full_recalc = c.full;
      if (auto s = type_into(tx, 0, c.cell, c.text); !s.ok()) return core::Err{s.error()};
      return Json(nullptr);
    });
    if (c.fails) {
      ASSERT_FALSE(r.ok()) << c.cell;
      EXPECT_EQ(r.error().text(), "You can't change part of an array.");
    } else {
      EXPECT_TRUE(r.ok()) << c.cell << ": " << r.error().text();
    }
  }
  // A shift of whole lines or cells moves arrays whole and applies its own rules: it is not checked.
  Engine engine = engine_with_blank_book();
  prepare(engine, setup);
  auto shifted = run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
    tx.full_recalc = true;
    // The one difference from the last failing case, so this flag lifts the array check along with
    // the protection check.
    tx.skip_protection_check = true;
    if (auto s = type_into(tx, 0, "B2", "9"); !s.ok()) return core::Err{s.error()};
    return Json(nullptr);
  });
  EXPECT_TRUE(shifted.ok());
}

TEST(Transaction, RowFittingFollowsTheChangedCountRecalculationDoesNot) {
  // The two counts sit on either side of the limit: 200,000 marks still fit the row, one more does
  // not.
  for (const std::size_t n : {std::size_t(200'000), std::size_t(200'001)}) {
    Engine engine = engine_with_blank_book();
    // A formula nothing reads, with a stale value that only a full recalculation would replace.
    prepare(engine, [](model::Workbook&) {});
    {
      OpenWorkbook& book = engine.books[0];
      model::Workbook wb = *book.model;
      model::set_cell(*model::sheet_mut(wb, 0), 8, 25,
                      model::Cell{core::Value::number(99), model::share_formula(model::formula_from_text("1+1")), 0});
      // Installed by hand because prepare would recalculate and turn the stale 99 into 2.
      book.model = std::make_shared<const model::Workbook>(std::move(wb));
    }
    auto r = run_edit_transaction(engine, Json::object(), [&](const Json&, EditTransaction& tx) -> CommandResult {
      model::Style big = model::style_by_id(tx.workbook.styles, 0);
      big.font.size = 18;
      const std::uint32_t id = model::intern_style(tx.workbook.styles.mut(), std::move(big));
      model::set_cell(*model::sheet_mut(tx.workbook, 0), 4, 0, model::Cell{core::text_value("big"), nullptr, id});
      // Marks the same cell n times, so the limit counts marks and not distinct cells.
      for (std::size_t i = 0; i < n; ++i) tx.mark_changed(0, 4, 0);
      return Json(nullptr);
    });
    ASSERT_TRUE(r.ok());
    const model::LineInfo* row = model_of(engine).sheets[0]->rows.lookup(4);
    if (n == 200'000) {
      ASSERT_NE(row, nullptr);
      // 20 scaled by 18/11 is about 32.73.
      EXPECT_NEAR(*row->size, 20.0f * 18.0f / 11.0f, 1e-4);
    } else {
      EXPECT_EQ(row, nullptr);
    }
    EXPECT_EQ(number_of(engine, "Z9"), 99.0) << n;  // incremental: Z9 was not recomputed
  }
}

TEST(Transaction, ManualModeRecalculatesOnlyChangedFormulas) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "=A1+1"}, {"C1", "=B1*10"}}).ok());
  prepare(engine, [](model::Workbook& wb) { wb.calc.mode = model::CalcMode::Manual; });
  ASSERT_TRUE(type_cells(engine, {{"A1", "5"}}).ok());
  // With A1 now 5 an automatic recalculation would give 6; B1 keeps 2 because the edit did not
  // touch its formula.
  EXPECT_EQ(number_of(engine, "B1"), 2.0);
  ASSERT_TRUE(type_cells(engine, {{"B1", "=A1+2"}}).ok());
  // The typed formula is evaluated at once and reads the new A1: 5 + 2 = 7.
  EXPECT_EQ(number_of(engine, "B1"), 7.0);
  EXPECT_EQ(number_of(engine, "C1"), 20.0);  // its reader keeps its old value
  prepare(engine, [](model::Workbook&) {});  // Calculate Now
  EXPECT_EQ(number_of(engine, "C1"), 70.0);
}

TEST(Transaction, VolatileFormulasJoinEveryRecalculation) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"C5", "=RAND()"}}).ok());
  const double first = number_of(engine, "C5");
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}}).ok());
  // C5 does not read A1, so only its being volatile can give it a new value.
  EXPECT_NE(number_of(engine, "C5"), first);
}

TEST(Transaction, CellContentEqual) {
  const model::SharedFormula f1 = model::share_formula(model::formula_from_text("A1+1"));
  // Built separately from the same text, so f1 and f2 count as equal only if formulas are compared
  // by content, not by pointer.
  const model::SharedFormula f2 = model::share_formula(model::formula_from_text("A1+1"));
  model::Formula arr = model::formula_from_text("A1+1");
  // The same text entered as an array over A1:A2 counts as different content.
  arr.array = core::RangeRef{{0, 0}, {1, 0}};
  const model::SharedFormula f3 = model::share_formula(std::move(arr));
  auto num = [](double x, std::uint32_t style = 0) { return model::Cell{core::Value::number(x), nullptr, style}; };
  const model::Cell styled{{}, nullptr, 3};
  const model::Cell nan = num(std::nan(""));
  struct Case {
    std::optional<model::Cell> a, b;
    bool equal;
  };
  // Equal formulas make cells equal even when their stored values differ (1 and 2), while a number
  // never equals a formula cell that shows the same number. NaN differs even from itself.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true},
      {std::nullopt, styled, true},  // a style alone is no content
      {num(1), std::nullopt, false},
      {num(1, 0), num(1, 5), true},  // styles are not compared
      {num(0), num(-0.0), true},
      {nan, nan, false},
      {num(1), model::Cell{core::text_value("1"), nullptr, 0}, false},
      {model::Cell{core::Value::number(1), f1, 0}, model::Cell{core::Value::number(2), f2, 0}, true},
      {model::Cell{{}, f1, 0}, model::Cell{{}, f3, 0}, false},
      {num(1), model::Cell{core::Value::number(1), f1, 0}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // An absent cell is passed as null.
    EXPECT_EQ(cell_content_equal(c.a ? &*c.a : nullptr, c.b ? &*c.b : nullptr), c.equal) << i;
  }
}

TEST(Transaction, DiffVisitsOnlyBandsNoLongerShared) {
  model::CellStore a;
  for (std::uint32_t r = 0; r < 200; ++r) model::store_set_cell(a, r, 0, model::Cell{core::Value::number(r), nullptr, 0});
  // The copy shares its bands with a until a write, so the first diff finds nothing.
  model::CellStore b = a;
  EXPECT_TRUE(diff_cell_stores(a, b).empty());
  model::store_set_cell(b, 70, 0, model::Cell{core::Value::number(-1), nullptr, 0});  // band 1 copied
  model::store_set_cell(b, 70, 3, model::Cell{core::Value::number(5), nullptr, 0});
  model::store_remove_cell(b, 71, 0);
  model::store_set_cell(b, 1000, 1, model::Cell{core::Value::number(5), nullptr, 0});  // a new band
  // The order is part of the check: band by band, and within a band by column before row, so A72
  // comes before D71. The removed cell is listed like the changed ones.
  EXPECT_EQ(diff_cell_stores(a, b),
            (std::vector<core::CellRef>{{70, 0}, {71, 0}, {70, 3}, {1000, 1}}));
}

}  // namespace
}  // namespace quorvel::engine
