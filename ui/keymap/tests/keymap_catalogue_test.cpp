// The key map and the catalogue's shortcut texts: a command the map binds shows a chord that runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <set>
#include <tuple>

#include "engine/catalogue.hpp"
#include "ui/keymap/keymap.hpp"
#include "ui/ui_commands.hpp"

namespace quorvel::ui::keymap {
namespace {

// Holds three accounts of the same bindings against each other: the shortcut texts catalogue
// commands display, the chords written in command rows, and the list `command_chords` returns. A
// displayed text is read by the local parser and a row's text by `parse_row_chord`; both are then
// looked up in that list. Commands in the table of known differences are expected to fail the
// lookup, so an outdated entry shows up. A last test checks the list against itself for doubled
// chords.
struct Parsed {
  Key key = Key::Unknown;
  bool ctrl = false, alt = false, shift = false;
};

// The catalogue's display text ("Cmd+Shift+S", "Ctrl+Shift+8", "Cmd+Shift+<") as a chord; Cmd and Ctrl
// are one modifier here, and a shifted symbol names its key with Shift.
std::optional<Parsed> parse_shortcut(std::string_view text) {
  Parsed p;
  std::string_view key;
  while (!text.empty()) {
    // Searching from index 1 lets a part be "+" itself: the first character is never taken as a
    // separator.
    std::size_t plus = text.find('+', 1);
    std::string_view part = text.substr(0, plus);
    text = plus == std::string_view::npos ? std::string_view() : text.substr(plus + 1);
    // A part followed by "+" must be a modifier, even when nothing comes after it. "Ctrl+"
    // therefore ends the loop with an empty key, which no branch below accepts.
    if (!text.empty() || plus != std::string_view::npos) {
      if (part == "Ctrl" || part == "Cmd") p.ctrl = true;
      else if (part == "Alt") p.alt = true;
      else if (part == "Shift") p.shift = true;
      else return std::nullopt;
    } else {
      key = part;
    }
  }
  static const std::map<std::string_view, std::pair<Key, bool>> symbols = {
      {"-", {Key::Minus, false}},    {"=", {Key::Equals, false}}, {"<", {Key::Comma, true}},
      {">", {Key::Period, true}},    {"%", {Key::Num5, true}},    {"`", {Key::Backquote, false}},
      {"Space", {Key::Space, false}}, {"Tab", {Key::Tab, false}},  {"Enter", {Key::Enter, false}},
      {"Escape", {Key::Escape, false}}, {"Delete", {Key::Delete, false}}, {"PageUp", {Key::PageUp, false}},
      {"PageDown", {Key::PageDown, false}}, {"Left", {Key::ArrowLeft, false}}, {"Right", {Key::ArrowRight, false}},
      {"Up", {Key::ArrowUp, false}},  {"Down", {Key::ArrowDown, false}}};
  if (auto it = symbols.find(key); it != symbols.end()) {
    p.key = it->second.first;
    if (it->second.second && !p.shift) return std::nullopt;  // "<" is typed with Shift
  } else if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') {
    // Relies on the letters being consecutive in `Key`: "C" gives A + 2. The digits below need the
    // same from Num0 upwards.
    p.key = Key(int(Key::A) + (key[0] - 'A'));
  } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
    p.key = Key(int(Key::Num0) + (key[0] - '0'));
  } else if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    // A lone "F" never gets here, since the letter branch takes it. "F11" gives 11 and so F1 + 10.
    const int n = std::stoi(std::string(key.substr(1)));
    if (n < 1 || n > 12) return std::nullopt;
    p.key = Key(int(Key::F1) + n - 1);
  } else {
    return std::nullopt;
  }
  return p;
}

TEST(KeymapCatalogue, ShortcutTextsReadAsChords) {
  const auto s = parse_shortcut("Cmd+Shift+<");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->key, Key::Comma);
  EXPECT_TRUE(s->ctrl && s->shift && !s->alt);
  ASSERT_TRUE(parse_shortcut("Shift+F11"));
  EXPECT_EQ(parse_shortcut("Shift+F11")->key, Key::F11);
  ASSERT_TRUE(parse_shortcut("Cmd+-"));
  EXPECT_EQ(parse_shortcut("Cmd+-")->key, Key::Minus);
  EXPECT_FALSE(parse_shortcut("Cmd+<"));
  EXPECT_FALSE(parse_shortcut("Hyper+A"));
}

// The commands whose catalogue text names a chord the map does not bind, each with its reason.
const std::map<std::string_view, std::string_view> KNOWN_DIFFERENCES = {
    // The shortcut text is the other platform's chord; on this one the row's chord is Ctrl+5 alone, and
    // Ctrl+Shift+X stays free.
    {"home.strikethrough", "the catalogue shows the other platform's Cmd+Shift+X; the row's chord is Ctrl+5"},
    {"formulas.calculateNow", "plain F9 is left to the grid's key stage, which runs the command"},
};

TEST(KeymapCatalogue, EveryMappedCommandShowsAChordThatRunsIt) {
  // Chords with parameters are left out, because the catalogue's text belongs to the bare command.
  // The copies hold string views, so the ids and parameter texts must outlive the vector the loop
  // walks.
  std::map<std::string_view, std::vector<CommandChord>> by_command;
  for (const CommandChord& c : command_chords())
    if (c.params == "{}") by_command[c.command].push_back(c);
  ASSERT_FALSE(by_command.empty());
  int compared = 0;
  for (const auto& [id, chords] : by_command) {
    const engine::CommandSpec* command = engine::find_command(id);
    // Ids without a catalogue entry, and entries without a shortcut text, have nothing to compare.
    if (!command || !command->shortcut) continue;
    const std::optional<Parsed> shown = parse_shortcut(*command->shortcut);
    ASSERT_TRUE(shown) << id << ": unreadable shortcut text " << *command->shortcut;
    // One matching chord is enough, as a command may have several. The stage is not compared: the
    // displayed text does not tell position from meaning.
    const bool bound = std::any_of(chords.begin(), chords.end(), [&](const CommandChord& c) {
      return c.key == shown->key && c.ctrl == shown->ctrl && c.alt == shown->alt && c.shift == shown->shift;
    });
    ++compared;
    if (KNOWN_DIFFERENCES.contains(id)) {
      EXPECT_FALSE(bound) << id << " now agrees: drop it from the known differences";
      continue;
    }
    EXPECT_TRUE(bound) << id << " shows " << *command->shortcut << ", which the key map does not bind to it";
  }
  // Guards against the skips above quietly emptying the test; known differences count as compared.
  EXPECT_GE(compared, 20);
}

// Every chord a command's row carries is one the map can read, and the map binds it to that command.
TEST(KeymapCatalogue, EveryRowChordIsReadAndBound) {
  std::vector<std::pair<std::string_view, std::string_view>> rows;
  for (const engine::CommandSpec& c : engine::command_registry()) rows.emplace_back(c.id, c.keys);
  for (const UiCommandSpec& c : ui_command_rows()) rows.emplace_back(c.id, c.keys);
  const std::vector<CommandChord> chords = command_chords();
  int count = 0;
  for (const auto& row : rows) {
    const std::string_view id = row.first;
    std::string_view rest = row.second;
    // A row lists its chords separated by single spaces. Each pass cuts one off the front, and the
    // last leaves `rest` empty.
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      const std::string_view text = rest.substr(0, space);
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      const std::optional<RowKeyChord> c = parse_row_chord(text);
      ASSERT_TRUE(c) << id << ": unreadable chord " << text;
      // The stage must match too: a chord written with "Cmd" has to be in stage 3, and one without
      // it in stage 1.
      const bool bound = std::any_of(chords.begin(), chords.end(), [&](const CommandChord& b) {
        return b.command == id && b.key == c->key && b.ctrl == c->ctrl && b.alt == c->alt && b.shift == c->shift &&
               b.stage == (c->by_meaning ? 3 : 1);
      });
      EXPECT_TRUE(bound) << id << " " << text;
      ++count;
    }
  }
  EXPECT_GE(count, 60);
  // Rejected texts: a modifier with no key, an unknown modifier, and a function key beyond F12.
  EXPECT_FALSE(parse_row_chord("Ctrl+"));
  EXPECT_FALSE(parse_row_chord("Hyper+B"));
  EXPECT_FALSE(parse_row_chord("F13"));
  ASSERT_TRUE(parse_row_chord("Cmd+Shift+Backquote"));
  EXPECT_TRUE(parse_row_chord("Cmd+Shift+Backquote")->by_meaning);
}

TEST(KeymapCatalogue, NoChordIsBoundTwiceInAStage) {
  // The stage is part of the identity, so the same key and modifiers may occur once in each stage.
  // The command and its parameters are not, so two rows of one command clash as well.
  std::set<std::tuple<int, int, bool, bool, bool>> seen;
  for (const CommandChord& c : command_chords())
    EXPECT_TRUE(seen.insert({c.stage, int(c.key), c.ctrl, c.alt, c.shift}).second)
        << c.command << " shares its chord with another row";
}

}  // namespace
}  // namespace quorvel::ui::keymap
