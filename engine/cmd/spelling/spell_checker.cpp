// Cutting texts into words, the known-word test and the one-edit corrections.

#include "engine/cmd/spelling/spell_checker.hpp"

#include <algorithm>
#include <optional>

#include "core/text.hpp"
#include "display/text_case.hpp"

namespace quorvel::engine::spelling {

namespace spell_checker_cpp {

bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The piece text[begin, end) as a word to check, or nothing when it is passed over.
std::optional<std::string_view> checked_piece(std::string_view text, std::size_t begin, std::size_t end) {
  while (begin < end && text[begin] == '\'') ++begin;
  while (end > begin && text[end - 1] == '\'') --end;
  const std::string_view piece = text.substr(begin, end - begin);
  // A piece with a character outside ASCII is never checked, so counting bytes counts its characters.
  bool capitals_only = true;
  for (char c : piece) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) return std::nullopt;
    if (b < 'A' || b > 'Z') capitals_only = false;
  }
  if (piece.size() < 2 || capitals_only) return std::nullopt;
  return piece;
}

// The byte offset of each character of the text, and the text's size after them.
std::vector<std::size_t> character_offsets(std::string_view text) {
  std::vector<std::size_t> out;
  out.reserve(text.size() + 1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    out.push_back(pos);
    core::decode_utf8(text, pos);
  }
  out.push_back(text.size());
  return out;
}

constexpr std::string_view SUFFIXES[] = {"s", "es", "ed", "ing", "ly", "er", "ers", "'s"};

}  // namespace spell_checker_cpp

using namespace spell_checker_cpp;

std::vector<std::string_view> spelling_words(std::string_view text) {
  std::vector<std::string_view> out;
  constexpr std::size_t NONE = std::string_view::npos;
  std::size_t start = NONE;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const auto b = static_cast<unsigned char>(text[pos]);
    bool inside;
    if (b < 0x80) {
      inside = is_ascii_letter(b) || b == '\'';
      ++pos;
    } else {
      inside = display::is_letter(core::decode_utf8(text, pos));
    }
    if (inside) {
      if (start == NONE) start = at;
    } else if (start != NONE) {
      if (auto word = checked_piece(text, start, at)) out.push_back(*word);
      start = NONE;
    }
  }
  if (start != NONE) {
    if (auto word = checked_piece(text, start, text.size())) out.push_back(*word);
  }
  return out;
}

bool is_known_word(const WordList& list, std::string_view word, const std::vector<std::string>& user_words) {
  const std::string key = core::fold_case(word);
  if (list.contains(key)) return true;
  for (const std::string& user : user_words) {
    if (core::equals_ascii_nocase(user, word)) return true;
  }
  const std::string_view whole(key);
  std::string probe;
  for (std::string_view suffix : SUFFIXES) {
    if (!whole.ends_with(suffix)) continue;
    const std::string_view stem = whole.substr(0, whole.size() - suffix.size());
    if (core::code_point_count(stem) < 3) continue;
    if (list.contains(stem)) return true;
    probe.assign(stem);
    probe += 'e';
    if (list.contains(probe)) return true;
  }
  if (whole.ends_with("ies")) {
    probe.assign(whole.substr(0, whole.size() - 3));
    probe += 'y';
    if (list.contains(probe)) return true;
  }
  return false;
}

// How likely a one-edit candidate is as the word meant, lower first: an edit that keeps the first
// letter comes before one that changes it (a slip rarely hits the first letter), then two letters
// exchanged, one letter replaced, one letter missing, one letter too many.
enum class SuggestionEdit : unsigned { Exchanged = 0, Replaced = 1, Inserted = 2, Deleted = 3, FirstLetterChanged = 4 };

std::vector<std::string> suggest_corrections(const WordList& list, std::string_view word) {
  const std::string key = core::fold_case(word);
  const std::vector<std::size_t> at = character_offsets(key);
  const std::size_t n = at.size() - 1;
  std::vector<std::string> found;
  if (n > SUGGEST_MAX_CHARS || list.empty()) return found;
  const std::string_view k(key);
  std::vector<std::pair<unsigned, std::string>> ranked;
  std::string candidate;
  candidate.reserve(key.size() + 1);
  auto look_up = [&](std::size_t position, SuggestionEdit edit) {
    if (!list.contains(candidate)) return;
    // The first letter stays only when the edit leaves the first character as it was.
    const bool first_kept = position > 0 || (!candidate.empty() && !key.empty() && candidate.substr(0, at[1]) == k.substr(0, at[1]));
    ranked.emplace_back(first_kept ? unsigned(edit) : unsigned(SuggestionEdit::FirstLetterChanged) + unsigned(edit), candidate);
  };
  for (std::size_t i = 0; i <= n; ++i) {
    const std::string_view head = k.substr(0, at[i]);
    if (i < n) {
      const std::string_view tail = k.substr(at[i + 1]);
      candidate.assign(head).append(tail);
      look_up(i, SuggestionEdit::Deleted);
      if (i + 1 < n) {
        candidate.assign(head)
            .append(k.substr(at[i + 1], at[i + 2] - at[i + 1]))
            .append(k.substr(at[i], at[i + 1] - at[i]))
            .append(k.substr(at[i + 2]));
        look_up(i, SuggestionEdit::Exchanged);
      }
      for (char letter = 'a'; letter <= 'z'; ++letter) {
        candidate.assign(head).append(1, letter).append(tail);
        look_up(i, SuggestionEdit::Replaced);
      }
    }
    const std::string_view rest = k.substr(at[i]);
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      candidate.assign(head).append(1, letter).append(rest);
      look_up(i, SuggestionEdit::Inserted);
    }
  }
  // A candidate reached by several edits keeps its likeliest; then likeliest first, alphabetical
  // among equals (on a common prefix the shorter text first).
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  ranked.erase(std::unique(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second == b.second; }), ranked.end());
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [rank, text] : ranked) {
    if (found.size() == SUGGESTION_COUNT) break;
    found.push_back(std::move(text));
  }
  if (!word.empty() && word.front() >= 'A' && word.front() <= 'Z') {
    for (std::string& s : found) {
      std::size_t first = 0;
      core::decode_utf8(s, first);
      s = display::upper_case(std::string_view(s).substr(0, first)) + s.substr(first);
    }
  }
  return found;
}

}  // namespace quorvel::engine::spelling
