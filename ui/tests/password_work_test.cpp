// The password dialog of an encrypted workbook works the key out off the frame: it shows that it
// is working, keeps asking for frames, can be cancelled, and opens the file once the key is there.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/dialogs/password_work.hpp"
#include "ui/tests/support/dialog_window.hpp"
#include "xlsx/tests/encrypted_package_builder.hpp"

namespace quorvel::ui {
namespace {

namespace fs = std::filesystem;
using platform::Key;
using test_support::DialogWindow;

constexpr const char* CHECKING = "Checking the password\xE2\x80\xA6";
// "secret" as the field shows it.
constexpr const char* BULLETS = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// Two encrypted copies of a workbook our writer saved, under the password "secret": one with a small
// spin count, one at the limit of ten million rounds (whose key is never worked out to the end here).
class PasswordWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quorvel-password-work-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    engine::Engine e;
    engine::open_blank_book(e);
    const fs::path plain = dir_ / "plain.xlsx";
    ASSERT_TRUE(engine::run_command_for_ui(e, "file.saveAs", engine::Json{{"path", plain.string()}}));
    xlsx::testing::AgileRecipe recipe;
    recipe.password = xlsx::testing::utf16_of_ascii("secret");
    recipe.spin = 100;
    recipe.plaintext = read_bytes(plain);
    ASSERT_EQ(recipe.plaintext.substr(0, 2), "PK");
    const std::string quick = xlsx::testing::make_agile(recipe);
    write_bytes(quick_ = dir_ / "Quick.xlsx", quick);
    auto streams = xlsx::open_encrypted_streams(quick);
    ASSERT_TRUE(streams);
    std::string info = streams->encryption_info;
    const std::string from = "spinCount=\"100\"";
    ASSERT_NE(info.find(from), std::string::npos);
    info.replace(info.find(from), from.size(), "spinCount=\"10000000\"");
    write_bytes(slow_ = dir_ / "Slow.xlsx", xlsx::testing::compound(info, streams->encrypted_package));
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void type_password(DialogWindow& w, const fs::path& file, const std::string& password) {
    w.open("openPassword", Json{{"path", file.string()}});
    ASSERT_TRUE(w.tab_to("password_field", ""));
    w.type(password);
  }
  // Frames, as the window would draw them, until the work is over (a bounded wait).
  static void finish(DialogWindow& w) {
    for (int i = 0; i < 3000 && w.app->dialog && w.app->dialog->password_work; ++i) {
      w.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  fs::path dir_, quick_, slow_;
};

TEST_F(PasswordWorkTest, WhileTheKeyIsWorkedOutTheDialogSaysSoAndCancelGivesTheFormBack) {
  DialogWindow w;
  const std::string before = engine::book_display_name(*w.app->engine.active_book());
  type_password(w, slow_, "secret");
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog);
  ASSERT_TRUE(w.app->dialog->password_work);
  for (int i = 0; i < 3; ++i) {
    w.frame();
    EXPECT_NE(w.node("progress", "Working"), nullptr);
    EXPECT_NE(w.node("label", CHECKING), nullptr);
    EXPECT_NE(w.node("label", "'Slow.xlsx' is protected."), nullptr);
    EXPECT_EQ(w.node("password_field", BULLETS), nullptr);
    // The frames go on: the next one is asked for within 100 ms.
    const std::optional<double> wait = w.h->scheduler().wait_timeout_ms();
    ASSERT_TRUE(wait.has_value());
    EXPECT_LE(*wait, 100);
  }
  EXPECT_FALSE(w.was_sent("file.open"));
  EXPECT_FALSE(w.app->message_box);
  // Cancel stops the rounds; the form is back with what was typed, and nothing was opened.
  ASSERT_TRUE(w.click("button", "Cancel"));
  ASSERT_TRUE(w.app->dialog);
  EXPECT_EQ(w.app->dialog->password_work, nullptr);
  EXPECT_EQ(w.values()["password"], "secret");
  EXPECT_NE(w.node("password_field", BULLETS), nullptr);
  EXPECT_NE(w.node("button", "   OK   "), nullptr);
  EXPECT_EQ(w.node("label", CHECKING), nullptr);
  EXPECT_FALSE(w.was_sent("file.open"));
  // Escape while it works closes the dialog and stops the work with it.
  w.key(Key::Enter);
  ASSERT_TRUE(w.app->dialog && w.app->dialog->password_work);
  w.key(Key::Escape);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(w.was_sent("file.open"));
  EXPECT_EQ(engine::book_display_name(*w.app->engine.active_book()), before);
}

TEST_F(PasswordWorkTest, TheRightPasswordOpensTheBookAndAWrongOneAsksAgain) {
  DialogWindow w;
  type_password(w, quick_, "wrong");
  w.key(Key::Enter);
  finish(w);
  ASSERT_TRUE(w.app->dialog);
  ASSERT_TRUE(w.app->message_box);
  EXPECT_EQ(w.app->message_box->title, "Password");
  EXPECT_NE(w.app->message_box->text.find("The password is incorrect."), std::string::npos) << w.app->message_box->text;
  EXPECT_EQ(w.values()["password"], "");
  w.app->message_box.reset();
  w.frame();

  ASSERT_TRUE(w.tab_to("password_field", ""));
  w.type("secret");
  w.key(Key::Enter);
  finish(w);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_FALSE(w.app->message_box) << w.message();
  EXPECT_EQ(w.last_params("file.open"), (Json{{"password", "secret"}, {"path", quick_.string()}}));
  ASSERT_NE(w.app->engine.active_book(), nullptr);
  EXPECT_EQ(engine::book_display_name(*w.app->engine.active_book()), "Quick.xlsx");
  EXPECT_FALSE(w.app->engine.active_book()->path.has_value());
}

}  // namespace
}  // namespace quorvel::ui
