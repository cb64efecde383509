#pragma once
// The "Ask local AI" window: the header with the model and the Settings pop-up, the scope and the
// question, Preview / Send / Clear / Cancel, the status and message lines, and the content area with
// the excerpts to send or the answer. It draws from `UiApp::local_ai` and changes it only through
// the panel's actions.

#include "ui/platform/context.hpp"
#include "ui/widgets/area.hpp"
#include "local-ai/markdown.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::local_ai {

// Once a frame: the panel's context check and drain, then the window while it is open, then the
// capture that Preview asked for.
void show_local_ai_window(UiApp& app, platform::Context& ctx);
// Draws an answer's blocks into the area.
void draw_answer_blocks(widgets::Area& area, const std::vector<quorvel::local_ai::AnswerBlock>& blocks);
// Makes the frame draw the window.
void install_local_ai_window(UiApp& app);

}  // namespace quorvel::ui::local_ai
