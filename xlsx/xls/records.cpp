// BIFF8 records, continuations, the cursor and its strings.

#include "xlsx/xls/records.hpp"

#include <algorithm>
#include <cstring>

#include "core/text.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

// Cuts length-prefixed records out of a byte stream, keeps each with its CONTINUE bodies as a list
// of slices, and decodes little-endian numbers, strings and formula bytes from that list. Control
// starts in read_biff_record_header, which advances the stream; the record readers gather pieces
// from it, and a RecordCursor walks them through take and move_to. The slices point into the
// stream's bytes and the cursor points at the record's piece list, so both must outlive the cursor
// and stay unchanged while it reads. Failures come back as FileError values, and a failed read can
// leave the cursor part way through a value.
FileError biff_short() { return xls_error("record is shorter than its contents"); }

// Does no bounds check: the caller must know that at + 1 is inside bytes. Going through uint8_t
// first keeps bytes of 0x80 and up from sign-extending.
std::uint16_t biff_u16_at(std::string_view bytes, std::uint64_t at) {
  return std::uint16_t(std::uint8_t(bytes[at]) | (std::uint16_t(std::uint8_t(bytes[at + 1])) << 8));
}

}  // namespace

FileError xls_error(std::string_view message) { return FileError{FileError::Invalid, "XLS: " + std::string(message)}; }
FileError xls_error_string(std::string message) { return FileError{FileError::Invalid, "XLS: " + std::move(message)}; }
FileError xls_too_large(std::string_view whole_text) { return FileError{FileError::TooLarge, std::string(whole_text)}; }

core::Result<std::optional<std::pair<std::uint16_t, std::string_view>>, FileError> read_biff_record_header(
    BiffStream& stream) {
  const std::uint64_t size = stream.bytes.size();
  // Exactly at the end is a normal finish, while one to three leftover bytes are an error. This
  // test also keeps the subtraction below from wrapping.
  if (stream.position >= size) return std::optional<std::pair<std::uint16_t, std::string_view>>();
  if (size - stream.position < 4) return Err{xls_error("truncated record header")};
  const std::uint16_t type = biff_u16_at(stream.bytes, stream.position);
  const std::uint16_t length = biff_u16_at(stream.bytes, stream.position + 2);
  const std::uint64_t body = stream.position + 4;
  if (length > size - body) return Err{xls_error("truncated record")};
  // The position moves only after both length checks, so a failed call leaves the stream where it
  // was.
  stream.position = body + length;
  return std::optional<std::pair<std::uint16_t, std::string_view>>(
      std::in_place, type, stream.bytes.substr(std::size_t(body), length));
}

core::Result<bool, FileError> read_biff_record_into(BiffStream& stream, BiffRecord& record) {
  auto head = read_biff_record_header(stream);
  if (!head) return Err{std::move(head.error())};
  // At the end of the stream the record is left with no pieces, so callers must test the result
  // before using pieces.front().
  record.pieces.clear();
  if (!head->has_value()) return false;
  record.record_type = (*head)->first;
  record.pieces.push_back((*head)->second);
  // Peeks at the next type without consuming it. The size test stops size - 2 from wrapping on a
  // tiny stream. Once the piece limit is reached, a further CONTINUE stays in the stream and comes
  // out as a record of its own.
  while (record.pieces.size() < BIFF_MAX_PIECES && stream.bytes.size() >= 2 &&
         stream.position <= stream.bytes.size() - 2 && biff_u16_at(stream.bytes, stream.position) == BIFF_CONTINUE) {
    auto next = read_biff_record_header(stream);
    if (!next) return Err{std::move(next.error())};
    // Safe to dereference: the peek found at least two bytes, so the header read gave either a
    // record or an error, not the end.
    record.pieces.push_back((*next)->second);
  }
  return true;
}

core::Result<std::optional<BiffRecord>, FileError> read_biff_record(BiffStream& stream) {
  BiffRecord record;
  auto read = read_biff_record_into(stream, record);
  if (!read) return Err{std::move(read.error())};
  if (!*read) return std::optional<BiffRecord>();
  return std::optional<BiffRecord>(std::move(record));
}

// Goes forward only: next must not be below piece_, or before_ would count bytes twice. With
// pieces of 10, 0 and 5 bytes, moving from piece 0 to piece 2 adds 10. Passing the piece count
// puts the cursor at the end.
void RecordCursor::move_to(std::size_t next) {
  const auto& pieces = *pieces_;
  for (std::size_t i = piece_; i < next && i < pieces.size(); ++i) before_ += pieces[i].size();
  piece_ = next;
  offset_ = 0;
}

bool RecordCursor::take(std::uint8_t& out) {
  const auto& pieces = *pieces_;
  const std::size_t n = pieces.size();
  // Leaves a finished piece only when another byte is wanted, not when its last byte is read.
  // read_string_chars depends on this delay to notice a boundary and take the option byte there.
  if (n != 0 && piece_ + 1 < n && offset_ >= pieces[piece_].size()) {
    std::size_t next = piece_ + 1;
    while (next + 1 < n && pieces[next].empty()) ++next;
    move_to(next);
  }
  if (piece_ < n && offset_ < pieces[piece_].size()) {
    out = std::uint8_t(pieces[piece_][offset_++]);
    return true;
  }
  return false;
}

core::Result<std::uint8_t, FileError> RecordCursor::read_u8() {
  std::uint8_t b = 0;
  if (!take(b)) return Err{biff_short()};
  return b;
}

core::Result<std::uint16_t, FileError> RecordCursor::read_u16() {
  // Fast path: both bytes inside the current piece.
  const auto& pieces = *pieces_;
  if (piece_ < pieces.size() && offset_ + 2 <= pieces[piece_].size()) {
    const std::uint16_t v = biff_u16_at(pieces[piece_], offset_);
    offset_ += 2;
    return v;
  }
  // The value straddles two pieces, or the record is out of bytes; take handles both.
  std::uint8_t a = 0, b = 0;
  if (!take(a) || !take(b)) return Err{biff_short()};
  return std::uint16_t(a | (std::uint16_t(b) << 8));
}

core::Result<std::uint32_t, FileError> RecordCursor::read_u32() {
  const auto& pieces = *pieces_;
  if (piece_ < pieces.size() && offset_ + 4 <= pieces[piece_].size()) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | std::uint8_t(pieces[piece_][offset_ + std::size_t(i)]);
    offset_ += 4;
    return v;
  }
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    std::uint8_t b = 0;
    if (!take(b)) return Err{biff_short()};
    v |= std::uint32_t(b) << (8 * i);
  }
  return v;
}

core::Result<double, FileError> RecordCursor::read_f64() {
  // The bits are assembled by shifting, low byte first, so the bytes may lie in several pieces and
  // the host's byte order does not matter.
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    std::uint8_t b = 0;
    if (!take(b)) return Err{biff_short()};
    bits |= std::uint64_t(b) << (8 * i);
  }
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

core::Result<core::Unit, FileError> RecordCursor::skip_bytes(std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto& pieces = *pieces_;
    // Whole runs inside the current piece at once.
    if (piece_ < pieces.size() && offset_ < pieces[piece_].size()) {
      const std::uint64_t run = std::min<std::uint64_t>(n - i, pieces[piece_].size() - offset_);
      offset_ += std::size_t(run);
      // The loop's own ++i counts the last byte of the run. Skipping 6 with 4 left in the piece: i
      // goes to 3, then 4; take crosses over with one byte, and a run of 1 finishes.
      i += run - 1;
      continue;
    }
    std::uint8_t b = 0;
    if (!take(b)) return Err{biff_short()};
  }
  return core::Unit{};
}

// Counts raw bytes, so option bytes at the head of later pieces are included.
std::uint64_t RecordCursor::remaining_bytes() const {
  if (piece_ >= pieces_->size()) return 0;
  const std::uint64_t used = before_ + std::min<std::uint64_t>(offset_, (*pieces_)[piece_].size());
  return total_ - used;
}

std::string RecordCursor::read_rest() {
  const auto& pieces = *pieces_;
  std::string out;
  out.reserve(std::size_t(remaining_bytes()));
  if (piece_ < pieces.size()) {
    if (offset_ < pieces[piece_].size()) out.append(pieces[piece_].substr(offset_));
    for (std::size_t i = piece_ + 1; i < pieces.size(); ++i) out.append(pieces[i]);
  }
  // Must come after the copying, which still needs piece_ and offset_. From here remaining_bytes
  // gives 0.
  move_to(pieces.size());
  return out;
}

void append_utf16_lossy(std::string& out, const std::vector<std::uint16_t>& units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        // 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra ++i steps
        // over the low half.
        core::append_utf8(out, char32_t(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u)));
        ++i;
      } else {
        core::append_utf8(out, char32_t(0xFFFD));
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      core::append_utf8(out, char32_t(0xFFFD));
    } else {
      core::append_utf8(out, char32_t(u));
    }
  }
}

core::Result<std::string, FileError> RecordCursor::read_string_chars(std::uint32_t count, bool high_byte) {
  if (count > BIFF_MAX_STRING_CHARS) return Err{xls_error("string too long")};
  const auto& pieces = *pieces_;
  const std::size_t n = pieces.size();
  std::vector<std::uint16_t> units;
  // Each character takes at least one byte, so the bytes left bound the reservation even when
  // count claims far more.
  units.reserve(std::size_t(std::min<std::uint64_t>(count, remaining_bytes())));
  bool all_ascii = true;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Tested before each character, the first included, so the option byte of a new piece is not
    // taken for text. A 16-bit character split between pieces does not stop here: read_u16 joins
    // its halves with no option byte between them.
    if (piece_ + 1 < n && offset_ >= pieces[piece_].size()) {
      std::size_t next = piece_ + 1;
      while (next < n && pieces[next].empty()) ++next;
      if (next >= n) return Err{biff_short()};
      move_to(next);
      high_byte = (std::uint8_t(pieces[piece_][0]) & 0x01) != 0;
      offset_ = 1;
    }
    std::uint16_t unit = 0;
    if (high_byte) {
      auto u = read_u16();
      if (!u) return Err{std::move(u.error())};
      unit = *u;
    } else {
      std::uint8_t b = 0;
      if (!take(b)) return Err{biff_short()};
      unit = b;
    }
    // One-byte characters from 0x80 up are code units, not UTF-8, so they too need the conversion
    // below.
    if (unit >= 0x80) all_ascii = false;
    units.push_back(unit);
  }
  std::string out;
  if (all_ascii) {
    out.resize(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) out[i] = char(units[i]);
    return out;
  }
  out.reserve(units.size() * 2);
  append_utf16_lossy(out, units);
  return out;
}

core::Result<std::string, FileError> RecordCursor::read_short_string() {
  auto count = read_u8();
  if (!count) return Err{std::move(count.error())};
  auto option = read_u8();
  if (!option) return Err{std::move(option.error())};
  return read_string_chars(*count, (*option & 0x01) != 0);
}

core::Result<std::string, FileError> RecordCursor::read_unicode_string() {
  auto count = read_u16();
  if (!count) return Err{std::move(count.error())};
  auto option = read_u8();
  if (!option) return Err{std::move(option.error())};
  return read_string_chars(*count, (*option & 0x01) != 0);
}

core::Result<std::string, FileError> RecordCursor::read_rich_string() {
  auto count = read_u16();
  if (!count) return Err{std::move(count.error())};
  auto option = read_u8();
  if (!option) return Err{std::move(option.error())};
  std::uint64_t runs = 0;
  std::uint64_t phonetic = 0;
  if ((*option & 0x08) != 0) {
    auto r = read_u16();
    if (!r) return Err{std::move(r.error())};
    runs = *r;
  }
  if ((*option & 0x04) != 0) {
    auto p = read_u32();
    if (!p) return Err{std::move(p.error())};
    phonetic = *p;
  }
  auto text = read_string_chars(*count, (*option & 0x01) != 0);
  if (!text) return Err{std::move(text.error())};
  // Widened to 64 bits so the sum cannot overflow. Three runs and 20 phonetic bytes make 32 bytes
  // to step over, all lying after the characters.
  const std::uint64_t skip = 4 * runs + phonetic;
  if (skip > remaining_bytes()) return Err{xls_error("string formatting runs past the end of the record")};
  auto skipped = skip_bytes(skip);
  if (!skipped) return Err{std::move(skipped.error())};
  return text;
}

// The length covers the tokens only; what follows becomes extra. With length 5 and 12 bytes left,
// rgce gets 5 and extra 7. The cursor ends at the record's end, so this has to be the last read.
core::Result<FormulaBytes, FileError> RecordCursor::read_formula_bytes() {
  auto length = read_u16();
  if (!length) return Err{std::move(length.error())};
  std::string rest = read_rest();
  if (rest.size() < *length) return Err{xls_error("formula runs past the end of its record")};
  FormulaBytes out;
  out.rgce = rest.substr(0, *length);
  out.extra = rest.substr(*length);
  return out;
}

}  // namespace quorvel::xlsx
