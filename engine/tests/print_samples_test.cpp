// The sample workbooks: names and titles, the values, rules, tables and charts each builds, what the
// driver hands back (one sheet, view at A1, no history, equal twice), a failed build, `file.new`
// and their PDFs, which stay in the build folder to look at.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "display/conditional_format_eval.hpp"
#include "display/display_text.hpp"
#include "engine/dispatch.hpp"
#include "engine/sample/sample_workbook.hpp"
#include "model/chart.hpp"
#include "model/sparkline.hpp"
#include "model/workbook_json.hpp"
#include "test_support.hpp"

#ifdef QUORVEL_PRINT_OUTPUT_DIR
// Adjacent string literals join, so the macro the build passes must itself be a string literal:
// "out" would give "out/samples".
#define QUORVEL_SAMPLE_OUTPUT_DIR QUORVEL_PRINT_OUTPUT_DIR "/samples"
#else
// A relative path: without the build's macro the files land under the directory the test is run
// from.
#define QUORVEL_SAMPLE_OUTPUT_DIR "print_written/samples"
#endif

namespace quorvel::engine::testing {
namespace print_samples_test {
namespace {

// The sample opened in an engine of its own, as `file.new` opens it.
struct SampleBook {
  Engine engine;
  // Builds the named sample and opens it as the engine's one book. A failed build is reported with
  // EXPECT because gtest's ASSERT macros contain a return and don't compile in a constructor; the
  // engine then keeps an empty book list.
  explicit SampleBook(std::string_view name) {
    std::optional<model::Workbook> wb = build_sample_workbook(name);
    EXPECT_TRUE(wb.has_value()) << name;
    if (!wb) return;
    engine.books.push_back(new_open_workbook(std::move(*wb), std::nullopt, std::string(sample_title(name))));
    engine.active = 0;
  }
  const model::Workbook& wb() const { return model_of(engine); }
  const model::Sheet& sheet() const { return *wb().sheets[0]; }
  // Gives the text as the number format displays it, where number gives the value behind it: for
  // F15 of the budget that is "103%" against about 1.0275.
  std::string shown(std::string_view a1) const {
    const core::CellRef at = cell(a1);
    return display::cell_display_text(wb(), sheet(), at.row, at.col);
  }
  double number(std::string_view a1) const { return number_of(engine, a1); }
  // The fill colour a conditional format lays over the cell (a rule's fill or a colour scale's), if any.
  std::optional<model::RgbTriple> cf_fill(std::string_view a1) const {
    // A fresh cache on each call, so nothing worked out for one cell carries over to the next
    // lookup.
    display::CfStatsCache cache;
    const core::CellRef at = cell(a1);
    const auto f = display::evaluate_conditional_formats(cache, wb(), 0, at.row, at.col);
    // A colour scale hands over a finished colour, while a rule's fill may refer to the theme and
    // has to be resolved below.
    if (f && f->scale_color) return f->scale_color;
    // A rule may match and still set no fill pattern; that counts as no colour.
    if (!f || !f->style || f->style->fill.pattern == model::PatternType::None) return std::nullopt;
    return model::resolve_color(f->style->fill.fg, *wb().theme);
  }
};

TEST(PrintSamples, NamesAndTitles) {
  struct Case {
    const char* name;
    bool known;
    const char* title;
  };
  // Names match exactly: a capital letter or a trailing space makes them unknown. An unknown name
  // still gets a title, the fallback "Sample", but no workbook.
  const Case cases[] = {
      {"budget", true, "Household Budget"}, {"sales", true, "Quarterly Sales Dashboard"}, {"grades", true, "Gradebook"},
      {"Budget", false, "Sample"},          {"SALES", false, "Sample"},                   {"", false, "Sample"},
      {"grades ", false, "Sample"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(known_sample(c.name), c.known) << c.name;
    EXPECT_EQ(sample_title(c.name), c.title) << c.name;
    if (!c.known) EXPECT_FALSE(build_sample_workbook(c.name).has_value()) << c.name;
  }
}

TEST(PrintSamples, Budget) {
  SampleBook b("budget");
  ASSERT_EQ(b.wb().sheets.size(), 1u);
  EXPECT_EQ(b.sheet().name, "Budget");
  EXPECT_EQ(b.wb().active_sheet, 0u);
  // Rows and columns count from zero, so {0, 0} is A1.
  EXPECT_EQ(b.sheet().view_active, (core::CellRef{0, 0}));
  EXPECT_TRUE(b.engine.books[0].undo.empty());
  EXPECT_EQ(b.shown("B2"), "Monthly Budget \u2014 October 2026");
  EXPECT_EQ(b.number("C15"), 4265);
  // Amounts such as 64.35 have no exact binary form, so sums of them are compared with a
  // tolerance; the whole-number budget total above is compared exactly.
  EXPECT_NEAR(b.number("D15"), 4382.2, 1e-9);
  EXPECT_NEAR(b.number("E15"), 4265 - 4382.2, 1e-9);
  // Actual as a share of budget: 4382.2 / 4265 is about 1.0275, which the percent format shows as
  // 103%.
  EXPECT_DOUBLE_EQ(b.number("F15"), b.number("D15") / 4265);
  EXPECT_EQ(b.shown("F15"), "103%");
  // The four negative differences are shaded; the differences of 0 are not.
  struct Row {
    const char* category;
    double difference;
    bool shaded;
  };
  // Sheet rows 5 to 14, just above the total row. The ten differences add up to -117.2, the same
  // as 4265 - 4382.2 in E15.
  const Row rows[] = {{"Rent", 0, false},          {"Groceries", -64.35, true},     {"Utilities", 27.2, false},
                      {"Transport", -23.5, true},  {"Internet & phone", 0, false},  {"Insurance", 0, false},
                      {"Dining out", -65.9, true}, {"Entertainment", 31.75, false}, {"Savings", 0, false},
                      {"Art supplies", -22.4, true}};
  for (int i = 0; i < 10; ++i) {
    const std::string r = std::to_string(i + 5);
    EXPECT_EQ(b.shown("B" + r), rows[i].category);
    EXPECT_NEAR(b.number("E" + r), rows[i].difference, 1e-9) << rows[i].category;
    EXPECT_EQ(b.cf_fill("E" + r).has_value(), rows[i].shaded) << rows[i].category;
    EXPECT_TRUE(b.cf_fill("F" + r).has_value()) << "colour scale on " << rows[i].category;
  }
  ASSERT_EQ(b.sheet().charts.size(), 1u);
  const model::Chart& chart = b.sheet().charts[0];
  EXPECT_EQ(chart.kind, model::ChartKind::BarClustered);
  EXPECT_EQ(chart.title, "Budget vs Actual");
  EXPECT_EQ(chart.series.size(), 2u);
  // Zero-based again, so the chart is anchored at H3, to the right of the figures, whose last
  // column read here is F.
  EXPECT_EQ(chart.anchor.cell, (core::CellRef{2, 7}));
  EXPECT_EQ(b.sheet().cond_formats.size(), 2u);
}

TEST(PrintSamples, Sales) {
  SampleBook s("sales");
  ASSERT_EQ(s.wb().sheets.size(), 1u);
  EXPECT_EQ(s.sheet().name, "Sales");
  EXPECT_EQ(s.number("G5"), 217420);
  EXPECT_EQ(s.shown("C14"), "Online");
  // The mean over six regions and four quarters: 1381540 / 24. The expected literal is rounded to
  // ten decimals, hence the tolerance.
  EXPECT_NEAR(s.number("C15"), 57564.1666666667, 1e-6);
  struct Shown {
    const char* cell;
    const char* text;
  };
  // C17 agrees with the growth of the quarter sums tested below: from 304820 to 396210 is 91390 /
  // 304820 = 0.2998, shown as 30.0%.
  const Shown shown[] = {{"C15", "$57,564"}, {"C16", "26.2%"}, {"C17", "30.0%"}, {"H5", "28.4%"},
                         {"H10", "55.8%"},   {"G5", "$217,420"}, {"B3", "Fiscal year 2026 \u00B7 all figures in USD"}};
  for (const Shown& c : shown) EXPECT_EQ(s.shown(c.cell), c.text) << c.cell;
  // The total row: sums under the quarters and Total, the average growth, nothing under Trend.
  EXPECT_EQ(s.number("C11"), 48200 + 39150 + 55300 + 61020 + 28740 + 72410);
  // The four quarter sums, the first of which is C11's, make 1381540.
  EXPECT_EQ(s.number("G11"), 304820 + 325520 + 354990 + 396210);
  double growth = 0;
  // Region rows 5 to 10. The total row holds the plain mean of their growth rates, not the growth
  // of the totals.
  for (int r = 5; r <= 10; ++r) growth += s.number("H" + std::to_string(r));
  EXPECT_NEAR(s.number("H11"), growth / 6, 1e-12);
  EXPECT_EQ(s.shown("I11"), "");
  ASSERT_EQ(s.sheet().tables.size(), 1u);
  // One sparkline for each of the six region rows; the total row's Trend cell stays blank, as
  // checked above.
  EXPECT_EQ(s.sheet().sparklines.size(), 6u);
  ASSERT_EQ(s.sheet().charts.size(), 2u);
  const model::Chart& pie = s.sheet().charts[1];
  EXPECT_EQ(pie.kind, model::ChartKind::Pie);
  ASSERT_EQ(pie.series.size(), 1u);
  // The range stops at row 10. With the total in row 11 included, half of the pie would be the
  // total itself.
  EXPECT_EQ(pie.series[0].values, "Sales!$G$5:$G$10");
  EXPECT_EQ(pie.series[0].categories, "Sales!$B$5:$B$10");
  EXPECT_EQ(pie.series[0].name, "Sales!$G$4");
  EXPECT_EQ(s.sheet().comments.size(), 1u);
}

TEST(PrintSamples, Grades) {
  SampleBook g("grades");
  EXPECT_EQ(g.sheet().name, "Grades");
  // Multiples of a quarter are exact in binary, so these compare without a wider tolerance.
  const double averages[] = {91.5, 78.5, 89.75, 72.25, 97.25, 72.75, 87, 63.75};
  const char* grades[] = {"A", "C", "B", "C", "A", "C", "B", "D"};
  for (int i = 0; i < 8; ++i) {
    const std::string r = std::to_string(i + 2);
    EXPECT_DOUBLE_EQ(g.number("F" + r), averages[i]) << r;
    EXPECT_EQ(g.shown("G" + r), grades[i]) << r;
    // The two rows graded A, 2 and 6, are the ones with a fill.
    EXPECT_EQ(g.cf_fill("G" + r).has_value(), r == "2" || r == "6") << r;
  }
  EXPECT_EQ(g.shown("F2"), "91.5");
  // One decimal on display: 63.75 shows as 63.8 while the cell keeps 63.75.
  EXPECT_EQ(g.shown("F9"), "63.8");
  // This letter takes two bytes in UTF-8, so a two-byte prefix is compared.
  EXPECT_EQ(g.shown("A6").substr(0, 2), "\u00C9");
  ASSERT_EQ(g.sheet().tables.size(), 1u);
  EXPECT_EQ(g.sheet().tables[0].name, "Grades");
}

TEST(PrintSamples, BuildsAreEqualAndCarryNoHistory) {
  for (const char* name : {"budget", "sales", "grades"}) {
    const auto a = build_sample_workbook(name), b = build_sample_workbook(name);
    ASSERT_TRUE(a && b) << name;
    // Comparing the written JSON catches whatever differs between two builds and reaches the file,
    // such as a clock time or a random id.
    EXPECT_EQ(model::write_workbook_json(*a).value(), model::write_workbook_json(*b).value()) << name;
  }
}

// A builder one of whose commands fails: the build gives nothing, and the failure is logged.
bool failing_builder(Engine& engine) {
  bool ok = run_sample_command(engine, "range.setValues", Json{{"range", "A1"}, {"values", Json::array({Json::array({1})})}});
  ok = run_sample_command(engine, "cell.set", Json{{"cell", "not a cell"}, {"input", "1"}}) && ok;
  // The command stands left of &&, so it runs although the one before it failed. Written as `ok &&
  // ...` it would be skipped, and the test could not see what follows a failure.
  ok = run_sample_command(engine, "range.setValues", Json{{"range", "A2"}, {"values", Json::array({Json::array({2})})}}) && ok;
  return ok;
}

TEST(PrintSamples, FailedBuildIsLoggedAndGivesNothing) {
  core::init_logging();
  ::testing::internal::CaptureStderr();
  const auto built = build_sample_workbook_with("budget", failing_builder);
  // Reading the captured text also ends the capture, so later output reaches stderr again.
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(built.has_value());
  EXPECT_NE(log.find("quorvel_engine::sample: sample: cell.set failed: "), std::string::npos) << log;
  // The commands that succeed before and after the failure leave nothing in the log.
  EXPECT_EQ(log.find("range.setValues"), std::string::npos) << log;
  EXPECT_FALSE(build_sample_workbook_with("unknown", failing_builder).has_value());
}

TEST(PrintSamples, FileNew) {
  Engine engine;
  const CommandResult grades = run_command(engine, "file.new", Json{{"sample", "grades"}});
  // gtest evaluates the streamed message on failure alone, so error() isn't called on a result
  // that holds a value.
  ASSERT_TRUE(grades.ok()) << grades.error().text();
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(grades.value(), (Json{{"index", 0}, {"title", "Gradebook"}}));
  EXPECT_EQ(model_of(engine).sheets[0]->name, "Grades");
  EXPECT_TRUE(engine.books[0].undo.empty());
  // Without a sample name a further book is opened at index 1, which is why the budget gets index
  // 2.
  ASSERT_TRUE(run_command(engine, "file.new", Json::object()).ok());
  const CommandResult budget = run_command(engine, "file.new", Json{{"sample", "budget"}});
  ASSERT_TRUE(budget.ok());
  EXPECT_EQ(budget.value(), (Json{{"index", 2}, {"title", "Household Budget"}}));
  EXPECT_EQ(engine.active, 2u);
  EXPECT_EQ(engine.books.size(), 3u);

  const CommandResult unknown = run_command(engine, "file.new", Json{{"sample", "Budget"}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().text(), "invalid parameters for `file.new`: unknown sample `Budget`");
  const CommandResult sales = run_command(engine, "file.new", Json{{"sample", "sales"}});
  ASSERT_TRUE(sales.ok()) << sales.error().text();
  // Index 3 follows directly on the budget's 2, so the refused `Budget` left no book behind.
  EXPECT_EQ(sales.value(), (Json{{"index", 3}, {"title", "Quarterly Sales Dashboard"}}));

  // What a build's outcome is answered with: a known sample that could not be built says so and adds
  // no workbook; an unknown name stays an unknown sample, whatever was built.
  Engine other;
  const CommandResult failed = open_sample_book(other, "sales", std::nullopt);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "The sample workbook `sales` could not be built.");
  EXPECT_TRUE(other.books.empty());
  // A usable workbook under a misspelt name: the name decides, and the workbook is not opened.
  const CommandResult stray = open_sample_book(other, "Sales", model::new_workbook());
  ASSERT_FALSE(stray.ok());
  EXPECT_EQ(stray.error().text(), "invalid parameters for `file.new`: unknown sample `Sales`");
  EXPECT_TRUE(other.books.empty());
  const CommandResult built = open_sample_book(other, "grades", build_sample_workbook("grades"));
  ASSERT_TRUE(built.ok());
  // Index 0 again shows that the two refusals added nothing.
  EXPECT_EQ(built.value(), (Json{{"index", 0}, {"title", "Gradebook"}}));
}

TEST(PrintSamples, PrintedToPdf) {
  const std::filesystem::path dir = QUORVEL_SAMPLE_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  for (const char* name : {"budget", "sales", "grades"}) {
    SampleBook s(name);
    for (const char* ext : {".pdf", ".xlsx"}) {
      const std::filesystem::path path = dir / (std::string(name) + ext);
      const CommandResult r =
          run_command(s.engine, ext == std::string(".pdf") ? "file.exportPdf" : "file.saveAs", Json{{"path", path.string()}});
      ASSERT_TRUE(r.ok()) << name << ext << ": " << r.error().text();
      // Catches a file that was created but holds next to nothing; a missing file makes file_size
      // throw.
      EXPECT_GT(std::filesystem::file_size(path), 1000u) << path;
      if (ext != std::string(".pdf")) continue;
      // qpdf's check, and poppler's pictures of the pages beside the file to look at.
      if (std::system("command -v qpdf >/dev/null 2>&1") == 0) {
        // The path is quoted for the shell, so a build folder with spaces stays one argument. The
        // check is skipped where qpdf isn't installed.
        const std::string check = "qpdf --check '" + path.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(check.c_str()), 0) << check;
      }
      if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0) {
        // The last argument is a prefix to which pdftoppm adds page number and extension. At 72
        // dpi one pixel is one PDF point.
        const std::string draw = "pdftoppm -r 72 -png '" + path.string() + "' '" + (dir / name).string() + "'";
        EXPECT_EQ(std::system(draw.c_str()), 0) << draw;
      }
    }
  }
}

}  // namespace
}  // namespace print_samples_test
}  // namespace quorvel::engine::testing
#undef QUORVEL_SAMPLE_OUTPUT_DIR
