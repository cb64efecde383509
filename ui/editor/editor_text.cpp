// The editor's text operations: formula entries, pointing, F4, AutoComplete and function completion.
// They work on the `CellEditor` alone (and the sheet for AutoComplete), so tests and the pointer
// reach them without a frame.

#include <algorithm>

#include "core/cell_ref.hpp"
#include "display/text_case.hpp"
#include "model/sheet_access.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/formula_locale.hpp"
#include "ui/platform/utf8.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::editor {

using platform::byte_offset_of;
using platform::count_code_points;
using platform::next_code_point;

namespace {

// Edits the text held by a cell editor and derives completion hints and function context from it.
// Two units meet here: the cursor counts code points, while text offsets and last_insert are
// bytes, so operations convert with cursor_byte first and count code points again after an edit.
// Pointing relies on last_insert: insert_editor_text records the span it wrote, and the next
// insertion replaces that span while the cursor still sits at its end. Function completion takes
// two steps: update_function_list fills the list from the token before the cursor, then
// accept_function replaces that same token.
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }
// Bytes of 0x80 and above are refused, so a token stops at a non-ASCII letter.
bool name_char(char c) { return ascii_letter(c) || ascii_digit(c) || c == '.' || c == '_'; }

bool unicode_space(char32_t c) {
  return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Start of the code point that ends at byte `end` (which lies on a boundary).
std::size_t previous_boundary(std::string_view s, std::size_t end) {
  std::size_t i = end;
  while (i > 0) {
    --i;
    // UTF-8 continuation bytes have the form 10xxxxxx; the first byte without it starts the code
    // point. With `end` at 0 the loop is skipped and 0 comes back.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
  }
  return i;
}

// Both ends of the text count as boundaries, which also keeps s[at] from being read past the end.
bool on_boundary(std::string_view s, std::size_t at) {
  return at == 0 || at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lower_text(std::string_view s) {
  // Plain ASCII folds byte by byte and keeps its length; autocomplete_from_column relies on that
  // when it compares sizes before folding.
  if (!is_ascii(s)) return display::lower_case(s);
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The name token directly before byte `end`: letters, digits, "." and "_".
std::size_t name_token_start(std::string_view text, std::size_t end) {
  std::size_t i = end;
  while (i > 0 && name_char(text[i - 1])) --i;
  return i;
}

}  // namespace

std::size_t cursor_byte(const CellEditor& editor) { return byte_offset_of(editor.text, editor.cursor); }

// A lone sign is not yet a formula. "+5" counts as one, "-5" stays a number, and "-A1" is a
// formula because no digit follows the minus.
bool is_formula_entry(std::string_view text) {
  if (text.empty()) return false;
  if (text[0] == '=') return true;
  if (text[0] == '+') return text.size() > 1;
  if (text[0] == '-') return text.size() > 1 && !ascii_digit(text[1]);
  return false;
}

// Tells whether a reference may go in at the cursor: either it would replace the one just pointed
// at, or the nearest non-space character before the cursor is one that an operand can follow.
// "=A1+ " allows it, "=A1 " does not.
bool can_insert_reference(const CellEditor& editor) {
  if (!is_formula_entry(editor.text)) return false;
  const std::size_t at = cursor_byte(editor);
  if (editor.last_insert && editor.last_insert->second == at) return true;
  std::size_t i = at;
  while (i > 0) {
    const std::size_t start = previous_boundary(editor.text, i);
    // next_code_point advances its position argument, so it gets a copy and `start` stays
    // available for stepping over the space.
    std::size_t pos = start;
    const char32_t c = next_code_point(editor.text, pos);
    if (unicode_space(c)) {
      i = start;
      continue;
    }
    static constexpr std::string_view after = "&(*+,-/:;<=>^{";
    // The range test comes first because narrowing a larger code point to char could make it look
    // like one of these characters.
    return c < 0x80 && after.find(char(c)) != std::string_view::npos;
  }
  return false;
}

void insert_editor_text(CellEditor& editor, std::string_view text) {
  const std::size_t at = cursor_byte(editor);
  std::size_t start = at;
  // The previous insertion is replaced only while the cursor is still at its end. After "=B1" was
  // pointed, inserting "C1" gives "=C1"; once "+" has been typed the span no longer ends at the
  // cursor, so "=B1+" becomes "=B1+C1".
  if (editor.last_insert && editor.last_insert->second == at && editor.last_insert->first <= at) {
    start = editor.last_insert->first;
    editor.text.erase(start, at - start);
  }
  editor.text.insert(start, text);
  editor.last_insert = std::pair{start, start + text.size()};
  editor.cursor = count_code_points(std::string_view(editor.text).substr(0, start + text.size()));
  editor.cursor_pending = true;
}

// Moves the pointed cell by one arrow step and writes its reference. Without `extend` the text is
// that single cell; with it, the text is the range between a fixed anchor and the new cell.
void insert_arrow_reference(UiApp& app, CellEditor& editor, int dr, int dc, bool extend) {
  if (!app.engine.active_book()) return;
  const core::CellRef from = editor.pointer.value_or(editor.cell());
  const auto step = [](std::uint32_t v, int d, std::uint32_t last) {
    // The sum is made in signed 64 bits, so a step up from row 0 clamps to 0 instead of wrapping
    // to a huge unsigned value.
    const std::int64_t n = std::clamp<std::int64_t>(std::int64_t(v) + d, 0, std::int64_t(last));
    return std::uint32_t(n);
  };
  const core::CellRef to{step(from.row, dr, core::MAX_ROW), step(from.col, dc, core::MAX_COL)};
  std::string text;
  if (!extend) {
    text = core::cell_ref_to_a1(to);
  } else {
    core::CellRef anchor = from;
    if (editor.last_insert && editor.last_insert->second <= editor.text.size() &&
        editor.last_insert->first <= editor.last_insert->second) {
      const std::string_view last = std::string_view(editor.text).substr(
          editor.last_insert->first, editor.last_insert->second - editor.last_insert->first);
      if (std::optional<core::RangeRef> r = core::parse_a1(last)) {
        // The anchor is the corner opposite the pointer. With "B2:C4" inserted and the pointer on
        // C4, neither coordinate equals the start, so the anchor is B2 and a step down gives
        // "B2:C5".
        anchor.row = from.row == r->start.row ? r->end.row : r->start.row;
        anchor.col = from.col == r->start.col ? r->end.col : r->start.col;
      }
    }
    core::RangeRef range;
    // Pointing up or left of the anchor puts `to` before it, so the corners are ordered per axis.
    range.start = {std::min(anchor.row, to.row), std::min(anchor.col, to.col)};
    range.end = {std::max(anchor.row, to.row), std::max(anchor.col, to.col)};
    text = core::range_ref_to_a1(range);
  }
  insert_editor_text(editor, text);
  // The next arrow key continues from here rather than from the edited cell.
  editor.pointer = to;
  app.reveal_active_cell = true;
}

// Looks for one entry that completes the text among the unbroken run of filled cells above and
// below. "ap" beside "Apple" and "APPLE" gives "Apple", but "Apricot" in the same run makes the
// choice ambiguous and gives nothing.
std::optional<std::string> autocomplete_from_column(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                                                    std::string_view text) {
  if (text.empty() || text[0] == '=') return std::nullopt;
  // Text made up of digits, "-" and "." gets no suggestion, so typing "12" is not completed to "12
  // items".
  if (std::all_of(text.begin(), text.end(), [](char c) { return c == '-' || c == '.' || ascii_digit(c); }))
    return std::nullopt;
  const std::string prefix = lower_text(text);
  const bool ascii_prefix = is_ascii(prefix);
  // Points at a string held by the sheet and is copied only on return. The upward walk runs first,
  // so the nearest match above supplies the capitals of the suggestion.
  const std::string* first = nullptr;
  std::string first_lower;
  bool first_ascii = false;

  // A candidate starts with the prefix (case folded) and is longer; the rest must agree with the first.
  const auto visit = [&](const std::string& value) -> bool {  // false: conflict
    // ASCII folding keeps the length, so a value no longer than the prefix can be passed over
    // without folding it. Passing over is not a conflict.
    if (value.size() <= prefix.size() && ascii_prefix && is_ascii(value)) return true;
    if (ascii_prefix && is_ascii(value)) {
      for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(value[i]) != prefix[i]) return true;
      if (!first) {
        first = &value;
        first_ascii = true;
        first_lower = lower_text(value);
        return true;
      }
      if (!first_ascii) return lower_text(value) == first_lower;
      if (first_lower.size() != value.size()) return false;
      for (std::size_t i = 0; i < value.size(); ++i)
        if (ascii_lower(value[i]) != first_lower[i]) return false;
      return true;
    }
    std::string lower = lower_text(value);
    // Here the sizes are compared after folding, since folding text outside ASCII can change its
    // byte length.
    if (!(lower.size() > prefix.size() && lower.starts_with(prefix))) return true;
    if (!first) {
      first = &value;
      first_ascii = false;
      first_lower = std::move(lower);
      return true;
    }
    return lower == first_lower;
  };
  constexpr std::uint32_t LIMIT = 5000;
  // The bound `n <= row` keeps row - n from going below 0. An empty cell ends the walk, while
  // numbers and other values are stepped over.
  for (std::uint32_t n = 1; n <= LIMIT && n <= row; ++n) {
    const core::Value* v = model::cell_or_spill_value(sheet, row - n, col);
    if (!v || v->is_empty()) break;
    if (v->is_text() && !visit(v->as_text())) return std::nullopt;
  }
  // The sum is widened to 64 bits so it cannot wrap before the comparison with the last row.
  for (std::uint32_t n = 1; n <= LIMIT && std::uint64_t(row) + n <= core::MAX_ROW; ++n) {
    const core::Value* v = model::cell_or_spill_value(sheet, row + n, col);
    if (!v || v->is_empty()) break;
    if (v->is_text() && !visit(v->as_text())) return std::nullopt;
  }
  if (!first) return std::nullopt;
  return *first;
}

std::optional<std::string> autocomplete_tail(std::string_view suggestion, std::string_view text) {
  // Skips as many characters as were typed, not as many bytes, because the two may differ in case
  // and so in byte length. "Apple" with "ap" leaves "ple". The prefix itself is not compared here.
  const std::size_t skip = byte_offset_of(suggestion, count_code_points(text));
  if (skip >= suggestion.size()) return std::nullopt;
  return std::string(suggestion.substr(skip));
}

void update_function_list(CellEditor& editor, std::span<const std::string> names) {
  editor.function_list.clear();
  // Keeps the highlighted row when the list shrinks, within bounds: index 5 with three names left
  // becomes 2.
  const auto finish = [&] {
    editor.function_index = editor.function_list.empty()
                                ? 0
                                : std::min(editor.function_index, editor.function_list.size() - 1);
  };
  if (!is_formula_entry(editor.text)) return finish();
  const std::size_t end = cursor_byte(editor);
  const std::size_t start = name_token_start(editor.text, end);
  if (start == end || ascii_digit(editor.text[start])) return finish();
  std::string token = editor.text.substr(start, end - start);
  for (char& c : token) c = ascii_upper(c);
  for (const std::string& name : names) {
    // The token was upper-cased, so `names` must be upper case to match; their order decides which
    // twelve are kept.
    if (!name.starts_with(token)) continue;
    editor.function_list.push_back(name);
    if (editor.function_list.size() == 12) break;
  }
  // A sole match that is already typed in full offers nothing more, so the list closes.
  if (editor.function_list.size() == 1 && editor.function_list.front() == token) editor.function_list.clear();
  finish();
}

bool accept_function(CellEditor& editor) {
  // Also covers the empty list, where index 0 is already out of range.
  if (editor.function_index >= editor.function_list.size()) return false;
  const std::size_t end = cursor_byte(editor);
  const std::size_t start = name_token_start(editor.text, end);
  // Built as a separate string before the list it comes from is cleared.
  const std::string inserted = editor.function_list[editor.function_index] + "(";
  editor.text.replace(start, end - start, inserted);
  editor.cursor = count_code_points(std::string_view(editor.text).substr(0, start + inserted.size()));
  editor.function_list.clear();
  editor.function_index = 0;
  editor.cursor_pending = true;
  return true;
}

// Walks back from the cursor to the unclosed "(" of the enclosing call, counting separators at its
// level. In "=SUM(1,MAX(2,3),4" the comma inside MAX lies at depth 1 and is ignored, so the result
// is SUM with argument index 2.
std::optional<FunctionContextView> function_context_view(const CellEditor& editor) {
  if (!is_formula_entry(editor.text)) return std::nullopt;
  const std::string_view text = editor.text;
  const char separator = editor.localized ? ';' : ',';
  const std::size_t end = cursor_byte(editor);
  int depth = 0;
  std::size_t argument = 0;
  bool in_string = false;
  for (std::size_t i = end; i > 0; --i) {
    const char c = text[i - 1];
    if (c == '"') {
      in_string = !in_string;
      continue;
    }
    if (in_string) continue;
    if (c == ')' || c == ']' || c == '}') {
      ++depth;
    } else if (c == '(' && depth == 0) {
      const std::size_t name_end = i - 1;
      std::size_t name_start = name_end;
      while (name_start > 0 && name_char(text[name_start - 1])) --name_start;
      // A bare grouping parenthesis has no name before it and ends the search, even when a call
      // encloses it.
      if (name_start == name_end) return std::nullopt;
      return FunctionContextView{text.substr(name_start, name_end - name_start), argument};
    } else if (c == '(' || c == '[' || c == '{') {
      --depth;  // an unclosed "[" or "{" leaves the walk below 0: no context
    } else if (c == separator && depth == 0) {
      ++argument;
    }
  }
  return std::nullopt;
}

std::optional<FunctionContext> function_context(const CellEditor& editor) {
  const std::optional<FunctionContextView> view = function_context_view(editor);
  if (!view) return std::nullopt;
  FunctionContext out{std::string(view->name), view->argument};
  for (char& c : out.name) c = ascii_upper(c);
  return out;
}

// Steps one cell reference through the four forms: A1, $A$1, A$1, $A1, and back to A1. Text up to
// the last "!" is carried over unchanged.
std::string cycle_reference_part(std::string_view part) {
  const std::size_t bang = part.rfind('!');
  const std::string_view prefix = bang == std::string_view::npos ? std::string_view() : part.substr(0, bang + 1);
  const std::string_view rest = bang == std::string_view::npos ? part : part.substr(bang + 1);
  std::string bare;
  for (char c : rest)
    if (c != '$') bare.push_back(c);
  std::size_t letters = 0;
  while (letters < bare.size() && ascii_letter(bare[letters])) ++letters;
  const std::string_view column = std::string_view(bare).substr(0, letters);
  const std::string_view row = std::string_view(bare).substr(letters);
  const bool column_absolute = rest.starts_with('$');
  // Leading "$" signs belong to the column, so the search for the row's sign starts after them.
  std::size_t lead = 0;
  while (lead < rest.size() && rest[lead] == '$') ++lead;
  const bool row_absolute = rest.find('$', lead) != std::string_view::npos;
  std::string out(prefix);
  if (!column_absolute && !row_absolute) {
    out.append("$").append(column).append("$").append(row);
  } else if (column_absolute && row_absolute) {
    out.append(column).append("$").append(row);
  } else if (row_absolute) {
    out.append("$").append(column).append(row);
  } else {
    out.append(column).append(row);
  }
  return out;
}

bool cycle_reference_at_cursor(CellEditor& editor) {
  const std::size_t at = cursor_byte(editor);
  for (const EditorReference& r : editor_references(editor.text)) {
    // Both ends are inclusive, so the cursor may sit directly before or after the reference.
    if (!(r.start <= at && at <= r.end)) continue;
    if (r.end > editor.text.size() || !on_boundary(editor.text, r.start) || !on_boundary(editor.text, r.end))
      return false;
    const std::string_view reference = std::string_view(editor.text).substr(r.start, r.end - r.start);
    std::string cycled;
    std::size_t from = 0;
    while (true) {
      const std::size_t colon = reference.find(':', from);
      // Each side of a range cycles from its own state: "A1:$B$2" becomes "$A$1:B$2".
      cycled += cycle_reference_part(reference.substr(from, colon == std::string_view::npos ? std::string_view::npos
                                                                                            : colon - from));
      if (colon == std::string_view::npos) break;
      cycled += ':';
      from = colon + 1;
    }
    // `reference` views this text, so the replacement waits until `cycled` is complete. The
    // remaining spans are stale afterwards, hence the return.
    editor.text.replace(r.start, r.end - r.start, cycled);
    editor.cursor = count_code_points(std::string_view(editor.text).substr(0, r.start + cycled.size()));
    editor.cursor_pending = true;
    editor.focus_pending = true;
    return true;
  }
  return false;
}

// ---- Reference spans of the text being typed (the localisation's, in palette indices) ----

std::vector<EditorReference> editor_references(std::string_view text) {
  std::vector<EditorReference> out;
  for (const ReferenceSpan& span : formula_text_references(text))
    out.push_back(EditorReference{span.start, span.end, std::uint8_t(span.colour % 8)});
  return out;
}

}  // namespace quorvel::ui::editor
