// A run's PDF written to its file as the pages are drawn is the file drawn whole: whatever fonts and
// pictures the later pages bring, and on one, two or all of the processors.

#include <sched.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/paper/page_renderer.hpp"
#include "model/sheet_access.hpp"
#include "png_support.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace print_file_test {
namespace {

// A sheet of `rows` numbered rows in two columns; `bold_row` and `picture_row`, when given, put a
// bold text and a picture in a cell of that row.
model::Workbook numbered_rows(std::uint32_t rows, std::optional<std::uint32_t> bold_row,
                              std::optional<std::uint32_t> picture_row) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < rows; ++r) {
    model::set_cell_value(sheet, r, 0, core::Value::number(double(r) + 0.25));
    model::set_cell_value(sheet, r, 1, core::text_value("row " + std::to_string(r)));
  }
  if (bold_row) {
    model::Style bold;
    bold.font.bold = true;
    model::set_cell_style(sheet, *bold_row, 1, model::intern_style(wb.styles.mut(), bold));
  }
  if (picture_row) {
    model::CellPicture picture;
    picture.data = grey_png(40, 12);
    picture.mime = "image/png";
    model::put_cell_picture(sheet, *picture_row, 2, std::make_shared<const model::CellPicture>(std::move(picture)));
  }
  return wb;
}

// Runs `work` with this thread (and the threads it starts) on the first `cpus` processors it may
// use; all of them for 0.
template <class F>
auto on_processors(unsigned cpus, F&& work) {
  cpu_set_t all;
  CPU_ZERO(&all);
  EXPECT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (cpus != 0) {
    cpu_set_t some;
    CPU_ZERO(&some);
    unsigned kept = 0;
    for (int c = 0; c < CPU_SETSIZE && kept < cpus; ++c) {
      if (CPU_ISSET(c, &all)) {
        CPU_SET(c, &some);
        ++kept;
      }
    }
    EXPECT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
  }
  auto result = work();
  EXPECT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  return result;
}

// The file as render_pdf_pages_to hands it out, restarts included.
RenderedPdf streamed(const model::Workbook& wb, const std::vector<SheetPagination>& pages, std::string& file,
                     int& restarts) {
  file.clear();
  restarts = 0;
  const PdfOutput output{[&file](std::string_view bytes) { file += bytes; },
                         [&file, &restarts] {
                           file.clear();
                           ++restarts;
                         }};
  return render_pdf_pages_to(wb, pages, "Book1", "", output, 0.0);
}

TEST(PrintFile, WrittenAsDrawnIsTheWholeFile) {
  struct Case {
    const char* name;
    std::uint32_t rows;
    std::optional<std::uint32_t> bold_row, picture_row;
    int restarts;  // the file begun again once all pages were drawn
  };
  const Case cases[] = {
      {"one page", 3, std::nullopt, std::nullopt, 0},
      {"fewer pages than the head waits for", 900, 850, 880, 0},
      {"many plain pages", 6000, std::nullopt, std::nullopt, 0},
      {"a bold text on the first page", 6000, 2, std::nullopt, 0},
      {"a bold text far down", 6000, 5500, std::nullopt, 1},
      {"a picture far down", 6000, std::nullopt, 5800, 1},
      {"a picture on the first page", 6000, std::nullopt, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Workbook wb = numbered_rows(c.rows, c.bold_row, c.picture_row);
    const std::vector<SheetPagination> pages = paginate(wb, PrintScope{});
    const RenderedPdf whole = render_pdf_pages(wb, pages, "Book1", "", 0.0);
    ASSERT_FALSE(whole.over_limit);
    EXPECT_EQ(whole.size, whole.bytes.size());
    std::string file;
    int restarts = 0;
    const RenderedPdf written = streamed(wb, pages, file, restarts);
    EXPECT_TRUE(written.bytes.empty());
    EXPECT_EQ(written.pages, whole.pages);
    EXPECT_EQ(written.size, file.size());
    EXPECT_TRUE(file == whole.bytes);
    EXPECT_EQ(restarts, c.restarts);
  }
}

TEST(PrintFile, TheSameBytesOnAnyNumberOfProcessors) {
  const model::Workbook wb = numbered_rows(6000, 4000, 3000);
  const std::vector<SheetPagination> pages = paginate(wb, PrintScope{});
  const std::string alone = on_processors(1, [&] { return render_pdf_pages(wb, pages, "Book1", "", 0.0).bytes; });
  ASSERT_FALSE(alone.empty());
  for (const unsigned cpus : {1u, 2u, 0u}) {
    SCOPED_TRACE(cpus);
    EXPECT_TRUE(on_processors(cpus, [&] { return render_pdf_pages(wb, pages, "Book1", "", 0.0).bytes; }) == alone);
    std::string file;
    int restarts = 0;
    on_processors(cpus, [&] { return streamed(wb, pages, file, restarts); });
    EXPECT_TRUE(file == alone);
  }
}

TEST(PrintFile, ExportCommandWritesTheFileItDraws) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                model::Sheet& sheet = *model::sheet_mut(tx.workbook, 0);
                for (std::uint32_t r = 0; r < 4000; ++r) model::set_cell_value(sheet, r, 0, core::Value::number(r));
                // A bold number far down: the file is begun again once the pages are drawn.
                model::Style bold;
                bold.font.bold = true;
                model::set_cell_style(sheet, 3900, 0, model::intern_style(tx.workbook.styles.mut(), bold));
                return Json(nullptr);
              }).ok());
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorvel_print_file";
  std::filesystem::create_directories(dir);
  const std::filesystem::path exported = dir / "exported.pdf", printed = dir / "printed.pdf";
  // file.print writes the bytes it made whole; file.exportPdf writes them as the pages are drawn.
  CommandResult r = run(engine, "file.exportPdf", Json{{"path", exported.string()}}.dump());
  ASSERT_TRUE(r.ok()) << outcome(r);
  const CommandResult p = run(engine, "file.print", Json{{"path", printed.string()}}.dump());
  ASSERT_TRUE(p.ok()) << outcome(p);
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string file = read(exported);
  EXPECT_EQ(r.value()["bytes"].get<std::size_t>(), file.size());
  EXPECT_EQ(r.value()["pages"], p.value()["pages"]);
  EXPECT_TRUE(file == read(printed));
  // Nothing is left beside the file.
  std::size_t beside = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) beside += entry.path().extension() == ".saving";
  EXPECT_EQ(beside, 0u);
}

}  // namespace
}  // namespace print_file_test
}  // namespace quorvel::engine::testing
