// The shortcut menu of a selected floating object: Ask local AI on it, its own editing (a text box's
// text, a chart's title, data and Format Chart pane) and Delete (Delete Slicer for a slicer), in place of the cells' rows, which
// would act on the cells hidden behind the object.

#include <nlohmann/json.hpp>

#include "model/drawing.hpp"
#include "model/workbook.hpp"
#include "ui/grid/grid_objects.hpp"
#include "ui/local_ai/capture.hpp"
#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

namespace {

constexpr float OBJECT_MENU_WIDTH = 200, OBJECT_ROW_WIDTH = 190, OBJECT_ROW_HEIGHT = 20;

// Which objects a row is for.
enum ObjectKinds : std::uint8_t {
  CHART = 1, IMAGE = 2, SHAPE = 4, TEXT_BOX = 8, SLICER = 16, ANY_BUT_SLICER = CHART | IMAGE | SHAPE | TEXT_BOX
};

struct ObjectMenuRow {
  std::string_view label;   // English, translated when drawn; "-" a separator
  std::uint8_t kinds;
  std::string_view target;  // a dialog, "object.delete", "slicer.delete", or "ui:edit" (the object's own editing)
};
constexpr ObjectMenuRow OBJECT_MENU_ROWS[] = {
    {"Edit Text", TEXT_BOX, "ui:edit"},
    {"Chart Title\xE2\x80\xA6", CHART, "dialog:chartTitle"},
    {"Select Data\xE2\x80\xA6", CHART, "dialog:selectData"},
    {"Format Chart Area\xE2\x80\xA6", CHART, "ui:edit"},
    {"-", CHART | TEXT_BOX, ""},
    {"Delete", ANY_BUT_SLICER, "object.delete"},
    {"Delete Slicer", SLICER, "slicer.delete"},
};

std::uint8_t object_menu_kind(const model::Sheet& sheet, const UiApp::SelectedObject& object) {
  if (object.kind == "chart") return CHART;
  if (object.kind == "image") return IMAGE;
  if (object.kind == "slicer") return SLICER;
  if (object.kind != "shape") return 0;
  for (const model::Shape& s : sheet.shapes)
    if (s.id == object.id) return s.kind == model::ShapeKind::TextBox ? TEXT_BOX : SHAPE;
  return 0;
}

void run_object_menu_row(UiApp& app, const model::Sheet& sheet, const UiApp::SelectedObject& object,
                         const ObjectMenuRow& row) {
  if (row.target == "ui:edit") {
    grid::open_object_editing(app, sheet, object.kind, object.id);
  } else if (row.target == "object.delete") {
    (void)grid::delete_selected_object(app, sheet);
  } else if (row.target == "slicer.delete") {
    (void)grid::delete_selected_slicer(app, sheet);
  } else {
    Json args = Json::object();
    args["chart"] = object.id;
    run_target(app, row.target, args);
  }
}

}  // namespace

bool object_context_menu(UiApp& app, bool& acted, widgets::Area& area) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!app.selected_object || !book || book->model->active_sheet >= book->model->sheets.size()) return false;
  const engine::SharedWorkbook held = book->model;
  const model::Sheet& sheet = *held->sheets[held->active_sheet];
  if (!grid::selected_object_on_sheet(app, sheet)) return false;
  const UiApp::SelectedObject object = *app.selected_object;
  const std::uint8_t kind = object_menu_kind(sheet, object);
  platform::Context& ctx = area.ctx();
  (void)area.allocate({OBJECT_MENU_WIDTH, 0});
  if (menu_row_button(area, widgets::tr(ctx, "Ask local AI"), true, OBJECT_ROW_WIDTH).clicked) {
    acted = true;
    local_ai::begin_local_ai_capture(app);
  }
  menu_row_separator(area);
  const ObjectMenuRow* chosen = nullptr;
  for (const ObjectMenuRow& row : OBJECT_MENU_ROWS) {
    if (!(row.kinds & kind)) continue;
    if (row.label == "-") {
      menu_row_separator(area);
      continue;
    }
    if (menu_row_button(area, widgets::tr(ctx, row.label), true, OBJECT_ROW_WIDTH, OBJECT_ROW_HEIGHT).clicked && !chosen)
      chosen = &row;
  }
  widgets::menu_arrow_keys(ctx, area.clip());
  if (chosen) {
    acted = true;
    run_object_menu_row(app, sheet, object, *chosen);
  }
  return true;
}

}  // namespace quorvel::ui::menus
