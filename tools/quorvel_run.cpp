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

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "engine/engine_records.hpp"
#include "engine/json.hpp"
#include "engine/open_workbook.hpp"

namespace {

using quorvel::engine::Json;

std::string error_line(const std::string& text) {
  Json out = Json::object();
  out["error"] = text;
  return quorvel::engine::compact_json_text(out);
}

std::string run_line(quorvel::engine::Engine& engine, const std::string& line) {
  Json request = Json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (request.is_discarded()) return error_line("not a JSON line");
  if (!request.is_object()) return error_line("a command line is an object with `id` and `params`");
  auto id = request.find("id");
  if (id == request.end() || !id->is_string()) return error_line("missing `id`");
  Json params;
  if (auto p = request.find("params"); p != request.end()) params = std::move(*p);
  auto result = quorvel::engine::run_command(engine, id->get<std::string>(), std::move(params));
  if (!result.ok()) return error_line(result.error().text());
  return quorvel::engine::compact_json_text(*result);
}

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

// Whether the run must free what it made before it exits: under the address or leak sanitizer, whose
// report at exit is a test.
constexpr bool tears_down_at_exit() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "Usage: quorvel-run [SCRIPT]\n");
    return 2;
  }
  std::ifstream file;
  if (argc == 2) {
    file.open(argv[1]);
    if (!file) {
      std::fprintf(stderr, "quorvel-run: cannot read %s\n", argv[1]);
      return 1;
    }
  }
  std::istream& in = argc == 2 ? static_cast<std::istream&>(file) : std::cin;
  try {
    // The engine lives on the heap so that the end of the run can leave it standing: taking down a
    // workbook of a million formulas, node by node, costs as much as a second for nothing the process
    // keeps. Sanitizer builds take it down, so their leak check sees what a session would free.
    auto engine = std::make_unique<quorvel::engine::Engine>();
    quorvel::engine::open_blank_book(*engine);
    for (std::string line; std::getline(in, line);) {
      if (blank(line)) continue;
      std::cout << run_line(*engine, line) << '\n' << effect_lines(*engine);
    }
    std::cout.flush();
    if (!tears_down_at_exit()) {
      std::fflush(nullptr);
      std::_Exit(0);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "internal error: %s\n", e.what());
    return 1;
  }
  return 0;
}
