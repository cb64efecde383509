// The Insert tab's drop-downs (picture placement, shapes, the icon library, sparklines, symbols and
// the six chart-type lists) and the Review tab's Notes menu. Their labels stay in English in every
// language except the Notes rows, which show_menu_items translates.

#include <nlohmann/json.hpp>

#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

using platform::CornerRadii;
using platform::Rect;

namespace {

// The label is shown to the user and the key is sent as the argument, so a label can change
// without touching the command.
struct InsertOption {
  std::string_view label, key;
};

constexpr InsertOption PICTURE_PLACEMENTS[] = {{"Place in Cell", "cell"}, {"Place over Cells", "overCells"}};
constexpr InsertOption SHAPE_OPTIONS[] = {{"Rectangle", "rectangle"}, {"Rounded Rectangle", "roundedRectangle"},
                                          {"Oval", "ellipse"},        {"Triangle", "triangle"},
                                          {"Line", "line"},           {"Arrow", "arrow"},
                                          {"Text Box", "textBox"}};
constexpr InsertOption SPARKLINE_OPTIONS[] = {{"Line", "line"}, {"Column", "column"}, {"Win/Loss", "winLoss"}};

// The name serves as tooltip, accessible name and the argument of insert.icons, so renaming an
// entry changes all three. The number is cast to icons::IconKind when painted; if that enum is
// renumbered, these must follow, and the compiler will not point it out.
constexpr IconLibraryEntry ICON_LIBRARY[] = {
    {"check", 50},    {"close", 49},  {"plus", 52},      {"minus", 58},    {"chart", 61},     {"line chart", 63},
    {"pie chart", 64}, {"scatter", 65}, {"table", 59},    {"sum", 37},      {"filter", 79},    {"lock", 88},
    {"comment", 69},  {"note", 70},   {"picture", 66},   {"book", 107},    {"folder", 108},   {"search", 102},
    {"calculator", 78}, {"link", 68}, {"pen", 100},      {"share", 101},   {"settings", 103}, {"home", 45},
    {"save", 44},     {"theme", 93},  {"shapes", 67},    {"text", 71},     {"trace", 77},     {"validation", 84},
};

// Each entry is one character written as two or three UTF-8 bytes. The same string is measured,
// drawn, given as the accessible name and sent to insert.symbol.
constexpr std::string_view SYMBOLS[] = {
    "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5", "\xC2\xA9", "\xC2\xAE", "\xE2\x84\xA2", "\xC2\xB1", "\xE2\x89\xA0",
    "\xE2\x89\xA4", "\xE2\x89\xA5", "\xC3\xB7", "\xC3\x97", "\xE2\x88\x9E", "\xC2\xB5", "\xCE\xB1", "\xCE\xB2",
    "\xCF\x80", "\xCE\xA3", "\xCE\xA9", "\xC2\xB0", "\xE2\x80\xA2", "\xE2\x80\xA6", "\xE2\x86\x92", "\xE2\x86\x90",
    "\xE2\x86\x91", "\xE2\x86\x93", "\xE2\x9C\x93", "\xE2\x98\x85", "\xC2\xBD", "\xC2\xBC",
};

// The rows hold label, type and subtype. Several labels may share a type and differ only by
// subtype, and an empty subtype marks the plain form. A list can mix types: this one also holds
// the bar charts.
constexpr ChartTypeRow COLUMN_CHART_ROWS[] = {{"Clustered Column", "column", ""}, {"Stacked Column", "column", "stacked"},
                                              {"100% Stacked Column", "column", "stacked100"}, {"Clustered Bar", "bar", ""},
                                              {"Stacked Bar", "bar", "stacked"}};
constexpr ChartTypeRow LINE_CHART_ROWS[] = {{"Line", "line", ""}, {"Line with Markers", "line", "markers"},
                                            {"Stacked Line", "line", "stacked"}, {"Area", "area", ""},
                                            {"Stacked Area", "area", "stacked"}};
constexpr ChartTypeRow PIE_CHART_ROWS[] = {{"Pie", "pie", ""}, {"Doughnut", "doughnut", ""}};
constexpr ChartTypeRow SCATTER_CHART_ROWS[] = {{"Scatter", "scatter", ""}, {"Scatter with Lines", "scatter", "lines"},
                                               {"Bubble", "bubble", ""}};
constexpr ChartTypeRow STATISTIC_CHART_ROWS[] = {{"Histogram", "histogram", ""}, {"Box & Whisker", "boxWhisker", ""}};
constexpr ChartTypeRow HIERARCHY_CHART_ROWS[] = {{"Treemap", "treemap", ""}, {"Sunburst", "sunburst", ""},
                                                 {"Waterfall", "waterfall", ""}, {"Funnel", "funnel", ""},
                                                 {"Radar", "radar", ""}, {"Stock", "stock", ""}, {"Combo", "combo", ""}};

// The gallery width has to hold a full row of tiles. Six tiles and five gaps take 6 * 36 + 5 * 4 =
// 236, which fits in 260; a seventh would need 276.
constexpr float INSERT_GALLERY_WIDTH = 260, ICON_TILE = 36, ICON_TILE_GAP = 4;
constexpr std::size_t ICON_TILES_PER_ROW = 6;

// One button per row; a click sends `command` with {key: the row's value}.
void insert_option_buttons(UiApp& app, widgets::Area& area, std::span<const InsertOption> rows, std::string_view command,
                           std::string_view key) {
  // The loop does not stop at a click, so the remaining rows are still drawn in that frame.
  for (const InsertOption& o : rows)
    if (menu_row_button(area, o.label).clicked) {
      Json p = Json::object();
      // Key and value are copied into strings the Json owns: the Oval row of the shapes menu gives
      // {"kind": "ellipse"}.
      p[std::string(key)] = std::string(o.key);
      invoke_command(app, command, std::move(p));
    }
}

}  // namespace

// The spans returned here and by symbol_set point at constant arrays with static storage, so
// callers may keep them.
std::span<const IconLibraryEntry> icon_library() { return ICON_LIBRARY; }
std::span<const std::string_view> symbol_set() { return SYMBOLS; }

// Finds the list for a menu name by exact comparison. An unknown name gives an empty span, which
// insert_chart_menu draws as no rows at all.
std::span<const ChartTypeRow> insert_chart_rows(std::string_view menu) {
  struct Named {
    std::string_view menu;
    std::span<const ChartTypeRow> rows;
  };
  // The names must match the entries of ribbon::INSERT_CHART_MENUS, since install_menus looks each
  // of those up here.
  static constexpr Named LISTS[] = {{"insert.chart.column", COLUMN_CHART_ROWS},   {"insert.chart.line", LINE_CHART_ROWS},
                                    {"insert.chart.pie", PIE_CHART_ROWS},         {"insert.chart.scatter", SCATTER_CHART_ROWS},
                                    {"insert.chart.statistic", STATISTIC_CHART_ROWS}, {"insert.chart.hierarchy", HIERARCHY_CHART_ROWS}};
  for (const Named& n : LISTS)
    if (n.menu == menu) return n.rows;
  return {};
}

void picture_placement_menu(UiApp& app, widgets::Area& area) {
  for (const InsertOption& o : PICTURE_PLACEMENTS)
    if (menu_row_button(area, o.label).clicked) {
      Json args = Json::object();
      args["placement"] = std::string(o.key);
      // The click does not insert anything itself: it opens the dialog with the placement already
      // chosen, for example {"placement": "overCells"}, and then asks the menu to close.
      open_dialog(app, "insertPicture", std::move(args));
      widgets::request_menu_close(area.ctx());
    }
}

void shapes_menu(UiApp& app, widgets::Area& area) { insert_option_buttons(app, area, SHAPE_OPTIONS, "insert.shape", "kind"); }

void sparkline_menu(UiApp& app, widgets::Area& area) {
  for (const InsertOption& o : SPARKLINE_OPTIONS)
    if (menu_row_button(area, o.label).clicked) {
      // The chosen kind goes to the sparkline dialog as its type, so Win/Loss opens it with
      // {"type": "winLoss"}.
      Json args = Json::object();
      args["type"] = std::string(o.key);
      open_dialog(app, "sparkline", std::move(args));
    }
}

void icon_library_gallery(UiApp& app, widgets::Area& area) {
  platform::Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  // Integer division rounded up, so a part-filled last row still gets its height: 30 icons give
  // (30 + 5) / 6 = 5 rows, and 31 would give 6.
  const std::size_t rows = (std::size(ICON_LIBRARY) + ICON_TILES_PER_ROW - 1) / ICON_TILES_PER_ROW;
  // Takes the whole grid from the area in one piece, 5 * 40 = 200 high for 30 icons; the tiles are
  // then placed inside it by arithmetic instead of being allocated one at a time.
  const Rect grid = area.allocate({INSERT_GALLERY_WIDTH, float(rows) * (ICON_TILE + ICON_TILE_GAP)});
  const platform::Id grid_id = area.id().with("icon_lib");
  platform::Painter p = area.painter();
  for (std::size_t i = 0; i < std::size(ICON_LIBRARY); ++i) {
    // The remainder gives the column and the quotient the row. Tile 8 falls in column 2 of row 1,
    // so it starts 80 right of and 40 below the grid's corner.
    const Rect r = Rect::from_size({grid.min.x + float(i % ICON_TILES_PER_ROW) * (ICON_TILE + ICON_TILE_GAP),
                                    grid.min.y + float(i / ICON_TILES_PER_ROW) * (ICON_TILE + ICON_TILE_GAP)},
                                   {ICON_TILE, ICON_TILE});
    // Cutting the rectangle to the clip area keeps a tile's hidden part from taking the pointer.
    // The index in the id keeps the tiles apart.
    const platform::Response resp =
        ctx.interact(r.intersect(area.clip()), grid_id.with(std::uint64_t(i)), platform::SenseClick | platform::SenseFocus);
    // The highlight is painted before the icon, which it would otherwise cover. Keyboard focus
    // shows the same highlight as hovering.
    if (resp.hovered || resp.has_focus) p.rect_filled(r, c.hover_bg, CornerRadii::same(4));
    // Shrinks the 36-wide tile by 6 on each side, leaving 24 for the icon.
    icons::paint_icon(p, r.expand(-6), icons::IconKind(ICON_LIBRARY[i].icon), c.text);
    ctx.tooltip(resp, ICON_LIBRARY[i].name);
    // The tile has no text of its own, so its name is given to assistive technology here.
    ctx.accessible(resp.id, "menu_item", ICON_LIBRARY[i].name, false, r);
    if (resp.clicked) {
      Json params = Json::object();
      params["name"] = std::string(ICON_LIBRARY[i].name);
      invoke_command(app, "insert.icons", std::move(params));
      widgets::request_menu_close(ctx);
    }
  }
}

void symbol_gallery(UiApp& app, widgets::Area& area) {
  platform::Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId family = widgets::ui_family(ctx);
  // Buttons are at least 26 high, or taller if the style asks for it, and the same value is their
  // least width, so a narrow symbol gets a square button.
  const float h = std::max(theme::current_style(ctx).interact_min_height, 26.0f), gap = 2;
  // The lines of the wrapping row, measured first so that the gallery takes exactly their height.
  float x = 0, lines = 1;
  // Must use the same width and wrapping rules as the drawing loop below. If the two drift apart,
  // the allocated block no longer matches the lines drawn in it.
  for (std::string_view s : SYMBOLS) {
    const float w = std::max(widgets::text_size(ctx, s, family, 14).x + 12, h);
    // With every button 26 wide, nine fit on a line: the tenth would start at 9 * 28 = 252 and end
    // at 278, past 260. The x > 0 test lets a symbol wider than the gallery stay on a line of its
    // own instead of leaving an empty one above it.
    if (x > 0 && x + w > INSERT_GALLERY_WIDTH) {
      x = 0;
      ++lines;
    }
    x += w + gap;
  }
  // Each line counts its gap, so four lines of height 26 take 4 * 28 = 112.
  const Rect block = area.allocate({INSERT_GALLERY_WIDTH, lines * (h + gap)});
  const platform::Id id = area.id().with("symbols");
  platform::Painter p = area.painter();
  x = 0;
  float y = 0;
  for (std::size_t i = 0; i < std::size(SYMBOLS); ++i) {
    const std::string_view s = SYMBOLS[i];
    const float w = std::max(widgets::text_size(ctx, s, family, 14).x + 12, h);
    if (x > 0 && x + w > INSERT_GALLERY_WIDTH) {
      x = 0;
      y += h + gap;
    }
    // The rectangle is taken before x moves on to the next symbol; x and y are offsets within the
    // block.
    const Rect r = Rect::from_size({block.min.x + x, block.min.y + y}, {w, h});
    x += w + gap;
    const platform::Response resp =
        ctx.interact(r.intersect(area.clip()), id.with(std::uint64_t(i)), platform::SenseClick | platform::SenseFocus);
    // Fill and border go down before the symbol's text. The border is stroked inside the
    // rectangle, so it does not eat into the gap between buttons.
    p.rect(r, CornerRadii::same(4), resp.hovered || resp.has_focus ? c.hover_bg : c.input_bg,
           platform::Stroke{1, c.input_border, platform::StrokeAlign::Inside});
    p.text(r.center(), platform::Anchor::Center, s, family, 14, c.text);
    ctx.accessible(resp.id, "button", s, false, r);
    if (resp.clicked) {
      Json params = Json::object();
      params["char"] = std::string(s);
      invoke_command(app, "insert.symbol", std::move(params));
    }
  }
}

void insert_chart_menu(std::span<const ChartTypeRow> rows, UiApp& app, widgets::Area& area) {
  for (const ChartTypeRow& row : rows)
    if (menu_row_button(area, row.label).clicked) {
      // Both fields are always sent: Stacked Bar gives {"type": "bar", "subtype": "stacked"}, and
      // Pie gives an empty subtype instead of leaving the key out.
      Json p = Json::object();
      p["type"] = std::string(row.type);
      p["subtype"] = std::string(row.subtype);
      invoke_command(app, "insert.chart", std::move(p));
    }
}

void notes_menu(UiApp& app, widgets::Area& area) {
  // Built once: a steady frame of the open menu allocates nothing.
  static const ribbon::MenuItem rows[] = {{"New Note", "dialog:comment", Json{{"threaded", false}}},
                                          {"Show/Hide Note", "review.showNote", Json::object()},
                                          {"Show All Notes", "review.showAllNotes", Json::object()},
                                          {"-", "", Json::object()},
                                          {"Convert to Comments", "review.convertToComments", Json::object()}};
  (void)ribbon::show_menu_items(app, area, rows);
}

}  // namespace quorvel::ui::menus
