// Spelling: a range's misspelled words with their suggestions, the user's own words and the listed
// words that share a word's stem.

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "engine/cmd/spelling/handlers.hpp"
#include "engine/cmd/spelling/spell_checker.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::spelling {

// Walks the text cells of a range, cuts each text into words and reports those that neither the
// user's dictionary nor the word list knows, with suggestions. `spelling` is this check run on the
// process-wide list from `word_list()`, which `thesaurus` reads as well. Added words go into the
// engine's preferences, the same store the check consults. An empty list is an error for the check
// but just an empty answer for related words.
CommandResult spelling_with_list(Engine& engine, const Json& params, const WordList& list) {
  if (list.empty()) return core::Err{EngineError::message(std::string(NO_DICTIONARY))};
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || *sheet_index >= book->model->sheets.size()) return core::Err{EngineError::no_workbook()};
  const model::Sheet& sheet = *book->model->sheets[*sheet_index];

  // Left unset, this gives an answer with no issues. When several ranges are given, only the first
  // is checked.
  std::optional<core::RangeRef> checked;
  if (get_str_param(params, "range")) {
    auto ranges = resolve_ranges_arg(engine, params);
    if (!ranges.ok()) return core::Err{ranges.error()};
    if (!ranges->empty()) checked = ranges->front();
  } else {
    checked = model::used_range(sheet);
  }

  Json issues = Json::array();
  if (checked) {
    const UserWords& user_words = engine.prefs.user_dictionary;
    for (const model::CellEntry entry : model::cells_in_range(sheet.cells, *checked)) {
      // Formula cells are passed over even when their result is text.
      if (entry.cell.formula || !entry.cell.value.is_text()) continue;
      for (std::string_view word : spelling_words(entry.cell.value.as_text())) {
        // The user's words are tested first through their own store, so `is_known_word` gets an
        // empty user list and tests just the word list and the suffixes.
        if (user_words.contains(word) || is_known_word(list, word, {})) continue;
        Json issue = Json::object();
        issue["cell"] = core::cell_ref_to_a1(core::CellRef{entry.row, entry.col});
        issue["suggestions"] = suggest_corrections(list, word);
        issue["word"] = word;
        issues.push_back(std::move(issue));
      }
      // Tested once a cell is finished, so the answer can pass the limit: 498 issues and then a
      // cell with five more give 503.
      if (issues.size() >= SPELLING_ISSUE_LIMIT) break;
    }
  }
  Json out = Json::object();
  // Must be read before the next line moves `issues` away; a moved-from array would count as
  // empty.
  out["done"] = issues.empty();
  out["issues"] = std::move(issues);
  return out;
}

CommandResult spelling(Engine& engine, const Json& params) { return spelling_with_list(engine, params, word_list()); }

CommandResult add_to_dictionary(Engine& engine, const Json& params) {
  const std::optional<std::string_view> word = get_str_param(params, "word");
  if (!word) return core::Err{invalid_params("review.addToDictionary", "missing `word`")};
  engine.prefs.user_dictionary.add(*word);
  return Json(nullptr);
}

Json related_words(const WordList& list, std::string_view word) {
  const std::string key = core::fold_case(word);
  Json out = Json::array();
  if (key.size() < 3) return out;
  const std::size_t chars = core::code_point_count(key);
  // "walking" (7 characters) keeps 5, "walki"; "walk" keeps 3, "wal", since 4 - 2 would fall below
  // the minimum.
  const std::size_t keep = chars <= 3 ? chars : std::max<std::size_t>(chars - 2, 3);
  std::size_t stem_bytes = 0;
  // Steps by whole characters, so the cut cannot fall inside a multi-byte one.
  for (std::size_t i = 0; i < keep && stem_bytes < key.size(); ++i) core::decode_utf8(key, stem_bytes);
  const std::string_view stem = std::string_view(key).substr(0, stem_bytes);
  std::vector<std::string_view> taken;
  for (const std::string& entry : list) {
    if (entry.size() <= key.size() + 4 && entry != key && std::string_view(entry).starts_with(stem)) {
      taken.push_back(entry);
    }
  }
  // The set has no order of its own, so sorting has to come before the cut to 20.
  std::sort(taken.begin(), taken.end());
  if (taken.size() > RELATED_WORD_COUNT) taken.resize(RELATED_WORD_COUNT);
  for (std::string_view w : taken) out.push_back(Json(w));
  return out;
}

CommandResult thesaurus(Engine&, const Json& params) {
  // A missing word becomes the empty text, which is under three bytes and gives an empty array.
  return related_words(word_list(), get_str_param(params, "word").value_or(std::string_view()));
}

}  // namespace quorvel::engine::spelling
