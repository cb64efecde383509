#pragma once
// Stand-in bodies for the views the build cannot draw yet, for tests of what a key, click or command
// asks to open: with a body a view's request is stored as it will be once the real body lands.

#include "ui/ui_app.hpp"

namespace quorvel::ui::test_support {

// Every view of this kind (every kind when none is given) gets a body that draws nothing and stays open.
inline void draw_every_view(UiApp& app, std::optional<ViewKind> kind = std::nullopt) {
  for (ViewRow& row : app.views)
    if (!row.body && (!kind || row.kind == *kind)) row.body = [](UiApp&, widgets::Area&) { return true; };
}

}  // namespace quorvel::ui::test_support
