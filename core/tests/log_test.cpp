/*
 * Checks the logger from its filter text to the bytes in its file. Filter tests cover parsing and
 * which directive decides; the line tests cover layout and escaping. The LogState tests each build
 * their own state without echo and follow a record's path: it is held in memory until open_file,
 * then written to the file until the size cap. The last test installs the one logger of the
 * process, which also names the main thread, so it belongs after the tests that expect an unnamed
 * thread.
 */
#include "core/log.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/tests/support/test_files.hpp"

namespace quorvel::core {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::lines_of;
using test_support::TempFolder;
using L = LogLevel;

// Blank text stands for the built-in filter, but once any text is given, the default level without
// a level word is error. A target alone is opened fully, at trace. Pieces that make no sense are
// dropped one by one and the rest still count: of " a = Trace ,, =debug, b=loud, c=, =" only `a`
// remains.
TEST(LogFilter, ParsesDirectivesAndSkipsBadPieces) {
  struct Case {
    std::string text;
    L default_level;
    std::vector<LogDirective> directives;
  };
  const std::vector<Case> cases = {
      {"", L::Warn, {{"quorvel*", L::Info}}},
      {"  \t ", L::Warn, {{"quorvel*", L::Info}}},
      {"info", L::Info, {}},
      {"OFF", L::Off, {}},
      {"debug, warn", L::Warn, {}},  // a later level word wins
      {"quorvel::print", L::Error, {{"quorvel::print", L::Trace}}},  // no level word: error
      {"off,quorvel::print=debug", L::Off, {{"quorvel::print", L::Debug}}},
      {" a = Trace ,, =debug, b=loud, c=, =", L::Error, {{"a", L::Trace}}},
      {"x=info=debug", L::Error, {}},  // the level is everything after the first "="
  };
  for (const Case& c : cases) {
    const LogFilter f = parse_log_filter(c.text);
    EXPECT_EQ(f.default_level, c.default_level) << c.text;
    EXPECT_EQ(f.directives, c.directives) << c.text;
  }
}

// A value that is not valid UTF-8 is dropped as a whole, so "debug" before the bad piece is lost
// too and the built-in filter applies. That differs from a merely malformed piece, which costs
// only itself.
TEST(LogFilter, FromTheEnvironmentValue) {
  const LogFilter defaults = parse_log_filter("warn,quorvel*=info");
  auto same = [](const LogFilter& a, const LogFilter& b) {
    // Directives are compared in order, and the order matters because a later one wins a tie.
    return a.default_level == b.default_level && a.directives == b.directives;
  };
  EXPECT_TRUE(same(log_filter_from_environment(nullptr), defaults));
  EXPECT_TRUE(same(log_filter_from_environment(" \t"), defaults));
  EXPECT_TRUE(same(log_filter_from_environment("debug,caf\xff=trace"), defaults));  // not UTF-8
  EXPECT_TRUE(same(log_filter_from_environment("caf\xc3\xa9=trace"), parse_log_filter("caf\xc3\xa9=trace")));
  EXPECT_EQ(log_filter_from_environment("debug").default_level, L::Debug);
}

// A pattern without a star covers the target itself and what lies below it after "::", so
// quorvel::print takes quorvel::print::lp but not quorvel::printer. Targets that no pattern covers
// fall to the default level, which is why quorvelx may log errors but not warnings under two bare
// quorvel directives. Off is not a level a record can have, so it is refused even under trace.
TEST(LogFilter, LongestPatternDecidesLaterOnTie) {
  struct Case {
    std::string filter;
    std::string target;
    L level;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"", "quorvel::print", L::Info, true},
      {"", "quorvel::print", L::Debug, false},
      {"", "engine::paste", L::Warn, true},
      {"", "engine::paste", L::Info, false},
      {"", "quorvelx", L::Info, true},  // "quorvel*" is a plain prefix
      {"info", "anything", L::Info, true},
      {"info", "anything", L::Debug, false},
      {"off", "quorvel", L::Error, false},
      {"off,quorvel::print=debug", "quorvel::print", L::Debug, true},
      {"off,quorvel::print=debug", "quorvel::print::lp", L::Debug, true},
      {"off,quorvel::print=debug", "quorvel::printer", L::Error, false},
      {"off,quorvel::print=debug", "quorvel", L::Error, false},
      {"quorvel=debug,quorvel::graphics=warn", "quorvel::graphics", L::Info, false},
      {"quorvel=debug,quorvel::graphics=warn", "quorvel", L::Debug, true},
      {"quorvel=debug,quorvel::graphics=warn", "quorvelx", L::Warn, false},
      {"quorvel=debug,quorvel::graphics=warn", "quorvelx", L::Error, true},
      // "quorvel*" (8 with its star) outranks "quorvel" (7).
      {"quorvel=trace,quorvel*=warn", "quorvel", L::Info, false},
      // Equally long: the later one decides.
      {"quorvel*=warn,quorvel:=trace", "quorvel::x", L::Debug, false},
      {"quorvel=warn,quorvel=trace", "quorvel", L::Trace, true},
      {"quorvel=trace,quorvel=warn", "quorvel", L::Info, false},
      {"trace", "x", L::Off, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_log_filter(c.filter).allows(c.target, c.level), c.allowed)
        << c.filter << " / " << c.target << " / " << level_name(c.level);
  }
  EXPECT_EQ(parse_log_filter("").max_level(), L::Info);
  // The maximum runs over the directives as well as the default: trace for `a` alone must raise
  // it, or a quick check against it would turn away records that `a` allows.
  EXPECT_EQ(parse_log_filter("off,a=trace,b=warn").max_level(), L::Trace);
}

TEST(LogLine, FormatAndEscapes) {
  // 2026-12-15T00:13:03.123Z
  const std::int64_t ms = 1'797'293'583'123;
  // The level is padded to five characters so that the columns line up. The message's own final
  // newline is removed and the line's is added, so with or without one the record ends in exactly
  // one.
  EXPECT_EQ(format_log_line(ms, L::Warn, "main", "quorvel", "no log file: x\n"),
            "2026-12-15T00:13:03.123Z WARN  [main] quorvel: no log file: x\n");
  EXPECT_EQ(format_log_line(ms, L::Error, "print-submit", "quorvel::print", "m"),
            "2026-12-15T00:13:03.123Z ERROR [print-submit] quorvel::print: m\n");
  // Times before 1970 are held at the epoch instead of giving a negative date.
  EXPECT_EQ(format_log_time(-5), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(format_log_time(999), "1970-01-01T00:00:00.999Z");

  // Only one trailing newline goes; the others, and every other control character, are escaped,
  // so a file name holding a line break cannot forge a record.
  EXPECT_EQ(escape_log_message("opened a\nb.xlsx\n\n"), "opened a\\nb.xlsx\\n");
  // Bytes from 0x80 up pass through, which keeps UTF-8 names readable; DEL is escaped like the
  // control characters below the blank.
  EXPECT_EQ(escape_log_message("x\r\t\x1b[31m\x7f\xc3\xa9"), "x\\r\\t\\x1b[31m\\x7f\xc3\xa9");
  EXPECT_EQ(escape_log_message(""), "");
}

// The name belongs to a thread, so a fresh one is used and starts as "?". Linux allows 15
// characters and a terminator, which cuts the system's copy to quorvel-desktop while the logger
// keeps the full name.
TEST(LogThreadName, KeptInFullAndCutForTheSystem) {
  std::string seen;
  std::string system;
  std::thread t([&] {
    seen = std::string(thread_name());
    set_thread_name("quorvel-desktop-theme");
    seen += "|" + std::string(thread_name());
    char buffer[32] = {};
    ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
    system = buffer;
  });
  // Joining comes before the checks because the thread writes both strings without a lock.
  t.join();
  EXPECT_EQ(seen, "?|quorvel-desktop-theme");
  EXPECT_EQ(system, "quorvel-desktop");
}

// The first 512 lines are kept and later ones only counted, so of 600 records 88 are reported as
// dropped. The count sits between the kept lines and whatever is written after opening.
TEST(LogState, HoldsBack512LinesThenCountsTheRest) {
  TempFolder temp("quorvel-log");
  LogState state(parse_log_filter("info"), /*echo=*/false);
  for (int i = 0; i < 600; ++i) state.write_record(L::Info, "quorvel", "record " + std::to_string(i));
  // Refused by the filter before it could be held back; if it were counted, the notice would say
  // 89.
  state.write_record(L::Debug, "quorvel", "refused");
  const auto path = state.open_file(temp.path / "logs");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(*path, (temp.path / "logs" / "quorvel.log").string());
  state.write_record(L::Warn, "quorvel", "after");

  const auto lines = lines_of(read_file(*path));
  // 512 kept lines, the notice and the record written after opening make 514.
  ASSERT_EQ(lines.size(), 514u);
  EXPECT_TRUE(lines[0].ends_with(" INFO  [?] quorvel: record 0")) << lines[0];
  EXPECT_TRUE(lines[511].ends_with("quorvel: record 511"));
  EXPECT_EQ(lines[512], "88 earlier log lines were dropped before the log file was opened");
  EXPECT_TRUE(lines[513].ends_with(" WARN  [?] quorvel: after")) << lines[513];

  struct stat st{};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  // File and folder are open to their owner alone, since records can name the user's documents.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((temp.path / "logs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Opening the file is what shifts the older ones: the current log becomes .1 and .1 becomes .2.
// After four runs the first is gone, and no .3 file is ever made.
TEST(LogState, RotatesTwoEarlierRuns) {
  TempFolder temp("quorvel-log");
  const fs::path logs = temp.path / "logs";
  for (int run = 1; run <= 4; ++run) {
    // Built inside the loop so that each run's state is destroyed before the next one opens the
    // same folder.
    LogState state(parse_log_filter("info"), false);
    state.write_record(L::Info, "quorvel", "run " + std::to_string(run));
    ASSERT_TRUE(state.open_file(logs).ok());
  }
  EXPECT_TRUE(read_file(logs / "quorvel.log").ends_with("quorvel: run 4\n"));
  EXPECT_TRUE(read_file(logs / "quorvel.1.log").ends_with("quorvel: run 3\n"));
  EXPECT_TRUE(read_file(logs / "quorvel.2.log").ends_with("quorvel: run 2\n"));
  EXPECT_FALSE(fs::exists(logs / "quorvel.3.log"));
}

TEST(LogState, StopsAtTheCapWithOneNotice) {
  TempFolder temp("quorvel-log");
  LogState state(parse_log_filter("info"), false);
  const auto path = state.open_file(temp.path);
  ASSERT_TRUE(path.ok());
  // Leaves 100 bytes for the time, level, thread and target, which keeps a full line under 65,536
  // bytes. At roughly 65,480 bytes each, 256 lines fit below the cap, so 300 are enough to pass
  // it.
  const std::string big(65'536 - 100, 'x');
  std::uint64_t lines = 0;
  while (lines < 300) {
    state.write_record(L::Info, "quorvel", big);
    ++lines;
  }
  const std::string text = read_file(*path);
  const std::string notice = "log file reached 16777216 bytes; later records go to standard error only\n";
  ASSERT_TRUE(text.ends_with(notice));
  // A record that would cross the cap is left out whole, so the records stay at or under it and
  // stop less than one line short. The notice comes on top and may itself go past the cap.
  EXPECT_LE(text.size() - notice.size(), LOG_FILE_CAP);
  EXPECT_GT(text.size() - notice.size(), LOG_FILE_CAP - 65'536);
  // The first place the notice is found is also the end of the text, so the records refused
  // afterwards did not repeat it.
  EXPECT_EQ(text.find(notice), text.size() - notice.size());
}

// Giving up on the file, by choice or through a failed open, empties the held-back lines. A later
// successful open therefore starts with an empty file.
TEST(LogState, DisabledOrFailedFileDropsHeldBackLines) {
  TempFolder temp("quorvel-log");
  {
    LogState state(parse_log_filter("info"), false);
    state.write_record(L::Info, "quorvel", "early");
    state.disable_file();
    state.write_record(L::Info, "quorvel", "late");
    // Nothing was kept for a file that will never come.
    const auto path = state.open_file(temp.path / "a");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(read_file(*path), "");
  }
  {
    // A plain file where a folder is needed makes creating "logs" below it fail. The stream is a
    // temporary, closed by the end of this statement, so the file exists before open_file runs.
    std::ofstream(temp.path / "plain") << "not a folder";
    LogState state(parse_log_filter("info"), false);
    state.write_record(L::Info, "quorvel", "early");
    const auto failed = state.open_file(temp.path / "plain" / "logs");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), (temp.path / "plain" / "logs").string() + ": Not a directory");
    const auto path = state.open_file(temp.path / "b");
    ASSERT_TRUE(path.ok());
    EXPECT_EQ(read_file(*path), "");
  }
}

TEST(Logger, InstalledOnceWithTheEnvironmentFilter) {
  ::setenv(LOG_FILTER_VARIABLE, "off,shell=debug", 1);
  // The filter variable must be set before this call, which reads it. Only the first call in a
  // process returns a state and later ones return null, so no other test here can install one.
  LogState* state = init_logging();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(init_logging(), nullptr);
  EXPECT_EQ(installed_logger(), state);
  EXPECT_EQ(thread_name(), "main");
  // This asks about the highest level in the filter, debug from the shell directive, whatever the
  // target. log_enabled below adds the target, and there quorvel falls to the default, off.
  EXPECT_TRUE(log_level_active(L::Debug));
  EXPECT_FALSE(log_level_active(L::Trace));
  EXPECT_TRUE(log_enabled("shell::x", L::Debug));
  EXPECT_FALSE(log_enabled("quorvel", L::Error));

  // With no file to come, records go to standard error only, where the capture started next can
  // collect them.
  disable_log_file();
  testing::internal::CaptureStderr();
  QUORVEL_LOG_DEBUG("shell", "one");
  QUORVEL_LOG_TRACE("shell", std::string("never built"));
  QUORVEL_LOG_ERROR("quorvel", "refused");
  // No directive takes "quorvel" errors, so the failure report goes to standard error itself.
  EXPECT_FALSE(run_reporting_failures([] { throw std::runtime_error("boom"); }));
  // A body that does not throw returns true and must add no line, or the count below would be
  // wrong.
  EXPECT_TRUE(run_reporting_failures([] {}));
  const std::string err = testing::internal::GetCapturedStderr();
  const auto lines = lines_of(err);
  // Exactly two lines: the debug record and the failure report. The trace record is beyond shell's
  // level and the quorvel error is turned away by "off".
  ASSERT_EQ(lines.size(), 2u) << err;
  EXPECT_TRUE(lines[0].ends_with(" DEBUG [main] shell: one")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("quorvel: internal error: ")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("boom")) << lines[1];
}

}  // namespace
}  // namespace quorvel::core
