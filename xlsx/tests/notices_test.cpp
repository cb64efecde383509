/*
 * Tests the list of import notices and the wording of file errors. The list must drop repeats,
 * keep the order of arrival and stop growing at 1000 texts, whichever of the two push functions
 * adds them. The error texts are checked both as a returned string and as text appended to a sink.
 */
#include "xlsx/notices.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::xlsx {
namespace {

TEST(ImportWarnings, KeepsFirstThousandDistinctTextsInOrder) {
  ImportWarnings w;
  push_warning(w, "a");
  push_warning_str(w, "a");
  push_warning(w, "A");   // letter case makes a different notice
  push_warning(w, "a ");  // so does a trailing space
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0], "a");
  EXPECT_EQ(w[1], "A");
  EXPECT_EQ(w[2], "a ");

  // Runs from 3 to 999, adding 997 texts to the three above to reach exactly 1000.
  for (int i = 3; i < 1000; ++i) push_warning(w, std::to_string(i) + "n");
  ASSERT_EQ(w.size(), 1000u);
  push_warning(w, "a");           // a repeat after many others still changes nothing
  push_warning(w, "one too many");
  push_warning_str(w, "and another");
  EXPECT_EQ(w.size(), 1000u);
  EXPECT_EQ(w.entries().back(), "999n");
}

TEST(FileError, DisplayTexts) {
  struct Case {
    FileError error;
    const char* text;
  } cases[] = {
      {{FileError::Zip, "invalid Zip archive: x"}, "the file is not a valid zip package: invalid Zip archive: x"},
      {{FileError::Xml, "xl/workbook.xml: bad"}, "the file contains invalid XML: xl/workbook.xml: bad"},
      {{FileError::Invalid, "no workbook part"}, "the file is not a valid spreadsheet: no workbook part"},
      {{FileError::TooLarge, ""}, "the file is too large: "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_error_text(c.error), c.text);
    std::string sink = "skipped x: ";
    // The sink already holds text, which must stay in front of the message.
    display_file_error(c.error, sink);
    EXPECT_EQ(sink, std::string("skipped x: ") + c.text);
  }
}

}  // namespace
}  // namespace quorvel::xlsx
