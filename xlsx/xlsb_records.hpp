#pragma once
// The ground of binary workbook (.xlsb) reading: the record stream of one package part with its
// skipping of future-record and alternate-content blocks, the wide and rich string forms, the
// content-type test of a part, the shared-string table, and the limits of one import. Everything
// reads bytes already in memory, in place; only decoded text is copied.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/value.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/other_formats.hpp"
#include "xlsx/strict.hpp"

namespace quorvel::xlsx {

inline constexpr std::uint64_t XLSB_MAX_RECORDS = 5'000'000;  // per part
inline constexpr std::size_t XLSB_MAX_BLOCK_DEPTH = 64;
inline constexpr std::uint32_t XLSB_MAX_RICH_CHARS = 32'767;
inline constexpr std::uint32_t XLSB_MAX_RUNS = 32'767;
inline constexpr std::uint32_t XLSB_MAX_SHARED_STRINGS = 1'000'000;
inline constexpr std::uint64_t XLSB_MAX_TEXT_BYTES = 67'108'864;  // decoded text per import

// Record types the framing itself knows.
inline constexpr std::uint16_t XLSB_FRT_BEGIN = 35;
inline constexpr std::uint16_t XLSB_FRT_END = 36;
inline constexpr std::uint16_t XLSB_AC_BEGIN = 37;
inline constexpr std::uint16_t XLSB_AC_END = 38;
inline constexpr std::uint16_t XLSB_SST_ITEM = 19;
inline constexpr std::uint16_t XLSB_BEGIN_SST = 159;
inline constexpr std::uint16_t XLSB_END_SST = 160;

struct XlsbRecord {
  std::uint16_t record_type = 0;
  std::string_view payload;  // inside the part's bytes
};

// The reading state of one part; make a fresh one per part.
struct XlsbRecordReader {
  explicit XlsbRecordReader(std::string_view part) : data(part) {}

  std::vector<std::uint16_t> blocks;  // the end record each open extension block waits for
  std::string_view data;              // the bytes not yet read
  std::uint64_t count = 0;            // records taken so far, skipped ones included
  // The part goes on after `data` (it is read in windows): the end of `data` is not the part's end,
  // so an open extension block there is no error yet.
  bool more_follows = false;
};

// The counters of one whole import, shared by every part reader.
struct XlsbBudget {
  std::uint64_t cells = 0;
  std::uint64_t text_bytes = 0;  // decoded UTF-8, added with saturation
};

struct XlsbSharedStrings {
  std::vector<core::SharedText> items;  // in item order; cells share these texts
};

// A little-endian read position inside one payload.
struct XlsbCursor {
  std::string_view rest;
};

// The next record outside extension blocks, or none at the end of the part.
core::Result<std::optional<XlsbRecord>, FileError> xlsb_next_record(XlsbRecordReader& reader, ImportWarnings& warnings);
// After a part's end record: its payload must be empty and no further record may follow (complete
// extension blocks are skipped as anywhere else).
core::Result<core::Unit, FileError> xlsb_expect_part_end(XlsbRecordReader& reader, std::size_t end_payload_size,
                                                         ImportWarnings& warnings);

core::Result<std::string_view, FileError> xlsb_take(XlsbCursor& cursor, std::size_t n);
core::Result<std::uint8_t, FileError> xlsb_read_u8(XlsbCursor& cursor);
core::Result<std::uint16_t, FileError> xlsb_read_u16(XlsbCursor& cursor);
core::Result<std::uint32_t, FileError> xlsb_read_u32(XlsbCursor& cursor);
// "unexpected bytes after record payload" unless the cursor is used up.
core::Result<core::Unit, FileError> xlsb_expect_consumed(const XlsbCursor& cursor);

// A wide string of at most `limit` characters; with `nullable`, the count 0xFFFFFFFF reads as none.
core::Result<std::optional<std::string>, FileError> xlsb_read_wide_string(XlsbCursor& cursor, std::uint32_t limit,
                                                                          bool nullable);
// The text of a rich string; its runs and phonetic data are skipped.
core::Result<std::string, FileError> xlsb_read_rich_string(XlsbCursor& cursor);

// Whether [Content_Types].xml gives `part` the content type `expected` (the Override for the part,
// else the Default for its extension); "application/vnd.ms-excel.main" also accepts the macro-enabled
// main type.
core::Result<core::Unit, FileError> xlsb_check_content_type(const std::vector<MetadataElement>& types,
                                                            std::string_view part, std::string_view expected);

// The shared-string part: BrtBeginSst, its items, BrtEndSst.
core::Result<XlsbSharedStrings, FileError> xlsb_read_shared_strings(std::string_view part, XlsbBudget& budget,
                                                                    ImportWarnings& warnings);

}  // namespace quorvel::xlsx
