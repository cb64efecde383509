// The print commands through the dispatcher: page setup checked whole before anything changes, the
// PDF to a file or as base64 text, the preview's page list, and saving under a .pdf name.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/catalogue.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace print_commands_test {
namespace {

// Runs the page setup, export, print and preview commands on small books and checks both the reply
// and what the engine holds afterwards. Page setup cases go from a JSON text through `run` to the
// first sheet's settings, which `settings_of` reads anew from the active book's model, and then to
// the undo stack. Export cases write into one folder under the system's temporary directory and
// compare sizes, log entries and undo steps. The page setup tables build a fresh engine for each
// case, while the sequence, export and preview tests carry one engine from step to step, so the
// order of their steps matters.
const model::PrintSettings& settings_of(const Engine& engine, std::size_t sheet = 0) {
  return model_of(engine).sheets[sheet]->print;
}

// Only the shared folder is made, not folders named inside `name`, which is how a test gets a path
// that cannot be written. The earlier file of that name is removed, so a later existence or size
// check speaks of this run.
std::filesystem::path scratch(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorvel_print_commands";
  std::filesystem::create_directories(dir);
  const std::filesystem::path path = dir / name;
  // Removing a path that does not exist is not an error here; it just returns false, also when its
  // parent folder is absent.
  std::filesystem::remove(path);
  return path;
}

// The four rows must stand side by side in the registry in this order, because the other checks
// index from the place where `file.exportPdf` was found.
TEST(PrintCommands, Rows) {
  const std::vector<std::string_view> ids = {"file.exportPdf", "file.print", "file.printPreview", "pageLayout.pageSetup"};
  const CommandRegistry& rows = command_registry();
  auto first = std::find_if(rows.begin(), rows.end(), [](const CommandSpec& s) { return s.id == "file.exportPdf"; });
  ASSERT_NE(first, rows.end());
  for (std::size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(first[std::ptrdiff_t(i)].id, ids[i]);
  // Both tables follow the order of `ids`. The preview is the one row that does not count as a
  // change, and page setup the one row that can be undone.
  const bool logged[] = {true, true, false, true};
  const bool undoable[] = {false, false, false, true};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(first[std::ptrdiff_t(i)].changes_state, logged[i]) << ids[i];
    EXPECT_EQ(first[std::ptrdiff_t(i)].undoable, undoable[i]) << ids[i];
  }
  EXPECT_EQ(first[1].label, "Print\xE2\x80\xA6");
  EXPECT_EQ(first[1].shortcut, std::optional<std::string_view>("Cmd+P"));
  // An engine without a book must answer with a message rather than a page list.
  Engine none;
  EXPECT_NE(outcome(run(none, "file.printPreview")).find("no workbook open"), std::string::npos);
}

// Each refused setup must name the field at fault and leave both the settings and the undo stack
// untouched.
TEST(PageSetupCommand, Refusals) {
  struct Case {
    const char* params;
    const char* message;
  };
  // Cases with two bad fields fix the order of the checks: orientation is reported before paper,
  // and paper before margins. In the `printArea` case the landscape orientation is valid, so it
  // shows that a good field is not applied when another one is refused.
  const Case cases[] = {
      {R"({"orientation": "Landscape", "paper": "Folio"})", "orientation must be portrait or landscape, not `Landscape`"},
      {R"({"paper": "Folio", "left": -1})", "unknown paper size `Folio`"},
      {R"({"margins": {"left": -0.5}})", "margin `left` must be a non-negative number of inches"},
      {R"({"margins": {"left": 1}, "top": -2})", "margin `top` must be a non-negative number of inches"},
      {R"({"titleRows": 5})", "`titleRows` must be text like \"1:2\""},
      {R"({"titleRows": "rows"})", "`titleRows` is not a row range: `rows`"},
      {R"({"titleCols": "A:?"})", "`titleCols` is not a column range: `A:?`"},
      {R"({"titleCols": []})", "`titleCols` must be text like \"A:B\""},
      {R"({"printArea": 5, "orientation": "landscape"})", "`printArea` must be a range like \"A1:F50\""},
      {R"({"printArea": "Sheet1!"})", "`printArea` is not a range: `Sheet1!`"},
      {R"({"sheet": "Nope"})", "Nope"},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // A copy, not a reference, so that a change made to the settings in place would show in the
    // comparison.
    const model::PrintSettings before = settings_of(engine);
    const CommandResult r = run(engine, "pageLayout.pageSetup", c.params);
    ASSERT_FALSE(r.ok()) << c.params << ": " << outcome(r);
    EXPECT_NE(r.error().text().find(c.message), std::string::npos) << r.error().text();
    EXPECT_EQ(settings_of(engine), before) << c.params;
    EXPECT_TRUE(engine.active_book()->undo.empty());
  }
}

// Accepted setups: the table gives the parameters and a check of the stored settings, and the loop
// adds what must hold for all of them.
TEST(PageSetupCommand, Fields) {
  struct Case {
    const char* params;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*check)(const model::PrintSettings&);
  };
  // Numbers out of range are brought into range instead of refused: scale 7.5 becomes 10, 123.5
  // rounds to 124 and 1000 becomes 400, while the text "50" leaves 100. Breaks are given from 1
  // and stored from 0, sorted and without repeats. Rows 2, "5" and " +7 " become 1, 4 and 6; row 1
  // would give 0 and is dropped, as are rows past the sheet's end. Columns "$$b", 3 and "$K"
  // become 1, 2 and 10, while "XFE" lies past the last column.
  const Case cases[] = {
      {R"({"paper": " legal ", "orientation": "landscape"})",
       [](const model::PrintSettings& s) {
         EXPECT_EQ(s.paper, "legal");
         EXPECT_EQ(s.orientation, model::Orientation::Landscape);
       }},
      {R"({"margins": {"left": 1}, "left": 2, "right": 3, "bottom": 25, "header": 0.5, "footer": "text"})",
       [](const model::PrintSettings& s) {
         // The `margins` object wins over the same name given beside it: 1 is kept and not 2.
         EXPECT_EQ(s.margins[0], 1.0f);
         EXPECT_EQ(s.margins[1], 3.0f);
         // The given 25 is held to 20 inches.
         EXPECT_EQ(s.margins[3], 20.0f);
         // A number under `header` sets the header's margin, whereas a text under `footer` sets
         // the footer's text.
         EXPECT_EQ(s.margins[4], 0.5f);
         EXPECT_EQ(s.header, "");
         EXPECT_EQ(s.footer, "text");
       }},
      {R"({"scale": 7.5})", [](const model::PrintSettings& s) { EXPECT_EQ(s.scale, 10); }},
      {R"({"scale": 123.5})", [](const model::PrintSettings& s) { EXPECT_EQ(s.scale, 124); }},
      {R"({"scale": 1000})", [](const model::PrintSettings& s) { EXPECT_EQ(s.scale, 400); }},
      {R"({"scale": "50"})", [](const model::PrintSettings& s) { EXPECT_EQ(s.scale, 100); }},
      {R"({"fitWidth": 1})",
       [](const model::PrintSettings& s) { EXPECT_EQ(s.fit_to, (std::pair<std::uint16_t, std::uint16_t>{1, 1})); }},
      {R"({"fitWidth": "two", "fitHeight": 40000})",
       [](const model::PrintSettings& s) { EXPECT_EQ(s.fit_to, (std::pair<std::uint16_t, std::uint16_t>{0, 32767})); }},
      {R"({"scale": 80, "fitToPage": true})",
       [](const model::PrintSettings& s) {
         // Scale and fit sent together are both kept; sending a scale alone clears the fit, as the
         // sequence test shows.
         EXPECT_EQ(s.scale, 80);
         EXPECT_EQ(s.fit_to, (std::pair<std::uint16_t, std::uint16_t>{1, 1}));
       }},
      {R"({"rowBreaks": [1, 2, 2, 0, 2000000, "5", "x", " +7 ", 1099511627776]})",
       [](const model::PrintSettings& s) { EXPECT_EQ(s.row_breaks, (std::vector<std::uint32_t>{1, 4, 6})); }},
      {R"({"colBreaks": ["$K", "k", "A", "XFE", 3, "$$b"]})",
       [](const model::PrintSettings& s) { EXPECT_EQ(s.col_breaks, (std::vector<std::uint32_t>{1, 2, 10})); }},
      {R"({"titleRows": "$1:$2", "titleCols": "Sheet1!B3:C9", "printArea": "Sheet9!A1:F50"})",
       [](const model::PrintSettings& s) {
         EXPECT_EQ(s.title_rows, (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
         // Only the columns of B3:C9 count, so the pair is 1 and 2; the sheet name and the rows
         // are dropped.
         EXPECT_EQ(s.title_cols, (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
         // The sheet name in front is dropped, even one that is not the sheet being set up.
         EXPECT_EQ(s.print_area, core::parse_a1("A1:F50"));
       }},
      {R"({"header": "&L&A&RPage &P of &N", "centerH": true, "centerV": 1, "gridlines": true, "headings": false})",
       [](const model::PrintSettings& s) {
         EXPECT_EQ(s.header, "&L&A&RPage &P of &N");
         EXPECT_TRUE(s.center_h);
         // The number 1 is not taken as true; the switch needs a JSON boolean.
         EXPECT_FALSE(s.center_v);
         EXPECT_TRUE(s.gridlines);
       }},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    const CommandResult r = run(engine, "pageLayout.pageSetup", c.params);
    ASSERT_TRUE(r.ok()) << c.params << ": " << outcome(r);
    c.check(settings_of(engine));
    // The reply shows the settings as stored, not as sent: a scale of 1000 comes back as 400.
    EXPECT_EQ(r.value(), model::print_settings_to_value(settings_of(engine))) << c.params;
    // However many fields one command sets, they make a single undo step.
    EXPECT_EQ(engine.active_book()->undo.size(), 1u);
  }
}

// Each command builds on the settings the one before it left, so these steps cannot be reordered.
TEST(PageSetupCommand, SequencesAndUndo) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "pageLayout.pageSetup", R"({"fitWidth": 1})").ok());
  // A fit of one page each way came from the width alone; giving only the height now changes that
  // half and keeps the width.
  ASSERT_TRUE(run(engine, "pageLayout.pageSetup", R"({"fitHeight": 0})").ok());
  EXPECT_EQ(settings_of(engine).fit_to, (std::pair<std::uint16_t, std::uint16_t>{1, 0}));
  ASSERT_TRUE(run(engine, "pageLayout.pageSetup", R"({"scale": 80})").ok());
  EXPECT_FALSE(settings_of(engine).fit_to.has_value());
  ASSERT_TRUE(run(engine, "pageLayout.pageSetup", R"({"printArea": "A1:B2", "titleRows": "1:2"})").ok());
  // A blank text and a null both clear a setting that was there before.
  ASSERT_TRUE(run(engine, "pageLayout.pageSetup", R"({"printArea": " ", "titleRows": null})").ok());
  EXPECT_FALSE(settings_of(engine).print_area.has_value());
  EXPECT_FALSE(settings_of(engine).title_rows.has_value());
  // A text over the limit is cut to 255 characters and not refused.
  ASSERT_TRUE(run(engine, "pageLayout.pageSetup", "{\"header\": \"" + std::string(300, 'h') + "\"}").ok());
  EXPECT_EQ(settings_of(engine).header, std::string(255, 'h'));
  ASSERT_TRUE(run(engine, "pageLayout.pageSetup", "{\"footer\": \"" + std::string(10'000, 'f') + "\"}").ok());
  EXPECT_EQ(settings_of(engine).footer.size(), 255u);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  // The first undo takes back the footer and the second the header, since each command left one
  // step.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_TRUE(settings_of(engine).header.empty());
}

TEST(ExportCommands, PdfToFileOrText) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "Name"}, {"B1", "42"}}).ok());
  // Counted after the cells are typed, so that typing does not enter into the sums at the end.
  const std::size_t log_before = engine.action_log.size();
  const std::size_t undo_before = engine.active_book()->undo.size();

  CommandResult r = run(engine, "file.exportPdf", R"({"path": ""})");
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_EQ(r.value()["pages"], 1);
  EXPECT_TRUE(r.value().contains("base64"));
  EXPECT_FALSE(r.value().contains("path"));
  const std::size_t bytes = r.value()["bytes"].get<std::size_t>();
  // Base64 turns each started group of 3 bytes into 4 characters: 1000 bytes make 334 groups and
  // so 1336 characters.
  EXPECT_EQ(r.value()["base64"].get<std::string>().size(), (bytes + 2) / 3 * 4);
  EXPECT_EQ(r.value()["base64"].get<std::string>().substr(0, 8), "JVBERi0x");  // "%PDF-1"

  const std::filesystem::path path = scratch("export.pdf");
  r = run(engine, "file.exportPdf", Json{{"path", path.string()}}.dump());
  ASSERT_TRUE(r.ok()) << outcome(r);
  // The whole object is compared, so a reply with a path must not carry the base64 text as well.
  // The size must equal that of the first export.
  EXPECT_EQ(r.value(), (Json{{"pages", 1}, {"bytes", bytes}, {"path", path.string()}}));
  EXPECT_EQ(std::filesystem::file_size(path), bytes);

  // `scratch` does not make these inner folders, and the export must not make them either.
  const std::filesystem::path missing = scratch("no/such/folder/out.pdf");
  r = run(engine, "file.exportPdf", Json{{"path", missing.string()}}.dump());
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(std::filesystem::exists(missing));
  r = run(engine, "file.print", Json{{"path", missing.string()}}.dump());
  EXPECT_FALSE(r.ok());

  const std::filesystem::path printed = scratch("print.pdf");
  r = run(engine, "file.print", Json{{"path", printed.string()}}.dump());
  ASSERT_TRUE(r.ok()) << outcome(r);
  // Unlike the export, printing returns the text even when it also writes a file.
  for (const char* key : {"pages", "bytes", "base64", "path"}) EXPECT_TRUE(r.value().contains(key)) << key;
  r = run(engine, "file.print", R"({"sheets": "All"})");
  EXPECT_EQ(outcome(r).find("`sheets` must be active or all, not `All`") != std::string::npos, true) << outcome(r);

  // Exports are logged, change nothing and leave no undo step.
  EXPECT_EQ(engine.action_log.size(), log_before + 3);
  // The three log entries are the two exports and the one print that succeeded; the three refused
  // commands added none.
  EXPECT_EQ(engine.active_book()->undo.size(), undo_before);
}

TEST(ExportCommands, HostileSheets) {
  // 100,000 merged areas: one page of them prints, the workbook is left as it was.
  Engine engine = engine_with_blank_book();
  // The sheet is filled inside one transaction, because no command here would add so many merged
  // areas at once.
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                model::Sheet& sheet = *model::sheet_mut(tx.workbook, 0);
                for (std::uint32_t r = 0; r < 100'000; ++r) sheet.merges.push_back({{r, 0}, {r, 1}});
                model::set_cell_value(sheet, 0, 0, core::text_value("first"));
                // Rows 1 to 45 fill one Letter page, so a single page comes out although the
                // merged areas run on to row 100,000.
                sheet.print.print_area = core::parse_a1("A1:B45");
                return Json(nullptr);
              }).ok());
  const auto before = engine.active_book()->model;
  CommandResult r = run(engine, "file.exportPdf");
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_EQ(r.value()["pages"], 1);
  EXPECT_EQ(engine.active_book()->model, before);

  // Breaks far beyond the sheet and a huge header change nothing they cannot hold.
  r = run(engine, "pageLayout.pageSetup",
          "{\"rowBreaks\": [1099511627776, -3, 2.5], \"colBreaks\": [16385, \"XFD\"], \"header\": \"" +
              std::string(10'000, '&') + "\"}");
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_TRUE(settings_of(engine).row_breaks.empty());
  // XFD is column 16,384, the last one, and is stored as 16,383; 16,385 is one too many and is
  // dropped.
  EXPECT_EQ(settings_of(engine).col_breaks, (std::vector<std::uint32_t>{16'383}));
  EXPECT_EQ(settings_of(engine).header.size(), 255u);
  // The header is now 255 ampersands, an odd number, so one is left without a partner; drawing
  // must cope with it.
  r = run(engine, "file.exportPdf");
  ASSERT_TRUE(r.ok()) << outcome(r);
}

// Saving under a .pdf name, in capitals too, writes a PDF copy and replies like an export. The
// book keeps its own path and saved state, so it does not count as saved by this.
TEST(ExportCommands, SaveUnderPdfName) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "x"}}).ok());
  const auto path_before = engine.active_book()->path;
  const auto saved_before = engine.active_book()->saved_model;
  const std::filesystem::path path = scratch("Saved.PDF");
  const CommandResult r = run(engine, "file.saveAs", Json{{"path", path.string()}}.dump());
  ASSERT_TRUE(r.ok()) << outcome(r);
  EXPECT_EQ(r.value()["pages"], 1);
  EXPECT_EQ(r.value()["path"], path.string());
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(engine.active_book()->path, path_before);
  EXPECT_EQ(engine.active_book()->saved_model, saved_before);
}

TEST(PreviewCommand, Pages) {
  Engine engine = engine_with_blank_book();
  // 90 rows: two Letter pages of 45 rows.
  std::vector<std::pair<std::string, std::string>> cells;
  for (int r = 1; r <= 90; ++r) cells.emplace_back("A" + std::to_string(r), std::to_string(r));
  ASSERT_TRUE(type_cells(engine, cells).ok());

  struct Case {
    const char* params;
    const char* expect;  // a part of the result or of the error
  };
  // Page 0 gives the first page. A negative, fractional or text page counts as none and brings the
  // whole list, while a whole number past the end is an error, also when it does not fit 32 bits.
  const Case cases[] = {
      {R"({"page": 0})", R"("page":{"columns":"A:A","height":792.0,"orientation":"portrait","page":1,"paper":"Letter","range":"A1:A45","rows":"1:45","scale":100.0,"sheet":"Sheet1","width":612.0})"},
      {R"({"page": 1})", R"("rows":"1:45")"},
      {R"({"page": 2})", R"("range":"A46:A90")"},
      {R"({"page": -1})", R"("pageList":[)"},
      {R"({"page": 1.5})", R"("pageList":[)"},
      {R"({"page": "2"})", R"("pageList":[)"},
      {R"({"page": 3})", "there are only 2 pages"},
      {R"({"page": 99999999999})", "there are only 2 pages"},
      {R"({"range": "C:C"})", R"("columns":"C:C")"},
      {R"({"range": "C5"})", R"("range":"C5")"},
      {R"({"range": "Sheet1!"})", "not a range: `Sheet1!`"},
  };
  for (const Case& c : cases) {
    // `outcome` gives the text of a result or of an error, so one search serves both kinds of
    // case.
    const std::string text = outcome(run(engine, "file.printPreview", c.params));
    EXPECT_NE(text.find(c.expect), std::string::npos) << c.params << ": " << text;
  }
  const std::size_t log_before = engine.action_log.size();
  ASSERT_TRUE(run(engine, "file.printPreview").ok());
  EXPECT_EQ(engine.action_log.size(), log_before);

  ASSERT_TRUE(run(engine, "pageLayout.pageSetup", R"({"paper": "A4", "orientation": "landscape", "scale": 80})").ok());
  const CommandResult r = run(engine, "file.printPreview", R"({"page": 1})");
  ASSERT_TRUE(r.ok());
  // The size is held in single precision and widened, so the expected number must take the same
  // way; a plain 841.89 would not be equal.
  EXPECT_EQ(r.value()["page"]["width"], double(841.89f));
  EXPECT_EQ(r.value()["page"]["height"], double(595.28f));
  EXPECT_EQ(r.value()["page"]["orientation"], "landscape");
  EXPECT_EQ(r.value()["page"]["scale"], 80.0);

  ASSERT_TRUE(run(engine, "pageLayout.pageSetup", R"({"fitToPage": true})").ok());
  const CommandResult fitted = run(engine, "file.printPreview", R"({"page": 1})");
  ASSERT_TRUE(fitted.ok());
  const double scale = fitted.value()["page"]["scale"].get<double>();
  // The fitted scale is reported to one decimal place.
  EXPECT_EQ(scale, std::round(scale * 10) / 10);
  EXPECT_LT(scale, 100.0);
}

}  // namespace
}  // namespace print_commands_test
}  // namespace quorvel::engine::testing
