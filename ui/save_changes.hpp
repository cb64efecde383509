#pragma once
// The question asked before a workbook with unsaved changes is closed ("Save Changes?": Don't Save,
// Cancel, Save), and the window's close, which asks it for each such workbook in turn.
//
// Ctrl+W and Ctrl+F4 send `file.close`, which asks for the active workbook. A close of the window
// (the window manager's, or `app.quit`) first stores the entry being typed, then asks about the
// active workbook and each other one with unsaved changes; the window closes once none is left.
// Cancel, or a save that fails or is cancelled, keeps the window open.

#include "engine/json.hpp"

namespace quorvel::ui {

class UiApp;
namespace platform {
class Context;
}

struct DialogBody;
// The question's body in the dialog window: the question and Don't Save, Cancel, Save. Save has the
// keyboard when the question appears; Left and Right move along the row, Enter presses the focused
// button (Save when none is), Escape is Cancel.
void save_changes_body(DialogBody& body);
// The question after a save in place was refused ("saveConflict", arguments {title, path, reason}):
// for a file another program changed (reason "changed"), Overwrite, Save As… and Cancel; for a
// read-only file ("readOnly"), Save As… and Cancel.
void save_conflict_body(DialogBody& body);

// The window was asked to close in this frame.
void begin_window_close(UiApp& app);
// Each frame: asks about the next workbook with unsaved work once the last question is answered,
// ends the close when an answer kept its workbook unsaved, and closes the window when nothing is
// left. While the close runs, the window manager's close is cancelled.
void step_window_close(UiApp& app, platform::Context& ctx);

}  // namespace quorvel::ui
