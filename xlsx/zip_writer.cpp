#include "xlsx/zip_writer.hpp"

#include <libdeflate.h>

#include <limits>
#include <utility>

#include "xlsx/huge_pages.hpp"

namespace quorvel::xlsx {

namespace {

constexpr std::uint32_t LOCAL_HEADER_SIG = 0x04034b50;
constexpr std::uint32_t CENTRAL_HEADER_SIG = 0x02014b50;
constexpr std::uint32_t END_OF_CENTRAL_SIG = 0x06054b50;
constexpr std::uint16_t VERSION_NEEDED = 20;                 // 2.0: DEFLATE
constexpr std::uint16_t VERSION_MADE_BY = (3u << 8) | 20u;   // Unix, 2.0
constexpr std::uint16_t METHOD_DEFLATE = 8;
constexpr std::uint16_t FLAG_UTF8_NAME = 1u << 11;
constexpr std::uint16_t DOS_TIME = 0;                        // 00:00:00
constexpr std::uint16_t DOS_DATE = (0u << 9) | (1u << 5) | 1u;  // 1980-01-01
constexpr std::uint32_t EXTERNAL_ATTRIBUTES = 0100644u << 16;   // regular file, rw-r--r--
constexpr std::uint64_t U32_MAX = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t MAX_ENTRIES = 0xFFFF;

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool has_non_ascii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

}  // namespace

struct ZipWriter::Compressor {
  libdeflate_compressor* handle = nullptr;
};

void ZipWriter::CompressorDeleter::operator()(Compressor* c) const {
  if (c == nullptr) return;
  libdeflate_free_compressor(c->handle);
  std::default_delete<Compressor>()(c);
}

ZipWriter::ZipWriter(int level) : compressor_(std::make_unique<Compressor>().release()) {
  compressor_->handle = libdeflate_alloc_compressor(level);
}

ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

core::Result<core::Unit, std::string> ZipWriter::add(std::string_view name, std::string_view bytes) {
  if (compressor_->handle == nullptr) return core::Err{std::string("the DEFLATE compressor could not be created")};
  if (name.empty()) return core::Err{std::string("an archive entry needs a name")};
  if (name.size() > 0xFFFF) return core::Err{"entry name is too long: " + std::string(name.substr(0, 64))};
  if (entries_.size() >= MAX_ENTRIES) return core::Err{std::string("too many archive entries")};
  if (bytes.size() > U32_MAX) return core::Err{"entry " + std::string(name) + " is too large"};
  if (!names_.insert(std::string(name)).second) {
    return core::Err{"duplicate archive entry " + std::string(name)};
  }

  const std::size_t bound = libdeflate_deflate_compress_bound(compressor_->handle, bytes.size());
  if (scratch_size_ < bound) {
    scratch_.reset();
    scratch_ = std::make_unique_for_overwrite<char[]>(bound);
    scratch_size_ = bound;
    advise_huge_pages(scratch_.get(), bound);
  }
  const std::size_t compressed =
      libdeflate_deflate_compress(compressor_->handle, bytes.data(), bytes.size(), scratch_.get(), bound);
  if (compressed == 0 && bound != 0) return core::Err{"entry " + std::string(name) + " could not be compressed"};
  const std::uint32_t crc = libdeflate_crc32(0, bytes.data(), bytes.size());

  const std::uint64_t offset = out_.size();
  const std::uint64_t end = offset + 30 + name.size() + compressed;
  if (end > U32_MAX) return core::Err{std::string("the archive would exceed 4 GiB")};

  CentralEntry entry;
  entry.name = std::string(name);
  entry.flags = has_non_ascii(name) ? FLAG_UTF8_NAME : 0;
  entry.crc32 = crc;
  entry.compressed_size = static_cast<std::uint32_t>(compressed);
  entry.uncompressed_size = static_cast<std::uint32_t>(bytes.size());
  entry.offset = static_cast<std::uint32_t>(offset);

  if (const std::size_t need = out_.size() + 30 + name.size() + compressed; need > out_.capacity()) {
    out_.reserve(need);
    advise_huge_pages(out_.data(), out_.capacity());
  }
  put32(out_, LOCAL_HEADER_SIG);
  put16(out_, VERSION_NEEDED);
  put16(out_, entry.flags);
  put16(out_, METHOD_DEFLATE);
  put16(out_, DOS_TIME);
  put16(out_, DOS_DATE);
  put32(out_, entry.crc32);
  put32(out_, entry.compressed_size);
  put32(out_, entry.uncompressed_size);
  put16(out_, static_cast<std::uint16_t>(name.size()));
  put16(out_, 0);  // no extra field
  out_ += name;
  out_.append(scratch_.get(), compressed);
  entries_.push_back(std::move(entry));
  return core::Unit{};
}

core::Result<std::string, std::string> ZipWriter::finish() {
  const std::uint64_t directory_offset = out_.size();
  std::string directory;
  for (const CentralEntry& e : entries_) {
    put32(directory, CENTRAL_HEADER_SIG);
    put16(directory, VERSION_MADE_BY);
    put16(directory, VERSION_NEEDED);
    put16(directory, e.flags);
    put16(directory, METHOD_DEFLATE);
    put16(directory, DOS_TIME);
    put16(directory, DOS_DATE);
    put32(directory, e.crc32);
    put32(directory, e.compressed_size);
    put32(directory, e.uncompressed_size);
    put16(directory, static_cast<std::uint16_t>(e.name.size()));
    put16(directory, 0);  // extra field
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk number
    put16(directory, 0);  // internal attributes
    put32(directory, EXTERNAL_ATTRIBUTES);
    put32(directory, e.offset);
    directory += e.name;
  }
  if (directory_offset + directory.size() > U32_MAX) return core::Err{std::string("the archive would exceed 4 GiB")};
  out_ += directory;
  put32(out_, END_OF_CENTRAL_SIG);
  put16(out_, 0);  // this disk
  put16(out_, 0);  // disk of the directory
  put16(out_, static_cast<std::uint16_t>(entries_.size()));
  put16(out_, static_cast<std::uint16_t>(entries_.size()));
  put32(out_, static_cast<std::uint32_t>(directory.size()));
  put32(out_, static_cast<std::uint32_t>(directory_offset));
  put16(out_, 0);  // comment length
  entries_.clear();
  names_.clear();
  return std::exchange(out_, std::string());
}

}  // namespace quorvel::xlsx
