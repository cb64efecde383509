// Printing: a large sheet exported to PDF, the preview of a million rows, fitting 300,000 rows to
// one page, the sample workbooks built and exported, and the objects of a page.
//
// Targets: file.exportPdf of 100,000 × 8 values at scale 80 (under 2,000 pages) within 1.5 s; of the
// formatted 20,000-row sheet (445 pages) at least 25 times LibreOffice's export on 8 cores, its pages
// drawn side by side and the file the same bytes on any number of cores (bench/pdf_vs_soffice.sh);
// file.printPreview of 1,000,000 rows within 100 ms; fitting 300,000 rows within 50 ms; each sample
// built within 20 ms and exported within 30 ms; one page of 200 sparklines within 5 ms; a line chart
// of 10 series of 1,000 points drawn within 2 ms; a 4,000 × 3,000 picture reduced and placed within
// 60 ms.
//
// Measured in a Release build on this shared 15-core virtual machine under a load average of 41 to
// 45 (other builds running), medians of three runs:
//   file.exportPdf, 100,000 x 8 at 80 % (1,755 pages, 52 MB)   1,070 ms wall, 814 ms CPU   target 1.5 s
//   file.printPreview, 1,000,000 rows (2,000 pages)              54 ms wall, 30 ms CPU    target 100 ms
//   fitting 300,000 rows to one page                             15 ms wall, 9 ms CPU     target 50 ms
// bench/pdf_vs_soffice.sh in the same hour: LibreOffice's export of the same .xlsx, its load taken
// off, 18.6 s against our 1.67 s: 11.2 times (target 10).
//
// The samples and page objects, Release, load average 10 to 17, medians of five runs:
//   sample built: budget 0.99 ms, sales 2.37 ms, grades 0.63 ms                      target 20 ms
//   sample exported (file.exportPdf, the file flushed to disk): budget 1.53 ms, sales 1.44 ms,
//   grades 1.04 ms wall (0.5-0.8 ms CPU); the PDF alone (BM_SampleRender) 0.06-0.21 ms  target 30 ms
//   a page of 200 sparklines 0.50 ms (0.85 ms at load 17)                             target 5 ms
//   a line chart of 10 series x 1,000 points laid out and drawn 1.07 ms (1.85 ms at load 17)
//                                                                                     target 2 ms
//   a 4,000 x 3,000 JPEG (2.7 MB) decoded at 1/4, reduced to 625 x 469 and placed 46.8 ms
//   (53-67 ms at load 17 to 20), nearly all of it the JPEG's entropy decoding         target 60 ms
// bench/pdf_vs_soffice.sh in the same hour: LibreOffice's PDF export of the samples' .xlsx in a
// running instance took 25, 45 and 19 ms: ours 20, 30 and 14 times faster with the flushed write to
// disk, 100, 239 and 299 times for the PDF itself (target 10).
//
// Conditional formats: file.exportPdf of N numbers in A1:AN with one expression rule of its own
// over each cell (=$A$i>5, a fill), N = 5,000, 10,000 and 20,000: 20,000 within 1 s on one core
// (taskset -c K), and from 5,000 to 20,000 at most 5 times the time (the run at 20,000 reports
// growth_from_5000, of the processor time of the whole process, cpu_ms).
//
// Tables and merged areas: file.exportPdf of N rows of numbers in A:C, each row's B:C merged and every
// fourth row a one-row table of its own, N = 5,000 and 20,000 (growth_from_5000 as above, at most 5).
// Sparklines: N rows of four numbers with a line sparkline over them in E, N = 5,000 and 20,000
// (growth_from_5000 at most 5).
//
// The two, Release, one core (taskset -c 5) under a load average of 30 to 33, three exports each:
//   rules 5,000 / 10,000 / 20,000: 12.8 / 24.1 / 49.1 ms CPU, growth 3.8 (before the rules were
//   indexed, at load 11: 495 / 2,381 / 10,546 ms, growth 21.3)
//   areas 5,000 / 20,000: 10.8 / 35.4 ms CPU, growth 3.3 (before the tables and merged areas were
//   indexed: 39.6 / 714.8 ms, growth 18.0)
// On all cores in the same minutes: rules 22.6 / 37.8 / 77.2 ms of processor time (57 ms wall at
// 20,000), areas 17.7 / 61.6 ms.
//   sparklines 5,000 / 20,000 on one core: 19.6 / 65.1 ms CPU, growth 3.3 (before the sparklines of a
//   page were looked up by their cells: 17.7 / 105.3 ms, growth 6.0)
//
// QUORVEL_PRINT_XLSX=PATH makes BM_ExportPdfValues also save its workbook there as .xlsx, so that
// bench/pdf_vs_soffice.sh can time LibreOffice's export of the same sheet.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "bench/process_time.hpp"
#include "engine/cmd/print/handlers.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/paper/page_objects.hpp"
#include "engine/paper/pagination.hpp"
#include "engine/sample/sample_workbook.hpp"
#include "model/chart.hpp"
#include "model/conditional_format.hpp"
#include "model/table.hpp"
#include "model/drawing.hpp"
#include "model/sparkline.hpp"
#include "engine/transaction.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

using namespace quorvel;
using engine::Json;

// An engine whose active sheet `fill` makes, in one edit.
template <class Fill>
engine::Engine engine_with_sheet(Fill fill) {
  engine::Engine e;
  engine::open_blank_book(e);
  const auto edit = [&](const Json&, engine::EditTransaction& tx) -> engine::CommandResult {
    fill(*model::sheet_mut(tx.workbook, 0));
    return Json(nullptr);
  };
  if (!engine::run_edit_transaction(e, Json::object(), edit).ok()) std::abort();
  return e;
}

// An engine whose active sheet holds `rows` × `cols` numbers and texts.
engine::Engine engine_with_values(std::uint32_t rows, std::uint32_t cols) {
  return engine_with_sheet([&](model::Sheet& sheet) {
    std::vector<model::PlacedCell> cells;
    cells.reserve(std::size_t(rows) * cols);
    for (std::uint32_t r = 0; r < rows; ++r) {
      for (std::uint32_t c = 0; c < cols; ++c) {
        core::Value v = c % 4 == 3 ? core::text_value_owned("Item " + std::to_string(r % 997))
                                   : core::Value::number(double(r) * 1.25 + c);
        cells.push_back(model::PlacedCell{r, c, model::Cell{std::move(v), nullptr, 0}});
      }
    }
    sheet.cells = model::CellStore::from_cells(std::move(cells));
  });
}

void BM_ExportPdfValues(benchmark::State& state) {
  engine::Engine e = engine_with_values(100'000, 8);
  if (!engine::run_command(e, "pageLayout.pageSetup", Json{{"scale", 80}}).ok()) std::abort();
  if (const char* xlsx = std::getenv("QUORVEL_PRINT_XLSX")) {
    if (!engine::run_command(e, "file.saveAs", Json{{"path", xlsx}}).ok()) std::abort();
  }
  const Json params = Json{{"path", "/tmp/quorvel_bench_print.pdf"}};
  std::size_t pages = 0, bytes = 0;
  for (auto _ : state) {
    const auto r = engine::run_command(e, "file.exportPdf", params);
    if (!r.ok()) std::abort();
    pages = r.value()["pages"].get<std::size_t>();
    bytes = r.value()["bytes"].get<std::size_t>();
  }
  state.counters["pages"] = double(pages);
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ExportPdfValues)->Unit(benchmark::kMillisecond)->Iterations(3);

// A formatted sheet of 20,000 rows × 8 columns (about 445 letter pages): a bold filled header row,
// every cell bordered, two columns with number formats of thousands and of money, one of dates, a
// coloured column and alternate filled rows. QUORVEL_PRINT_FORMATTED_XLSX=PATH saves it there
// as .xlsx, QUORVEL_PRINT_FORMATTED_PDF=PATH keeps the PDF there (for the side-by-side script's check
// that the bytes do not change with the number of threads).
void BM_ExportPdfFormatted(benchmark::State& state) {
  engine::Engine e = engine_with_values(20'000, 8);
  const auto run = [&](const char* id, const Json& params) {
    if (!engine::run_command(e, id, params).ok()) std::abort();
  };
  run("home.borders", Json{{"range", "A1:H20000"}, {"preset", "all"}});
  run("home.numberFormat", Json{{"range", "A1:A20000"}, {"code", "#,##0.00"}});
  run("home.numberFormat", Json{{"range", "B1:B20000"}, {"code", "$#,##0.00;[Red]-$#,##0.00"}});
  run("home.numberFormat", Json{{"range", "C1:C20000"}, {"code", "yyyy-mm-dd"}});
  run("home.fontColor", Json{{"range", "E1:E20000"}, {"color", "#1F4E79"}});
  for (int from = 3; from <= 20'000; from += 1'000) {
    std::string rows;
    for (int r = from; r < from + 1'000 && r <= 20'000; r += 2) {
      rows += (rows.empty() ? "A" : ",A") + std::to_string(r) + ":H" + std::to_string(r);
    }
    run("home.fillColor", Json{{"range", rows}, {"color", "#F2F2F2"}});
  }
  run("home.bold", Json{{"range", "A1:H1"}, {"on", true}});
  run("home.fillColor", Json{{"range", "A1:H1"}, {"color", "#DDEBF7"}});
  if (const char* xlsx = std::getenv("QUORVEL_PRINT_FORMATTED_XLSX")) run("file.saveAs", Json{{"path", xlsx}});
  const char* kept = std::getenv("QUORVEL_PRINT_FORMATTED_PDF");
  const Json params = Json{{"path", kept != nullptr ? kept : "/tmp/quorvel_bench_formatted.pdf"}};
  std::size_t pages = 0, bytes = 0;
  for (auto _ : state) {
    const auto r = engine::run_command(e, "file.exportPdf", params);
    if (!r.ok()) std::abort();
    pages = r.value()["pages"].get<std::size_t>();
    bytes = r.value()["bytes"].get<std::size_t>();
  }
  state.counters["pages"] = double(pages);
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ExportPdfFormatted)->Unit(benchmark::kMillisecond)->Iterations(5);

// file.exportPdf to `path` in each iteration: the counters pages and cpu_ms (processor time of the
// whole process per export), and at n = 20,000 growth_from_5000, from the figure `cpu_by_n` kept of
// the run at 5,000.
void export_with_growth(benchmark::State& state, engine::Engine& e, const char* path, std::uint32_t n,
                        std::map<std::uint32_t, double>& cpu_by_n) {
  const Json params = Json{{"path", path}};
  std::size_t pages = 0;
  double cpu = 0;
  for (auto _ : state) {
    const double before = bench::process_cpu_ms();
    const auto r = engine::run_command(e, "file.exportPdf", params);
    cpu += bench::process_cpu_ms() - before;
    if (!r.ok()) std::abort();
    pages = r.value()["pages"].get<std::size_t>();
  }
  cpu /= double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  cpu_by_n[n] = cpu;
  state.counters["pages"] = double(pages);
  state.counters["cpu_ms"] = cpu;
  if (n == 20'000 && cpu_by_n.contains(5'000)) state.counters["growth_from_5000"] = cpu / cpu_by_n[5'000];
}

void BM_ExportPdfRules(benchmark::State& state) {
  const auto n = std::uint32_t(state.range(0));
  engine::Engine e = engine_with_sheet([&](model::Sheet& sheet) {
    model::Style fill = model::default_style();
    fill.fill.pattern = model::PatternType::Solid;
    fill.fill.fg = model::Color::from_rgb(0xFFC7CE);
    const model::RuleStyle style = model::make_rule_style(std::move(fill));
    std::vector<model::PlacedCell> cells;
    std::vector<model::CondFormat> rules;
    for (std::uint32_t r = 0; r < n; ++r) {
      cells.push_back(model::PlacedCell{r, 0, model::Cell{core::Value::number(double(r % 10)), nullptr, 0}});
      model::CondFormat rule;
      rule.ranges = {core::RangeRef::single(core::CellRef{r, 0})};
      rule.rule = model::CfExpression{"$A$" + std::to_string(r + 1) + ">5", style};
      rule.priority = r + 1;
      rules.push_back(std::move(rule));
    }
    sheet.cells = model::CellStore::from_cells(std::move(cells));
    sheet.cond_formats = std::move(rules);
  });
  static std::map<std::uint32_t, double> cpu_by_rules;
  export_with_growth(state, e, "/tmp/quorvel_bench_rules.pdf", n, cpu_by_rules);
}
BENCHMARK(BM_ExportPdfRules)
    ->Arg(5'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExportPdfAreas(benchmark::State& state) {
  const auto n = std::uint32_t(state.range(0));
  engine::Engine e = engine_with_sheet([&](model::Sheet& sheet) {
    std::vector<model::PlacedCell> cells;
    std::vector<model::Table> tables;
    for (std::uint32_t r = 0; r < n; ++r) {
      for (std::uint32_t c = 0; c < 3; ++c) {
        cells.push_back(model::PlacedCell{r, c, model::Cell{core::Value::number(double(r * 3 + c)), nullptr, 0}});
      }
      sheet.merges.push_back(core::RangeRef{{r, 1}, {r, 2}});
      if (r % 4 == 0) {
        model::Table t;
        t.id = r / 4 + 1;
        t.name = "T" + std::to_string(t.id);
        t.range = core::RangeRef{{r, 0}, {r, 0}};
        t.columns = {model::TableColumn{"V"}};
        tables.push_back(std::move(t));
      }
    }
    sheet.cells = model::CellStore::from_cells(std::move(cells));
    sheet.tables = std::move(tables);
  });
  static std::map<std::uint32_t, double> cpu_by_rows;
  export_with_growth(state, e, "/tmp/quorvel_bench_areas.pdf", n, cpu_by_rows);
}
BENCHMARK(BM_ExportPdfAreas)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ExportPdfSparklines(benchmark::State& state) {
  const auto n = std::uint32_t(state.range(0));
  engine::Engine e = engine_with_sheet([&](model::Sheet& sheet) {
    std::vector<model::PlacedCell> cells;
    for (std::uint32_t r = 0; r < n; ++r) {
      for (std::uint32_t c = 0; c < 4; ++c) {
        const core::Value v = core::Value::number(double((r * 7 + c * 3) % 11));
        cells.push_back(model::PlacedCell{r, c, model::Cell{v, nullptr, 0}});
      }
      model::Sparkline line;
      line.cell = {r, 4};
      line.source = "A" + std::to_string(r + 1) + ":D" + std::to_string(r + 1);
      sheet.sparklines.push_back(line);
    }
    sheet.cells = model::CellStore::from_cells(std::move(cells));
  });
  static std::map<std::uint32_t, double> cpu_by_rows;
  export_with_growth(state, e, "/tmp/quorvel_bench_sparklines.pdf", n, cpu_by_rows);
}
BENCHMARK(BM_ExportPdfSparklines)->Arg(5'000)->Arg(20'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PreviewMillionRows(benchmark::State& state) {
  engine::Engine e = engine_with_values(1'000'000, 2);
  std::size_t pages = 0;
  for (auto _ : state) {
    const auto r = engine::run_command(e, "file.printPreview", Json{{"page", 1}});
    if (!r.ok()) std::abort();
    pages = r.value()["pages"].get<std::size_t>();
  }
  state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PreviewMillionRows)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Fit300000Rows(benchmark::State& state) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  std::vector<model::PlacedCell> cells;
  for (std::uint32_t r = 0; r < 300'000; ++r) cells.push_back(model::PlacedCell{r, 0, model::Cell{core::Value::number(r), nullptr, 0}});
  sheet.cells = model::CellStore::from_cells(std::move(cells));
  sheet.print.fit_to = std::pair<std::uint16_t, std::uint16_t>{1, 1};
  float scale = 0;
  for (auto _ : state) {
    const auto p = engine::paginate_sheet(wb.sheets, 0, engine::PrintScope{}, std::nullopt);
    scale = p->scale;
    benchmark::DoNotOptimize(p->pages.data());
  }
  state.counters["scale"] = scale;
}
BENCHMARK(BM_Fit300000Rows)->Unit(benchmark::kMillisecond);

// ---- Samples and page objects ----

const char* const SAMPLE_NAMES[] = {"budget", "sales", "grades"};

void BM_SampleBuild(benchmark::State& state) {
  const char* name = SAMPLE_NAMES[state.range(0)];
  state.SetLabel(name);
  for (auto _ : state) {
    auto wb = engine::build_sample_workbook(name);
    if (!wb) {
      state.SkipWithError("the sample could not be built");
      break;
    }
    benchmark::DoNotOptimize(wb->sheets.size());
  }
}
BENCHMARK(BM_SampleBuild)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SampleExport(benchmark::State& state) {
  const char* name = SAMPLE_NAMES[state.range(0)];
  state.SetLabel(name);
  engine::Engine e;
  if (!engine::run_command(e, "file.new", Json{{"sample", name}}).ok()) {
    state.SkipWithError("the sample could not be built");
    return;
  }
  const std::string path = std::string("/tmp/quorvel_bench_sample_") + name + ".pdf";
  if (const char* dir = std::getenv("QUORVEL_SAMPLE_XLSX_DIR")) {
    if (!engine::run_command(e, "file.saveAs", Json{{"path", std::string(dir) + "/" + name + ".xlsx"}}).ok()) std::abort();
  }
  const Json params = Json{{"path", path}};
  for (auto _ : state) {
    if (!engine::run_command(e, "file.exportPdf", params).ok()) std::abort();
  }
}
BENCHMARK(BM_SampleExport)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The export's PDF made in memory: pagination, drawing and the file's bytes, without the safe save's
// write and flush to disk.
void BM_SampleRender(benchmark::State& state) {
  const char* name = SAMPLE_NAMES[state.range(0)];
  state.SetLabel(name);
  engine::Engine e;
  if (!engine::run_command(e, "file.new", Json{{"sample", name}}).ok()) {
    state.SkipWithError("the sample could not be built");
    return;
  }
  for (auto _ : state) {
    auto run = engine::render_print_run(e, Json::object(), "file.exportPdf");
    if (!run.ok()) std::abort();
    benchmark::DoNotOptimize(run.value().pdf.data());
  }
}
BENCHMARK(BM_SampleRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A letter page's main block over rows 0-49 and columns 0-9 of 64 × 20-pixel cells at 100 %.
engine::PageBlock page_block(const model::Sheet& sheet) {
  engine::PageBlock b;
  b.sheet = &sheet;
  b.first_row = 0, b.last_row = 49, b.first_col = 0, b.last_col = 9;
  for (int c = 0; c <= 10; ++c) b.xs.push_back(50.4f + 48.0f * c);
  for (int r = 0; r <= 50; ++r) b.ys.push_back(54.0f + 15.0f * r);
  return b;
}

void BM_PageSparklines200(benchmark::State& state) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < 50; ++r) {
    for (std::uint32_t c = 0; c < 6; ++c) model::set_cell_value(sheet, r, c, core::Value::number(double((r * 7 + c * 13) % 17)));
    for (std::uint32_t k = 0; k < 4; ++k) {
      model::Sparkline line;
      line.cell = {r, 6 + k};
      line.source = "A" + std::to_string(r + 1) + ":F" + std::to_string(r + 1);
      line.kind = model::SparklineKind(k % 3);
      line.markers = k == 0;
      sheet.sparklines.push_back(line);
    }
  }
  const engine::PageBlock block = page_block(sheet);
  for (auto _ : state) {
    pdf::PdfPage page(612, 792);
    engine::draw_page_objects(page, block, sheet, 0, wb);
    benchmark::DoNotOptimize(page.content().data());
  }
  state.counters["sparklines"] = double(sheet.sparklines.size());
}
BENCHMARK(BM_PageSparklines200)->Unit(benchmark::kMillisecond);

void BM_LineChart10x1000(benchmark::State& state) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  sheet.name = "Data";
  model::Chart chart;
  chart.kind = model::ChartKind::Line;
  chart.title = "Ten series";
  chart.anchor.width = 600;
  chart.anchor.height = 400;
  for (std::uint32_t c = 0; c < 10; ++c) {
    for (std::uint32_t r = 0; r < 1000; ++r) {
      model::set_cell_value(sheet, r, c, core::Value::number(double(r % 97) * (c + 1) + c));
    }
    model::Series s;
    const std::string col(1, char('A' + c));
    s.values = "Data!$" + col + "$1:$" + col + "$1000";
    chart.series.push_back(std::move(s));
  }
  sheet.charts.push_back(std::move(chart));
  const engine::PageBlock block = page_block(sheet);
  for (auto _ : state) {
    pdf::PdfPage page(612, 792);
    engine::draw_page_objects(page, block, sheet, 0, wb);
    benchmark::DoNotOptimize(page.content().data());
  }
}
BENCHMARK(BM_LineChart10x1000)->Unit(benchmark::kMillisecond);

// A 4,000 × 3,000 photograph-like JPEG (smooth gradients and noise), made with libjpeg at quality 85.
std::vector<std::uint8_t> photo_jpeg(std::uint32_t w, std::uint32_t h) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(std::size_t(w) * 3);
  std::uint32_t noise = 12345;
  while (info.next_scanline < h) {
    const std::uint32_t y = info.next_scanline;
    for (std::uint32_t x = 0; x < w; ++x) {
      noise = noise * 1103515245u + 12345u;
      const unsigned n = (noise >> 24) & 15;
      row[3 * x] = static_cast<unsigned char>((x * 255 / w + n) & 0xFF);
      row[3 * x + 1] = static_cast<unsigned char>((y * 255 / h + n) & 0xFF);
      row[3 * x + 2] = static_cast<unsigned char>(((x + y) / 32 * 8 + n) & 0xFF);
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

void BM_Picture4000x3000(benchmark::State& state) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  model::Image image;
  image.anchor.cell = {2, 1};
  image.anchor.width = 400;
  image.anchor.height = 300;
  image.data = model::make_image_data(photo_jpeg(4000, 3000));
  image.mime = "image/jpeg";
  state.counters["jpeg_MB"] = double(image.data->size()) / 1e6;
  sheet.images.push_back(std::move(image));
  const engine::PageBlock block = page_block(sheet);
  std::uint32_t w = 0, h = 0;
  for (auto _ : state) {
    pdf::PdfPage page(612, 792);
    engine::draw_page_objects(page, block, sheet, 0, wb);
    if (page.images().size() != 1) std::abort();
    w = page.images()[0].width;
    h = page.images()[0].height;
  }
  state.counters["placed_w"] = w;
  state.counters["placed_h"] = h;
}
BENCHMARK(BM_Picture4000x3000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
