/*
 * Turns locale texts, environment values and JSON parameters into one of the eleven languages and
 * gives UI texts in the chosen one. Settings, environment and command input all end in
 * language_from_locale, which searches CODES, while tr goes through CATALOGUES. CODES,
 * DISPLAY_NAMES and CATALOGUES are parallel and indexed by the enum's value, so a language must
 * hold the same position in all three. The chosen language is not stored here:
 * apply_language_command writes it to the caller's variable.
 */
#include "ui/language.hpp"

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <span>

#include "core/text.hpp"
#include "ui/translations/catalogues.hpp"
#include "ui/translations/translation_table.hpp"

namespace quorvel::ui {

namespace {

// Two letters per language without separators: language i sits at 2 * i, so Japanese (3) is the
// "ja" at offset 6.
constexpr std::string_view CODES = "eneszhjakoruptdecsfrsr";
constexpr std::string_view DISPLAY_NAMES[LANGUAGE_COUNT] = {
    "English", "Español", "简体中文", "日本語",     "한국어",   "Русский",
    "Português (Brasil)", "Deutsch", "Čeština", "Français", "Srpski",
};

// UI texts are already English, so this always misses and tr goes on to drop the context prefix.
std::optional<std::string_view> no_catalogue(std::string_view) { return std::nullopt; }

// The positions among the sixteen lengths at `block` that equal `size`, a bit each.
std::uint32_t matching_lengths(const std::uint8_t* block, std::uint8_t size) {
#if defined(__SSE2__)
  // The load needs no alignment but always reads sixteen bytes, so a full block must be readable
  // at the pointer.
  const __m128i lengths = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(lengths, _mm_set1_epi8(static_cast<char>(size)))));
#else
  std::uint32_t bits = 0;
  for (std::uint32_t i = 0; i < 16; ++i) bits |= std::uint32_t(block[i] == size) << i;
  return bits;
#endif
}

// Japanese has no catalogue function: its pairs are scanned in order, sixteen key lengths at a time,
// and only a pair whose key has the text's length and first eight bytes is compared.
std::optional<std::string_view> scan_japanese(std::string_view text) {
  // The size is cast to one byte below; without this limit a text of 260 bytes would search among
  // the keys of length 4.
  if (text.empty() || text.size() > 254) return std::nullopt;
  const std::span<const Translation> pairs = japanese_pairs();
  const std::span<const std::uint8_t> lengths = japanese_key_lengths();
  const std::span<const std::uint64_t> heads = japanese_key_heads();
  const std::uint64_t head = translation_key_word(text.data(), text.size());
  const auto size = static_cast<std::uint8_t>(text.size());
  for (std::size_t base = 0; base < lengths.size(); base += 16) {
    // Clearing the lowest set bit each round visits matches in table order: bits 2 and 5 set give
    // pair 2, then pair 5.
    for (std::uint32_t found = matching_lengths(lengths.data() + base, size); found != 0; found &= found - 1) {
      const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(found));
      if (heads[i] == head && pairs[i].key == text) return pairs[i].text;
    }
  }
  return std::nullopt;
}

using CatalogueLookup = std::optional<std::string_view> (*)(std::string_view);
// An entry left out would be a null pointer that tr calls, so a new language needs its slot here,
// with no_catalogue if it has no translations.
constexpr CatalogueLookup CATALOGUES[LANGUAGE_COUNT] = {
    no_catalogue, tr_es, tr_zh, scan_japanese, tr_ko, tr_ru, tr_pt, tr_de, tr_cs, tr_fr, tr_sr,
};

}  // namespace

std::string_view language_code(Language language) {
  const auto i = static_cast<std::size_t>(language);
  return i < LANGUAGE_COUNT ? CODES.substr(2 * i, 2) : std::string_view("en");
}

std::string_view language_display_name(Language language) {
  const auto i = static_cast<std::size_t>(language);
  return i < LANGUAGE_COUNT ? DISPLAY_NAMES[i] : DISPLAY_NAMES[0];
}

std::optional<Language> language_from_locale(std::string_view text) {
  text = core::trim_white_space(text);
  // "pt_BR" gives "pt"; a text without a separator is kept whole, so "C" and "fil" fail the length
  // check.
  const std::string_view part = text.substr(0, text.find_first_of("_-"));
  if (part.size() != 2) return std::nullopt;
  const char code[2] = {core::ascii_lower_char(part[0]), core::ascii_lower_char(part[1])};
  for (std::size_t i = 0; i < LANGUAGE_COUNT; ++i) {
    // Comparing only at even offsets keeps "ne", which straddles "en" and "es", from matching.
    if (CODES[2 * i] == code[0] && CODES[2 * i + 1] == code[1]) return static_cast<Language>(i);
  }
  return std::nullopt;
}

Language language_from_environment(std::string_view language, std::string_view lc_all,
                                   std::string_view lc_messages, std::string_view lang) {
  std::string_view locale;
  if (!language.empty()) {
    // A value that starts with ":" yields an empty entry, and the loop below then tries the other
    // variables.
    locale = language.substr(0, language.find(':'));
  }
  // The first non-empty value decides even when it is not recognised: LC_ALL "C" with LANG "de_DE"
  // ends in English.
  for (const std::string_view value : {lc_all, lc_messages, lang}) {
    if (!locale.empty()) break;
    locale = value;
  }
  // Needed for locales without a territory: "de.UTF-8" would otherwise be cut at its "-" to
  // "de.UTF" and rejected.
  locale = locale.substr(0, locale.find_first_of(".@"));
  return language_from_locale(locale).value_or(Language::English);
}

Language system_language() {
  auto get = [](const char* name) -> std::string_view {
    const char* value = std::getenv(name);
    // An unset variable gives a null pointer, from which a string_view must not be built.
    return value != nullptr ? std::string_view(value) : std::string_view();
  };
  return language_from_environment(get("LANGUAGE"), get("LC_ALL"), get("LC_MESSAGES"), get("LANG"));
}

std::optional<Language> saved_language(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find("language");
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return language_from_locale(it->get_ref<const std::string&>());
}

nlohmann::json language_code_value(std::optional<Language> language) {
  return std::string(language ? language_code(*language) : std::string_view("en"));
}

namespace {

// The text as a quoted literal: quotes and backslashes escaped, control characters as escapes.
std::string quoted_literal(std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass the
    // control-character test; unsigned, they are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += HEX[c >> 4];
          out += HEX[c & 0xF];
          out += '}';
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

}  // namespace

core::Result<nlohmann::json, std::string> apply_language_command(const nlohmann::json& params, Language& language) {
  std::string text;
  const nlohmann::json* value = nullptr;
  if (params.is_object()) {
    if (const auto it = params.find("language"); it != params.end()) {
      value = &*it;
    } else if (const auto code = params.find("code"); code != params.end()) {
      value = &*code;
    }
  }
  // A missing or non-text value leaves the text empty, which is never a language, so the command
  // fails with an empty quoted name.
  if (value != nullptr && value->is_string()) text = value->get<std::string>();
  const auto chosen = language_from_locale(text);
  if (!chosen) {
    return core::Err{"unknown language " + quoted_literal(text) +
                     " (use \"en\", \"es\", \"zh\", \"ja\", \"ko\", \"ru\", \"pt\", \"de\", \"cs\", "
                     "\"fr\" or \"sr\")"};
  }
  language = *chosen;
  nlohmann::json answer = nlohmann::json::object();
  // The answer holds the bare code, not the text given: "de_AT" is answered with "de".
  answer["language"] = language_code_value(*chosen);
  return answer;
}

std::string_view tr(Language language, std::string_view text) {
  const auto i = static_cast<std::size_t>(language);
  if (i < LANGUAGE_COUNT) {
    // The catalogue is asked with the whole text, context prefix included, so one English word can
    // have a translation per context.
    if (const std::optional<std::string_view> hit = CATALOGUES[i](text)) return *hit;
  }
  // "Menu|Open" gives "Open"; with several bars only the part after the last one remains.
  const std::size_t bar = text.rfind('|');
  return bar == std::string_view::npos ? text : text.substr(bar + 1);
}

}  // namespace quorvel::ui
