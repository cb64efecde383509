/*
 * Opens, names, closes and describes workbooks, driving an Engine through open_blank_book and
 * close_book and then reading its books and active fields. Records that need a path, a prepared
 * model or a chosen name are built directly with new_open_workbook. Storing view state must put a
 * new shared model in place only when something differs, without making a clean book look changed.
 * No state passes between tests, since each builds its engines and records locally.
 */
#include "engine/open_workbook.hpp"
#include "test_support.hpp"

namespace quorvel::engine {
namespace {

std::vector<std::string> names_of(const Engine& engine) {
  std::vector<std::string> out;
  for (const OpenWorkbook& b : engine.books) out.push_back(b.name);
  return out;
}

TEST(OpenWorkbook, BlankBooksTakeTheFirstFreeNameAmongUntitledBooks) {
  Engine engine;
  open_blank_book(engine);
  open_blank_book(engine);
  open_blank_book(engine);
  close_book(engine, 1);  // Book2 goes
  EXPECT_EQ(names_of(engine), (std::vector<std::string>{"Book1", "Book3"}));
  // The result is the index in books, not the number in the name: Book2 is free again, but the
  // record is appended after Book1 and Book3, so it sits at index 2 and becomes the active one.
  EXPECT_EQ(open_blank_book(engine), 2u);
  EXPECT_EQ(engine.books[2].name, "Book2");
  EXPECT_EQ(engine.active, 2u);

  // A workbook with a path does not block its name.
  Engine saved;
  saved.books.push_back(new_open_workbook(model::new_workbook(), std::filesystem::path("/tmp/Book1"), "Book1"));
  open_blank_book(saved);
  EXPECT_EQ(saved.books[1].name, "Book1");
}

TEST(OpenWorkbook, SheetsInNewWorkbook) {
  struct Case {
    std::uint64_t option;
    std::size_t sheets;
  };
  // Zero is raised to one sheet and anything above 255 is cut to 255. UINT64_MAX shows that the
  // option is clamped before it could be narrowed or wrapped.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}, Case{1000, 255}, Case{UINT64_MAX, 255}}) {
    Engine engine;
    engine.prefs.sheets_in_new_workbook = c.option;
    open_blank_book(engine);
    const model::Workbook& wb = *engine.books[0].model;
    // This has to stop the test on a mismatch, because indexing sheets[0] or calling back() on an
    // empty vector is undefined.
    ASSERT_EQ(wb.sheets.size(), c.sheets) << c.option;
    EXPECT_EQ(wb.sheets[0]->name, "Sheet1");
    EXPECT_EQ(wb.sheets.back()->name, "Sheet" + std::to_string(c.sheets));
  }
}

TEST(OpenWorkbook, FreshRecord) {
  Engine engine;
  open_blank_book(engine);
  open_blank_book(engine);
  const OpenWorkbook& a = engine.books[0];
  const OpenWorkbook& b = engine.books[1];
  EXPECT_FALSE(a.dirty());
  EXPECT_TRUE(a.undo.empty() && a.redo.empty());
  EXPECT_EQ(a.history_version, 1u);
  EXPECT_EQ(b.id, a.id + 1);
  EXPECT_EQ(a.selection, (std::vector<core::RangeRef>{core::RangeRef::single({0, 0})}));
  EXPECT_EQ(a.active_cell, a.anchor_cell);
  EXPECT_EQ(a.calc.random_state, 0x9E3779B97F4A7C15ull);

  // The active cell comes from the model's active sheet.
  model::Workbook wb = model::new_workbook();
  // Set before the model is moved into the record, which takes its cell and selection from the
  // model when it is created. Row and column count from zero, so {4, 2} is C5.
  model::sheet_mut(wb, 0)->view_active = core::CellRef{4, 2};
  const OpenWorkbook c = new_open_workbook(std::move(wb), std::nullopt, "X");
  EXPECT_EQ(c.active_cell, (core::CellRef{4, 2}));
  EXPECT_EQ(c.selection, (std::vector<core::RangeRef>{core::RangeRef::single({4, 2})}));
}

TEST(OpenWorkbook, NewRecordCalculatesItsFormulas) {
  model::Workbook wb = model::new_workbook();
  model::Sheet* s = model::sheet_mut(wb, 0);
  model::set_cell(*s, 0, 0, model::Cell{core::Value::number(2), nullptr, 0});
  // B1 gets a formula and an empty value, so the 6 read below can only come from a calculation
  // inside new_open_workbook: A1 holds 2, times 3.
  model::set_cell(*s, 0, 1, model::Cell{{}, model::share_formula(model::formula_from_text("A1*3")), 0});
  const OpenWorkbook book = new_open_workbook(std::move(wb), std::nullopt, "Calc");
  const core::Value v = model::value_at(*book.model->sheets[0], 0, 1);
  ASSERT_TRUE(v.is_number());
  EXPECT_EQ(v.as_number(), 6.0);
}

TEST(OpenWorkbook, ClosingKeepsActiveInRange) {
  struct Case {
    std::size_t books, active, close, expected_active, expected_count;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 0},  // the only book: nothing open
      {3, 2, 2, 1, 2},  // the active last book: the new last one
      {3, 1, 0, 1, 2},  // a book before the active one: the index stays
      {2, 0, 5, 0, 2},  // no such book
  };
  for (const Case& c : cases) {
    Engine engine;
    for (std::size_t i = 0; i < c.books; ++i) open_blank_book(engine);
    // Opening a book makes it active, so the index is overwritten to reach the cases where another
    // book is active.
    engine.active = c.active;
    close_book(engine, c.close);
    EXPECT_EQ(engine.active, c.expected_active);
    EXPECT_EQ(engine.books.size(), c.expected_count);
  }
  Engine engine;
  open_blank_book(engine);
  close_book(engine, 0);
  EXPECT_FALSE(engine.has_workbook());
  EXPECT_EQ(requires_open_workbook(engine), "no workbook open");
}

TEST(OpenWorkbook, DisplayName) {
  OpenWorkbook plain = new_open_workbook(model::new_workbook(), std::nullopt, "Book1");
  EXPECT_EQ(book_display_name(plain), "Book1");
  plain.path = std::filesystem::path("/some/folder/plan.xlsx");
  EXPECT_EQ(book_display_name(plain), "plan.xlsx");
}

TEST(OpenWorkbook, StoreViewStateKeepsACleanBookClean) {
  Engine engine;
  open_blank_book(engine);
  OpenWorkbook& book = engine.books[0];
  // This second reference keeps the first model alive, so the pointer comparisons below cannot be
  // misled by a new object at a reused address.
  const SharedWorkbook first = book.model;
  // Sheet 7 does not exist in this one-sheet book and is passed over; the entry for sheet 0 equals
  // what is stored.
  store_view_state(book, {SheetView{0, {0, 0}}, SheetView{7, {3, 3}}});
  EXPECT_EQ(book.model, first);  // nothing differs: the same object

  store_view_state(book, {SheetView{0, {10, 2}}});
  EXPECT_NE(book.model, first);
  // The model is a new object here, yet the book stays clean: scrolling must not ask for a save,
  // and it adds no undo step.
  EXPECT_FALSE(book.dirty());
  EXPECT_EQ(book.model->sheets[0]->view_top_left, (core::CellRef{10, 2}));
  EXPECT_TRUE(book.undo.empty());

  // A changed book stays changed, and the active cell is written too.
  book.saved_model = first;
  book.active_cell = {5, 5};
  store_view_state(book, {});
  EXPECT_TRUE(book.dirty());
  EXPECT_EQ(book.model->sheets[0]->view_active, (core::CellRef{5, 5}));
  EXPECT_EQ(book.history_version, 1u);
}

TEST(OpenWorkbook, DefaultPrefs) {
  const Prefs p = default_prefs();
  EXPECT_EQ(p.enter_direction, "down");
  EXPECT_TRUE(p.autocomplete);
  EXPECT_EQ(p.user_name, "Quorvel User");
  EXPECT_EQ(p.default_font, "Calibri");
  EXPECT_EQ(p.default_font_size, 11.0f);
  EXPECT_EQ(p.sheets_in_new_workbook, 1u);
  EXPECT_FALSE(p.r1c1);
  EXPECT_TRUE(p.user_dictionary.empty());
  EXPECT_TRUE(p.formula_bar);
}

}  // namespace
}  // namespace quorvel::engine
