// The Save As page: the workbook under a new name, or a copy as CSV, web page or PDF.

#include <nlohmann/json.hpp>

#include "ui/backstage/backstage.hpp"
#include "ui/platform/toolkit.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui::backstage {

using platform::Anchor;
using platform::Rect;

namespace {

struct SaveAsType {
  std::string_view key, caption;
};
constexpr SaveAsType SAVE_AS_TYPES[] = {
    {"xlsx", "Excel Workbook (*.xlsx)"},
    {"csv", "CSV UTF-8 (Comma delimited) (*.csv)"},
    {"html", "Web Page (*.html)"},
    {"pdf", "PDF (*.pdf)"},
};

std::string_view save_type_caption(std::string_view key) {
  for (const SaveAsType& t : SAVE_AS_TYPES)
    if (t.key == key) return t.caption;
  return SAVE_AS_TYPES[0].caption;
}

// What Save As "xlsx" compares before and after the dialog: which book, its path, its changes.
struct SaveAsWitness {
  std::optional<std::uint64_t> book;
  std::optional<std::filesystem::path> path;
  bool dirty = false;
  friend bool operator==(const SaveAsWitness&, const SaveAsWitness&) = default;
};
SaveAsWitness save_as_witness(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return {};
  return {book->id, book->path, book->dirty()};
}

}  // namespace

// The rows of the "Save as type" list; a choice sets the page's type and runs nothing.
void save_type_options(Area& menu, std::string& type) {
  for (const SaveAsType& t : SAVE_AS_TYPES)
    if (backstage_choice(menu, widgets::tr(menu.ctx(), t.caption), t.key == type)) type = std::string(t.key);
}

void save_type_row(Area& page, Backstage& state) {
  platform::Context& ctx = page.ctx();
  const Rect line = page.allocate({page.available_width(), widgets::CONTROL_HEIGHT});
  Area row = page.child(line, widgets::Flow::LeftToRight, 12);
  row.centre_cross = true;
  const std::string_view label = widgets::tr(ctx, "Save as type");
  const Rect l = row.allocate({widgets::text_size(ctx, label, widgets::ui_family(ctx), 13).x, 20});
  row.painter().text({l.min.x, l.center().y}, Anchor::LeftCenter, label, widgets::ui_family(ctx), 13, backstage_colors(ctx).text);
  backstage_drop_down(row, "backstage_save_type", widgets::tr(ctx, save_type_caption(state.save_as_type)), 280,
                      [&](Area& menu) { save_type_options(menu, state.save_as_type); });
}

void show_save_as_page(UiApp& app, Area& page, Backstage& state, FrameRequests& out) {
  platform::Context& ctx = page.ctx();
  backstage_note(page, widgets::tr(ctx, "Save the workbook under another name or in another folder."));
  page.space(14);
  save_type_row(page, state);
  page.space(14);
  std::string download;
  const bool picker = bool(app.host.pick_save_path) || !app.host.save_bytes;
  if (!picker) download = std::string(widgets::tr(ctx, "Download")) + " (." + state.save_as_type + ")";
  const Response browse =
      backstage_tile_button(page, icons::IconKind::OpenFolder, picker ? widgets::tr(ctx, "Browse\xE2\x80\xA6") : download);
  if ((backstage_keytip(page, browse.rect, "saveAs.browse") || browse.clicked) && commit_cell_edit(app, MoveAfterEntry::None)) {
    if (state.save_as_type != "xlsx") {
      if (export_workbook_copy(app, state.save_as_type)) out.close = true;
    } else {
      const SaveAsWitness before = save_as_witness(app);
      open_dialog(app, "saveAs", Json::object());
      // A save of a large book waits for the next frame: the view closes in this one.
      if (!picker || !(save_as_witness(app) == before) || app.work_after_drawing) out.close = true;
    }
  }
  page.space(18);
  backstage_note(page, widgets::tr(ctx, "A CSV file, web page or PDF is a copy: the workbook keeps its own file."));
}

}  // namespace quorvel::ui::backstage
