// quorvel-ui-run: runs the real window with an in-process control channel, for tests.
//
// Usage: quorvel-ui-run SCRIPT [ARGUMENT...]
// Starts the program as OmbriskLocal would with the ARGUMENTs, then sends each line of SCRIPT, a
// JSON object {"method": "...", "params": {...}}, as one control request, waits for its reply
// (at most 30 s) and prints it as one JSON line. Blank lines are skipped; after the last line the
// window is asked to close, and changes the script left unsaved are discarded (a note on standard
// error says so). No socket is ever opened: the channel lives in this process. The window draws
// only the frames a screenshot is taken of.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/quorvel/startup.hpp"
#include "ui/control.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/ui_app.hpp"

namespace {

using quorvel::engine::Json;

std::atomic<bool> window_ended{false};

Json ask(quorvel::ui::ControlChannel& channel, std::string method, Json params) {
  auto slot = std::make_shared<quorvel::ui::ControlReplySlot>();
  channel.push({slot, std::move(method), std::move(params)});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until && !window_ended) {
    {
      std::lock_guard<std::mutex> g(slot->lock);
      if (!slot->replies.empty()) return slot->replies.front();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard<std::mutex> g(slot->lock);
  slot->closed = true;
  Json r = Json::object();
  r["ok"] = false;
  r["error"] = window_ended ? "quorvel-ui-run: the window has closed" : "quorvel-ui-run: no reply in 30 s";
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("Usage: quorvel-ui-run SCRIPT [ARGUMENT...]\n", stderr);
    return 2;
  }
  std::ifstream script(argv[1]);
  if (!script) {
    std::fprintf(stderr, "quorvel-ui-run: cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(script, line);)
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
  const std::vector<std::string> args(argv + 2, argv + argc);
  auto channel = std::make_shared<quorvel::ui::ControlChannel>();
  std::thread feeder([channel, lines] {
    for (const std::string& line : lines) {
      Json request = Json::parse(line, nullptr, false);
      Json reply;
      if (!request.is_object() || !request.contains("method") || !request["method"].is_string()) {
        reply = Json::object();
        reply["ok"] = false;
        reply["error"] = "a line must be an object with a text \"method\"";
      } else {
        Json params = request.contains("params") ? request["params"] : Json::object();
        reply = ask(*channel, request["method"].get<std::string>(), std::move(params));
      }
      std::cout << reply.dump() << std::endl;
    }
    ask(*channel, "app.quit", Json::object());
    // Changes the script left unsaved keep the window open with the question "Save Changes?"; a
    // script that means to keep them answers it itself. Here each is answered Don't Save, so that
    // the run ends.
    for (int i = 0; i < 100 && !window_ended; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      const Json snapshot = ask(*channel, "ui.inspect", Json::object());
      const Json* dialog = snapshot.contains("result") && snapshot["result"].is_object() && snapshot["result"].contains("dialog")
                               ? &snapshot["result"]["dialog"]
                               : nullptr;
      if (!dialog || !dialog->is_object() || dialog->value("name", "") != "saveChanges") continue;
      std::fputs("quorvel-ui-run: the script left unsaved changes; they were not saved\n", stderr);
      ask(*channel, "command", Json{{"command", "file.close"}, {"params", Json{{"force", true}}}});
      ask(*channel, "ui.dialog.cancel", Json::object());
    }
  });
  // Only the frames that take a screenshot are drawn: the scripts look at nothing else, and Mesa's
  // software renderer spent most of a script's CPU time on frames nobody saw.
  const int status = quorvel::app::run_app(args, channel, true);
  window_ended = true;
  feeder.join();
  return status;
}
