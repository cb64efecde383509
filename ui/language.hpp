#pragma once
// The eleven interface languages, the choice of one from a locale text, the environment or ui.json,
// and `tr`, which gives an English UI text in the current language.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"

namespace quorvel::ui {

// In this order: the order of the language lists and of "eneszhjakoruptdecsfrsr".
enum class Language : std::uint8_t {
  English,
  Spanish,
  Chinese,
  Japanese,
  Korean,
  Russian,
  Portuguese,
  German,
  Czech,
  French,
  Serbian,
};
inline constexpr std::size_t LANGUAGE_COUNT = 11;

// "en", "es", ... "sr".
std::string_view language_code(Language language);
// Each language's name in itself ("Deutsch", "日本語").
std::string_view language_display_name(Language language);

// Trimmed, cut at the first "_" or "-", ASCII-lowered and matched against the eleven codes.
std::optional<Language> language_from_locale(std::string_view text);

// The user's interface language from the environment: the first set of LANGUAGE (its first ":"
// entry), LC_ALL, LC_MESSAGES and LANG, less ".codeset" and "@modifier"; English when that is
// none of the eleven ("C", "fi_FI").
Language system_language();
// The same rule over given values (an empty text counts as unset).
Language language_from_environment(std::string_view language, std::string_view lc_all,
                                   std::string_view lc_messages, std::string_view lang);

// The language a ui.json value names: an object whose "language" member is a text that
// language_from_locale recognises; else none.
std::optional<Language> saved_language(const nlohmann::json& value);
// The language's code as a JSON text ("en" for none).
nlohmann::json language_code_value(std::optional<Language> language);

// The UI command app.language.set: takes the parameter "language" when present, whatever its kind,
// else "code" (a value that is not a text counts as the empty text). Sets the language and answers
// {"language": code}; an unrecognised text fails with "unknown language \"{text}\" (use ...)" and
// changes nothing.
core::Result<nlohmann::json, std::string> apply_language_command(const nlohmann::json& params, Language& language);

// The English text in the language: the catalogue's translation, else the text after its last "|"
// (the context prefix). Never allocates; the result views the catalogue or the given text.
std::string_view tr(Language language, std::string_view text);

}  // namespace quorvel::ui
