/*
 * Opens whole files through read_workbook_file and checks which reader is chosen, what the
 * caller's check is shown, and how passwords, refusals and notices are reported. Some inputs are
 * fixtures from disk, the rest are short byte strings written in the tests. The options steer each
 * open: the check can end it with a text of its own, the password and the decrypt flag decide
 * about encrypted packages, and the named format counts where the content does not settle the
 * reader.
 */
#include "xlsx/read_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx::read_file_test {
namespace {

std::string read_fixture(const std::string& name) {
  std::ifstream in("tests/fixtures/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // A file that cannot be opened leaves the buffer empty, so this one test also catches a wrong
  // working directory.
  EXPECT_FALSE(s.str().empty()) << "fixture " << name << " missing (tests run from the xlsx folder)";
  return s.str();
}

TEST(ReadWorkbookFile, ThePackageDirectoryIsReadOnceAndSharedWithTheCheck) {
  const std::string bytes = read_fixture("plain.xlsx");
  std::size_t checks = 0;
  ReadFileOptions options;
  options.check = [&checks](FileContent& content) -> std::optional<std::string> {
    ++checks;
    // The check asks for the archive itself, which needs the Zip directory. The reader needs it
    // again afterwards, so the count below shows that both used one reading.
    EXPECT_TRUE(content.archive().ok());
    return std::nullopt;
  };
  // The counter runs on across opens, so only the difference over this one open means anything.
  const std::uint64_t before = zip_directory_reads();
  auto read = read_workbook_file("plain.xlsx", bytes, options);
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(zip_directory_reads() - before, 1u);
  EXPECT_EQ(checks, 1u);
  EXPECT_EQ(read->kind, FileKind::Xlsx);
  EXPECT_EQ(read->reader, FileReader::Xlsx);
  EXPECT_FALSE(read->decrypted);
  EXPECT_FALSE(read->workbook.sheets.empty());
}

TEST(ReadWorkbookFile, TheCheckRunsBeforeSniffingAndAgainOnTheDecryptedPackage) {
  const std::string encrypted = read_fixture("octool_agile.xlsx");
  std::vector<std::string> seen;  // the first two bytes of each content the check is shown
  ReadFileOptions options;
  options.password = "secret";
  // Returning no text lets the open continue. D0 CF starts the compound file that wraps an
  // encrypted package and PK starts a Zip archive, so the two entries show both the contents and
  // their order.
  options.check = [&seen](FileContent& content) -> std::optional<std::string> {
    seen.emplace_back(content.bytes().substr(0, 2));
    return std::nullopt;
  };
  auto read = read_workbook_file("b.xlsx", encrypted, options);
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(seen, (std::vector<std::string>{"\xD0\xCF", "PK"}));
  EXPECT_EQ(read->kind, FileKind::EncryptedOoxml);
  EXPECT_TRUE(read->decrypted);

  // A refusal of the check ends the open with its text, on the file and on the decrypted package.
  for (const std::string refused_prefix : {"\xD0\xCF", "PK"}) {
    // The password is still set from above, so the second round gets past the encrypted file and
    // is refused on the decrypted package. The lambda refers to the loop's own string and is
    // replaced before the next open uses it.
    options.check = [&refused_prefix](FileContent& content) -> std::optional<std::string> {
      if (content.bytes().substr(0, 2) == refused_prefix) return std::string("refused");
      return std::nullopt;
    };
    auto refused = read_workbook_file("b.xlsx", encrypted, options);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ReadFileError::Refused);
    EXPECT_EQ(refused.error().text, "refused");
  }
}

TEST(ReadWorkbookFile, EncryptedPackagesWithoutAndWithAWrongPassword) {
  const std::string encrypted = read_fixture("octool_agile.xlsx");
  ReadFileOptions options;
  auto without = read_workbook_file("b.xlsx", encrypted, options);
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(without.error().kind, ReadFileError::PasswordNeeded);
  // Differs from the right password only in the case of one letter. A wrong password is reported
  // as a decryption error, apart from a missing one, so a caller can tell whether to ask for the
  // first time or again.
  options.password = "Secret";
  auto wrong = read_workbook_file("b.xlsx", encrypted, options);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().kind, ReadFileError::Decryption);
  EXPECT_EQ(wrong.error().decryption, EncryptionError::wrong_password());
  // Not decrypting reads it as the name decides: here as text, which it is not.
  options.decrypt = false;
  options.named = NamedFormat::Tsv;
  auto as_named = read_workbook_file("b.tsv", encrypted, options);
  ASSERT_TRUE(as_named.ok()) << as_named.error().text;
  // The kind still tells what the bytes are, while the reader tells how they were read; the wrong
  // password left in the options plays no part.
  EXPECT_EQ(as_named->kind, FileKind::EncryptedOoxml);
  EXPECT_EQ(as_named->reader, FileReader::Csv);
  EXPECT_FALSE(as_named->decrypted);
}

TEST(ReadWorkbookFile, ContentDecidesBeforeTheName) {
  using testing::build_zip;
  // The mimetype entry alone marks this as an ODS file, stored uncompressed so that its text
  // stands in plain bytes.
  const std::string ods = build_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", false}});
  const struct {
    const char* label;
    std::string bytes;
    NamedFormat named;
    std::optional<FileReader> reader;  // none: refused
  } cases[] = {
      {"csv text", "a,1\r\n", NamedFormat::Other, FileReader::Csv},
      {"text named xlsx", "a,1\r\n", NamedFormat::Xlsx, FileReader::Csv},
      {"text named json", "{}", NamedFormat::Json, std::nullopt},
      {"text named xlsb", "a", NamedFormat::Xlsb, std::nullopt},
      {"ods content named csv", ods, NamedFormat::Other, std::nullopt},  // no content.xml: the ODS reader refuses
      {"damaged zip", "PK\x03\x04 garbage", NamedFormat::Other, std::nullopt},
  };
  // Plain text is read as CSV even under an xlsx name, but not when the name says JSON or xlsb.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ReadFileOptions options;
    options.named = c.named;
    auto read = read_workbook_file("x", c.bytes, options);
    ASSERT_EQ(read.ok(), c.reader.has_value()) << (read.ok() ? "" : read.error().text);
    if (read.ok()) EXPECT_EQ(read->reader, *c.reader);
  }
  auto ods_read = read_workbook_file("x.csv", ods, {});
  ASSERT_FALSE(ods_read.ok());
  // The wording depends on the content: ODS bytes are "imported" even under a csv name, while a
  // damaged Zip is "opened".
  EXPECT_EQ(ods_read.error().text.rfind("We can't import 'x.csv': ", 0), 0u) << ods_read.error().text;
  auto damaged = read_workbook_file("d.xlsx", "PK\x03\x04 garbage", {});
  ASSERT_FALSE(damaged.ok());
  EXPECT_EQ(damaged.error().text.rfind("We can't open 'd.xlsx': ", 0), 0u) << damaged.error().text;
}

// Text the user should check before saving over it opens with a notice: bytes that are not UTF-8
// (read as Windows-1252, which the notice names) and a quote that is never closed (the notice names
// the cell that took the rest of the file).
TEST(ReadWorkbookFile, CsvNoticesForTheGuessedEncodingAndAnUnclosedQuote) {
  const std::string cp1252 = "The file is not UTF-8 text, so it was read as Windows-1252 (Western European). Check "
                             "its accented letters and symbols before saving over it.";
  // The literal with the byte order mark is in two pieces because a hex escape would swallow the
  // letters c, a and f that follow. With the mark, a bad byte brings no notice, since the encoding
  // is not guessed. In the unclosed case the quote opens the second field of the second row, hence
  // B2.
  const struct {
    const char* label;
    std::string bytes;
    std::vector<std::string> warnings;
  } cases[] = {
      {"utf-8", "caf\xC3\xA9,1\n", {}},
      {"utf-8 with a mark and a bad byte", "\xEF\xBB\xBF" "caf\xE9,1\n", {}},
      {"windows-1252", "caf\xE9,1\n", {cp1252}},
      {"closed quotes", "a,\"b\nc\"\nd,e\n", {}},
      {"unclosed quote", "a,b\nc,\"d\ne,f\ng,h\n",
       {"A quote in cell B2 is never closed, so everything from there to the end of the file was read into that one "
        "cell. Check the file before saving over it."}},
      {"both", "caf\xE9\n\"x", {cp1252,
        "A quote in cell A2 is never closed, so everything from there to the end of the file was read into that one "
        "cell. Check the file before saving over it."}},
  };
  for (const auto& c : cases) {
    auto read = read_workbook_file("data.csv", c.bytes, {});
    ASSERT_TRUE(read.ok()) << c.label;
    // Comparing whole lists also proves that no further notice appears and that the one on
    // encoding comes before the one on the quote.
    EXPECT_EQ(read->warnings, c.warnings) << c.label;
  }
}

}  // namespace
}  // namespace quorvel::xlsx::read_file_test
