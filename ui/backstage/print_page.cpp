// The Print page: the printer settings, the Print button, what to print, and the preview.

#include "ui/backstage/backstage.hpp"
#include "ui/platform/toolkit.hpp"

namespace quorvel::ui::backstage {

void show_print_page(UiApp& app, Area& page, Backstage&, FrameRequests&) {
  if (!app.engine.active_book()) {
    backstage_note(page, widgets::tr(page.ctx(), "No workbook is open."));
    return;
  }
}

}  // namespace quorvel::ui::backstage
