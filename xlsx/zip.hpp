#pragma once
// A ZIP archive reader over bytes held in memory: the central directory (with ZIP64 records), entry
// data located through the local headers, and stored or DEFLATE entries decompressed under a hard
// output cap. Declared sizes are only hints: the cap alone bounds what is produced.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quorvel::xlsx {

struct ZipEntry {
  std::string_view raw_name;  // the name bytes as the central directory holds them
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;  // as declared; never trusted
  std::uint64_t local_header_offset = 0;

  bool encrypted() const { return (flags & 1u) != 0; }
};

// The located data of one entry, ready to decompress.
struct ZipEntryData {
  std::string_view compressed;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t declared_size = 0;
  std::string_view local_raw_name;  // the name bytes as the local header holds them
};

class ZipArchive {
 public:
  ZipArchive() = default;

  // Reads the central directory of `bytes`, which must outlive the archive. Failures read
  // "invalid Zip archive: {detail}".
  static core::Result<ZipArchive, std::string> open(std::string_view bytes);

  std::size_t size() const { return entries_.size(); }
  const ZipEntry& entry(std::size_t i) const { return entries_[i]; }
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // Checks the entry's local header, method and encryption and finds its data.
  core::Result<ZipEntryData, std::string> open_entry(std::size_t i) const;

 private:
  std::string_view bytes_;
  std::vector<ZipEntry> entries_;
};

// The central directories ZipArchive::open has read on this thread so far (every call counts, also
// one that fails): lets a test see how often one open of a file reads its directory.
std::uint64_t zip_directory_reads();

// Decompresses an entry, producing at most `max_bytes` bytes: a result of exactly `max_bytes` bytes
// means "that many or more" and is not checked further. A complete result is checked against the
// entry's CRC-32. At most `reserve` bytes are reserved before the first byte is produced.
core::Result<std::string, std::string> zip_read(const ZipEntryData& data, std::uint64_t max_bytes,
                                                std::size_t reserve);

// Bytes held in one buffer that is allocated without being zero-filled: the decompressed content of
// a part that may be large, written once and then only read.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::size_t capacity);

  std::string_view view() const { return std::string_view(bytes_.get(), size_); }
  const char* data() const { return bytes_.get(); }
  char* data() { return bytes_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  // Keeps the first `size` bytes; `size` never exceeds the capacity.
  void set_size(std::size_t size) { size_ = size; }
  // Grows the capacity to at least `capacity`, keeping the bytes; allocates only when it must.
  void reserve(std::size_t capacity);
  void release();

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// zip_read into one buffer: the declared size (at most `max_bytes`) is allocated once, untouched
// until the decoder writes it, and the whole stream is decoded in one pass when the declared size
// is honest. A size that lies costs a copy per doubling; the cap and the CRC-32 hold as for zip_read.
core::Result<ByteBuffer, std::string> zip_read_buffer(const ZipEntryData& data, std::uint64_t max_bytes);

// zip_read_buffer's first try for a DEFLATE entry: the whole stream decoded at once into `size`
// bytes. Nothing when the stream does not end within them or cannot be decoded so; the CRC-32 is
// left to the caller.
std::optional<ByteBuffer> zip_inflate_whole(const ZipEntryData& data, std::size_t size);
bool zip_crc_matches(std::string_view bytes, std::uint32_t expected);

// A DEFLATE entry decoded a piece at a time by the streaming decoder of zip_read_buffer, under the
// same cap: it stops at the stream's end, at an error, or once `max_bytes` bytes are out.
class ZipInflater {
 public:
  ZipInflater(const ZipEntryData& data, std::uint64_t max_bytes);
  ~ZipInflater();
  ZipInflater(const ZipInflater&) = delete;
  ZipInflater& operator=(const ZipInflater&) = delete;

  // Decodes up to `room` more bytes into `out`; fewer only once stopped.
  std::size_t fill(char* out, std::size_t room);
  // Decodes on to the stop, keeping nothing.
  void drain();
  bool stopped() const { return state_ != Going; }
  // Stopped at the stream's end (its CRC-32 aside).
  bool ended() const { return state_ == Ended; }
  std::uint64_t produced() const { return produced_; }
  // Compressed bytes taken so far.
  std::uint64_t consumed() const;
  // Once stopped: the stream ended, short of `max_bytes`, with its CRC-32. False also when it
  // reached `max_bytes` (more may follow).
  bool intact() const { return state_ == Ended && produced_ < max_bytes_ && crc_ == expected_crc_; }

 private:
  enum State : std::uint8_t { Going, Ended, Failed };
  struct Stream;
  std::unique_ptr<Stream> stream_;
  const char* in_;
  std::uint64_t in_left_;
  std::uint64_t produced_ = 0;
  std::uint64_t max_bytes_;
  std::uint32_t crc_ = 0;
  std::uint32_t expected_crc_;
  State state_ = Going;
};

}  // namespace quorvel::xlsx
