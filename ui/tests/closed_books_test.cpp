// A large workbook closed or left at the end in the headless harness: the window keeps the closed
// record until its caches let go and the release thread frees it; the frame that drops the last
// cache's copy frees nothing. At the end of the process the settings are written first and the books
// are left standing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "engine/release_later.hpp"
#include "model/workbook.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::closed_books_test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t ROWS = 20'000;

// A book of ROWS × 2 numbers, opened as a file is (not dirty).
model::Workbook large_workbook() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& sheet = *model::sheet_mut(wb, 0);
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    for (std::uint32_t c = 0; c < 2; ++c)
      model::store_set_cell(sheet.cells, r, c, model::Cell{core::Value::number(double(r * 2 + c)), nullptr, 0});
  }
  return wb;
}

struct Fixture {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;

  Fixture() {
    engine::Engine e;
    e.books.push_back(engine::new_open_workbook(large_workbook(), std::nullopt, "large"));
    e.active = 0;
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    h = std::make_unique<platform::Harness>(*app, platform::Vec2{1440, 900});
    for (int i = 0; i < 3; ++i) frame();
  }
  void frame() { h->frame({}, 16); }
  void close_active() {
    auto r = run_ui_command(*app, "file.close", Json::object());
    ASSERT_TRUE(r) << r.error();
  }
};

// How long something beside the window's own records (a cache of the grid, a pane) keeps a copy of
// the closed book's record after the close.
struct HoldCase {
  const char* name;
  bool hold_sheet = false;        // a copy of the sheet record, else of the workbook record
  std::uint32_t held_frames = 0;  // 0: nothing holds a copy
};

TEST(ClosedBooks, TheClosedBookIsFreedBesideTheFramesOnceTheCachesLetGo) {
  const HoldCase cases[] = {
      {"nothing holds it", false, 0},
      {"a cache holds its sheet for a frame", true, 1},
      {"a cache holds its sheet for five frames", true, 5},
      {"a pane holds its workbook for three frames", false, 3},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    engine::SharedWorkbook model = f.app->engine.active_book()->model;
    const std::weak_ptr<const model::Sheet> sheet = model->sheets[0];
    std::shared_ptr<const void> cache;
    if (c.held_frames > 0) cache = c.hold_sheet ? std::shared_ptr<const void>(model->sheets[0]) : model;
    std::weak_ptr<const model::Workbook> watched = model;
    // Only the window's records and the cache reach it from here.
    model.reset();

    f.close_active();
    // The engine hands the closed book's own records to the release thread, which lets go of them
    // when it comes to them: from then on the window's hold and the cache are all that reach it.
    engine::wait_for_releases();
    f.frame();
    ASSERT_EQ(f.app->engine.books.size(), 1u);
    EXPECT_NE(f.app->engine.books[0].name, "large");
    if (c.held_frames > 0) {
      for (std::uint32_t i = 0; i < c.held_frames; ++i) {
        EXPECT_EQ(f.app->closed_books.waiting(), 1u) << "frame " << i;
        f.frame();
      }
      // Whatever the release thread was given is freed; the window's hold keeps the book whole.
      engine::wait_for_releases();
      EXPECT_FALSE(sheet.expired());
      // The cache lets go during a frame: that frees nothing on the window's thread.
      cache.reset();
      EXPECT_FALSE(sheet.expired());
      EXPECT_FALSE(watched.expired());
      f.frame();
    }
    EXPECT_EQ(f.app->closed_books.waiting(), 0u);
    engine::wait_for_releases();
    EXPECT_TRUE(sheet.expired());
    EXPECT_TRUE(watched.expired());
  }
}

TEST(ClosedBooks, ARecordACacheNeverLetsGoIsHandedOnAfterTheWait) {
  Fixture f;
  const std::shared_ptr<const model::Sheet> cache = f.app->engine.active_book()->model->sheets[0];
  f.close_active();
  f.frame();
  EXPECT_EQ(f.app->closed_books.waiting(), 1u);
  std::uint32_t frames = 1;
  while (frames < 2 * ClosedBooks::MAX_WAIT_FRAMES && f.app->closed_books.waiting() > 0) {
    f.frame();
    ++frames;
  }
  EXPECT_EQ(frames, ClosedBooks::MAX_WAIT_FRAMES);
  EXPECT_EQ(f.app->closed_books.waiting(), 0u);
  engine::wait_for_releases();
  // The cache's copy is now the last: the book is not held for ever for its sake.
  EXPECT_EQ(cache.use_count(), 1);
}

TEST(ClosedBooks, TheEndOfTheProcessComesAfterTheSettingsAreWrittenAndLeavesTheBooks) {
  const fs::path dir = fs::temp_directory_path() / ("quorvel-end-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const char* was_no_prefs = std::getenv("QUORVEL_NO_PREFS");
  const std::optional<std::string> no_prefs = was_no_prefs ? std::optional<std::string>(was_no_prefs) : std::nullopt;
  ::unsetenv("QUORVEL_NO_PREFS");
  ::setenv("QUORVEL_LOCAL_PROFILE_DIR", dir.c_str(), 1);
  {
    Fixture f;
    const std::weak_ptr<const model::Sheet> sheet = f.app->engine.active_book()->model->sheets[0];
    int ends = 0;
    bool settings_written = false, books_standing = false;
    f.app->end_of_process = [&] {
      ++ends;
      settings_written = fs::exists(dir / "ui.json") && fs::exists(dir / "prefs.json");
      books_standing = f.app->engine.books.size() == 1 && !sheet.expired();
    };
    f.app->save_on_exit();
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(settings_written);
    EXPECT_TRUE(books_standing);
  }
  ::unsetenv("QUORVEL_LOCAL_PROFILE_DIR");
  if (no_prefs) ::setenv("QUORVEL_NO_PREFS", no_prefs->c_str(), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel::ui::closed_books_test
