#include "xlsx/zip_writer.hpp"

#include <libdeflate.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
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

constexpr std::size_t DICTIONARY_BYTES = 32768;

struct ZlibStream {
  z_stream zs{};
  bool live = false;
  ~ZlibStream() {
    if (live) deflateEnd(&zs);
  }
};

// Compresses the chunks whose numbers `next` hands out, into outputs[i] and crcs[i]; false when
// zlib fails.
bool deflate_chunks(std::string_view input, int level, std::atomic<std::size_t>& next,
                    std::vector<std::string>& outputs, std::vector<std::uint32_t>& crcs) {
  const std::size_t count = outputs.size();
  ZlibStream stream;
  // libdeflate's levels go up to 12, zlib's to 9.
  level = std::min(level, Z_BEST_COMPRESSION);
  if (deflateInit2(&stream.zs, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  stream.live = true;
  z_stream& zs = stream.zs;
  // Room for a whole chunk's output, and for the empty stored block of the flush.
  const std::size_t room = deflateBound(&zs, DEFLATE_CHUNK) + 64;
  const auto scratch = std::make_unique_for_overwrite<unsigned char[]>(room);
  for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
    const std::size_t begin = i * DEFLATE_CHUNK;
    const std::size_t size = std::min(DEFLATE_CHUNK, input.size() - begin);
    const auto* data = reinterpret_cast<const unsigned char*>(input.data());
    if (deflateReset(&zs) != Z_OK) return false;
    if (begin != 0) {
      const std::size_t dictionary = std::min(begin, DICTIONARY_BYTES);
      if (deflateSetDictionary(&zs, data + begin - dictionary, static_cast<uInt>(dictionary)) != Z_OK) return false;
    }
    const int flush = i + 1 == count ? Z_FINISH : Z_SYNC_FLUSH;
    zs.next_in = const_cast<unsigned char*>(data + begin);
    zs.avail_in = static_cast<uInt>(size);
    std::string& out = outputs[i];
    for (;;) {
      zs.next_out = scratch.get();
      zs.avail_out = static_cast<uInt>(room);
      const int rc = deflate(&zs, flush);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
      out.append(reinterpret_cast<const char*>(scratch.get()), room - zs.avail_out);
      // Done when the input is taken and the flush found room to end (the final block or the sync
      // marker); otherwise the output filled the scratch and the call goes on.
      if (rc == Z_STREAM_END || (flush == Z_SYNC_FLUSH && zs.avail_in == 0 && zs.avail_out != 0)) break;
    }
    crcs[i] = libdeflate_crc32(0, data + begin, size);
  }
  return true;
}

}  // namespace

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

struct DeflatedChunks {
  std::vector<std::string> outputs;  // the stream, chunk by chunk
  std::uint32_t crc32 = 0;
};

core::Result<DeflatedChunks, std::string> compress_chunks(std::string_view input, int level, unsigned threads) {
  const std::size_t count = std::max<std::size_t>(1, (input.size() + DEFLATE_CHUNK - 1) / DEFLATE_CHUNK);
  DeflatedChunks result;
  result.outputs.resize(count);
  std::vector<std::uint32_t> crcs(count, 0);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr thrown;
  std::mutex thrown_mutex;
  const auto work = [&] {
    try {
      if (!deflate_chunks(input, level, next, result.outputs, crcs)) {
        failed = true;
        next = count;  // the others stop after their current chunk
      }
    } catch (...) {
      const std::lock_guard lock(thrown_mutex);
      if (!thrown) thrown = std::current_exception();
      next = count;
    }
  };
  if (threads == 0) threads = usable_processors();
  const std::size_t helpers = std::min<std::size_t>(threads, count) - 1;
  {
    std::vector<std::jthread> pool;
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // fewer threads do the same work
      }
    }
    work();
  }
  if (thrown) std::rethrow_exception(thrown);
  if (failed) return core::Err{std::string("zlib could not compress")};
  result.crc32 = crcs[0];
  for (std::size_t i = 1; i < count; ++i) {
    const std::size_t size = std::min(DEFLATE_CHUNK, input.size() - i * DEFLATE_CHUNK);
    result.crc32 = static_cast<std::uint32_t>(crc32_combine(result.crc32, crcs[i], static_cast<z_off_t>(size)));
  }
  return result;
}

}  // namespace

core::Result<DeflatedBytes, std::string> deflate_in_chunks(std::string_view input, int level, unsigned threads) {
  auto chunks = compress_chunks(input, level, threads);
  if (!chunks) return core::Err{std::move(chunks.error())};
  DeflatedBytes result;
  result.crc32 = chunks->crc32;
  for (const std::string& out : chunks->outputs) result.bytes += out;
  return result;
}

struct ZipWriter::Compressor {
  libdeflate_compressor* handle = nullptr;
};

void ZipWriter::CompressorDeleter::operator()(Compressor* c) const {
  if (c == nullptr) return;
  libdeflate_free_compressor(c->handle);
  std::default_delete<Compressor>()(c);
}

ZipWriter::ZipWriter(int level, unsigned threads)
    : compressor_(std::make_unique<Compressor>().release()), level_(level), threads_(threads) {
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

  // The compressed entry: pieces of the stream in order, in the scratch buffer or in chunks.
  std::string_view whole;
  DeflatedChunks chunked;
  std::uint64_t compressed = 0;
  std::uint32_t crc = 0;
  if (bytes.size() > CHUNKED_DEFLATE_MIN) {
    auto deflated = compress_chunks(bytes, level_, threads_);
    if (!deflated) return core::Err{"entry " + std::string(name) + " could not be compressed"};
    chunked = std::move(*deflated);
    for (const std::string& out : chunked.outputs) compressed += out.size();
    crc = chunked.crc32;
  } else {
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor_->handle, bytes.size());
    if (scratch_size_ < bound) {
      scratch_.reset();
      scratch_ = std::make_unique_for_overwrite<char[]>(bound);
      scratch_size_ = bound;
      advise_huge_pages(scratch_.get(), bound);
    }
    const std::size_t size =
        libdeflate_deflate_compress(compressor_->handle, bytes.data(), bytes.size(), scratch_.get(), bound);
    if (size == 0 && bound != 0) return core::Err{"entry " + std::string(name) + " could not be compressed"};
    whole = std::string_view(scratch_.get(), size);
    compressed = size;
    crc = libdeflate_crc32(0, bytes.data(), bytes.size());
  }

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
  out_ += whole;
  for (std::string& out : chunked.outputs) {
    out_ += out;
    std::string().swap(out);
  }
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
