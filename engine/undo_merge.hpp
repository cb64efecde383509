#pragma once
// Joining undo steps: a gesture that sends the same command frame after frame (a column or row being
// resized by a drag) leaves one undo step for the whole gesture, not one a frame.

namespace quorvel::engine {

struct Engine;

// Joins the active workbook's newest undo step into the one before it when both carry the same label:
// the older step keeps the model from before both commands, so one Undo takes both back. The book's
// history version moves on. False, with nothing changed, when there is no workbook, fewer than two
// steps, or the two labels differ.
bool merge_last_undo_steps(Engine& engine);

}  // namespace quorvel::engine
