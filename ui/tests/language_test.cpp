/*
 * Checks how a UI language is picked from locale text, environment variables, saved settings or a
 * command, and how a text is then shown in it. The lookups answer with an optional language or
 * settle on English, so the tables pair accepted spellings with near misses that must not match.
 * Most tests are tables of plain calls that share nothing. The one that reads the process
 * environment changes it for the whole process and puts it back at its end.
 */
#include "ui/language.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <nlohmann/json.hpp>

namespace quorvel::ui {
namespace {

// The part before the first '-' or '_' decides, with surrounding blanks and letter case ignored: "
// EN_us " gives "en". That part must be a whole known code, so "eng" does not match English, and
// "-de" fails because its first part is empty.
TEST(Language, FromLocaleText) {
  struct Case {
    std::string text;
    std::optional<Language> expected;
  };
  const std::vector<Case> cases = {
      {"de", Language::German},         {"  de \t", Language::German},   {"de_AT", Language::German},
      {"DE", Language::German},         {"pt-BR", Language::Portuguese}, {"zh-Hans-CN", Language::Chinese},
      {"sr-Latn", Language::Serbian},   {"EN_us", Language::English},    {" EN_us ", Language::English},
      {"-de", std::nullopt},            {"", std::nullopt},              {"eng", std::nullopt},
      {"nb-NO", std::nullopt},          {"C", std::nullopt},             {"xx", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(language_from_locale(c.text), c.expected) << c.text;
}

TEST(Language, CodesAndNamesInOrder) {
  // Joining the codes pins both the enum order and the count: 22 letters are 11 two-letter codes.
  // A language inserted in the middle or reordered changes this string.
  std::string codes;
  for (std::size_t i = 0; i < LANGUAGE_COUNT; ++i) codes += language_code(static_cast<Language>(i));
  EXPECT_EQ(codes, "eneszhjakoruptdecsfrsr");
  EXPECT_EQ(language_display_name(Language::German), "Deutsch");
  EXPECT_EQ(language_display_name(Language::Portuguese), "Português (Brasil)");
  EXPECT_EQ(language_code_value(Language::Japanese), nlohmann::json("ja"));
  EXPECT_EQ(language_code_value(std::nullopt), nlohmann::json("en"));
}

// The variables are asked in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG, and the first that
// counts as set decides alone. An unsupported value there ends the search with English: LC_ALL "C"
// wins over LANG "de_DE.UTF-8".
TEST(Language, FromTheEnvironment) {
  struct Case {
    std::string language, lc_all, lc_messages, lang;
    Language expected;
  };
  const std::vector<Case> cases = {
      {"de:en", "", "", "", Language::German},
      {"", "", "", "de.UTF-8", Language::German},
      {"fi:de", "", "", "de_DE.UTF-8", Language::English},  // the first entry decides
      {"", "C", "", "de_DE.UTF-8", Language::English},
      {"", "", "fi_FI", "de_DE", Language::English},
      {"", "fr_FR.UTF-8@euro", "de", "", Language::French},
      {"", "", "sr_RS@latin", "", Language::Serbian},
      {":de", "", "", "ja_JP.eucJP", Language::Japanese},  // an empty first entry counts as unset
      {"", "", "", "", Language::English},
      {"", "", "", "POSIX", Language::English},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(language_from_environment(c.language, c.lc_all, c.lc_messages, c.lang), c.expected)
        << c.language << "|" << c.lc_all << "|" << c.lc_messages << "|" << c.lang;
  }
}

TEST(Language, SystemLanguageReadsTheProcessEnvironment) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> env;
    Language expected;
  };
  const std::vector<Case> cases = {
      {{{"LANGUAGE", "de:en"}}, Language::German},
      {{{"LANG", "de.UTF-8"}}, Language::German},
      {{{"LANGUAGE", "fi:de"}, {"LANG", "de_DE.UTF-8"}}, Language::English},
      {{{"LC_MESSAGES", "ko_KR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, Language::Korean},
      {{}, Language::English},
  };
  const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
  // Holds copies, since the pointers from getenv may not survive the setenv and unsetenv calls
  // below. An absent variable is kept apart from an empty one.
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  }
  for (const Case& c : cases) {
    // Clears what the machine or the case before left. Otherwise LANGUAGE "fi:de" from the third
    // case would still decide the fourth and give English instead of Korean.
    for (const char* n : names) ::unsetenv(n);
    for (const auto& [name, value] : c.env) ::setenv(name, value, 1);
    EXPECT_EQ(system_language(), c.expected);
  }
  // Reached even after a failed case, because the loop above uses EXPECT, which does not return
  // early as ASSERT would.
  for (std::size_t i = 0; i < std::size(names); ++i) {
    if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1); else ::unsetenv(names[i]);
  }
}

// An unknown code, a value that is not a string, a missing key and a document that is not an
// object all read as no saved language, without throwing.
TEST(Language, SavedLanguage) {
  using nlohmann::json;
  EXPECT_EQ(saved_language(json::parse(R"({"language":"fr"})")), Language::French);
  EXPECT_EQ(saved_language(json::parse(R"({"language":"pt-BR"})")), Language::Portuguese);
  EXPECT_EQ(saved_language(json::parse(R"({"language":"xx"})")), std::nullopt);
  EXPECT_EQ(saved_language(json::parse(R"({"language":5})")), std::nullopt);
  EXPECT_EQ(saved_language(json::parse(R"({})")), std::nullopt);
  EXPECT_EQ(saved_language(json::parse(R"(["fr"])")), std::nullopt);
}

// The context ends at the last bar, so "a|b|c" shows "c" and a text ending in a bar shows nothing.
TEST(Translate, EnglishTextAfterTheContextPrefix) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Options|General", "General"}, {"a|b|c", "c"}, {"General", "General"},
      {"Options|", ""},               {"|", ""},      {"Top\nAlign", "Top\nAlign"},
      {"Page {page} of {pages}", "Page {page} of {pages}"},
  };
  for (const Case& c : cases) EXPECT_EQ(tr(Language::English, c.text), c.expected) << c.text;
  // Texts no catalogue holds show the same in every language.
  for (const std::string_view text : {"a|b|c", "Options|", "|", "Nothing|Like This"}) {
    for (std::size_t i = 0; i < LANGUAGE_COUNT; ++i) {
      EXPECT_EQ(tr(static_cast<Language>(i), text), tr(Language::English, text)) << text << " in " << i;
    }
  }
  // The result views the given text: no copy is made.
  const std::string key = "Options|Unknown";
  // Compares addresses, not characters: "Options|" is 8 characters long, so the result starts 8
  // into the buffer of key. Such a result is valid only while the text passed in lives.
  EXPECT_EQ(tr(Language::German, key).data(), key.data() + 8);
}

// A "language" member decides even when it is unusable: with 3 there, "code" is not tried and the
// error quotes an empty name. Control characters, quotes and backslashes in the name are escaped
// in the error.
TEST(LanguageCommand, LanguageBeforeCodeAndTheError) {
  using nlohmann::json;
  const std::string tail = R"( (use "en", "es", "zh", "ja", "ko", "ru", "pt", "de", "cs", "fr" or "sr"))";
  struct Case {
    std::string params;
    std::optional<Language> set;  // none: the command fails
    std::string text;             // the answer's language, or the error
  };
  const std::vector<Case> cases = {
      {R"({"language":"de"})", Language::German, "de"},
      {R"({"code":"pt-BR"})", Language::Portuguese, "pt"},
      {R"({"code":"ja"})", Language::Japanese, "ja"},
      {R"({"language":3,"code":"ja"})", std::nullopt, "unknown language \"\"" + tail},
      {R"({"language":"xx"})", std::nullopt, "unknown language \"xx\"" + tail},
      {R"({"language":"a\"b\\c\n\u0001"})", std::nullopt, R"(unknown language "a\"b\\c\n\u{1}")" + tail},
      {R"({})", std::nullopt, "unknown language \"\"" + tail},
  };
  for (const Case& c : cases) {
    // No case sets French, so a successful command always shows as a change and a failed one as
    // none.
    Language language = Language::French;
    const auto result = apply_language_command(json::parse(c.params), language);
    ASSERT_EQ(result.ok(), c.set.has_value()) << c.params;
    if (result.ok()) {
      EXPECT_EQ(*result, json({{"language", c.text}})) << c.params;
      EXPECT_EQ(language, *c.set);
    } else {
      EXPECT_EQ(result.error(), c.text) << c.params;
      EXPECT_EQ(language, Language::French);  // unchanged
    }
  }
}

}  // namespace
}  // namespace quorvel::ui
