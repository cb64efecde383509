#pragma once
// What the files of the worksheet's row reader share: the fields read from a `row` element and its
// cells, the steps that turn them into the sheet's rows and cells (xlsx/read_cells.cpp), and the
// buffers of a row read from the part's tokens (xlsx/read_cells_tokens.cpp), which the runs of rows
// parsed on several threads (xlsx/read_cells_runs.cpp) read with too.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/repeated_texts.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

// ---- Fields of a row and its cells ----

// What the reader takes from a `row` element and its cells, as views of the element tree or of the
// part's bytes: the first attribute of each name, and the first child of each name.
struct RowFields {
  std::optional<std::string_view> r, ht, custom_height, hidden, collapsed, outline_level, custom_format, s;
};

enum class Ahead : std::uint8_t { Unknown, Read, Unreadable };

// A cell's `t`, and its formula's `t`, as the reader tells them apart: any other value reads as the
// default (a number; an ordinary formula).
enum class CellKind : std::uint8_t { Unknown, Number, SharedString, InlineString, Text, Bool, Date, Error };
enum class FormulaKind : std::uint8_t { Unknown, Normal, Array, Shared, DataTable };

struct CellFields {
  // What the storing thread reads of most cells comes first, in few cache lines: the cells of a run
  // are parsed on other threads.
  //
  // `t` and the formula's `t` told apart, by the thread that parsed the row (else when stored).
  CellKind kind = CellKind::Unknown;
  FormulaKind f_kind = FormulaKind::Unknown;
  // Read ahead by the thread that parsed the row, when it is not the one storing it: the position
  // `r` gives, and the number or the shared-string index `v` gives for the type in `t`.
  Ahead at_ahead = Ahead::Unknown;
  Ahead value_ahead = Ahead::Unknown;
  // For the text of an `is` (without _xHHHH_ escapes): Read when `text` is its value, the text
  // remembered equal to it as the run began or (a long text, or none remembered any longer) a value
  // of its own; Unreadable when no text was remembered equal to it then, `text_hash` its hash.
  Ahead text_ahead = Ahead::Unknown;
  // Whether the formula's text is its column's last remembered formula (`fill_source`, as the run
  // began) moved to the cell: Read when it is, Unreadable when it is not.
  Ahead fill_ahead = Ahead::Unknown;
  bool xf_ahead = false;  // `xf` is the format record `s` names
  bool has_f = false;
  core::CellRef at;
  std::optional<std::uint32_t> xf;
  double number = 0;
  std::uint64_t index = 0;
  core::Value text;
  std::optional<std::string_view> t, v, vm, cm;  // v: the text of `v`
  std::optional<std::string_view> r, s;
  const XmlElement* is = nullptr;           // `is` as an element
  std::optional<std::string_view> is_text;  // or `is` holding at most one `t`: that `t`'s text
  std::size_t text_hash = 0;
  std::string_view f_text;
  std::optional<std::string_view> f_t, f_ref, f_si;
  const model::FilledFormulas::Source* fill_source = nullptr;
  // For a formula of the ordinary kind that is Read: the group member it is while `fill_source`
  // stays its column's last, built on the parsing thread. For a shared-formula follower of a master
  // known as the run began: its member of that master's group (or that master's own formula), built
  // on the parsing thread, and its answer while that master stays its index's.
  model::SharedFormula fill_formula;
  // For a formula of the ordinary kind that is Unreadable, or whose column had no formula to test it
  // against: its text's own parse, made on the parsing thread, which the storing thread takes where
  // filled_at finds no member.
  model::SharedFormula parsed_formula;

  // Every field as a new record has it, each set in place: for a record of this size, reset for each
  // cell read, much cheaper than making a new one and moving it in.
  void reset() {
    kind = CellKind::Unknown;
    f_kind = FormulaKind::Unknown;
    at_ahead = value_ahead = text_ahead = fill_ahead = Ahead::Unknown;
    xf_ahead = has_f = false;
    at = core::CellRef{};
    xf.reset();
    number = 0;
    index = 0;
    if (!text.is_empty()) text = core::Value();
    t.reset();
    v.reset();
    vm.reset();
    cm.reset();
    r.reset();
    s.reset();
    is = nullptr;
    is_text.reset();
    text_hash = 0;
    f_text = {};
    f_t.reset();
    f_ref.reset();
    f_si.reset();
    fill_source = nullptr;
    fill_formula.reset();
    parsed_formula.reset();
  }
};
// reset() sets each field: a field added is to be added there too.
static_assert(sizeof(void*) != 8 || sizeof(CellFields) == 360, "CellFields::reset() sets every field");

// What a row's own fields give of its record: the row's record, and whether it is kept (anything
// in it other than the defaults).
struct RowHead {
  model::LineInfo info;
  bool keep = false;
};

// ---- Steps of the row ----

// Whether the byte is ASCII white space; a text with that off both ends.
bool is_ascii_space(char c);
std::string_view trim(std::string_view text);

std::optional<std::uint32_t> value_u32(std::optional<std::string_view> v);

// The cell's fields worked out ahead on a parsing thread (see the definition).
void read_ahead(CellFields& c, const RepeatedTexts& texts);

// A shared formula's tree moved to a follower, printed; false when it leaves the grid.
bool print_moved(const SharedMaster& master, std::string& printed, std::int64_t rows, std::int64_t cols);

// The cell's formula, of any kind, as it is stored at (row, col).
model::SharedFormula cell_formula(CellFields& c, std::uint32_t row, std::uint32_t col,
                                  const std::string& sheet_name, XlsxReadContext& context, RowReadState& state);

RowHead row_head(const RowFields& row, const XlsxReadContext& context, float default_row_height);
std::optional<std::uint32_t> next_row_index(const RowFields& row, RowReadState& state);

// One row into the sheet, however its fields were read.
void store_row(const RowFields& row, std::span<CellFields> cells, XlsxReadContext& context,
               model::Sheet& sheet, RowReadState& state);

// ---- Rows read from the part's tokens ----

// Equality for the short names and markup of cells and rows, byte by byte without a call.
inline bool read_cells_same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Whether rows and cells in the plain forms are scanned straight from the bytes (set_row_run_settings).
extern std::atomic<bool> row_plain_scan;

// The cells read from the tokens, in slots kept from read to read: a slot taken again is reset in
// place, so a cell's memory is gone through once per read rather than once to destroy the cell
// before and once more to build the new one. Slots past the count hold cells read before.
class CellSlots {
 public:
  std::size_t size() const { return count_; }
  CellFields* data() { return slots_.data(); }
  CellFields& operator[](std::size_t i) { return slots_[i]; }
  operator std::span<CellFields>() { return std::span<CellFields>(slots_.data(), count_); }
  CellFields& emplace_back() {
    if (count_ == slots_.size()) {
      slots_.emplace_back();
    } else {
      slots_[count_].reset();
    }
    return slots_[count_++];
  }
  void pop_back() { --count_; }
  void clear() { count_ = 0; }
  // To `count` cells, no more than there are.
  void resize(std::size_t count) { count_ = std::min(count, count_); }

 private:
  std::vector<CellFields> slots_;
  std::size_t count_ = 0;
};

// Buffers of one row read from the tokens, kept from row to row.
struct RowTokens {
  RowFields row;
  CellSlots cells;
  std::deque<std::string> scratch;  // decoded values and texts; a deque, so views of them stay valid
  std::size_t used = 0;

  std::string& take_scratch();
  bool attr_value(std::string_view raw, std::string_view& out);
  template <std::size_t N>
  bool attrs(std::string_view area, const std::array<std::string_view, N>& names,
             const std::array<std::optional<std::string_view>*, N>& fields);
  bool leaf_text(XmlTokenizer& tokens, std::string_view& out);
  bool inline_string(XmlTokenizer& tokens, CellFields& cell);
  std::size_t plain_leaf(std::string_view rest, std::size_t from, std::string_view close, std::string_view& text);
  std::size_t plain_cell_children(std::string_view rest, std::size_t p, CellFields& cell);
  std::size_t plain_cell(std::string_view rest, CellFields& cell);
  bool cell_children(XmlTokenizer& tokens, CellFields& cell);
  bool read(XmlTokenizer& tokens, const XmlToken& start);
  bool read_more(XmlTokenizer& tokens, const XmlToken& start, RowFields& row);
};

}  // namespace quorvel::xlsx
