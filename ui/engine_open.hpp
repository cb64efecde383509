#pragma once
// open_workbook_file in two halves, for a file opened while the window is still being made. The
// engine's half touches nothing but the engine, so it may run on another thread as long as nothing
// else uses that engine meanwhile; it keeps what file.open answered and the effects it left for the
// UI. The UI's half, on the UI's thread, applies those effects, then puts the book in the recent
// files, asks for its password or shows why it did not open, as open_workbook_file does.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine_records.hpp"
#include "ui/ui_commands.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::ui {

class UiApp;

struct EngineOpen {
  std::string path;
  Outcome result;
  std::vector<engine::UiEffect> effects;
};
EngineOpen open_in_engine(engine::Engine& engine, std::string path);
void take_engine_open(UiApp& app, EngineOpen opened);

}  // namespace quorvel::ui
