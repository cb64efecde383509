// Work that may take long (a paste of a large block, a save of a large book, a Delete of a large
// selection), asked from the window, starts at the next frame, once the frame that asked is drawn;
// small work, and any work where no window's frame driver waits, runs at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/sheet_access.hpp"
#include "ui/clipboard_bridge.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::long_work_test {
namespace {

namespace fs = std::filesystem;
using test_support::DialogWindow;

constexpr std::uint32_t ROWS = 150'000;  // two columns: 300,000 cells

void fill_numbers(DialogWindow& w) {
  engine::OpenWorkbook& book = w.app->engine.books[w.app->engine.active];
  auto wb = std::make_shared<model::Workbook>(*book.model);
  model::Sheet& sheet = *model::sheet_mut(*wb, 0);
  for (std::uint32_t row = 0; row < ROWS; ++row) {
    model::set_cell_value(sheet, row, 0, core::Value::number(row + 1));
    model::set_cell_value(sheet, row, 1, core::Value::number(2 * row));
  }
  book.model = std::move(wb);
}

void ui_run(DialogWindow& w, std::string_view id, Json params) {
  const auto r = run_ui_command(*w.app, id, std::move(params));
  ASSERT_TRUE(r) << id << ": " << r.error();
}

bool has_number(DialogWindow& w, std::string_view a1) {
  const auto r = run_ui_command(*w.app, "cell.get", Json{{"cell", std::string(a1)}});
  return r && r.value()["type"] == "number";
}

struct LongWorkCase {
  const char* name;
  bool window;    // a window's frame driver waits for the frame to be drawn
  bool deferred;  // the work waits for the next frame
  std::function<void(DialogWindow&, const std::string& path)> ask;
  std::function<bool(DialogWindow&, const std::string& path)> done;
};

TEST(LongWork, StartsOnceTheFrameThatAskedIsDrawn) {
  const std::string folder = (fs::temp_directory_path() / ("quorvel_long_work_" + std::to_string(::getpid()))).string();
  fs::create_directories(folder);
  const auto pasted_at_d1 = [](DialogWindow& w, const std::string&) { return has_number(w, "D1"); };
  const std::vector<LongWorkCase> cases = {
      {"a paste of a large copy", true, true,
       [](DialogWindow& w, const std::string&) {
         ui_run(w, "edit.copy", Json{{"range", "A1:B150000"}});
         ui_run(w, "selection.set", Json{{"range", "D1"}});
         paste_clipboard(*w.app);
       },
       pasted_at_d1},
      {"a paste of a small copy", true, false,
       [](DialogWindow& w, const std::string&) {
         ui_run(w, "edit.copy", Json{{"range", "A1:B10"}});
         ui_run(w, "selection.set", Json{{"range", "D1"}});
         paste_clipboard(*w.app);
       },
       pasted_at_d1},
      {"a large paste where no frame driver waits", false, false,
       [](DialogWindow& w, const std::string&) {
         ui_run(w, "edit.copy", Json{{"range", "A1:B150000"}});
         ui_run(w, "selection.set", Json{{"range", "D1"}});
         paste_clipboard(*w.app);
       },
       pasted_at_d1},
      {"a save of a large book", true, true,
       [](DialogWindow& w, const std::string& path) { run_target(*w.app, "file.save", Json{{"path", path}}); },
       [](DialogWindow&, const std::string& path) { return fs::exists(path); }},
      {"a Delete of a large selection", true, true,
       [](DialogWindow& w, const std::string&) {
         ui_run(w, "selection.set", Json{{"range", "A:B"}});
         invoke_when_drawn(*w.app, "edit.clearContents", Json::object());
       },
       [](DialogWindow& w, const std::string&) { return !has_number(w, "A1"); }},
  };
  int k = 0;
  for (const LongWorkCase& c : cases) {
    DialogWindow w;
    fill_numbers(w);
    w.app->draws_before_long_work = c.window;
    const std::string path = folder + "/book" + std::to_string(k++) + ".xlsx";
    c.ask(w, path);
    EXPECT_FALSE(w.app->message_box) << c.name;
    EXPECT_EQ(static_cast<bool>(w.app->work_after_drawing), c.deferred) << c.name;
    EXPECT_EQ(c.done(w, path), !c.deferred) << c.name << ": before the next frame";
    w.frame();
    EXPECT_TRUE(c.done(w, path)) << c.name << ": after the next frame";
    EXPECT_FALSE(w.app->work_after_drawing) << c.name;
    EXPECT_FALSE(w.app->message_box) << c.name;
  }
  fs::remove_all(folder);
}

// Enter in Save a Copy of a large book: the frame of the key is drawn without the dialog, and the
// save starts with the next frame.
TEST(LongWork, SaveACopyIsGoneInTheFrameOfEnter) {
  const fs::path path = fs::temp_directory_path() / ("quorvel_long_work_copy_" + std::to_string(::getpid()) + ".xlsx");
  DialogWindow w;
  fill_numbers(w);
  w.app->draws_before_long_work = true;
  w.open("saveCopy", Json{{"format", "xlsx"}});
  w.type(path.string());
  w.key(platform::Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(fs::exists(path));
  w.frame();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(w.app->message_box);
  fs::remove(path);
}

// Work asked while earlier work waits runs after it, in the order asked.
TEST(LongWork, WorkAskedWhileOtherWaitsFollowsIt) {
  DialogWindow w;
  w.app->draws_before_long_work = true;
  std::vector<int> order;
  run_when_drawn(*w.app, [&](UiApp&) { order.push_back(1); });
  run_when_drawn(*w.app, [&](UiApp&) { order.push_back(2); });
  EXPECT_TRUE(order.empty());
  w.frame();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace quorvel::ui::long_work_test
