/*
 * Runs a table of labels through platform_chords twice, once for each value of its last argument.
 * With false, the Mac's modifier signs and the word Cmd must come out as named keys joined by plus
 * signs; with true, the text must come back unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/platform/chord_text.hpp"

namespace quorvel::ui::platform::chord_text_test {
namespace {

TEST(PlatformChords, SignsBecomeNamedKeysOffTheMac) {
  struct Case {
    std::string_view text, linux_form;
  };
  const Case cases[] = {
      {"Bold (\xE2\x8C\x98" "B)", "Bold (Ctrl+B)"},
      {"Undo (\xE2\x8C\x98Z)", "Undo (Ctrl+Z)"},
      {"AutoSum (\xE2\x8C\x98\xE2\x87\xA7T)", "AutoSum (Ctrl+Shift+T)"},
      {"Search commands (\xE2\x8C\x98\xE2\x87\xA7Space)", "Search commands (Ctrl+Shift+Space)"},
      {"\xE2\x87\xA7\xE2\x8C\xA5\xE2\x8C\x98V", "Ctrl+Alt+Shift+V"},  // always Ctrl, Alt, Shift
      {"\xE2\x8C\x83\xE2\x87\xA7" "F3", "Ctrl+Shift+F3"},
      {"Cmd+Shift+X", "Ctrl+Shift+X"},
      {"Negrita (\xE2\x8C\x98" "B)", "Negrita (Ctrl+B)"},  // a translation keeps the sign
      {"Ctrl+9", "Ctrl+9"},
      {"Wrap Text", "Wrap Text"},
      {"", ""},
  };
  // One string serves every call, so text left over from one label would show up in the next
  // label's result.
  std::string scratch;
  for (const Case& c : cases) {
    EXPECT_EQ(platform_chords(c.text, scratch, false), c.linux_form) << c.text;
    EXPECT_EQ(platform_chords(c.text, scratch, true), c.text) << "the Mac keeps its signs";
  }
  // A text without a chord is handed back as it is, not copied.
  const std::string_view plain = "Merge & Center";
  // Compares addresses, since a copy with equal text would pass a comparison of contents.
  EXPECT_EQ(platform_chords(plain, scratch, false).data(), plain.data());
#if !defined(__APPLE__)
  // Without the third argument the platform built for decides, so this holds only off Apple.
  EXPECT_EQ(platform_chords("Redo (\xE2\x8C\x98Y)", scratch), "Redo (Ctrl+Y)");
#endif
}

}  // namespace
}  // namespace quorvel::ui::platform::chord_text_test
