// The spelling module's table: checking a range, the user's words, changing a word and related words.
// Each row names its handler; handlers.hpp lists them.

#include <string_view>

#include "engine/catalogue.hpp"
#include "engine/cmd/spelling/handlers.hpp"

namespace quorvel::engine {

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable, key chords.
std::vector<CommandSpec> spelling_commands() {
  // clang-format off
  return {
    {"F7", "review.spelling", "Spelling", {"Review", "Proofing"},
     "{range?, sheet?} \xE2\x86\x92 misspelled words with cells and suggestions",
     requires_open_workbook, spelling::spelling, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "review.addToDictionary", "Add to Dictionary", {},
     "{word}",
     requires_open_workbook, spelling::add_to_dictionary, true, false, {}, REACHES_HOST},
    {std::nullopt, "review.changeSpelling", "Change", {},
     "{cell, word, to, all?: bool}",
     requires_open_workbook, spelling::change_spelling, true, true, {}, IN_WORKBOOK},
    {std::nullopt, "review.thesaurus", "Thesaurus", {"Review", "Proofing"},
     "{word} \xE2\x86\x92 related words (words sharing the stem in the dictionary)",
     requires_open_workbook, spelling::thesaurus, false, false, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
