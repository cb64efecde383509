#pragma once
// The Data Analysis dialog (`analysisToolPak`): the tool picker, a form page a tool, and the
// question whether a report may replace the data under it.

#include <optional>
#include <string_view>

#include "engine/analysis_tools.hpp"
#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

using AnalysisTool = engine::AnalysisToolName;
using engine::ANALYSIS_TOOLS;

// The values of a tool page: every key of every tool, with the tool's own starting texts.
Json initial_tool_values(std::string_view tool, std::string_view selection);
std::optional<DialogState> build_analysis_tool_pak(UiApp& app, const Json& args, const DialogPreamble& preamble);
void draw_analysis_tool_pak(DialogBody& body);

void analysis_tool_list(DialogBody& body);
void output_option_row(DialogBody& body, std::string_view label, std::string_view value, std::string_view key);
void overwrite_prompt_buttons(DialogBody& body);

}  // namespace quorvel::ui
