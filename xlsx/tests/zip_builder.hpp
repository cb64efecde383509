/*
 * Lays out an archive byte by byte: build_zip writes a local header and body for each entry while
 * collecting the matching directory records, then appends the directory and the end record. False
 * values in TestEntry and ZipOptions replace single header fields and leave the bodies as they
 * are. Fields are 16 or 32 bits wide with no ZIP64 records, so sizes, offsets and counts must fit
 * them.
 */
#pragma once
// Builds ZIP archives in memory for the tests, including deliberately broken ones.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xlsx/notices.hpp"

namespace quorvel::xlsx {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FileError.
inline void PrintTo(const FileError& e, std::ostream* os) {
  // Indexed by the kind's value, so the order must follow that of the enumerators.
  static const char* const kinds[] = {"Zip", "Xml", "Invalid", "TooLarge"};
  *os << kinds[e.kind] << " \"" << e.message << "\"";
}
}  // namespace quorvel::xlsx

namespace quorvel::xlsx::testing {

struct TestEntry {
  TestEntry(std::string name_, std::string data_, bool deflate_ = true)
      : name(std::move(name_)), data(std::move(data_)), deflate(deflate_) {}

  std::string name;
  std::string data;
  bool deflate = true;
  std::optional<std::uint32_t> declared_size;  // a lie, when set
  std::optional<std::uint32_t> crc;            // a lie, when set
  // Written to both headers as given; the body is not changed to match.
  std::uint16_t flags = 0;
  // The body still follows deflate, so a deflated body can be labelled with another method.
  std::optional<std::uint16_t> method;         // written in place of the real method
  std::optional<std::string> local_name;       // the local header's name, when it differs
};

struct ZipOptions {
  std::optional<std::uint16_t> entry_count;   // the end record's counts, when lying
  // Changes only the pointer in the end record; the directory itself still follows the last entry.
  std::optional<std::uint32_t> directory_offset;
  std::string comment;
  std::string preamble;  // bytes before the first local header; the offsets count them
};

inline std::string raw_deflate(std::string_view data, int level = 6) {
  // Negative window bits give a raw deflate stream without the zlib header and trailer, as ZIP
  // entries need.
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
  // Room for the worst case, because the single Z_FINISH call below must complete the stream.
  std::string out(deflateBound(&zs, uLong(data.size())) + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  if (deflate(&zs, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Low byte first, as ZIP requires; higher bits are dropped. 0x1234 is written as 34 12.
inline void put16(std::string& s, std::uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
inline void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

inline std::string build_zip(const std::vector<TestEntry>& entries, const ZipOptions& options = {}) {
  std::string out = options.preamble;
  std::string directory;
  // The compressed bytes and check value of each large text, made once: the large-part tests give
  // several entries one text of tens of megabytes.
  struct Made {
    // Points into entries, which outlives the list, so large texts are not copied.
    const std::string* data;
    bool deflate;
    std::string body;
    std::uint32_t crc;
  };
  std::vector<Made> made;
  for (const auto& e : entries) {
    const std::string& local = e.local_name ? *e.local_name : e.name;
    const Made* earlier = nullptr;
    for (const Made& m : made)
      if (m.deflate == e.deflate && *m.data == e.data) earlier = &m;
    const std::string body = earlier ? earlier->body : e.deflate ? raw_deflate(e.data) : e.data;
    const std::uint32_t data_crc =
        earlier ? earlier->crc : std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
    // Growing the list may move its items, but this runs only when earlier is null, so no pointer
    // into it is left dangling.
    if (!earlier && e.data.size() >= (std::size_t(1) << 20)) made.push_back(Made{&e.data, e.deflate, body, data_crc});
    // The false values are applied after the list is filled, so entries sharing a text do not
    // share them.
    const std::uint32_t crc = e.crc.value_or(data_crc);
    const std::uint32_t size = e.declared_size.value_or(std::uint32_t(e.data.size()));
    const std::uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
    // Taken before the header is written, and counts the preamble that out began with.
    const auto offset = std::uint32_t(out.size());

    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, e.flags);
    put16(out, method);
    // Time and date are fixed, so equal input gives equal bytes.
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    // The compressed size is the real one, even when the uncompressed size is not.
    put32(out, std::uint32_t(body.size()));
    put32(out, size);
    put16(out, std::uint32_t(local.size()));
    put16(out, 0);
    out += local;
    out += body;

    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, e.flags);
    put16(directory, method);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, std::uint32_t(body.size()));
    put32(directory, size);
    // The directory carries the entry's own name, even when the local header has another.
    put16(directory, std::uint32_t(e.name.size()));
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += e.name;
  }
  // Must be read before the directory is appended, as it marks where the directory starts.
  const auto cd_offset = std::uint32_t(out.size());
  out += directory;
  const std::uint16_t count = options.entry_count.value_or(std::uint16_t(entries.size()));
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The count for this disk and the total are the same value, so a false count appears in both.
  put16(out, count);
  put16(out, count);
  put32(out, std::uint32_t(directory.size()));
  put32(out, options.directory_offset.value_or(cd_offset));
  put16(out, std::uint32_t(options.comment.size()));
  out += options.comment;
  return out;
}

}  // namespace quorvel::xlsx::testing
