#pragma once
// The catalogues of the ten languages besides English: constant data of the program, one table a
// language (ui/translations/<code>.cpp). Only `tr` looks texts up in them; the row lists are there for
// the tests that check the tables' keys.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvel::ui {

// One translation: the English key exactly as the interface passes it (context prefix, line breaks and
// placeholders included) and the language's text, which keeps the key's placeholders.
struct Translation {
  std::string_view key;
  std::string_view text;
};

// The language's text for the key, or none. No trimming, case folding or fall-back.
std::optional<std::string_view> tr_es(std::string_view text);
std::optional<std::string_view> tr_zh(std::string_view text);
std::optional<std::string_view> tr_ko(std::string_view text);
std::optional<std::string_view> tr_ru(std::string_view text);
std::optional<std::string_view> tr_pt(std::string_view text);
std::optional<std::string_view> tr_de(std::string_view text);
std::optional<std::string_view> tr_cs(std::string_view text);
std::optional<std::string_view> tr_fr(std::string_view text);
std::optional<std::string_view> tr_sr(std::string_view text);

// Japanese is a list of pairs that `tr` scans in order, and beside it their key lengths, a byte each,
// padded with 255 to a multiple of sixteen.
std::span<const Translation> japanese_pairs();
std::span<const std::uint8_t> japanese_key_lengths();
// And the first eight bytes of each key as a number (`translation_key_word`).
std::span<const std::uint64_t> japanese_key_heads();

// Each catalogue's rows in the order they are written.
std::span<const Translation> tr_es_rows();
std::span<const Translation> tr_zh_rows();
std::span<const Translation> tr_ko_rows();
std::span<const Translation> tr_ru_rows();
std::span<const Translation> tr_pt_rows();
std::span<const Translation> tr_de_rows();
std::span<const Translation> tr_cs_rows();
std::span<const Translation> tr_fr_rows();
std::span<const Translation> tr_sr_rows();

}  // namespace quorvel::ui
