// The command line, and the program's early exits as a user sees them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "apps/quorvel/graphics.hpp"
#include "apps/quorvel/startup.hpp"
#include "apps/quorvel/theme_watcher.hpp"
#include "plenk-libs/ui/child_process.hpp"

extern char** environ;

namespace quorvel::app::startup_test {
namespace {

TEST(CommandLine, ArgumentsTable) {
  struct Case {
    std::vector<std::string> args;
    std::variant<CommandLine, EarlyExit> want;
  };
  // The rows fix the precedence. A bare --sample means sales, and the last --sample wins. --sample
  // takes --control as its name, yet leaves -h to act as help. Version beats help in either order,
  // and --control counts even between file names. An argument such as -psn_0_1234 is dropped,
  // while plain -psn, an empty argument and unknown options pass through as files.
  const std::vector<Case> cases = {
      {{}, CommandLine{}},
      {{"--sample"}, CommandLine{"sales", {}}},
      {{"--sample", "budget", "--sample", "grades"}, CommandLine{"grades", {}}},
      {{"--sample", "--control"}, CommandLine{"--control", {}}},
      {{"--control"}, EarlyExit::Control},
      {{"a.xlsx", "--control", "b.xlsx"}, EarlyExit::Control},
      {{"--help", "--version"}, EarlyExit::Version},
      {{"--version", "-h"}, EarlyExit::Version},
      {{"--sample", "-h"}, EarlyExit::Help},
      {{"-V"}, EarlyExit::Version},
      {{"-psn_0_1234", "-psn", ""}, CommandLine{std::nullopt, {"-psn", ""}}},
      {{"--sample=sales", "--Help", "-x"}, CommandLine{std::nullopt, {"--sample=sales", "--Help", "-x"}}},
      {{"a.xlsx", "b.xlsx"}, CommandLine{std::nullopt, {"a.xlsx", "b.xlsx"}}},
  };
  for (const Case& c : cases) {
    // Comparing variants checks which alternative is held as well as its value, so an early exit
    // can't pass for a command line.
    EXPECT_EQ(parse_command_line(c.args), c.want) << testing::PrintToString(c.args);
  }
}

TEST(CommandLine, VersionCarriesTheBuildRevision) {
  // regex_match must cover the whole string, so text after the closing bracket, a shortened
  // revision or uppercase hex digits fail.
  EXPECT_TRUE(std::regex_match(version_line(), std::regex("Ombrisk Dozev 0\\.9\\.6 \\([0-9a-f]{40}\\)")))
      << version_line();
}

plenk::ChildResult run_program(std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
  plenk::ChildRun run;
  run.argv = {QUORVEL_PROGRAM};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Without either display variable the child can't reach the desktop of whoever runs the tests,
    // which the display failure tests below depend on.
    if (entry.starts_with("QUORVEL_") || entry.starts_with("DISPLAY=") || entry.starts_with("WAYLAND_DISPLAY=")) continue;
    env.push_back(entry);
  }
  // In an AddressSanitizer build, a leak report at exit would add to stderr and change the exit
  // status, both of which are compared here.
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  env.push_back("QUORVEL_NO_PREFS=");
  // Added after the filter, so a test can still pass a QUORVEL_ variable such as QUORVEL_GRAPHICS.
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  run.environment = env;
  run.time_limit_seconds = 60;
  return plenk::run_child(run);
}

TEST(Program, EarlyExitsPrintTheirTexts) {
  const auto version = run_program({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out, version_line() + "\n");
  const auto help = run_program({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out,
            "Ombrisk Dozev\nUsage: OmbriskLocal [--sample NAME] [FILE...]\nAutomation listeners and external links are disabled.\n");
  // The file name comes first to show that --control still refuses the whole run, with status 2
  // and nothing on stdout.
  const auto control = run_program({"a.xlsx", "--control"});
  EXPECT_EQ(control.exit_status, 2);
  EXPECT_EQ(control.out, "");
  EXPECT_EQ(control.err, "Automation listeners are disabled in Ombrisk Dozev\n");
}

// The GLES then GL sequence agrees with Graphics.ChoiceAndRetry, where an empty adapter list
// chooses GLES alone and its retry is GL.
TEST(Program, WithoutADisplayRetriesOnceThenFails) {
  const auto r = run_program({"--sample", "--control"});
  EXPECT_EQ(r.exit_status, 1);
  // --control as a sample name is a warning, not the automation refusal.
  EXPECT_NE(r.err.find("WARN  [main] quorvel: sample --control: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("graphics: the renderer didn't start on GLES ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("); trying GL\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nError: "), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("DirectX"), std::string::npos);
}

TEST(Program, AnOverrideIsFinal) {
  const auto r = run_program({}, {"QUORVEL_GRAPHICS=gl"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("graphics: QUORVEL_GRAPHICS override, backends GL"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("trying"), std::string::npos) << r.err;
}

TEST(Graphics, ChoiceAndRetry) {
  EXPECT_EQ(parse_backend_override("gl,gles"), (BackendSet{true, true}));
  EXPECT_EQ(parse_backend_override(" GLES "), (BackendSet{false, true}));
  // An unknown name and an empty entry add no backend; the result is an empty set.
  EXPECT_EQ(parse_backend_override("vulkan,"), (BackendSet{false, false}));
  using D = DeviceType;
  EXPECT_EQ(choose_from_adapters({{"gpu", D::DiscreteGpu, true}}), (BackendSet{true, false}));
  EXPECT_EQ(choose_from_adapters({{"llvmpipe", D::Cpu, true}}), (BackendSet{true, true}));
  // The same llvmpipe entry gave both backends when alone; with the integrated GPU listed beside
  // it, only GLES remains.
  EXPECT_EQ(choose_from_adapters({{"igpu", D::IntegratedGpu, false}, {"llvmpipe", D::Cpu, true}}), (BackendSet{false, true}));
  EXPECT_EQ(choose_from_adapters({}), (BackendSet{false, true}));
  // A retry switches to the one backend not yet tried. With both tried, or with the second
  // argument true, there is nothing to retry.
  EXPECT_EQ(retry_backends({true, false}, false), (BackendSet{false, true}));
  EXPECT_EQ(retry_backends({false, true}, false), (BackendSet{true, false}));
  EXPECT_EQ(retry_backends({true, true}, false), std::nullopt);
  EXPECT_EQ(retry_backends({true, false}, true), std::nullopt);
  EXPECT_EQ(backend_set_text({true, true}), "GL | GLES");
}

TEST(ThemeWatcher, DesktopAnswers) {
  EXPECT_EQ(parse_portal_color_scheme("(<<uint32 1>>,)\n"), 1);
  EXPECT_EQ(parse_portal_color_scheme("(<<uint32 2>>,)\n"), 0);
  // The portal's numbers are not passed through: 1 (dark) stays 1, 2 (light) becomes 0, and 0 (no
  // preference) becomes 2.
  EXPECT_EQ(parse_portal_color_scheme("(<<uint32 0>>,)\n"), 2);
  EXPECT_EQ(parse_portal_color_scheme("Error: no such interface"), std::nullopt);
  EXPECT_EQ(parse_gsettings_color_scheme("'prefer-dark'\n"), 1);
  // Unlike the portal's "no preference", the gsettings default gives the same 0 as prefer-light.
  // Unrecognised text gives nullopt from both parsers.
  EXPECT_EQ(parse_gsettings_color_scheme("'default'\n"), 0);
  EXPECT_EQ(parse_gsettings_color_scheme("'prefer-light'\n"), 0);
  EXPECT_EQ(parse_gsettings_color_scheme("No such schema"), std::nullopt);
}

}  // namespace
}  // namespace quorvel::app::startup_test
