#pragma once
// The spelling module's handlers: checking a range, the user's words, changing a misspelled word and
// the words sharing a stem.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cmd/spelling/word_list.hpp"
#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
}  // namespace quorvel::engine

namespace quorvel::engine::spelling {

// A check stops after the cell that brings its issues to this many.
inline constexpr std::size_t SPELLING_ISSUE_LIMIT = 500;
inline constexpr std::size_t RELATED_WORD_COUNT = 20;
inline constexpr std::string_view NO_DICTIONARY =
    "No dictionary is available on this system (Quorvel uses the system word list).";

CommandResult spelling(Engine& engine, const Json& params);
CommandResult add_to_dictionary(Engine& engine, const Json& params);
CommandResult change_spelling(Engine& engine, const Json& params);
CommandResult thesaurus(Engine& engine, const Json& params);

// What `spelling` answers with the given list in place of the system's.
CommandResult spelling_with_list(Engine& engine, const Json& params, const WordList& list);
// The listed words that begin with the lower-cased word's stem (its characters but the last two, at
// least three), other than the word and at most four bytes longer: the first 20 in byte order.
Json related_words(const WordList& list, std::string_view word);
// The text with the word replaced where `spelling_words` cuts it out whole (the first time, or every
// time), or none when it is not there.
std::optional<std::string> replace_spelling_word(std::string_view text, std::string_view word, std::string_view to,
                                                 bool every);

}  // namespace quorvel::engine::spelling
