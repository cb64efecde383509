/*
 * Reads Zip archives held in memory: ZipArchive::open parses the central directory into entries,
 * open_entry locates the compressed bytes of one entry, and zip_read, zip_read_buffer or a
 * ZipInflater turn those bytes into plain data. Whole-buffer decoding goes through libdeflate when
 * the declared size allows it, with a capped zlib loop as the fallback, while ZipInflater decodes
 * window by window with ISA-L. The caller's `max_bytes` bounds what is produced, whatever the
 * archive declares. The two read functions compare the checksum only when the output stays below
 * that cap, because output that reaches it may be just a prefix. Failures come back as text in the
 * Result, or as the Failed state of a ZipInflater.
 */
#include "xlsx/zip.hpp"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "xlsx/huge_pages.hpp"

namespace quorvel::xlsx {
namespace {

using core::Err;

// The signatures are written as the little-endian value u32 returns, so 0x04034b50 is the byte
// sequence "PK", 3, 4 in the file.
constexpr std::uint32_t LOCAL_SIG = 0x04034b50;
constexpr std::uint32_t CENTRAL_SIG = 0x02014b50;
constexpr std::uint32_t EOCD_SIG = 0x06054b50;
constexpr std::uint32_t ZIP64_EOCD_SIG = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIG = 0x07064b50;
// Sizes of the fixed part of each record. Names, extra fields and comments of variable length
// follow it and are bounded separately.
constexpr std::size_t EOCD_SIZE = 22;
constexpr std::size_t CENTRAL_SIZE = 46;
constexpr std::size_t LOCAL_SIZE = 30;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t ZIP64_EOCD_SIZE = 56;

// Assembles the value byte by byte, so neither the alignment of `p` nor the host's byte order
// matters; the bytes 34 12 (hex) give 0x1234. Going through unsigned char keeps bytes from 0x80 up
// from sign-extending. No bounds are checked here or in u32 and u64: the caller must have done
// that.
std::uint16_t u16(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint16_t(b[0] | (b[1] << 8));
}
std::uint32_t u32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
         (std::uint32_t(b[3]) << 24);
}
std::uint64_t u64(const char* p) { return std::uint64_t(u32(p)) | (std::uint64_t(u32(p + 4)) << 32); }

// Counted per thread and raised at the start of each open, so failed attempts count too.
thread_local std::uint64_t directory_reads = 0;

std::string zip_invalid(std::string_view detail) {
  std::string m = "invalid Zip archive: ";
  m += detail;
  return m;
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Comparing with `size - offset` avoids a sum that could wrap: offset 10 with length 2^64 - 1
  // would add up to 9 and seem to fit in 100 bytes. An empty range at offset == size fits.
  return offset <= size && length <= size - offset;
}

// Applies the ZIP64 extended-information field of a central header to the saturated fields.
bool apply_zip64_extra(std::string_view extra, ZipEntry& e, bool need_uncompressed, bool need_compressed,
                       bool need_offset) {
  // The extra area is a run of blocks, each a 2-byte id, a 2-byte length and the payload. Fewer
  // than 4 bytes left at the end are ignored, but a block that claims more than remains fails the
  // entry.
  std::size_t pos = 0;
  while (pos + 4 <= extra.size()) {
    const std::uint16_t id = u16(extra.data() + pos);
    const std::uint16_t len = u16(extra.data() + pos + 2);
    pos += 4;
    if (len > extra.size() - pos) return false;
    if (id == 0x0001) {
      std::string_view field = extra.substr(pos, len);
      std::size_t at = 0;
      auto take = [&](std::uint64_t& out) {
        if (at + 8 > field.size()) return false;
        out = u64(field.data() + at);
        at += 8;
        return true;
      };
      // The ZIP64 block holds a value only for a field that was saturated in the header, packed in
      // this fixed order. If only the offset is needed, it is therefore the first 8 bytes; reading
      // the fields in another order, or reading one not needed, would mix them up.
      if (need_uncompressed && !take(e.uncompressed_size)) return false;
      if (need_compressed && !take(e.compressed_size)) return false;
      if (need_offset && !take(e.local_header_offset)) return false;
      return true;
    }
    pos += len;
  }
  // No ZIP64 block was found. That is an error as soon as one value was needed, since the
  // saturated field then has no real value.
  return !(need_uncompressed || need_compressed || need_offset);
}

// `live` is set only after inflateInit2 succeeded, so the destructor ends the stream on each
// return path but leaves one that was never started alone.
struct ZStream {
  z_stream zs{};
  bool live = false;
  ~ZStream() {
    if (live) inflateEnd(&zs);
  }
};

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The whole-buffer decoder of this thread, made once: making one clears its tables, which cost a
// small part more than decoding it. Null when none can be made.
libdeflate_decompressor* thread_decompressor() {
  // One decoder per thread, because a libdeflate decompressor must not be used by two threads at
  // once. A failed allocation is remembered as well, so that thread keeps getting null and its
  // callers keep to the streaming path.
  thread_local const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(libdeflate_alloc_decompressor());
  return d.get();
}

core::Result<std::string, std::string> check_crc(std::string out, std::uint32_t expected) {
  if (libdeflate_crc32(0, out.data(), out.size()) != expected) return Err{std::string("checksum mismatch")};
  return out;
}

struct InflateEnd {
  std::uint64_t produced = 0;
  bool ended = false;  // the stream's end was reached (else the cap stopped it)
};

// The capped streaming decoder over a buffer that doubles when the stream outgrows it: `room()` gives
// the buffer's size, `grow(size, produced)` enlarges it keeping the first `produced` bytes and `base()`
// gives its start.
template <class Room, class Grow, class Base>
core::Result<InflateEnd, std::string> inflate_capped(const ZipEntryData& data, std::uint64_t max_bytes, Room room_of,
                                                     Grow grow, Base base) {
  ZStream s;
  // Negative window bits select raw deflate: a Zip entry carries no zlib header or trailer.
  if (inflateInit2(&s.zs, -MAX_WBITS) != Z_OK) return Err{std::string("cannot start decompression")};
  s.live = true;
  InflateEnd end;
  std::uint64_t& produced = end.produced;
  const char* in = data.compressed.data();
  std::uint64_t in_left = data.compressed.size();
  for (;;) {
    // The buffer grows only when it is full. Starting empty with a cap of 100000, it becomes 65536
    // and then 100000 bytes rather than 131072; once those are full the loop stops with `ended`
    // still false, unless the stream's end was seen in the same pass.
    if (produced == room_of()) {
      if (produced >= max_bytes) break;  // the cap is reached: more may follow, nothing more is produced
      const std::uint64_t grown = std::max<std::uint64_t>(std::uint64_t(room_of()) * 2, 65536);
      grow(static_cast<std::size_t>(std::min<std::uint64_t>(grown, max_bytes)), static_cast<std::size_t>(produced));
    }
    if (s.zs.avail_in == 0 && in_left > 0) {
      // zlib counts input in a 32-bit uInt, so larger entries are fed in pieces of at most 1 GiB.
      // The const_cast only suits zlib's pointer type; inflate does not write to its input.
      const auto chunk = static_cast<uInt>(std::min<std::uint64_t>(in_left, 1u << 30));
      s.zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
      s.zs.avail_in = chunk;
      in += chunk;
      in_left -= chunk;
    }
    const auto room = static_cast<uInt>(std::min<std::uint64_t>(room_of() - produced, 1u << 30));
    // The output pointer is computed anew on each pass, since `grow` may have moved the buffer.
    s.zs.next_out = reinterpret_cast<Bytef*>(base() + produced);
    s.zs.avail_out = room;
    const int rc = inflate(&s.zs, Z_NO_FLUSH);
    produced += room - s.zs.avail_out;
    if (rc == Z_STREAM_END) {
      end.ended = true;
      break;
    }
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR means only that no progress was possible. With the output full, the next pass
    // grows the buffer. With no input left, the stream is truncated: its last bytes came out under
    // Z_OK, and the following call, having nothing to read, ends here. Without this test a
    // truncated entry would loop forever.
    if (rc == Z_BUF_ERROR) {
      if (s.zs.avail_out == 0) continue;
      if (s.zs.avail_in == 0 && in_left == 0) return Err{std::string("unexpected end of compressed data")};
      continue;
    }
    if (rc == Z_MEM_ERROR) return Err{std::string("out of memory while decompressing")};
    std::string m = "invalid compressed data";
    if (s.zs.msg != nullptr) {
      m += ": ";
      m += s.zs.msg;
    }
    return Err{std::move(m)};
  }
  return end;
}

core::Result<std::string, std::string> inflate_streaming(const ZipEntryData& data, std::uint64_t max_bytes,
                                                         std::size_t reserve) {
  std::string out;
  // The string's size serves as the buffer's capacity while decoding, so it runs ahead of the
  // bytes produced until the resize after the loop cuts it back. Growing by resize keeps the
  // earlier bytes, which is why the second argument of `grow` goes unused here.
  out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(reserve, max_bytes)));
  auto end = inflate_capped(
      data, max_bytes, [&] { return out.size(); }, [&](std::size_t size, std::size_t) { out.resize(size); },
      [&] { return out.data(); });
  if (!end) return Err{std::move(end.error())};
  out.resize(static_cast<std::size_t>(end->produced));
  // Output that reached the cap may be a prefix, and its checksum would not match even for an
  // intact entry, so it is returned unchecked.
  if (end->ended && end->produced < max_bytes) return check_crc(std::move(out), data.crc32);
  return out;
}

}  // namespace

std::uint64_t zip_directory_reads() { return directory_reads; }

core::Result<ZipArchive, std::string> ZipArchive::open(std::string_view bytes) {
  ++directory_reads;
  const std::uint64_t size = bytes.size();
  if (size < EOCD_SIZE) return Err{zip_invalid("no end of central directory record")};

  // The end record is the last signature from which a record with its comment fits in the file.
  std::size_t eocd = std::string_view::npos;
  // The archive comment's length is a 16-bit field, so the end record starts at most 22 + 65535
  // bytes before the end of the file and the search need not go further back.
  const std::size_t lowest = size > EOCD_SIZE + 0xFFFF ? size - EOCD_SIZE - 0xFFFF : 0;
  // The decrement happens in the condition, so the first position tested is size - 22 and the last
  // is `lowest`. For a file of 100 bytes, `p` starts at 79 and the body sees 78 down to 0.
  for (std::size_t p = size - EOCD_SIZE + 1; p-- > lowest;) {
    if (u32(bytes.data() + p) == EOCD_SIG && p + EOCD_SIZE + u16(bytes.data() + p + 20) <= size) {
      eocd = p;
      break;
    }
  }
  if (eocd == std::string_view::npos) return Err{zip_invalid("no end of central directory record")};

  const char* e = bytes.data() + eocd;
  std::uint64_t count = u16(e + 10);
  std::uint64_t cd_size = u32(e + 12);
  std::uint64_t cd_offset = u32(e + 16);
  std::uint64_t directory_end = eocd;  // the directory must end before the records that describe it

  // A ZIP64 locator, if there is one, stands directly before the end record and gives the position
  // of the ZIP64 record. That record must lie wholly before the locator, and its three 64-bit
  // values then replace the short ones, saturated or not.
  if (eocd >= ZIP64_LOCATOR_SIZE && u32(e - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIG) {
    const std::uint64_t record = u64(e - ZIP64_LOCATOR_SIZE + 8);
    if (!fits(record, ZIP64_EOCD_SIZE, eocd - ZIP64_LOCATOR_SIZE) || u32(bytes.data() + record) != ZIP64_EOCD_SIG) {
      return Err{zip_invalid("bad ZIP64 end of central directory record")};
    }
    const char* z = bytes.data() + record;
    count = u64(z + 32);
    cd_size = u64(z + 40);
    cd_offset = u64(z + 48);
    directory_end = record;
  }

  if (!fits(cd_offset, cd_size, directory_end)) return Err{zip_invalid("central directory lies outside the file")};
  // Each entry takes at least 46 bytes, so a directory of 460 bytes can hold no more than 10.
  // Checking this first keeps a false count from driving the reserve below into a huge allocation.
  if (count > cd_size / CENTRAL_SIZE) return Err{zip_invalid("entry count does not fit the central directory")};

  ZipArchive archive;
  archive.bytes_ = bytes;
  archive.entries_.reserve(static_cast<std::size_t>(count));
  std::uint64_t pos = cd_offset;
  const std::uint64_t end = cd_offset + cd_size;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!fits(pos, CENTRAL_SIZE, end) || u32(bytes.data() + pos) != CENTRAL_SIG) {
      return Err{zip_invalid("bad central directory entry")};
    }
    const char* h = bytes.data() + pos;
    const std::uint16_t name_len = u16(h + 28);
    const std::uint16_t extra_len = u16(h + 30);
    const std::uint16_t comment_len = u16(h + 32);
    // The full length of this entry, variable parts included. It is checked against the
    // directory's end before the name or the extra field is sliced, and it is also the step to the
    // next entry.
    const std::uint64_t total = CENTRAL_SIZE + std::uint64_t(name_len) + extra_len + comment_len;
    if (!fits(pos, total, end)) return Err{zip_invalid("central directory entry runs past the directory")};

    ZipEntry entry;
    entry.flags = u16(h + 8);
    entry.method = u16(h + 10);
    entry.crc32 = u32(h + 16);
    entry.compressed_size = u32(h + 20);
    entry.uncompressed_size = u32(h + 24);
    entry.local_header_offset = u32(h + 42);
    entry.raw_name = bytes.substr(static_cast<std::size_t>(pos + CENTRAL_SIZE), name_len);
    // A 32-bit field of all ones says that the real value is in the ZIP64 extra field. The three
    // flags are taken before apply_zip64_extra overwrites the fields.
    const bool big_uncompressed = entry.uncompressed_size == 0xFFFFFFFFu;
    const bool big_compressed = entry.compressed_size == 0xFFFFFFFFu;
    const bool big_offset = entry.local_header_offset == 0xFFFFFFFFu;
    if (big_uncompressed || big_compressed || big_offset) {
      const std::string_view extra = bytes.substr(static_cast<std::size_t>(pos + CENTRAL_SIZE + name_len), extra_len);
      if (!apply_zip64_extra(extra, entry, big_uncompressed, big_compressed, big_offset)) {
        return Err{zip_invalid("bad ZIP64 extra field")};
      }
    }
    archive.entries_.push_back(entry);
    pos += total;
  }
  // A count lower than the directory's real length would hide entries from this reader only.
  if (fits(pos, 4, end) && u32(bytes.data() + pos) == CENTRAL_SIG) {
    return Err{zip_invalid("entry count does not match the central directory")};
  }
  return archive;
}

core::Result<ZipEntryData, std::string> ZipArchive::open_entry(std::size_t i) const {
  // `i` must be a valid entry index; it is not checked here.
  const ZipEntry& entry = entries_[i];
  const std::uint64_t size = bytes_.size();
  const std::uint64_t off = entry.local_header_offset;
  if (!fits(off, LOCAL_SIZE, size) || u32(bytes_.data() + off) != LOCAL_SIG) {
    return Err{std::string("invalid local file header")};
  }
  if (entry.encrypted()) return Err{std::string("encrypted entries are not supported")};
  if (entry.method != 0 && entry.method != 8) {
    return Err{"unsupported compression method " + std::to_string(entry.method)};
  }
  const char* h = bytes_.data() + off;
  // The name and extra lengths are read from the local header, because its extra field may differ
  // in length from the central one. The sizes and the checksum come from the central entry, since
  // a local header may leave them zero when they follow the data.
  const std::uint64_t data_start = off + LOCAL_SIZE + u16(h + 26) + u16(h + 28);
  if (!fits(data_start, entry.compressed_size, size)) return Err{std::string("entry data lies outside the file")};
  ZipEntryData data;
  data.compressed = bytes_.substr(static_cast<std::size_t>(data_start), static_cast<std::size_t>(entry.compressed_size));
  data.method = entry.method;
  data.crc32 = entry.crc32;
  data.declared_size = entry.uncompressed_size;
  data.local_raw_name = bytes_.substr(static_cast<std::size_t>(off + LOCAL_SIZE), u16(h + 26));
  return data;
}

core::Result<std::string, std::string> zip_read(const ZipEntryData& data, std::uint64_t max_bytes,
                                                std::size_t reserve) {
  // Method 0 is stored data, so reading it is a copy cut at the cap. An entry of exactly
  // `max_bytes` bytes counts as having reached the cap and skips the checksum.
  if (data.method == 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(data.compressed.size(), max_bytes));
    std::string out(data.compressed.substr(0, n));
    if (n < max_bytes) return check_crc(std::move(out), data.crc32);
    return out;
  }
  // An honest declared size within the reservation: one whole-buffer pass. Anything else (a size
  // that lies, a damaged stream) goes through the capped streaming decoder, which has the last word.
  if (data.declared_size <= reserve && data.declared_size < max_bytes) {
    if (libdeflate_decompressor* const d = thread_decompressor()) {
      std::string out;
      out.resize(static_cast<std::size_t>(data.declared_size));
      std::size_t in_used = 0;
      std::size_t out_len = 0;
      // Passing `out_len` lets a stream shorter than declared succeed with its true length, while
      // a longer one fails for lack of room and falls through to the streaming decoder. After a
      // success here a wrong checksum is final and is not tried again.
      const libdeflate_result rc = libdeflate_deflate_decompress_ex(
          d, data.compressed.data(), data.compressed.size(), out.data(), out.size(), &in_used, &out_len);
      if (rc == LIBDEFLATE_SUCCESS) {
        out.resize(out_len);
        return check_crc(std::move(out), data.crc32);
      }
    }
  }
  return inflate_streaming(data, max_bytes, reserve);
}

namespace {

// A buffer of many megabytes is first written page by page; with huge pages it faults in 2 MiB at a
// time instead of 4 KiB.
std::unique_ptr<char[]> allocate_for_overwrite(std::size_t capacity) {
  // A zero capacity gives a null pointer, so an empty buffer costs no allocation.
  if (capacity == 0) return nullptr;
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  // The advice has to come before the first write, as pages already faulted in would be small
  // ones. The contents are uninitialised until then.
  advise_huge_pages(bytes.get(), capacity);
  return bytes;
}

}  // namespace

ByteBuffer::ByteBuffer(std::size_t capacity) : bytes_(allocate_for_overwrite(capacity)), capacity_(capacity) {}

void ByteBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  auto grown = allocate_for_overwrite(capacity);
  // Only the first `size_` bytes survive growth. Bytes written beyond the recorded size are lost,
  // so a caller must call set_size before reserve.
  if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
  bytes_ = std::move(grown);
  capacity_ = capacity;
}

void ByteBuffer::release() {
  bytes_.reset();
  // Size and capacity go to zero together with the pointer, so a later reserve allocates afresh
  // instead of trusting the old capacity.
  size_ = capacity_ = 0;
}

namespace {

bool crc_matches(const ByteBuffer& out, std::uint32_t expected) {
  return libdeflate_crc32(0, out.data(), out.size()) == expected;
}

core::Result<ByteBuffer, std::string> inflate_into(const ZipEntryData& data, std::uint64_t max_bytes,
                                                   ByteBuffer out) {
  // `out` is passed in for its capacity alone; whatever a failed earlier attempt left in it does
  // not count.
  out.set_size(0);
  auto end = inflate_capped(
      data, max_bytes, [&] { return out.capacity(); },
      [&](std::size_t size, std::size_t produced) {
        // Recording the produced bytes first is essential: reserve copies only `size_` bytes, and
        // in the other order the output decoded so far would be lost.
        out.set_size(produced);
        out.reserve(size);
      },
      [&] { return out.data(); });
  if (!end) return Err{std::move(end.error())};
  out.set_size(static_cast<std::size_t>(end->produced));
  if (end->ended && end->produced < max_bytes && !crc_matches(out, data.crc32)) {
    return Err{std::string("checksum mismatch")};
  }
  return out;
}

}  // namespace

core::Result<ByteBuffer, std::string> zip_read_buffer(const ZipEntryData& data, std::uint64_t max_bytes) {
  if (data.method == 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(data.compressed.size(), max_bytes));
    ByteBuffer out(n);
    if (n > 0) std::memcpy(out.data(), data.compressed.data(), n);
    out.set_size(n);
    if (n < max_bytes && !crc_matches(out, data.crc32)) return Err{std::string("checksum mismatch")};
    return out;
  }
  // The declared size is only a claim, but being below `max_bytes` it bounds the allocation. Zero
  // is left to the streaming path, where it is treated as unknown.
  if (data.declared_size > 0 && data.declared_size < max_bytes) {
    auto whole = zip_inflate_whole(data, static_cast<std::size_t>(data.declared_size));
    if (whole) {
      if (!crc_matches(*whole, data.crc32)) return Err{std::string("checksum mismatch")};
      return std::move(*whole);
    }
    // A size that lies, or a damaged stream: the streaming decoder has the last word.
    return inflate_into(data, max_bytes, ByteBuffer(static_cast<std::size_t>(data.declared_size)));
  }
  // Reached when the declared size is zero or not below the cap. Zero starts with 65536 bytes, or
  // the cap if smaller; a declared 10 MB under a cap of 1 MB starts with 1 MB, which never needs
  // to grow.
  const std::uint64_t first = std::min<std::uint64_t>(data.declared_size > 0 ? data.declared_size : 65536, max_bytes);
  return inflate_into(data, max_bytes, ByteBuffer(static_cast<std::size_t>(first)));
}

}  // namespace quorvel::xlsx

namespace quorvel::xlsx {

// `size` is a hard limit: a stream that produces more yields nullopt, as does a damaged one, while
// a shorter one succeeds with its real length. The checksum is not compared, so a caller has to do
// that itself, as zip_read_buffer does.
std::optional<ByteBuffer> zip_inflate_whole(const ZipEntryData& data, std::size_t size) {
  ByteBuffer out(size);
  libdeflate_decompressor* const d = thread_decompressor();
  if (d == nullptr) return std::nullopt;
  std::size_t in_used = 0;
  std::size_t out_len = 0;
  const libdeflate_result rc = libdeflate_deflate_decompress_ex(d, data.compressed.data(), data.compressed.size(),
                                                                out.data(), out.capacity(), &in_used, &out_len);
  if (rc != LIBDEFLATE_SUCCESS) return std::nullopt;
  out.set_size(out_len);
  return out;
}

bool zip_crc_matches(std::string_view bytes, std::uint32_t expected) {
  return libdeflate_crc32(0, bytes.data(), bytes.size()) == expected;
}

// The streaming decoder of large parts is ISA-L's, which decodes more than twice as fast as zlib's
// and so keeps the threads that parse a sheet fed.
struct ZipInflater::Stream {
  inflate_state isal;
  // Needed by consumed(), which subtracts from it what the decoder has been given but not yet
  // used.
  std::uint64_t handed = 0;  // compressed bytes given to the decoder
};

// Only a pointer to the compressed bytes is kept, so they must stay valid as long as the inflater
// is used. The method is not looked at: the data is taken to be deflate.
ZipInflater::ZipInflater(const ZipEntryData& data, std::uint64_t max_bytes)
    : stream_(std::make_unique_for_overwrite<Stream>()),  // isal_inflate_init sets what the decoder reads
      in_(data.compressed.data()),
      in_left_(data.compressed.size()),
      max_bytes_(max_bytes),
      expected_crc_(data.crc32) {
  isal_inflate_init(&stream_->isal);
  // Selects raw deflate without a checksum computed by the decoder, which is why fill() keeps its
  // own in `crc_`.
  stream_->isal.crc_flag = ISAL_DEFLATE;
}

ZipInflater::~ZipInflater() = default;

std::uint64_t ZipInflater::consumed() const {
  // The bits and header bytes the decoder holds are not counted as taken.
  const inflate_state& st = stream_->isal;
  // Bits already loaded are rounded down to whole bytes. With 1000 bytes handed over, 600 still in
  // avail_in, 17 bits loaded and no header bytes held, 602 are held and 398 consumed. The max
  // calls keep a negative count from becoming a huge unsigned one, and the min keeps the result
  // from going below zero.
  const std::uint64_t held = st.avail_in + std::uint64_t(std::max(st.read_in_length, 0)) / 8 +
                             std::uint64_t(std::max<int>(st.tmp_in_size, 0));
  return stream_->handed - std::min(stream_->handed, held);
}

// The loop of inflate_into, a window at a time.
std::size_t ZipInflater::fill(char* out, std::size_t room) {
  inflate_state& st = stream_->isal;
  std::size_t got = 0;
  // The loop leaves early only when the state changes, so a return of less than `room` means the
  // inflater has stopped, either Ended or Failed.
  while (state_ == Going && got < room) {
    if (produced_ >= max_bytes_) {
      state_ = Failed;  // the cap is reached: more may follow, nothing more is produced
      break;
    }
    if (st.avail_in == 0 && in_left_ > 0) {
      const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(in_left_, 1u << 30));
      st.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in_));
      st.avail_in = chunk;
      in_ += chunk;
      in_left_ -= chunk;
      stream_->handed += chunk;
    }
    // The loop condition and the cap test above make both differences positive, so each step
    // offers the decoder some room. The 1 GiB limit keeps it within ISA-L's 32-bit counter.
    const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>({room - got, max_bytes_ - produced_, 1u << 30}));
    st.next_out = reinterpret_cast<std::uint8_t*>(out + got);
    st.avail_out = step;
    const int rc = isal_inflate(&st);
    const std::size_t made = step - st.avail_out;
    // The checksum runs on from window to window, so it equals that of the whole output however
    // the caller divides it. Bytes made before an error are included and returned as well.
    crc_ = std::uint32_t(libdeflate_crc32(crc_, out + got, made));
    got += made;
    produced_ += made;
    if (rc < 0) {
      state_ = Failed;
    } else if (st.block_state == ISAL_BLOCK_FINISH) {
      // The block state tells that the final block is complete; a return code that is not negative
      // says only that no error occurred.
      state_ = Ended;
    } else if (made == 0 && st.avail_in == 0 && in_left_ == 0) {
      state_ = Failed;  // the stream stops short of its end
    }
  }
  return got;
}

void ZipInflater::drain() {
  if (stopped()) return;  // the usual case: the reader took the entry to its end
  // The rest of the entry is decoded into a scratch buffer and thrown away, so that `crc_`,
  // `produced_` and the final state cover the entry up to its end, its cap or its fault. Each fill
  // either produces a full buffer or stops the inflater, and the cap bounds the total, so the loop
  // terminates.
  constexpr std::size_t SCRATCH = 256u << 10;
  auto scratch = std::make_unique_for_overwrite<char[]>(SCRATCH);
  while (!stopped()) fill(scratch.get(), SCRATCH);
}

}  // namespace quorvel::xlsx
