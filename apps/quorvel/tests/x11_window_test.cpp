// The real window under the tests' Xvfb: its name, class and size as the X server sees them, a
// screenshot of its chrome, and a SIGTERM that takes the normal close path (ui.json is written).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/quorvel/tests/xvfb.hpp"
#include "plenk-libs/ui/child_process.hpp"

namespace fs = std::filesystem;

namespace quorvel::app::x11_window_test {
namespace {

std::string run_tool(std::vector<std::string> argv, int seconds = 30) {
  plenk::ChildRun run;
  run.argv = std::move(argv);
  run.time_limit_seconds = seconds;
  const auto r = plenk::run_child(run);
  return r.out;
}

// The program with a profile of its own; its standard error goes to `log`.
pid_t start_program(const fs::path& profile, const fs::path& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    ::setenv("QUORVEL_LOCAL_PROFILE_DIR", profile.c_str(), 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    ::unsetenv("QUORVEL_NO_PREFS");
    ::unsetenv("QUORVEL_GRAPHICS");
    FILE* f = std::freopen(log.c_str(), "w", stderr);
    (void)f;
    ::execl(QUORVEL_PROGRAM, QUORVEL_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Reads a PNG's pixel through ImageMagick: "r,g,b".
std::string pixel(const fs::path& png, int x, int y) {
  std::string out = run_tool({"/usr/bin/convert", png.string(), "-format",
                              "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) + "}.r)],%[fx:int(255*p{" +
                                  std::to_string(x) + "," + std::to_string(y) + "}.g)],%[fx:int(255*p{" +
                                  std::to_string(x) + "," + std::to_string(y) + "}.b)]",
                              "info:"});
  return out;
}

TEST(Window, OpensNamedSizedAndClosesOnSigterm) {
  testing_x11::display();
  const fs::path temp = fs::temp_directory_path() / ("quorvel-window-" + std::to_string(::getpid()));
  fs::remove_all(temp);
  fs::create_directories(temp);
  const fs::path profile = temp / "profile";
  const pid_t pid = start_program(profile, temp / "stderr.log");
  ASSERT_GT(pid, 0);

  // A search that fails at once (a child that could not start on a loaded machine) is asked again.
  std::string found;
  for (int attempt = 0; attempt < 5 && found.empty(); ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto start = std::chrono::steady_clock::now();
    found = run_tool({"/usr/bin/xdotool", "search", "--sync", "--name", "^Book1 - Ombrisk Dozev$"}, 90);
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;
  }
  ASSERT_FALSE(found.empty()) << "no window named Book1 - Ombrisk Dozev";
  const std::string window = found.substr(0, found.find('\n'));
  EXPECT_NE(run_tool({"/usr/bin/xprop", "-id", window, "WM_CLASS"}).find("\"local.community.quorvel\""), std::string::npos);
  const std::string info = run_tool({"/usr/bin/xwininfo", "-id", window});
  EXPECT_NE(info.find("Width: 1440"), std::string::npos) << info;
  EXPECT_NE(info.find("Height: 900"), std::string::npos) << info;
  // The window manager hints: our own icon is set.
  EXPECT_NE(run_tool({"/usr/bin/xprop", "-id", window, "-notype", "-len", "8", "_NET_WM_ICON"}).find("Icon (256 x 256)"), std::string::npos);

  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const fs::path shot = temp / "window.png";
  // A GL window is read from the screen, not from its own drawable.
  const fs::path root = temp / "root.png";
  run_tool({"/usr/bin/import", "-window", "root", root.string()}, 60);
  auto number_after = [&](std::string_view key) {
    const std::size_t at = info.find(key);
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + key.size());
  };
  const int x = number_after("Absolute upper-left X:"), y = number_after("Absolute upper-left Y:");
  run_tool({"/usr/bin/convert", root.string(), "-crop", "1440x900+" + std::to_string(x) + "+" + std::to_string(y),
            "+repage", shot.string()});
  ASSERT_TRUE(fs::exists(shot));
  EXPECT_EQ(pixel(shot, 700, 10), "243,243,243");   // title bar
  EXPECT_EQ(pixel(shot, 700, 450), "255,255,255");  // grid
  EXPECT_EQ(pixel(shot, 4, 860), "243,243,243");    // sheet tabs, left of the horizontal scroll bar
  EXPECT_EQ(pixel(shot, 700, 890), "243,243,243");  // status bar
  if (const char* keep = std::getenv("QUORVEL_WINDOW_PNG")) fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);

  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream ui(profile / "ui.json");
  std::stringstream text;
  text << ui.rdbuf();
  const std::string s = text.str();
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n') + 1, 13) << s;
  EXPECT_TRUE(fs::exists(profile / "prefs.json"));
  fs::remove_all(temp);
}

}  // namespace
}  // namespace quorvel::app::x11_window_test
