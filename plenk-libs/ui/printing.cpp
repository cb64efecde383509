/*
 * Turns a print job into one run of /bin/sh, and the child's output back into a result. print_pdf
 * writes the PDF to a temporary file, describes the job in PLENK_PRINT_* variables and runs the
 * print script; list_printers runs the discovery script and parses its lines. Both go through
 * run_script, which reads the process-wide hooks, where a test can swap the script or the time
 * limit. The variable names, the duplex and scaling words and the discovery line format are shared
 * between shell text and C++, so both sides have to change together.
 */
#include "plenk-libs/ui/printing.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/text.hpp"
#include "plenk-libs/ui/child_process.hpp"

// POSIX leaves this declaration to the program; clean_environment walks the array up to its null
// entry.
extern char** environ;

namespace quorvel::plenk {

namespace {

// Hands the PDF named by PLENK_PRINT_FILE to lp on its standard input. Every expansion is quoted
// and nothing is evaluated, so a printer name or title holding quotes, spaces or "$(...)" reaches
// lp as one argument and runs nothing.
constexpr std::string_view PRINT_SCRIPT = R"SH(set -u
file=${PLENK_PRINT_FILE:-}
if [ -z "$file" ]; then
  printf '%s\n' 'no print file was given' >&2
  exit 2
fi
copies=${PLENK_PRINT_COPIES:-1}
case $copies in
  ''|*[!0-9]*) copies=1 ;;
esac
while :; do
  case $copies in
    0?*) copies=${copies#0} ;;
    *) break ;;
  esac
done
if [ "${#copies}" -gt 5 ]; then
  copies=32767
elif [ "$copies" -lt 1 ]; then
  copies=1
elif [ "$copies" -gt 32767 ]; then
  copies=32767
fi
set -- -n "$copies"
if [ "${PLENK_PRINT_COLLATE:-0}" = 1 ]; then
  set -- "$@" -o collate=true
else
  set -- "$@" -o collate=false
fi
case ${PLENK_PRINT_DUPLEX:-} in
  '') ;;
  long-edge) set -- "$@" -o sides=two-sided-long-edge ;;
  short-edge) set -- "$@" -o sides=two-sided-short-edge ;;
  *) set -- "$@" -o sides=one-sided ;;
esac
case ${PLENK_PRINT_SCALING:-} in
  shrink-to-fit) set -- "$@" -o print-scaling=auto-fit ;;
  *) set -- "$@" -o print-scaling=none ;;
esac
if [ "${PLENK_PRINT_GRAYSCALE:-0}" = 1 ]; then
  set -- "$@" -o print-color-mode=monochrome
fi
set -- "$@" -t "${PLENK_PRINT_TITLE:-}"
if [ -n "${PLENK_PRINT_PRINTER:-}" ]; then
  LPDEST=$PLENK_PRINT_PRINTER
  export LPDEST
else
  unset LPDEST
fi
if [ "${PLENK_PRINT_DRYRUN:-}" = 1 ]; then
  printf 'LPDEST=%s\n' "${LPDEST:-}"
  for argument in "$@"; do
    printf '%s\n' "$argument"
  done
  exit 0
fi
exec /usr/bin/lp "$@" < "$file"
)SH";

// One line per destination: "*" for the default one, the name, a tab, "2" when its options offer
// two-sided printing, else "1".
constexpr std::string_view DISCOVERY_SCRIPT = R"SH(set -u
default=$(/usr/bin/lpstat -d 2>/dev/null) || default=
case $default in
  'system default destination: '*) default=${default#system default destination: } ;;
  *) default= ;;
esac
names=$(/usr/bin/lpstat -e 2>/dev/null) || exit 1
printf '%s\n' "$names" | while IFS= read -r name; do
  [ -n "$name" ] || continue
  sides=1
  if /usr/bin/lpoptions -p "$name" -l 2>/dev/null | grep -Eq '^(Duplex|sides)/[^:]*:.*(Duplex(No)?Tumble|two-sided)'; then
    sides=2
  fi
  if [ "$name" = "$default" ]; then
    printf '*%s\t%s\n' "$name" "$sides"
  else
    printf '%s\t%s\n' "$name" "$sides"
  fi
done
)SH";

// Relies on the GNU strerror_r, which returns the text and may leave the buffer untouched, so the
// returned pointer is read and not the buffer. The POSIX variant returns an int and would not
// compile here.
std::string printing_system_text(int error) {
  char buffer[256];
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : "error " + std::to_string(error);
}

// Invalid sequences as U+FFFD, white space trimmed at both ends.
std::string decoded_trimmed(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  // The loop header has no increment: decode_utf8 has to move i past the bytes it consumed.
  for (std::size_t i = 0; i < bytes.size();) core::append_utf8(text, core::decode_utf8(bytes, i));
  return std::string(core::trim_white_space(text));
}

// A relative or empty TMPDIR is passed over, so the file's path never depends on the working
// directory.
std::string temporary_folder() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && dir[0] == '/') return dir;
  return "/tmp";
}

std::string quoted_path(std::string_view path) {
  std::string out = "\"";
  for (const char c : path) {
    // Doubled so that a backslash in the path reads as an escaped one: a\b is shown as "a\\b".
    if (c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

ChildResult run_script(std::string_view script, std::vector<std::string> variables) {
  const detail::PrintHooks& hooks = detail::print_hooks();
  ChildRun run;
  // With sh -c the argument after the script becomes $0, so "plenk-print" is the name the shell
  // puts in its own messages, and "$@" starts out empty for the script to fill.
  run.argv = {"/bin/sh", "-c", std::string(hooks.script ? std::string_view(*hooks.script) : script), "plenk-print"};
  run.environment = clean_environment(variables);
  run.time_limit_seconds = hooks.time_limit_seconds;
  return run_child(run);
}

// The words match the case patterns on PLENK_PRINT_DUPLEX in the print script. "off" has no
// pattern of its own and lands in the catch-all, which gives sides=one-sided; the empty word adds
// no sides option, leaving the choice to the printer's settings.
std::string_view duplex_value(Duplex d) {
  switch (d) {
    case Duplex::Off: return "off";
    case Duplex::LongEdge: return "long-edge";
    case Duplex::ShortEdge: return "short-edge";
    case Duplex::PrinterDefault: return "";
  }
  return "";
}

}  // namespace

namespace detail {
// One instance for the whole process, built on first use. Access takes no lock, so change the
// hooks only while no other thread is printing or listing.
PrintHooks& print_hooks() {
  static PrintHooks hooks;
  return hooks;
}
}  // namespace detail

std::string_view print_script() { return PRINT_SCRIPT; }
std::string_view discovery_script() { return DISCOVERY_SCRIPT; }

std::vector<std::string> clean_environment(const std::vector<std::string>& extra) {
  // LC_ALL=C is needed by the discovery script, which recognises the default printer by lpstat's
  // English text "system default destination: ".
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry = *e;
    // The "=" makes HOME and TMPDIR match as whole names, so HOMEPAGE=x stays out, while CUPS_ is
    // a bare prefix that lets through every variable starting with it. An inherited PLENK_PRINT_*
    // variable is not copied.
    if (entry.starts_with("HOME=") || entry.starts_with("TMPDIR=") || entry.starts_with("CUPS_")) {
      env.emplace_back(entry);
    }
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

PrinterInfo parse_printer_line(std::string_view line) {
  PrinterInfo info;
  std::string_view name = line;
  const std::size_t tab = line.find('\t');
  // The text after the first tab must be exactly "1" or "2". Otherwise the tab and what follows
  // stay in the name and the capability stays Unknown.
  if (tab != std::string_view::npos && line.substr(tab + 1) == "2") {
    info.duplex_capable = DuplexCapable::Yes;
    name = line.substr(0, tab);
  } else if (tab != std::string_view::npos && line.substr(tab + 1) == "1") {
    info.duplex_capable = DuplexCapable::No;
    name = line.substr(0, tab);
  }
  // Only one star is taken off, so "**a" gives a default printer named "*a".
  if (name.starts_with('*')) {
    info.is_default = true;
    name.remove_prefix(1);
  }
  info.name = std::string(name);
  return info;
}

std::vector<PrinterInfo> parse_printer_lines(std::string_view output) {
  std::vector<PrinterInfo> printers;
  bool have_default = false;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    // Without a further newline, end is npos and substr takes all the rest, so an unterminated
    // last line still counts.
    std::string_view line = output.substr(0, end);
    output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
    // Has to come before parsing: "2\r" would not equal "2" and the tail would end up in the name.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    PrinterInfo info = parse_printer_line(line);
    if (info.is_default && have_default) info.is_default = false;
    have_default = have_default || info.is_default;
    printers.push_back(std::move(info));
  }
  return printers;
}

core::Result<std::string, std::string> print_pdf(std::string_view pdf, const PrintJob& job) {
  std::string path = temporary_folder() + "/plenk-print-XXXXXX.pdf";
  // The 4 is the length of ".pdf". mkstemps replaces the six X in front of it inside path itself,
  // so from here on path is the real file's name.
  const int fd = ::mkstemps(path.data(), 4);  // 0600, created exclusively
  if (fd < 0) {
    return core::Err{"the print job could not be written: " + printing_system_text(errno) + " at path " + quoted_path(path)};
  }
  // The file goes when this returns, whatever the outcome.
  struct Remove {
    std::string path;
    ~Remove() { ::unlink(path.c_str()); }
  } remove{path};
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from done. An empty PDF skips it
  // and leaves an empty file.
  while (done < pdf.size()) {
    const ssize_t n = ::write(fd, pdf.data() + done, pdf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close can overwrite it. A write of zero bytes sets no errno, so EIO
      // stands in.
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      return core::Err{"the print job could not be written: " + printing_system_text(error) + " at path " + quoted_path(path)};
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so this is checked before the script
  // gets the file.
  if (::close(fd) != 0) {
    return core::Err{"the print job could not be written: " + printing_system_text(errno) + " at path " + quoted_path(path)};
  }

  // Copies go out as given; the script raises 0 to 1 and caps the number at 32767. With no printer
  // the value is empty, and the script then unsets LPDEST so that lp picks the default.
  std::vector<std::string> variables = {
      "PLENK_PRINT_FILE=" + path,
      "PLENK_PRINT_PRINTER=" + job.printer.value_or(""),
      "PLENK_PRINT_COPIES=" + std::to_string(job.copies),
      std::string("PLENK_PRINT_COLLATE=") + (job.collate ? "1" : "0"),
      "PLENK_PRINT_DUPLEX=" + std::string(duplex_value(job.duplex)),
      std::string("PLENK_PRINT_SCALING=") + (job.scaling == Scaling::Exact ? "exact" : "shrink-to-fit"),
      std::string("PLENK_PRINT_GRAYSCALE=") + (job.grayscale ? "1" : "0"),
      "PLENK_PRINT_TITLE=" + job.title,
  };
  if (detail::print_hooks().dry_run) variables.emplace_back("PLENK_PRINT_DRYRUN=1");
  const ChildResult run = run_script(PRINT_SCRIPT, std::move(variables));
  // Tested first, because the exit status and output mean nothing for a child that could not be
  // run or waited for.
  if (!run.started || !run.failure.empty()) return core::Err{"the print spooler is not available: " + run.failure};
  if (run.timed_out) {
    return core::Err{"the print spooler did not answer in " + std::to_string(detail::print_hooks().time_limit_seconds) +
                     " s"};
  }
  std::string out = decoded_trimmed(run.out);
  if (run.exit_status == 0) return out;
  // Any other status, including the -1 of a child ended by a signal, is a failure. Its text is
  // standard error, else standard output, else a fixed sentence, so the caller never gets an empty
  // message.
  std::string err = decoded_trimmed(run.err);
  if (!err.empty()) return core::Err{std::move(err)};
  if (!out.empty()) return core::Err{std::move(out)};
  return core::Err{std::string("the print job was refused")};
}

std::vector<PrinterInfo> list_printers() {
  const ChildResult run = run_script(DISCOVERY_SCRIPT, {});
  // A list cut short by the time limit is dropped whole, not returned in part. The script exits
  // with 1 when lpstat -e fails.
  if (!run.started || run.timed_out || run.exit_status != 0) return {};
  std::string text;
  // Decoded without trimming, unlike the print output, because spaces at the edge of a line may
  // belong to a printer's name.
  for (std::size_t i = 0; i < run.out.size();) core::append_utf8(text, core::decode_utf8(run.out, i));
  return parse_printer_lines(text);
}

}  // namespace quorvel::plenk
