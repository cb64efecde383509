#pragma once
// BIFF8 record streams (the Workbook stream of a .xls file): records cut from the stream and joined
// with the CONTINUE records that carry the rest of their bodies, and a cursor that reads numbers,
// strings and formula bytes across those pieces. Bodies are never copied; pieces are slices of the
// stream and a cursor is two counters over them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "core/value.hpp"
#include "xlsx/binary_errors.hpp"
#include "xlsx/notices.hpp"

namespace quorvel::xlsx {

inline constexpr std::uint16_t BIFF_CONTINUE = 0x003C;
inline constexpr std::size_t BIFF_MAX_PIECES = 65'536;
inline constexpr std::uint32_t BIFF_MAX_STRING_CHARS = 1'048'576;

struct BiffStream {
  std::string_view bytes;
  std::uint64_t position = 0;  // offset of the next record header
};

struct BiffRecord {
  std::uint16_t record_type = 0;
  std::vector<std::string_view> pieces;  // the record's own body, then its CONTINUE bodies
};

struct FormulaBytes {
  std::string rgce;   // the formula's tokens
  std::string extra;  // the bytes after them in the record
  friend bool operator==(const FormulaBytes&, const FormulaBytes&) = default;
};

// FileError Invalid "XLS: {message}".
FileError xls_error(std::string_view message);
FileError xls_error_string(std::string message);
FileError xls_too_large(std::string_view whole_text);

// The next record header and body, none at the end of the stream.
core::Result<std::optional<std::pair<std::uint16_t, std::string_view>>, FileError> read_biff_record_header(
    BiffStream& stream);
// The next record with the CONTINUE records that follow it (at most 65,536 pieces), none at the end.
core::Result<std::optional<BiffRecord>, FileError> read_biff_record(BiffStream& stream);
// The same into `record`, whose piece list keeps its room; false at the end of the stream.
core::Result<bool, FileError> read_biff_record_into(BiffStream& stream, BiffRecord& record);

class RecordCursor {
 public:
  explicit RecordCursor(const BiffRecord& record) : pieces_(&record.pieces) {
    for (const auto piece : record.pieces) total_ += piece.size();
  }

  core::Result<std::uint8_t, FileError> read_u8();
  core::Result<std::uint16_t, FileError> read_u16();
  core::Result<std::uint32_t, FileError> read_u32();
  core::Result<double, FileError> read_f64();
  core::Result<core::Unit, FileError> skip_bytes(std::uint64_t n);
  std::uint64_t remaining_bytes() const;
  // Every remaining byte joined; the cursor is then at the end.
  std::string read_rest();
  // `count` characters; at a CONTINUE boundary a new option byte gives the width from there on.
  core::Result<std::string, FileError> read_string_chars(std::uint32_t count, bool high_byte);
  core::Result<std::string, FileError> read_short_string();
  core::Result<std::string, FileError> read_unicode_string();
  // The characters of a rich string; its runs and phonetic data are stepped over.
  core::Result<std::string, FileError> read_rich_string();
  core::Result<FormulaBytes, FileError> read_formula_bytes();

  std::size_t piece() const { return piece_; }
  std::size_t offset() const { return offset_; }

 private:
  bool take(std::uint8_t& out);
  // Moves to piece `next`, counting the bytes of the pieces left behind.
  void move_to(std::size_t next);
  const std::vector<std::string_view>* pieces_;
  std::size_t piece_ = 0;
  std::size_t offset_ = 0;
  std::uint64_t total_ = 0;   // bytes of all pieces
  std::uint64_t before_ = 0;  // bytes of the pieces before the current one
};

// The model's error for a cell's stored code; a code the format does not define reads as #N/A,
// as a cached value that cannot be trusted.
inline core::ErrorKind biff_error_kind(std::uint8_t code) {
  return binary_error_code(code).value_or(core::ErrorKind::NA);
}

// UTF-16 code units to UTF-8, each unpaired surrogate as U+FFFD.
void append_utf16_lossy(std::string& out, const std::vector<std::uint16_t>& units);

}  // namespace quorvel::xlsx
