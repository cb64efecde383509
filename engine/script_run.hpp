#pragma once
// A script run that a window spreads over its frames, so that it can draw the run's progress and stop
// it between steps: each call runs a few more steps through `automate.runScript`, always against the
// workbook that holds the script, whichever workbook is active meanwhile; the whole run leaves one
// undo step, as a run in one call does. Stopping is calling no more: the steps run stay in effect, and
// that one undo step takes them back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/command_result.hpp"

namespace quorvel::engine {

struct Engine;
struct ScriptHistory;

struct SteppedScriptRun {
  std::uint64_t book_id = 0;
  std::string name;
  std::size_t next = 0;   // the first step the next call looks at
  std::size_t total = 0;  // the steps the run looks at in all, known after the first call
  std::size_t ran = 0;    // steps run so far (a script's own automate steps are skipped, not run)
  bool finished = false;  // the script ran to its end, failed, or its workbook went
  bool recorded = false;  // the run's undo step is there
  std::shared_ptr<ScriptHistory> history;  // the run's own undo and redo steps, between calls
};

// A run of the active workbook's script `name`, none when no workbook is open; nothing runs yet.
std::optional<SteppedScriptRun> start_stepped_script_run(const Engine& engine, std::string name);
// Runs at most `count` (at least one) further steps. A failed step ends the run with its error, and so
// does the refusal of the whole script, which the first call gives before any step runs; the steps
// already run stay.
CommandResult run_script_steps(Engine& engine, SteppedScriptRun& run, std::size_t count);

}  // namespace quorvel::engine
