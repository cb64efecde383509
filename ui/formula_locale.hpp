#pragma once
// Formulas in the user's language. Stored formulas are always English; with a Spanish interface
// the grid, the formula bar and the cell editor show them with Spanish function names, VERDADERO and
// FALSO, ";" between arguments, a decimal comma and "\" between array columns, and a typed entry in
// that form is turned back into the stored form when it is committed. In every language the
// "_xludf." prefix in front of a called function name is hidden from view.
//
// Also here: the references of a formula being edited, with their text positions and colours.
//
// A translated word never replaces a name the user made: a function name, VERDADERO or FALSO stays as
// written when it equals (ASCII case ignored) a LET or LAMBDA name in scope, a defined name visible
// from the formula's sheet, or a table name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "formula/expr.hpp"
#include "formula/localise.hpp"
#include "formula/token.hpp"

namespace quorvel::model {
struct Sheet;
struct Workbook;
}

namespace quorvel::ui {

// The ten names of the Spanish table (SUM SUMA, IF SI ...), in both directions.
using formula::delocalize_function_name;
using formula::localize_function_name;

// ---- Which translated words a workbook's own names take away ----

// One bit for each English and each Spanish word of the name table: set when the word is a defined
// name visible from the sheet or the name of a table on any sheet. Only these twenty words ever
// decide a clash, so the set stands for the whole workbook context of a sheet's formulas.
struct NameClashes {
  std::uint32_t bits = 0;
  friend bool operator==(const NameClashes&, const NameClashes&) = default;
};
NameClashes name_clashes(const model::Workbook& workbook, std::size_t sheet_index);

// ---- Showing formulas ----

// The text as the user sees it. `text` is a cell's input text ("=" and the stored formula, or plain
// text). English: the text with its "_xludf." prefixes hidden and nothing else changed (no parsing
// unless the text holds the prefix). Spanish: the formula reprinted in the Spanish form; a formula
// that cannot be shown so (does not parse, nested too deeply) shows as stored, prefixes hidden.
// Text without a leading "=" comes back unchanged. Never fails.
std::string localize_formula_text(std::string_view text, bool spanish, const model::Workbook& workbook,
                                  std::size_t sheet_index);
std::string localize_formula_text(std::string_view text, bool spanish, NameClashes clashes);

// The starting text of an edit a command opens with a given text: "=NAME(" (an unfinished call
// waiting for its arguments) gets the Spanish name unless that is a defined or table name; any
// other text goes through localize_formula_text.
std::string localize_initial_edit_text(std::string_view text, bool spanish, const model::Workbook& workbook,
                                       std::size_t sheet_index);

// The entry form of a cell holding no formula (display::cell_entry_text) as the user edits it.
// Spanish: a plain decimal or percentage shows with a decimal comma, and a text that the Spanish
// reading of typed numbers would take for a number ("2,5", "1.234,5") takes a leading apostrophe; a
// text-formatted cell keeps its text as it is. Other languages: `entry` itself.
std::string localize_entry_text(std::string entry, bool spanish, const model::Workbook& workbook,
                                const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);

// Renames the calls and booleans of a tree to their Spanish words (booleans become name nodes
// holding VERDADERO or FALSO). `bound` holds the LET and LAMBDA names in scope; it is grown and
// shrunk back during the walk. Fails only with "formula is nested too deeply".
core::Result<core::Unit, formula::ParseError> localize_expr_names(formula::ExprPtr& tree,
                                                                  const model::Workbook& workbook,
                                                                  std::size_t sheet_index,
                                                                  std::vector<std::string>& bound,
                                                                  std::size_t depth);

// "=" texts only: removes "_xludf." (any ASCII case) in front of every called function name.
// `localized_lexing` reads the text in the Spanish form. A text that does not lex is unchanged.
std::string strip_xludf_prefixes(std::string_view text, bool localized_lexing);
// "_xludf." in any ASCII case somewhere in the text.
bool contains_xludf_prefix(std::string_view text);

// The shown text of stored formulas, kept between frames so that a sheet of formulas in the
// formula view is converted once, not every frame. Keyed by the formula text and the context (the
// language and the sheet's NameClashes), so a changed formula or a new defined name SUMA is seen at
// once. Bounded: the entries are dropped when they pass a limit.
class FormulaDisplayCache {
 public:
  // "=" and the shown form of a stored formula text (given without its "="). The view stays valid
  // until the next call.
  std::string_view display(std::string_view formula_text, bool spanish, NameClashes clashes);
  void clear();
  std::size_t size() const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept;
  };
  struct Context {
    bool spanish = false;
    NameClashes clashes;
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> texts;
  };
  std::vector<Context> contexts_;
  std::string scratch_;
};

// ---- Typed entries ----

// The text to store for what the user typed into a cell (sheet, row, column), or the formula error
// that the commit step shows instead of storing anything. Every language: an unchanged confirm of a
// formula whose stored text holds "_xludf." keeps the stored text. English: otherwise the typed
// text. Spanish: a Text-formatted cell stores the text as typed; a formula ("=...", or "+"/"-"
// followed by a letter or "(") is read in the Spanish form, up to eight missing ")" supplied, and
// stored as its English print; a number with a decimal comma gets a point (1,5 → 1.5, 12,5% →
// 12.5%, surrounding blanks dropped), and digits grouped in threes by "." take "," as their
// separator (1.234 → 1,234 and 1.234,5 → 1,234.5, which typed input reads as 1234 and 1234.5; a
// "." that groups nothing, as in 1.5, stays the point); anything else is stored as typed.
core::Result<std::string, formula::ParseError> delocalize_formula_input(std::string_view typed, bool spanish,
                                                                        const model::Workbook& workbook,
                                                                        std::size_t sheet_index,
                                                                        std::uint32_t row, std::uint32_t col);

// A formula typed in the Spanish form as a tree of the stored (English) form.
core::Result<formula::ExprPtr, formula::ParseError> parse_localized_formula(std::string_view text,
                                                                           const model::Workbook& workbook,
                                                                           std::size_t sheet_index);

// The reverse of localize_expr_names: Spanish call names to English, VERDADERO and FALSO names to
// booleans, user names kept.
core::Result<core::Unit, formula::ParseError> delocalize_expr_names(formula::ExprPtr& tree,
                                                                    const model::Workbook& workbook,
                                                                    std::size_t sheet_index,
                                                                    std::vector<std::string>& bound,
                                                                    std::size_t depth);

// ---- References of a formula being edited ----

// One cell or range reference found in an edited text.
struct ReferenceSpan {
  std::optional<std::string> sheet;  // the (first) sheet of a prefix, unquoted, without "!"
  std::size_t start = 0;             // byte offsets into the whole text; the span holds the prefix
  std::size_t end = 0;               // exclusive
  std::uint32_t first_row = 0;       // 0-based and normalised: first <= last
  std::uint32_t first_col = 0;
  std::uint32_t last_row = 0;
  std::uint32_t last_col = 0;
  std::uint8_t colour = 0;  // 0 to 7: one per distinct reference text ("$" and case ignored)

  core::RangeRef range() const { return core::RangeRef{{first_row, first_col}, {last_row, last_col}}; }
  friend bool operator==(const ReferenceSpan&, const ReferenceSpan&) = default;
};

// The cell and range references of a text being edited, in text order. A leading "=" or "+" is
// skipped; the rest is lexed (English form, in every language), never parsed, so unfinished
// formulas work. Whole rows and columns, names and structured references are not references here.
// A text that does not lex gives none.
std::vector<ReferenceSpan> formula_text_references(std::string_view text);

}  // namespace quorvel::ui
