#pragma once
// A ZIP archive writer working in memory: entries are added in order, each compressed with DEFLATE
// (level 6 unless asked otherwise), all with the modification time 1980-01-01 00:00:00 and the Unix
// permissions 0644 of a regular file, so the same entries always give the same bytes. Sizes and
// checksums go into the local headers (no data descriptors); the archive has no comment.
//
// An entry of up to CHUNKED_DEFLATE_MIN bytes is compressed whole by libdeflate on the caller's
// thread. A larger one is cut into chunks of DEFLATE_CHUNK bytes that are compressed side by side
// (deflate_in_chunks); the cut depends on the entry's size alone, so the bytes do not depend on the
// number of threads or on the machine.
//
// An entry may also come in pieces (begin_entry, EntryStream::append, then add): its chunks go to
// worker threads while the caller makes the next ones, and the archive gets the same bytes as from
// add() of the whole entry.
//
// An archive may go out as it is made (send_entries_to). With a sink that can also write further on,
// a large streamed entry whose place in the archive is known before the entries ahead of it are made
// (place_at) has its compressed bytes written there as they are made; once it is added where it was
// placed, only its header goes out and the sink moves on past them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace quorvel::xlsx {

inline constexpr std::size_t DEFLATE_CHUNK = std::size_t(1) << 20;
inline constexpr std::size_t CHUNKED_DEFLATE_MIN = std::size_t(4) << 20;
// The room of the texts an entry's pieces are made in: a chunk and the most a writer adds past one
// before it hands the text on.
inline constexpr std::size_t ENTRY_TEXT_ROOM = DEFLATE_CHUNK + 65536;

struct DeflatedBytes {
  std::string bytes;  // one raw DEFLATE stream
  std::uint32_t crc32 = 0;
};

// One raw DEFLATE stream of `input`, made of chunks of DEFLATE_CHUNK bytes compressed on up to
// `threads` threads (0: as many as this process may run on at once). Each chunk is compressed whole
// by libdeflate; every chunk but the last then ends with an ordinary block and an empty stored block
// in place of its final block, so the outputs join into one stream; the same input always gives the
// same bytes.
core::Result<DeflatedBytes, std::string> deflate_in_chunks(std::string_view input, int level, unsigned threads);

class EntryStream;

// Where an archive made piece by piece goes. `write` takes its next bytes. `write_at` (optional)
// puts bytes further on, at an offset from the archive's start past those written, on any thread,
// one call at a time; `skip` (given with it) moves on past bytes put so, as if they had been written.
struct ArchiveSink {
  std::function<void(std::string_view)> write;
  std::function<void(std::uint64_t, std::string_view)> write_at;
  std::function<void(std::uint64_t)> skip;
};

// An entry's bytes compressed whole, as ZipWriter compresses an entry of at most
// CHUNKED_DEFLATE_MIN bytes: made ahead of the archive, on any thread.
struct DeflatedEntry {
  std::uint64_t size = 0;  // uncompressed
  DeflatedBytes deflated;
};

// One compressor for any number of such entries, one after another.
class WholeDeflater {
 public:
  explicit WholeDeflater(int level);
  ~WholeDeflater();
  WholeDeflater(const WholeDeflater&) = delete;
  WholeDeflater& operator=(const WholeDeflater&) = delete;
  // None for bytes above CHUNKED_DEFLATE_MIN or when they cannot be compressed.
  std::optional<DeflatedEntry> deflate(std::string_view bytes);

 private:
  int level_;
  void* compressor_ = nullptr;
  // The compressor's output before it is copied out: kept from one entry to the next, and never
  // filled beyond what the compressor writes.
  std::unique_ptr<char[]> scratch_;
  std::size_t scratch_size_ = 0;
};

class ZipWriter {
 public:
  static constexpr int DEFAULT_LEVEL = 6;

  // `threads` bounds the threads that compress a large entry (0: core::usable_processors()).
  explicit ZipWriter(int level = DEFAULT_LEVEL, unsigned threads = 0);
  ZipWriter(ZipWriter&&) noexcept;
  ZipWriter& operator=(ZipWriter&&) noexcept;
  ~ZipWriter();

  // Compresses and appends one entry. Refuses an empty name, a name already in the archive and an
  // archive that would outgrow the classic (non-ZIP64) format.
  core::Result<core::Unit, std::string> add(std::string_view name, std::string_view bytes);
  // add() of each entry in order, the entries of at most CHUNKED_DEFLATE_MIN bytes compressed on
  // several threads first (the archive is the same as add() one by one would make). Stops at the
  // first refusal.
  core::Result<core::Unit, std::string> add_all(const std::vector<std::pair<std::string_view, std::string_view>>& entries);
  // Appends an entry compressed ahead (WholeDeflater, at this writer's level or another): at this
  // writer's level the archive is the same as add() of its bytes would make; the same refusals.
  core::Result<core::Unit, std::string> add(std::string_view name, const DeflatedEntry& entry);
  // An entry to be filled piece by piece and then added (in any order with other entries), with
  // this writer's level and threads.
  EntryStream begin_entry() const;
  // Waits for the entry's chunks and appends it as add() of all its bytes would; the same refusals.
  core::Result<core::Unit, std::string> add(std::string_view name, EntryStream&& entry);
  // Room for an archive of about `bytes` bytes in all, taken at once rather than grown into entry by
  // entry (room never written costs no memory).
  void reserve(std::uint64_t bytes);
  // The central directory and its end record after the entries; the writer is empty afterwards.
  // With a sink, the bytes the sink has not taken yet.
  core::Result<std::string, std::string> finish();

  // From now on each entry goes to `sink` once it is appended, in order, instead of being held: the
  // archive is the bytes the sink took followed by what finish() gives.
  void send_entries_to(std::function<void(std::string_view)> sink);
  // The same with a sink that may also take entries placed ahead (EntryStream::place_at).
  void send_entries_to(ArchiveSink sink);
  // The archive's bytes so far, those the sink took included, and those it took.
  std::uint64_t size() const { return sent_ + out_.size(); }
  std::uint64_t sent() const { return sent_; }

  std::size_t entry_count() const { return entries_.size(); }

 private:
  struct Compressor;
  struct CompressorDeleter {
    void operator()(Compressor* c) const;
  };
  struct CentralEntry {
    std::string name;
    std::uint16_t flags = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint32_t offset = 0;
  };

  // The refusals that do not need the compressed size; records the name.
  core::Result<core::Unit, std::string> check_entry(std::string_view name, std::uint64_t size);
  // Compresses an entry checked already and appends it.
  core::Result<core::Unit, std::string> add_checked(std::string_view name, std::string_view bytes);
  // Hands the bytes held to the sink.
  void send();
  // The local header and the compressed stream: `whole`, then the pieces (emptied as they are copied);
  // `placed`: the sink holds the stream at its place already, and only the header goes out.
  core::Result<core::Unit, std::string> append_entry(std::string_view name, std::uint64_t size, std::uint32_t crc,
                                                     std::string_view whole, std::vector<std::string>& pieces,
                                                     bool placed = false);

  std::unique_ptr<Compressor, CompressorDeleter> compressor_;
  int level_ = DEFAULT_LEVEL;
  unsigned threads_ = 0;
  std::string out_;
  std::function<void(std::string_view)> sink_;
  std::function<void(std::uint64_t)> skip_;  // moves the sink past bytes placed ahead
  std::uint64_t sent_ = 0;  // bytes the sink took
  std::vector<CentralEntry> entries_;
  std::unordered_set<std::string> names_;
  // The compressed entry before it is appended: allocated without being filled, so only the bytes
  // the compressor writes are ever touched, however large the bound it must be given.
  std::unique_ptr<char[]> scratch_;
  std::size_t scratch_size_ = 0;
};

// The bytes of one entry, given in pieces of any size. Up to CHUNKED_DEFLATE_MIN bytes are kept until
// the entry is added; past that every chunk of DEFLATE_CHUNK bytes is queued to worker threads as soon
// as a later byte shows it is not the last, and the caller waits only when several chunks are still
// being compressed. Destroying an entry that was not added stops its threads.
class EntryStream {
 public:
  EntryStream(EntryStream&&) noexcept;
  EntryStream& operator=(EntryStream&&) noexcept;
  ~EntryStream();

  void append(std::string_view bytes);
  // append(text) for a text its writer goes on filling: the whole chunks of it that more bytes
  // follow are taken over, room and all, instead of copied (their room comes back for later
  // chunks once they are compressed), and `text` keeps the bytes after them, in room of at least
  // ENTRY_TEXT_ROOM bytes.
  void append_taking(std::string& text);
  // From now on the compressed stream is written through `write_at` from `offset` on, each chunk's
  // bytes as soon as it and those before it are compressed. Call before the first append. Only an
  // entry compressed in chunks is placed; it is added as placed when the archive reaches `offset`
  // at its data (else it goes out as any other, and the bytes placed are to be written over).
  void place_at(std::uint64_t offset, std::function<void(std::uint64_t, std::string_view)> write_at);
  // No more bytes follow: the last chunk is queued and the threads end once the chunks are done,
  // without waiting for them. Adding the entry closes it too.
  void close();
  std::uint64_t size() const;

 private:
  friend class ZipWriter;
  struct State;
  EntryStream(int level, unsigned threads);
  std::unique_ptr<State> state_;
};

}  // namespace quorvel::xlsx
