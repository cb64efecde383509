// Sections:
//   Sizes and plain numbers
//   The delimited writer
//   The rows of the range
//   Writing on one thread or in bands
//   Writing a sheet's text

#include "engine/cmd/file/csv_writer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/processors.hpp"
#include "core/text.hpp"
#include "display/display_text.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"
#include "numfmt/quick_datetime.hpp"
#include "numfmt/render.hpp"

namespace quorvel::engine {

namespace {

// ---- Sizes and plain numbers ----

constexpr std::uint64_t MIB = 1'048'576;
// Records written before the buffer is sized from the average record so far.
constexpr std::uint64_t SAMPLE_RECORDS = 64;
// Room for any double in fixed notation: at most 309 integer digits, or "0." and 323 zeros before
// the digits of the smallest subnormal.
constexpr std::size_t PLAIN_NUMBER_ROOM = 400;

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// What a style's number format means for the fields written under it, worked out once per style.
struct StyleFormat {
  bool ready = false;
  bool general = false;        // the code is "General": finite numbers at full precision
  bool text_verbatim = false;  // no text section: texts, booleans and errors show as they are
  numfmt::SharedNumberFormat format;
  std::optional<numfmt::QuickDateTime> quick_date;  // for dates and times shown by a quick path
  // Numbers shown through the format and how many of them the cache of shown numbers held.
  std::uint32_t shown = 0;
  std::uint32_t remembered = 0;
};

// A number as a format showed it, kept for the next cell of the same style and value (dates repeat).
struct ShownNumber {
  std::uint64_t bits = 0;
  std::size_t slot = SIZE_MAX;  // the style's slot; SIZE_MAX while unused
  std::string text;
};
// Entries of the cache, a power of two: room for every day of a century. A range of fewer cells
// takes the smallest power of two that holds them all (at least 2^SHOWN_BITS_MIN), so that a
// small sheet does not make and clear the whole cache.
constexpr int SHOWN_BITS = 16;
constexpr int SHOWN_BITS_MIN = 6;
// A style whose numbers the cache holds this rarely after this many is shown without it.
constexpr std::uint32_t SHOWN_SAMPLE = 65'536;
constexpr std::uint32_t SHOWN_HITS_MIN = SHOWN_SAMPLE / 8;

// Powers of ten that a double holds exactly.
constexpr std::array<double, 23> PLAIN_POWERS = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Below this a scaled number is within a sixteenth of its exact value, and the scaled values that
// read back as the same double span at most a quarter: at most one whole number lies among them.
constexpr double PLAIN_SCALED_LIMIT = 1125899906842624.0;  // 2^50

// The number of decimal digits of n.
int plain_digit_count(std::uint64_t n) {
  int count = 1;
  for (; n >= 10'000; n /= 10'000) count += 4;
  return count + (n >= 10) + (n >= 100) + (n >= 1000);
}

// The `count` decimal digits of n at `out`, and their end.
char* put_plain_digits(char* out, std::uint64_t n, int count) {
  static constexpr char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char* const end = out + count;
  char* at = end;
  while (n >= 100) {
    const std::size_t pair = static_cast<std::size_t>(n % 100) * 2;
    n /= 100;
    at -= 2;
    at[0] = pairs[pair];
    at[1] = pairs[pair + 1];
  }
  if (n >= 10) {
    at[-2] = pairs[n * 2];
    at[-1] = pairs[n * 2 + 1];
  } else {
    at[-1] = static_cast<char>('0' + n);
  }
  return end;
}

// The shortest text of a finite number with few decimals, as std::to_chars writes it in fixed
// notation: the fewest decimals k such that some whole n reads back as n / 10^k. Below the limit only
// the nearest whole number to the scaled value can, and dividing two exact doubles rounds as reading
// the decimal does, so the first k found is the shortest form and the only one of its length.
// nullptr when the number has too many digits for this (the caller writes it the general way).
char* put_plain_number_quick(double x, char* out) {
  if (std::signbit(x)) {
    *out++ = '-';
    x = -x;
  }
  if (!(x < PLAIN_SCALED_LIMIT)) return nullptr;
  const double whole = static_cast<double>(static_cast<std::uint64_t>(x));
  if (whole == x) {
    const auto n = static_cast<std::uint64_t>(x);
    return put_plain_digits(out, n, plain_digit_count(n));
  }
  for (std::size_t k = 1; k < PLAIN_POWERS.size(); ++k) {
    const double scaled = x * PLAIN_POWERS[k];
    if (!(scaled < PLAIN_SCALED_LIMIT)) return nullptr;
    const auto n = static_cast<std::uint64_t>(scaled + 0.5);
    const double off = scaled - static_cast<double>(n);
    // The whole number that reads back lies within a quarter of the exact scaled value, which is
    // within a sixteenth of `scaled`; and, reading back and scaling each rounding by at most 2^-53
    // of the value, within scaled * 2^-51 of `scaled`: most k that cannot give x cost no division.
    const double near = std::min(0.3125, scaled * 0x1p-51);
    if (off > near || off < -near) continue;
    if (static_cast<double>(n) / PLAIN_POWERS[k] != x) continue;
    const int length = plain_digit_count(n);
    const int places = static_cast<int>(k);
    if (length <= places) {
      // "0.", the zeros after the point, then the digits.
      out[0] = '0';
      out[1] = '.';
      for (int i = 0; i < places - length; ++i) out[2 + i] = '0';
      return put_plain_digits(out + 2 + (places - length), n, length);
    }
    // The digits, then the decimals moved one on to make room for the point.
    char* const end = put_plain_digits(out, n, length);
    for (char* at = end; at != end - places; --at) *at = at[-1];
    end[-places] = '.';
    return end + 1;
  }
  return nullptr;
}

// ---- The delimited writer ----

// Gathers fields and records in a block handed on whenever it is full.
class DelimitedWriter {
 public:
  // `cells` is the most cells the writer is given (the size of its cache of shown numbers).
  DelimitedWriter(const model::Workbook& workbook, const model::Sheet& sheet, std::string_view separator,
                  std::size_t block, const DelimitedSink& sink, std::uint64_t cells)
      : workbook_(workbook),
        sheet_(sheet),
        styles_(workbook.styles),
        separator_(separator),
        sink_(sink),
        block_size_(std::max(block, MIN_BLOCK)),
        block_(std::make_unique_for_overwrite<char[]>(block_size_)) {
    formats_.resize(styles_.styles.size() + 1);
    special_.fill(false);
    special_['"'] = special_['\n'] = special_['\r'] = true;
    special_[static_cast<unsigned char>(separator_[0])] = true;
    const unsigned char spread_bytes[4] = {'"', '\n', '\r', static_cast<unsigned char>(separator_[0])};
    for (std::size_t k = 0; k < spread_.size(); ++k) spread_[k] = 0x0101010101010101ULL * spread_bytes[k];
    shown_bits_ = SHOWN_BITS_MIN;
    while (shown_bits_ < SHOWN_BITS && (std::uint64_t(1) << shown_bits_) < cells) ++shown_bits_;
  }

  // One cell: `cell` is the stored cell at the position or nullptr, `line_style` the style of its row
  // or else of its column.
  void field(const model::Cell* cell, std::optional<std::uint32_t> line_style, std::uint32_t row, std::uint32_t col) {
    const std::uint32_t style_id = cell != nullptr ? cell->style : line_style.value_or(0);
    const core::Value* value = nullptr;
    if (cell != nullptr && (!cell->value.is_empty() || cell->formula)) {
      value = &cell->value;
    } else if (!sheet_.spill_values.empty()) {
      value = sheet_.spill_values.lookup(core::CellRef{row, col});
    }
    if (value == nullptr || value->is_empty()) return;  // shown as nothing under any format

    const std::size_t slot = slot_of(style_id);
    StyleFormat& style = format_of(style_id);
    switch (value->type()) {
      case core::ValueType::Number:
        if (style.general && std::isfinite(value->as_number())) {
          char* const at = room(PLAIN_NUMBER_ROOM);
          if (const char* const end = put_plain_number_quick(value->as_number(), at)) {
            used_ += static_cast<std::size_t>(end - at);
            return;
          }
          const auto result = std::to_chars(at, at + PLAIN_NUMBER_ROOM, value->as_number(), std::chars_format::fixed);
          if (result.ec != std::errc{}) {
            put("#NUM!");
          } else {
            used_ += static_cast<std::size_t>(result.ptr - at);  // digits, "-" and "." never need quotes
          }
          return;
        }
        break;
      case core::ValueType::Text:
        if (style.text_verbatim) {
          text(value->as_text());
          return;
        }
        break;
      case core::ValueType::Bool:
        if (style.text_verbatim) {
          text(value->as_bool() ? "TRUE" : "FALSE");
          return;
        }
        break;
      case core::ValueType::Error:
        if (style.text_verbatim) {
          text(core::error_literal(value->as_error()));
          return;
        }
        break;
      default:
        break;
    }
    if (value->is_number() && style.quick_date) {
      char* const at = room(style.quick_date->room());
      if (const char* const end = style.quick_date->write(value->as_number(), workbook_.date1904(), at)) {
        const std::string_view shown(at, static_cast<std::size_t>(end - at));
        if (!needs_quotes(shown)) {
          used_ += shown.size();
        } else {
          text(std::string(shown));  // quoting may hand the block on
        }
        return;
      }
    }
    if (value->is_number() && (style.shown < SHOWN_SAMPLE || style.remembered >= SHOWN_HITS_MIN)) {
      // The same number under the same format shows the same text: remember recent ones.
      ++style.shown;
      const double x = value->as_number();
      std::uint64_t bits;
      std::memcpy(&bits, &x, sizeof bits);
      const std::uint64_t mixed = (bits ^ (std::uint64_t(slot) << 52)) * 0x9E3779B97F4A7C15ULL;
      if (shown_.empty()) shown_.resize(std::size_t(1) << shown_bits_);
      ShownNumber& entry = shown_[static_cast<std::size_t>(mixed >> (64 - shown_bits_))];
      if (entry.slot == slot && entry.bits == bits) {
        if (style.remembered < SHOWN_HITS_MIN) ++style.remembered;
      } else {
        entry.text = displayed(*value, *style.format);
        entry.bits = bits;
        entry.slot = slot;
      }
      text(entry.text);
      return;
    }
    text(displayed(*value, *style.format));
  }

  void separator() { put(separator_); }
  void separators(std::uint32_t count) {
    // In pieces that fit the room a block always has.
    constexpr std::uint32_t PIECE = MIN_BLOCK / 2;
    while (count > 0) {
      const std::uint32_t n = std::min(count, PIECE);
      if (separator_.size() == 1) {
        std::memset(room(n), separator_[0], n);
        used_ += n;
      } else {
        for (std::uint32_t i = 0; i < n; ++i) put(separator_);
      }
      count -= n;
    }
  }
  void end_record() { put("\r\n"); }

  // Bytes written so far, handed on and in the block.
  std::uint64_t size() const { return handed_ + used_; }

  // Hands the block on.
  void flush() {
    if (used_ == 0) return;
    sink_(std::string_view(block_.get(), used_));
    handed_ += used_;
    used_ = 0;
  }

 private:
  // Fields are gathered in a block so each field costs a copy of a few bytes rather than a call that
  // checks and grows the output; the block is at least this large, room for any number or date.
  static constexpr std::size_t MIN_BLOCK = 1024;

  // Room for `n` bytes (n <= MIN_BLOCK) at the end of the block.
  char* room(std::size_t n) {
    if (block_size_ - used_ < n) flush();
    return block_.get() + used_;
  }

  void put(std::string_view bytes) {
    if (bytes.size() > block_size_ / 2) {
      flush();
      sink_(bytes);
      handed_ += bytes.size();
      return;
    }
    copy_small(room(bytes.size()), bytes.data(), bytes.size());
    used_ += bytes.size();
  }

  // Most fields are a few bytes: copied in overlapping words rather than through a call.
  static void copy_small(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
      std::uint64_t head, tail;
      std::memcpy(&head, from, 8);
      std::memcpy(&tail, from + n - 8, 8);
      std::memcpy(to, &head, 8);
      std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t head, tail;
      std::memcpy(&head, from, 4);
      std::memcpy(&tail, from + n - 4, 4);
      std::memcpy(to, &head, 4);
      std::memcpy(to + n - 4, &tail, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
      std::memcpy(to, from, n);
    }
  }

  std::size_t slot_of(std::uint32_t style_id) const {
    return style_id < styles_.styles.size() ? style_id : styles_.styles.size();
  }

  StyleFormat& format_of(std::uint32_t style_id) {
    if (last_format_ != nullptr && style_id == last_style_id_) return *last_format_;
    StyleFormat& entry = prepared_format(style_id);
    last_style_id_ = style_id;
    last_format_ = &entry;
    return entry;
  }

  StyleFormat& prepared_format(std::uint32_t style_id) {
    StyleFormat& entry = formats_[slot_of(style_id)];
    if (!entry.ready) {
      const std::string& code = model::style_by_id(styles_, style_id).num_fmt_code();
      entry.format = display::lookup_number_format(code);
      entry.general = core::equals_ascii_nocase(code, "general");
      entry.text_verbatim =
          !(entry.format->has_text_section && entry.format->text_section_index < entry.format->sections.size());
      if (!entry.general) entry.quick_date = numfmt::QuickDateTime::of(*entry.format);
      entry.ready = true;
    }
    return entry;
  }

  // The value through the format as every view shows it, a repeat fill as one space.
  std::string displayed(const core::Value& value, const numfmt::NumberFormat& format) const {
    return display::format_number_with(value, format, workbook_.date1904());
  }

  // Whether any byte of the eight in `word` is one of the four bytes spread over `spread`.
  static bool has_special_byte(std::uint64_t word, const std::array<std::uint64_t, 4>& spread) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t found = 0;
    for (const std::uint64_t s : spread) {
      const std::uint64_t x = word ^ s;  // a zero byte where the byte matches
      found |= (x - ones) & ~x & highs;
    }
    return found != 0;
  }

  // A field holding the delimiter, a quote or a line break is quoted, its quotes doubled.
  bool needs_quotes(std::string_view field) const {
    const std::size_t n = field.size();
    std::size_t i = 0;
    if (separator_.size() == 1) {
      // Eight bytes at a time: any of the four bytes means quotes.
      for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, field.data() + i, sizeof word);
        if (has_special_byte(word, spread_)) return true;
      }
    }
    for (; i < n; ++i) {
      const unsigned char b = static_cast<unsigned char>(field[i]);
      if (!special_[b]) continue;
      if (b == '"' || b == '\n' || b == '\r' || separator_.size() == 1) return true;
      if (field.substr(i, separator_.size()) == separator_) return true;
    }
    return false;
  }

  void text(std::string_view field) {
    if (!needs_quotes(field)) {
      put(field);
      return;
    }
    put("\"");
    while (true) {
      const void* quote = std::memchr(field.data(), '"', field.size());
      if (quote == nullptr) break;
      const std::size_t upto = static_cast<std::size_t>(static_cast<const char*>(quote) - field.data()) + 1;
      put(field.substr(0, upto));
      put("\"");
      field.remove_prefix(upto);
    }
    put(field);
    put("\"");
  }

  const model::Workbook& workbook_;
  const model::Sheet& sheet_;
  const model::StyleTable& styles_;
  std::string_view separator_;
  const DelimitedSink& sink_;
  std::vector<StyleFormat> formats_;  // by style id; the last slot for ids outside the table
  // The style of the last field and its entry in formats_ (neighbouring fields often share one).
  std::uint32_t last_style_id_ = UINT32_MAX;
  StyleFormat* last_format_ = nullptr;
  std::array<bool, 256> special_{};   // bytes that may make a field need quotes
  std::array<std::uint64_t, 4> spread_{};  // the same four bytes, each in every byte of a word
  std::size_t block_size_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;      // bytes of the block in use
  std::uint64_t handed_ = 0;  // bytes handed on before them
  std::vector<ShownNumber> shown_;  // made at the first number shown through a format
  int shown_bits_ = SHOWN_BITS;     // its size, as a power of two
};

}  // namespace

std::string shortest_plain_number(double x) {
  std::array<char, PLAIN_NUMBER_ROOM> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed);
  if (result.ec != std::errc{}) return "#NUM!";
  return std::string(buffer.data(), result.ptr);
}

namespace {

// ---- The rows of the range ----

// What every row of the text is written from, shared read-only by the threads that write it.
struct Layout {
  const model::Workbook& workbook;
  const model::Sheet& sheet;
  core::RangeRef used;
  std::string separator;
  // The style of each column of the range, for positions with neither a stored cell nor a row style.
  std::vector<std::optional<std::uint32_t>> column_styles;
};

// The cells of the range the text is written from.
std::uint64_t range_cells(const Layout& layout) {
  return (std::uint64_t(layout.used.end.row) - layout.used.start.row + 1) *
         (std::uint64_t(layout.used.end.col) - layout.used.start.col + 1);
}

xlsx::FileError stopped_at(std::uint32_t row, std::uint64_t cap) {
  return xlsx::FileError{xlsx::FileError::TooLarge, "the CSV would be more than " + std::to_string(cap / MIB) +
                                                        " MiB (stopped at row " + std::to_string(std::uint64_t(row) + 1) +
                                                        "), over the limit of " + std::to_string(cap / MIB) +
                                                        " MiB; export a smaller range"};
}

// A row's stored cells within the range's columns, from the band that holds the row.
struct CsvRowSpan {
  const model::CellSlot* begin = nullptr;
  const model::CellSlot* end = nullptr;
};

// Walks the bands of a run of rows in order, one look-up a band.
class CsvBandWalk {
 public:
  explicit CsvBandWalk(const model::CellStore& cells) : bands_(cells.bands()) {}

  const model::RowCells* row(std::uint32_t r) {
    if (model::band_of_row(r) != index_) {
      index_ = model::band_of_row(r);
      band_ = bands_.lookup(index_);
    }
    return band_ != nullptr ? &band_->row(r) : nullptr;
  }

 private:
  const model::BandMap& bands_;
  const model::Band* band_ = nullptr;
  std::uint32_t index_ = UINT32_MAX;
};

CsvRowSpan csv_cells_within(const model::RowCells* row, std::uint32_t first_col, std::uint32_t last_col) {
  if (row == nullptr || row->empty()) return {};
  CsvRowSpan span{row->begin(), row->end()};
  if (span.begin->first < first_col) span.begin = row->lower_bound(first_col);
  if (span.begin != span.end && (span.end - 1)->first > last_col) span.end = row->upper_bound(last_col);
  return span;
}

// Rows `first` to `last` of the range as records through `writer`; after each record
// `after_record(row)` says whether to go on.
template <class AfterRecord>
void write_rows(DelimitedWriter& writer, const Layout& layout, std::uint32_t first, std::uint32_t last,
                AfterRecord&& after_record) {
  const core::RangeRef& used = layout.used;
  // Memory is asked for ahead of its use: the stored cells of the row this many rows on (a few cache
  // lines of them), and the texts of the row a few rows on, which lie apart from their cells.
  constexpr std::uint32_t ROW_LOOKAHEAD = 8;
  constexpr std::uint32_t TEXT_LOOKAHEAD = 2;
  const std::size_t row_bytes = std::size_t(used.end.col - used.start.col + 1) * sizeof(model::CellSlot);
  const int row_lines = static_cast<int>(std::min<std::size_t>(8, (row_bytes + 2 * 64 - 1) / 64));
  const bool spills = !layout.sheet.spill_values.empty();
  CsvBandWalk rows(layout.sheet.cells);
  CsvBandWalk cells_ahead(layout.sheet.cells);
  CsvBandWalk texts_ahead(layout.sheet.cells);
  for (std::uint32_t r = first;; ++r) {
    if (const std::uint32_t soon = r + ROW_LOOKAHEAD; soon <= last && soon > r) {
      if (const model::RowCells* row = cells_ahead.row(soon)) {
        if (const auto* cells = reinterpret_cast<const char*>(row->begin())) {
          for (int line = 0; line < row_lines; ++line) __builtin_prefetch(cells + 64 * line);
        }
      }
    }
    if (const std::uint32_t soon = r + TEXT_LOOKAHEAD; soon <= last && soon > r) {
      const CsvRowSpan span = csv_cells_within(texts_ahead.row(soon), used.start.col, used.end.col);
      for (const model::CellSlot* slot = span.begin; slot != span.end; ++slot) {
        if (slot->second.value.is_text()) __builtin_prefetch(slot->second.value.shared_text().get());
      }
    }
    CsvRowSpan stored = csv_cells_within(rows.row(r), used.start.col, used.end.col);
    // A position without a stored cell shows nothing under any style unless a spilled value lies there.
    std::optional<std::uint32_t> row_style;
    if (spills) {
      if (const model::LineInfo* line = layout.sheet.rows.lookup(r); line && line->style) row_style = line->style;
    }
    for (std::uint32_t c = used.start.col;; ++c) {
      if (c != used.start.col) writer.separator();
      if (!spills && (stored.begin == stored.end || stored.begin->first != c)) {
        // Nothing up to the next stored cell: only the separators between the positions.
        const std::uint32_t next = stored.begin == stored.end ? used.end.col : stored.begin->first - 1;
        writer.separators(next - c);
        c = next;
        if (c == used.end.col) break;
        continue;
      }
      const model::Cell* cell = nullptr;
      if (stored.begin != stored.end && stored.begin->first == c) {
        cell = &stored.begin->second;
        ++stored.begin;
      }
      writer.field(cell, row_style ? row_style : layout.column_styles[c - used.start.col], r, c);
      if (c == used.end.col) break;
    }
    writer.end_record();
    if (!after_record(r) || r == last) return;
  }
}

// ---- Writing on one thread or in bands ----

// The whole range through one writer on the calling thread.
core::Result<std::uint64_t, xlsx::FileError> write_on_one_thread(const Layout& layout, std::uint64_t cap,
                                                                 std::size_t block, const DelimitedSink& sink,
                                                                 std::string* whole) {
  const std::uint64_t rows = std::uint64_t(layout.used.end.row) - layout.used.start.row + 1;
  DelimitedWriter writer(layout.workbook, layout.sheet, layout.separator, block, sink, range_cells(layout));
  std::optional<xlsx::FileError> over;
  write_rows(writer, layout, layout.used.start.row, layout.used.end.row, [&](std::uint32_t r) {
    if (writer.size() > cap) {
      over = stopped_at(r, cap);
      return false;
    }
    const std::uint64_t done = std::uint64_t(r) - layout.used.start.row + 1;
    if (whole != nullptr && done == SAMPLE_RECORDS && rows > 2 * SAMPLE_RECORDS) {
      // Size the text once from the records so far (an eighth over), never past the cap.
      const std::uint64_t estimate = saturating_mul(writer.size() / done + 1, rows + rows / 8);
      if (estimate > whole->capacity()) whole->reserve(static_cast<std::size_t>(std::min(estimate, cap + 1)));
    }
    return true;
  });
  if (over) return core::Err{std::move(*over)};
  writer.flush();
  return writer.size();
}

// The records of one band of rows, written by a worker and handed on by the calling thread.
struct Band {
  std::string text;
  std::vector<std::uint64_t> ends;  // the length of the band's text after each of its records
  bool done = false;                // written and not yet handed on
};

// Bands of `band_rows` rows written on `threads` workers, each through a writer of its own, and
// handed to `sink` in order from the calling thread in pieces of at most `block` bytes. At most
// two bands a worker are written ahead of the one handed on next. The answer is what
// write_on_one_thread gives; nullopt when no worker could be started.
std::optional<core::Result<std::uint64_t, xlsx::FileError>> write_in_bands(const Layout& layout, std::uint64_t cap,
                                                                           std::uint32_t band_rows, unsigned threads,
                                                                           std::size_t block, const DelimitedSink& sink,
                                                                           std::string* whole) {
  // The block each worker's writer gathers fields in before they go to the band's text.
  constexpr std::size_t WORKER_BLOCK = 65'536;
  const std::uint32_t first_row = layout.used.start.row;
  const std::uint64_t rows = std::uint64_t(layout.used.end.row) - first_row + 1;
  const std::uint64_t band_count = (rows + band_rows - 1) / band_rows;
  threads = static_cast<unsigned>(std::min<std::uint64_t>(threads, band_count));
  const std::size_t window = std::size_t(2) * threads;
  std::vector<Band> bands(window);

  std::mutex lock;
  std::condition_variable band_done;  // the calling thread waits for the band it hands on next
  std::condition_variable room;       // workers wait for a free band
  std::uint64_t next_band = 0;        // the next band a worker takes
  std::uint64_t handed_bands = 0;     // bands handed on so far
  bool stop = false;                  // the calling thread is done, or a worker failed
  std::exception_ptr failure;
  // The bytes handed on so far: every band not yet handed starts at or after this offset.
  std::atomic<std::uint64_t> handed_bytes{0};
  std::atomic<bool> stopping{false};

  auto work = [&]() noexcept {
    try {
      std::string* target = nullptr;
      const DelimitedSink into_band = [&target](std::string_view piece) { target->append(piece); };
      DelimitedWriter writer(layout.workbook, layout.sheet, layout.separator, WORKER_BLOCK, into_band,
                             range_cells(layout));
      for (;;) {
        std::uint64_t index;
        {
          std::unique_lock<std::mutex> hold(lock);
          room.wait(hold, [&] { return stop || next_band >= band_count || next_band < handed_bands + window; });
          if (stop || next_band >= band_count) return;
          index = next_band++;
        }
        Band& band = bands[static_cast<std::size_t>(index % window)];
        target = &band.text;
        const std::uint64_t base = writer.size();
        const std::uint32_t first = static_cast<std::uint32_t>(first_row + index * band_rows);
        const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::uint64_t>(
            std::uint64_t(first) + band_rows - 1, layout.used.end.row));
        write_rows(writer, layout, first, last, [&](std::uint32_t) {
          const std::uint64_t length = writer.size() - base;
          band.ends.push_back(length);
          // Past the cap even if it started right after what is handed on so far: the rest of the
          // band is never needed.
          return length <= cap - handed_bytes.load(std::memory_order_relaxed) &&
                 !stopping.load(std::memory_order_relaxed);
        });
        writer.flush();
        {
          const std::lock_guard<std::mutex> hold(lock);
          band.done = true;
        }
        band_done.notify_one();
      }
    } catch (...) {
      {
        const std::lock_guard<std::mutex> hold(lock);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
      stopping.store(true, std::memory_order_relaxed);
      band_done.notify_one();
      room.notify_all();
    }
  };

  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer workers write the same bands
    }
  }
  if (workers.empty()) return std::nullopt;
  // Whatever way the calling thread leaves, the workers stop first.
  auto finish = [&] {
    {
      const std::lock_guard<std::mutex> hold(lock);
      stop = true;
    }
    stopping.store(true, std::memory_order_relaxed);
    room.notify_all();
    for (std::thread& w : workers) w.join();
    workers.clear();
  };
  struct Finisher {
    decltype(finish)& done;
    ~Finisher() { done(); }
  } finisher{finish};

  const std::size_t piece = std::max<std::size_t>(block, 1024);
  std::uint64_t offset = 0;
  for (std::uint64_t k = 0; k < band_count; ++k) {
    Band& band = bands[static_cast<std::size_t>(k % window)];
    {
      std::unique_lock<std::mutex> hold(lock);
      band_done.wait(hold, [&] { return band.done || failure != nullptr; });
      if (failure) break;
    }
    if (offset + band.ends.back() > cap) {
      // The first record whose end passes the cap.
      const auto at = std::partition_point(band.ends.begin(), band.ends.end(),
                                           [&](std::uint64_t end) { return offset + end <= cap; });
      const std::uint64_t row = first_row + k * band_rows + std::uint64_t(at - band.ends.begin());
      return core::Result<std::uint64_t, xlsx::FileError>(core::Err{stopped_at(static_cast<std::uint32_t>(row), cap)});
    }
    for (std::size_t at = 0; at < band.text.size(); at += piece) {
      sink(std::string_view(band.text).substr(at, piece));
    }
    offset += band.text.size();
    handed_bytes.store(offset, std::memory_order_relaxed);
    if (whole != nullptr && k == 0 && band_count > 1) {
      // Size the text once from the first band (an eighth over), never past the cap.
      const std::uint64_t estimate = saturating_mul(offset / band.ends.size() + 1, rows + rows / 8);
      if (estimate > whole->capacity()) whole->reserve(static_cast<std::size_t>(std::min(estimate, cap + 1)));
    }
    band.text.clear();
    band.ends.clear();
    {
      const std::lock_guard<std::mutex> hold(lock);
      band.done = false;
      ++handed_bands;
    }
    room.notify_all();
  }
  finish();
  if (failure) std::rethrow_exception(failure);
  return core::Result<std::uint64_t, xlsx::FileError>(offset);
}

// ---- Writing a sheet's text ----

// The sheet's text handed to `sink` piece by piece; `whole`, when given, is the text the pieces are
// appended to, sized from the first records.
core::Result<std::uint64_t, xlsx::FileError> write_delimited(const model::Sheet& sheet, std::uint8_t delimiter,
                                                             std::uint64_t cap, const model::Workbook& workbook,
                                                             std::size_t block, const DelimitedSink& sink,
                                                             std::string* whole, const DelimitedSpread& spread) {
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  if (!used) return std::uint64_t{0};

  Layout layout{workbook, sheet, *used, {}, {}};
  std::string& separator = layout.separator;
  const std::uint8_t d = delimiter == 0 ? std::uint8_t(',') : delimiter;
  if (d < 0x80) {
    separator.push_back(static_cast<char>(d));
  } else {
    separator.push_back(static_cast<char>(0xC0 | (d >> 6)));
    separator.push_back(static_cast<char>(0x80 | (d & 0x3F)));
  }

  const std::uint64_t rows = std::uint64_t(used->end.row) - used->start.row + 1;
  const std::uint64_t cols = std::uint64_t(used->end.col) - used->start.col + 1;
  const std::uint64_t per_record = saturating_add(saturating_mul(cols - 1, separator.size()), 2);
  const std::uint64_t lower_bound = saturating_mul(rows, per_record);
  if (lower_bound > cap) {
    return core::Err{
        xlsx::FileError{xlsx::FileError::TooLarge, "the CSV would be at least " + std::to_string(lower_bound / MIB) +
                                                       " MiB (" + std::to_string(rows) + " rows by " +
                                                       std::to_string(cols) + " columns), over the limit of " +
                                                       std::to_string(cap / MIB) + " MiB; export a smaller range"}};
  }

  layout.column_styles.resize(static_cast<std::size_t>(cols));
  for (std::uint32_t c = used->start.col; c <= used->end.col; ++c) {
    if (const model::LineInfo* line = sheet.cols.lookup(c); line && line->style) {
      layout.column_styles[c - used->start.col] = line->style;
    }
    if (c == used->end.col) break;
  }

  if (whole != nullptr) whole->reserve(static_cast<std::size_t>(lower_bound));

  if (saturating_mul(rows, cols) >= spread.min_cells) {
    // Bands of about this many cells: enough work to outweigh handing a band over, few enough rows
    // that the last bands keep every worker busy, and small enough that the two a worker writes
    // ahead take little room (about half a megabyte each for ten columns of numbers).
    constexpr std::uint64_t BAND_CELLS = 65'536;
    const std::uint32_t band_rows =
        spread.band_rows != 0 ? spread.band_rows
                              : static_cast<std::uint32_t>(std::clamp<std::uint64_t>(BAND_CELLS / cols, 64, 32'768));
    const unsigned threads = spread.threads != 0 ? spread.threads : core::usable_processors();
    // One usable processor, or a single band, is the calling thread's work alone unless asked otherwise.
    const bool spread_out = spread.threads != 0 || (threads > 1 && rows > band_rows);
    if (spread_out) {
      if (auto written = write_in_bands(layout, cap, band_rows, threads, block, sink, whole)) return std::move(*written);
    }
  }
  return write_on_one_thread(layout, cap, block, sink, whole);
}

}  // namespace

core::Result<std::string, xlsx::FileError> write_delimited_text(const model::Sheet& sheet, std::uint8_t delimiter,
                                                                std::uint64_t cap, const model::Workbook& workbook,
                                                                const DelimitedSpread& spread) {
  // Pieces of a block this large are appended to the text.
  constexpr std::size_t TEXT_BLOCK = 65'536;
  std::string out;
  const DelimitedSink append = [&out](std::string_view piece) { out.append(piece); };
  auto written = write_delimited(sheet, delimiter, cap, workbook, TEXT_BLOCK, append, &out, spread);
  if (!written.ok()) return core::Err{std::move(written.error())};
  return out;
}

core::Result<std::string, xlsx::FileError> write_delimited_text(const model::Sheet& sheet, std::uint8_t delimiter,
                                                                std::uint64_t cap, const model::Workbook& workbook) {
  return write_delimited_text(sheet, delimiter, cap, workbook, DelimitedSpread{});
}

core::Result<std::uint64_t, xlsx::FileError> write_delimited_blocks(const model::Sheet& sheet, std::uint8_t delimiter,
                                                                    std::uint64_t cap, const model::Workbook& workbook,
                                                                    std::size_t block, const DelimitedSink& sink,
                                                                    const DelimitedSpread& spread) {
  return write_delimited(sheet, delimiter, cap, workbook, block, sink, nullptr, spread);
}

core::Result<std::uint64_t, xlsx::FileError> write_delimited_blocks(const model::Sheet& sheet, std::uint8_t delimiter,
                                                                    std::uint64_t cap, const model::Workbook& workbook,
                                                                    std::size_t block, const DelimitedSink& sink) {
  return write_delimited(sheet, delimiter, cap, workbook, block, sink, nullptr, DelimitedSpread{});
}

}  // namespace quorvel::engine
