// XLSB record framing, extension blocks, strings, the content-type test and the shared strings.

#include "xlsx/xlsb_records.hpp"

#include <memory>
#include <utility>

#include "core/text.hpp"
#include "xlsx/package.hpp"
#include "xlsx/utf8.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

constexpr std::string_view SKIPPED_NOTICE = "Unsupported XLSB future-record and alternate-content blocks were skipped.";
constexpr std::string_view MAIN_TYPE = "application/vnd.ms-excel.main";
constexpr std::string_view MACRO_MAIN_TYPE = "application/vnd.ms-excel.sheet.binary.macroEnabled.main";

// Used where the input ends before a record header, payload, string or run list is complete, so
// these cases share one message.
FileError truncated() { return xlsb_error("truncated record or string"); }
FileError xlsb_too_large(std::string_view message) { return FileError{FileError::TooLarge, std::string(message)}; }

// The first attribute with this name decides. The view points into the element's own value, so the
// element has to outlive it.
std::optional<std::string_view> xlsb_first_attribute(const MetadataElement& element, std::string_view name) {
  for (const auto& a : element.attributes) {
    if (a.name == name) return std::string_view(a.value);
  }
  return std::nullopt;
}

// Reads a record header and payload from the front of `data`.
core::Result<XlsbRecord, FileError> read_framed(std::string_view& data) {
  // The header is read through `pos`, and `data` is moved once, at the end, past header and
  // payload together. On an error `data` therefore stays where the record began.
  std::size_t pos = 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
  if (pos >= data.size()) return Err{truncated()};
  // The low seven bits of the first byte are the low part of the type, and its top bit announces a
  // second byte. The shared-string begin record, 159, arrives as 9F 01: 0x1F gives 31, and 1
  // shifted left by 7 adds 128.
  std::uint32_t type = byte(pos) & 0x7Fu;
  if ((byte(pos++) & 0x80u) != 0) {
    if (pos >= data.size()) return Err{truncated()};
    const std::uint32_t high = byte(pos++) & 0x7Fu;
    // A zero second byte would spell a type below 128 in two bytes. Refusing it leaves one
    // spelling for each type.
    if (high == 0) return Err{xlsb_error("invalid two-byte record type")};
    type |= high << 7;
  }
  std::uint32_t size = 0;
  // The size comes in up to four bytes of seven bits, lowest first, so it stays below 2^28. AC 02
  // gives 0x2C + (2 << 7) = 44 + 256 = 300.
  for (int i = 0; i < 4; ++i) {
    if (pos >= data.size()) return Err{truncated()};
    const std::uint8_t b = byte(pos++);
    size |= std::uint32_t(b & 0x7Fu) << (7 * i);
    if ((b & 0x80u) == 0) break;
  }
  // `pos` is at most data.size() here, so the subtraction cannot wrap. The payload view below
  // relies on this check for its full length.
  if (size > data.size() - pos) return Err{truncated()};
  XlsbRecord record{static_cast<std::uint16_t>(type), data.substr(pos, size)};
  data.remove_prefix(pos + size);
  return record;
}

// UTF-16LE code units to UTF-8; unpaired surrogates are refused.
core::Result<std::string, FileError> decode_utf16le(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  // A trailing odd byte would be left out by this division. xlsb_read_wide_string passes twice its
  // character count, so its input is even.
  const std::size_t units = bytes.size() / 2;
  const auto unit = [&](std::size_t i) {
    return std::uint32_t(static_cast<std::uint8_t>(bytes[2 * i])) |
           (std::uint32_t(static_cast<std::uint8_t>(bytes[2 * i + 1])) << 8);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t u = unit(i);
    // A high surrogate needs the low one right after it, and the two make one character. D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra ++i steps over the second
    // unit.
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units) return Err{xlsb_error("invalid UTF-16 string")};
      const std::uint32_t low = unit(i + 1);
      if (low < 0xDC00 || low > 0xDFFF) return Err{xlsb_error("invalid UTF-16 string")};
      core::append_utf8(out, char32_t(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00)));
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return Err{xlsb_error("invalid UTF-16 string")};
    } else {
      core::append_utf8(out, char32_t(u));
    }
  }
  return out;
}

}  // namespace

core::Result<std::optional<XlsbRecord>, FileError> xlsb_next_record(XlsbRecordReader& reader,
                                                                    ImportWarnings& warnings) {
  while (!reader.data.empty()) {
    // Records inside skipped blocks count too, so a part made of nothing but extension blocks
    // still meets the bound.
    if (++reader.count > XLSB_MAX_RECORDS) return Err{xlsb_too_large("XLSB part contains too many records")};
    auto framed = read_framed(reader.data);
    if (!framed) return Err{std::move(framed.error())};
    const XlsbRecord record = *framed;
    switch (record.record_type) {
      case XLSB_FRT_BEGIN:
      case XLSB_AC_BEGIN: {
        XlsbCursor cursor{record.payload};
        if (record.record_type == XLSB_FRT_BEGIN) {
          // A future-record block opens with exactly four bytes. An alternate-content block has a
          // 16-bit count, not zero, and four bytes for each entry. The values are not looked at,
          // but the payload must have exactly this length.
          auto version = xlsb_take(cursor, 4);
          if (!version) return Err{std::move(version.error())};
        } else {
          auto count = xlsb_read_u16(cursor);
          if (!count) return Err{std::move(count.error())};
          if (*count == 0) return Err{xlsb_error("empty alternate-content version list")};
          auto versions = xlsb_take(cursor, std::size_t(*count) * 4);
          if (!versions) return Err{std::move(versions.error())};
        }
        auto consumed = xlsb_expect_consumed(cursor);
        if (!consumed) return Err{std::move(consumed.error())};
        if (reader.blocks.size() >= XLSB_MAX_BLOCK_DEPTH) return Err{xlsb_error("extension blocks nested too deeply")};
        // Each end type is its begin type plus one (35 and 36, 37 and 38), so the stack holds the
        // type that must close the block.
        reader.blocks.push_back(static_cast<std::uint16_t>(record.record_type + 1));
        push_warning_str(warnings, SKIPPED_NOTICE);
        break;
      }
      case XLSB_FRT_END:
      case XLSB_AC_END: {
        // Blocks must close innermost first and with an empty payload. The emptiness test comes
        // first because back() needs an element.
        if (reader.blocks.empty() || !record.payload.empty() || reader.blocks.back() != record.record_type) {
          return Err{xlsb_error("mismatched extension block end")};
        }
        reader.blocks.pop_back();
        break;
      }
      default:
        // While a block is open its ordinary records are framed and dropped, and the loop goes on
        // to the next one.
        if (reader.blocks.empty()) return std::optional<XlsbRecord>(record);
        break;
    }
  }
  if (!reader.blocks.empty() && !reader.more_follows) return Err{xlsb_error("unterminated extension block")};
  return std::optional<XlsbRecord>();
}

core::Result<core::Unit, FileError> xlsb_expect_part_end(XlsbRecordReader& reader, std::size_t end_payload_size,
                                                         ImportWarnings& warnings) {
  // The end record's own payload is refused with the same message as a record after it.
  if (end_payload_size != 0) return Err{xlsb_error("records after part end")};
  auto next = xlsb_next_record(reader, warnings);
  if (!next) return Err{std::move(next.error())};
  if (next->has_value()) return Err{xlsb_error("records after part end")};
  return core::Unit{};
}

core::Result<std::string_view, FileError> xlsb_take(XlsbCursor& cursor, std::size_t n) {
  // The other cursor reads take their bytes through this check, and a failed take leaves the
  // cursor where it was.
  if (n > cursor.rest.size()) return Err{truncated()};
  const std::string_view taken = cursor.rest.substr(0, n);
  cursor.rest.remove_prefix(n);
  return taken;
}

core::Result<std::uint8_t, FileError> xlsb_read_u8(XlsbCursor& cursor) {
  auto b = xlsb_take(cursor, 1);
  if (!b) return Err{std::move(b.error())};
  return static_cast<std::uint8_t>((*b)[0]);
}

core::Result<std::uint16_t, FileError> xlsb_read_u16(XlsbCursor& cursor) {
  auto b = xlsb_take(cursor, 2);
  if (!b) return Err{std::move(b.error())};
  // Each byte goes through uint8_t first. A plain char may be signed, and 0x80 or more would then
  // spread its sign over the upper bits.
  return static_cast<std::uint16_t>(std::uint32_t(static_cast<std::uint8_t>((*b)[0])) |
                                    (std::uint32_t(static_cast<std::uint8_t>((*b)[1])) << 8));
}

core::Result<std::uint32_t, FileError> xlsb_read_u32(XlsbCursor& cursor) {
  auto b = xlsb_take(cursor, 4);
  if (!b) return Err{std::move(b.error())};
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>((*b)[std::size_t(i)]);
  return v;
}

core::Result<core::Unit, FileError> xlsb_expect_consumed(const XlsbCursor& cursor) {
  if (!cursor.rest.empty()) return Err{xlsb_error("unexpected bytes after record payload")};
  return core::Unit{};
}

core::Result<std::optional<std::string>, FileError> xlsb_read_wide_string(XlsbCursor& cursor, std::uint32_t limit,
                                                                          bool nullable) {
  auto count = xlsb_read_u32(cursor);
  if (!count) return Err{std::move(count.error())};
  // The null mark has to be tested before the limit, which it would exceed.
  if (nullable && *count == 0xFFFF'FFFFu) return std::optional<std::string>();
  // The limit is checked before the bytes are taken, so an oversized count is reported as too
  // large even when the payload is also too short for it.
  if (*count > limit) return Err{xlsb_too_large("XLSB string length exceeds its limit")};
  auto units = xlsb_take(cursor, std::size_t(*count) * 2);
  if (!units) return Err{std::move(units.error())};
  auto text = decode_utf16le(*units);
  if (!text) return Err{std::move(text.error())};
  return std::optional<std::string>(std::move(*text));
}

core::Result<std::string, FileError> xlsb_read_rich_string(XlsbCursor& cursor) {
  auto flags = xlsb_read_u8(cursor);
  if (!flags) return Err{std::move(flags.error())};
  auto text = xlsb_read_wide_string(cursor, XLSB_MAX_RICH_CHARS, false);
  if (!text) return Err{std::move(text.error())};
  // Bit 0 says that formatting runs of four bytes each follow the text. They are stepped over so
  // that the cursor stands at the phonetic part or at the end.
  if ((*flags & 1u) != 0) {
    auto runs = xlsb_read_u32(cursor);
    if (!runs) return Err{std::move(runs.error())};
    if (*runs > XLSB_MAX_RUNS) return Err{xlsb_error("too many rich-text runs")};
    auto skipped = xlsb_take(cursor, std::size_t(*runs) * 4);
    if (!skipped) return Err{std::move(skipped.error())};
  }
  if ((*flags & 2u) != 0) {
    auto phonetic = xlsb_read_wide_string(cursor, XLSB_MAX_RICH_CHARS, false);
    if (!phonetic) return Err{std::move(phonetic.error())};
    auto runs = xlsb_read_u32(cursor);
    if (!runs) return Err{std::move(runs.error())};
    if (*runs > XLSB_MAX_RUNS) return Err{xlsb_error("too many phonetic runs")};
    // At least ten bytes per phonetic run must be left. What follows them is accepted too, since
    // the cursor is emptied below and the caller's xlsb_expect_consumed then passes.
    if (std::size_t(*runs) * 10 > cursor.rest.size()) return Err{truncated()};
    cursor.rest = std::string_view();  // phonetic data runs to the end of the payload
  }
  // The inner optional holds a value here, because the string was read with `nullable` false.
  return std::move(**text);
}

core::Result<core::Unit, FileError> xlsb_check_content_type(const std::vector<MetadataElement>& types,
                                                            std::string_view part, std::string_view expected) {
  const MetadataElement* deciding = nullptr;
  // Both sides are normalised before they are compared, so the spelling of a part name in the
  // package need not match the one in the type list byte for byte.
  const std::string wanted = normalize_part_name(part);
  for (const auto& element : types) {
    if (element.name != "Override") continue;
    const auto name = xlsb_first_attribute(element, "PartName");
    if (name && normalize_part_name(*name) == wanted) {
      deciding = &element;
      break;
    }
  }
  // Defaults are consulted when no Override names the part. An Override with the wrong type still
  // decides, and the part is refused even if its extension's Default would fit.
  if (deciding == nullptr) {
    const std::size_t dot = part.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? part : part.substr(dot + 1);
    for (const auto& element : types) {
      if (element.name != "Default") continue;
      const auto ext = xlsb_first_attribute(element, "Extension");
      if (ext && core::equals_ascii_nocase(*ext, extension)) {
        deciding = &element;
        break;
      }
    }
  }
  if (deciding != nullptr) {
    const auto type = xlsb_first_attribute(*deciding, "ContentType");
    // The macro-enabled type is let through just for the main workbook part. For any other
    // expected type the comparison is exact.
    if (type && (*type == expected || (expected == MAIN_TYPE && *type == MACRO_MAIN_TYPE))) return core::Unit{};
  }
  return Err{xlsb_error("wrong or missing content type for " + std::string(part))};
}

core::Result<XlsbSharedStrings, FileError> xlsb_read_shared_strings(std::string_view part, XlsbBudget& budget,
                                                                    ImportWarnings& warnings) {
  XlsbRecordReader reader(part);
  auto first = xlsb_next_record(reader, warnings);
  if (!first) return Err{std::move(first.error())};
  if (!first->has_value() || (*first)->record_type != XLSB_BEGIN_SST) {
    return Err{xlsb_error("missing shared-string begin record")};
  }
  XlsbCursor header{(*first)->payload};
  auto total = xlsb_read_u32(header);
  if (!total) return Err{std::move(total.error())};
  auto unique = xlsb_read_u32(header);
  if (!unique) return Err{std::move(unique.error())};
  if (auto consumed = xlsb_expect_consumed(header); !consumed) return Err{std::move(consumed.error())};
  // The total counts uses of the strings and the unique count the entries, so a total below the
  // unique count contradicts itself.
  if (*total < *unique || *unique > XLSB_MAX_SHARED_STRINGS) {
    return Err{xlsb_too_large("invalid or oversized shared-string count")};
  }

  XlsbSharedStrings table;  // grows as items arrive; the declared count is not trusted for storage
  for (;;) {
    auto next = xlsb_next_record(reader, warnings);
    if (!next) return Err{std::move(next.error())};
    if (!next->has_value()) return Err{xlsb_error("missing shared-string end record")};
    const XlsbRecord record = **next;
    if (record.record_type == XLSB_SST_ITEM) {
      // Checked before the item is decoded, so the table cannot grow past the declared count,
      // which itself is at most 1,000,000.
      if (table.items.size() >= *unique) return Err{xlsb_error("too many shared-string items")};
      XlsbCursor cursor{record.payload};
      auto text = xlsb_read_rich_string(cursor);
      if (!text) return Err{std::move(text.error())};
      if (auto consumed = xlsb_expect_consumed(cursor); !consumed) return Err{std::move(consumed.error())};
      // The length is that of the decoded UTF-8, not of the UTF-16 in the record. The sum stops at
      // UINT64_MAX instead of wrapping to a small value that would pass the limit.
      const std::uint64_t size = text->size();
      budget.text_bytes = size > UINT64_MAX - budget.text_bytes ? UINT64_MAX : budget.text_bytes + size;
      if (budget.text_bytes > XLSB_MAX_TEXT_BYTES) return Err{xlsb_too_large("XLSB decoded text exceeds 64 MiB")};
      // The text becomes shared and constant, so cells can point to it by index without a copy.
      // Items must stay in record order for those indexes to hold.
      table.items.push_back(std::make_shared<const std::string>(std::move(*text)));
    } else if (record.record_type == XLSB_END_SST) {
      auto end = xlsb_expect_part_end(reader, record.payload.size(), warnings);
      if (!end) return Err{std::move(end.error())};
      // Too many items are refused above as they come, so a difference here means that too few
      // arrived.
      if (table.items.size() != *unique) return Err{xlsb_error("shared-string count does not match records")};
      return table;
    } else {
      return Err{xlsb_error("unexpected shared-string record")};
    }
  }
}

}  // namespace quorvel::xlsx
