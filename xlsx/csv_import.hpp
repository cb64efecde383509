#pragma once
// Import of delimited text (.csv, .tsv, .tab, .txt and text of no recognised kind) into a new
// workbook of one sheet: the text encoding, delimiter detection, the quoting rule, records and fields,
// and the turning of each field into a cell value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/repeated_texts.hpp"

namespace quorvel::model {
struct Workbook;
struct StyleTable;
class CellStore;
}  // namespace quorvel::model

namespace quorvel::xlsx {

struct CsvOptions {
  std::uint8_t date_system = 0;  // 0: the 1900 date system; any other value: the 1904 date system
  bool typed = true;             // fields pass through typed-input parsing; false: text cells only
  std::uint8_t delimiter = 0;    // 0: detect (comma, semicolon or tab); else the character U+0001..U+00FF
  std::uint8_t quote = 0;        // 0: the double quote; else the character U+0001..U+00FF
  // Threads the text is read on (at most 16): 0 as many as the machine runs at once when the text is
  // large, 1 this one only. The workbook is the same with any number.
  unsigned threads = 0;
};

// The whole content of a text file -> a workbook holding one sheet "Sheet1" with one row per record and
// one column per field, its `csv_delimiter` the delimiter used (given or detected). The only failure is
// a delimiter equal to the quote character (Invalid). Never makes a formula, never gives notices.
core::Result<model::Workbook, FileError> read_csv(std::string_view bytes, const CsvOptions& options);

// What an import could not keep: records past the last row of the grid, and fields past its last
// column, counted only when they hold characters; and what the user should check before saving over
// the file: text that was not UTF-8 and was read as Windows-1252, and a quoted field that is never
// closed (it took the rest of the file).
struct CsvDropped {
  bool rows = false;
  bool fields = false;
  bool windows_1252 = false;
  bool utf16 = false;  // the text began with a UTF-16 byte-order mark
  // The cell that holds the field opened by a quote that is never closed (0-based), when there is one.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> unclosed_quote_at;
  // A field may hold a line feed: false only when none does, so that no text read has more than one line.
  bool line_feeds = false;
};
// read_csv, telling the caller what did not fit the grid.
core::Result<model::Workbook, FileError> read_csv(std::string_view bytes, const CsvOptions& options,
                                                  CsvDropped& dropped);

// The style id of the style at `base` (entry 0 past the end of the table, the built-in default style
// for an empty table) carrying the number format `code`, interned into the table.
std::uint32_t style_with_number_format(model::StyleTable& styles, std::uint32_t base, std::string_view code);

// ---- The steps of an import, usable on their own ----

// The file's characters as UTF-8 without the byte-order mark. A UTF-8 mark: the rest, each ill-formed
// sequence as U+FFFD. FF FE / FE FF: UTF-16 little / big endian (an odd last byte ignored, unpaired
// surrogates as U+FFFD). Otherwise well-formed UTF-8 unchanged, or else every byte as Windows-1252.
// The answer views either `bytes` or `storage`.
std::string_view decode_csv_text(std::string_view bytes, std::string& storage);
// The same, telling whether the bytes were read as Windows-1252.
std::string_view decode_csv_text(std::string_view bytes, std::string& storage, bool& windows_1252);

// Comma, semicolon or tab, from at most 65,536 characters and 20 non-blank lines: the candidate found
// outside quotes on every sampled line the most times at least, then in all; comma when none is.
std::uint8_t detect_csv_delimiter(std::string_view text, std::uint8_t quote);

// Splits decoded text into records of fields under the quoting rule. Each record is available until
// the next call of `next_record`.
class CsvSplitter {
 public:
  // Fields past this many in one record are consumed but not kept.
  static constexpr std::size_t max_kept_fields = 16384;

  // `delimiter` and `quote` are characters U+0001..U+00FF and must differ; `text` is well-formed UTF-8.
  CsvSplitter(std::string_view text, std::uint8_t delimiter, std::uint8_t quote);

  // Reads the next record; false at the end of the text (a final line end adds no record).
  bool next_record();
  // Reads the records that follow when each is a bare line end (one empty field), and says how many
  // there were; the current record is then the last of them. None are read when the delimiter or the
  // quote starts with a line end. A text of many empty lines is read a run at a time this way.
  std::size_t skip_blank_records();
  std::span<const std::string_view> fields() const { return fields_; }
  // A field past the kept ones in the current record held characters.
  bool dropped_content() const { return dropped_content_; }
  // The last field of the current record was opened by a quote that is never closed: it ran to the end
  // of the text.
  bool unclosed_quote() const { return unclosed_quote_; }
  // A field read so far may hold a line feed (a quoted one held one, or the quote is one).
  bool line_feed_in_field() const { return line_feed_in_field_; }
  // How many bytes of the text are read.
  std::size_t position() const { return pos_; }

 private:
  void end_field();
  void append(const char* data, std::size_t len);
  // Where the ordinary characters from `from` on end: at the next byte that may start the delimiter,
  // the quote or a line end, or at the end of the text.
  std::size_t ordinary_end(std::size_t from) const;
  // Reads the next record when it holds no quote and its delimiter is one byte: each field viewed in
  // place. False, with nothing read, for any other record (next_record then reads it).
  bool plain_record();

  std::string_view text_;
  std::size_t pos_ = 0;
  char delim_[2] = {};
  std::size_t delim_len_ = 1;
  char quote_[2] = {};
  std::size_t quote_len_ = 1;
  bool special_[256] = {};  // bytes that may start the delimiter, the quote, CR or LF
  bool plain_line_ends_ = true;  // neither the delimiter nor the quote starts with CR or LF
  bool plain_records_ = false;   // plain_line_ends_, and the delimiter and the quote are one byte each

  // A kept field of the current record: the characters of one stretch of the text (most fields), or,
  // when they come from several, a copy of them gathered in buffer_ (`direct` null; from `start`).
  struct FieldAt {
    const char* direct;
    std::size_t start;
    std::size_t size;
  };
  std::string buffer_;            // the characters of the kept fields gathered from several stretches
  std::vector<FieldAt> kept_;
  std::vector<std::string_view> fields_;
  const char* run_ = nullptr;     // the current field's characters while they are one stretch of the text
  std::size_t run_size_ = 0;
  bool gathered_ = false;         // the current field's characters are in buffer_, from gathered_from_
  std::size_t gathered_from_ = 0;
  std::size_t field_count_ = 0;      // fields ended in the current record, kept or not
  bool field_has_chars_ = false;     // the current field is not empty (kept or not)
  bool dropped_content_ = false;     // a field past the kept ones was not empty
  bool unclosed_quote_ = false;      // the last field's quote is never closed
  bool line_feed_in_field_ = false;  // since the first record
};

// What the row sink keeps while one import stores its records.
struct CsvRowSink {
  std::uint32_t next_row = 0;
  CsvOptions options;
  model::StyleTable& styles;
  model::CellStore& cells;
  std::vector<std::pair<std::string, std::uint32_t>> format_styles;  // number format code -> style id
  RepeatedTexts texts;  // short text fields met so far
};

// Stores one record as the next row; false (and nothing stored) once the rows of the grid are used up.
bool store_csv_record(CsvRowSink& sink, std::span<const std::string_view> record);

}  // namespace quorvel::xlsx
