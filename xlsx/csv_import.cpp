#include "xlsx/csv_import.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "core/value.hpp"
#include "model/cell_store.hpp"
#include "model/cell_store_rows.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "xlsx/huge_pages.hpp"
#include "xlsx/utf8.hpp"

namespace quorvel::xlsx {
namespace {

constexpr std::uint8_t DOUBLE_QUOTE = 0x22;

// How far delimiter detection looks, per candidate.
constexpr std::size_t DETECT_MAX_CHARS = 65536;
constexpr std::size_t DETECT_MAX_LINES = 20;

// Windows-1252 at 0x80..0x9F; the five unassigned positions keep their own value.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void decode_cp1252(std::string_view bytes, std::string& out) {
  out.clear();
  out.reserve(bytes.size() + bytes.size() / 4);
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    std::size_t run = i;
    while (run < n && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out.append(bytes.data() + i, run - i);
    if (run == n) break;
    const auto b = static_cast<unsigned char>(bytes[run]);
    core::append_utf8(out, b < 0xA0 ? char32_t(CP1252_HIGH[b - 0x80]) : char32_t(b));
    i = run + 1;
  }
}

// The UTF-8 form of a character U+0001..U+00FF: one or two bytes.
std::size_t encode_latin1(std::uint8_t c, char (&out)[2]) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  out[0] = static_cast<char>(0xC0 | (c >> 6));
  out[1] = static_cast<char>(0x80 | (c & 0x3F));
  return 2;
}

bool starts_with_at(std::string_view text, std::size_t pos, const char* seq, std::size_t len) {
  return text.size() - pos >= len && std::memcmp(text.data() + pos, seq, len) == 0;
}

std::uint8_t effective_quote(std::uint8_t quote) { return quote == 0 ? DOUBLE_QUOTE : quote; }

// The style of a number format code within one import: interned once per distinct code.
std::uint32_t format_style(CsvRowSink& sink, std::string_view code) {
  for (const auto& [known, id] : sink.format_styles) {
    if (known == code) return id;
  }
  const std::uint32_t id = style_with_number_format(sink.styles, 0, code);
  sink.format_styles.emplace_back(std::string(code), id);
  return id;
}

}  // namespace

// ---- Encoding ----

std::string_view decode_csv_text(std::string_view bytes, std::string& storage, bool& windows_1252) {
  windows_1252 = false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    const std::string_view rest = bytes.substr(3);
    if (core::is_valid_utf8(rest)) return rest;
    storage.clear();
    storage.reserve(rest.size() + rest.size() / 8);
    core::append_lossy_utf8(storage, rest);
    return storage;
  }
  if (bytes.size() >= 2) {
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
      storage.clear();
      append_utf16_lossy(storage, bytes.substr(2), false);
      return storage;
    }
    if (byte(0) == 0xFE && byte(1) == 0xFF) {
      storage.clear();
      append_utf16_lossy(storage, bytes.substr(2), true);
      return storage;
    }
  }
  if (core::is_valid_utf8(bytes)) return bytes;
  windows_1252 = true;
  decode_cp1252(bytes, storage);
  return storage;
}

std::string_view decode_csv_text(std::string_view bytes, std::string& storage) {
  bool windows_1252 = false;
  return decode_csv_text(bytes, storage, windows_1252);
}

// ---- Delimiter detection ----

std::uint8_t detect_csv_delimiter(std::string_view text, std::uint8_t quote) {
  char quote_seq[2];
  const std::size_t quote_len = encode_latin1(effective_quote(quote), quote_seq);
  const std::size_t n = text.size();

  std::uint8_t best = ',';
  std::size_t best_min = 0;
  std::size_t best_sum = 0;
  for (const std::uint8_t candidate : {std::uint8_t(','), std::uint8_t(';'), std::uint8_t('\t')}) {
    std::size_t sampled = 0;
    std::size_t min_count = std::numeric_limits<std::size_t>::max();
    std::size_t sum = 0;
    std::size_t count = 0;     // of the current line
    bool non_blank = false;    // the current line holds something other than CR
    bool in_quotes = false;
    std::size_t chars = 0;
    auto sample = [&] {
      ++sampled;
      min_count = std::min(min_count, count);
      sum += count;
    };
    std::size_t i = 0;
    while (i < n && chars < DETECT_MAX_CHARS && sampled < DETECT_MAX_LINES) {
      const auto b = static_cast<unsigned char>(text[i]);
      if ((b & 0xC0) == 0x80) {  // inside a multi-byte character
        ++i;
        continue;
      }
      ++chars;
      if (starts_with_at(text, i, quote_seq, quote_len)) {
        in_quotes = !in_quotes;
        non_blank = true;
        i += quote_len;
        continue;
      }
      ++i;
      if (b == '\n' && !in_quotes) {
        if (non_blank) sample();
        count = 0;
        non_blank = false;
        continue;
      }
      if (b != '\r') non_blank = true;
      if (b == candidate && !in_quotes) ++count;
    }
    // A line cut short by the end of the text or by the character limit.
    if (sampled < DETECT_MAX_LINES && non_blank) sample();
    if (sampled == 0 || min_count == 0) continue;
    if (min_count > best_min || (min_count == best_min && sum > best_sum)) {
      best = candidate;
      best_min = min_count;
      best_sum = sum;
    }
  }
  return best;
}

// ---- Splitting ----

CsvSplitter::CsvSplitter(std::string_view text, std::uint8_t delimiter, std::uint8_t quote) : text_(text) {
  delim_len_ = encode_latin1(delimiter, delim_);
  quote_len_ = encode_latin1(quote, quote_);
  special_[static_cast<unsigned char>(delim_[0])] = true;
  special_[static_cast<unsigned char>(quote_[0])] = true;
  special_[static_cast<unsigned char>('\r')] = true;
  special_[static_cast<unsigned char>('\n')] = true;
}

void CsvSplitter::end_field() {
  if (field_count_ < max_kept_fields) ends_.push_back(buffer_.size());
  else if (field_has_chars_) dropped_content_ = true;
  ++field_count_;
  field_has_chars_ = false;
}

void CsvSplitter::append(const char* data, std::size_t len) {
  if (len == 0) return;
  field_has_chars_ = true;
  if (field_count_ < max_kept_fields) buffer_.append(data, len);
}

bool CsvSplitter::next_record() {
  buffer_.clear();
  ends_.clear();
  fields_.clear();
  field_count_ = 0;
  field_has_chars_ = false;
  dropped_content_ = false;
  unclosed_quote_ = false;

  const char* p = text_.data();
  const std::size_t n = text_.size();
  if (pos_ >= n) return false;

  bool quoted = false;  // the current field was opened by a quote
  bool ended = false;   // a line end closed the record (else the text ran out)
  while (pos_ < n) {
    // Outside quotes: ordinary characters up to the next byte that may start something else.
    std::size_t run = pos_;
    while (run < n && !special_[static_cast<unsigned char>(p[run])]) ++run;
    append(p + pos_, run - pos_);
    pos_ = run;
    if (pos_ == n) break;

    if (starts_with_at(text_, pos_, quote_, quote_len_)) {
      pos_ += quote_len_;
      if (field_has_chars_ || quoted) {  // a quote within a field is an ordinary character
        append(quote_, quote_len_);
        continue;
      }
      quoted = true;
      // Inside quotes everything is taken as it stands until a quote that is not doubled.
      bool closed = false;
      while (pos_ < n) {
        const void* hit = std::memchr(p + pos_, quote_[0], n - pos_);
        const std::size_t at = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : n;
        append(p + pos_, at - pos_);
        pos_ = at;
        if (pos_ == n) break;  // never closed: runs to the end of the text
        if (!starts_with_at(text_, pos_, quote_, quote_len_)) {  // another character with the same lead byte
          append(p + pos_, 1);
          ++pos_;
          continue;
        }
        pos_ += quote_len_;
        if (!starts_with_at(text_, pos_, quote_, quote_len_)) {  // the quotes end here
          closed = true;
          break;
        }
        append(quote_, quote_len_);
        pos_ += quote_len_;
      }
      if (!closed) unclosed_quote_ = true;
      // An empty quoted field is still opened by a quote, even when nothing has been appended.
      continue;
    }
    if (starts_with_at(text_, pos_, delim_, delim_len_)) {
      pos_ += delim_len_;
      end_field();
      quoted = false;
      continue;
    }
    const char c = p[pos_];
    if (c == '\n') {
      ++pos_;
      ended = true;
      break;
    }
    if (c == '\r') {
      ++pos_;
      if (pos_ < n && p[pos_] == '\n') ++pos_;
      ended = true;
      break;
    }
    append(p + pos_, 1);  // shares its lead byte with the delimiter or the quote
    ++pos_;
  }

  if (!ended && !field_has_chars_ && field_count_ == 0 && !quoted) return false;
  end_field();
  fields_.reserve(ends_.size());
  std::size_t start = 0;
  for (const std::size_t end : ends_) {
    fields_.emplace_back(buffer_.data() + start, end - start);
    start = end;
  }
  return true;
}

// ---- Cells ----

std::uint32_t style_with_number_format(model::StyleTable& styles, std::uint32_t base, std::string_view code) {
  model::Style style = model::style_by_id(styles, base);
  style.set_num_fmt(code);
  return model::intern_style(styles, std::move(style));
}

bool store_csv_record(CsvRowSink& sink, std::span<const std::string_view> record) {
  if (sink.next_row > core::MAX_ROW) return false;
  const std::uint32_t row = sink.next_row;
  const bool date1904 = sink.options.date_system != 0;
  const std::size_t columns = std::min<std::size_t>(record.size(), core::COL_COUNT);
  // The record's cells go into the store together, so the row is allocated once.
  thread_local std::vector<model::RowCells::Slot> pending;
  pending.clear();
  for (std::size_t k = 0; k < columns; ++k) {
    const std::string_view field = record[k];
    if (field.empty()) continue;
    model::Cell cell;
    if (sink.options.typed && field.front() != '\'') {
      // A leading apostrophe marks typed entry as text; in a file it is part of the data and stays.
      core::ParsedInput parsed = core::parse_input(field, date1904);
      // A field read as text holds the field as it is: a repeated one shares the text met before.
      cell.value = parsed.value.is_text() ? sink.texts.text_value(field) : std::move(parsed.value);
      if (parsed.implied_format) cell.style = format_style(sink, *parsed.implied_format);
    } else {
      cell.value = sink.texts.text_value(field);
    }
    pending.emplace_back(static_cast<std::uint32_t>(k), std::move(cell));
  }
  model::store_set_row_cells(sink.cells, row, pending);
  ++sink.next_row;
  return true;
}

// ---- The import ----

core::Result<model::Workbook, FileError> read_csv(std::string_view bytes, const CsvOptions& options) {
  CsvDropped dropped;
  return read_csv(bytes, options, dropped);
}

core::Result<model::Workbook, FileError> read_csv(std::string_view bytes, const CsvOptions& options,
                                                  CsvDropped& dropped) {
  dropped = CsvDropped{};
  std::string storage;
  const std::string_view text = decode_csv_text(bytes, storage, dropped.windows_1252);
  const std::uint8_t quote = effective_quote(options.quote);
  const std::uint8_t delimiter = options.delimiter != 0 ? options.delimiter : detect_csv_delimiter(text, quote);
  if (delimiter == quote) {
    return core::Err{FileError{FileError::Invalid, "the delimiter and quote character must differ"}};
  }

  model::Workbook workbook = model::new_workbook();
  workbook.date_system = options.date_system != 0 ? model::DateSystem::D1904 : model::DateSystem::D1900;
  workbook.csv_delimiter = delimiter;
  model::Sheet sheet = model::new_sheet("Sheet1");

  CsvRowSink sink{0, options, workbook.styles.mut(), sheet.cells, {}, {}};
  CsvSplitter splitter(text, delimiter, quote);
  HeapOnHugePages heap(text.size() >= HUGE_PAGE_INPUT);
  while (splitter.next_record()) {
    heap.grown();
    if (splitter.unclosed_quote() && sink.next_row <= core::MAX_ROW) {
      const std::size_t field = splitter.fields().empty() ? 0 : splitter.fields().size() - 1;
      dropped.unclosed_quote_at.emplace(sink.next_row, static_cast<std::uint32_t>(field));
    }
    if (!store_csv_record(sink, splitter.fields())) {
      // The grid is full: look on only for a later record that holds something.
      do {
        const auto fields = splitter.fields();
        if (splitter.dropped_content() ||
            std::any_of(fields.begin(), fields.end(), [](std::string_view f) { return !f.empty(); })) {
          dropped.rows = true;
          break;
        }
      } while (splitter.next_record());
      break;
    }
    if (splitter.dropped_content()) dropped.fields = true;
  }

  workbook.sheets.clear();
  workbook.sheets.push_back(model::share_sheet(std::move(sheet)));
  workbook.active_sheet = 0;
  return workbook;
}

}  // namespace quorvel::xlsx
