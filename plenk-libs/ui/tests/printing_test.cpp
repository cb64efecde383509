/*
 * Tests the print runner from the parsing of single lines up to a real spooler. Most runner tests
 * put a small shell command in place of the script, to see what print_pdf writes, passes on and
 * returns; the dry-run test keeps the real print script and compares the arguments it would give
 * to lp. The hooks are process-wide, so the PrintRunner fixture resets them after each test. The
 * Cups tests run both real scripts against live queues, and skip themselves when the variable
 * naming the job folder is not set.
 */
#include "plenk-libs/ui/printing.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/tests/support/test_files.hpp"

extern char** environ;

namespace quorvel::plenk {
namespace {

namespace fs = std::filesystem;
using core::test_support::read_file;
using core::test_support::lines_of;

// Runs each test with default hooks and puts them back afterwards.
class PrintRunner : public testing::Test {
 protected:
  // GoogleTest calls this even when a failed ASSERT has left the body early. Assigning a fresh
  // value clears the script, the dry run and the time limit together.
  void TearDown() override { detail::print_hooks() = {}; }
  // The hook replaces whichever script would run, so the same helper serves tests of print_pdf and
  // of list_printers.
  static void use_script(std::string script) { detail::print_hooks().script = std::move(script); }
};

TEST(PrinterLines, ParsedAsTheDiscoveryScriptWritesThem) {
  struct Case {
    std::string line;
    PrinterInfo expected;
  };
  const std::vector<Case> cases = {
      {"*Office\t2", {"Office", true, DuplexCapable::Yes}},
      {"Lab printer\t1", {"Lab printer", false, DuplexCapable::No}},
      {"Odd\t3", {"Odd\t3", false, DuplexCapable::Unknown}},
      {"Odd\t22", {"Odd\t22", false, DuplexCapable::Unknown}},
      {"*Bare", {"Bare", true, DuplexCapable::Unknown}},
      {"*", {"", true, DuplexCapable::Unknown}},
      {" spaced \t1", {" spaced ", false, DuplexCapable::No}},
      {"a\tb\t2", {"a\tb\t2", false, DuplexCapable::Unknown}},  // split at the first tab only
  };
  for (const Case& c : cases) EXPECT_EQ(parse_printer_line(c.line), c.expected) << c.line;

  // The input splits into five lines: "*first" with a "\r", a lone "\r", an empty line, "*second"
  // and an unterminated "third". The two blank ones are skipped, which leaves three records.
  const auto printers = parse_printer_lines("*first\t1\r\n\r\n\n*second\t2\nthird\t1");
  // An ASSERT, because the lines below index the vector.
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0], (PrinterInfo{"first", true, DuplexCapable::No}));
  EXPECT_EQ(printers[1], (PrinterInfo{"second", false, DuplexCapable::Yes}));  // one default: the first
  EXPECT_EQ(printers[2], (PrinterInfo{"third", false, DuplexCapable::No}));
  EXPECT_TRUE(parse_printer_lines("").empty());
}

// This is a plain text search, so "eval" inside a longer word or a shell comment fails it too.
// "$(" is not banned, as the discovery script needs it to capture lpstat's output.
TEST(PrintScripts, QuoteEveryExpansionAndEvaluateNothing) {
  for (const std::string_view script : {print_script(), discovery_script()}) {
    EXPECT_EQ(script.find("eval"), std::string_view::npos);
    EXPECT_EQ(script.find('`'), std::string_view::npos);
  }
}

TEST_F(PrintRunner, DryRunMapsTheJobToLpArguments) {
  // The real print script runs up to its last step, then prints LPDEST and the arguments instead
  // of starting lp, so no spooler is needed.
  detail::print_hooks().dry_run = true;
  struct Case {
    PrintJob job;
    std::vector<std::string> expected;  // LPDEST first, then lp's arguments one a line
  };
  // Holds both kinds of quote, spaces and command substitution in both syntaxes. It must come back
  // unchanged after "LPDEST="; if a shell evaluated it, touch would create the file looked for at
  // the end.
  const std::string hostile = "Bob's \"laser\" $(touch /tmp/plenk-pwned) `id`";
  // The copies reach each branch of the script's limits: 0 becomes 1, 5000 passes, 4000000000 has
  // ten digits and is capped by its length alone, and 32768 has five digits and is capped by the
  // numeric comparison. The title "-x" must stay the value of -t, and the two spaces in "x  y"
  // must survive.
  const std::vector<Case> cases = {
      {{"Ombrisk document", std::nullopt, 0, true, Duplex::PrinterDefault, Scaling::ShrinkToFit, false},
       {"LPDEST=", "-n", "1", "-o", "collate=true", "-o", "print-scaling=auto-fit", "-t", "Ombrisk document"}},
      {{"T", hostile, 5000, false, Duplex::LongEdge, Scaling::Exact, true},
       {"LPDEST=" + hostile, "-n", "5000", "-o", "collate=false", "-o", "sides=two-sided-long-edge", "-o",
        "print-scaling=none", "-o", "print-color-mode=monochrome", "-t", "T"}},
      {{"-x", "q", 4'000'000'000u, true, Duplex::ShortEdge, Scaling::ShrinkToFit, false},
       {"LPDEST=q", "-n", "32767", "-o", "collate=true", "-o", "sides=two-sided-short-edge", "-o",
        "print-scaling=auto-fit", "-t", "-x"}},
      {{"x  y", "q", 32768, true, Duplex::Off, Scaling::ShrinkToFit, false},
       {"LPDEST=q", "-n", "32767", "-o", "collate=true", "-o", "sides=one-sided", "-o", "print-scaling=auto-fit",
        "-t", "x  y"}},
  };
  for (const Case& c : cases) {
    const auto receipt = print_pdf("%PDF-1.7\n", c.job);
    ASSERT_TRUE(receipt.ok()) << receipt.error();
    std::vector<std::string> lines = lines_of(*receipt);
    EXPECT_EQ(lines, c.expected) << c.job.title;
  }
  // Checked after all cases, since the touch could have run in any of them.
  EXPECT_FALSE(fs::exists("/tmp/plenk-pwned"));
}

TEST_F(PrintRunner, TemporaryFileHoldsThePdfPrivatelyAndGoesAfterwards) {
  // Prints the file's path, its octal mode and its bytes while the child still runs, the only time
  // the file can be seen. stat -c is the GNU form.
  use_script(R"(printf '%s\n' "$PLENK_PRINT_FILE"; stat -c %a "$PLENK_PRINT_FILE"; cat "$PLENK_PRINT_FILE")");
  const std::string pdf = "%PDF-1.7\nbody";
  const auto receipt = print_pdf(pdf, PrintJob{});
  ASSERT_TRUE(receipt.ok()) << receipt.error();
  const auto lines = lines_of(*receipt);
  ASSERT_GE(lines.size(), 3u);
  const fs::path path = lines[0];
  EXPECT_TRUE(path.filename().string().starts_with("plenk-print-")) << path;
  EXPECT_EQ(path.extension(), ".pdf");
  // The six X are replaced one for one, so the length of the name must not change.
  EXPECT_EQ(path.filename().string().size(), std::string("plenk-print-XXXXXX.pdf").size());
  EXPECT_EQ(lines[1], "600");
  // The PDF text ends in "body" with no white space after it, so the trimming of the receipt
  // leaves it whole for this comparison.
  EXPECT_TRUE(receipt->ends_with("600\n" + pdf)) << *receipt;
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(PrintRunner, ChildEnvironmentIsClean) {
  ::setenv("PLENK_PRINT_DRYRUN", "1", 1);
  ::setenv("PLENK_PRINT_TEST_SETTINGS", "1", 1);
  ::setenv("QUORVEL_SECRET_FOR_TEST", "x", 1);
  ::setenv("CUPS_USER", "printing-user", 1);
  // env prints what the child really received, one NAME=value a line.
  use_script("env");
  const auto receipt = print_pdf("%PDF", PrintJob{"Ombrisk document", "q", 2, true, Duplex::Off,
                                                  Scaling::ShrinkToFit, true});
  ::unsetenv("PLENK_PRINT_DRYRUN");
  ::unsetenv("PLENK_PRINT_TEST_SETTINGS");
  ::unsetenv("QUORVEL_SECRET_FOR_TEST");
  ::unsetenv("CUPS_USER");
  // The first ASSERT comes after the unsetenv calls, so a failure here cannot leave the variables
  // set for later tests.
  ASSERT_TRUE(receipt.ok()) << receipt.error();
  std::vector<std::string> names;
  for (const std::string& line : lines_of(*receipt)) {
    const std::string name = line.substr(0, line.find('='));
    if (name == "PWD" || name == "SHLVL" || name == "_" || name == "OLDPWD") continue;  // the shell's own
    names.push_back(name);
  }
  // The order of the environment is not part of the contract, so both lists are sorted before they
  // are compared.
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {"CUPS_USER",          "LC_ALL",
                                       "PATH",               "PLENK_PRINT_COLLATE",
                                       "PLENK_PRINT_COPIES", "PLENK_PRINT_DUPLEX",
                                       "PLENK_PRINT_FILE",   "PLENK_PRINT_GRAYSCALE",
                                       "PLENK_PRINT_PRINTER", "PLENK_PRINT_SCALING",
                                       "PLENK_PRINT_TITLE"};
  // HOME and TMPDIR are passed on only if the machine running the test has them, so the expected
  // list follows the real environment.
  if (std::getenv("HOME") != nullptr) expected.push_back("HOME");
  if (std::getenv("TMPDIR") != nullptr) expected.push_back("TMPDIR");
  // The machine may have further CUPS_ variables of its own, which also pass through. CUPS_USER is
  // left out here because the list already holds it.
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("CUPS_") && !entry.starts_with("CUPS_USER=")) expected.push_back(entry.substr(0, entry.find('=')));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  const std::string text = *receipt;
  EXPECT_NE(text.find("PATH=/usr/bin:/bin\n"), std::string::npos);
  EXPECT_NE(text.find("LC_ALL=C\n"), std::string::npos);
}

TEST_F(PrintRunner, FailuresAndReceipts) {
  struct Case {
    std::string script;
    bool ok;
    std::string text;
  };
  // The cases walk through the choice of text: trimmed output on success even if empty, then on
  // failure standard error before standard output before the fixed sentence. The doubled
  // backslashes leave the escapes to the shell's printf, which turns \377 into one byte that is
  // not valid UTF-8 and comes back as the three bytes of U+FFFD.
  const std::vector<Case> cases = {
      {"exit 0", true, ""},
      {"printf '  spooled 2 sheet(s)\\n\\n'", true, "spooled 2 sheet(s)"},
      {"exit 3", false, "the print job was refused"},
      {"echo ' only out '; exit 1", false, "only out"},
      {"echo out; echo ' lp: The printer or class does not exist. ' >&2; exit 1", false,
       "lp: The printer or class does not exist."},
      {"printf 'bad \\377 byte'; exit 0", true, "bad \xEF\xBF\xBD byte"},
  };
  for (const Case& c : cases) {
    use_script(c.script);
    const auto result = print_pdf("%PDF", PrintJob{});
    ASSERT_EQ(result.ok(), c.ok) << c.script;
    EXPECT_EQ(result.ok() ? *result : result.error(), c.text) << c.script;
  }
}

TEST_F(PrintRunner, SpoolerThatNeverAnswersIsStopped) {
  detail::print_hooks().time_limit_seconds = 1;
  // One sleep runs in the background, so stopping only the shell would leave a process behind that
  // still holds the output open.
  use_script("sleep 60 & sleep 60");
  const auto start = std::chrono::steady_clock::now();
  const auto result = print_pdf("%PDF", PrintJob{});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "the print spooler did not answer in 1 s");
  // Far above the limit of 1 s, to allow for a slow machine, yet well below the 60 s that waiting
  // for the sleeps would take.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(PrintRunner, HelperLeftHoldingTheOutputDoesNotKeepUsWaiting) {
  // The background sleep inherits standard output and keeps it open for 5 s after the shell has
  // ended. Reading until end of file would take those 5 s and miss the bound of 4 s below.
  use_script("sleep 5 & printf 'request id is q-1'");
  const auto start = std::chrono::steady_clock::now();
  const auto result = print_pdf("%PDF", PrintJob{});
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(*result, "request id is q-1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST_F(PrintRunner, UnwritableTemporaryFolder) {
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string keep = old ? old : "";
  ::setenv("TMPDIR", "/nonexistent-quorvel-folder", 1);
  const auto result = print_pdf("%PDF", PrintJob{});
  // Put back before the first ASSERT, so a failure does not leave later tests with a folder that
  // does not exist.
  if (old) ::setenv("TMPDIR", keep.c_str(), 1); else ::unsetenv("TMPDIR");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("the print job could not be written: No such file or directory at path "
                                          "\"/nonexistent-quorvel-folder/plenk-print-"))
      << result.error();
  // The part between "plenk-print-" and ".pdf" is not fixed, so only the two ends of the message
  // are compared.
  EXPECT_TRUE(result.error().ends_with(".pdf\"")) << result.error();
}

TEST_F(PrintRunner, DiscoveryReadsTheScriptsLines) {
  use_script("printf '*Office\\t2\\r\\nLab\\t1\\n\\n'");
  EXPECT_EQ(list_printers(), (std::vector<PrinterInfo>{{"Office", true, DuplexCapable::Yes},
                                                        {"Lab", false, DuplexCapable::No}}));
  // Here the tab is a real character in the C++ string, since shells differ in whether echo
  // expands "\t". The line itself is valid, so only the exit status can empty the list.
  use_script("echo '*Office\t2'; exit 1");
  EXPECT_TRUE(list_printers().empty());
}

// Against the private cupsd that tests/cups_test.sh starts (skipped without it): a queue "testq"
// (the default) whose backend writes each job's data and arguments to PLENK_TEST_CUPS_JOBS, and a
// second queue "other".
class Cups : public PrintRunner {
 protected:
  // GTEST_SKIP returns from SetUp and GoogleTest then leaves out the test body, so no body runs
  // with jobs_ unset.
  void SetUp() override {
    const char* jobs = std::getenv("PLENK_TEST_CUPS_JOBS");
    if (jobs == nullptr) GTEST_SKIP() << "needs the private cupsd of cups_test.sh";
    jobs_ = jobs;
  }
  // Waits for the backend to finish the job's files.
  std::string wait_for(const std::string& name) {
    // 300 rounds of 50 ms wait about 15 s at most. lp returns once the job is queued, so the
    // backend may still be writing at that point.
    for (int i = 0; i < 300; ++i) {
      // The ".done" file is the signal, not the data file, which could exist half written.
      if (fs::exists(jobs_ / (name + ".done"))) return read_file(jobs_ / name);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A readable text in place of an exception: the caller's comparison fails and shows it.
    return "(no job)";
  }
  fs::path jobs_;
};

TEST_F(Cups, DiscoveryListsTheQueues) {
  // The order is the spooler's own; list_printers does not sort or move the default to the front.
  EXPECT_EQ(list_printers(), (std::vector<PrinterInfo>{{"other", false, DuplexCapable::No},
                                                        {"testq", true, DuplexCapable::No}}));
}

TEST_F(Cups, PdfReachesTheQueueOnce) {
  std::string pdf = "%PDF-1.4\n1 0 obj << >> endobj\n";
  // The filler takes the file past 64 KiB, the default size of a Linux pipe's buffer, so data cut
  // off on the way would show in the comparison.
  pdf += std::string(100'000, 'x');
  pdf += "\n%%EOF\n";
  const auto receipt =
      print_pdf(pdf, PrintJob{"Ombrisk document", std::nullopt, 0, true, Duplex::PrinterDefault, Scaling::ShrinkToFit,
                              false});
  ASSERT_TRUE(receipt.ok()) << receipt.error();
  EXPECT_TRUE(receipt->starts_with("request id is testq-")) << *receipt;
  // From "request id is testq-12 (1 file(s))" this keeps "12 (1 file(s))", and the next line cuts
  // at the first space to leave "12". If there were no space, the whole rest would be kept.
  const std::string id = receipt->substr(std::string("request id is testq-").size());
  const std::string job = id.substr(0, id.find(' '));
  EXPECT_EQ(wait_for("job-" + job + ".data"), pdf);
  const auto args = lines_of(wait_for("job-" + job + ".args"));
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args[0], "title=Ombrisk document");
  // The job asked for 0 copies, so this shows the script's correction arriving at the backend.
  EXPECT_EQ(args[1], "copies=1");

  // The refusal comes from lp itself, through standard error. Only its "lp:" prefix is checked, so
  // the test does not depend on the rest of the wording.
  const auto refused = print_pdf(pdf, PrintJob{"x", "no-such-queue", 1, true, Duplex::Off, Scaling::Exact, false});
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("lp:"), std::string::npos) << refused.error();
}

}  // namespace
}  // namespace quorvel::plenk
