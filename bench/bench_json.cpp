// The JSON workbook form: writing and reading a workbook of 500,000 cells (numbers, texts and
// formulas), and a general-purpose JSON parser over the same text for comparison (ours must be at
// least twice as fast). Targets: write <= 1.0 s, read <= 1.5 s, peak memory <= 2 x the file.
// Sheet objects: 10,000 shapes, 1,000 charts of 10 series and 10 tables written and read back
// (<= 0.2 s); a 64 MiB picture through base64 (<= 0.15 s each way).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/formula.hpp"
#include "model/json_records.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"
#include "model/workbook_json.hpp"

namespace {

using namespace quorvel;

// Cells are laid out row by row over COLS columns, so 500,000 cells fill rows 0 to 49,999.
constexpr std::uint32_t CELLS = 500'000;
constexpr std::uint32_t COLS = 10;

// Built on the first call and kept for the life of the process. The benchmarks ask for it before
// their loops, so building it is not in the measured time.
const model::Workbook& sample_workbook() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    model::Sheet* s = model::sheet_mut(w, 0);
    // Parsed once, outside the loop; the same shared formula goes to the cells of columns 2, 5 and
    // 8, 150,000 in all.
    const auto formula = model::share_formula(model::formula_from_text("A1*2+B1"));
    for (std::uint32_t i = 0; i < CELLS; ++i) {
      const std::uint32_t row = i / COLS;
      const std::uint32_t col = i % COLS;
      model::Cell cell;
      // Each row gets four numbers (columns 0, 3, 6, 9), three texts (1, 4, 7) and three formulas
      // (2, 5, 8). Cell 27, for example, is row 2, column 7, and 7 % 3 = 1 makes it the text "item
      // 2".
      switch (col % 3) {
        case 0: cell.value = core::Value::number(row * 1.25 + col); break;
        // Only 5,000 different texts occur, each in 30 cells: ten rows times three columns.
        case 1: cell.value = core::text_value("item " + std::to_string(row % 5000)); break;
        default:
          // The formula's result is put in directly; no recalculation is run here.
          cell.value = core::Value::number(row * 2.0);
          cell.formula = formula;
          break;
      }
      model::store_set_cell(s->cells, row, col, std::move(cell));
    }
    return w;
  }();
  return wb;
}

const std::string& sample_text() {
  static const std::string text = model::write_workbook_json(sample_workbook()).value();
  return text;
}

void BM_WriteWorkbookJson(benchmark::State& state) {
  const model::Workbook& wb = sample_workbook();
  for (auto _ : state) {
    auto text = model::write_workbook_json(wb);
    benchmark::DoNotOptimize(text);
  }
  // Asked for after the loop, so the extra write that sample_text() makes on its first call is not
  // timed.
  state.counters["bytes"] = static_cast<double>(sample_text().size());
}
BENCHMARK(BM_WriteWorkbookJson)->Unit(benchmark::kMillisecond);

void BM_ReadWorkbookJson(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    // The workbook is local to the pass, so freeing it counts in the time as well, as the tree's
    // freeing does in the parser comparison below.
    auto wb = model::read_workbook_json(text);
    if (!wb.ok()) state.SkipWithError(wb.error().c_str());
    benchmark::DoNotOptimize(wb);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadWorkbookJson)->Unit(benchmark::kMillisecond);

// The same text through a general JSON parser into its tree (no model built): the comparison.
void BM_NlohmannParseSameText(benchmark::State& state) {
  const std::string& text = sample_text();
  for (auto _ : state) {
    auto tree = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParseSameText)->Unit(benchmark::kMillisecond);

const model::Sheet& objects_sheet() {
  static const model::Sheet sheet = [] {
    model::Sheet s = model::new_sheet("Objects");
    for (std::uint32_t i = 0; i < 10'000; ++i) {
      model::Shape shape;
      // Shapes take ids 1 to 10,000, charts 20,000 to 20,999 and tables 30,000 to 30,009, so no id
      // repeats on the sheet.
      shape.id = i + 1;
      shape.kind = static_cast<model::ShapeKind>(i % 9);
      shape.anchor = model::Anchor{{i, i % 50}, 4.5f, 2.25f, 120.0f, 60.5f, model::AnchorMode::MoveAndSize};
      // The product wraps at 32 bits and its low 24 bits become the colour: i = 1 gives 0x3779B1.
      // The multiplier is odd, so all 10,000 colours differ.
      shape.fill = model::Color::from_rgb(i * 2654435761u & 0xFFFFFF);
      shape.text = "Shape " + std::to_string(i);
      // Half the shapes set a font size and half leave the default, so both forms are written and
      // read.
      if (i % 2 == 0) shape.format.font_size = 11.5f;
      s.shapes.push_back(std::move(shape));
    }
    for (std::uint32_t i = 0; i < 1'000; ++i) {
      model::Chart chart;
      chart.id = 20'000 + i;
      chart.anchor = model::Anchor{{i * 20, 3}, 0, 0, 480, 288, model::AnchorMode::MoveAndSize};
      chart.title = "Chart " + std::to_string(i);
      for (std::uint32_t k = 0; k < 10; ++k) {
        model::Series series;
        series.name = "Data!$A$" + std::to_string(k + 2);
        series.categories = "Data!$B$1:$M$1";
        // Series k reads row k + 2: k = 0 gives $B$2:$M$2 and k = 9 gives $B$11:$M$11, the last
        // row of the chart's source below.
        series.values = "Data!$B$" + std::to_string(k + 2) + ":$M$" + std::to_string(k + 2);
        series.color = model::Color::from_theme(static_cast<std::uint8_t>(4 + k % 6), 0);
        chart.series.push_back(std::move(series));
      }
      chart.source = "Data!$A$1:$M$11";
      s.charts.push_back(std::move(chart));
    }
    for (std::uint32_t i = 0; i < 10; ++i) {
      model::Table table;
      table.id = 30'000 + i;
      table.name = "Table" + std::to_string(i + 1);
      // Rows count from 0 and both ends are included: table 1 covers rows 1000 to 1999. The tables
      // therefore never overlap, and columns 0 to 9 match the ten column names added next.
      table.range = core::RangeRef{{i * 1000, 0}, {i * 1000 + 999, 9}};
      for (std::uint32_t k = 0; k < 10; ++k) table.columns.push_back(model::TableColumn{"Column" + std::to_string(k + 1)});
      table.style = "TableStyleMedium2";
      s.tables.push_back(std::move(table));
    }
    return s;
  }();
  return sheet;
}

void BM_SheetObjectsWriteRead(benchmark::State& state) {
  const model::Sheet& sheet = objects_sheet();
  std::size_t bytes = 0;
  for (auto _ : state) {
    model::JsonWriter w;
    model::write_sheet_json(w, sheet);
    const std::string text = w.take();
    bytes = text.size();
    model::JsonReader r(text);
    model::Sheet back;
    // Passes when the read succeeds and the number of shapes agrees; the contents are not
    // compared.
    if (!model::read_sheet_json(r, back) || back.shapes.size() != sheet.shapes.size()) {
      state.SkipWithError("the sheet did not read back");
      break;
    }
    benchmark::DoNotOptimize(back);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SheetObjectsWriteRead)->Unit(benchmark::kMillisecond);

// A workbook holding one picture of 64 MiB of incompressible bytes.
const model::Workbook& picture_workbook() {
  static const model::Workbook wb = [] {
    std::vector<std::uint8_t> bytes(64u << 20);
    // A fixed start value gives the same bytes in every process, so runs can be compared.
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
      x = x * 1103515245u + 12345u;
      // The top byte is taken because the low bits of such a generator repeat after short periods,
      // which would make the data compressible.
      b = static_cast<std::uint8_t>(x >> 24);
    }
    model::Workbook w = model::new_workbook();
    model::Image image;
    image.id = 1;
    image.data = model::make_image_data(std::move(bytes));
    image.mime = "image/png";
    model::sheet_mut(w, 0)->images.push_back(std::move(image));
    return w;
  }();
  return wb;
}

void BM_PictureWrite(benchmark::State& state) {
  const model::Workbook& wb = picture_workbook();
  for (auto _ : state) {
    auto text = model::write_workbook_json(wb);
    if (!text.ok()) state.SkipWithError(text.error().c_str());
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_PictureWrite)->Unit(benchmark::kMillisecond);

void BM_PictureRead(benchmark::State& state) {
  // Prepared before the loop, so only reading is timed. Base64 turns the 67,108,864 bytes into
  // 89,478,488 characters.
  const std::string text = model::write_workbook_json(picture_workbook()).value();
  for (auto _ : state) {
    auto wb = model::read_workbook_json(text);
    // ok() must be tested first, as the workbook is reached only through a successful result.
    if (!wb.ok() || wb->sheets[0]->images[0].data_size() != (64u << 20)) {
      state.SkipWithError("the picture did not read back");
      break;
    }
    benchmark::DoNotOptimize(wb);
  }
}
BENCHMARK(BM_PictureRead)->Unit(benchmark::kMillisecond);

}  // namespace
