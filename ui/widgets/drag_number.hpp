#pragma once
// A number box: dragging it sideways changes the value by `per_point` for every point the pointer
// moves; a click, or Tab reaching it, opens it for typing with its text selected, and what is typed
// is read as a number while it is typed (a text that is no number leaves the value alone). There is
// no bound. The number shows with up to three decimals, trailing zeros dropped.

#include <cstddef>

#include "ui/widgets/area.hpp"

namespace quorvel::ui::widgets {

// True when the value changed in this frame.
bool drag_number(Area& area, Id id, double& value, float width, double per_point = 0.5);

// The text the box shows for a value ("8.43", "64", "-0.5", "inf"), written into `out` (at least 32).
void format_drag_number(double value, char* out, std::size_t size);

}  // namespace quorvel::ui::widgets
