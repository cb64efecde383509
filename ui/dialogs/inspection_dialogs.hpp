#pragma once
// The inspection dialogs: Workbook Statistics, Accessibility, Error Checking and Evaluate Formula.
// Each runs its report command once, as it opens, and shows the result as indented JSON text.

#include <optional>
#include <string>

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// The report as it is shown: pretty-printed with keys in ascending order and two spaces of indent.
// A report that could not be made shows the reason of the failure instead.
std::string inspection_report_text(const std::optional<Json>& report, std::string_view failure);

std::optional<DialogState> build_statistics(UiApp& app, const Json& args, const DialogPreamble& preamble);
std::optional<DialogState> build_accessibility(UiApp& app, const Json& args, const DialogPreamble& preamble);
std::optional<DialogState> build_error_checking(UiApp& app, const Json& args, const DialogPreamble& preamble);
std::optional<DialogState> build_evaluate_formula(UiApp& app, const Json& args, const DialogPreamble& preamble);
// The scrolling monospace text of the report.
void report_view(DialogBody& body);

}  // namespace quorvel::ui
