#include "ui/ribbon/menu_items.hpp"

#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::ribbon {

void run_menu_item(UiApp& app, const MenuItem& item) {
  constexpr std::string_view DIALOG = "dialog:";
  if (item.id.size() >= DIALOG.size() && item.id.substr(0, DIALOG.size()) == DIALOG) {
    open_dialog(app, item.id.substr(DIALOG.size()), Json(item.argument));
  } else if (item.id == "edit.paste") {
    paste_clipboard(app);
  } else {
    invoke_command(app, item.id, Json(item.argument));
  }
}

void show_menu_items(UiApp& app, widgets::Area& area, std::span<const MenuItem> items) {
  for (const MenuItem& item : items) {
    if (item.label == "-") {
      widgets::menu_separator(area);
      continue;
    }
    const std::string_view label = ui::tr(app.ui_state.language, item.label);
    if (widgets::menu_button(area, label).clicked) run_menu_item(app, item);
  }
}

}  // namespace quorvel::ui::ribbon
