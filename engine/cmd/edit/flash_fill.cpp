/*
 * Learns a text transformation from filled cells in a column and applies it to the empty ones,
 * reading sources from the column to the left. A source is split into words, and the first
 * example's target is rebuilt as a program of words, initials and literals. The program is kept
 * only if it reproduces every example in the block; otherwise word positions are counted from the
 * end and checked again. Cells are written after all results are known, and each write is marked
 * in the transaction.
 */
#include "engine/cmd/edit/flash_fill.hpp"

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "display/text_case.hpp"
#include "engine/params.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

// Bounds the derivation. A target needing more steps gets a program for its beginning only, which
// then fails the comparison with its own example.
constexpr std::size_t MAX_STEPS = 64;
constexpr std::uint32_t MAX_BLOCK_ROWS = 1'000'000;

// Errors become their literal text, and a value that cannot be converted becomes an empty string,
// so callers need no failure path.
std::string value_text(const core::Value& v) {
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  auto t = core::value_to_text(v);
  return t.ok() ? std::move(t.value()) : std::string();
}

// The first character of the text (one code point).
std::string_view first_char(std::string_view text) {
  if (text.empty()) return text;
  std::size_t pos = 0;
  core::decode_utf8(text, pos);
  return text.substr(0, pos);
}

// Negative positions count from the end: with three words, -1 is the third, -3 the first, and -4
// gives null.
const std::string* word_at(const std::vector<std::string>& words, std::int64_t position) {
  const std::int64_t n = static_cast<std::int64_t>(words.size());
  if (position >= 0) return position < n ? &words[static_cast<std::size_t>(position)] : nullptr;
  return -position <= n ? &words[static_cast<std::size_t>(n + position)] : nullptr;
}

// The order breaks ties, because a later case must match a longer text to win; a word that already
// fits unchanged stays AsIs. The list for initials leaves out Capitalize, which equals Upper on a
// single character.
constexpr FlashFillCase WORD_CASES[] = {FlashFillCase::AsIs, FlashFillCase::Upper, FlashFillCase::Lower,
                                        FlashFillCase::Capitalize};
constexpr FlashFillCase INITIAL_CASES[] = {FlashFillCase::AsIs, FlashFillCase::Upper, FlashFillCase::Lower};

}  // namespace

// Everything but letters, digits and apostrophes separates words and is dropped: "O'Neil-Smith,
// J." gives "O'Neil", "Smith" and "J". Repeated separators produce no empty words.
std::vector<std::string> flash_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = core::decode_utf8(text, pos);
    if (c == U'\'' || display::is_alphanumeric(c)) {
      current.append(text.substr(start, pos - start));
    } else if (!current.empty()) {
      words.push_back(std::move(current));
      current.clear();
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

std::string apply_case(std::string_view text, FlashFillCase c) {
  switch (c) {
    case FlashFillCase::AsIs:
      return std::string(text);
    case FlashFillCase::Upper:
      return display::upper_case(text);
    case FlashFillCase::Lower:
      return display::lower_case(text);
    case FlashFillCase::Capitalize: {
      const std::string_view head = first_char(text);
      return display::upper_case(head) + display::lower_case(text.substr(head.size()));
    }
  }
  return std::string(text);
}

// Consumes the target from the left, preferring a whole word, then an initial, then one literal
// character. With the words "Ada" and "Byrne", the target "A. Byrne" becomes the initial of word
// 0, the literal ". " and word 1; counted from the end the positions are -2 and -1.
FlashFillProgram derive_flash_fill_program(const std::vector<std::string>& words, std::string_view target,
                                           bool from_end) {
  FlashFillProgram program;
  std::string_view rest = target;
  const std::int64_t n = static_cast<std::int64_t>(words.size());
  auto position_of = [&](std::size_t i) { return from_end ? std::int64_t(i) - n : std::int64_t(i); };
  for (std::size_t steps = 0; !rest.empty() && steps < MAX_STEPS; ++steps) {
    std::optional<FlashFillPart> best;
    std::size_t best_len = 0;
    for (std::size_t i = 0; i < words.size(); ++i) {
      for (FlashFillCase c : WORD_CASES) {
        const std::string t = apply_case(words[i], c);
        if (t.empty() || t.size() > rest.size() || !rest.starts_with(t)) continue;
        // The longest match wins, so a short word that begins a longer one does not cut it off. On
        // equal length the earlier word and case stay.
        if (!best || t.size() > best_len) {
          best = FlashSourceWord{position_of(i), c};
          best_len = t.size();
        }
      }
    }
    // Initials are tried only when no whole word fits, since a word's first character would
    // otherwise hide the word.
    if (!best) {
      for (std::size_t i = 0; i < words.size() && !best; ++i) {
        for (FlashFillCase c : INITIAL_CASES) {
          const std::string t = apply_case(first_char(words[i]), c);
          if (!t.empty() && rest.starts_with(t)) {
            best = FlashInitial{position_of(i), c};
            best_len = t.size();
            break;
          }
        }
      }
    }
    if (best) {
      program.push_back(std::move(*best));
      rest.remove_prefix(best_len);
      continue;
    }
    const std::string_view ch = first_char(rest);
    // Neighbouring literal characters are joined into one part, though each still uses up a step.
    if (!program.empty() && std::holds_alternative<FlashLiteral>(program.back())) {
      std::get<FlashLiteral>(program.back()).text.append(ch);
    } else {
      program.push_back(FlashLiteral{std::string(ch)});
    }
    rest.remove_prefix(ch.size());
  }
  return program;
}

std::optional<std::string> apply_flash_fill_program(const FlashFillProgram& program, std::string_view source) {
  const std::vector<std::string> words = flash_words(source);
  std::string out;
  for (const FlashFillPart& part : program) {
    if (const auto* lit = std::get_if<FlashLiteral>(&part)) {
      out += lit->text;
    } else if (const auto* w = std::get_if<FlashSourceWord>(&part)) {
      const std::string* word = word_at(words, w->position);
      // A source with too few words gives no result at all rather than a partial text. During
      // checking this rejects the program; during filling it leaves the row empty.
      if (word == nullptr) return std::nullopt;
      out += apply_case(*word, w->case_);
    } else {
      const auto& ini = std::get<FlashInitial>(part);
      const std::string* word = word_at(words, ini.position);
      if (word == nullptr) return std::nullopt;
      out += apply_case(first_char(*word), ini.case_);
    }
  }
  return out;
}

// Returns the number of cells filled. Zero is a normal result, given when there is no column to
// the left, no example, no program that fits or nothing to fill.
core::Result<std::size_t, EngineError> flash_fill_column(EditTransaction& tx, std::size_t sheet_index,
                                                         std::uint32_t anchor_row, std::uint32_t anchor_col) {
  if (anchor_col == 0 || sheet_index >= tx.workbook.sheets.size()) return std::size_t{0};
  const model::Sheet& sheet = *tx.workbook.sheets[sheet_index];
  const std::uint32_t src_col = anchor_col - 1;
  auto source_empty = [&](std::uint32_t row) { return model::value_at(sheet, row, src_col).is_empty(); };

  // The block runs up from the anchor to just below the nearest empty source cell; if none is met,
  // it starts at row 0.
  std::uint32_t first = 0;
  for (std::uint32_t r = anchor_row; r > 0; --r) {
    if (source_empty(r - 1)) {
      first = r;
      break;
    }
  }
  std::uint32_t last = anchor_row;
  while (last < core::MAX_ROW && std::uint64_t(last) + 1 - first <= MAX_BLOCK_ROWS && !source_empty(last + 1)) ++last;

  struct Example {
    std::string source, target;
  };
  struct Candidate {
    std::uint32_t row;
    std::string source;
  };
  std::vector<Example> examples;
  std::vector<Candidate> candidates;
  for (std::uint32_t r = first;; ++r) {
    std::string source = value_text(model::value_at(sheet, r, src_col));
    const core::Value target = model::value_at(sheet, r, anchor_col);
    // Rows with a target serve as examples even when a filter hides them; only empty rows are held
    // back by the filter.
    if (!target.is_empty()) {
      examples.push_back(Example{std::move(source), value_text(target)});
    } else if (!model::row_filtered_out(sheet, r)) {
      // The rows a filter hides are not filled unseen.
      candidates.push_back(Candidate{r, std::move(source)});
    }
    if (r == last) break;
  }
  if (examples.empty()) return std::size_t{0};

  // The topmost example alone shapes the program; the others can only confirm or reject it. If
  // "Ada Byrne" gives "Byrne" and "Ada May Byrne" also gives "Byrne", counting from the front
  // picks word 1, which is "May" in the second row, and fails. Counting from the end picks -1 and
  // fits both.
  const std::vector<std::string> words = flash_words(examples.front().source);
  std::optional<FlashFillProgram> chosen;
  for (bool from_end : {false, true}) {
    FlashFillProgram program = derive_flash_fill_program(words, examples.front().target, from_end);
    bool all = true;
    for (const Example& e : examples) {
      const auto out = apply_flash_fill_program(program, e.source);
      if (!out || *out != e.target) {
        all = false;
        break;
      }
    }
    if (all) {
      chosen = std::move(program);
      break;
    }
  }
  if (!chosen) return std::size_t{0};

  // Every filled cell takes the style in effect at the block's first row in the target column.
  const std::uint32_t style = model::effective_style_id(sheet, first, anchor_col);
  std::vector<std::pair<std::uint32_t, std::string>> fills;
  for (const Candidate& c : candidates) {
    if (auto text = apply_flash_fill_program(*chosen, c.source)) fills.emplace_back(c.row, std::move(*text));
  }
  // Leaving here avoids asking for a writable sheet when there is nothing to write.
  if (fills.empty()) return std::size_t{0};
  auto writable = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!writable.ok()) return core::Err{writable.error()};
  for (auto& [row, text] : fills) {
    // The result is stored directly as text without being parsed, so "007" keeps its zeros.
    model::set_cell(*writable.value(), row, anchor_col,
                    model::Cell{core::text_value_owned(std::move(text)), nullptr, style});
    tx.mark_changed(sheet_index, row, anchor_col);
  }
  return fills.size();
}

}  // namespace quorvel::engine
