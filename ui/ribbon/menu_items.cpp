#include "ui/ribbon/menu_items.hpp"

#include <nlohmann/json.hpp>

#include "ui/keytips/keytip_table.hpp"
#include "ui/widgets/chrome.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::ribbon {

void run_menu_item(UiApp& app, const MenuItem& item) { run_target(app, item.id, item.argument); }

const MenuItem* show_menu_items(UiApp& app, widgets::Area& area, std::span<const MenuItem> items) {
  const MenuItem* clicked = nullptr;
  for (const MenuItem& item : items) {
    if (item.label == "-") {
      widgets::menu_separator(area);
      continue;
    }
    const std::string_view label = ui::tr(app.ui_state.language, item.label);
    const platform::Response r = widgets::menu_button(area, label);
    // A command's key runs it with {}: a row that sends it other parameters does something else, and
    // showing the key there would promise what the key does not do.
    const bool plain = item.argument.is_null() || (item.argument.is_object() && item.argument.empty());
    if (const std::optional<std::string>& typed = app.keytips.sequence) {
      for (const keytips::KeyTipEntry* row : keytips::keytip_rows_of(item.id)) {
        if (!plain && (row->kind == keytips::KeyTipKind::Command || row->kind == keytips::KeyTipKind::Unavailable)) continue;
        const std::string_view keys = row->keys;
        if (keys.size() != typed->size() + 1 || !keys.starts_with(*typed)) continue;
        // The badge is centred on its anchor: half its width left of the point 10 in from the edge.
        const float half = 3.5f + 4.0f * float(keys.size() - typed->size());
        widgets::show_ribbon_keytips(area.ctx(), area.ctx().screen_rect(), typed, keys,
                                     {r.rect.max.x - 10 - half, r.rect.center().y});
        break;
      }
    }
    if (r.clicked) {
      run_menu_item(app, item);
      clicked = &item;
    }
  }
  return clicked;
}

}  // namespace quorvel::ui::ribbon
