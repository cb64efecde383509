// The file commands through the dispatcher, on real files in a scratch folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/open_file.hpp"
#include "engine/cmd/file/save.hpp"
#include "engine/file_policy.hpp"
#include "engine/tests/test_support.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook_json.hpp"
#include "xlsx/zip.hpp"

namespace quorvel::engine {
namespace {

namespace fs = std::filesystem;
using testing::engine_with_blank_book;
using testing::model_of;
using testing::number_of;
using testing::type_cells;
using testing::value_of;

// Resolved once, before main runs, against the working directory of that moment, so the tests have
// to be started from a directory whose parent holds `tools`.
const fs::path FIXTURES = fs::absolute("../tools/tests/scripts/fixtures");

// Binary mode keeps CRLF and package bytes exact. A file that cannot be opened reads as an empty
// string, not as an error, so callers that need the file to exist have to check that separately.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a scratch folder of its own. Process id and test name are both in the folder
// name, so test processes running side by side do not delete each other's files.
class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("file_commands_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that died before TearDown may have left under the same name; an absent
    // folder is no error here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Only builds the name; nothing is created, so it serves for targets that must not exist yet as
  // well.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Tests work on a copy because many of them save back to the path they opened, which would
  // otherwise change the shared fixture for later tests.
  std::string copy_fixture(const std::string& name) const {
    fs::copy_file(FIXTURES / name, dir_ / name, fs::copy_options::overwrite_existing);
    return path(name);
  }
  // For commands that must succeed. A failure is recorded with the command id and its error, and
  // the text "<failed>" is returned in place of a result, so that a failed result is never
  // dereferenced.
  Json run(Engine& engine, std::string_view id, Json params) {
    auto result = run_command(engine, id, std::move(params));
    EXPECT_TRUE(result.ok()) << id << ": " << (result.ok() ? "" : result.error().text());
    return result.ok() ? *result : Json("<failed>");
  }
  // The mirror of `run`, for commands that must be refused: it returns the error text for an exact
  // comparison. An unexpected success is recorded with its result and returns "<succeeded>", which
  // matches no expected message.
  std::string fail(Engine& engine, std::string_view id, Json params) {
    auto result = run_command(engine, id, std::move(params));
    EXPECT_FALSE(result.ok()) << id << " succeeded: " << (result.ok() ? result->dump() : "");
    return result.ok() ? std::string("<succeeded>") : result.error().text();
  }
  fs::path dir_;
};

// The values LibreOffice computed for the edited fixture, one row of fields per record.
std::vector<std::vector<std::string>> peer_csv(const std::string& name) {
  // Input is split into lines before quotes are looked at, so a quoted field in these fixtures
  // must not contain a line break.
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(read_file(FIXTURES / name));
  for (std::string line; std::getline(in, line);) {
    // getline removes only the \n; without this the last field of a CRLF row would end in \r and
    // fail every comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (char c : line) {
      if (c == '"') {
        // Quotes switch the mode and are dropped. A row `"hello, world",` therefore gives two
        // fields: `hello, world` with its comma kept, and an empty one.
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.push_back(field);
        field.clear();
      } else {
        field.push_back(c);
      }
    }
    // No comma follows the last field, so it is added here. A blank line thus yields one empty
    // field rather than no fields.
    fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// Checks the cells the CSV has fields for; content of the sheet beyond them goes unnoticed. The
// ASSERTs leave only this helper, so the calling test runs on after a mismatch.
void expect_sheet_matches_peer(const model::Workbook& wb, std::size_t sheet, const std::string& csv) {
  const auto rows = peer_csv(csv);
  // A missing fixture reads as no rows, and the loops below would then pass without comparing
  // anything.
  ASSERT_FALSE(rows.empty()) << csv;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      SCOPED_TRACE(csv + " " + core::cell_ref_to_a1(core::CellRef{std::uint32_t(r), std::uint32_t(c)}));
      const core::Value v = model::value_at(*wb.sheets[sheet], std::uint32_t(r), std::uint32_t(c));
      const std::string& expected = rows[r][c];
      // Has to come before the number test: strtod on an empty string stops at once on the
      // terminator, which would look like a fully parsed number.
      if (expected.empty()) {
        EXPECT_TRUE(v.is_empty());
      } else if (char* end = nullptr; std::strtod(expected.c_str(), &end), *end == '\0') {
        // Reached only when strtod consumed the whole field, so "7" counts as a number while "7
        // apples" is compared as text.
        ASSERT_TRUE(v.is_number());
        EXPECT_NEAR(v.as_number(), std::strtod(expected.c_str(), nullptr), 1e-12);
      } else {
        ASSERT_TRUE(v.is_text());
        EXPECT_EQ(v.as_text(), expected);
      }
    }
  }
}

// Runs the whole round trip once per producing program: open, edit, save, reopen in a second
// engine, then compare with values computed independently for the same edit.
TEST_F(FileCommands, OpenEditSaveReopenAgreesWithLibreOffice) {
  for (const std::string producer : {"openpyxl", "lo", "gnumeric"}) {
    SCOPED_TRACE(producer);
    Engine engine;
    const std::string source = copy_fixture("file_" + producer + ".xlsx");
    const Json opened = run(engine, "file.open", {{"path", source}});
    EXPECT_EQ(opened["sheets"], Json::array({"Data", "Notes"}));
    ASSERT_TRUE(type_cells(engine, {{"B2", "7"}}).ok());
    EXPECT_TRUE(engine.books[engine.active].dirty());

    const std::string target = path("saved_" + producer + ".xlsx");
    const Json saved = run(engine, "file.save", {{"path", target}});
    EXPECT_EQ(saved["path"], target);
    // The reported size is held against the file on disk, so it must count the bytes really
    // written.
    EXPECT_EQ(saved["bytes"], fs::file_size(target));
    EXPECT_FALSE(engine.books[engine.active].dirty());
    // Close needs no `force` here because the save just before cleared the dirty state.
    EXPECT_EQ(run(engine, "file.close", Json::object()), Json({{"closed", true}}));

    // A fresh engine shares no state with the first, so what it shows can only come from the saved
    // file.
    Engine again;
    run(again, "file.open", {{"path", target}});
    expect_sheet_matches_peer(model_of(again), 0, "file_edited_" + producer + "_data.csv");
    expect_sheet_matches_peer(model_of(again), 1, "file_edited_" + producer + "_notes.csv");
    // The formulas came back as formulas: another edit recalculates.
    ASSERT_TRUE(type_cells(again, {{"B3", "5"}}).ok());
    // Quantities are now 7, 5 and 10, which sum to 22. A file saved with plain values would still
    // show 21.
    EXPECT_DOUBLE_EQ(number_of(again, "B5"), 22);
    // On the second sheet, so recalculation must also cross sheets: pear's total becomes 5 * 0.25
    // = 1.25, and twice the sum 5.75 is 11.5.
    EXPECT_DOUBLE_EQ(number_of(again, "A2", 1), 2 * (3.5 + 1.25 + 1));
  }
}

TEST_F(FileCommands, SavingAsTextExportsTheActiveSheetAndKeepsTheBinding) {
  Engine engine;
  const std::string source = copy_fixture("file_lo.xlsx");
  run(engine, "file.open", {{"path", source}});
  ASSERT_TRUE(type_cells(engine, {{"B2", "7"}}).ok());
  run(engine, "file.save", {{"path", path("data.csv")}});
  // The export holds calculated values, not formulas: the edited quantity gives 7 * 0.5 = 3.5, and
  // the sums follow as 7 + 4 + 10 = 21 and 3.5 + 1 + 1 = 5.5.
  EXPECT_EQ(read_file(path("data.csv")),
            "Item,Qty,Price,Total\r\napple,7,0.5,3.5\r\npear,4,0.25,1\r\nplum,10,0.1,1\r\nSum,21,,5.5\r\n"
            "Avg,,0.2833333333333333,0.2619\r\n");
  // The ending picks the delimiter: .txt is written with tabs where .csv had commas.
  run(engine, "file.save", {{"path", path("data.txt")}});
  EXPECT_TRUE(read_file(path("data.txt")).starts_with("Item\tQty\tPrice\tTotal\r\napple\t7\t"));
  OpenWorkbook& book = engine.books[engine.active];
  EXPECT_TRUE(book.dirty()) << "a text export does not mark the workbook saved";
  EXPECT_EQ(book.path, fs::path(source));
  EXPECT_EQ(book_display_name(book), "file_lo.xlsx");
  // Saving without a path writes the workbook back to where it came from.
  run(engine, "file.save", Json::object());
  EXPECT_FALSE(book.dirty());
  // The copy began byte for byte equal to the fixture, so a difference shows that the save without
  // a path reached the source file.
  EXPECT_NE(read_file(source), read_file(FIXTURES / "file_lo.xlsx"));
}

// One engine goes through the cases in order, so the binding left by one case is what the next
// starts from. The order matters for the name checked after the loop.
TEST_F(FileCommands, SaveByExtension) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}}).ok());
  const struct {
    std::string name;
    std::string error;  // empty: written
  } cases[] = {
      {"x.JSON", ""},
      {"book.xlsm", ""},
      {"old.xls",
       "Excel 97-2003 (.xls) is supported for import only. Save as .xlsx or another supported export format."},
      {"bin.xlsb", "XLSB is supported for data import only. Save as .xlsx or another supported export format."},
      {"x.ods", "ODS is supported for data import only. Save as .xlsx or another supported export format."},
      {"report2", "report2: unknown file format. Save as .xlsx, .csv, .tsv, .json or .html."},
      {"Report.PDF", ""},  // exported as a PDF of the active sheet; the binding stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error.empty()) {
      run(engine, "file.save", {{"path", path(c.name)}});
      EXPECT_TRUE(fs::exists(path(c.name)));
    } else {
      EXPECT_EQ(fail(engine, "file.save", {{"path", path(c.name)}}), c.error);
      // A refusal must come before the target is created, so not even an empty file may appear.
      EXPECT_FALSE(fs::exists(path(c.name)));
    }
  }
  // Of the cases that write, x.JSON comes before book.xlsm and the PDF after it. The name is still
  // book.xlsm, so neither the PDF export nor the refused saves moved the binding.
  EXPECT_EQ(book_display_name(engine.books[engine.active]), "book.xlsm") << "an XLSX save rebinds";
  // The parent folder is not created on the user's behalf; the message names both the file and the
  // folder.
  EXPECT_EQ(fail(engine, "file.save", {{"path", path("missing/book.xlsx")}}),
            "Couldn't save '" + path("missing/book.xlsx") + "': its folder '" + path("missing") +
                "' does not exist. Nothing was written.");
  EXPECT_EQ(fail(engine, "file.save", {{"path", "//server/share/book.xlsx"}}),
            "Network, device and URL paths are disabled in Ombrisk Dozev");
}

TEST_F(FileCommands, AnXlsxPackageWithoutExtensionSavesBackAsXlsx) {
  Engine engine;
  const std::string report = path("report");
  fs::copy_file(FIXTURES / "file_lo.xlsx", report);
  run(engine, "file.open", {{"path", report}});
  // With no ending to go by, the format has to come from the content of the package. It is
  // remembered in the book so that a save without a path can use it.
  EXPECT_EQ(engine.books[engine.active].save_format, ExtensionKind::Xlsx);
  ASSERT_TRUE(type_cells(engine, {{"A1", "changed"}}).ok());
  run(engine, "file.save", Json::object());
  // "PK" are the first two bytes of a zip file, which shows that a package was written and not
  // text.
  EXPECT_EQ(read_file(report).substr(0, 2), "PK");
  // The remembered format serves only the path the book came from. A new name without an ending is
  // refused even for this book.
  EXPECT_EQ(fail(engine, "file.saveAs", {{"path", path("report2")}}),
            "report2: unknown file format. Save as .xlsx, .csv, .tsv, .json or .html.");
  Engine again;
  run(again, "file.open", {{"path", report}});
  EXPECT_EQ(value_of(again, "A1").as_text(), "changed");
}

TEST_F(FileCommands, UntitledAndImportedWorkbooksAskForAPath) {
  Engine engine = engine_with_blank_book();
  // Null is the answer when the command hands over to the interface: nothing was saved, and a
  // `saveAs` effect asks for a path.
  EXPECT_EQ(run(engine, "file.save", Json::object()), Json(nullptr));
  EXPECT_EQ(fail(engine, "file.saveAs", {{"path", 5}}), "invalid parameters for `path`: `path` must be a text, not `5`");
  EXPECT_EQ(run(engine, "file.saveAs", Json::object()), Json(nullptr));
  // Three calls were made, but the one with the mistyped path failed and queued nothing, which
  // leaves one effect each from save and saveAs.
  ASSERT_EQ(engine.ui_effects.size(), 2u);
  EXPECT_EQ(engine.ui_effects[0].name, "saveAs");
  // Emptied so that the count further down covers the import alone.
  engine.ui_effects.clear();

  const Json opened = run(engine, "file.open", {{"path", copy_fixture("file_plain.ods")}});
  EXPECT_EQ(opened["title"], "file_plain (imported).xlsx");
  // An imported format cannot be written back, so the book gets a new title and no path, and the
  // save at the end asks for one like an untitled book.
  EXPECT_FALSE(engine.books[engine.active].path.has_value());
  ASSERT_EQ(engine.ui_effects.size(), 1u);
  EXPECT_EQ(engine.ui_effects[0].kind, UiEffect::Kind::Message);
  EXPECT_EQ(engine.ui_effects[0].text, opened["warnings"][0]);
  EXPECT_EQ(run(engine, "file.save", Json::object()), Json(nullptr));
}

// A blank book saved under a path no longer holds its name: the next blank book takes it.
TEST_F(FileCommands, SavingABlankBookFreesItsName) {
  Engine engine;
  open_blank_book(engine);
  open_blank_book(engine);
  open_blank_book(engine);
  // Aims the save at Book1, the first of the three.
  engine.active = 0;
  run(engine, "file.saveAs", {{"path", path("first.xlsx")}});
  // Book2 and Book3 still hold their names, so the freed Book1 is the lowest one available. With
  // it taken again, the next blank book has to be Book4.
  EXPECT_EQ(engine.books[open_blank_book(engine)].name, "Book1");
  EXPECT_EQ(engine.books[open_blank_book(engine)].name, "Book4");
}

TEST_F(FileCommands, OneOpenReadsEachPackageDirectoryOnce) {
  // The package check, the sniffing and the reader share one reading of the directory: of the file,
  // and of the decrypted package too when there is one.
  const struct {
    const char* fixture;
    // Optional so that the `password` key is left out altogether for plain files.
    std::optional<const char*> password;
    std::uint64_t reads;
  } cases[] = {
      {"file_lo.xlsx", std::nullopt, 1},
      {"file_openpyxl.xlsx", std::nullopt, 1},
      {"file_plain.ods", std::nullopt, 1},
      {"file_octool_agile.xlsx", "secret", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    Engine engine = engine_with_blank_book();
    Json params = {{"path", copy_fixture(c.fixture)}};
    if (c.password) params["password"] = *c.password;
    // The counter keeps running across opens, so each case measures the difference around its own
    // open.
    const std::uint64_t before = xlsx::zip_directory_reads();
    run(engine, "file.open", params);
    EXPECT_EQ(xlsx::zip_directory_reads() - before, c.reads);
  }
}

TEST_F(FileCommands, OpeningReplacesOnlyAnUntouchedBlankBook) {
  const std::string csv = path("data.csv");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it.
  std::ofstream(csv) << "a,b\r\n";
  // A sole blank book that was never touched gives way to the opened file, so the count stays at
  // one.
  Engine fresh = engine_with_blank_book();
  run(fresh, "file.open", {{"path", csv}});
  EXPECT_EQ(fresh.books.size(), 1u);

  // The cell is empty again, but the book has been edited, so it must not be thrown away: blank
  // content alone is not the test.
  Engine edited = engine_with_blank_book();
  ASSERT_TRUE(type_cells(edited, {{"A1", "x"}}).ok());
  ASSERT_TRUE(type_cells(edited, {{"A1", ""}}).ok());
  run(edited, "file.open", {{"path", csv}});
  EXPECT_EQ(edited.books.size(), 2u) << "a book edited and cleared again stays";

  // With two blank books open, neither is replaced, although the active one is untouched: 2 + 1 =
  // 3.
  Engine two = engine_with_blank_book();
  open_blank_book(two);
  two.active = 0;
  run(two, "file.open", {{"path", csv}});
  EXPECT_EQ(two.books.size(), 3u);
}

TEST_F(FileCommands, OpeningTheSamePathTwiceShowsTheOpenBook) {
  Engine engine;
  const std::string csv = path("data.csv");
  std::ofstream(csv) << "1,2\r\n";
  run(engine, "file.open", {{"path", csv}});
  open_blank_book(engine);
  // The answer is the index of the book already open, and that book becomes active; the file is
  // not loaded again.
  EXPECT_EQ(run(engine, "file.open", {{"path", csv}}), Json({{"alreadyOpen", true}, {"index", 0}}));
  EXPECT_EQ(engine.active, 0u);
  // Paths are compared as spelled: `./data.csv` names the same file but does not match. The new
  // copy lands at index 2, after the first copy and the blank book.
  const Json second = run(engine, "file.open", {{"path", (dir_ / "." / "data.csv").string()}});
  EXPECT_EQ(second["index"], 2) << "another spelling of the path opens a second copy";
}

TEST_F(FileCommands, APayloadIsNeverBoundToAPathItWasNotReadFrom) {
  const std::string target = path("b.xlsx");
  std::ofstream(target) << "the file on disk";
  Engine engine;
  const std::string payload = encode_base64("x,1\r\n");
  // Content comes from the payload while `path` names an unrelated file. Were the book bound to
  // that path, the next plain save would overwrite a file the user never opened.
  const Json opened = run(engine, "file.open", {{"base64", payload}, {"name", "a.csv"}, {"path", target}});
  EXPECT_EQ(opened["title"], "a.csv");
  EXPECT_FALSE(engine.books[engine.active].path.has_value());
  EXPECT_EQ(run(engine, "file.save", Json::object()), Json(nullptr)) << "saving asks for a path";
  EXPECT_EQ(read_file(target), "the file on disk");

  // A payload that names a path already open shows that book.
  const std::string csv = path("open.csv");
  std::ofstream(csv) << "1\r\n";
  run(engine, "file.open", {{"path", csv}});
  const std::size_t books = engine.books.size();
  // The open book wins over the payload, whose bytes are not used. It was opened last, so its
  // index is `books - 1`.
  EXPECT_EQ(run(engine, "file.open", {{"base64", payload}, {"path", csv}}),
            Json({{"alreadyOpen", true}, {"index", books - 1}}));
  EXPECT_EQ(engine.books.size(), books);

  EXPECT_EQ(fail(engine, "file.open", {{"base64", "not*base64"}}),
            "invalid parameters for `file.open`: invalid base64");
  // A data URL prefix is accepted before the base64 text, the ending counts in capitals too, and
  // the sheet takes the file name without its ending.
  const Json plain = run(engine, "file.open", {{"base64", "data:text/csv;base64," + payload}, {"name", "data.CSV"}});
  EXPECT_EQ(plain["sheets"], Json::array({"data"}));
}

TEST_F(FileCommands, OpenWithoutASourceAsksForAFile) {
  Engine engine;
  // An explicit null path means the same as no path: both ask the user for a file.
  for (const Json& params : {Json::object(), Json({{"path", nullptr}})}) {
    engine.ui_effects.clear();
    EXPECT_EQ(run(engine, "file.open", params), Json(nullptr));
    ASSERT_EQ(engine.ui_effects.size(), 1u);
    EXPECT_EQ(engine.ui_effects[0].name, "open");
  }
  // A source of the wrong type is refused rather than taken for no source at all.
  engine.ui_effects.clear();
  EXPECT_EQ(fail(engine, "file.open", {{"path", 5}}), "invalid parameters for `path`: `path` must be a text, not `5`");
  EXPECT_EQ(fail(engine, "file.open", {{"base64", true}}),
            "invalid parameters for `base64`: `base64` must be a text, not `true`");
  // A password of the wrong type is refused without being quoted.
  EXPECT_EQ(fail(engine, "file.open", {{"path", "x.xlsx"}, {"password", 1234}}),
            "invalid parameters for `password`: `password` must be a text");
  // Refusals must not open a file prompt or leave a half-opened book.
  EXPECT_TRUE(engine.ui_effects.empty());
  EXPECT_TRUE(engine.books.empty());
}

TEST_F(FileCommands, EncryptedWorkbooksOpenWithTheirPasswordWhichIsNeverKept) {
  for (const std::string fixture : {"file_lo_standard.xlsx", "file_octool_agile.xlsx"}) {
    SCOPED_TRACE(fixture);
    Engine engine;
    const std::string source = copy_fixture(fixture);
    EXPECT_EQ(fail(engine, "file.open", {{"path", source}}),
              "'" + source + "' is password-protected. Enter its password to open it.");
    // Differs from the right password only in the case of one letter, so the comparison must be
    // exact.
    EXPECT_EQ(fail(engine, "file.open", {{"path", source}, {"password", "Secret"}}),
              "The password is incorrect. Check that Caps Lock is off and try again.");
    const Json opened = run(engine, "file.open", {{"path", source}, {"password", "secret"}});
    EXPECT_EQ(opened["warnings"][0], PASSWORD_NOTICE);
    // Unlike the import warning, which is queued as a message, this one is only returned in the
    // answer.
    EXPECT_TRUE(engine.ui_effects.empty()) << "the password notice is not shown";
    EXPECT_FALSE(engine.books[engine.active].path.has_value()) << "saving must not write the file back unencrypted";
    EXPECT_EQ(number_of(engine, "B2"), 1);
    // Just the successful open is logged; the two refused attempts before it left no entry.
    ASSERT_EQ(engine.action_log.size(), 1u);
    // The log keeps the parameters of the command, so the password has to be taken out before they
    // are stored. The path stays.
    EXPECT_FALSE(engine.action_log[0].params.contains("password"));
    EXPECT_EQ(engine.action_log[0].params["path"], source);
    EXPECT_EQ(engine.action_log[0].command, "file.open");
  }
}

TEST_F(FileCommands, CloseAsksBeforeDroppingChanges) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}}).ok());
  // A text is refused rather than read as true, since a loose reading would discard unsaved work.
  EXPECT_EQ(fail(engine, "file.close", {{"force", "yes"}}),
            "invalid parameters for `force`: `force` must be true or false, not `\"yes\"`");
  EXPECT_EQ(engine.books.size(), 1u);
  for (const Json& params : {Json::object(), Json({{"force", false}})}) {
    // Each round must queue its own question, so the effect of the round before is removed first.
    engine.ui_effects.clear();
    EXPECT_EQ(run(engine, "file.close", params), Json({{"closed", false}, {"dirty", true}}));
    ASSERT_EQ(engine.ui_effects.size(), 1u);
    EXPECT_EQ(engine.ui_effects[0].name, "saveChanges");
    EXPECT_EQ(engine.ui_effects[0].args, Json({{"title", "Book1"}}));
    EXPECT_EQ(engine.books.size(), 1u);
  }
  // Force skips the question and drops the changes.
  EXPECT_EQ(run(engine, "file.close", {{"force", true}}), Json({{"closed", true}}));
  EXPECT_TRUE(engine.books.empty());
  EXPECT_EQ(fail(engine, "file.save", Json::object()),
            "command `file.save` is not available right now: no workbook open");
}

TEST_F(FileCommands, CloseAndActivateKeepTheActiveIndexInRange) {
  const struct {
    std::size_t active;
    std::size_t after;
    std::string title_after;
  } cases[] = {{1, 1, "Book3"}, {2, 1, "Book2"}, {0, 0, "Book2"}};
  for (const auto& c : cases) {
    Engine engine;
    for (int i = 0; i < 3; ++i) open_blank_book(engine);
    run(engine, "window.activate", {{"index", c.active}});
    // The blank books are unedited, so they close without asking.
    run(engine, "file.close", Json::object());
    EXPECT_EQ(engine.active, c.after);
    EXPECT_EQ(book_display_name(engine.books[engine.active]), c.title_after);
  }
  Engine engine;
  open_blank_book(engine);
  open_blank_book(engine);
  // A fraction, a negative number, a text and null are each treated as if no index had been given.
  for (const Json& index : {Json(1.5), Json(-1), Json("1"), Json(nullptr)}) {
    EXPECT_EQ(fail(engine, "window.activate", {{"index", index}}),
              "invalid parameters for `window.activate`: missing `index`");
  }
  // This is 2 to the power 32, which becomes 0 if cut to 32 bits and would then quietly activate
  // the first window.
  EXPECT_EQ(fail(engine, "window.activate", {{"index", 4294967296ull}}),
            "invalid parameters for `window.activate`: no such window");
  // Far beyond any integer type. Converting such a double to an integer is undefined in C++, so
  // the range has to be tested on the double first.
  EXPECT_EQ(fail(engine, "window.activate", {{"index", 1e300}}),
            "invalid parameters for `window.activate`: no such window");
  EXPECT_EQ(run(engine, "window.activate", {{"index", 0}}), Json(nullptr));
  EXPECT_EQ(engine.active, 0u);
  // JSON writers may send whole numbers as floating point, so 1.0 is accepted where 1.5 is not.
  EXPECT_EQ(run(engine, "window.activate", {{"index", 1.0}}), Json(nullptr));
  EXPECT_EQ(engine.active, 1u);
}

TEST_F(FileCommands, NewOptionsAndProperties) {
  Engine engine;
  // With no workbook open there are no calculation settings to report, but the options effect is
  // still raised.
  EXPECT_EQ(run(engine, "file.options", Json::object()), Json({{"calculation", nullptr}}));
  ASSERT_EQ(engine.ui_effects.size(), 1u);
  EXPECT_EQ(engine.ui_effects[0].name, "options");
  EXPECT_EQ(fail(engine, "file.new", {{"sample", 3}}), "invalid parameters for `sample`: `sample` must be a text, not `3`");
  EXPECT_EQ(run(engine, "file.new", Json::object()), Json({{"index", 0}, {"title", "Book1"}}));
  EXPECT_EQ(run(engine, "file.new", Json::object()), Json({{"index", 1}, {"title", "Book2"}}));
  EXPECT_EQ(fail(engine, "file.new", {{"sample", "xyz"}}), "invalid parameters for `file.new`: unknown sample `xyz`");
  EXPECT_EQ(run(engine, "file.options", Json::object())["calculation"],
            Json({{"iterative", false}, {"maxChange", 0.001}, {"maxIterations", 100}, {"mode", "automatic"}}));

  // The title is valid and the author is not. Everything is checked before anything is applied, so
  // the title must still be empty afterwards.
  EXPECT_EQ(fail(engine, "file.properties", {{"title", "Q3"}, {"author", 7}}),
            "invalid parameters for `author`: `author` must be a text, not `7`");
  EXPECT_EQ(model_of(engine).props.title, "");
  const Json props = run(engine, "file.properties", {{"title", "Q3"}});
  EXPECT_EQ(
      props,
      Json({{"author", ""}, {"company", ""}, {"description", ""}, {"keywords", ""}, {"subject", ""}, {"title", "Q3"}}));
  EXPECT_EQ(model_of(engine).props.title, "Q3");
  // One undo step for the successful call, and none from the refused one.
  ASSERT_EQ(engine.books[engine.active].undo.size(), 1u);
  EXPECT_EQ(engine.books[engine.active].undo[0].label, "Properties");
}

TEST_F(FileCommands, ExportsWriteOneSheetAndLeaveTheBookAlone) {
  Engine engine;
  run(engine, "file.open", {{"path", copy_fixture("file_lo.xlsx")}});
  // The sheet name matches without regard to case, and a path without an ending gets .csv added.
  const Json written = run(engine, "file.exportCsv", {{"path", path("out")}, {"sheet", "notes"}});
  EXPECT_EQ(written["path"], path("out.csv"));
  EXPECT_EQ(read_file(path("out.csv")), "\"hello, world\",\r\n7,small\r\n");
  // The file holds one sheet of several, as its answer says.
  ASSERT_TRUE(written.contains("warnings")) << written.dump();
  EXPECT_TRUE(written["warnings"][0].get<std::string>().starts_with("'out.csv' holds the values of the sheet 'Notes' only: the sheet 'Data' is not in the file."))
      << written["warnings"];
  // Exporting the second sheet must not switch to it, and an export does not count as a change to
  // the book.
  EXPECT_EQ(model_of(engine).active_sheet, 0u);
  EXPECT_FALSE(engine.books[engine.active].dirty());
  // A name ending in .CSV still gets .csv added here, whereas file.save goes by the ending in
  // either case.
  run(engine, "file.exportCsv", {{"path", path("report.CSV")}});
  EXPECT_TRUE(fs::exists(path("report.CSV.csv")));
  // Sheet 0 is no name either, but the missing path is reported first.
  EXPECT_EQ(fail(engine, "file.exportCsv", {{"sheet", 0}}), "invalid parameters for `file.export`: missing `path`");
  EXPECT_EQ(fail(engine, "file.exportHtml", {{"path", 1}}), "invalid parameters for `path`: `path` must be a text, not `1`");
  EXPECT_EQ(fail(engine, "file.exportCsv", {{"path", path("x")}, {"sheet", "Nowhere"}}),
            "invalid parameters for `sheet`: no sheet named `Nowhere`");
  const Json html = run(engine, "file.exportHtml", {{"path", path("page")}});
  EXPECT_EQ(html["path"], path("page.html"));
  EXPECT_EQ(html["bytes"], fs::file_size(path("page.html")));
}

TEST_F(FileCommands, SaveBytesEncodesWithoutWriting) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"A1", "1"}, {"B1", "two"}}).ok());
  const Json xlsx = run(engine, "file.saveBytes", Json::object());
  EXPECT_EQ(xlsx["name"], "Book1.xlsx");
  EXPECT_EQ(decode_base64_payload(xlsx["base64"].get<std::string>())->substr(0, 2), "PK");
  const Json csv = run(engine, "file.saveBytes", {{"format", "CSV"}});
  // The format text is used as the ending exactly as given, so its capitals survive in the name.
  EXPECT_EQ(csv["name"], "Book1.CSV");
  EXPECT_EQ(decode_base64_payload(csv["base64"].get<std::string>()), "1,two\r\n");
  // Counts the decoded bytes, not the longer base64 text: 1 + 1 + 3 for `1,two` and 2 for the line
  // end.
  EXPECT_EQ(csv["bytes"], 7);
  const Json tab = run(engine, "file.saveBytes", {{"format", "tab"}});
  EXPECT_EQ(decode_base64_payload(tab["base64"].get<std::string>()), "1\ttwo\r\n");
  // PDF can be written by file.save but is not offered as bytes.
  EXPECT_EQ(fail(engine, "file.saveBytes", {{"format", "pdf"}}),
            "x.pdf: unknown file format. Save as .xlsx, .csv, .tsv, .json or .html.");
  // The bytes are handed out but no file is known to hold them, so the book still counts as
  // unsaved.
  EXPECT_TRUE(engine.books[engine.active].dirty());
  EXPECT_TRUE(engine.action_log.empty()) << "encoding is not logged";
}

TEST_F(FileCommands, CsvKeepsItsDelimiterOnTheWayBack) {
  const std::string csv = path("semi.csv");
  // Only with the semicolon as delimiter is `1,5` a single field, so B2 is the cell that holds it.
  std::ofstream(csv, std::ios::binary) << "name;qty\r\nx;1,5\r\n";
  Engine engine;
  run(engine, "file.open", {{"path", csv}});
  ASSERT_TRUE(type_cells(engine, {{"B2", "3"}}).ok());
  run(engine, "file.save", Json::object());
  EXPECT_EQ(read_file(csv), "name;qty\r\nx;3\r\n");
}

TEST_F(FileCommands, RefusalsOfBinaryWorkbooksChangeNothing) {
  Engine engine = engine_with_blank_book();
  // The same bytes-first rule applies to both names: an .xlsx ending does not get a legacy
  // workbook past the refusal.
  for (const std::string fixture : {"file_legacy.xls", "file_legacy_renamed.xlsx"}) {
    EXPECT_EQ(fail(engine, "file.open", {{"path", copy_fixture(fixture)}}),
              "Legacy binary workbooks are disabled in Quorvel Dozev; convert a trusted copy to .xlsx first");
  }
  // The blank book would have been replaced by a successful open; a refused one has to leave it in
  // place.
  EXPECT_EQ(engine.books.size(), 1u);
  EXPECT_TRUE(engine.ui_effects.empty());
  EXPECT_EQ(fail(engine, "file.open", {{"path", path("missing.xlsx")}}), path("missing.xlsx") + ": No such file or directory");
  EXPECT_EQ(fail(engine, "file.open", {{"path", dir_.string()}}), "Input must be a regular file up to 128 MiB");
}

TEST_F(FileCommands, JsonWorkbooksSaveAndReopen) {
  Engine engine;
  run(engine, "file.open", {{"path", copy_fixture("file_lo.xlsx")}});
  ASSERT_TRUE(type_cells(engine, {{"B2", "7"}}).ok());
  const std::string a = path("a.json");
  run(engine, "file.save", {{"path", a}});
  EXPECT_EQ(book_display_name(engine.books[engine.active]), "a.json") << "a JSON save rebinds";
  EXPECT_FALSE(engine.books[engine.active].dirty());

  Engine again;
  run(again, "file.open", {{"path", a}});
  expect_sheet_matches_peer(model_of(again), 0, "file_edited_lo_data.csv");
  expect_sheet_matches_peer(model_of(again), 1, "file_edited_lo_notes.csv");
  ASSERT_TRUE(type_cells(again, {{"B3", "5"}}).ok());
  EXPECT_DOUBLE_EQ(number_of(again, "B5"), 22);
  // The file must depend only on the content of the book, not on the edits that led there, so
  // undoing the change by hand has to give identical bytes below.
  ASSERT_TRUE(type_cells(again, {{"B3", "4"}}).ok());  // back to the value it had
  const std::string b = path("b.json");
  run(again, "file.save", {{"path", b}});
  EXPECT_EQ(read_file(b), read_file(a));
}

TEST_F(FileCommands, BadJsonWorkbooksAreRefusedAndChangeNothing) {
  Engine engine = engine_with_blank_book();
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "not a Quorvel JSON workbook: EOF while parsing a value at line 1 column 0"},
      // A byte-order mark before the text is no part of the JSON: what follows it is read.
      {"\xEF\xBB\xBF{}", "not a Quorvel JSON workbook: missing field `sheets` at line 1 column 2"},
      {"{}", "not a Quorvel JSON workbook: missing field `sheets` at line 1 column 2"},
      {"{\"sheets\": [{\"tables\": [{\"id\": -1}]}]}",
       "not a Quorvel JSON workbook: invalid value: integer `-1`, expected u32 at line 1 column 33"},
  };
  // Every case writes the same file anew, and opening an ofstream truncates it, so nothing of a
  // longer text before remains.
  for (const auto& c : cases) {
    const std::string file = path("bad.json");
    std::ofstream(file, std::ios::binary) << c.text;
    EXPECT_EQ(fail(engine, "file.open", {{"path", file}}), c.error);
  }
  // A workbook with a macro project is refused as from any other format.
  model::Workbook macros = model::new_workbook();
  // The presence of a project is what triggers the refusal; these three bytes need not form a real
  // one.
  macros.vba_project = model::Bytes{1, 2, 3};
  std::ofstream(path("macros.json"), std::ios::binary) << *model::write_workbook_json(macros);
  EXPECT_EQ(fail(engine, "file.open", {{"path", path("macros.json")}}),
            "Macro-containing workbooks are disabled in Quorvel Dozev");
  EXPECT_EQ(engine.books.size(), 1u);
  EXPECT_EQ(book_display_name(engine.books[engine.active]), book_display_name(engine_with_blank_book().books[0]));
}

TEST_F(FileCommands, AJsonSaveTooLargeToReopenKeepsTheOldFile) {
  Engine engine = engine_with_blank_book();
  const std::string target = path("big.json");
  // This small save creates the old file that the failing one must leave alone.
  run(engine, "file.save", {{"path", target}});
  const std::string before = read_file(target);
  // A picture whose base64 text alone passes the size that the open command reads.
  auto wb = std::make_shared<model::Workbook>(*engine.books[engine.active].model);
  model::Image image;
  // 101 MiB is 105,906,176 bytes. Base64 turns 3 bytes into 4 characters, about 141.2 million,
  // which exceeds the limit of 134,217,728.
  image.data = model::make_image_data(std::vector<std::uint8_t>(101u << 20, 7));
  model::sheet_mut(*wb, 0)->images.push_back(std::move(image));
  engine.books[engine.active].model = wb;
  const std::string error = fail(engine, "file.save", {{"path", target}});
  // rfind from position 0 is a test for the start of the text. The exact size is left open, as it
  // depends on the rest of the JSON.
  EXPECT_EQ(error.rfind("the workbook would be ", 0), 0u) << error;
  EXPECT_NE(error.find(" bytes as JSON, more than the 134217728 bytes that can be opened again"), std::string::npos);
  EXPECT_EQ(read_file(target), before);
}

// A CSV save writes the file as the text is made, so the file is the text made whole; a write that
// fails part of the way keeps the old file and leaves no temporary one, and a text too large is
// refused before the folder is looked at, as when the text was made before the file was touched.
TEST_F(FileCommands, CsvSavesWrittenAsMadeAreTheWholeTextOrNothing) {
  Engine engine = engine_with_blank_book();
  auto wb = std::make_shared<model::Workbook>(*engine.books[engine.active].model);
  model::Style stamp = model::default_style();
  // Gives the third column a date and time format, so that the encoder also has to format numbers
  // by style.
  stamp.set_num_fmt("yyyy-mm-dd hh:mm:ss");
  const std::uint32_t stamp_style = model::intern_style(wb->styles.mut(), stamp);
  model::Sheet& sheet = *model::sheet_mut(*wb, 0);
  for (std::uint32_t r = 0; r < 70'000; ++r) {
    model::set_cell(sheet, r, 0, model::Cell{core::Value::number(r * 1.25), nullptr, 0});
    // Quotes and a comma in each text force quoting and doubled quotes, so a block boundary may
    // fall within an escaped field.
    model::set_cell(sheet, r, 1, model::Cell{core::text_value("said \"hold\", " + std::to_string(r)), nullptr, 0});
    model::set_cell(sheet, r, 2, model::Cell{core::Value::number(40000 + r / 7.0), nullptr, stamp_style});
  }
  engine.books[engine.active].model = wb;
  const auto whole = encode_delimited(*wb, 0, ',');
  ASSERT_TRUE(whole.ok());
  // Guards the set-up: a shorter text would be written in too few blocks for the failure after 2
  // MiB to strike part of the way.
  ASSERT_GT(whole->size(), 3u << 20);

  // The hooks are global and one captures a local by reference. The destructor resets them even
  // when an ASSERT leaves the test early, so later tests do not call into a dead frame.
  struct ResetHooks {
    ~ResetHooks() { detail::file_policy_hooks() = detail::FilePolicyHooks{}; }
  } reset;
  std::size_t writes = 0;
  // Called before a write with the bytes written so far; returning 0 lets it go ahead, while an
  // errno value makes it fail. The comma expression counts the call and returns 0.
  detail::file_policy_hooks().before_save_write = [&](std::size_t) { return ++writes, 0; };
  const Json saved = run(engine, "file.saveAs", {{"path", path("out.csv")}});
  EXPECT_EQ(read_file(path("out.csv")), *whole);
  EXPECT_EQ(saved["bytes"], whole->size());
  EXPECT_GT(writes, 3u);  // in blocks, not at once
  const Json exported = run(engine, "file.exportCsv", {{"path", path("copy")}});
  EXPECT_EQ(read_file(path("copy.csv")), *whole);
  EXPECT_EQ(exported["bytes"], whole->size());

  // The disk fills after two blocks.
  detail::file_policy_hooks().before_save_write = [](std::size_t written) { return written >= (2u << 20) ? ENOSPC : 0; };
  EXPECT_EQ(fail(engine, "file.saveAs", {{"path", path("out.csv")}}),
            "Couldn't save '" + path("out.csv") + "': No space left on device. The file already there is unchanged.");
  // The failed save had already passed 2 MiB, so those bytes must have gone somewhere other than
  // the target.
  EXPECT_EQ(read_file(path("out.csv")), *whole);
  EXPECT_EQ(fail(engine, "file.saveAs", {{"path", path("fresh.tsv")}}),
            "Couldn't save '" + path("fresh.tsv") + "': No space left on device. No file was written.");
  std::vector<std::string> names;
  // Listing the folder catches a leftover temporary file whatever its name is.
  for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
  // directory_iterator returns entries in no particular order, so they are sorted before
  // comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"copy.csv", "out.csv"}));
  detail::file_policy_hooks() = detail::FilePolicyHooks{};

  // A folder that is not there.
  const std::string nowhere = path("missing/out.csv");
  // The expected message is produced on the spot by saving the finished text to the same path, so
  // saving in blocks and saving at once must report the same error.
  EXPECT_EQ(fail(engine, "file.saveAs", {{"path", nowhere}}), [&] {
    auto plain = save_file_atomically(nowhere, *whole);
    return plain.ok() ? std::string("<saved>") : plain.error();
  }());
  // Too large for a CSV: the size is the answer, wherever the file would go.
  model::set_cell(*model::sheet_mut(*wb, 0), 1'048'575, 599, model::Cell{core::Value::number(1), nullptr, 0});
  const std::string too_large =
      "the file is too large: the CSV would be at least 601 MiB (1048576 rows by 600 columns), over the limit of "
      "512 MiB; export a smaller range";
  // The folder is missing too, but the size is reported, which shows that it is checked first.
  EXPECT_EQ(fail(engine, "file.saveAs", {{"path", nowhere}}), too_large);
  EXPECT_EQ(fail(engine, "file.saveAs", {{"path", path("big.csv")}}), too_large);
  EXPECT_FALSE(fs::exists(path("big.csv")));
}

}  // namespace
}  // namespace quorvel::engine
