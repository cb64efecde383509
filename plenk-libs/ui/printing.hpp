#pragma once
// The print runner: hands a print-ready PDF to the system's print spooler (CUPS `lp`) and lists the
// printers (`lpstat`, `lpoptions`). Both run a fixed POSIX sh script with an argument vector and a
// clean environment; the job reaches the script only through the PLENK_PRINT_* variables and a
// temporary file, so no printer name, title or path is ever on a command line. Both block until
// the child ends and are called only from worker threads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quorvel::plenk {

enum class Duplex : std::uint8_t { Off, LongEdge, ShortEdge, PrinterDefault };
enum class Scaling : std::uint8_t { Exact, ShrinkToFit };
enum class DuplexCapable : std::uint8_t { Yes, No, Unknown };

struct PrintJob {
  std::string title;
  std::optional<std::string> printer;  // none: the system's default printer
  std::uint32_t copies = 1;
  bool collate = true;
  Duplex duplex = Duplex::PrinterDefault;
  Scaling scaling = Scaling::ShrinkToFit;
  bool grayscale = false;
};

struct PrinterInfo {
  std::string name;
  bool is_default = false;
  DuplexCapable duplex_capable = DuplexCapable::Unknown;
  friend bool operator==(const PrinterInfo&, const PrinterInfo&) = default;
};

// The receipt (lp's trimmed output, "request id is ..."), or the failure text.
core::Result<std::string, std::string> print_pdf(std::string_view pdf, const PrintJob& job);
// The printers in the order the spooler lists them; empty on any failure.
std::vector<PrinterInfo> list_printers();

// One discovery line: "*" marks the default, then the name, a tab and "2" (two-sided) or "1".
PrinterInfo parse_printer_line(std::string_view line);
// The discovery output as records: lines split at "\n", one "\r" dropped, empty lines skipped, only
// the first record marked default keeps the mark.
std::vector<PrinterInfo> parse_printer_lines(std::string_view output);

// The fixed scripts that the runner passes to /bin/sh.
std::string_view print_script();
std::string_view discovery_script();

// The variables of the child's environment: PATH, LC_ALL, HOME, TMPDIR and the CUPS client
// variables of the program's environment, then `extra` (NAME=value each).
std::vector<std::string> clean_environment(const std::vector<std::string>& extra);

// A time limit on the spooler: a child still running after it is stopped.
inline constexpr int SPOOLER_TIME_LIMIT_SECONDS = 120;

namespace detail {
// Test seams, empty in normal use.
struct PrintHooks {
  bool dry_run = false;              // PLENK_PRINT_DRYRUN=1: the script prints lp's arguments
  std::optional<std::string> script; // runs instead of the print or discovery script
  int time_limit_seconds = SPOOLER_TIME_LIMIT_SECONDS;
};
PrintHooks& print_hooks();
}  // namespace detail

}  // namespace quorvel::plenk
