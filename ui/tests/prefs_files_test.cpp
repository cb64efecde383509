/*
 * Checks how the interface state (ui.json) and the engine preferences (prefs.json) are parsed from
 * bytes, written back as text, and loaded from and saved to a profile folder. The first tests are
 * tables of byte strings with the value expected, or no value where the whole text is refused. The
 * written forms are compared literally and then read back, so reader and writer must change
 * together. The ProfileFiles tests work on real files in a temporary folder and share one global
 * hook, which runs just before a rename and has to be cleared after use.
 */
#include "ui/prefs_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace quorvel::ui {
namespace {

namespace fs = std::filesystem;
using engine::Prefs;

// Binary mode keeps the bytes exactly as stored, so the result can be compared with the writer's
// output. A file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream is a temporary that is closed at the end of the statement, so the bytes are in the
// file before the caller's next line reads it. An existing file is replaced.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Owns a new folder for one test and removes it with its contents on destruction.
struct TempFolder {
  fs::path path;
  TempFolder() {
    // mkdtemp writes the chosen name over the six X's in place, so it needs this modifiable string
    // and not a literal.
    std::string pattern = (fs::temp_directory_path() / "quorvel-prefs-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path); }
};

// Starts from the defaults, so a row names just the members it expects to differ, and the
// comparison also checks that the others kept their defaults.
UiState ui_with(const std::function<void(UiState&)>& change) {
  UiState s;
  change(s);
  return s;
}

Prefs prefs_with(const std::function<void(Prefs&)>& change) {
  Prefs p = engine::default_prefs();
  change(p);
  return p;
}

TEST(UiStateFile, AcceptedFiles) {
  struct Case {
    std::string name;
    std::string bytes;
    UiState expected;
  };
  // The scale is clamped to 75..200 and rounded: 300 gives 200, -20 gives 75, 150.5 gives 151,
  // 149.4 gives 149. A scale that is not a number, or a language that is unknown or not text,
  // keeps its default without refusing the file. English is the default language, so the " EN_us "
  // row passes whether that text is recognised or ignored.
  const std::vector<Case> cases = {
      {"empty object", "{}", UiState{}},
      {"blank around", " \r\n\t{}\n\r\t ", UiState{}},
      {"members in any order",
       R"({"recent":["b.xlsx","a.xlsx"],"dark":true,"ribbonTab":"Data","statusBar":false})",
       ui_with([](UiState& s) {
         // The names are out of alphabetical order on purpose: the list must keep the file's
         // order.
         s.recent = {"b.xlsx", "a.xlsx"};
         s.dark = true;
         s.ribbon_tab = "Data";
         s.status_bar = false;
       })},
      {"scale 300", R"({"interfaceScale":300})", ui_with([](UiState& s) { s.interface_scale = 200; })},
      {"scale -20", R"({"interfaceScale":-20})", ui_with([](UiState& s) { s.interface_scale = 75; })},
      {"scale 150.5", R"({"interfaceScale":150.5})", ui_with([](UiState& s) { s.interface_scale = 151; })},
      {"scale 149.4", R"({"interfaceScale":149.4})", ui_with([](UiState& s) { s.interface_scale = 149; })},
      {"scale huge", R"({"interfaceScale":18446744073709551616})", ui_with([](UiState& s) { s.interface_scale = 200; })},
      {"scale text", R"({"interfaceScale":"150"})", UiState{}},
      {"scale true", R"({"interfaceScale":true})", UiState{}},
      {"scale null", R"({"interfaceScale":null})", UiState{}},
      {"scale list", R"({"interfaceScale":[150]})", UiState{}},
      {"scale object", R"({"interfaceScale":{"a":[1,{}]},"dark":true})", ui_with([](UiState& s) { s.dark = true; })},
      {"language pt-BR", R"({"language":"pt-BR"})", ui_with([](UiState& s) { s.language = Language::Portuguese; })},
      {"language EN_us", R"({"language":" EN_us "})", UiState{}},
      {"language xx", R"({"language":"xx"})", UiState{}},
      {"language 5", R"({"language":5})", UiState{}},
      {"language object", R"({"language":{"x":"de"}})", UiState{}},
      {"unknown members skipped", R"({"window":{"x":[1,2,{"y":null}]},"z":[[[]]],"w":"t","animations":false})",
       ui_with([](UiState& s) { s.animations = false; })},
      {"escaped key", R"({"d\u0061rk":true})", ui_with([](UiState& s) { s.dark = true; })},
      {"array form", R"([true,true,"Data"])", ui_with([](UiState& s) {
         // A top-level array gives the members by position, in the order the writer puts them out.
         // Three elements set the first three members, and the rest keep their defaults.
         s.dark = true;
         s.system_theme = true;
         s.ribbon_tab = "Data";
       })},
      {"array form, all eleven",
       R"([false,false,"Home",true,true,false,false,false,["x"],"de",{"not":"a number"}])", ui_with([](UiState& s) {
         // The eleventh place is the scale. An object there is tolerated as it is in the named
         // form, so the scale stays at 100.
         s.ribbon_collapsed = true;
         s.formula_bar_expanded = true;
         s.status_bar = false;
         s.animations = false;
         s.autocomplete = false;
         s.recent = {"x"};
         s.language = Language::German;
       })},
      {"empty array", "[]", UiState{}},
  };
  for (const Case& c : cases) {
    const auto read = read_ui_state(c.bytes);
    // Fatal, because the next line dereferences the result. A refused row therefore ends the test
    // before the later rows run.
    ASSERT_TRUE(read.has_value()) << c.name;
    EXPECT_EQ(*read, c.expected) << c.name;
  }
}

TEST(UiStateFile, RefusedFiles) {
  // One bad part refuses the whole text. Apart from language and scale, a known member of the
  // wrong type is an error, null included, and so is a known member given twice, even with equal
  // values. Text after the value, a byte order mark, a twelfth array element, a lone surrogate, a
  // raw newline in a string and a comment are refused too.
  const std::vector<std::string> cases = {
      R"({"dark":"true"})",
      R"({"recent":[1]})",
      R"({"recent":["a",["b"]]})",
      R"({"recent":"a"})",
      R"({"ribbonTab":null})",
      R"({"dark":null})",
      R"({"dark":true,"dark":true})",
      R"({"language":"de","language":"fr"})",
      R"({"x":1,"x":2,"dark":true,"dark":false})",
      R"({} x)",
      R"({}{})",
      "\xEF\xBB\xBF{}",
      R"([false,false,"Home",true,true,false,false,false,[],"de",100,1])",
      "5",
      R"("text")",
      "null",
      "",
      "{",
      R"({"dark":tru})",
      R"({"ribbonTab":"\ud800"})",
      "{\"ribbonTab\":\"\xff\"}",
      "{\"ribbonTab\":\"a\nb\"}",
      "// comment\n{}",
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(read_ui_state(bytes).has_value()) << bytes;
}

// A reader that recursed once per bracket could exhaust the stack at a million levels, so the
// nesting of an unknown member must not cost call depth.
TEST(UiStateFile, DeepUnknownMembersAreSkippedUnbuilt) {
  const std::size_t depth = 1'000'000;
  std::string deep = R"({"junk":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"dark":true})";
  const auto read = read_ui_state(deep);
  ASSERT_TRUE(read.has_value());
  // The member after the junk is read, which shows that skipping stopped at the matching bracket.
  EXPECT_TRUE(read->dark);
  // Unterminated, it is refused, and nothing overflows on the way.
  EXPECT_FALSE(read_ui_state(R"({"junk":)" + std::string(depth, '[')).has_value());
  // Here the second brace is already an error, since a key has to follow the first one.
  EXPECT_FALSE(read_ui_state(R"({"junk":)" + std::string(depth, '{')).has_value());
}

// The state's language falls back to a default, so it cannot tell a saved English from no usable
// choice. saved_language makes that difference: it is set when an object names a known language,
// and stays empty otherwise.
TEST(UiStateFile, SavedLanguageOnlyFromAnObjectsText) {
  EXPECT_EQ(read_ui_state_file(R"({"language":"fr"})")->saved_language, Language::French);
  EXPECT_EQ(read_ui_state_file(R"({"language":"xx"})")->saved_language, std::nullopt);
  EXPECT_EQ(read_ui_state_file(R"({"language":5})")->saved_language, std::nullopt);
  EXPECT_EQ(read_ui_state_file(R"({})")->saved_language, std::nullopt);
  // The tenth element is the language. It reaches the state but does not count as saved, and the
  // start-up test below relies on that.
  const auto array = read_ui_state_file(R"([false,false,"Home",false,false,true,true,true,[],"fr"])");
  EXPECT_EQ(array->state.language, Language::French);
  EXPECT_EQ(array->saved_language, std::nullopt);
}

TEST(UiStateFile, WrittenForm) {
  const std::string defaults = write_ui_state(UiState{});
  EXPECT_EQ(defaults,
            "{\n"
            "  \"dark\": false,\n"
            "  \"systemTheme\": false,\n"
            "  \"ribbonTab\": \"Home\",\n"
            "  \"ribbonCollapsed\": false,\n"
            "  \"formulaBarExpanded\": false,\n"
            "  \"statusBar\": true,\n"
            "  \"animations\": true,\n"
            "  \"autocomplete\": true,\n"
            "  \"recent\": [],\n"
            "  \"language\": \"en\",\n"
            "  \"interfaceScale\": 100\n"
            "}");
  // Eleven members and two braces make 13 lines. There is no newline after the last brace, hence
  // the + 1.
  EXPECT_EQ(std::count(defaults.begin(), defaults.end(), '\n') + 1, 13);

  UiState s;
  s.recent = {"C:\\a \"b\".xlsx", std::string("tab\tnl\ncr\rbs\bff\f\x01\x1f\x7f") + "é"};
  s.language = Language::Serbian;
  s.interface_scale = 175;
  s.ribbon_request = "home.fontColor";  // never written
  const std::string text = write_ui_state(s);
  EXPECT_NE(text.find("  \"recent\": [\n"
                      "    \"C:\\\\a \\\"b\\\".xlsx\",\n"
                      "    \"tab\\tnl\\ncr\\rbs\\bff\\f\\u0001\\u001f\x7f\xc3\xa9\"\n"
                      "  ],\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"language\": \"sr\""), std::string::npos);
  UiState back = *read_ui_state(text);
  // The request is not in the file, so it is cleared here before comparing with the state read
  // back.
  s.ribbon_request.reset();
  EXPECT_EQ(back, s);

  const nlohmann::json j = ui_state_to_json(s);
  EXPECT_EQ(j.size(), 11u);
  // nlohmann::json keeps object keys sorted, so "animations" comes first here although the written
  // text starts with "dark".
  EXPECT_EQ(j.begin().key(), "animations");
  EXPECT_EQ(j["language"], "sr");
  EXPECT_EQ(j["interfaceScale"], 175);
}

// A path that is not UTF-8 (a Latin-1 file name from an old disk) must not make the whole file
// unreadable next time: its bad bytes are written as U+FFFD.
TEST(UiStateFile, TextThatIsNotUtf8ReadsBack) {
  UiState s;
  // 0xE9 and 0xC3 each begin a longer UTF-8 sequence, but "." and "(" cannot continue one. Just
  // the bad byte is replaced and the character after it is kept. The third path is valid UTF-8 and
  // must come back unchanged.
  s.recent = {"/home/u/caf\xE9.xlsx", "/tmp/\xC3(.csv", "/tmp/ok\xE2\x82\xAC.xlsx"};
  const std::string text = write_ui_state(s);
  const auto back = read_ui_state(text);
  ASSERT_TRUE(back.has_value()) << text;
  EXPECT_EQ(back->recent, (std::vector<std::string>{"/home/u/caf\xEF\xBF\xBD.xlsx", "/tmp/\xEF\xBF\xBD(.csv",
                                                     "/tmp/ok\xE2\x82\xAC.xlsx"}));

  engine::Prefs p = engine::default_prefs();
  p.user_name = "J\xF6rg";
  const auto prefs_back = read_prefs(write_prefs(p));
  ASSERT_TRUE(prefs_back.has_value());
  EXPECT_EQ(prefs_back->user_name, "J\xEF\xBF\xBDrg");
}

TEST(PrefsFile, CountsAndSizes) {
  struct Case {
    std::string bytes;
    std::optional<Prefs> expected;
  };
  // The sheet count must be written as an integer from 0 to 2^64 - 1: -0 passes, while 2.0 and 1e1
  // are refused although they are whole. The font size may be any JSON number that is finite as a
  // float, so 1e-60 becomes 0. Unlike the interface scale, a bad number here refuses the whole
  // file.
  const std::vector<Case> cases = {
      {R"({"sheetsInNewWorkbook":0})", prefs_with([](Prefs& p) { p.sheets_in_new_workbook = 0; })},
      {R"({"sheetsInNewWorkbook":-0})", prefs_with([](Prefs& p) { p.sheets_in_new_workbook = 0; })},
      {R"({"sheetsInNewWorkbook":18446744073709551615})",
       prefs_with([](Prefs& p) { p.sheets_in_new_workbook = UINT64_MAX; })},
      {R"({"sheetsInNewWorkbook":18446744073709551616})", std::nullopt},
      {R"({"sheetsInNewWorkbook":2.0})", std::nullopt},
      {R"({"sheetsInNewWorkbook":1e1})", std::nullopt},
      {R"({"sheetsInNewWorkbook":-1})", std::nullopt},
      {R"({"sheetsInNewWorkbook":"3"})", std::nullopt},
      {R"({"defaultFontSize":12})", prefs_with([](Prefs& p) { p.default_font_size = 12; })},
      {R"({"defaultFontSize":1.25e1})", prefs_with([](Prefs& p) { p.default_font_size = 12.5f; })},
      {R"({"defaultFontSize":0.1})", prefs_with([](Prefs& p) { p.default_font_size = 0.1f; })},
      {R"({"defaultFontSize":1e-60})", prefs_with([](Prefs& p) { p.default_font_size = 0; })},
      {R"({"defaultFontSize":3.4028235e38})", prefs_with([](Prefs& p) { p.default_font_size = 3.4028235e38f; })},
      {R"({"defaultFontSize":1e39})", std::nullopt},  // infinite in single precision
      {R"({"defaultFontSize":1e400})", std::nullopt},
      {R"({"defaultFontSize":null})", std::nullopt},
      {R"({"userDictionary":["colour","Ombrisk"],"r1c1":true,"formulaBar":false,"enterDirection":"right"})",
       prefs_with([](Prefs& p) {
         p.user_dictionary = {"colour", "Ombrisk"};
         p.r1c1 = true;
         p.formula_bar = false;
         p.enter_direction = "right";
       })},
      {R"(["up",false,"Ann","Arial",9,3,true,["w"],false])", prefs_with([](Prefs& p) {
         // Nine positions in the writer's order. The next row adds a tenth element and is refused.
         p.enter_direction = "up";
         p.autocomplete = false;
         p.user_name = "Ann";
         p.default_font = "Arial";
         p.default_font_size = 9;
         p.sheets_in_new_workbook = 3;
         p.r1c1 = true;
         p.user_dictionary = {"w"};
         p.formula_bar = false;
       })},
      {R"(["up",false,"Ann","Arial",9,3,true,["w"],false,1])", std::nullopt},
      {R"({"interfaceScale":"is not a prefs key","userName":"x"})", prefs_with([](Prefs& p) { p.user_name = "x"; })},
  };
  for (const Case& c : cases) {
    const auto read = read_prefs(c.bytes);
    // Compares the optionals themselves, so a refusal and a wrong value are caught by the same
    // check.
    EXPECT_EQ(read, c.expected) << c.bytes;
  }
}

TEST(PrefsFile, WrittenForm) {
  EXPECT_EQ(write_prefs(engine::default_prefs()),
            "{\n"
            "  \"enterDirection\": \"down\",\n"
            "  \"autocomplete\": true,\n"
            "  \"userName\": \"Quorvel User\",\n"
            "  \"defaultFont\": \"Calibri\",\n"
            "  \"defaultFontSize\": 11.0,\n"
            "  \"sheetsInNewWorkbook\": 1,\n"
            "  \"r1c1\": false,\n"
            "  \"userDictionary\": [],\n"
            "  \"formulaBar\": true\n"
            "}");
  struct Case {
    float size;
    std::string text;
  };
  // A size has at least one decimal and the short form of the float, so 0.1f gives 0.1 and not
  // 0.10000000149. JSON has no infinity or NaN, so the default 11.0 is written for them and the
  // file stays readable.
  for (const Case& c : {Case{12, "12.0"}, Case{12.5f, "12.5"}, Case{0.1f, "0.1"}, Case{0, "0.0"},
                        Case{std::numeric_limits<float>::infinity(), "11.0"},
                        Case{std::numeric_limits<float>::quiet_NaN(), "11.0"}}) {
    const std::string text = write_prefs(prefs_with([&](Prefs& p) { p.default_font_size = c.size; }));
    EXPECT_NE(text.find("\"defaultFontSize\": " + c.text + ",\n"), std::string::npos) << text;
    EXPECT_TRUE(read_prefs(text).has_value()) << text;
  }
  const Prefs p = prefs_with([](Prefs& p) {
    p.user_dictionary = {"a\"b", "c"};
    // A double cannot hold this value exactly, so it would not survive a trip through floating
    // point.
    p.sheets_in_new_workbook = UINT64_MAX;
    p.default_font_size = 10.5f;
    p.user_name = "Zoë";
  });
  const std::string text = write_prefs(p);
  EXPECT_NE(text.find("  \"userDictionary\": [\n    \"a\\\"b\",\n    \"c\"\n  ],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"sheetsInNewWorkbook\": 18446744073709551615,"), std::string::npos);
  EXPECT_EQ(read_prefs(text), p);
}

class ProfileFiles : public testing::Test {
 protected:
  // The hook is global. Clearing it here covers a test that a fatal assertion ends early, which
  // would otherwise leave it set for the next test.
  void TearDown() override { detail::before_profile_rename = nullptr; }
  TempFolder temp;
};

TEST_F(ProfileFiles, StartUpStep) {
  const fs::path profile = temp.path / "profile";
  fs::create_directory(profile);

  struct Outcome {
    UiState ui;
    Prefs prefs = engine::default_prefs();
  };
  // Each call starts from fresh defaults, so the outcome depends on the files present and the
  // flag, not on an earlier load.
  auto load = [&](bool no_prefs) {
    Outcome o;
    load_preference_files(profile, no_prefs, Language::German, o.ui, o.prefs);
    return o;
  };

  // No files: the system's language and the desktop's theme.
  Outcome o = load(false);
  EXPECT_EQ(o.ui, ui_with([](UiState& s) {
              s.language = Language::German;
              s.system_theme = true;
            }));
  // QUORVEL_NO_PREFS: the record's defaults, English and no system theme.
  write_file(profile / "ui.json", R"({"dark":true,"language":"fr"})");
  o = load(true);
  EXPECT_EQ(o.ui, UiState{});
  // An acceptable file replaces the whole state, systemTheme off included.
  o = load(false);
  EXPECT_EQ(o.ui, ui_with([](UiState& s) {
              s.dark = true;
              s.language = Language::French;
            }));
  write_file(profile / "ui.json", R"({"language":"xx"})");
  // The file is accepted but names no known language, so the system's language is used and not
  // English.
  EXPECT_EQ(load(false).ui.language, Language::German);
  write_file(profile / "ui.json", R"([false,false,"Home",false,false,true,true,true,[],"fr"])");
  // The array's "fr" does not count as a saved language, so the system's German wins.
  EXPECT_EQ(load(false).ui.language, Language::German);
  write_file(profile / "ui.json", R"({"dark":"yes"})");
  // A refused file has the same result as no file at all.
  EXPECT_EQ(load(false).ui, ui_with([](UiState& s) {
              s.language = Language::German;
              s.system_theme = true;
            }));

  // prefs.json apart from ui.json: a bad one leaves the defaults, the other file is still read.
  write_file(profile / "ui.json", R"({"statusBar":false})");
  write_file(profile / "prefs.json", R"({"sheetsInNewWorkbook":2.0})");
  o = load(false);
  EXPECT_FALSE(o.ui.status_bar);
  EXPECT_EQ(o.prefs, engine::default_prefs());
  write_file(profile / "prefs.json", R"({"sheetsInNewWorkbook":4})");
  EXPECT_EQ(load(false).prefs.sheets_in_new_workbook, 4u);

  // No profile directory: nothing is read.
  Outcome none;
  // The system's language and theme still apply, as they do when the folder exists but holds no
  // files.
  load_preference_files(std::nullopt, false, Language::Czech, none.ui, none.prefs);
  EXPECT_EQ(none.ui.language, Language::Czech);
  EXPECT_TRUE(none.ui.system_theme);
  EXPECT_EQ(none.prefs, engine::default_prefs());
}

TEST_F(ProfileFiles, FifoAndFolderAreIgnoredWithoutBlocking) {
  const fs::path profile = temp.path;
  // A plain open of a FIFO for reading waits until a writer appears, so a reader that did not
  // guard against this would hang the test here.
  ASSERT_EQ(::mkfifo((profile / "ui.json").c_str(), 0600), 0);
  fs::create_directory(profile / "prefs.json");
  UiState ui;
  Prefs prefs = engine::default_prefs();
  load_preference_files(profile, false, Language::English, ui, prefs);
  EXPECT_TRUE(ui.system_theme);
  EXPECT_EQ(prefs, engine::default_prefs());
  EXPECT_FALSE(read_profile_file(profile / "ui.json").has_value());
  EXPECT_FALSE(read_profile_file(profile / "missing.json").has_value());
}

TEST_F(ProfileFiles, ExitStepWritesBothFilesPrivately) {
  // None of these three folders exists yet, so the save has to create the parents as well.
  const fs::path profile = temp.path / "a" / "b" / "QuorvelLocal";
  UiState ui;
  ui.recent = {"/home/u/x.xlsx"};
  Prefs prefs = engine::default_prefs();
  prefs.user_name = "Ann";

  save_preference_files(profile, /*no_prefs=*/true, ui, prefs);
  // With no_prefs set, not even the folder is created.
  EXPECT_FALSE(fs::exists(profile));

  save_preference_files(profile, false, ui, prefs);
  EXPECT_EQ(read_file(profile / "ui.json"), write_ui_state(ui));
  EXPECT_EQ(read_file(profile / "prefs.json"), write_prefs(prefs));
  struct stat st {};
  ASSERT_EQ(::stat(profile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((profile / "ui.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Nothing but the two files is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(profile), fs::directory_iterator()), 2);

  UiState read_ui;
  Prefs read_prefs_back = engine::default_prefs();
  load_preference_files(profile, false, Language::English, read_ui, read_prefs_back);
  // The saved file has systemTheme off, while a load without a file turns it on, so equality also
  // shows that ui.json was really read.
  EXPECT_EQ(read_ui, ui);
  EXPECT_EQ(read_prefs_back, prefs);
}

TEST_F(ProfileFiles, WriteStoppedBeforeItsRenameLeavesTheOldFile) {
  const fs::path file = temp.path / "ui.json";
  ASSERT_TRUE(write_profile_file(file, "old"));
  // Returning false from the hook makes the write give up before the rename and report failure.
  detail::before_profile_rename = [](const fs::path&) { return false; };
  EXPECT_FALSE(write_profile_file(file, "new and longer"));
  EXPECT_EQ(read_file(file), "old");
  detail::before_profile_rename = nullptr;

  // A process killed at that moment, for real.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child sets its own copy of the hook, so the parent's stays clear for the last write.
    // SIGKILL cannot be caught, so no cleanup code runs in the child.
    detail::before_profile_rename = [](const fs::path&) {
      ::raise(SIGKILL);
      return true;
    };
    // If the hook did not run, the child would reach _exit(0) and the WIFSIGNALED check would
    // fail. _exit also keeps the child from running the test program's exit handlers.
    write_profile_file(file, "never renamed");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_file(file), "old");

  // Whatever the killed process left in the folder must not stop a later write.
  ASSERT_TRUE(write_profile_file(file, "new"));
  EXPECT_EQ(read_file(file), "new");
}

}  // namespace
}  // namespace quorvel::ui
