/*
 * Turns log calls into one-line records for a size-capped file and, when echo is on, standard
 * error. init_logging builds one LogState from the environment's filter and publishes it through
 * g_logger, where the free functions look it up. A record that passes the filter is formatted in a
 * per-thread buffer and handed to write_line, which holds lines in memory until open_file creates
 * the file or disable_file gives it up. lock_ guards the descriptor, the byte count and the held
 * lines. Uncaught exceptions are reported through the same path by the terminate handler.
 */
#include "core/log.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <typeinfo>

#include "core/text.hpp"

namespace quorvel::core {

namespace {

// A word's index is cast to LogLevel, and level_name indexes LEVEL_NAMES by the same value, so
// both tables must keep the enum's order.
constexpr std::string_view LEVEL_WORDS[] = {"off", "error", "warn", "info", "debug", "trace"};
constexpr std::string_view LEVEL_NAMES[] = {"OFF", "ERROR", "WARN", "INFO", "DEBUG", "TRACE"};

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // n counts the bytes after the first, and the last of them must lie inside s. A three-byte
    // lead at index 1 of a 3-byte string gives 1 + 2 >= 3 and is rejected before s[i + k] could
    // read past the end.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The byte shapes alone let these through: E0 80 80 decodes to 0, which is below 0x800 and so
    // overlong, and F4 90 80 80 decodes to 0x110000, past the last code point.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// The logger's own copy of the thread's name (the system keeps only 15 bytes).
constexpr std::size_t THREAD_NAME_MAX = 63;
thread_local char tls_thread_name[THREAD_NAME_MAX + 1] = {};
// Zero means the thread has no name yet: thread_name then gives "?", and init_logging may name the
// thread "main".
thread_local std::size_t tls_thread_name_size = 0;

std::string system_text(int error) {
  char buffer[256];
  // GNU strerror_r returns the text (possibly not in the buffer).
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string("error ") + std::to_string(error);
}

// Creates the folder and any missing parents with mode 0700.
int make_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return 0;
  // Parents are made first. The comparison ends the recursion at the root, whose parent path is
  // itself.
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (const int e = make_folders(folder.parent_path()); e != 0) return e;
  }
  // EEXIST counts as success, since another process can create the folder between the check above
  // and this call.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

std::atomic<LogState*> g_logger{nullptr};

}  // namespace

// The longest matching pattern decides, and the later one wins between equal lengths because of
// the >=. A plain pattern matches whole path segments: "quorvel" covers "quorvel" and
// "quorvel::print" but not "quorvelx", while "quorvel*" covers all three. The star counts towards
// the length, so "quorvel*" (8) beats "quorvel" (7). With no match the default level applies.
LogLevel LogFilter::level_for(std::string_view target) const {
  const LogDirective* decider = nullptr;
  for (const LogDirective& d : directives) {
    const std::string_view p = d.pattern;
    bool match;
    if (!p.empty() && p.back() == '*') {
      match = target.starts_with(p.substr(0, p.size() - 1));
    } else {
      match = target.starts_with(p) && (target.size() == p.size() || target.substr(p.size()).starts_with("::"));
    }
    if (match && (decider == nullptr || p.size() >= decider->pattern.size())) decider = &d;
  }
  return decider != nullptr ? decider->level : default_level;
}

// An upper bound for level_for with any target, since that returns either the default or one
// directive's level.
LogLevel LogFilter::max_level() const {
  LogLevel max = default_level;
  for (const LogDirective& d : directives) {
    if (static_cast<std::uint8_t>(d.level) > static_cast<std::uint8_t>(max)) max = d.level;
  }
  return max;
}

std::optional<LogLevel> parse_level_word(std::string_view word) {
  for (std::size_t i = 0; i < std::size(LEVEL_WORDS); ++i) {
    if (equals_ascii_nocase(word, LEVEL_WORDS[i])) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

std::string_view level_name(LogLevel level) {
  const auto i = static_cast<std::size_t>(level);
  return i < std::size(LEVEL_NAMES) ? LEVEL_NAMES[i] : "?";
}

// Reads comma-separated pieces and skips the ones it can't use rather than failing.
// "warn,engine::paste=debug" sets the default level to warn and adds one directive; a second bare
// level word would replace the first.
LogFilter parse_log_filter(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty()) text = DEFAULT_LOG_FILTER;
  LogFilter filter;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = trim_white_space(text.substr(0, comma));
    if (!piece.empty()) {
      const std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos) {
        if (const auto level = parse_level_word(piece)) {
          filter.default_level = *level;
        } else {
          // A lone word that is no level is taken as a target with everything switched on.
          filter.directives.push_back({std::string(piece), LogLevel::Trace});
        }
      } else {
        const std::string_view pattern = trim_white_space(piece.substr(0, eq));
        const auto level = parse_level_word(trim_white_space(piece.substr(eq + 1)));
        // A piece with an empty pattern or an unknown level word is dropped, and the rest of the
        // filter still counts.
        if (!pattern.empty() && level) filter.directives.push_back({std::string(pattern), *level});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return filter;
}

namespace {

// "YYYY-MM-DDTHH:MM:SS." of the second last formatted on this thread: records come in bursts, so
// the calendar is worked out about once a second.
thread_local std::int64_t tls_cached_second = -1;
thread_local char tls_cached_prefix[80];  // room for any year gmtime_r gives, so no prefix is cut

void append_log_time(std::string& out, std::int64_t ms) {
  // Clamping keeps the second at 0 or above, so it can't equal the cache's starting value of -1
  // and the first call on a thread always fills the prefix. For 1234 ms the second is 1 and the
  // result is 1970-01-01T00:00:01.234Z.
  if (ms < 0) ms = 0;
  const std::int64_t second = ms / 1000;
  if (second != tls_cached_second) {
    const std::time_t t = static_cast<std::time_t>(second);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    std::snprintf(tls_cached_prefix, sizeof tls_cached_prefix, "%04d-%02d-%02dT%02d:%02d:%02d.", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    tls_cached_second = second;
  }
  out += tls_cached_prefix;
  const int milli = static_cast<int>(ms % 1000);
  out += static_cast<char>('0' + milli / 100);
  out += static_cast<char>('0' + milli / 10 % 10);
  out += static_cast<char>('0' + milli % 10);
  out += 'Z';
}

void append_escaped(std::string& out, std::string_view message) {
  // Only one final newline is dropped, as the line adds its own; any other is written as \n so
  // that a record stays on one line.
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  for (const char ch : message) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      static constexpr char HEX[] = "0123456789abcdef";
      out += "\\x";
      out += HEX[c >> 4];
      out += HEX[c & 0xF];
    }
  }
}

void append_log_line(std::string& line, std::int64_t ms, LogLevel level, std::string_view thread,
                     std::string_view target, std::string_view message) {
  const std::string_view name = level_name(level);
  append_log_time(line, ms);
  line += ' ';
  line += name;
  // Pads the level to five columns: "WARN" gets one space and "ERROR" none, so the bracketed
  // thread names start in the same column.
  line.append(name.size() < 5 ? 5 - name.size() : 0, ' ');
  line += " [";
  line += thread;
  line += "] ";
  line += target;
  line += ": ";
  append_escaped(line, message);
  line += '\n';
}

}  // namespace

LogFilter log_filter_from_environment(const char* value) {
  std::string_view text;
  // An unset variable or one that is not UTF-8 leaves the text empty, which parse_log_filter
  // replaces with the default filter.
  if (value != nullptr && valid_utf8(value)) text = value;
  return parse_log_filter(text);
}

std::string format_log_time(std::int64_t ms) {
  std::string out;
  append_log_time(out, ms);
  return out;
}

std::string escape_log_message(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  append_escaped(out, message);
  return out;
}

std::string format_log_line(std::int64_t ms, LogLevel level, std::string_view thread, std::string_view target,
                            std::string_view message) {
  std::string line;
  append_log_line(line, ms, level, thread, target, message);
  return line;
}

void set_thread_name(std::string_view name) {
  const std::size_t n = std::min(name.size(), THREAD_NAME_MAX);
  std::memcpy(tls_thread_name, name.data(), n);
  tls_thread_name[n] = '\0';
  tls_thread_name_size = n;
  char system_name[16];
  // Linux takes at most 16 bytes with the terminator and refuses a longer name outright, so the
  // system's copy is cut separately from the logger's.
  const std::size_t s = std::min<std::size_t>(n, 15);
  std::memcpy(system_name, name.data(), s);
  system_name[s] = '\0';
  ::pthread_setname_np(::pthread_self(), system_name);
}

std::string_view thread_name() {
  if (tls_thread_name_size == 0) return "?";
  return {tls_thread_name, tls_thread_name_size};
}

LogState::LogState(LogFilter filter, bool echo, std::uint64_t cap)
    : filter_(std::move(filter)), echo_(echo), cap_(cap) {}

LogState::~LogState() {
  if (fd_ >= 0) ::close(fd_);
}

void LogState::write_record(LogLevel level, std::string_view target, std::string_view message) {
  if (!enabled(target, level)) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t ms = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  // One buffer per thread: after the first records a line costs no allocation.
  thread_local std::string line;
  line.clear();
  append_log_line(line, ms, level, thread_name(), target, message);
  write_line(line);
  // One huge message would otherwise keep its memory for as long as the thread lives.
  if (line.capacity() > 65'536) line = std::string();
}

void LogState::write_line(std::string_view line) {
  if (echo_) {
    // One write call per line, so lines of different threads do not interleave.
    std::size_t done = 0;
    while (done < line.size()) {
      const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
      // An interrupted write is tried again; any other failure gives up the echo for this line,
      // and the file still gets it.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  const std::lock_guard<std::mutex> guard(lock_);
  if (fd_ >= 0) {
    write_file_locked(line);
  } else if (!closed_) {
    // No file has been opened or given up yet, so the line waits for open_file. Past the limit
    // lines are only counted, and the count stops at its maximum instead of wrapping to 0.
    if (held_back_.size() < HELD_BACK_LIMIT) {
      held_back_.emplace_back(line);
    } else if (dropped_ != UINT64_MAX) {
      ++dropped_;
    }
  }
}

// The caller must hold lock_. Once closed_ is set lines are ignored, even while the descriptor is
// still open.
void LogState::write_file_locked(std::string_view line) {
  if (fd_ < 0 || closed_) return;
  // The sum is held at UINT64_MAX instead of wrapping, so an overflow can't look like a small
  // total under the cap.
  const std::uint64_t total = line.size() > UINT64_MAX - written_ ? UINT64_MAX : written_ + line.size();
  // Declared outside the branch because line may become a view of it and is read by the loop
  // below.
  std::string notice;
  // The line that would pass the cap is replaced by the notice. With a cap of 1000 and 990 bytes
  // written, a 20-byte line gives 1010, so the notice is the last thing written.
  if (total > cap_) {
    closed_ = true;
    notice = "log file reached " + std::to_string(cap_) + " bytes; later records go to standard error only\n";
    line = notice;
  } else {
    written_ = total;
  }
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd_);
      fd_ = -1;
      closed_ = true;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

// Runs under lock_ from start to end, so records from other threads wait and land after the held
// lines. On failure the held lines are dropped and closed_ keeps write_line from gathering more.
Result<std::string, std::string> LogState::open_file(const std::filesystem::path& folder) {
  const std::lock_guard<std::mutex> guard(lock_);
  auto fail = [&](int error) -> Result<std::string, std::string> {
    held_back_.clear();
    closed_ = true;
    return Err{folder.string() + ": " + system_text(error)};
  };
  if (const int e = make_folders(folder); e != 0) return fail(e);
  const std::filesystem::path current = folder / "quorvel.log";
  const std::filesystem::path previous = folder / "quorvel.1.log";
  const std::filesystem::path older = folder / "quorvel.2.log";
  // The older file moves first; the other way round, the current log would overwrite the previous
  // one before it was kept. ENOENT only means there was nothing to move, as on a first run.
  if (::rename(previous.c_str(), older.c_str()) != 0 && errno != ENOENT) return fail(errno);
  if (::rename(current.c_str(), previous.c_str()) != 0 && errno != ENOENT) return fail(errno);
  // O_NOFOLLOW refuses a symbolic link at this name. The mode given here is reduced by the umask
  // and ignored for an existing file, hence the fchmod that follows.
  const int fd = ::open(current.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(errno);
  ::fchmod(fd, 0600);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  written_ = 0;
  closed_ = false;
  // The count and flag were reset just above because these calls check both; held lines count
  // towards the cap like any others.
  for (const std::string& line : held_back_) write_file_locked(line);
  held_back_.clear();
  held_back_.shrink_to_fit();
  if (dropped_ != 0) {
    write_file_locked(std::to_string(dropped_) + " earlier log lines were dropped before the log file was opened\n");
    dropped_ = 0;
  }
  return current.string();
}

void LogState::disable_file() {
  const std::lock_guard<std::mutex> guard(lock_);
  held_back_.clear();
  held_back_.shrink_to_fit();
  // Makes write_line neither hold nor write further lines; a later open_file that succeeds clears
  // it again.
  closed_ = true;
}

// Only the call that builds the logger gets the pointer; later calls return null, and
// installed_logger is the way to reach it from then on.
LogState* init_logging() {
  static std::once_flag once;
  LogState* made = nullptr;
  std::call_once(once, [&] {
    // Built once and never freed: records may still come from other threads while the process ends.
    made = std::make_unique<LogState>(log_filter_from_environment(std::getenv(LOG_FILTER_VARIABLE))).release();
    if (tls_thread_name_size == 0) set_thread_name("main");
    detail::log_max_level.store(static_cast<std::uint8_t>(made->filter().max_level()), std::memory_order_relaxed);
    // Release pairs with the acquire in installed_logger: a thread that sees the pointer also sees
    // the finished LogState and the level stored before it.
    g_logger.store(made, std::memory_order_release);
  });
  return made;
}

LogState* installed_logger() { return g_logger.load(std::memory_order_acquire); }

bool log_enabled(std::string_view target, LogLevel level) {
  const LogState* state = installed_logger();
  return state != nullptr && state->enabled(target, level);
}

void write_log_record(LogLevel level, std::string_view target, std::string_view message) {
  if (LogState* state = installed_logger()) state->write_record(level, target, message);
}

Result<std::string, std::string> open_log_file(const std::filesystem::path& logs_folder) {
  LogState* state = installed_logger();
  if (state == nullptr) return Err{std::string("no logger is installed")};
  return state->open_file(logs_folder);
}

void disable_log_file() {
  if (LogState* state = installed_logger()) state->disable_file();
}

void internal_error_hook(std::string_view description) {
  std::string text = "internal error: ";
  text += description;
  // With no logger, or with errors filtered out for this target, the message goes straight to
  // standard error, so the filter can't silence it.
  if (log_enabled("quorvel", LogLevel::Error)) {
    write_log_record(LogLevel::Error, "quorvel", text);
  } else {
    const std::string line = "quorvel: " + escape_log_message(text) + "\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
  }
}

namespace {

std::string describe_current_exception() {
  // Null when std::terminate was called with no exception in flight. Otherwise rethrowing is what
  // gives access to the type and the message.
  const std::exception_ptr failure = std::current_exception();
  if (!failure) return "the program was stopped without a failure to report";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return std::string(typeid(e).name()) + ": " + e.what();
  } catch (...) {
    return "a failure of an unknown kind";
  }
}

[[noreturn]] void terminate_handler() {
  internal_error_hook(describe_current_exception());
  // A terminate handler must not return. _Exit ends the process without running static destructors
  // or atexit functions.
  std::_Exit(101);
}

}  // namespace

void install_internal_error_hook() { std::set_terminate(terminate_handler); }

// Exceptions thrown by work stop here: they are reported and turned into false, so the caller goes
// on instead of reaching the terminate handler.
bool run_reporting_failures(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (...) {
    internal_error_hook(describe_current_exception());
    return false;
  }
}

}  // namespace quorvel::core
