#include "xlsx/zip_writer.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "xlsx/deflate_blocks.hpp"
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

// One thread's compressor for the chunks of one stream. Each chunk is compressed whole by libdeflate;
// a chunk that is not the last then has its final-block bit cleared and ends with an empty stored
// block, which brings the stream to a byte edge, so the chunks' outputs join into one stream. The
// final block's header is found by walking the chunk's blocks, decoding their codes without making
// their bytes, which costs far less than inflating them.
class ChunkDeflater {
 public:
  ~ChunkDeflater() {
    if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
  }

  // False when a compressor cannot be made or the chunk's output cannot be walked.
  bool deflate(int level, std::string_view chunk, bool last, std::string& out) {
    return compress(level, chunk, out) && (last || join_next(out));
  }

  // The chunk compressed whole, its final block left as it is; false when it cannot be compressed.
  bool compress(int level, std::string_view chunk, std::string& out) {
    if (compressor_ == nullptr) {
      compressor_ = libdeflate_alloc_compressor(level);
      if (compressor_ == nullptr) return false;
    }
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor_, chunk.size());
    if (room_ < bound) {
      room_ = bound;
      scratch_ = std::make_unique_for_overwrite<char[]>(room_);
    }
    const std::size_t size = libdeflate_deflate_compress(compressor_, chunk.data(), chunk.size(), scratch_.get(), bound);
    if (size == 0) return false;
    // The output is kept until the entry is written: no more room than it needs, and the empty
    // stored block.
    out.reserve(size + 5);
    out.assign(scratch_.get(), size);
    return true;
  }

  // Turns the complete stream in `out` into one that goes on after it: the final block becomes an
  // ordinary one, and an empty stored block follows its end.
  static bool join_next(std::string& out) { return join_at(out, deflate_final_block(out)); }
  // join_next of two streams, their blocks walked side by side.
  static bool join_next(std::string& first, std::string& second) {
    const auto [first_final, second_final] = deflate_final_blocks(first, second);
    const bool first_joined = join_at(first, first_final);
    return join_at(second, second_final) && first_joined;
  }

 private:
  static bool join_at(std::string& out, const std::optional<DeflateFinalBlock>& final_block) {
    if (!final_block) return false;
    const std::uint64_t header_bit = final_block->header_bit;
    const unsigned spare_bits = final_block->spare_bits;
    // The spare bits of the last byte are zero: an ordinary stored block header (0, 00) where
    // three fit, else in a byte of its own; then the stored block's lengths 0 and ~0.
    out.back() = static_cast<char>(static_cast<unsigned char>(out.back()) & (0xFFu >> spare_bits));
    out[header_bit / 8] = static_cast<char>(static_cast<unsigned char>(out[header_bit / 8]) & ~(1u << (header_bit % 8)));
    if (spare_bits < 3) out.push_back('\0');
    out.append("\x00\x00\xff\xff", 4);
    return true;
  }

  libdeflate_compressor* compressor_ = nullptr;
  std::unique_ptr<char[]> scratch_;
  std::size_t room_ = 0;
};

// Compresses the chunks whose numbers `next` hands out, into outputs[i] and crcs[i]; false when
// one cannot be compressed.
bool deflate_chunks(std::string_view input, int level, std::atomic<std::size_t>& next,
                    std::vector<std::string>& outputs, std::vector<std::uint32_t>& crcs) {
  const std::size_t count = outputs.size();
  ChunkDeflater deflater;
  for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
    const std::size_t begin = i * DEFLATE_CHUNK;
    const std::string_view chunk = input.substr(begin, DEFLATE_CHUNK);
    if (!deflater.deflate(level, chunk, i + 1 == count, outputs[i])) return false;
    crcs[i] = libdeflate_crc32(0, chunk.data(), chunk.size());
  }
  return true;
}

// The CRC-32 of chunks joined, from theirs.
std::uint32_t combine_crcs(const std::vector<std::uint32_t>& crcs, std::uint64_t size) {
  std::uint32_t crc = crcs.empty() ? 0 : crcs[0];
  for (std::size_t i = 1; i < crcs.size(); ++i) {
    const std::uint64_t chunk = std::min<std::uint64_t>(DEFLATE_CHUNK, size - i * DEFLATE_CHUNK);
    crc = static_cast<std::uint32_t>(crc32_combine(crc, crcs[i], static_cast<z_off_t>(chunk)));
  }
  return crc;
}

}  // namespace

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
  if (threads == 0) threads = core::usable_processors();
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
  if (failed) return core::Err{std::string("a chunk could not be compressed")};
  result.crc32 = combine_crcs(crcs, input.size());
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

namespace {

struct ChunkJob {
  std::size_t index = 0;
  std::string data;
  bool last = false;
};

}  // namespace

struct EntryStream::State {
  int level = ZipWriter::DEFAULT_LEVEL;
  unsigned threads = 0;
  std::uint64_t size = 0;
  // Before the entry is known to be chunked, its full chunks wait here; afterwards it stays empty.
  std::vector<std::string> held;
  std::string current;  // the chunk being filled
  std::size_t queued = 0;
  bool chunked = false;

  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable chunk_done;
  std::deque<ChunkJob> jobs;
  std::vector<std::string> outputs;  // by chunk, filled as the chunks are compressed
  std::vector<std::uint32_t> crcs;
  std::vector<char> done;  // by chunk: compressed
  // Where the stream is written as it is made (place_at): the chunks written so far, and their bytes.
  std::function<void(std::uint64_t, std::string_view)> write_at;
  std::uint64_t place_offset = 0;
  std::size_t placed = 0;
  std::uint64_t placed_bytes = 0;
  std::size_t compressed = 0;
  bool failed = false;
  bool stopping = false;
  bool closed = false;
  std::exception_ptr thrown;
  std::vector<std::jthread> workers;
  ChunkDeflater own_deflater;  // when no worker thread could be started
  // The room of chunks compressed already, for the next ones: their pages are not faulted in again.
  std::vector<std::string> spare;
  std::size_t spare_limit = 2;  // no more than can be under way at once

  ~State() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    work_ready.notify_all();
    workers.clear();
  }

  // A chunk compressed, not yet recorded: a chunk that more follow is recorded once it is joined.
  struct Compressed {
    std::size_t index = 0;
    bool last = false;
    bool ok = false;
    std::string out;
    std::uint32_t crc = 0;
  };

  void note_thrown() {
    const std::lock_guard lock(mutex);
    if (!thrown) thrown = std::current_exception();
  }

  // Compresses one job; its room goes back for later chunks.
  Compressed compress(ChunkDeflater& deflater, ChunkJob& job) {
    Compressed c;
    c.index = job.index;
    c.last = job.last;
    try {
      c.ok = deflater.compress(level, job.data, c.out);
    } catch (...) {
      note_thrown();
    }
    c.crc = libdeflate_crc32(0, job.data.data(), job.data.size());
    const std::lock_guard lock(mutex);
    if (spare.size() < spare_limit) {
      job.data.clear();
      spare.push_back(std::move(job.data));
    }
    return c;
  }

  // Joins a compressed chunk to the next (the last needs nothing).
  void join(Compressed& c) {
    if (!c.ok || c.last) return;
    try {
      c.ok = ChunkDeflater::join_next(c.out);
    } catch (...) {
      c.ok = false;
      note_thrown();
    }
  }
  // The same for two chunks that more follow, both compressed.
  void join(Compressed& first, Compressed& second) {
    try {
      first.ok = second.ok = ChunkDeflater::join_next(first.out, second.out);
    } catch (...) {
      first.ok = second.ok = false;
      note_thrown();
    }
  }

  void record(Compressed& c) {
    {
      const std::lock_guard lock(mutex);
      outputs[c.index] = std::move(c.out);
      crcs[c.index] = c.crc;
      done[c.index] = 1;
      failed = failed || !c.ok;
      ++compressed;
      if (write_at && !failed) place_ready();
    }
    chunk_done.notify_all();
  }

  // Compresses one job and records its output.
  void run(ChunkDeflater& deflater, ChunkJob& job) {
    Compressed c = compress(deflater, job);
    join(c);
    record(c);
  }

  // Writes the chunks compressed since the last one written, up to the first still under way, each
  // at its place. Called with the mutex held, so the writes come one at a time and in order.
  void place_ready() {
    while (placed < done.size() && done[placed] != 0) {
      write_at(place_offset + placed_bytes, outputs[placed]);
      placed_bytes += outputs[placed].size();
      ++placed;
    }
  }

  // A worker's loop. A chunk that more follow is held once compressed until the worker has compressed
  // another such chunk, and the two are joined together (their blocks walked side by side, which
  // costs less than one after the other); a worker holding one that finds no job waiting joins it
  // alone instead of waiting with it.
  void work() {
    ChunkDeflater deflater;
    std::optional<Compressed> held;
    for (;;) {
      ChunkJob job;
      {
        std::unique_lock lock(mutex);
        if (!held) work_ready.wait(lock, [this] { return stopping || closed || !jobs.empty(); });
        if (stopping) return;
        if (jobs.empty()) {
          if (!held) return;
          lock.unlock();
          join(*held);
          record(*held);
          held.reset();
          continue;
        }
        job = std::move(jobs.front());
        jobs.pop_front();
      }
      Compressed c = compress(deflater, job);
      if (!c.ok || c.last) {
        record(c);  // nothing to join
      } else if (!held) {
        held = std::move(c);
      } else {
        join(*held, c);
        record(*held);
        record(c);
        held.reset();
      }
    }
  }

  void start_workers() {
    const unsigned count = threads == 0 ? core::usable_processors() : threads;
    workers.reserve(count);
    for (unsigned t = 0; t < count; ++t) {
      try {
        workers.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads do the same work
      }
    }
    spare_limit = 2 * workers.size() + 2;
  }

  // Queues a full or last chunk; waits while every worker has a chunk to do and two more wait, so
  // that a fast writer holds few chunks in memory.
  void queue(std::string data, bool last) {
    if (!chunked) {
      chunked = true;
      start_workers();
    }
    ChunkJob job;
    job.index = queued++;
    job.data = std::move(data);
    job.last = last;
    std::unique_lock lock(mutex);
    outputs.resize(queued);
    crcs.resize(queued);
    done.resize(queued, 0);
    if (workers.empty()) {
      lock.unlock();
      run(own_deflater, job);
      return;
    }
    chunk_done.wait(lock, [this] { return queued - compressed <= workers.size() + 1; });
    jobs.push_back(std::move(job));
    lock.unlock();
    work_ready.notify_one();
  }

  void close() {
    if (closed) return;
    if (chunked) queue(std::move(current), true);
    {
      const std::lock_guard lock(mutex);
      closed = true;
    }
    work_ready.notify_all();
  }

  // Empty room for a chunk: of one compressed already where there is one.
  std::string chunk_room() {
    std::string room;
    {
      const std::lock_guard lock(mutex);
      if (!spare.empty()) {
        room = std::move(spare.back());
        spare.pop_back();
      }
    }
    room.reserve(ENTRY_TEXT_ROOM);
    return room;
  }

  // A whole chunk that more bytes follow.
  void add_chunk(std::string chunk, std::size_t bytes_after) {
    size += chunk.size();
    if (chunked) {
      queue(std::move(chunk), false);
      return;
    }
    held.push_back(std::move(chunk));
    if (held.size() * DEFLATE_CHUNK + bytes_after > CHUNKED_DEFLATE_MIN) {
      for (std::string& piece : held) queue(std::move(piece), false);
      held.clear();
    }
  }

  void append_taking(std::string& text) {
    if (closed || !current.empty() || size + text.size() > U32_MAX) {
      append(text);
      text.clear();
      return;
    }
    if (text.size() <= DEFLATE_CHUNK) return;  // whether more follows is not known yet
    // The chunks that more bytes follow; the first keeps the text's room, the others (a text of
    // more than two chunks is rare) are copied out, and the bytes after them start the next text.
    const std::size_t whole = (text.size() - 1) / DEFLATE_CHUNK;
    std::string rest = chunk_room();
    rest.assign(text, whole * DEFLATE_CHUNK);
    std::vector<std::string> later;
    for (std::size_t k = 1; k < whole; ++k) {
      later.push_back(chunk_room());
      later.back().assign(text, k * DEFLATE_CHUNK, DEFLATE_CHUNK);
    }
    text.resize(DEFLATE_CHUNK);
    std::string first = std::exchange(text, std::move(rest));
    add_chunk(std::move(first), text.size() + (whole - 1) * DEFLATE_CHUNK);
    for (std::size_t k = 0; k < later.size(); ++k) {
      add_chunk(std::move(later[k]), text.size() + (later.size() - 1 - k) * DEFLATE_CHUNK);
    }
  }

  void append(std::string_view bytes) {
    if (closed) return;
    size += bytes.size();
    if (size > U32_MAX) {
      // Refused when added; nothing more is kept or compressed.
      held.clear();
      std::string().swap(current);
      return;
    }
    while (!bytes.empty()) {
      if (current.size() == DEFLATE_CHUNK) {
        // More bytes follow, so the full chunk is not the last.
        if (chunked) {
          queue(std::move(current), false);
        } else {
          held.push_back(std::move(current));
        }
        current = chunk_room();
      }
      if (current.capacity() < DEFLATE_CHUNK) current.reserve(DEFLATE_CHUNK);
      const std::size_t take = std::min(DEFLATE_CHUNK - current.size(), bytes.size());
      current.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (!chunked && held.size() * DEFLATE_CHUNK + current.size() > CHUNKED_DEFLATE_MIN) {
        for (std::string& chunk : held) queue(std::move(chunk), false);
        held.clear();
      }
    }
  }
};

EntryStream::EntryStream(int level, unsigned threads) : state_(std::make_unique<State>()) {
  state_->level = level;
  state_->threads = threads;
}

EntryStream::EntryStream(EntryStream&&) noexcept = default;
EntryStream& EntryStream::operator=(EntryStream&&) noexcept = default;
EntryStream::~EntryStream() = default;

void EntryStream::append(std::string_view bytes) { state_->append(bytes); }

void EntryStream::append_taking(std::string& text) { state_->append_taking(text); }

void EntryStream::close() { state_->close(); }

void EntryStream::place_at(std::uint64_t offset, std::function<void(std::uint64_t, std::string_view)> write_at) {
  state_->place_offset = offset;
  state_->write_at = std::move(write_at);
}

std::uint64_t EntryStream::size() const { return state_->size; }

EntryStream ZipWriter::begin_entry() const { return EntryStream(level_, threads_); }

core::Result<core::Unit, std::string> ZipWriter::check_entry(std::string_view name, std::uint64_t size) {
  if (compressor_->handle == nullptr) return core::Err{std::string("the DEFLATE compressor could not be created")};
  if (name.empty()) return core::Err{std::string("an archive entry needs a name")};
  if (name.size() > 0xFFFF) return core::Err{"entry name is too long: " + std::string(name.substr(0, 64))};
  if (entries_.size() >= MAX_ENTRIES) return core::Err{std::string("too many archive entries")};
  if (size > U32_MAX) return core::Err{"entry " + std::string(name) + " is too large"};
  if (!names_.insert(std::string(name)).second) {
    return core::Err{"duplicate archive entry " + std::string(name)};
  }
  return core::Unit{};
}

WholeDeflater::WholeDeflater(int level) : level_(level) {}

WholeDeflater::~WholeDeflater() {
  if (compressor_ != nullptr) libdeflate_free_compressor(static_cast<libdeflate_compressor*>(compressor_));
}

std::optional<DeflatedEntry> WholeDeflater::deflate(std::string_view bytes) {
  if (bytes.size() > CHUNKED_DEFLATE_MIN) return std::nullopt;
  if (compressor_ == nullptr) compressor_ = libdeflate_alloc_compressor(level_);
  auto* const c = static_cast<libdeflate_compressor*>(compressor_);
  if (c == nullptr) return std::nullopt;
  const std::size_t bound = libdeflate_deflate_compress_bound(c, bytes.size());
  if (scratch_size_ < bound) {
    scratch_.reset();
    scratch_ = std::make_unique_for_overwrite<char[]>(bound);
    scratch_size_ = bound;
  }
  const std::size_t size = libdeflate_deflate_compress(c, bytes.data(), bytes.size(), scratch_.get(), bound);
  if (size == 0 && bound != 0) return std::nullopt;
  DeflatedEntry entry;
  entry.size = bytes.size();
  entry.deflated.bytes.assign(scratch_.get(), size);
  entry.deflated.crc32 = libdeflate_crc32(0, bytes.data(), bytes.size());
  return entry;
}

core::Result<core::Unit, std::string> ZipWriter::add(std::string_view name, const DeflatedEntry& entry) {
  if (auto checked = check_entry(name, entry.size); !checked) return checked;
  std::vector<std::string> no_pieces;
  return append_entry(name, entry.size, entry.deflated.crc32, entry.deflated.bytes, no_pieces);
}

core::Result<core::Unit, std::string> ZipWriter::add(std::string_view name, std::string_view bytes) {
  if (auto checked = check_entry(name, bytes.size()); !checked) return checked;
  return add_checked(name, bytes);
}

core::Result<core::Unit, std::string> ZipWriter::add_all(
    const std::vector<std::pair<std::string_view, std::string_view>>& entries) {
  // Small entries are compressed side by side, each by a compressor of its worker; the rest as add().
  struct Small {
    std::size_t index;
    std::string deflated;
    std::uint32_t crc = 0;
    bool failed = false;
  };
  std::vector<Small> small;
  std::uint64_t small_bytes = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].second.size() <= CHUNKED_DEFLATE_MIN) {
      small.push_back(Small{i, {}, 0, false});
      small_bytes += entries[i].second.size();
    }
  }
  // Below a megabyte in all, threads cost more than they save.
  const unsigned threads =
      small_bytes < DEFLATE_CHUNK ? 1 : std::max(1u, threads_ != 0 ? threads_ : core::usable_processors());
  std::vector<libdeflate_compressor*> compressors(threads, nullptr);
  core::run_tasks(threads, small.size(), [&](unsigned worker, std::size_t k) {
    if (compressors[worker] == nullptr) compressors[worker] = libdeflate_alloc_compressor(level_);
    Small& job = small[k];
    const std::string_view bytes = entries[job.index].second;
    libdeflate_compressor* c = compressors[worker];
    if (c == nullptr) {
      job.failed = true;
      return;
    }
    const std::size_t bound = libdeflate_deflate_compress_bound(c, bytes.size());
    job.deflated.resize(bound);
    const std::size_t size = libdeflate_deflate_compress(c, bytes.data(), bytes.size(), job.deflated.data(), bound);
    job.failed = size == 0 && bound != 0;
    job.deflated.resize(size);
    job.crc = libdeflate_crc32(0, bytes.data(), bytes.size());
  });
  for (libdeflate_compressor* c : compressors) {
    if (c != nullptr) libdeflate_free_compressor(c);
  }
  std::size_t next_small = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto [name, bytes] = entries[i];
    if (next_small < small.size() && small[next_small].index == i) {
      Small& job = small[next_small++];
      if (auto checked = check_entry(name, bytes.size()); !checked) return checked;
      if (job.failed) return core::Err{"entry " + std::string(name) + " could not be compressed"};
      std::vector<std::string> no_pieces;
      auto added = append_entry(name, bytes.size(), job.crc, job.deflated, no_pieces);
      std::string().swap(job.deflated);
      if (!added) return added;
      continue;
    }
    if (auto added = add(name, bytes); !added) return added;
  }
  return core::Unit{};
}

core::Result<core::Unit, std::string> ZipWriter::add(std::string_view name, EntryStream&& entry) {
  const std::unique_ptr<EntryStream::State> state = std::move(entry.state_);
  if (auto checked = check_entry(name, state->size); !checked) return checked;
  if (!state->chunked) {
    // At most CHUNKED_DEFLATE_MIN bytes: compressed whole, as add() does.
    std::string whole;
    whole.reserve(state->size);
    for (const std::string& chunk : state->held) whole += chunk;
    whole += state->current;
    return add_checked(name, whole);
  }
  state->close();
  {
    std::unique_lock lock(state->mutex);
    state->chunk_done.wait(lock, [&state] { return state->compressed == state->queued; });
  }
  state->workers.clear();
  if (state->thrown) std::rethrow_exception(state->thrown);
  if (state->failed) return core::Err{"entry " + std::string(name) + " could not be compressed"};
  // Written at its place already when that is where the archive has come to.
  const bool placed = state->write_at && skip_ && state->placed == state->queued &&
                      state->place_offset == size() + 30 + name.size();
  return append_entry(name, state->size, combine_crcs(state->crcs, state->size), {}, state->outputs, placed);
}

core::Result<core::Unit, std::string> ZipWriter::add_checked(std::string_view name, std::string_view bytes) {
  if (bytes.size() > CHUNKED_DEFLATE_MIN) {
    auto deflated = compress_chunks(bytes, level_, threads_);
    if (!deflated) return core::Err{"entry " + std::string(name) + " could not be compressed"};
    return append_entry(name, bytes.size(), deflated->crc32, {}, deflated->outputs);
  }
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
  std::vector<std::string> no_pieces;
  return append_entry(name, bytes.size(), libdeflate_crc32(0, bytes.data(), bytes.size()),
                      std::string_view(scratch_.get(), size), no_pieces);
}

core::Result<core::Unit, std::string> ZipWriter::append_entry(std::string_view name, std::uint64_t size,
                                                              std::uint32_t crc, std::string_view whole,
                                                              std::vector<std::string>& pieces, bool placed) {
  std::uint64_t compressed = whole.size();
  for (const std::string& piece : pieces) compressed += piece.size();

  const std::uint64_t offset = this->size();
  const std::uint64_t end = offset + 30 + name.size() + compressed;
  if (end > U32_MAX) return core::Err{std::string("the archive would exceed 4 GiB")};

  CentralEntry entry;
  entry.name = std::string(name);
  entry.flags = has_non_ascii(name) ? FLAG_UTF8_NAME : 0;
  entry.crc32 = crc;
  entry.compressed_size = static_cast<std::uint32_t>(compressed);
  entry.uncompressed_size = static_cast<std::uint32_t>(size);
  entry.offset = static_cast<std::uint32_t>(offset);

  if (const std::size_t need = out_.size() + 30 + name.size() + compressed; !sink_ && need > out_.capacity()) {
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
  if (sink_ && placed) {
    // The header goes out; the sink has the stream after it already.
    send();
    skip_(compressed);
    sent_ += compressed;
    for (std::string& piece : pieces) std::string().swap(piece);
  } else if (sink_) {
    // The entry goes out as it is: the small ones gathered, the pieces of a large one each at once.
    constexpr std::size_t GATHERED = std::size_t{1} << 20;
    if (whole.size() >= GATHERED) {
      send();
      sink_(whole);
      sent_ += whole.size();
    } else {
      out_ += whole;
    }
    for (std::string& piece : pieces) {
      send();
      sink_(piece);
      sent_ += piece.size();
      std::string().swap(piece);
    }
    if (out_.size() >= GATHERED) send();
  } else {
    out_ += whole;
    for (std::string& piece : pieces) {
      out_ += piece;
      std::string().swap(piece);
    }
  }
  entries_.push_back(std::move(entry));
  return core::Unit{};
}

void ZipWriter::send() {
  if (out_.empty()) return;
  sink_(out_);
  sent_ += out_.size();
  out_.clear();
}

void ZipWriter::send_entries_to(std::function<void(std::string_view)> sink) {
  sink_ = std::move(sink);
  skip_ = nullptr;
  send();
}

void ZipWriter::send_entries_to(ArchiveSink sink) {
  sink_ = std::move(sink.write);
  skip_ = sink.write_at && sink.skip ? std::move(sink.skip) : nullptr;
  send();
}

void ZipWriter::reserve(std::uint64_t bytes) {
  if (bytes <= out_.capacity() || bytes > U32_MAX) return;
  out_.reserve(static_cast<std::size_t>(bytes));
  advise_huge_pages(out_.data(), out_.capacity());
}

core::Result<std::string, std::string> ZipWriter::finish() {
  const std::uint64_t directory_offset = size();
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
  sent_ = 0;
  return std::exchange(out_, std::string());
}

}  // namespace quorvel::xlsx
