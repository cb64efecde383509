#pragma once
// The local file policy: every path a command is given passes one gate; input files are read whole
// through `read_local_file` and output files written through `save_file_atomically`, which never
// leaves a partial target. Also the profile directory that holds the settings and logs.

#include <cstddef>
#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "engine/file_stamp.hpp"
#include "engine/mapped_input.hpp"

namespace quorvel::engine {

// The largest input file, in bytes (128 MiB); one byte more is refused.
inline constexpr std::uint64_t LOCAL_INPUT_LIMIT = 134'217'728;
// Temporary names tried per save before giving up.
inline constexpr int SAVE_ATTEMPTS = 16;
// The bytes of a target's file name that its temporary file's name keeps: 255 less the longest
// ".{pid}.{seq}.saving" (two 20-digit numbers).
inline constexpr std::size_t SAVE_NAME_KEPT = 255 - 49;
// The words of the refusal of a save over a file that may not be written.
inline constexpr std::string_view READ_ONLY_TEXT = "it is read-only";
// The words of the refusal of a save in place over a file another program changed.
inline constexpr std::string_view CHANGED_ON_DISK_TEXT = "another program changed the file after it was read here";

// None when the path may be used, else the refusal: URL, network and device paths, alternate data
// streams (a colon outside a leading drive letter) and reserved device names. Touches nothing on disk.
std::optional<std::string> check_local_path(std::string_view path);

// The whole content of a local regular file (after links) of at most `limit` bytes, or the refusal or
// the system's text. FIFOs, devices and folders are refused without blocking; a file that grows past
// the limit while it is read is refused too. The refusal texts name the default limit.
// `stamp`, when given, receives what the open file said of itself.
core::Result<std::string, std::string> read_local_file(std::string_view path, std::uint64_t limit = LOCAL_INPUT_LIMIT,
                                                       FileStamp* stamp = nullptr);

// The content read_local_file gives, a large file viewed where the system keeps its pages instead
// of copied (see MappedInput): `bytes()` lives as long as the input.
class LocalInput {
 public:
  explicit LocalInput(std::string bytes) : read_(std::move(bytes)) {}
  explicit LocalInput(MappedInput mapped) : mapped_(std::move(mapped)) {}
  std::string_view bytes() const { return mapped_ ? mapped_->bytes() : std::string_view(read_); }
  // The viewed file was cut short while it was read: what was read is not its content.
  bool cut_short() const { return mapped_ && mapped_->cut_short(); }

 private:
  std::string read_;
  std::optional<MappedInput> mapped_;
};
core::Result<LocalInput, std::string> read_local_input(std::string_view path, std::uint64_t limit = LOCAL_INPUT_LIMIT,
                                                       FileStamp* stamp = nullptr);

// The refusal of a save over the file at the path (links followed) when it may not be written: its
// mode has no write bit, or the user may not write it. None for a file that may be, or none at all.
std::optional<std::string> read_only_refusal(std::string_view path);

// What the file system says now of the file at the path (links followed); none when it is not there
// or cannot be looked at.
std::optional<FileStamp> file_stamp_of(const std::string& path);
// A 64-bit digest of the bytes (two checksums side by side), to tell a file's content from another's.
std::uint64_t content_digest(std::string_view bytes);

// Replaces the file at `path` with `bytes` through a new temporary file beside it
// ("{path}.{pid}.{seq}.saving", the file name cut to SAVE_NAME_KEPT bytes when it is longer, so
// that the temporary name fits the file system's 255 bytes), written, flushed and renamed over the
// target. On any failure the target is as it was and the temporary file is gone. The folder that
// would hold the target must not be on a network file system, and a target whose mode has no write
// bit (or that the user may not write) is refused as read-only.
core::Result<core::Unit, std::string> save_file_atomically(std::string_view path, std::string_view bytes);

// Where a save made piece by piece puts its bytes: its temporary file.
class SaveStream {
 public:
  // Appends the bytes to the file. After a failed write nothing more is written, and the save fails
  // with what the system said once `produce` returns.
  void write(std::string_view bytes);
  // Puts the bytes at `offset`, past those written so far (for bytes whose place is known before the
  // bytes ahead of them are made); may be called on another thread than write(), one call at a time.
  // A failure fails the save as a failed write does. Bytes put past the end of what the save wrote
  // in the end are cut off.
  void write_at(std::uint64_t offset, std::string_view bytes);
  // Moves on past `bytes` bytes put already by write_at, as if they had been written.
  void skip(std::uint64_t bytes);
  // Drops what the file holds: the next write is its first byte again.
  void restart();
  // Bytes the file holds so far.
  std::uint64_t written() const { return written_; }
  bool failed() const { return failure_.has_value(); }

  SaveStream(const SaveStream&) = delete;
  SaveStream& operator=(const SaveStream&) = delete;
  ~SaveStream();

 private:
  friend core::Result<core::Unit, std::string> save_file_streamed(
      std::string_view, const std::function<std::optional<std::string>(SaveStream&)>&);
  struct Flusher;
  explicit SaveStream(int fd);
  // Counts bytes handed to the file; every FLUSH_STEP of them the flusher takes what is on the disk
  // so far to stable storage while more is made, so the flush at the end has little left to wait for.
  void note_written(std::uint64_t bytes);
  // Stops the flusher (waiting for a flush under way) and gives its failure, if any. Called before
  // the final flush and before the descriptor is closed.
  std::optional<std::string> stop_flushing();
  int fd_;
  std::atomic<std::uint64_t> given_{0};  // bytes handed to the file by write and write_at
  std::unique_ptr<Flusher> flusher_;
  std::uint64_t written_ = 0;
  std::uint64_t sent_ = 0;  // bytes handed to the disk ahead of the final flush
  std::optional<std::string> failure_;
  // What write_at did, under its own lock: the end of the bytes put, how far the disk was started on
  // them, and its failure.
  std::mutex placed_mutex_;
  std::uint64_t placed_end_ = 0;
  std::uint64_t placed_sent_ = 0;
  std::optional<std::string> placed_failure_;
};

// save_file_atomically with the bytes made while they are written: once the temporary file is open,
// `produce` writes them to the stream (it is not called when the save fails before that). When it
// gives a text of its own failure, the save ends as after a failed write, the target as it was and
// the temporary file gone, and the answer is that text as it stands.
core::Result<core::Unit, std::string> save_file_streamed(
    std::string_view path, const std::function<std::optional<std::string>(SaveStream&)>& produce);

// The folder for settings and logs: QUORVEL_LOCAL_PROFILE_DIR when set and not empty; else "Data"
// beside the program when a marker file OmbriskLocal.portable or QuorvelLocal.portable lies there;
// else "QuorvelLocal" under LOCALAPPDATA; else "QuorvelLocal" under an absolute XDG_CONFIG_HOME;
// else "$HOME/.config/QuorvelLocal"; else none. Creates nothing.
std::optional<std::string> profile_dir();

// Whether a file-system type number (as statfs reports it) is a network or cluster file system.
bool is_network_filesystem_type(std::int64_t type);

// The refusal for a canonical absolute path that lies on a network destination: a path that begins
// with two slashes (other than the local-device prefix "//?/"), a local-device UNC path, or a folder
// of a network file system. None for local paths.
std::optional<std::string> check_network_destination(const std::string& canonical_path);

namespace detail {
// Seams for the tests: each is empty in normal use.
struct FilePolicyHooks {
  // Gives the file-system type of a path instead of statfs.
  std::function<std::optional<std::int64_t>(const std::string& path)> filesystem_type;
  // Called before each write of a save with the bytes written so far; a non-zero result is taken as
  // the errno of a failed write.
  std::function<int(std::size_t written)> before_save_write;
  // Called after each successful read of `read_local_file` with the bytes read so far.
  std::function<void(std::size_t read)> after_input_read;
  // The largest write of a save (0: no limit of its own).
  std::size_t save_chunk = 0;
  // Called before each flush of a save's file to stable storage (`last`: the flush before the
  // rename, else one made while the save goes on); a non-zero result is taken as the errno of a
  // failed flush.
  std::function<int(bool last)> before_save_flush;
};
FilePolicyHooks& file_policy_hooks();
}  // namespace detail

}  // namespace quorvel::engine
