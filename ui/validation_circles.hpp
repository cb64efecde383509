#pragma once
// The red circles of Circle Invalid Data: `data.circleInvalid` answers the cells of the active sheet
// whose content breaks their validation rule, and the window keeps them as view state, one record a
// sheet of a window, drawn by the grid. A circle goes with Clear Validation Circles, when an edit
// leaves its cell passing its rule, or with the window (a book opened again starts without circles).
// A sheet with no invalid cell says so in the status bar until the book changes.

#include "ui/ui_app.hpp"

namespace quorvel::ui {

// The answer of data.circleInvalid, kept for the active sheet of the active window (replacing what
// that sheet had).
void take_validation_circles(UiApp& app, const Json& result);

// Clear Validation Circles: the active sheet's circles go.
Outcome clear_validation_circles(UiApp& app, const Json& params);

// The record of the active sheet of the active window, tested again first when the workbook record
// changed since (cells that pass their rule now lose their circle; a record of no cells goes);
// null when there is none. Records of closed windows go too. An idle frame allocates nothing here.
const UiApp::ValidationCircles* active_validation_circles(UiApp& app);

}  // namespace quorvel::ui
