// A paste of the program's own copy that takes each cell whole is written a row at a time: it leaves
// every target cell, note and picture as the cell-by-cell paste does (a validation on the block sends
// a paste down that road, so the same paste with and without one is compared), and any number of
// paste-undo cycles of a large block leave the storage of cells and formula trees where two left it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "display/display_text.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/release_later.hpp"
#include "engine/tests/test_support.hpp"
#include "formula/expr.hpp"
#include "model/block_pool.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/validation.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {
namespace {

using testing::engine_with_blank_book;
using testing::model_of;

void paste_rows_run(Engine& engine, std::string_view id, Json params) {
  CommandResult r = run_command(engine, id, std::move(params));
  ASSERT_TRUE(r.ok()) << id << ": " << (r.ok() ? "" : r.error().text());
}

void paste_rows_edit(Engine& engine, const std::function<void(model::Workbook&)>& change) {
  OpenWorkbook& book = engine.books[engine.active];
  model::Workbook wb = *book.model;
  change(wb);
  book.model = std::make_shared<const model::Workbook>(std::move(wb));
  calc::recalculate_all(book.calc, *std::const_pointer_cast<model::Workbook>(book.model));
}

// Sheet1!A1:D4 holds numbers, texts, a bold number with a note, relative, absolute and mixed
// references, a filled column (one tree for the column) and a reference that a paste upwards pushes off
// the sheet; a second sheet "Other" holds cells the paste overwrites or clears and one beside the area.
void paste_rows_source(model::Workbook& wb) {
  model::Sheet& s = *model::sheet_mut(wb, 0);
  model::Style bold = model::style_by_id(wb.styles, 0);
  bold.font.bold = true;
  const std::uint32_t bold_id = model::intern_style(wb.styles.mut(), bold);
  model::set_cell(s, 0, 0, model::Cell{core::Value::number(1), nullptr, bold_id});
  model::set_cell_value(s, 1, 0, core::Value::number(2));
  model::set_cell_value(s, 2, 0, core::text_value("three"));
  model::set_cell_value(s, 3, 0, core::Value::number(4));
  model::FilledFormulas filled;
  for (std::uint32_t row = 0; row < 4; ++row) {
    const std::string r = std::to_string(row + 1);
    const std::string texts[] = {"A" + r + "*2+$A$1", "SUM($A$1:A" + r + ")+B$1", "A1+C" + r};
    for (std::uint32_t k = 0; k < 3; ++k) {
      if (row == 2 && k == 2) continue;  // a gap in the block
      std::optional<model::Formula> f = k == 0 ? filled.filled_at(texts[k], row, 1) : std::nullopt;
      if (!f) f = model::formula_from_text(texts[k]);
      if (k == 0) filled.remember(*f, row, 1);
      model::set_cell(s, row, 1 + k, model::Cell{core::Value::empty(), model::share_formula(std::move(*f)), 0});
    }
  }
  s.comments.insert_or_assign(core::CellRef{0, 0}, model::Comment{"Ann", "first", {}, false, false, false, {}});
  model::Sheet other = model::new_sheet("Other");
  for (std::uint32_t row = 0; row < 12; ++row) {
    for (std::uint32_t col = 0; col < 12; ++col) {
      model::set_cell_value(other, row, col, core::Value::number(100 + row * 12 + col));
    }
  }
  wb.sheets.push_back(model::share_sheet(std::move(other)));
}

// A validation on one cell of the block: the paste goes cell by cell.
void paste_rows_validate_block(model::Workbook& wb) {
  model::Validation v;
  v.ranges = {core::RangeRef::single(core::CellRef{3, 0})};
  model::sheet_mut(wb, 0)->validations.push_back(std::move(v));
}

// Every cell of the sheet's first 14 rows and columns (formula or shown value, and bold), and the notes.
std::string paste_rows_dump(const Engine& engine, std::size_t sheet) {
  const model::Workbook& wb = model_of(engine);
  const model::Sheet& s = *wb.sheets[sheet];
  std::string out;
  for (std::uint32_t row = 0; row < 14; ++row) {
    for (std::uint32_t col = 0; col < 14; ++col) {
      const model::Cell* c = model::get_cell(s.cells, row, col);
      if (c == nullptr) continue;
      out += core::cell_ref_to_a1(core::CellRef{row, col}) + "=";
      if (c->formula) out += "=" + c->formula->text + "->";
      out += display::cell_display_text(wb, s, row, col);
      if (model::style_by_id(wb.styles, c->style).font.bold) out += "(b)";
      out += " ";
    }
    out += "\n";
  }
  for (const auto& [at, note] : s.comments) out += "note " + core::cell_ref_to_a1(at) + ":" + note.text + "\n";
  return out;
}

struct PasteRowsCase {
  const char* name;
  const char* copied;      // range of Sheet1
  const char* selection;   // selected on the target before the paste ("" for none)
  Json params;             // of edit.paste
  std::size_t target;      // sheet index the paste lands on
  bool other_book;         // pasted into a second open workbook (its "Other" sheet, index 1)
};

TEST(PasteRows, LeavesTheCellsTheCellByCellPasteLeaves) {
  const std::vector<PasteRowsCase> cases = {
      {"onto another sheet, over cells it clears", "A1:D4", "", {{"at", "C3"}}, 1, false},
      {"onto its own sheet, overlapping the block", "A1:D4", "", {{"at", "B2"}}, 0, false},
      {"upwards: a relative reference leaves the sheet", "A2:D4", "", {{"at", "E1"}}, 1, false},
      {"repeated over a selection twice its height and width", "B1:C2", "E5:H8", Json::object(), 1, false},
      {"a block with a gap, whose cells clear the target's", "C3:D4", "", {{"at", "A1"}}, 1, false},
      {"into another workbook: styles and notes carried over", "A1:D4", "", {{"at", "B2"}}, 1, true},
  };
  for (const PasteRowsCase& c : cases) {
    std::string dumps[2];
    for (int road = 0; road < 2; ++road) {
      Engine engine = engine_with_blank_book();
      paste_rows_edit(engine, [&](model::Workbook& wb) {
        paste_rows_source(wb);
        if (road == 1) paste_rows_validate_block(wb);
      });
      paste_rows_run(engine, "edit.copy", {{"range", c.copied}});
      if (c.other_book) {
        open_blank_book(engine);
        paste_rows_edit(engine, paste_rows_source);
      }
      paste_rows_run(engine, "sheet.activate", {{"sheet", c.target}});
      if (*c.selection != '\0') paste_rows_run(engine, "selection.set", {{"range", c.selection}});
      paste_rows_run(engine, "edit.paste", c.params);
      dumps[road] = paste_rows_dump(engine, c.target);
      // Undone, the target is as it was.
      paste_rows_run(engine, "edit.undo", Json::object());
      Engine fresh = engine_with_blank_book();
      paste_rows_edit(fresh, paste_rows_source);
      EXPECT_EQ(paste_rows_dump(engine, c.target), paste_rows_dump(fresh, c.target)) << c.name << ", undone";
    }
    EXPECT_EQ(dumps[0], dumps[1]) << c.name;
  }
}

TEST(PasteRows, AFormulaPushedOffTheSheetIsARefError) {
  Engine engine = engine_with_blank_book();
  paste_rows_edit(engine, paste_rows_source);
  paste_rows_run(engine, "edit.copy", {{"range", "D2"}});  // =A1+C2
  paste_rows_run(engine, "edit.paste", {{"at", "D1"}});
  const model::Cell* c = model::get_cell(model_of(engine).sheets[0]->cells, 0, 3);
  ASSERT_TRUE(c != nullptr && c->formula);
  EXPECT_EQ(c->formula->text, "#REF!+C1");
}

// The slabs of the cell and formula storage after the releases handed over so far (none in sanitizer
// builds, whose storage is the general heap's).
std::uint64_t paste_rows_storage() {
  wait_for_releases();
  return model::pooled_block_counts().slab_bytes + formula::detail::node_slab_bytes();
}

TEST(PasteRows, PasteUndoCyclesGiveTheirStorageBack) {
  constexpr std::uint32_t ROWS = 20'000;
  // Everything (row by row, the formulas' trees shared) and Paste Special of formulas (cell by cell,
  // each tree built anew; the old versions' trees are freed on the release thread).
  const std::pair<const char*, Json> roads[] = {
      {"edit.paste", Json{{"at", "A1"}}},
      {"edit.pasteSpecial", Json{{"at", "A1"}, {"what", "formulas"}}},
  };
  for (const auto& [id, params] : roads) {
    Engine engine = engine_with_blank_book();
    paste_rows_edit(engine, [](model::Workbook& wb) {
      model::Sheet& s = *model::sheet_mut(wb, 0);
      for (std::uint32_t row = 0; row < ROWS; ++row) {
        model::set_cell_value(s, row, 0, core::Value::number(row));
        model::set_cell_value(s, row, 1, core::text_value("t" + std::to_string(row % 50)));
      }
      wb.sheets.push_back(model::share_sheet(model::new_sheet("Target")));
    });
    paste_rows_run(engine, "selection.set", {{"range", "C1:C20000"}});
    paste_rows_run(engine, "range.fill", {{"input", "=A1*2+LEN(B1)"}});
    paste_rows_run(engine, "selection.set", {{"range", "D1:D20000"}});
    paste_rows_run(engine, "range.fill", {{"input", "=C1+$A$1"}});
    paste_rows_run(engine, "edit.copy", {{"range", "A1:D20000"}});
    paste_rows_run(engine, "sheet.activate", {{"sheet", 1}});
    std::uint64_t after_two = 0;
    for (int cycle = 1; cycle <= 8; ++cycle) {
      paste_rows_run(engine, id, params);
      ASSERT_EQ(model_of(engine).sheets[1]->cells.len(), std::uint64_t(ROWS) * 4) << id << " " << cycle;
      EXPECT_EQ(testing::number_of(engine, "D20000", 1), 19999 * 2 + 3) << id << " " << cycle;
      paste_rows_run(engine, "edit.undo", Json::object());
      ASSERT_EQ(model_of(engine).sheets[1]->cells.len(), 0u) << id << " " << cycle;
      if (cycle == 2) after_two = paste_rows_storage();
    }
    EXPECT_EQ(paste_rows_storage(), after_two) << id;
  }
}

}  // namespace
}  // namespace quorvel::engine
