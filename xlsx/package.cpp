/*
 * Opens a ZIP archive as a package of named parts and reads those parts under byte limits: whole,
 * ahead of time, or as a stream of windows. Opening builds an index from normalized names to entry
 * numbers. A read finds its entry there, works out a cap from the caller's limit, the compressed
 * size and the package's remaining budget, and charges the decoded size to the package's counters.
 * Decoding ahead charges nothing until take_part_ahead accepts the bytes. A part streamed in
 * windows gets its checksum verdict and its charge only in PartStream::finish, so callers must end
 * with it.
 */
#include "xlsx/package.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/text.hpp"
#include "xlsx/huge_pages.hpp"
#include "xlsx/utf8.hpp"

namespace quorvel::xlsx {

using core::Err;

struct PackageOpener {
  static core::Result<Package, FileError> open(std::string_view bytes, std::shared_ptr<const std::string> owner) {
    return index(bytes, std::move(owner), ZipArchive::open(bytes));
  }

  static core::Result<Package, FileError> index(std::string_view bytes, std::shared_ptr<const std::string> owner,
                                                core::Result<ZipArchive, std::string> archive) {
    if (!archive) return Err{FileError{FileError::Zip, std::move(archive.error())}};
    // Checked before the tables are reserved, so an archive with too many entries is refused
    // without a name being built for each.
    if (archive->size() > ENTRY_LIMIT) {
      return Err{FileError{FileError::TooLarge, std::to_string(archive->size()) + " zip entries"}};
    }
    Package package;
    package.owner_ = std::move(owner);
    package.bytes_ = bytes;
    package.archive_ = std::move(*archive);
    const std::size_t n = package.archive_.size();
    package.names_.reserve(n);
    package.index_.reserve(n);
    // names_[i] keeps the spelling of entry i, while index_ holds the normalized form. "xl/A.xml"
    // and "/XL/a.xml" both become "xl/a.xml", so a lookup of either gives the lower entry number.
    for (std::size_t i = 0; i < n; ++i) {
      const std::string_view raw = package.archive_.entry(i).raw_name;
      package.names_.push_back(core::is_valid_utf8(raw) ? std::string(raw) : cp437_to_utf8(raw));
      package.index_.emplace(normalize_part_name(package.names_.back()), i);  // the first of a name wins
    }
    return package;
  }
};

std::optional<std::size_t> Package::find_entry(std::string_view part_name) const {
  const auto it = index_.find(normalize_part_name(part_name));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

// No owner is kept here: the package holds a view, so the caller's bytes must outlive it and any
// stream that lends them.
core::Result<Package, FileError> open_package(std::string_view bytes) { return PackageOpener::open(bytes, nullptr); }

core::Result<Package, FileError> open_package(std::string_view bytes, core::Result<ZipArchive, std::string> archive) {
  return PackageOpener::index(bytes, nullptr, std::move(archive));
}

core::Result<Package, FileError> open_package(std::shared_ptr<const std::string> bytes) {
  // The view is taken before the pointer is moved. Moving a shared_ptr leaves the string where it
  // is, so the view stays valid; a null pointer is opened as empty bytes.
  const std::string_view view = bytes ? std::string_view(*bytes) : std::string_view();
  return PackageOpener::open(view, std::move(bytes));
}

// What one read of a part may produce.
struct PartBudget {
  std::string name;
  std::size_t entry = 0;
  ZipEntryData data;
  // Set when the caller's limit is above PART_LIMIT; it decides which of the package's two budgets
  // the part draws on.
  bool big = false;
  std::uint64_t limit = 0;
  std::uint64_t inflatable = 0;  // what the compressed bytes may honestly hold
  std::uint64_t remaining = 0;   // what the package's budget leaves
  std::uint64_t cap = 0;         // the least of the three
};

struct PartReader {
  // The part's entry and budget, or nothing when the package has no such part.
  // `left`, when given, stands for what the package's budget leaves (its counters are not read).
  static core::Result<std::optional<PartBudget>, FileError> budget(const Package& package, std::string_view name,
                                                                   std::uint64_t limit,
                                                                   std::optional<std::uint64_t> left = std::nullopt) {
    PartBudget b;
    b.big = limit > PART_LIMIT;
    b.limit = std::min(limit, b.big ? BIG_PART_LIMIT : PART_LIMIT);
    const auto found = package.find_entry(name);
    if (!found) return std::optional<PartBudget>{};
    b.name = std::string(name);
    b.entry = *found;
    // Its bytes are gone: a second read would decode what took their place.
    if (package.let_go_of(*found)) return Err{FileError{FileError::Zip, b.name + ": read again after its bytes were let go"}};
    auto data = package.archive_.open_entry(*found);
    if (!data) return Err{FileError{FileError::Zip, b.name + ": " + data.error()}};
    b.data = *data;
    // Past the ordinary limit a part may only be as large as its compressed bytes allow.
    b.inflatable = b.big ? std::max<std::uint64_t>(PART_LIMIT, std::uint64_t(data->compressed.size()) * BOMB_RATIO)
                         : b.limit;
    // The declared size is only the archive's claim. It allows an early refusal here, but the
    // decoded length is still held against the cap later.
    if (data->declared_size > b.limit || data->declared_size > b.inflatable) {
      return Err{FileError{FileError::TooLarge,
                           b.name + " expands to " + std::to_string(data->declared_size) + " bytes"}};
    }
    if (left) {
      b.remaining = *left;
    } else if (b.big) {
      // The counters are unsigned, so a spent budget must give 0 here; a plain subtraction would
      // wrap to a huge allowance.
      b.remaining = package.total_read_ < BIG_PACKAGE_LIMIT ? BIG_PACKAGE_LIMIT - package.total_read_ : 0;
    } else {
      b.remaining = package.bytes_read_ < PACKAGE_LIMIT ? PACKAGE_LIMIT - package.bytes_read_ : 0;
    }
    b.cap = std::min({b.remaining, b.limit, b.inflatable});
    return std::optional<PartBudget>(std::move(b));
  }

  // The error of a part that produced more than its cap.
  static FileError over_cap(const PartBudget& b) {
    // Tells which bound was hit. With a limit of 100 and 40 inflatable, a remaining budget of 10
    // is below 40 and the package is named; with 50 remaining the part itself is too large.
    if (b.remaining < std::min(b.limit, b.inflatable)) {
      return FileError{FileError::TooLarge,
                       b.big ? "package expands to more than 8 GiB" : "package expands to more than 256 MiB"};
    }
    // A bomb is told apart from a large part by the ordinary limit it passed.
    const std::uint64_t told = b.inflatable < b.limit ? PART_LIMIT : b.limit;
    return FileError{FileError::TooLarge, b.name + " expands to more than " + std::to_string(told) + " bytes"};
  }

  // An ordinary part counts in both totals, a big one only in total_read_. Big parts therefore
  // never use up the budget of ordinary ones, while ordinary parts do reduce what big ones may
  // take.
  static void count(Package& package, const PartBudget& b, std::uint64_t size) {
    if (!b.big) package.bytes_read_ += size;
    package.total_read_ += size;
  }

  // Decodes the part through `decode(data, max_bytes)`, which gives a string or a ByteBuffer.
  template <class Bytes, class Decode>
  static core::Result<Bytes, FileError> decode(Package& package, const PartBudget& b, Decode&& decode) {
    // Asking for one byte past the cap separates a part that just fits from one that is too long.
    // With a cap of 100, a size of 100 passes and 101 is an error, without the rest being decoded.
    auto bytes = decode(b.data, b.cap + 1);
    if (!bytes) return Err{FileError{FileError::Zip, b.name + ": " + bytes.error()}};
    if (bytes->size() > b.cap) return Err{over_cap(b)};
    count(package, b, bytes->size());
    return std::move(*bytes);
  }

  template <class Bytes, class Decode>
  static core::Result<std::optional<Bytes>, FileError> read(Package& package, std::string_view name,
                                                            std::uint64_t limit, Decode&& decode_with) {
    auto b = budget(package, name, limit);
    if (!b) return Err{std::move(b.error())};
    // A missing part is an empty optional and not an error, so callers can treat optional parts as
    // absent.
    if (!*b) return std::optional<Bytes>{};
    auto bytes = decode<Bytes>(package, **b, decode_with);
    if (!bytes) return Err{std::move(bytes.error())};
    return std::optional<Bytes>(std::move(*bytes));
  }

  // Defined further down, because it needs the complete PartStream::State.
  static core::Result<std::unique_ptr<PartStream>, FileError> stream(Package& package, std::string_view name,
                                                                     std::uint64_t limit, const PartWindows& windows);
};

core::Result<std::optional<std::string>, FileError> read_part(Package& package, std::string_view name,
                                                              std::uint64_t limit) {
  if (limit > PART_LIMIT) {
    auto buffer = read_part_buffer(package, name, limit);
    if (!buffer) return Err{std::move(buffer.error())};
    if (!*buffer) return std::optional<std::string>{};
    return std::optional<std::string>(std::string((*buffer)->view()));
  }
  return PartReader::read<std::string>(package, name, limit, [](const ZipEntryData& data, std::uint64_t max_bytes) {
    // The declared size is a claim, so no more than FIRST_BUFFER is reserved on its word; a tiny
    // entry declaring a large size does not take that memory up front.
    const auto reserve = static_cast<std::size_t>(std::min(data.declared_size, FIRST_BUFFER));
    return zip_read(data, max_bytes, reserve);
  });
}

core::Result<std::optional<ByteBuffer>, FileError> read_part_buffer(Package& package, std::string_view name,
                                                                    std::uint64_t limit) {
  return PartReader::read<ByteBuffer>(package, name, limit, [](const ZipEntryData& data, std::uint64_t max_bytes) {
    return zip_read_buffer(data, max_bytes);
  });
}

namespace {

// Missing, damaged and oversized parts all give nothing, and the package is not charged. The
// reason is lost here; an ordinary read of the same part reports it.
std::optional<ByteBuffer> decode_part_within(const Package& package, std::string_view name, std::uint64_t limit,
                                        std::optional<std::uint64_t> left) {
  auto b = PartReader::budget(package, name, limit, left);
  if (!b || !*b) return std::nullopt;
  const PartBudget& budget = **b;
  auto bytes = zip_read_buffer(budget.data, budget.cap + 1);
  if (!bytes || bytes->size() > budget.cap) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

std::optional<ByteBuffer> decode_part_ahead(const Package& package, std::string_view name, std::uint64_t limit) {
  return decode_part_within(package, name, limit, std::nullopt);
}

std::uint64_t package_budget_left(const Package& package) {
  return package.bytes_read() < PACKAGE_LIMIT ? PACKAGE_LIMIT - package.bytes_read() : 0;
}

std::optional<ByteBuffer> decode_part_ahead(const Package& package, std::string_view name, std::uint64_t limit,
                                            std::uint64_t left) {
  // `left` measures the ordinary budget, and a limit above PART_LIMIT would draw on the other one.
  if (limit > PART_LIMIT) return std::nullopt;  // parts of the ordinary budget only
  return decode_part_within(package, name, limit, left);
}

// The budget only shrinks as parts are read, so bytes decoded ahead within it are the bytes the
// part's own read would decode now whenever they are within the budget left now.
bool take_part_ahead(Package& package, std::string_view name, std::uint64_t limit, std::uint64_t size) {
  // The cap is worked out anew from the counters as they stand. If 100 bytes were left and two
  // parts of 60 were decoded ahead, taking the first leaves 40, so the second gives false and is
  // not charged.
  auto b = PartReader::budget(package, name, limit);
  if (!b || !*b || size > (*b)->cap) return false;
  PartReader::count(package, **b, size);
  return true;
}

namespace {

// No DEFLATE stream makes more than 1,032 bytes of one compressed byte (a 258-byte copy from two
// one-bit codes); the decoder may hold back a few bytes of input and one copy besides.
constexpr std::uint64_t DEFLATE_MAX_RATIO = 1032;
constexpr std::uint64_t DEFLATE_HELD_BACK = 1u << 16;
// Parts declaring this many bytes are decoded on a second thread.
constexpr std::uint64_t AHEAD_FROM_DECLARED = 8u << 20;
constexpr std::size_t SCRATCH = 256u << 10;
// Compressed bytes given back at a time, and those kept behind the decoder's place in case it looks
// back at its input.
constexpr std::uintptr_t LET_GO_STEP = 1u << 20;
constexpr std::uint64_t LET_GO_MARGIN = 1u << 16;

}  // namespace

// Chunks go round in a cycle: from free_chunks to the decoder, through `ready` when a worker
// decodes ahead, to the consumer, and back. `chunks` owns them and the other containers hold plain
// pointers into it, so it must not be resized once they are filled. With a worker running, the
// mutex guards free_chunks, `ready` and `stop`; the inflater belongs to the decoding thread until
// that thread is joined.
struct PartStream::State {
  struct Chunk {
    std::unique_ptr<char[]> bytes;  // `front` bytes of room, then the window's new bytes
    std::size_t size = 0;
    bool end = false;
  };

  // finish() charges the part here, so the package must outlive the stream and stay at its
  // address.
  Package* package = nullptr;
  PartBudget budget;
  PartWindows windows;
  // A part read whole (small, stored, or read again by the whole-buffer decoder): one last window.
  bool whole = false;
  ByteBuffer whole_bytes;
  std::string_view whole_view;

  std::unique_ptr<ZipInflater> inflater;
  std::vector<Chunk> chunks;
  std::vector<Chunk*> free_chunks;
  std::deque<Chunk*> ready;  // decoded ahead, in order
  // Kept out of free_chunks because the caller still reads from it; giving it back early would let
  // the decoder overwrite the unread bytes.
  Chunk* current = nullptr;  // the chunk of the window given last
  bool ended = false;        // the chunk ending the stream was given
  std::string gathered;      // a window whose rest did not fit in front of the next chunk
  bool large = false;

  bool ahead = false;
  std::thread worker;
  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;

  ~State() {
    // Destroying a joinable std::thread ends the program, so a stream dropped early has to stop
    // its worker here. `stop` is set under the mutex so that a worker about to wait cannot miss
    // it. After finish() has joined, nothing is left to do.
    if (!worker.joinable()) return;
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    worker.join();
  }

  // The first compressed byte not given back yet (PartWindows::let_go).
  const char* kept_from = nullptr;
  // Written by the decoding thread; finish() reads it after the join, which puts those writes
  // before the read.
  bool gave_back = false;

  void decode_into(Chunk& chunk) {
    // New bytes start after `front` bytes of room, which more() fills with the caller's unread
    // tail.
    chunk.size = inflater->fill(chunk.bytes.get() + windows.front, windows.window);
    chunk.end = inflater->stopped();
    if (windows.let_go) give_back_decoded();
  }

  // The whole pages of compressed bytes the decoder is done with leave memory; only the thread that
  // decodes calls this.
  void give_back_decoded() {
#ifdef __linux__
    const std::string_view compressed = budget.data.compressed;
    const std::uint64_t consumed = chunk_end_consumed();
    if (consumed <= LET_GO_MARGIN) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (kept_from == nullptr) kept_from = compressed.data();
    // The start is rounded up and the end down, so pages shared with neighbouring bytes stay. With
    // 4,096-byte pages, a start at address 5,000 becomes 8,192 and an end at 2,000,000 becomes
    // 1,998,848. These 1,990,656 bytes exceed LET_GO_STEP and go at once; a shorter range waits
    // for a later call unless the stream has stopped.
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(kept_from) + page - 1) & ~(page - 1);
    const std::uintptr_t to =
        reinterpret_cast<std::uintptr_t>(compressed.data() + (consumed - LET_GO_MARGIN)) & ~(page - 1);
    if (to <= from || (to - from < LET_GO_STEP && !inflater->stopped())) return;
    // On failure kept_from and gave_back stay as they are: a later call tries again from the same
    // start, and finish() may still decode the part anew.
    if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) != 0) return;
    kept_from = reinterpret_cast<const char*>(to);
    gave_back = true;
#endif
  }
  std::uint64_t chunk_end_consumed() const {
    return std::min<std::uint64_t>(inflater->consumed(), budget.data.compressed.size());
  }

  void produce() {
    for (;;) {
      Chunk* chunk = nullptr;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stop || !free_chunks.empty(); });
        if (stop) return;
        chunk = free_chunks.back();
        free_chunks.pop_back();
      }
      // Decoding runs without the lock. The chunk is in neither list at this point, so the
      // consumer cannot reach it.
      decode_into(*chunk);
      {
        std::lock_guard lock(mutex);
        ready.push_back(chunk);
      }
      changed.notify_all();
      // The end chunk is already in `ready`, so the consumer sees `end` and stops asking for more.
      if (chunk->end) return;
    }
  }

  Chunk* take() {
    if (!ahead) {
      // Never empty without a worker: there are two chunks, and the consumer holds at most one
      // when it asks for another.
      Chunk* chunk = free_chunks.back();
      free_chunks.pop_back();
      decode_into(*chunk);
      return chunk;
    }
    std::unique_lock lock(mutex);
    // Must not be reached once `ended` is set: the worker has returned by then and nothing would
    // end this wait.
    changed.wait(lock, [&] { return !ready.empty(); });
    Chunk* chunk = ready.front();
    ready.pop_front();
    return chunk;
  }

  void give_back(Chunk* chunk) {
    if (chunk == nullptr) return;
    if (!ahead) {
      free_chunks.push_back(chunk);
      return;
    }
    {
      std::lock_guard lock(mutex);
      free_chunks.push_back(chunk);
    }
    changed.notify_all();
  }

  // Returns the unread tail and new bytes behind it as one contiguous view. `unread` must be a
  // tail of the view given last, and that view is void after the call because its chunk may be
  // refilled. Once the stream has ended, the tail comes back unchanged with `last` set.
  std::string_view more(std::string_view unread, bool& last) {
    if (whole || ended) {
      last = true;
      return whole ? whole_view : unread;
    }
    Chunk* next = take();
    const char* fresh = next->bytes.get() + windows.front;
    if (unread.size() <= windows.front) {
      // The tail is placed so that it ends where the new bytes begin. With `front` 8 and 3 unread
      // bytes, they go to offsets 5 to 7 and the view starts at 5. The copy has to come before
      // give_back(current), since the tail lies in that chunk or in `gathered`.
      char* begin = next->bytes.get() + windows.front - unread.size();
      if (!unread.empty()) std::memcpy(begin, unread.data(), unread.size());
      give_back(current);
      current = next;
      last = ended = next->end;
      return std::string_view(begin, unread.size() + next->size);
    }
    // A longer rest is gathered with at least as many new bytes behind it, so an element of any
    // size is read again only a few times over.
    const bool inside = unread.data() >= gathered.data() && unread.data() < gathered.data() + gathered.size();
    // A tail already in `gathered` is brought to the front by erasing what precedes it. Otherwise
    // it lies in the current chunk and is copied out before that chunk is given back.
    if (inside) {
      gathered.erase(0, std::size_t(unread.data() - gathered.data()));
    } else {
      gathered.assign(unread);
    }
    give_back(current);
    current = nullptr;
    const std::size_t rest = gathered.size();
    for (;;) {
      gathered.append(fresh, next->size);
      ended = next->end;
      give_back(next);
      // Stops once the new bytes match the rest in size. With a rest of 300 KiB and chunks of 128
      // KiB, three are appended, giving 684 KiB.
      if (ended || gathered.size() - rest >= rest) break;
      next = take();
      fresh = next->bytes.get() + windows.front;
    }
    last = ended;
    return gathered;
  }

  core::Result<std::optional<ByteBuffer>, FileError> finish() {
    // A whole part was checked and charged when the stream was opened.
    if (whole) return std::optional<ByteBuffer>{};
    if (ahead) {
      // Windows the caller did not ask for are still decoded and dropped, because the checksum
      // covers the entire part. The join must come before the inflater is looked at below.
      while (!ended) {
        Chunk* chunk = take();
        ended = chunk->end;
        give_back(chunk);
      }
      worker.join();
    } else {
      inflater->drain();
    }
    // An empty result confirms the windows already given. A returned buffer holds the part decoded
    // from its start, so it replaces what was read from them.
    if (inflater->intact()) {
      PartReader::count(*package, budget, inflater->produced());
      return std::optional<ByteBuffer>{};
    }
    if (inflater->produced() > budget.cap) return Err{PartReader::over_cap(budget)};
    // The bytes to decode again are gone: the streaming decoder's verdict stands.
    if (gave_back) {
      return Err{FileError{FileError::Zip,
                           budget.name + (inflater->ended() ? ": checksum mismatch" : ": damaged compressed data")}};
    }
    // A damaged stream, or one only the whole-buffer decoder reads: its verdict stands.
    auto bytes = PartReader::decode<ByteBuffer>(*package, budget, zip_read_buffer);
    if (!bytes) return Err{std::move(bytes.error())};
    return std::optional<ByteBuffer>(std::move(*bytes));
  }
};

core::Result<std::unique_ptr<PartStream>, FileError> PartReader::stream(Package& package, std::string_view name,
                                                                       std::uint64_t limit, const PartWindows& windows) {
  // The ways of reading are tried in order: stored bytes are lent, a small part is inflated at
  // once, a suspicious one is scouted, and what remains is streamed in windows.
  auto found = budget(package, name, limit);
  if (!found) return Err{std::move(found.error())};
  if (!*found) return std::unique_ptr<PartStream>();
  auto state = std::make_unique<PartStream::State>();
  state->package = &package;
  state->budget = std::move(**found);
  state->windows = windows;
  // A window of 0 would leave the decoder no room for new bytes.
  state->windows.window = std::max<std::size_t>(windows.window, 1);
  const PartBudget& b = state->budget;
  const ZipEntryData& data = b.data;
  const std::uint64_t compressed = data.compressed.size();
  // Moves `state` into the finished stream, so these helpers are called only as the value of a
  // return; `state` is null afterwards.
  const auto read_whole = [&](std::string_view view) {
    state->whole = true;
    state->whole_view = view;
    state->large = view.size() >= HUGE_PAGE_INPUT;
    return std::make_unique<PartStream>(std::move(state));
  };
  const auto whole_buffer = [&](ByteBuffer bytes) {
    state->whole_bytes = std::move(bytes);
    return read_whole(state->whole_bytes.view());
  };
  const auto checked_whole = [&](ByteBuffer bytes) -> core::Result<std::unique_ptr<PartStream>, FileError> {
    if (!zip_crc_matches(bytes.view(), data.crc32)) return Err{FileError{FileError::Zip, b.name + ": checksum mismatch"}};
    count(package, b, bytes.size());
    return whole_buffer(std::move(bytes));
  };

  if (data.method == 0) {  // the stored bytes are the part: lent, not copied
    // Cut one byte past the cap, which is enough to see that the part is too long. The checksum is
    // compared only when the bytes fit, so an oversized part is reported as too large and not as
    // damaged.
    const std::string_view stored = data.compressed.substr(0, std::size_t(std::min(compressed, b.cap + 1)));
    if (stored.size() <= b.cap && !zip_crc_matches(stored, data.crc32)) {
      return Err{FileError{FileError::Zip, b.name + ": checksum mismatch"}};
    }
    if (stored.size() > b.cap) return Err{over_cap(b)};
    count(package, b, stored.size());
    return read_whole(stored);
  }
  if (data.declared_size > 0 && data.declared_size <= b.cap && data.declared_size <= windows.whole_up_to) {
    // When this gives nothing, the part falls through to the stream below, whose finish() settles
    // the error.
    if (auto bytes = zip_inflate_whole(data, std::size_t(data.declared_size))) return checked_whole(std::move(*bytes));
  }
  // A part whose compressed bytes set its cap might be a bomb: its stream is decoded without being
  // kept until the cap is out of its reach, so a bomb is refused before any of it is read.
  if (b.inflatable < b.limit && DEFLATE_MAX_RATIO * compressed + DEFLATE_HELD_BACK > b.cap) {
    ZipInflater scout(data, b.cap + 1);
    auto scratch = std::make_unique_for_overwrite<char[]>(SCRATCH);
    while (!scout.stopped()) {
      scout.fill(scratch.get(), SCRATCH);
      // The most the unread input could still add. With 100,000 compressed bytes left the reach is
      // 103,200,000; with 50,000,000 produced and 65,536 held back, scouting ends early if the cap
      // is at least 153,265,536.
      const std::uint64_t reach = DEFLATE_MAX_RATIO * (compressed - std::min(compressed, scout.consumed()));
      if (scout.produced() + reach + DEFLATE_HELD_BACK <= b.cap) break;
    }
    // A scout that stopped intact has shown that the whole part fits, so streaming goes on below.
    // One that stopped otherwise is over the cap or is left to the whole-buffer decoder.
    if (scout.stopped() && !scout.intact()) {
      if (scout.produced() > b.cap) return Err{over_cap(b)};
      auto bytes = decode<ByteBuffer>(package, b, zip_read_buffer);
      if (!bytes) return Err{std::move(bytes.error())};
      return whole_buffer(std::move(*bytes));
    }
  }

  PartStream::State& s = *state;
  // Starts again from the first compressed byte, since the scout kept none of its output.
  s.inflater = std::make_unique<ZipInflater>(data, b.cap + 1);
  // Told now, before any byte goes: the part is not read again whatever way its stream ends.
  if (s.windows.let_go) package.let_go_.push_back(b.entry);
  s.ahead = windows.ahead > 0 && (compressed >= windows.ahead_from || data.declared_size >= AHEAD_FROM_DECLARED);
  s.large = s.ahead;
  // One chunk more than are decoded ahead, for the one the caller is reading. Without a worker,
  // two suffice: the current one and the next.
  s.chunks.resize(s.ahead ? windows.ahead + 1 : 2);
  for (auto& chunk : s.chunks) {
    chunk.bytes = std::make_unique_for_overwrite<char[]>(s.windows.front + s.windows.window);
    s.free_chunks.push_back(&chunk);
  }
  // Started last, when the inflater, chunks and free list are in place. The captured reference
  // stays good because moving the unique_ptr does not move the State.
  if (s.ahead) s.worker = std::thread([&s] { s.produce(); });
  return std::make_unique<PartStream>(std::move(state));
}

PartStream::PartStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
PartStream::~PartStream() = default;

std::string_view PartStream::more(std::string_view unread, bool& last) { return state_->more(unread, last); }

core::Result<std::optional<ByteBuffer>, FileError> PartStream::finish() { return state_->finish(); }

bool PartStream::large() const { return state_->large; }

core::Result<std::unique_ptr<PartStream>, FileError> open_part_stream(Package& package, std::string_view name,
                                                                      std::uint64_t limit, const PartWindows& windows) {
  return PartReader::stream(package, name, limit, windows);
}

bool part_exists(const Package& package, std::string_view name) { return package.find_entry(name).has_value(); }

core::Result<std::optional<XmlElement>, FileError> read_xml_part(Package& package, std::string_view name) {
  auto bytes = read_part_buffer(package, name, PART_LIMIT);
  if (!bytes) return Err{std::move(bytes.error())};
  if (!*bytes) return std::optional<XmlElement>{};
  auto root = parse_xml_tree((*bytes)->view());
  if (!root) {
    FileError e = std::move(root.error());
    // Only Xml errors get the part's name put in front; other kinds pass unchanged.
    if (e.kind == FileError::Xml) e.message = std::string(name) + ": " + e.message;
    return Err{std::move(e)};
  }
  return std::optional<XmlElement>(std::move(*root));
}

// Gives the form used as index key, so "\XL\Workbook.xml" becomes "xl/workbook.xml". Only ASCII
// letters are lowered, which leaves the bytes of other UTF-8 characters intact.
std::string normalize_part_name(std::string_view name) {
  std::size_t start = 0;
  // Backslashes become slashes first, so a leading backslash counts as a leading slash.
  while (start < name.size() && (name[start] == '/' || name[start] == '\\')) ++start;
  std::string out(name.substr(start));
  for (char& c : out) {
    if (c == '\\') {
      c = '/';
    } else if (c >= 'A' && c <= 'Z') {
      c = char(c - 'A' + 'a');
    }
  }
  return out;
}

// "/xl/workbook.xml" gives "xl" and "workbook.xml"; a name without a slash has no folder. Both
// results are views into `name` and last only as long as its bytes.
PartNameSplit split_part_name(std::string_view name) {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return PartNameSplit{std::nullopt, name};
  return PartNameSplit{name.substr(0, slash), name.substr(slash + 1)};
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and an empty name gives "_rels/.rels", the
// relationships of the package itself.
std::string relationships_part_name(std::string_view part_name) {
  const PartNameSplit split = split_part_name(part_name);
  std::string out;
  if (split.folder && !split.folder->empty()) {
    out.append(*split.folder);
    out += '/';
  }
  out += "_rels/";
  out.append(split.file);
  out += ".rels";
  return out;
}

// Folder "xl/worksheets" with target "../media/a.png#x" gives "xl/media/a.png". A target starting
// with a slash ignores the folder, and ".." at the root has no effect.
std::string join_part_name(std::string_view folder, std::string_view target) {
  std::string t(target);
  std::replace(t.begin(), t.end(), '\\', '/');
  if (const std::size_t hash = t.find('#'); hash != std::string::npos) t.resize(hash);

  // The segments are views into `t` and `folder`, so `t` must not change from here on.
  std::vector<std::string_view> segments;
  auto split_into = [](std::string_view text, auto&& each) {
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = text.find('/', start);
      if (end == std::string_view::npos) end = text.size();
      each(text.substr(start, end - start));
      start = end + 1;
    }
  };
  if (t.empty() || t.front() != '/') {
    split_into(folder, [&](std::string_view piece) {
      if (!piece.empty()) segments.push_back(piece);
    });
  }
  split_into(t, [&](std::string_view piece) {
    if (piece.empty() || piece == ".") return;
    if (piece == "..") {
      if (!segments.empty()) segments.pop_back();
      return;
    }
    segments.push_back(piece);
  });
  std::string out;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out.append(segments[i]);
  }
  return out;
}

namespace {

std::vector<Relationship> parse_part_relationships(std::string_view bytes, std::string_view source_part) {
  std::vector<Relationship> list;
  auto root = parse_xml_tree(bytes);
  if (!root) return list;  // a damaged relationships part counts as an absent one
  const std::string_view folder = split_part_name(source_part).folder.value_or(std::string_view());
  for (const XmlElement& el : root->children) {
    if (el.name != "Relationship" || el.attributes.empty()) continue;
    const auto id = xml_attr(el, "Id");
    if (!id) continue;
    const auto target = xml_attr(el, "Target");
    if (!target) continue;
    Relationship rel;
    rel.id = std::string(*id);
    if (const auto type = xml_attr(el, "Type")) {
      // Only the last segment of the type URI is kept, so the transitional and strict forms of a
      // type both come out as, say, "worksheet".
      const std::size_t slash = type->rfind('/');
      rel.rel_type = std::string(slash == std::string_view::npos ? *type : type->substr(slash + 1));
    }
    const auto mode = xml_attr(el, "TargetMode");
    rel.external = mode && core::equals_ascii_nocase(*mode, "External");
    // An external target stays as written: joining would drop its fragment and fold the double
    // slash of a URL.
    rel.target = rel.external ? std::string(*target) : join_part_name(folder, *target);
    list.push_back(std::move(rel));
  }
  return list;
}

}  // namespace

core::Result<std::vector<Relationship>, FileError> read_part_relationships(Package& package,
                                                                           std::string_view source_part) {
  auto bytes = read_part_buffer(package, relationships_part_name(source_part), PART_LIMIT);
  if (!bytes) return Err{std::move(bytes.error())};
  if (!*bytes) return std::vector<Relationship>{};
  return parse_part_relationships((*bytes)->view(), source_part);
}

std::vector<Relationship> part_relationships_ahead(const Package& package, std::string_view source_part,
                                                   std::uint64_t& left) {
  const std::optional<ByteBuffer> bytes =
      decode_part_ahead(package, relationships_part_name(source_part), PART_LIMIT, left);
  if (!bytes) return {};
  // Lowers the caller's allowance so that several parts can be decoded ahead against one budget;
  // the minimum keeps the unsigned value from wrapping.
  left -= std::min<std::uint64_t>(left, bytes->size());
  return parse_part_relationships(bytes->view(), source_part);
}

std::vector<Relationship> relationships_except_ids(const std::vector<Relationship>& relationships,
                                                   const std::unordered_set<std::string>& ids) {
  std::vector<Relationship> out;
  for (const auto& rel : relationships) {
    if (ids.count(rel.id) == 0) out.push_back(rel);
  }
  return out;
}

void queue_internal_targets(std::deque<std::string>& queue, const std::vector<Relationship>& relationships) {
  for (const auto& rel : relationships) {
    // Normalized to the form of the index keys, so that different spellings of one part compare
    // equal. Repeated targets are queued again, which leaves tracking of visited parts to the
    // caller.
    if (!rel.external) queue.push_back(normalize_part_name(rel.target));
  }
}

}  // namespace quorvel::xlsx
