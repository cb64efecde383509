#pragma once
// The spreadsheet side of the local AI panel: a frozen snapshot of what the user chose (the
// selection, the whole sheet, or the selected object) and its capture into excerpts on a worker.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "local-ai/excerpts.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::local_ai {

inline constexpr std::size_t CAPTURE_STORED_LIMIT = 20'001;
inline constexpr std::size_t CAPTURE_SPILLED_LIMIT = 20'000;
inline constexpr std::size_t CAPTURE_EMIT_LIMIT = 20'000;
inline constexpr std::size_t CAPTURE_TITLE_LIMIT = 240;

// The labels of the window's scope choice, by index.
inline constexpr std::string_view SCOPE_LABELS[] = {"Selected cells / object", "Visible sheet",
                                                    "Selected cells + formulas"};

struct CaptureJob {
  bool has_workbook = false;
  std::shared_ptr<const model::Workbook> workbook;
  std::vector<core::RangeRef> selection;
  std::optional<std::uint32_t> selected_object;
  std::size_t scope = 0;
};

using CaptureResult = core::Result<quorvel::local_ai::ExtractedContent, std::string>;

// Freezes the active workbook for a capture of the scope (on the UI thread).
CaptureJob local_ai_snapshot(const UiApp& app, std::size_t scope);
// "book:revision" of the active workbook, none without one.
std::optional<std::string> local_ai_workbook_key(const UiApp& app);

CaptureResult capture_cells(const CaptureJob& job, std::size_t scope, const std::atomic<bool>& cancel);
CaptureResult capture_selected_object(const CaptureJob& job);
// The worker's body.
CaptureResult run_capture(const CaptureJob& job, const std::atomic<bool>& cancel);

// Starts the capture worker for the job (clears the preview, the answer and the message first).
void start_local_ai_worker(UiApp& app, CaptureJob job);
// The cell menu's "Ask local AI" once chosen: the panel opens on the selection.
void begin_local_ai_capture(UiApp& app);
// The cell menu's entry "Ask local AI": true when it was chosen (the menu is then to close).
bool ask_local_ai(UiApp& app, widgets::Area& menu);

}  // namespace quorvel::ui::local_ai
