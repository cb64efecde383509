// Saving a workbook back to its own file: the form it was read as, a file another program changed,
// a read-only file, another open workbook's file and a long file name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "engine/file_policy.hpp"
#include "engine/open_workbook.hpp"
#include "engine/tests/test_support.hpp"
#include "model/workbook_json.hpp"

namespace quorvel::engine::file_save_in_place_test {
namespace {

namespace fs = std::filesystem;
using testing::engine_with_blank_book;
using testing::model_of;
using testing::type_cells;
using testing::value_of;

const fs::path FIXTURES = fs::absolute("../tools/tests/scripts/fixtures");

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class SaveInPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("save_in_place_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string copy_as(const std::string& fixture, const std::string& name) const {
    fs::copy_file(FIXTURES / fixture, dir_ / name, fs::copy_options::overwrite_existing);
    return path(name);
  }
  Json run(Engine& engine, std::string_view id, Json params) {
    auto result = run_command(engine, id, std::move(params));
    EXPECT_TRUE(result.ok()) << id << ": " << (result.ok() ? "" : result.error().text());
    return result.ok() ? *result : Json("<failed>");
  }
  std::string fail(Engine& engine, std::string_view id, Json params) {
    auto result = run_command(engine, id, std::move(params));
    EXPECT_FALSE(result.ok()) << id << " succeeded: " << (result.ok() ? result->dump() : "");
    return result.ok() ? std::string("<succeeded>") : result.error().text();
  }
  fs::path dir_;
};

// A file keeps the form its content was read as, whatever its name says; a text named as a
// workbook stays text, with a word that it holds one sheet's values.
TEST_F(SaveInPlace, TheFileKeepsTheFormItWasReadAs) {
  // The program's own form, made here and put under a workbook's name.
  const std::string json_named_xlsx = path("form.xlsx");
  {
    Engine maker = engine_with_blank_book();
    ASSERT_TRUE(type_cells(maker, {{"A1", "1"}, {"A2", "=A1*2"}}).ok());
    run(maker, "file.save", {{"path", path("made.json")}});
    fs::rename(path("made.json"), json_named_xlsx);
  }
  put(path("plain.xlsx"), "a,b\n1,2\n");
  struct Case {
    std::string file;
    std::vector<std::string> sheets;
    std::string begins;  // what the saved file begins with
    bool clean;          // the save marks the book saved
    std::string note;    // the start of the first warning; empty: none
  } cases[] = {
      {copy_as("file_openpyxl.xlsx", "renamed.csv"), {"Data", "Notes"}, "PK", true, "'renamed.csv' was read as an .xlsx"},
      {copy_as("file_openpyxl.xlsx", "renamed.html"), {"Data", "Notes"}, "PK", true, "'renamed.html' was read as an .xlsx"},
      {json_named_xlsx, {"Sheet1"}, "{", true, "'form.xlsx' was read as a JSON workbook"},
      {path("plain.xlsx"), {"plain"}, "a,b\r\n", false, "'plain.xlsx' was read as text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Engine engine;
    const Json opened = run(engine, "file.open", {{"path", c.file}});
    EXPECT_EQ(opened["sheets"], Json(c.sheets));
    ASSERT_TRUE(type_cells(engine, {{"B2", "7"}}).ok());
    const Json saved = run(engine, "file.save", Json::object());
    const std::string bytes = slurp(c.file);
    EXPECT_TRUE(bytes.starts_with(c.begins)) << bytes.substr(0, 40);
    EXPECT_EQ(!engine.books[engine.active].dirty(), c.clean);
    ASSERT_TRUE(saved.contains("warnings"));
    EXPECT_TRUE(saved["warnings"][0].get<std::string>().starts_with(c.note)) << saved["warnings"][0];
    // Read again, the file holds the edit and every sheet it held.
    Engine again;
    EXPECT_EQ(run(again, "file.open", {{"path", c.file}})["sheets"], Json(c.sheets));
    EXPECT_EQ(value_of(again, "B2"), core::Value::number(7));
  }
  // The JSON form is known by its content: its formula came back as a formula.
  Engine engine;
  run(engine, "file.open", {{"path", json_named_xlsx}});
  ASSERT_TRUE(type_cells(engine, {{"A1", "5"}}).ok());
  EXPECT_EQ(value_of(engine, "A2"), core::Value::number(10));
  // A save under the name's own form keeps saying nothing.
  Engine plain;
  const std::string csv = copy_as("file_edited_lo_data.csv", "data.csv");
  run(plain, "file.open", {{"path", csv}});
  ASSERT_TRUE(type_cells(plain, {{"B2", "7"}}).ok());
  EXPECT_FALSE(run(plain, "file.save", Json::object()).contains("warnings"));
}

// A text file saved in place keeps its own rows: the sheet they were read into is written whichever
// sheet is active, wherever it now stands and whatever it is now called, and the save says which
// sheets the file does not hold. A book of several sheets saved as text says the same.
TEST_F(SaveInPlace, ATextFileKeepsItsOwnRowsWhicheverSheetIsActive) {
  const std::string rows = "Name,Amount\r\nAnn,10\r\nBob,20\r\n";
  struct Case {
    std::string label;
    std::vector<std::pair<std::string, Json>> steps;  // after the open
    std::string written;                               // the file after the save
    std::string note;                                  // a warning holds it; empty: no warning
  } cases[] = {
      {"a sheet inserted after it, a note typed there",
       {{"home.insertSheet", {{"name", "Notes"}}}, {"cell.set", {{"cell", "A1"}, {"value", "a note"}}}},
       rows, "'m.csv' holds the values of the sheet 'm' only: the sheet 'Notes' is not in the file."},
      {"a sheet inserted before it",
       {{"home.insertSheet", {{"name", "Notes"}, {"before", 0}}}, {"cell.set", {{"cell", "A1"}, {"value", "a note"}}}},
       rows, "the sheet 'Notes' is not in the file"},
      {"its sheet renamed, an edit in it, another sheet active",
       {{"sheet.rename", {{"sheet", "m"}, {"name", "Money"}}},
        {"cell.set", {{"cell", "B3"}, {"value", "25"}}},
        {"home.insertSheet", {{"name", "Notes"}}},
        {"home.insertSheet", {{"name", "More"}}}},
       "Name,Amount\r\nAnn,10\r\nBob,25\r\n",
       "'m.csv' holds the values of the sheet 'Money' only: the sheets 'Notes', 'More' are not in the file."},
      {"its sheet renamed and the rename undone",
       {{"sheet.rename", {{"sheet", "m"}, {"name", "Money"}}},
        {"edit.undo", Json::object()},
        {"home.insertSheet", {{"name", "Notes"}}}},
       rows, "'m.csv' holds the values of the sheet 'm' only: the sheet 'Notes' is not in the file."},
      {"one sheet", {{"cell.set", {{"cell", "B3"}, {"value", "30"}}}}, "Name,Amount\r\nAnn,10\r\nBob,30\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = path("m.csv");
    put(file, rows);
    Engine engine;
    run(engine, "file.open", {{"path", file}});
    for (const auto& [id, params] : c.steps) run(engine, id, params);
    const Json saved = run(engine, "file.save", Json::object());
    EXPECT_EQ(slurp(file), c.written);
    if (c.note.empty()) {
      EXPECT_FALSE(saved.contains("warnings")) << saved.dump();
    } else {
      ASSERT_TRUE(saved.contains("warnings")) << saved.dump();
      EXPECT_NE(saved["warnings"][0].get<std::string>().find(c.note), std::string::npos) << saved["warnings"];
    }
    // The book holds more than the file, so closing it still asks.
    EXPECT_TRUE(engine.books[engine.active].dirty());
    // The next save in place writes the same sheet again.
    run(engine, "file.save", Json::object());
    EXPECT_EQ(slurp(file), c.written);
  }

  // The file's sheet deleted: the save would put another sheet's values over its rows.
  for (const std::size_t others : {1u, 2u}) {
    SCOPED_TRACE(others);
    const std::string file = path("gone.csv");
    put(file, rows);
    Engine engine;
    run(engine, "file.open", {{"path", file}});
    run(engine, "home.insertSheet", {{"name", "Notes"}});
    if (others == 2) run(engine, "home.insertSheet", {{"name", "More"}});
    run(engine, "home.deleteSheet", {{"sheet", "gone"}});
    EXPECT_EQ(fail(engine, "file.save", Json::object()),
              "Couldn't save 'gone.csv': the sheet 'gone' that holds its rows is no longer in the workbook, and "
              "saving would replace them with another sheet's. Use Save As to save the workbook under another name.");
    EXPECT_EQ(slurp(file), rows);
  }

  // Save As text of a book of several sheets writes the active sheet and names the others.
  for (const std::string name : {"two.csv", "two.tsv"}) {
    SCOPED_TRACE(name);
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(type_cells(engine, {{"A1", "first"}}).ok());
    run(engine, "home.insertSheet", {{"name", "Second"}});
    run(engine, "cell.set", {{"cell", "A1"}, {"value", "second"}});
    const Json saved = run(engine, "file.saveAs", {{"path", path(name)}});
    EXPECT_EQ(slurp(path(name)), "second\r\n");
    ASSERT_TRUE(saved.contains("warnings")) << saved.dump();
    EXPECT_EQ(saved["warnings"][0], "'" + name +
                                        "' holds the values of the sheet 'Second' only: the sheet 'Sheet1' is not in "
                                        "the file. Use Save As .xlsx to keep every sheet.");
  }
}

// A text read in another encoding than UTF-8 is written as UTF-8 by a save in place, which says so
// once; a text whose first bytes are the letters PK is a text, and the program's JSON form opens
// with a byte-order mark before it.
TEST_F(SaveInPlace, TextFilesAreReadAsTheyHoldAndTheSaveSaysWhatChanges) {
  const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("N\0a\0m\0e\0\r\0\n\0\xE9\0t\0\xE9\0\r\0\n\0", 22);
  const struct {
    std::string file;
    std::string bytes;
    std::string encoding;  // named by the first save's notice; empty: none
  } cases[] = {
      {"wide.csv", utf16, "UTF-16"},
      {"western.csv", "Name\r\n\xE9t\xE9\r\n", "Windows-1252"},
      {"plain.csv", "Name\r\n\xC3\xA9t\xC3\xA9\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    put(path(c.file), c.bytes);
    Engine engine;
    run(engine, "file.open", {{"path", path(c.file)}});
    EXPECT_EQ(value_of(engine, "A2"), core::text_value("\xC3\xA9t\xC3\xA9"));
    const Json saved = run(engine, "file.save", Json::object());
    EXPECT_EQ(slurp(path(c.file)), "Name\r\n\xC3\xA9t\xC3\xA9\r\n");
    if (c.encoding.empty()) {
      EXPECT_FALSE(saved.contains("warnings")) << saved.dump();
    } else {
      ASSERT_TRUE(saved.contains("warnings")) << saved.dump();
      EXPECT_EQ(saved["warnings"][0], "'" + c.file + "' was read as " + c.encoding + " text and is now written as UTF-8.");
    }
    EXPECT_FALSE(run(engine, "file.save", Json::object()).contains("warnings")) << "said once";
  }

  // A database export whose first column is a primary key named PK.
  put(path("keys.csv"), "PK,Name\r\n1,Ann\r\n2,Bob\r\n");
  Engine keys;
  run(keys, "file.open", {{"path", path("keys.csv")}});
  EXPECT_EQ(value_of(keys, "A1"), core::text_value("PK"));
  EXPECT_EQ(value_of(keys, "B3"), core::text_value("Bob"));

  // The program's own JSON form saved by an editor that puts a UTF-8 mark first.
  Engine maker = engine_with_blank_book();
  ASSERT_TRUE(type_cells(maker, {{"A1", "5"}, {"A2", "=A1*2"}}).ok());
  run(maker, "file.saveAs", {{"path", path("made.json")}});
  put(path("marked.json"), "\xEF\xBB\xBF" + slurp(path("made.json")));
  Engine marked;
  run(marked, "file.open", {{"path", path("marked.json")}});
  EXPECT_EQ(value_of(marked, "A2"), core::Value::number(10));
}

// Another program's change since the file was read is never overwritten without a word; a change of
// the file's record alone, or a file that is gone, loses nothing and saves.
TEST_F(SaveInPlace, AFileChangedByAnotherProgramIsNotOverwritten) {
  const std::string other = slurp(FIXTURES / "file_gnumeric.xlsx");
  struct Case {
    std::string label;
    void (*change)(const std::string& file, const std::string& other);
    bool refused;
  } cases[] = {
      {"rewritten", [](const std::string& file, const std::string& other) { put(file, other); }, true},
      {"same size, time put back",
       [](const std::string& file, const std::string&) {
         struct stat before {};
         ASSERT_EQ(::stat(file.c_str(), &before), 0);
         std::string bytes = slurp(file);
         bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
         put(file, bytes);
         const struct timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       true},
      {"touched",
       [](const std::string& file, const std::string&) {
         const struct timespec times[2] = {{0, UTIME_NOW}, {12345, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       false},
      {"removed", [](const std::string& file, const std::string&) { fs::remove(file); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Engine engine;
    const std::string file = copy_as("file_lo.xlsx", "book.xlsx");
    run(engine, "file.open", {{"path", file}});
    ASSERT_TRUE(type_cells(engine, {{"B2", "7"}}).ok());
    c.change(file, other);
    const std::string between = fs::exists(file) ? slurp(file) : std::string();
    if (!c.refused) {
      run(engine, "file.save", Json::object());
      EXPECT_FALSE(engine.books[engine.active].dirty());
      continue;
    }
    EXPECT_EQ(fail(engine, "file.save", Json::object()),
              "Couldn't save '" + file + "': " + std::string(CHANGED_ON_DISK_TEXT) +
                  ", and saving would lose that change. Use Save As to keep both versions.");
    EXPECT_EQ(slurp(file), between) << "the other program's change is kept";
    EXPECT_TRUE(engine.books[engine.active].dirty());
    // Asked to, the save replaces it; the next save in place then compares with what it wrote.
    run(engine, "file.save", {{"overwrite", true}});
    ASSERT_TRUE(type_cells(engine, {{"B3", "8"}}).ok());
    run(engine, "file.save", Json::object());
    Engine again;
    run(again, "file.open", {{"path", file}});
    EXPECT_EQ(value_of(again, "B3"), core::Value::number(8));
  }
  // A second window on the book shares what the first one saved.
  Engine engine;
  const std::string file = copy_as("file_lo.xlsx", "shared.xlsx");
  run(engine, "file.open", {{"path", file}});
  run(engine, "view.newWindow", Json::object());
  ASSERT_TRUE(type_cells(engine, {{"B2", "7"}}).ok());
  run(engine, "file.save", Json::object());
  run(engine, "window.activate", {{"index", 0}});
  ASSERT_TRUE(type_cells(engine, {{"B2", "9"}}).ok());
  run(engine, "file.save", Json::object());
}

// A file whose mode has no write bit is not replaced by the save's rename, even for a user the
// system would let do it; its book can still be saved under another name.
TEST_F(SaveInPlace, AReadOnlyFileIsNotReplaced) {
  const std::string file = copy_as("file_lo.xlsx", "locked.xlsx");
  Engine engine;
  run(engine, "file.open", {{"path", file}});
  ASSERT_TRUE(type_cells(engine, {{"B2", "7"}}).ok());
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = slurp(file);
  for (const Json& params : {Json::object(), Json{{"overwrite", true}}, Json{{"path", file}}}) {
    SCOPED_TRACE(params.dump());
    EXPECT_EQ(fail(engine, "file.save", params),
              "Couldn't save '" + file + "': " + std::string(READ_ONLY_TEXT) +
                  ". The file already there is unchanged; use Save As to save under another name.");
  }
  EXPECT_EQ(slurp(file), before);
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  run(engine, "file.saveAs", {{"path", path("copy.xlsx")}});
  EXPECT_FALSE(engine.books[engine.active].dirty());
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_), fs::directory_iterator()).size(), 2u)
      << "no temporary file is left";
}

// Save As onto the file another open workbook holds is refused whatever that book's state, under
// any spelling of the path: two books on one file would overwrite each other's work.
TEST_F(SaveInPlace, SaveAsOntoAnotherOpenBooksFileIsRefused) {
  const std::string held = copy_as("file_lo.xlsx", "held.xlsx");
  const std::string before = slurp(held);
  for (const bool dirty : {false, true}) {
    SCOPED_TRACE(dirty ? "changed" : "unchanged");
    Engine engine;
    run(engine, "file.open", {{"path", held}});
    if (dirty) {
      ASSERT_TRUE(type_cells(engine, {{"B2", "7"}}).ok());
    }
    run(engine, "file.new", Json::object());
    ASSERT_TRUE(type_cells(engine, {{"A1", "other"}}).ok());
    for (const std::string& target : {held, (dir_ / "." / "held.xlsx").string()}) {
      SCOPED_TRACE(target);
      EXPECT_EQ(fail(engine, "file.saveAs", {{"path", target}}),
                "'held.xlsx' is open in another window (held.xlsx). Close it there first, or save under another name.");
    }
    EXPECT_EQ(slurp(held), before);
    EXPECT_EQ(engine.books.size(), 2u);
    EXPECT_FALSE(engine.books[1].path);
  }
}

// A file name of up to 255 bytes saves in place: the temporary file's name is cut to fit, and
// leftovers of a save killed mid-way under such a name are cleared by the next save.
TEST_F(SaveInPlace, ALongFileNameSavesInPlace) {
  for (const std::size_t length : {206u, 207u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 5, 'n') + ".xlsx";
    const std::string file = copy_as("file_lo.xlsx", name);
    const std::string stale = path(name.substr(0, std::min<std::size_t>(name.size(), SAVE_NAME_KEPT)) + ".999999999.1.saving");
    put(stale, "left over");
    Engine engine;
    run(engine, "file.open", {{"path", file}});
    ASSERT_TRUE(type_cells(engine, {{"B2", "7"}}).ok());
    run(engine, "file.save", Json::object());
    EXPECT_FALSE(engine.books[engine.active].dirty());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_), fs::directory_iterator()).size(), 1u);
    fs::remove(file);
  }
}

}  // namespace
}  // namespace quorvel::engine::file_save_in_place_test
