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
