// Spelling: the word list from its files, the words of a text, the known-word test, suggestions, and
// the spelling rows (check a range, the user's words, Change and Change All, related words).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/spelling/handlers.hpp"
#include "engine/cmd/spelling/spell_checker.hpp"
#include "engine/cmd/spelling/word_list.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::testing {
namespace spelling_commands_test {

using spelling::WordList;

// Word files held in memory by path; a missing path reads as none.
class MemorySource final : public spelling::WordSource {
 public:
  explicit MemorySource(std::map<std::string, std::string> files) : files_(std::move(files)) {}
  // Absence is told apart from an empty file: a path that is not in the map gives nullopt, a file
  // without text gives an empty string.
  std::optional<std::string> read(std::string_view path) const override {
    const auto it = files_.find(std::string(path));
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> files_;
};

// These paths must match the ones load_word_list asks for, since MemorySource finds a file by its
// exact path.
constexpr const char* WORDS = "/usr/share/dict/words";
constexpr const char* AMERICAN = "/usr/share/dict/american-english";
constexpr const char* BRITISH = "/usr/share/dict/british-english";

WordList list_of(std::string_view text) { return spelling::word_list_from_text(text); }

// A small list for the checker and the commands.
const WordList& fixture_list() {
  // Built on first use and kept for the whole run, so the references that tests hold stay valid.
  // The expected suggestions and related words depend on exactly these entries: adding "ted", for
  // example, would change what "teh" suggests.
  static const WordList list = list_of(
      "the\nten\ntea\ntech\ncat\ncats\ncatch\ncater\ncatalog\ncattle\nmake\nbox\ncity\ntie\nball\nParis\nrun\n"
      "runner\nrunnier\nrunning\nrunny\nrunt\nhello\nword\nwords\nrock\nit's\nquoted\n");
  return list;
}

// Gives the result's JSON as text on success and the error message on failure, so one string
// comparison covers both outcomes.
std::string j(const CommandResult& r) { return outcome(r); }

// ASSERT_TRUE returns from this helper alone. The test that called it is marked failed but carries
// on with its next line.
void type(Engine& engine, std::string_view a1, std::string_view input) {
  ASSERT_TRUE(run_command(engine, "cell.set", Json{{"cell", a1}, {"input", input}}).ok()) << a1;
}

// The marker string keeps a number 12 from passing for the text "12", which the Change tests rely
// on.
std::string text_at(const Engine& engine, std::string_view a1) {
  const core::Value v = value_of(engine, a1);
  return v.is_text() ? v.as_text() : "(not text)";
}

// Files are not merged: once the words file reads, "favor" from the american file stays unknown. A
// file that is not valid UTF-8 counts as one that does not read, so the next path is tried.
TEST(SpellingWordList, FirstFileThatReadsIsTheOnlyOne) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> files;
    std::vector<std::string> known, unknown;
  };
  const std::vector<Case> cases = {
      {"british only", {{BRITISH, "colour\n"}}, {"colour"}, {"color"}},
      {"words lacks what american has", {{WORDS, "color\n"}, {AMERICAN, "color\nfavor\n"}}, {"color"}, {"favor"}},
      {"invalid UTF-8 is passed over", {{WORDS, "bad\xFF\n"}, {AMERICAN, "good\n"}}, {"good"}, {"bad"}},
      {"CRLF ends lines", {{AMERICAN, "Paris\r\nword\r\n  spaced \r\n"}}, {"paris", "word", "spaced"},
       {"Paris", "paris\r"}},
      {"last line without a line feed", {{WORDS, "one\ntwo"}}, {"one", "two"}, {""}},
  };
  for (const Case& c : cases) {
    const WordList list = spelling::load_word_list(MemorySource(c.files));
    for (const std::string& w : c.known) EXPECT_TRUE(list.contains(w)) << c.name << ": " << w;
    // The unknown words also pin how entries are stored: "Paris" is absent because entries are
    // lower-cased, "paris\r" because the carriage return is dropped, and "" because the end of the
    // text adds no empty last line.
    for (const std::string& w : c.unknown) EXPECT_FALSE(list.contains(w)) << c.name << ": " << w;
  }
  EXPECT_TRUE(spelling::load_word_list(MemorySource({})).empty());
  // A lone \xC3 opens a two-byte sequence that never ends, so the sole file is passed over and
  // nothing is left to load.
  EXPECT_TRUE(spelling::load_word_list(MemorySource(std::map<std::string, std::string>{{WORDS, "\xC3"}})).empty());
  // CRLF and LF give the same entries.
  const WordList lf = list_of("Paris\nword\n"), crlf = list_of("Paris\r\nword\r\n");
  // Copying into ordered sets compares the entries alone, whatever order the two lists iterate in.
  EXPECT_EQ(std::set<std::string>(lf.begin(), lf.end()), std::set<std::string>(crlf.begin(), crlf.end()));
  // Blank lines only: one empty entry, so the list is not empty.
  const WordList blank = list_of("\n\r\n   \n");
  // The three lines are empty once their line ends and spaces are trimmed, and they collapse into
  // a single entry.
  EXPECT_EQ(blank.size(), 1U);
  EXPECT_TRUE(blank.contains(""));
  // Unicode lower-casing of entries.
  EXPECT_TRUE(list_of("\xC3\x89T\xC3\x89\n").contains("\xC3\xA9t\xC3\xA9"));
}

TEST(SpellingWordList, TakesTwoMillionLines) {
  std::string text;
  // Two bytes for each "a" line and room for the two closing lines, so the text is built without
  // growing again.
  text.reserve(2 * spelling::WORD_FILE_MAX_LINES + 16);
  // The loop writes one line less than the limit, which makes "last" the final line that counts
  // and "beyond" the first one past it. With a limit of 3 it would write two "a" lines and "last"
  // would be the third.
  for (std::size_t i = 0; i + 1 < spelling::WORD_FILE_MAX_LINES; ++i) text += "a\n";
  text += "last\nbeyond\n";
  const WordList list = list_of(text);
  EXPECT_TRUE(list.contains("last"));
  EXPECT_FALSE(list.contains("beyond"));
}

TEST(SpellingWordList, SystemSourceReadsRegularFilesWithinTheLimitOnly) {
  // The process id keeps test runs that happen at the same time out of each other's directory.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quorvel_words_" + std::to_string(::getpid()));
  // Leftovers of an earlier run with the same id have to go first, because mkfifo and
  // create_symlink fail on a name that exists.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string plain = (dir / "plain").string(), link = (dir / "link").string(), fifo = (dir / "fifo").string(),
                    large = (dir / "large").string();
  std::ofstream(plain) << "word\n";
  std::filesystem::create_symlink(plain, link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  {
    const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Extending the empty file sets its size to one byte over the limit without writing that much
    // data.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(spelling::WORD_FILE_MAX_BYTES + 1)), 0);  // sparse
    ::close(fd);
  }
  const spelling::WordSource& source = spelling::system_word_source();
  EXPECT_EQ(source.read(plain), std::optional<std::string>("word\n"));
  EXPECT_EQ(source.read(link), std::optional<std::string>("word\n"));  // a link to a regular file
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a source
  // that simply opened it would hang the test.
  EXPECT_FALSE(source.read(fifo).has_value());                        // refused without blocking
  EXPECT_FALSE(source.read(dir.string()).has_value());
  EXPECT_FALSE(source.read(large).has_value());
  EXPECT_FALSE(source.read((dir / "missing").string()).has_value());
  std::filesystem::remove_all(dir);
}

TEST(SpellingWordList, TheSystemListKnowsCommonForms) {
  const WordList& list = spelling::word_list();
  // The check is fatal because the lookups below mean nothing against an empty list.
  ASSERT_FALSE(list.empty()) << "no word list under /usr/share/dict (scripts/install-deps.sh installs wamerican)";
  EXPECT_EQ(&list, &spelling::word_list());  // built once
  for (std::string_view w : {"making", "cities", "boxes", "the", "Hello"}) {
    EXPECT_TRUE(spelling::is_known_word(list, w, {})) << w;
  }
  EXPECT_FALSE(spelling::is_known_word(list, "recieve", {}));
  // "Receive" leads because it exchanges two neighbouring letters, while "Relieve" replaces the c.
  // Both take the capital of the word asked about.
  EXPECT_EQ(spelling::suggest_corrections(list, "Recieve"), (std::vector<std::string>{"Receive", "Relieve"}));
}

// Single letters are dropped, which is why "e-mail" gives only "mail" and "e.g." gives nothing.
// Words all in capitals are passed over unless they hold an apostrophe, so NASA goes and DON'T
// stays. Apostrophes count inside a word but are stripped from its ends.
TEST(SpellingWords, CutsAtNonLettersAndPassesOverWhatIsNotChecked) {
  using Words = std::vector<std::string_view>;
  // A word with a non-ASCII letter is skipped whole, not cut into pieces: "naïve" yields neither
  // "na" nor "ve". An invalid byte such as \xFF separates words instead. The literal for "Straße"
  // is split in two because a hex escape would otherwise swallow the e that follows it.
  const std::vector<std::pair<std::string, Words>> cases = {
      {"e-mail", {"mail"}},
      {"abc123def", {"abc", "def"}},
      {"snake_case", {"snake", "case"}},
      {"'tis'", {"tis"}},
      {"don't rock'n'roll", {"don't", "rock'n'roll"}},
      {"I am a cat", {"am", "cat"}},
      {"NASA DON'T", {"DON'T"}},
      {"na\xC3\xAFve Stra\xC3\x9F" "e ok", {"ok"}},
      {"e.g.", {}},
      {"it's 'quoted' Hello,", {"it's", "quoted", "Hello"}},
      {"don\xE2\x80\x99t", {"don"}},  // the typographic apostrophe separates
      {"teh teh", {"teh", "teh"}},
      {"''", {}},
      {"bad\xFFutf", {"bad", "utf"}},
  };
  // The expected views compare by content and in order, and repeated words stay repeated, so "teh
  // teh" must give two entries.
  for (const auto& [text, expected] : cases) EXPECT_EQ(spelling::spelling_words(text), expected) << text;
}

// A word passes if the list has it, if the user's words have it in any ASCII case, or if taking
// off a suffix leads to a listed word.
TEST(SpellingKnownWords, ListUserWordsAndSuffixRules) {
  const WordList& list = fixture_list();
  const std::vector<std::string> user = {"Zorblat"};
  struct Case {
    std::string_view word;
    bool known;
  };
  // The fixture has "make" but not "making", so that word passes by dropping "ing" and restoring
  // the e; "cities" turns "ies" back into the y of "city". The rules accept some misspellings too,
  // such as "makeing" and "boxly". User words get no suffix rules, so "zorblats" fails although
  // "Zorblat" is known.
  const std::vector<Case> cases = {
      {"the", true},     {"The", true},      {"Paris", true},    {"paris", true},   {"making", true},
      {"boxes", true},   {"cities", true},   {"ties", true},     {"balls", true},   {"runners", true},
      {"zorblat", true}, {"ZorBlat", true},  {"zorblats", false}, {"teh", false},   {"cityies", false},
      {"tech's", true},  {"makeing", true},  {"bes", false},     {"words", true},   {"boxly", true},
  };
  for (const Case& c : cases) EXPECT_EQ(spelling::is_known_word(list, c.word, user), c.known) << c.word;
  // A stem of two letters skips that suffix only: "es" then reaches "be" no more than "s" does.
  EXPECT_FALSE(spelling::is_known_word(list_of("be\n"), "bes", {}));
  // "beds" leaves a stem of three letters, the shortest that the suffix rule takes.
  EXPECT_TRUE(spelling::is_known_word(list_of("bed\n"), "beds", {}));
}

TEST(SpellingSuggestions, OneEditAwayInOrder) {
  const WordList& list = fixture_list();
  using List = std::vector<std::string>;
  // Likeliest edit first (two letters exchanged, one replaced, one missing, one too many), those
  // that change the first letter last; alphabetical among equals.
  EXPECT_EQ(spelling::suggest_corrections(list, "teh"), (List{"the", "tea", "ten", "tech"}));
  // The search ignores the capital and then puts it back on each suggestion, so the order is the
  // same as for "teh".
  EXPECT_EQ(spelling::suggest_corrections(list, "Teh"), (List{"The", "Tea", "Ten", "Tech"}));
  // The one-edit words of the system list for teh: alphabetical order would cut the at six.
  const WordList system_like = list_of("eh\neth\nmeh\ntea\ntech\nted\ntee\ntel\nten\ntet\ntex\nth\nthe\n");
  // Thirteen entries compete for six places. The exchange comes first and five replacements in
  // alphabetical order fill the rest; "tet" and "tex" would be next, then "tech" and "th", and
  // last the words that change the first letter.
  EXPECT_EQ(spelling::suggest_corrections(system_like, "teh"), (List{"the", "tea", "ted", "tee", "tel", "ten"}));
  // A changed first letter comes after every edit that keeps it, whatever the edit.
  EXPECT_EQ(spelling::suggest_corrections(list_of("eth\nmeh\nth\ntech\n"), "teh"), (List{"tech", "th", "eth", "meh"}));
  EXPECT_EQ(spelling::suggest_corrections(list, "balll"), (List{"ball"}));  // two edits reach it, listed once
  EXPECT_EQ(spelling::suggest_corrections(list, "qqqqq"), List{});
  // More than six: the first six in order.
  EXPECT_EQ(spelling::suggest_corrections(list_of("ab\nac\nad\nae\naf\nag\nah\n"), "aa"),
            (List{"ab", "ac", "ad", "ae", "af", "ag"}));
  // 64 letters still get candidates, 65 none.
  const std::string long_word(63, 'q');
  const WordList longs = list_of(long_word + "\n");
  // The word asked about has 64 letters, and dropping its z reaches the 63-letter entry.
  EXPECT_EQ(spelling::suggest_corrections(longs, long_word + "z"), List{long_word});
  EXPECT_EQ(spelling::suggest_corrections(longs, long_word + "zz"), List{});
  EXPECT_EQ(spelling::suggest_corrections(WordList(), "teh"), List{});
}

TEST(SpellingCommands, FourRowsThirteenthModule) {
  const std::vector<CommandSpec> rows = spelling_commands();
  ASSERT_EQ(rows.size(), 4U);
  const std::vector<std::string> ids = {"review.spelling", "review.addToDictionary", "review.changeSpelling",
                                        "review.thesaurus"};
  const std::vector<std::string> labels = {"Spelling", "Add to Dictionary", "Change", "Thesaurus"};
  // One character for each row, in the order of `ids`. Adding to the dictionary changes state but
  // can't be undone, since its words live in the preferences; a spelling change does both.
  const std::string recorded = "0110", undoable = "0010";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, ids[i]);
    EXPECT_EQ(rows[i].label, labels[i]);
    EXPECT_EQ(rows[i].changes_state, recorded[i] == '1') << ids[i];
    EXPECT_EQ(rows[i].undoable, undoable[i] == '1') << ids[i];
    // Rows 1 and 2 act on a word that has to be supplied, and they have no menu entry of their
    // own.
    EXPECT_EQ(rows[i].menu.empty(), i == 1 || i == 2) << ids[i];
    EXPECT_EQ(rows[i].shortcut.has_value(), i == 0) << ids[i];
  }
  EXPECT_EQ(rows[0].shortcut, std::optional<std::string_view>("F7"));
  EXPECT_EQ(rows[0].params, "{range?, sheet?} \xE2\x86\x92 misspelled words with cells and suggestions");
  EXPECT_EQ(rows[2].params, "{cell, word, to, all?: bool}");
  EXPECT_EQ(rows[3].params, "{word} \xE2\x86\x92 related words (words sharing the stem in the dictionary)");

  const CommandRegistry& registry = command_registry();
  // The position is summed from the modules ahead of this one instead of being written as a
  // number, so a row added to any of them shifts the expected place along. A new module registered
  // ahead of spelling has to join the list below.
  std::size_t before = 0;
  for (auto module : {file_commands, edit_commands, format_commands, sheet_commands, insert_commands, data_commands,
                      formulas_commands, review_commands, view_page_layout_commands, inspect_commands,
                      insert_chart_design_commands, view_window_commands, insert_table_tool_commands,
                      data_import_commands, automate_commands, insert_checkbox_commands, view_theme_part_commands,
                      format_home_commands, formulas_library_commands, draw_commands}) {
    before += module().size();
  }
  // Fatal, because the loop below would read past the end of a shorter registry. It asks for at
  // least this many rows, which leaves room for modules that come later.
  ASSERT_GE(registry.size(), before + rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(registry[before + i].id, ids[i]);

  Engine none;
  EXPECT_EQ(j(run(none, "review.spelling")), "command `review.spelling` is not available right now: no workbook open");
}

// B1 is typed before A1, yet A1 is reported first: issues follow the sheet row by row, not the
// order of entry. The number in A2 and the formula in C1 add nothing, and C3 holds only words that
// are passed over.
TEST(SpellingCheck, ConstantTextCellsInOrderWithSuggestions) {
  const WordList& list = fixture_list();
  Engine engine = engine_with_blank_book();
  type(engine, "B1", "teh cat");
  type(engine, "A1", "Teh");
  type(engine, "C1", "=\"teh\"");     // a formula's result is never checked
  type(engine, "A2", "12");
  type(engine, "B2", "teh and teh");  // twice in one cell: two issues
  type(engine, "C3", "NASA naïve");
  // "and" is missing from the fixture list, so it is reported too, with an empty suggestion list
  // because no entry is one edit away.
  EXPECT_EQ(j(spelling::spelling_with_list(engine, Json::object(), list)),
            R"({"done":false,"issues":[{"cell":"A1","suggestions":["The","Tea","Ten","Tech"],"word":"Teh"},)"
            R"({"cell":"B1","suggestions":["the","tea","ten","tech"],"word":"teh"},)"
            R"({"cell":"B2","suggestions":["the","tea","ten","tech"],"word":"teh"},)"
            R"({"cell":"B2","suggestions":[],"word":"and"},)"
            R"({"cell":"B2","suggestions":["the","tea","ten","tech"],"word":"teh"}]})");
  // The first of several ranges only; a range that is not text is ignored.
  EXPECT_EQ(j(spelling::spelling_with_list(engine, Json{{"range", "B2:C3,A1"}}, list)).find("\"A1\""),
            std::string::npos);
  // With the bad range ignored the whole sheet is checked, so A1 turns up again.
  EXPECT_NE(j(spelling::spelling_with_list(engine, Json{{"range", 7}}, list)).find("\"A1\""), std::string::npos);
  // The user's words count on the next check.
  engine.prefs.user_dictionary = {"TEH", "and"};
  // One entry "TEH" covers both "Teh" and "teh", because user words match without regard to ASCII
  // case. `done` turns true once no issue is left.
  EXPECT_EQ(j(spelling::spelling_with_list(engine, Json::object(), list)), R"({"done":true,"issues":[]})");
  // Errors of the resolvers, unchanged.
  EXPECT_EQ(j(spelling::spelling_with_list(engine, Json{{"sheet", "Nope"}}, list)),
            "invalid parameters for `sheet`: no sheet named `Nope`");
  EXPECT_EQ(j(spelling::spelling_with_list(engine, Json{{"sheet", 4}}, list)),
            "invalid parameters for `sheet`: no such sheet");
  // No word list: the message comes first, whatever else is wrong.
  EXPECT_EQ(j(spelling::spelling_with_list(engine, Json{{"sheet", "Nope"}}, WordList())),
            std::string(spelling::NO_DICTIONARY));
  // A list of blank lines alone knows no word.
  engine.prefs.user_dictionary.clear();
  // The list holds one empty entry, so it doesn't count as missing and the check runs instead of
  // returning NO_DICTIONARY. The user's words were cleared first, as they would still be accepted.
  const Json all_wrong = spelling::spelling_with_list(engine, Json::object(), list_of("\n")).value();
  EXPECT_EQ(all_wrong["issues"].size(), 6U);  // Teh, teh, cat, teh, and, teh

  Engine blank = engine_with_blank_book();
  EXPECT_EQ(j(spelling::spelling_with_list(blank, Json::object(), list)), R"({"done":true,"issues":[]})");
}

TEST(SpellingCheck, StopsAfterTheCellThatReachesFiveHundred) {
  const WordList& list = fixture_list();
  Engine engine = engine_with_blank_book();
  // Writing the cells straight into the model fills 400 rows in one step, without running a
  // command for each.
  prepare(engine, [](model::Workbook& wb) {
    model::Sheet* s = model::sheet_mut(wb, 0);
    for (std::uint32_t r = 0; r < 400; ++r) {
      model::Cell c;
      c.value = core::text_value("qqq rrr sss");
      model::set_cell(*s, r, 0, c);
    }
  });
  const Json out = spelling::spelling_with_list(engine, Json::object(), list).value();
  // The limit is tested between cells, so a cell's issues are never split. After 166 cells there
  // are 498 issues and the scan goes on; the next cell brings 501 and ends it, at row index 166,
  // which is A167.
  EXPECT_EQ(out["issues"].size(), 501U);  // 167 cells of three
  EXPECT_EQ(out["issues"].back()["cell"], "A167");
  // Rows 168 to 400 were not looked at, and `done` stays false because issues remain.
  EXPECT_EQ(out["done"], false);
}

TEST(SpellingDictionary, AddsOnceIgnoringAsciiCase) {
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(j(run(engine, "review.addToDictionary", R"({"word":"Zorblat"})")), "null");
  EXPECT_EQ(j(run(engine, "review.addToDictionary", R"({"word":"ZORBLAT"})")), "null");
  EXPECT_EQ(j(run(engine, "review.addToDictionary", R"({"word":" spaced "})")), "null");
  // The first spelling is the one kept, and adding it again in capitals succeeds without a second
  // entry. Spaces around a word are stored as given.
  EXPECT_EQ(engine.prefs.user_dictionary, (std::vector<std::string>{"Zorblat", " spaced "}));
  EXPECT_EQ(j(run(engine, "review.addToDictionary", R"({"word":3})")),
            "invalid parameters for `review.addToDictionary`: missing `word`");
  // The three accepted calls are logged, including the repeat that added nothing; the refused one
  // is not.
  EXPECT_EQ(engine.action_log.size(), 3U);
  // The words belong to the preferences, not to the workbook, so its undo list stays empty.
  EXPECT_TRUE(engine.books[engine.active].undo.empty());
  type(engine, "A1", "zorblat zorblats");
  const Json out = spelling::spelling_with_list(engine, Json::object(), fixture_list()).value();
  ASSERT_EQ(out["issues"].size(), 1U);
  // "zorblat" passes through the user's words, but its plural doesn't, as suffixes are tried
  // against the word list alone.
  EXPECT_EQ(out["issues"][0]["word"], "zorblats");
}

TEST(SpellingChange, WholeWordsInConstantTextCellsKeptAsText) {
  Engine engine = engine_with_blank_book();
  type(engine, "A1", "teh teh");
  type(engine, "A2", "tehran teh, Teh");
  type(engine, "A3", "=\"teh\"");
  type(engine, "B1", "one");
  type(engine, "B2", "teh");
  // Taken after the typing, so the counts below measure the Change commands alone.
  const std::size_t steps = engine.books[engine.active].undo.size();

  // Without `all` a call replaces just the first occurrence in the cell, which is why A1 still
  // ends in "teh".
  EXPECT_EQ(j(run(engine, "review.changeSpelling", R"({"cell":"A1","word":"teh","to":"the"})")), R"({"replaced":1})");
  EXPECT_EQ(text_at(engine, "A1"), "the teh");
  // The new text stays text: neither a number nor a formula.
  EXPECT_EQ(j(run(engine, "review.changeSpelling", R"({"cell":"B1","word":"one","to":"12"})")), R"({"replaced":1})");
  EXPECT_EQ(text_at(engine, "B1"), "12");
  EXPECT_EQ(j(run(engine, "review.changeSpelling", R"({"cell":"B2","word":"teh","to":"=1+1"})")), R"({"replaced":1})");
  // Row 1, column 1 is B2, counted from zero. Had the new text been entered like typed input,
  // "=1+1" would have become a formula here.
  EXPECT_EQ(model::get_cell(model_of(engine).sheets[0]->cells, 1, 1)->formula, nullptr);
  EXPECT_EQ(text_at(engine, "B2"), "=1+1");
  EXPECT_EQ(engine.books[engine.active].undo.size(), steps + 3);

  // Change All: every whole occurrence, matching case, in the active sheet's constant text cells.
  EXPECT_EQ(j(run(engine, "review.changeSpelling", R"({"word":"teh","to":"the","all":true})")), R"({"replaced":2})");
  // The two replacements are the "teh" left in A1 and the one before the comma in A2. "tehran" is
  // not a whole match, "Teh" differs in case, and A3 is a formula.
  EXPECT_EQ(text_at(engine, "A1"), "the the");
  EXPECT_EQ(text_at(engine, "A2"), "tehran the, Teh");
  EXPECT_EQ(formula_at(engine, "A3"), "=\"teh\"");
  EXPECT_EQ(engine.books[engine.active].undo.size(), steps + 4);  // one step for the whole sheet
  // A single undo must bring back both cells, which shows that the sheet-wide change was recorded
  // as one step.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(text_at(engine, "A1"), "the teh");
  EXPECT_EQ(text_at(engine, "A2"), "tehran teh, Teh");

  // Nothing to change: no edit and no undo step.
  const auto before = engine.books[engine.active].model;
  const std::size_t now = engine.books[engine.active].undo.size();
  EXPECT_EQ(j(run(engine, "review.changeSpelling", R"({"cell":"Z9","word":"teh","to":"the"})")), R"({"replaced":0})");
  // "tehr" is only the start of "tehran", so it matches no whole word. Finding nothing is a
  // success with a count of 0.
  EXPECT_EQ(j(run(engine, "review.changeSpelling", R"({"cell":"A2","word":"tehr","to":"the"})")), R"({"replaced":0})");
  EXPECT_EQ(engine.books[engine.active].model, before);
  EXPECT_EQ(engine.books[engine.active].undo.size(), now);

  // The word replaced by nothing: a cell that held only it is emptied.
  type(engine, "C1", "teh");
  EXPECT_EQ(j(run(engine, "review.changeSpelling", R"({"cell":"C1","word":"teh","to":""})")), R"({"replaced":1})");
  // The cell must become truly empty, not hold a text of length zero.
  EXPECT_TRUE(value_of(engine, "C1").is_empty());
}

TEST(SpellingChange, RefusalsChangeNothing) {
  Engine engine = engine_with_blank_book();
  type(engine, "A1", "teh");
  const auto before = engine.books[engine.active].model;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"cell":"A1","to":"the"})", "invalid parameters for `review.changeSpelling`: missing `word`"},
      {R"({"cell":"A1","word":"teh"})", "invalid parameters for `review.changeSpelling`: missing `to`"},
      {R"({"word":"teh","to":"the","all":"true"})", "invalid parameters for `review.changeSpelling`: missing `cell`"},
      {R"({"word":"teh","to":"the"})", "invalid parameters for `review.changeSpelling`: missing `cell`"},
  };
  // In the third case `all` is the string "true" and not a boolean, so it counts as absent and a
  // cell is required, just as in the fourth.
  for (const auto& [params, error] : cases) {
    EXPECT_EQ(j(run(engine, "review.changeSpelling", params)), error) << params;
    EXPECT_EQ(engine.books[engine.active].model, before) << params;
  }
  // A protected sheet refuses the change of a locked cell.
  ASSERT_TRUE(run(engine, "review.protectSheet", "{}").ok());
  EXPECT_EQ(j(run(engine, "review.changeSpelling", R"({"word":"teh","to":"the","all":true})")),
            "The cell or chart you're trying to change is on a protected sheet.");
  // The text is compared here instead of the model pointer, because `before` was taken ahead of
  // the sheet's protection.
  EXPECT_EQ(text_at(engine, "A1"), "teh");
}

// The stem is the word less its last two letters, but at least three letters long: "runny" gives
// "run", and "cat" stays whole. The word itself is left out of the answer, and results come in
// alphabetical order.
TEST(SpellingThesaurus, WordsSharingTheStem) {
  using Words = std::vector<std::string>;
  auto related = [](const WordList& list, std::string_view w) { return spelling::related_words(list, w).get<Words>(); };
  const WordList& list = fixture_list();
  EXPECT_EQ(related(list, "cat"), (Words{"catalog", "catch", "cater", "cats", "cattle"}) );
  EXPECT_EQ(related(list, "Running"), (Words{"runnier"}));  // stem "runni", at most 11 bytes
  EXPECT_EQ(related(list, "runny"), (Words{"run", "runner", "runnier", "running", "runt"}));  // stem "run"
  // Two letters are too few for a stem, so the answer is empty.
  EXPECT_EQ(related(list, "ab"), Words{});
  EXPECT_EQ(related(WordList(), "cat"), Words{});
  std::string many;
  // Makes 25 words, "doga" to "dogy", more than the 20 that are returned; t is the twentieth
  // letter, so "dogt" comes last.
  for (char c = 'a'; c <= 'y'; ++c) many += std::string("dog") + c + "\n";
  const Words first = related(list_of(many), "dog");
  ASSERT_EQ(first.size(), 20U);
  EXPECT_EQ(first.front(), "doga");
  EXPECT_EQ(first.back(), "dogt");
  Engine engine = engine_with_blank_book();
  // A word that is not text gives an empty list here, whereas review.addToDictionary reports it as
  // missing.
  EXPECT_EQ(j(run(engine, "review.thesaurus", R"({"word":5})")), "[]");  // no word is no error
}

}  // namespace spelling_commands_test
}  // namespace quorvel::engine::testing
