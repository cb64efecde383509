#include "engine/file_policy.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <libdeflate.h>

#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "xlsx/huge_pages.hpp"

namespace quorvel::engine {

namespace {

constexpr std::string_view URL_REFUSAL = "Network, device and URL paths are disabled in Ombrisk Dozev";
constexpr std::string_view STREAM_REFUSAL = "Alternate data streams are disabled in Ombrisk Dozev";
constexpr std::string_view DEVICE_REFUSAL = "Reserved device names are disabled in Ombrisk Dozev";
constexpr std::string_view NETWORK_REFUSAL = "Network destinations are disabled";
constexpr std::string_view NOT_REGULAR_BEFORE = "Input must be a regular file up to 128 MiB";
constexpr std::string_view NOT_REGULAR_OPEN = "Ombrisk Dozev opens regular files up to 128 MiB";
constexpr std::string_view GREW = "Input grew beyond the 128 MiB limit";
// Input buffers from this size on are backed on several cores before they are read into,
// and read in pieces side by side, on this many threads at most.
constexpr std::size_t INPUT_FAULT_IN_BYTES = std::size_t{16} << 20;
constexpr unsigned INPUT_READ_THREADS = 8;
constexpr std::string_view NO_UNIQUE_NAME = "Could not create a unique save file";

std::atomic<std::uint64_t> save_sequence{0};

std::string system_text(int error) { return std::generic_category().message(error); }

bool file_policy_is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_reserved_device(std::string_view component) {
  const std::size_t dot = component.find('.');
  std::string_view base = dot == std::string_view::npos ? component : component.substr(0, dot);
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper(base);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
    if (upper == name) return true;
  }
  if (upper.size() < 4) return false;
  const std::string_view head = std::string_view(upper).substr(0, 3);
  if (head != "COM" && head != "LPT") return false;
  const std::string_view tail = std::string_view(upper).substr(3);
  if (tail.size() == 1) return tail[0] >= '1' && tail[0] <= '9';
  // The superscript digits one, two and three, in UTF-8.
  return tail == "\xC2\xB9" || tail == "\xC2\xB2" || tail == "\xC2\xB3";
}

FileStamp stamp_from(const struct stat& st) {
  constexpr std::int64_t NS = 1'000'000'000;
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * NS + st.st_mtim.tv_nsec;
  stamp.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * NS + st.st_ctim.tv_nsec;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  return stamp;
}

// The part of a target's file name that its temporary files' names begin with: the whole name, or
// its first SAVE_NAME_KEPT bytes without a character cut in two.
std::string kept_save_name(const std::string& file) {
  if (file.size() <= SAVE_NAME_KEPT) return file;
  std::size_t end = SAVE_NAME_KEPT;
  while (end > 0 && (static_cast<unsigned char>(file[end]) & 0xC0) == 0x80) --end;
  return file.substr(0, end);
}

bool is_regular_within_limit(const struct stat& st, std::uint64_t limit) {
  return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= limit;
}

// Closes the descriptor when it leaves scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  // The result of close(2), once; 0 when already closed.
  int close() {
    if (fd_ < 0) return 0;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Closes the descriptor (none for -1) on a thread started for it, or here when none can be had.
void let_go_in_background(int fd) {
  if (fd < 0) return;
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

std::optional<std::int64_t> filesystem_type_of(const std::string& path) {
  if (const auto& hook = detail::file_policy_hooks().filesystem_type) return hook(path);
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.f_type);
}

// The canonical absolute form (links followed) of an existing path, or the system's text.
core::Result<std::string, std::string> canonical_path(const std::string& path) {
  std::array<char, PATH_MAX> buffer{};
  if (::realpath(path.c_str(), buffer.data()) == nullptr) return core::Err{system_text(errno)};
  return std::string(buffer.data());
}

// The folder that would hold the target, as given: "." for a bare file name.
std::string parent_folder(const std::string& target) {
  const std::filesystem::path parent = std::filesystem::path(target).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// Writes all of `bytes`; `before` is what the file held already, and grows with each write.
std::optional<std::string> write_all(int fd, std::string_view bytes, std::uint64_t& before) {
  const detail::FilePolicyHooks& hooks = detail::file_policy_hooks();
  std::size_t written = 0;
  while (written < bytes.size()) {
    if (hooks.before_save_write) {
      if (const int injected = hooks.before_save_write(static_cast<std::size_t>(before)); injected != 0) {
        return system_text(injected);
      }
    }
    std::size_t chunk = bytes.size() - written;
    if (hooks.save_chunk != 0 && chunk > hooks.save_chunk) chunk = hooks.save_chunk;
    const ssize_t n = ::write(fd, bytes.data() + written, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_text(errno);
    }
    if (n == 0) return std::string("a write to the save file made no progress");
    written += static_cast<std::size_t>(n);
    before += static_cast<std::uint64_t>(n);
  }
  return std::nullopt;
}

}  // namespace

namespace detail {
FilePolicyHooks& file_policy_hooks() {
  static FilePolicyHooks hooks;
  return hooks;
}
}  // namespace detail

std::optional<std::string> check_local_path(std::string_view path) {
  std::string copy(path);
  for (char& c : copy) {
    if (c == '\\') c = '/';
  }
  if (copy.starts_with("//")) return std::string(URL_REFUSAL);
  if (copy.find("://") != std::string::npos) return std::string(URL_REFUSAL);
  if (copy.find('\0') != std::string::npos) return std::string(URL_REFUSAL);

  std::size_t start = 0;
  for (std::size_t index = 0;; ++index) {
    const std::size_t slash = copy.find('/', start);
    const std::string_view component =
        std::string_view(copy).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const bool drive = index == 0 && component.size() == 2 && file_policy_is_ascii_letter(component[0]) && component[1] == ':';
    if (!drive && component.find(':') != std::string_view::npos) return std::string(STREAM_REFUSAL);
    if (is_reserved_device(component)) return std::string(DEVICE_REFUSAL);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return std::nullopt;
}

bool is_network_filesystem_type(std::int64_t type) {
  constexpr std::array<std::uint32_t, 13> network_types{
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x564C,      // NCP
      0x73757245,  // Coda
      0x5346414F,  // AFS
      0x6B414653,  // kAFS
      0x01021997,  // 9P
      0x00C36400,  // Ceph
      0x0BD00BD0,  // Lustre
      0x01161970,  // GFS2
      0x7461636F,  // OCFS2
  };
  const auto word = static_cast<std::uint32_t>(type);
  for (std::uint32_t t : network_types) {
    if (word == t) return true;
  }
  return false;
}

std::optional<std::string> check_network_destination(const std::string& canonical) {
  std::string slashed = canonical;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  if (slashed.starts_with("//") && !slashed.starts_with("//?/")) return std::string(NETWORK_REFUSAL);
  if (core::ascii_lower(slashed).starts_with("//?/unc/")) return std::string(NETWORK_REFUSAL);
  if (const auto type = filesystem_type_of(canonical); type && is_network_filesystem_type(*type)) {
    return std::string(NETWORK_REFUSAL);
  }
  return std::nullopt;
}

namespace {

// The first `size` bytes of the file read in pieces side by side into `out`: the copies out of the
// system's cache are most of the time a large read takes. Gives the length of the first bytes read
// without a gap (a piece cut short by an error or by the file's end stops there).
std::size_t read_input_in_pieces(int fd, char* out, std::size_t size) {
  constexpr std::size_t PIECE = std::size_t{4} << 20;
  const std::size_t pieces = (size + PIECE - 1) / PIECE;
  std::vector<std::size_t> got(pieces, 0);
  core::run_tasks(std::min<unsigned>(core::usable_processors(), INPUT_READ_THREADS), pieces,
                  [&](unsigned, std::size_t p) {
                    const std::size_t from = p * PIECE;
                    const std::size_t want = std::min(PIECE, size - from);
                    while (got[p] < want) {
                      const ssize_t n = ::pread(fd, out + from + got[p], want - got[p], static_cast<off_t>(from + got[p]));
                      if (n < 0 && errno == EINTR) continue;
                      if (n <= 0) return;
                      got[p] += static_cast<std::size_t>(n);
                    }
                  });
  std::size_t total = 0;
  for (std::size_t p = 0; p < pieces; ++p) {
    total += got[p];
    if (got[p] != std::min(PIECE, size - p * PIECE)) break;
  }
  return total;
}

}  // namespace

namespace {

// Opens a local regular file of at most `limit` bytes for reading, as read_local_file does before it
// reads; `opened` is what the open file says of itself.
core::Result<Descriptor, std::string> open_local_input(std::string_view path_view, std::uint64_t limit,
                                                       struct stat& opened) {
  if (auto refusal = check_local_path(path_view)) return core::Err{std::move(*refusal)};
  const std::string path(path_view);
  // The system's text of a file that cannot be reached names the file, as given.
  const auto named = [&](std::string reason) { return path + ": " + reason; };
  auto canonical = canonical_path(path);
  if (!canonical.ok()) return core::Err{named(canonical.error())};
  if (auto refusal = check_network_destination(*canonical)) return core::Err{std::move(*refusal)};

  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return core::Err{named(system_text(errno))};
  if (!is_regular_within_limit(before, limit)) return core::Err{std::string(NOT_REGULAR_BEFORE)};

  // Non-blocking, so that a FIFO put in the file's place since the test above cannot hold the open.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return core::Err{named(system_text(errno))};
  if (::fstat(fd.get(), &opened) != 0) return core::Err{system_text(errno)};
  if (!is_regular_within_limit(opened, limit)) return core::Err{std::string(NOT_REGULAR_OPEN)};
  return fd;
}

// The content of the file opened by open_local_input.
core::Result<std::string, std::string> read_opened_input(const Descriptor& fd, const struct stat& opened,
                                                         std::uint64_t limit) {
  const std::size_t cap = static_cast<std::size_t>(limit) + 1;
  std::string bytes;
  const std::size_t expected = std::min<std::size_t>(static_cast<std::size_t>(opened.st_size) + 1, cap);
  // A large file's buffer on 2 MiB pages, asked for before its pages are first written.
  bytes.reserve(expected);
  xlsx::advise_huge_pages(bytes.data(), bytes.capacity());
  // Backing tens of megabytes is mostly the kernel clearing pages: done on every core, not on the
  // one that then fills them.
  if (expected >= INPUT_FAULT_IN_BYTES) core::fault_in_pages(bytes.data(), expected, core::usable_processors());
  bytes.resize(expected);
  std::size_t total = 0;
  const auto& after_read = detail::file_policy_hooks().after_input_read;
  if (expected >= INPUT_FAULT_IN_BYTES) {
    total = read_input_in_pieces(fd.get(), bytes.data(), expected - 1);
    if (after_read && total > 0) after_read(total);
  }
  // The rest one read after another, at the offsets they belong at: what a short piece left, and
  // whatever the file grew by since it was looked at.
  while (total < cap) {
    if (total == bytes.size()) bytes.resize(std::min(cap, bytes.size() * 2));
    const ssize_t n = ::pread(fd.get(), bytes.data() + total, bytes.size() - total, static_cast<off_t>(total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return core::Err{system_text(errno)};
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    if (after_read) after_read(total);
  }
  if (total >= cap) return core::Err{std::string(GREW)};
  bytes.resize(total);
  return bytes;
}

}  // namespace

core::Result<std::string, std::string> read_local_file(std::string_view path, std::uint64_t limit, FileStamp* stamp) {
  struct stat opened {};
  auto fd = open_local_input(path, limit, opened);
  if (!fd.ok()) return core::Err{std::move(fd.error())};
  if (stamp != nullptr) *stamp = stamp_from(opened);
  return read_opened_input(*fd, opened, limit);
}

core::Result<LocalInput, std::string> read_local_input(std::string_view path, std::uint64_t limit, FileStamp* stamp) {
  struct stat opened {};
  auto fd = open_local_input(path, limit, opened);
  if (!fd.ok()) return core::Err{std::move(fd.error())};
  if (stamp != nullptr) *stamp = stamp_from(opened);
  // A large file is viewed as it was when opened (the pages the system already holds, no copy); one
  // the system will not view is read.
  if (static_cast<std::uint64_t>(opened.st_size) >= INPUT_FAULT_IN_BYTES) {
    if (auto mapped = MappedInput::map(fd->get(), static_cast<std::size_t>(opened.st_size))) {
      return LocalInput(std::move(*mapped));
    }
  }
  auto read = read_opened_input(*fd, opened, limit);
  if (!read.ok()) return core::Err{std::move(read.error())};
  return LocalInput(std::move(*read));
}

std::optional<std::string> read_only_refusal(std::string_view path) {
  const std::string target(path);
  struct stat existing {};
  if (::stat(target.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return std::nullopt;
  if ((existing.st_mode & 0222) != 0 && (::access(target.c_str(), W_OK) == 0 || errno != EACCES)) return std::nullopt;
  return "Couldn't save '" + target + "': " + std::string(READ_ONLY_TEXT) +
         ". The file already there is unchanged; use Save As to save under another name.";
}

std::optional<FileStamp> file_stamp_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_from(st);
}

std::uint64_t content_digest(std::string_view bytes) {
  const std::uint64_t crc = libdeflate_crc32(0, bytes.data(), bytes.size());
  const std::uint64_t adler = libdeflate_adler32(1, bytes.data(), bytes.size());
  return crc << 32 | adler;
}

namespace {

// The text of a failed save: which file, what the system said, and that nothing on disk changed.
std::string save_failure_text(const std::string& shown, const std::string& reason, bool replaced_existing) {
  return "Couldn't save '" + shown + "': " + reason + "." +
         (replaced_existing ? " The file already there is unchanged." : " No file was written.");
}

// Whether a process of that id may still be running: only "no such process" counts as gone.
bool process_may_be_running(long long pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// Removes "{file}.{pid}.{seq}.saving" beside the target that saves of processes no longer running left
// behind (a save killed mid-way). Only regular files of that exact form go; ours and those of live
// processes stay.
void remove_stale_temporaries(const std::string& target) {
  const std::filesystem::path target_path(target);
  const std::string file = target_path.filename().string();
  const std::string folder = parent_folder(target);
  const std::string prefix = kept_save_name(file) + ".";
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  const long long own = static_cast<long long>(::getpid());
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".saving")) continue;
    // The middle must be "{digits}.{digits}".
    const std::string_view middle =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - std::string_view(".saving").size());
    const std::size_t dot = middle.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == middle.size() || dot > 18) continue;
    auto digits = [](std::string_view t) {
      return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(middle.substr(0, dot)) || !digits(middle.substr(dot + 1))) continue;
    const long long pid = std::stoll(std::string(middle.substr(0, dot)));
    if (pid == own || process_may_be_running(pid)) continue;
    struct stat st {};
    const std::string full = (std::filesystem::path(folder) / name).string();
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    ::unlink(full.c_str());
  }
}

}  // namespace

// Flushes of a large save's file to stable storage while the save goes on, one at a time, on a
// thread started at the first. A flush asked for while one is under way is done once it ends.
struct SaveStream::Flusher {
  std::mutex mutex;
  std::condition_variable wanted;
  bool asked = false;
  bool stopping = false;
  std::optional<std::string> failure;
  std::thread thread;

  void ask(int fd) {
    {
      const std::lock_guard lock(mutex);
      if (stopping || failure) return;
      asked = true;
      if (!thread.joinable()) {
        try {
          thread = std::thread([this, fd] { run(fd); });
        } catch (const std::system_error&) {
          stopping = true;  // the flush at the end does it all
          return;
        }
      }
    }
    wanted.notify_one();
  }

  void run(int fd) {
    std::unique_lock lock(mutex);
    for (;;) {
      wanted.wait(lock, [this] { return asked || stopping; });
      if (stopping) return;
      asked = false;
      lock.unlock();
      int error = 0;
      if (const auto& hook = detail::file_policy_hooks().before_save_flush) error = hook(false);
      if (error == 0 && ::fdatasync(fd) != 0) error = errno;
      lock.lock();
      // A flush's failure is reported once by the system: it is kept here for the save's answer.
      if (error != 0 && !failure) failure = system_text(error);
      if (failure) return;
    }
  }

  std::optional<std::string> stop() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    wanted.notify_one();
    if (thread.joinable()) thread.join();
    return failure;
  }
};

SaveStream::SaveStream(int fd) : fd_(fd), flusher_(std::make_unique<Flusher>()) {}

SaveStream::~SaveStream() { stop_flushing(); }

std::optional<std::string> SaveStream::stop_flushing() { return flusher_->stop(); }

void SaveStream::note_written(std::uint64_t bytes) {
  constexpr std::uint64_t FLUSH_STEP = std::uint64_t{8} << 20;
  const std::uint64_t before = given_.fetch_add(bytes, std::memory_order_relaxed);
  if ((before + bytes) / FLUSH_STEP != before / FLUSH_STEP) flusher_->ask(fd_);
}

void SaveStream::write(std::string_view bytes) {
  if (failure_ || bytes.empty()) return;
  failure_ = write_all(fd_, bytes, written_);
  if (!failure_) note_written(bytes.size());
  // The disk starts on what is written while more is made, so the flush at the end waits for little.
  // Only a start: the flush still follows, and a failure here leaves it to the flush to report.
  constexpr std::uint64_t SEND_AHEAD = std::uint64_t{8} << 20;
  if (!failure_ && written_ - sent_ >= SEND_AHEAD) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd_, static_cast<off_t>(sent_), static_cast<off_t>(written_ - sent_), SYNC_FILE_RANGE_WRITE);
#endif
    sent_ = written_;
  }
}

void SaveStream::write_at(std::uint64_t offset, std::string_view bytes) {
  const std::lock_guard lock(placed_mutex_);
  if (placed_failure_ || bytes.empty()) return;
  const detail::FilePolicyHooks& hooks = detail::file_policy_hooks();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::uint64_t at = offset + done;
    if (hooks.before_save_write) {
      if (const int injected = hooks.before_save_write(static_cast<std::size_t>(at)); injected != 0) {
        placed_failure_ = system_text(injected);
        return;
      }
    }
    std::size_t chunk = bytes.size() - done;
    if (hooks.save_chunk != 0 && chunk > hooks.save_chunk) chunk = hooks.save_chunk;
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, chunk, static_cast<off_t>(at));
    if (n < 0) {
      if (errno == EINTR) continue;
      placed_failure_ = system_text(errno);
      return;
    }
    if (n == 0) {
      placed_failure_ = std::string("a write to the save file made no progress");
      return;
    }
    done += static_cast<std::size_t>(n);
  }
  note_written(bytes.size());
  if (offset != placed_end_) placed_sent_ = offset;  // not where the last bytes put ended
  placed_end_ = std::max(placed_end_, offset + bytes.size());
  // As write() does: the disk starts on the bytes put while more is made.
  constexpr std::uint64_t SEND_AHEAD = std::uint64_t{8} << 20;
  if (placed_end_ - placed_sent_ >= SEND_AHEAD) {
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(fd_, static_cast<off_t>(placed_sent_), static_cast<off_t>(placed_end_ - placed_sent_),
                      SYNC_FILE_RANGE_WRITE);
#endif
    placed_sent_ = placed_end_;
  }
}

void SaveStream::skip(std::uint64_t bytes) {
  if (failure_ || bytes == 0) return;
  if (::lseek(fd_, static_cast<off_t>(bytes), SEEK_CUR) < 0) {
    failure_ = system_text(errno);
    return;
  }
  written_ += bytes;
  sent_ = written_;  // the disk was started on them as they were put
}

void SaveStream::restart() {
  if (failure_) return;
  if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    failure_ = system_text(errno);
    return;
  }
  written_ = 0;
  sent_ = 0;
  const std::lock_guard lock(placed_mutex_);
  placed_end_ = 0;
  placed_sent_ = 0;
}

core::Result<core::Unit, std::string> save_file_atomically(std::string_view path, std::string_view bytes) {
  return save_file_streamed(path, [bytes](SaveStream& stream) -> std::optional<std::string> {
    stream.write(bytes);
    return std::nullopt;
  });
}

core::Result<core::Unit, std::string> save_file_streamed(
    std::string_view path_view, const std::function<std::optional<std::string>(SaveStream&)>& produce) {
  if (auto refusal = check_local_path(path_view)) return core::Err{std::move(*refusal)};
  const std::string shown(path_view);
  std::string target = shown;

  // A symbolic link is resolved once: the save replaces the file it names, so the link stays a link
  // and the file the user opened through it gets the new content.
  if (struct stat link {}; ::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    auto resolved = canonical_path(target);
    if (!resolved.ok()) {
      std::error_code ec;
      const std::string points_to = std::filesystem::read_symlink(target, ec).string();
      const std::string why =
          resolved.error() == system_text(ENOENT) ? "does not exist" : "cannot be reached (" + resolved.error() + ")";
      return core::Err{"Couldn't save '" + shown + "': it is a link to '" + points_to + "', which " + why +
                       ". Nothing was written."};
    }
    if (auto refusal = check_local_path(*resolved)) return core::Err{std::move(*refusal)};
    target = std::move(*resolved);
  }

  // The folder the file would land in passes the same network test as an input file.
  auto folder = canonical_path(parent_folder(target));
  // A file where the folder should be is no folder either.
  if (struct stat found {}; folder.ok() && (::stat(folder->c_str(), &found) != 0 || !S_ISDIR(found.st_mode))) {
    folder = core::Err{system_text(ENOTDIR)};
  }
  if (!folder.ok()) {
    const std::string why = folder.error() == system_text(ENOENT) || folder.error() == system_text(ENOTDIR)
                                ? "does not exist"
                                : "cannot be reached (" + folder.error() + ")";
    return core::Err{"Couldn't save '" + shown + "': its folder '" + parent_folder(shown) + "' " + why +
                     ". Nothing was written."};
  }
  if (auto refusal = check_network_destination(*folder)) return core::Err{std::move(*refusal)};

  // The new file takes the permissions of the one it replaces, so a save never widens who may read it.
  // Only a regular file is replaced: a save never puts a file in the place of a device or a folder.
  std::optional<mode_t> keep_mode;
  if (struct stat existing {}; ::stat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) {
      return core::Err{"Couldn't save '" + shown + "': it is not a regular file. Nothing was written."};
    }
    keep_mode = existing.st_mode & 07777;
    // The rename would replace a file the user may not write: a save never goes round its mode.
    if (auto refusal = read_only_refusal(shown)) return core::Err{std::move(*refusal)};
  }

  remove_stale_temporaries(target);

  const std::string pid = std::to_string(static_cast<long long>(::getpid()));
  // The temporary name fits where the target's does.
  const std::filesystem::path target_path(target);
  const std::string stem = (target_path.parent_path() / kept_save_name(target_path.filename().string())).string();
  for (int attempt = 0; attempt < SAVE_ATTEMPTS; ++attempt) {
    const std::uint64_t sequence = save_sequence.fetch_add(1);
    const std::string temporary = stem + "." + pid + "." + std::to_string(sequence) + ".saving";
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return core::Err{save_failure_text(shown, system_text(errno), keep_mode.has_value())};
    }
    std::optional<std::string> failure;
    if (keep_mode && ::fchmod(fd.get(), *keep_mode) != 0) failure = system_text(errno);
    if (!failure) {
      SaveStream stream(fd.get());
      if (std::optional<std::string> own = produce(stream)) {
        stream.stop_flushing();
        fd.close();
        ::unlink(temporary.c_str());
        return core::Err{std::move(*own)};
      }
      failure = std::move(stream.failure_);
      if (std::optional<std::string> flushed = stream.stop_flushing(); !failure && flushed) failure = std::move(flushed);
      {
        const std::lock_guard lock(stream.placed_mutex_);
        if (!failure && stream.placed_failure_) failure = std::move(stream.placed_failure_);
        // Bytes put ahead beyond where the save ended (their place was not where the file came to).
        if (!failure && stream.placed_end_ > stream.written_ &&
            ::ftruncate(fd.get(), static_cast<off_t>(stream.written_)) != 0) {
          failure = system_text(errno);
        }
      }
    }
    if (!failure) {
      if (const auto& hook = detail::file_policy_hooks().before_save_flush) {
        if (const int injected = hook(true); injected != 0) failure = system_text(injected);
      }
    }
    if (!failure && ::fsync(fd.get()) != 0) failure = system_text(errno);
    if (!failure && fd.close() != 0) failure = system_text(errno);
    // The file replaced is held open while the new one takes its name, so that the rename does not
    // wait while the system gives its blocks back: that happens once it is let go, on a thread of its own.
    const int replaced = failure || !keep_mode ? -1 : ::open(target.c_str(), O_PATH | O_CLOEXEC | O_NOFOLLOW);
    if (!failure && std::rename(temporary.c_str(), target.c_str()) != 0) failure = system_text(errno);
    let_go_in_background(replaced);
    if (failure) {
      fd.close();
      ::unlink(temporary.c_str());
      return core::Err{save_failure_text(shown, *failure, keep_mode.has_value())};
    }
    return core::Unit{};
  }
  return core::Err{std::string(NO_UNIQUE_NAME)};
}

std::optional<std::string> profile_dir() {
  if (const char* dir = std::getenv("QUORVEL_LOCAL_PROFILE_DIR"); dir != nullptr && *dir != '\0') {
    return std::string(dir);
  }
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && program.has_parent_path()) {
    const std::filesystem::path folder = program.parent_path();
    for (const char* marker : {"OmbriskLocal.portable", "QuorvelLocal.portable"}) {
      std::error_code query;
      const auto status = std::filesystem::status(folder / marker, query);
      if (!query && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
        return (folder / "Data").string();
      }
    }
  }
  if (const char* local = std::getenv("LOCALAPPDATA"); local != nullptr) {
    return (std::filesystem::path(local) / "QuorvelLocal").string();
  }
  // The desktop's own place for settings: an absolute XDG_CONFIG_HOME, else ~/.config.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return (std::filesystem::path(config) / "QuorvelLocal").string();
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return (std::filesystem::path(home) / ".config" / "QuorvelLocal").string();
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
