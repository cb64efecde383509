/*
 * Starts the built program as a child process and checks the log files it leaves, their permission
 * bits and the matching stderr lines, then calls open_link inside the test process itself.
 * run_program gives each child a controlled environment, and the RunLog tests use it to point the
 * child at a profile under a TempFolder. The three runs of the first test share one profile, so
 * later runs meet the logs of earlier ones.
 */
#include "apps/quorvel/run_log.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/quorvel/host_services_linux.hpp"
#include "core/log.hpp"
#include "core/tests/support/test_files.hpp"
#include "plenk-libs/ui/child_process.hpp"

extern char** environ;

namespace quorvel::app {
namespace {

namespace fs = std::filesystem;
using core::test_support::read_file;
using core::test_support::TempFolder;

// Runs the program with our environment less the settings variables, plus `extra`.
plenk::ChildResult run_program(const std::vector<std::string>& extra) {
  plenk::ChildRun run;
  run.argv = {QUORVEL_PROGRAM};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // A QUORVEL_ setting in the developer's shell would otherwise steer the child. The caller's
    // own QUORVEL_ entries survive because they are appended after this loop.
    if (entry.starts_with("QUORVEL_") || entry.starts_with("LOCALAPPDATA=")) continue;
    env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  run.environment = env;
  return plenk::run_child(run);
}

TEST(RunLog, ThreeRunsLeaveThreeLogs) {
  TempFolder temp("quorvel-run");
  const fs::path profile = temp.path / "profile";
  const fs::path logs = profile / "logs";
  for (int run = 0; run < 3; ++run) {
    const auto result = run_program({"QUORVEL_LOCAL_PROFILE_DIR=" + profile.string()});
    ASSERT_TRUE(result.started) << result.failure;
    EXPECT_NE(result.err.find(" INFO  [main] quorvel: Ombrisk 0.9.6, log file " + (logs / "quorvel.log").string()),
              std::string::npos)
        << result.err;
  }
  // Each run must keep its own file: a program that appended to or overwrote quorvel.log would
  // leave the numbered names missing.
  for (const char* name : {"quorvel.log", "quorvel.1.log", "quorvel.2.log"}) {
    const std::string text = read_file(logs / name);
    EXPECT_NE(text.find("Ombrisk 0.9.6, log file "), std::string::npos) << name;
    struct stat st {};
    ASSERT_EQ(::stat((logs / name).c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving owner read and write
    // only.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
  struct stat st {};
  ASSERT_EQ(::stat(profile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(logs / "quorvel.3.log"));
}

TEST(RunLog, NoPrefsOrNoFolder) {
  TempFolder temp("quorvel-run");
  const fs::path profile = temp.path / "profile";
  auto result = run_program({"QUORVEL_LOCAL_PROFILE_DIR=" + profile.string(), "QUORVEL_NO_PREFS="});
  ASSERT_TRUE(result.started);
  EXPECT_FALSE(fs::exists(profile));
  EXPECT_EQ(result.err.find("log file"), std::string::npos) << result.err;

  // A regular file stands where the profile folder should be, so plain/logs can't be created and
  // the system answers "Not a directory".
  std::ofstream(temp.path / "plain") << "x";
  result = run_program({"QUORVEL_LOCAL_PROFILE_DIR=" + (temp.path / "plain").string()});
  EXPECT_NE(result.err.find(" WARN  [main] quorvel: no log file: " + (temp.path / "plain" / "logs").string() +
                            ": Not a directory\n"),
            std::string::npos)
      << result.err;
}

TEST(OpenLink, OneRecordAndNothingOpened) {
  ::setenv(core::LOG_FILTER_VARIABLE, "info", 1);
  core::init_logging();
  core::disable_log_file();
  // Capturing starts after the logging setup, so the single newline counted below belongs to
  // open_link alone.
  testing::internal::CaptureStderr();
  make_host_services().open_link("https://example.invalid/?token=secret");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.ends_with(" INFO  [main] quorvel: External links are disabled in Ombrisk Dozev\n")) << err;
  EXPECT_EQ(err.find("secret"), std::string::npos);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

}  // namespace
}  // namespace quorvel::app
