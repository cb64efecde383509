// quorvel-run: runs a script of commands through the command engine without a screen.
//
// Usage: quorvel-run [SCRIPT]
// Reads one JSON object per line, {"id": "<command id>", "params": {...}}, from SCRIPT or standard
// input, runs each through the dispatcher on one engine (started with a blank workbook "Book1" of one
// sheet "Sheet1") and prints one JSON line per command: the command's result, or {"error": "<text>"}.
// Each effect the command left for the window follows its line as a line of its own, in the order
// queued: {"effect": "dialog", "name": ..., "args": {...}}, {"effect": "openLink", "address": ...},
// {"effect": "message", "text": ...} or {"effect": "beginEdit", "text": ... or null}.
// Blank lines are skipped. A line that is not such an object is answered with an error line too.
// An interrupt (SIGINT, Ctrl+C) while a script runs (`automate.runScript`) stops it after its current
// step, as the window's Cancel does: its line reports where it stopped. A second interrupt, or one at
// any other time, ends the runner as usual.
// Saves write icon objects as the pictures the window draws of them, as the program's saves do.
// Passwords given in the lines (members whose key is a password key) never stay in the runner's
// memory: the input is read into a buffer that is overwritten as it is used, each password is lifted
// out of its line before the JSON reader sees the line, and every copy is overwritten once the
// command has run, as the engine overwrites the key material.
//
//        quorvel-run --read-xls FILE | --read-xlsb FILE
// Reads the file with the .xls or the .xlsb reader alone (no open path, no package check; for tests)
// and prints one JSON object: {"workbook": <the workbook's JSON form>, "notices": [...]}, or
// {"error": "<the error's display text>"} with exit status 1.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include "core/process_exit.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"
#include "engine/scrub.hpp"
#include "model/workbook_json.hpp"
#include "ui/icons/icon_picture.hpp"
#include "xlsx/xls/entry.hpp"
#include "xlsx/writer.hpp"
#include "xlsx/xlsb_read.hpp"

namespace {

using quorvel::engine::Json;

std::string error_line(const std::string& text) {
  Json out = Json::object();
  out["error"] = text;
  return quorvel::engine::compact_json_text(out);
}

void wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
}

// The end of the JSON string that opens at `open` (the index just past its closing quote), or npos.
std::size_t string_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text of a JSON string token (quotes included), escapes resolved; none when an escape is not
// one JSON allows. `out` is reserved beforehand, so it never moves its bytes.
bool decode_json_string(std::string_view token, std::string& out) {
  out.clear();
  out.reserve(token.size());
  const std::size_t end = token.size() - 1;
  for (std::size_t i = 1; i < end; ++i) {
    const char c = token[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= end) return false;
    switch (token[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto unit = [&](std::size_t at) -> int {
          if (at + 4 > end) return -1;
          int v = 0;
          for (std::size_t k = at; k < at + 4; ++k) {
            const int d = hex_digit(token[k]);
            if (d < 0) return -1;
            v = v * 16 + d;
          }
          return v;
        };
        const int first = unit(i + 1);
        if (first < 0) return false;
        i += 4;
        std::uint32_t cp = static_cast<std::uint32_t>(first);
        if (cp >= 0xD800 && cp < 0xDC00) {
          if (i + 2 >= end || token[i + 1] != '\\' || token[i + 2] != 'u') return false;
          const int second = unit(i + 3);
          if (second < 0xDC00 || second >= 0xE000) return false;
          cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
          i += 6;
        } else if (cp >= 0xDC00 && cp < 0xE000) {
          return false;
        }
        append_utf8(out, cp);
        break;
      }
      default: return false;
    }
  }
  return true;
}

// The passwords of one line, lifted out of it: the line the JSON reader gets instead holds the
// mark "\u0001" followed by the password's number in the place of each.
struct LiftedPasswords {
  std::string line;
  std::vector<std::string> passwords;
  LiftedPasswords() = default;
  LiftedPasswords(const LiftedPasswords&) = delete;
  LiftedPasswords& operator=(const LiftedPasswords&) = delete;
  ~LiftedPasswords() {
    for (std::string& p : passwords) wipe(p);
  }
};

constexpr char PASSWORD_MARK = '\x01';

// Every string member whose key is a password key, at any depth. Text that is not well-formed JSON
// is left as it stands (the reader refuses it with the text it gives for such a line).
void lift_passwords(std::string_view text, LiftedPasswords& lifted) {
  lifted.line.reserve(text.size());
  std::size_t copied = 0;
  std::string key;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '"') {
      ++i;
      continue;
    }
    const std::size_t key_end = string_end(text, i);
    if (key_end == std::string_view::npos) break;
    std::size_t colon = key_end;
    while (colon < text.size() && (text[colon] == ' ' || text[colon] == '\t' || text[colon] == '\r')) ++colon;
    if (colon >= text.size() || text[colon] != ':' || !decode_json_string(text.substr(i, key_end - i), key) ||
        !quorvel::engine::is_password_key(key)) {
      i = key_end;
      continue;
    }
    std::size_t value = colon + 1;
    while (value < text.size() && (text[value] == ' ' || text[value] == '\t' || text[value] == '\r')) ++value;
    if (value >= text.size() || text[value] != '"') {
      i = value;
      continue;
    }
    const std::size_t value_end = string_end(text, value);
    if (value_end == std::string_view::npos) break;
    std::string& password = lifted.passwords.emplace_back();
    if (!decode_json_string(text.substr(value, value_end - value), password)) {
      wipe(password);
      lifted.passwords.pop_back();
      i = value_end;
      continue;
    }
    lifted.line.append(text.substr(copied, value - copied));
    lifted.line += "\"\\u0001";
    lifted.line += std::to_string(lifted.passwords.size() - 1);
    lifted.line += '"';
    copied = value_end;
    i = value_end;
  }
  lifted.line.append(text.substr(copied));
}

// Puts each lifted password back in the place of its mark, in the parsed request.
void restore_passwords(Json& value, std::vector<std::string>& passwords) {
  std::vector<Json*> pending{&value};
  while (!pending.empty()) {
    Json& at = *pending.back();
    pending.pop_back();
    if (at.is_array()) {
      for (Json& item : at) pending.push_back(&item);
    } else if (at.is_object()) {
      for (auto it = at.begin(); it != at.end(); ++it) {
        if (quorvel::engine::is_password_key(it.key()) && it->is_string()) {
          std::string& text = it->get_ref<std::string&>();
          if (text.size() < 2 || text[0] != PASSWORD_MARK) continue;
          const std::size_t n = std::strtoul(text.c_str() + 1, nullptr, 10);
          if (n >= passwords.size()) continue;
          // Assigned into room reserved beforehand, so the text is copied once, into the request.
          text.clear();
          text.reserve(passwords[n].size());
          text.append(passwords[n]);
        } else {
          pending.push_back(&*it);
        }
      }
    }
  }
}

// The engine whose running command an interrupt goes to, while one runs.
std::atomic<quorvel::engine::Engine*> interrupted_engine{nullptr};

extern "C" void on_interrupt(int signal) {
  quorvel::engine::Engine* engine = interrupted_engine.exchange(nullptr);
  if (engine == nullptr) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  engine->script_cancel.request();
}

// While it lives, an interrupt asks the engine's running script to stop.
struct InterruptStopsScripts {
  explicit InterruptStopsScripts(quorvel::engine::Engine& engine) { interrupted_engine = &engine; }
  ~InterruptStopsScripts() { interrupted_engine = nullptr; }
  InterruptStopsScripts(const InterruptStopsScripts&) = delete;
  InterruptStopsScripts& operator=(const InterruptStopsScripts&) = delete;
};

std::string run_line(quorvel::engine::Engine& engine, std::string& line) {
  LiftedPasswords lifted;
  lift_passwords(line, lifted);
  wipe(line);
  Json request = Json::parse(lifted.line, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded()) return error_line("not a JSON line");
  if (!request.is_object()) return error_line("a command line is an object with `id` and `params`");
  auto id = request.find("id");
  if (id == request.end() || !id->is_string()) return error_line("missing `id`");
  Json params;
  if (auto p = request.find("params"); p != request.end()) params = std::move(*p);
  restore_passwords(params, lifted.passwords);
  quorvel::engine::wipe_password_members(request);  // a password beside `params` is wiped too
  std::optional<quorvel::engine::CommandResult> run;
  {
    std::optional<InterruptStopsScripts> interrupts;
    if (*id == "automate.runScript") interrupts.emplace(engine);
    run.emplace(quorvel::engine::run_command(engine, id->get<std::string>(), std::move(params)));
  }
  quorvel::engine::CommandResult& result = *run;
  if (!result.ok()) return error_line(result.error().text());
  return quorvel::engine::compact_json_text(*result);
}

// The lines of a file descriptor, read into a buffer that is overwritten as soon as a line is taken
// from it (and before it is let go when it grows), so no input stays behind in memory.
class WipingLineReader {
 public:
  explicit WipingLineReader(int fd) : fd_(fd), buffer_(1 << 16) {}
  WipingLineReader(const WipingLineReader&) = delete;
  WipingLineReader& operator=(const WipingLineReader&) = delete;
  ~WipingLineReader() { OPENSSL_cleanse(buffer_.data(), buffer_.size()); }

  // Whether a whole line is waiting in the buffer (the next call reads nothing).
  bool has_line() const {
    return std::find(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                     buffer_.begin() + static_cast<std::ptrdiff_t>(end_), '\n') !=
           buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
  }

  // The next line without its newline; false at the end of the input.
  bool next(std::string& line) {
    for (;;) {
      const auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(begin_);
      const auto last = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
      if (const auto newline = std::find(first, last, '\n'); newline != last) {
        take(line, static_cast<std::size_t>(newline - buffer_.begin()), 1);
        return true;
      }
      if (eof_) {
        if (begin_ == end_) return false;
        take(line, end_, 0);
        return true;
      }
      fill();
    }
  }

 private:
  void take(std::string& line, std::size_t stop, std::size_t skip) {
    wipe(line);
    line.clear();
    if (line.capacity() < stop - begin_) {
      std::string room;
      room.reserve(stop - begin_);
      line.swap(room);  // the old room held a line already overwritten
    }
    line.append(buffer_.data() + begin_, stop - begin_);
    OPENSSL_cleanse(buffer_.data() + begin_, stop + skip - begin_);
    begin_ = stop + skip;
  }

  void fill() {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      OPENSSL_cleanse(buffer_.data() + end_, begin_);
      begin_ = 0;
    }
    if (end_ == buffer_.size()) {
      std::vector<char> larger(buffer_.size() * 2);
      std::memcpy(larger.data(), buffer_.data(), end_);
      OPENSSL_cleanse(buffer_.data(), buffer_.size());
      buffer_.swap(larger);
    }
    const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0 && errno == EINTR) return;
    if (n <= 0) {
      eof_ = true;
      return;
    }
    end_ += static_cast<std::size_t>(n);
  }

  int fd_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

// The effects the command queued, one line each, taken out of the queue as the window would.
std::string effect_lines(quorvel::engine::Engine& engine) {
  using quorvel::engine::UiEffect;
  std::string out;
  for (const UiEffect& e : engine.ui_effects) {
    Json line = Json::object();
    switch (e.kind) {
      case UiEffect::Kind::OpenDialog:
        line["effect"] = "dialog";
        line["name"] = e.name;
        line["args"] = e.args;
        break;
      case UiEffect::Kind::OpenLink:
        line["effect"] = "openLink";
        line["address"] = e.text;
        break;
      case UiEffect::Kind::Message:
        line["effect"] = "message";
        line["text"] = e.text;
        break;
      case UiEffect::Kind::BeginEdit:
        line["effect"] = "beginEdit";
        line["text"] = e.edit_text ? Json(*e.edit_text) : Json(nullptr);
        break;
    }
    out += quorvel::engine::compact_json_text(line);
    out += '\n';
  }
  engine.ui_effects.clear();
  return out;
}

// The workbook a binary reader makes of the file, as one JSON line.
int read_binary_workbook(const std::string& mode, const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "quorvel-run: cannot read %s\n", path);
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  quorvel::model::Workbook workbook;
  std::vector<std::string> notices;
  std::optional<quorvel::xlsx::FileError> failure;
  if (mode == "--read-xls") {
    auto read = quorvel::xlsx::read_xls(bytes);
    if (read) {
      workbook = std::move(read->workbook);
      notices = read->warnings.entries();
    } else {
      failure = std::move(read.error());
    }
  } else {
    auto read = quorvel::xlsx::read_xlsb(std::string_view(bytes));
    if (read) {
      workbook = std::move(read->workbook);
      notices = read->warnings.entries();
    } else {
      failure = std::move(read.error());
    }
  }
  if (failure) {
    std::cout << error_line(quorvel::xlsx::file_error_text(*failure)) << '\n';
    return 1;
  }
  auto text = quorvel::model::write_workbook_json(workbook);
  if (!text) {
    std::cout << error_line(text.error()) << '\n';
    return 1;
  }
  Json out = Json::object();
  out["workbook"] = Json::parse(*text);
  out["notices"] = notices;
  std::cout << quorvel::engine::compact_json_text(out) << '\n';
  return 0;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::string(argv[1]) == "--read-xls" || std::string(argv[1]) == "--read-xlsb")) {
    try {
      return read_binary_workbook(argv[1], argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "internal error: %s\n", e.what());
      return 1;
    }
  }
  if (argc > 2) {
    std::fprintf(stderr, "Usage: quorvel-run [SCRIPT] | --read-xls FILE | --read-xlsb FILE\n");
    return 2;
  }
  // Saves write icon objects as the pictures the window draws of them, as the program's do.
  quorvel::xlsx::set_icon_picture_maker(&quorvel::ui::icons::icon_picture_png);
  int fd = STDIN_FILENO;
  if (argc == 2) {
    fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "quorvel-run: cannot read %s\n", argv[1]);
      return 1;
    }
  }
  try {
    // The engine lives on the heap so that the end of the run can leave it standing: taking down a
    // workbook of a million formulas, node by node, costs as much as a second for nothing the process
    // keeps. Sanitizer builds take it down, so their leak check sees what a session would free.
    auto engine = std::make_unique<quorvel::engine::Engine>();
    quorvel::engine::open_blank_book(*engine);
    std::signal(SIGINT, on_interrupt);
    WipingLineReader reader(fd);
    std::string line;
    while (reader.next(line)) {
      if (blank(line)) continue;
      std::cout << run_line(*engine, line) << '\n' << effect_lines(*engine);
      // The answers go out before the runner waits for more input, so a caller can read them.
      if (!reader.has_line()) std::cout.flush();
    }
    wipe(line);
    std::cout.flush();
    // Ends the run with its answers written, leaving the engine standing and the pages to the helper.
    if (!quorvel::core::frees_memory_at_exit()) quorvel::core::exit_leaving_memory(0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "internal error: %s\n", e.what());
    return 1;
  }
  return 0;
}
