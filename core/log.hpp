#pragma once
// The process-wide logger. A record has a level, a target (a module path such as "quorvel::print")
// and a message. Records that pass the filter (QUORVEL_LOG, default "warn,quorvel*=info") go to
// standard error at once and to quorvel.log in the profile's logs folder; lines logged before that
// file is open are held back (up to 512) and written when it opens.
//
//   QUORVEL_LOG_INFO("quorvel::print", "spooled " + receipt);
//
// The macros test the process-wide maximum level first, so a record above it costs one comparison
// and its message is never built.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quorvel::core {

enum class LogLevel : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

inline constexpr const char* LOG_FILTER_VARIABLE = "QUORVEL_LOG";
inline constexpr std::string_view DEFAULT_LOG_FILTER = "warn,quorvel*=info";
inline constexpr std::uint64_t LOG_FILE_CAP = 16'777'216;
inline constexpr std::size_t HELD_BACK_LIMIT = 512;

struct LogDirective {
  std::string pattern;  // a pattern ending in "*" matches every target that begins with the rest
  LogLevel level = LogLevel::Trace;
  friend bool operator==(const LogDirective&, const LogDirective&) = default;
};

struct LogFilter {
  LogLevel default_level = LogLevel::Error;
  std::vector<LogDirective> directives;  // in the order written

  // The level that decides for the target: the longest matching pattern's ("*" counted), the
  // later of equally long ones, else the default level.
  LogLevel level_for(std::string_view target) const;
  bool allows(std::string_view target, LogLevel level) const {
    return level != LogLevel::Off && static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(level_for(target));
  }
  LogLevel max_level() const;
};

// "off", "error", "warn", "info", "debug" or "trace" in any case.
std::optional<LogLevel> parse_level_word(std::string_view word);
// "ERROR", "WARN", "INFO", "DEBUG", "TRACE" ("OFF" for Off).
std::string_view level_name(LogLevel level);
// Pieces split at ",", trimmed; bad pieces skipped silently. A text that is blank gives the default
// filter text's filter.
LogFilter parse_log_filter(std::string_view text);

// The filter of the QUORVEL_LOG value given (null when unset): the default text when it is unset,
// blank or not valid UTF-8.
LogFilter log_filter_from_environment(const char* value);

// YYYY-MM-DDTHH:MM:SS.mmmZ in UTC; a time before 1970 gives 1970-01-01T00:00:00.000Z.
std::string format_log_time(std::int64_t unix_milliseconds);
// The message as it goes into a line: one trailing newline dropped; every other control character
// written as an escape (\n, \r, \t, \x1b), so a message can never start a line of its own.
std::string escape_log_message(std::string_view message);
// time, the level padded to five, "[thread]", target, ": ", message, "\n".
std::string format_log_line(std::int64_t unix_milliseconds, LogLevel level, std::string_view thread,
                            std::string_view target, std::string_view message);

// The name the logger shows for the calling thread: the one given to set_thread_name, "main" for
// the thread that installed the logger, else "?". The full name is kept; the system's copy (for
// tools such as top) is cut to the 15 bytes Linux allows.
void set_thread_name(std::string_view name);
std::string_view thread_name();

// One logger's state. The process has one, made by init_logging; tests make their own.
class LogState {
 public:
  explicit LogState(LogFilter filter, bool echo = true, std::uint64_t cap = LOG_FILE_CAP);
  LogState(const LogState&) = delete;
  LogState& operator=(const LogState&) = delete;
  ~LogState();

  const LogFilter& filter() const { return filter_; }
  bool enabled(std::string_view target, LogLevel level) const { return filter_.allows(target, level); }
  // Formats and writes the record when the filter lets it through.
  void write_record(LogLevel level, std::string_view target, std::string_view message);
  // A finished line: to standard error, then to the file or the held-back list.
  void write_line(std::string_view line);
  // Creates the folder (0700), rotates quorvel.log to .1 and .1 to .2, opens a new quorvel.log (0600),
  // writes the held-back lines. The path of the file, or "{folder}: {system text}".
  Result<std::string, std::string> open_file(const std::filesystem::path& logs_folder);
  // No file this run: the held-back lines are dropped.
  void disable_file();

 private:
  void write_file_locked(std::string_view line);

  LogFilter filter_;
  bool echo_;
  std::uint64_t cap_;
  std::mutex lock_;
  int fd_ = -1;
  std::vector<std::string> held_back_;
  std::uint64_t dropped_ = 0;
  std::uint64_t written_ = 0;
  bool closed_ = false;
};

namespace detail {
// The highest level any directive or the default lets through; 0 until a logger is installed.
inline std::atomic<std::uint8_t> log_max_level{0};
}  // namespace detail

inline bool log_level_active(LogLevel level) {
  return static_cast<std::uint8_t>(level) <= detail::log_max_level.load(std::memory_order_relaxed);
}

// Installs the process's logger with the filter of QUORVEL_LOG (the calling thread becomes "main").
// Null when a logger was installed already: the new filter is dropped.
LogState* init_logging();
// The installed logger, or null.
LogState* installed_logger();
bool log_enabled(std::string_view target, LogLevel level);
void write_log_record(LogLevel level, std::string_view target, std::string_view message);
Result<std::string, std::string> open_log_file(const std::filesystem::path& logs_folder);
void disable_log_file();

// Reports an unexpected failure: "internal error: " + description as an error record of target
// "quorvel", or on standard error when no logger would take it.
void internal_error_hook(std::string_view description);
// Makes internal_error_hook the handler of failures that escape a thread (std::terminate); the
// process then ends with status 101.
void install_internal_error_hook();
// Runs the work, catching everything it throws: a failure is reported through internal_error_hook
// and the result is false. Every worker thread runs its body through this.
bool run_reporting_failures(const std::function<void()>& work);

}  // namespace quorvel::core

#define QUORVEL_LOG_AT(level, target, message)                                                      \
  do {                                                                                              \
    if (::quorvel::core::log_level_active(level) && ::quorvel::core::log_enabled((target), (level))) \
      ::quorvel::core::write_log_record((level), (target), (message));                              \
  } while (0)
#define QUORVEL_LOG_ERROR(target, message) QUORVEL_LOG_AT(::quorvel::core::LogLevel::Error, target, message)
#define QUORVEL_LOG_WARN(target, message) QUORVEL_LOG_AT(::quorvel::core::LogLevel::Warn, target, message)
#define QUORVEL_LOG_INFO(target, message) QUORVEL_LOG_AT(::quorvel::core::LogLevel::Info, target, message)
#define QUORVEL_LOG_DEBUG(target, message) QUORVEL_LOG_AT(::quorvel::core::LogLevel::Debug, target, message)
#define QUORVEL_LOG_TRACE(target, message) QUORVEL_LOG_AT(::quorvel::core::LogLevel::Trace, target, message)
