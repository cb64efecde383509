#pragma once
// The word-level spelling checker: the words of a cell's text, the known-word test against the word
// list and the user's words, and the corrections one edit away.

#include <string>
#include <string_view>
#include <vector>

#include "engine/cmd/spelling/word_list.hpp"

namespace quorvel::engine::spelling {

// A word longer than this (in characters) gets no suggestions.
inline constexpr std::size_t SUGGEST_MAX_CHARS = 64;
inline constexpr std::size_t SUGGESTION_COUNT = 6;

// The words of the text to check, in order, as slices of it: pieces between characters that are
// neither alphabetic nor "'", outer apostrophes removed; pieces of fewer than two characters, of
// capitals only or with any character outside ASCII are passed over.
std::vector<std::string_view> spelling_words(std::string_view text);

// The word is in the list (lower-cased), equals a user word with ASCII case ignored, or is a listed
// stem with one of the suffixes s, es, ed, ing, ly, er, ers, 's (or "ies" for a listed "y" form).
bool is_known_word(const WordList& list, std::string_view word, const std::vector<std::string>& user_words);

// Up to six listed words one deletion, exchange, replacement or insertion of a letter a-z away from
// the lower-cased word, in ascending order; capitalised when the word begins with A-Z.
std::vector<std::string> suggest_corrections(const WordList& list, std::string_view word);

}  // namespace quorvel::engine::spelling
