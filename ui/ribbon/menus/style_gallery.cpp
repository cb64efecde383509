// The Cell Styles gallery (the built-in named styles in five headed sections, each tile drawn in its
// style's fill, font and bottom border) and the miniature of a table style.

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/sheet_reads.hpp"
#include "engine/table_style.hpp"
#include "model/color.hpp"
#include "model/workbook.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

using platform::Anchor;
using platform::Color;
using platform::CornerRadii;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;

namespace {

// These names are at once the tile captions, the keys looked up with `cell_style_preset` and the
// "name" sent on a click, so they must match the engine's spelling exactly.
constexpr std::string_view GOOD_BAD[] = {"Normal", "Bad", "Good", "Neutral"};
constexpr std::string_view DATA_MODEL[] = {"Calculation", "Check Cell", "Explanatory Text", "Input",
                                           "Linked Cell", "Note",       "Output",           "Warning Text"};
constexpr std::string_view TITLES[] = {"Heading 1", "Heading 2", "Heading 3", "Heading 4", "Title", "Total"};
constexpr std::string_view THEMED[] = {
    "20% - Accent1", "20% - Accent2", "20% - Accent3", "20% - Accent4", "20% - Accent5", "20% - Accent6",
    "40% - Accent1", "40% - Accent2", "40% - Accent3", "40% - Accent4", "40% - Accent5", "40% - Accent6",
    "60% - Accent1", "60% - Accent2", "60% - Accent3", "60% - Accent4", "60% - Accent5", "60% - Accent6",
    "Accent1",       "Accent2",       "Accent3",       "Accent4",       "Accent5",       "Accent6"};
constexpr std::string_view NUMBER_FORMAT[] = {"Comma", "Comma [0]", "Currency", "Currency [0]", "Percent"};

// The order of sections, and of names within them, is also the order of the cached tiles: the
// gallery walks this table with a running index into them.
constexpr CellStyleSection CELL_STYLE_SECTIONS[] = {
    {"Good, Bad and Neutral", GOOD_BAD},
    {"Data and Model", DATA_MODEL},
    {"Titles and Headings", TITLES},
    {"Themed Cell Styles", THEMED},
    {"Number Format", NUMBER_FORMAT},
};

// Six tiles and five gaps take 6 * 82 + 5 * 4 = 512, which fits the width of 520. A change to a
// tile size, the gap or the tiles per row has to keep this sum within it.
constexpr float GALLERY_WIDTH = 520, TILE_W = 82, TILE_H = 24, TILE_GAP = 4;
constexpr std::size_t TILES_PER_ROW = 6;
constexpr Color TILE_FRAME = Color::rgb(0xD2, 0xD2, 0xD2);
// Outlines the tile under the pointer or with the keyboard focus, in both the cell style and the
// table style gallery.
constexpr Color TILE_HOVER = Color::rgb(0xE8, 0x7D, 0x2B);
constexpr Color DASH_GREY = Color::rgb(0x78, 0x78, 0x78);

Color style_gallery_opaque(model::RgbTriple c) { return Color::rgb(c.r, c.g, c.b); }

// The drawing width of a bottom border by its style (None draws nothing).
float style_gallery_border_width(model::BorderStyle s) {
  using B = model::BorderStyle;
  switch (s) {
    case B::None: return 0;
    case B::Medium: case B::MediumDashed: case B::MediumDashDot: case B::MediumDashDotDot: case B::SlantDashDot: return 2;
    case B::Thick: case B::Double: return 3;
    default: return 1;
  }
}

// One tile as drawn, resolved from the preset once per theme (an idle frame resolves nothing).
struct StyleTile {
  // The defaults stand wherever the style gives no usable colour: a white tile with black text.
  Color fill = Color::rgb(0xFF, 0xFF, 0xFF);
  float border = 0;
  Color border_colour = Color::rgb(0, 0, 0);
  // Kept as a name, and turned into a font family each time the tile is drawn.
  std::string family;
  float px = 11;
  Color ink = Color::rgb(0, 0, 0);
};
struct StyleTiles {
  // The theme the tiles were resolved with; it is compared by value, so switching to a workbook
  // with an equal theme keeps the tiles.
  model::Theme theme;
  // Tells a fresh entry from a filled one; without it a workbook whose theme equals a default-made
  // one would be given an empty list.
  bool built = false;
  std::vector<StyleTile> tiles;  // every section's names, in order
};

// Returns one tile per name in section order, from a single entry in the context's memory. The
// entry holds one theme at a time, so a different theme rebuilds the whole list.
const std::vector<StyleTile>& style_gallery_tiles(platform::Context& ctx, const model::Theme& theme) {
  StyleTiles& cache = ctx.memory().get_or<StyleTiles>(platform::Id::fixed("quorvel.menus.cell_style_tiles"), {});
  if (cache.built && cache.theme == theme) return cache.tiles;
  cache.theme = theme;
  cache.built = true;
  cache.tiles.clear();
  // Used for a name without a preset; static, so the reference taken to it below stays valid.
  static const model::Style plain;
  for (const CellStyleSection& section : CELL_STYLE_SECTIONS) {
    for (std::string_view name : section.names) {
      // Held in a local because `style` refers into it until the tile is complete.
      const std::optional<model::Style> preset = engine::cell_style_preset(name, theme);
      const model::Style& style = preset ? *preset : plain;
      StyleTile t;
      if (style.fill.pattern != model::PatternType::None)
        if (const std::optional<model::RgbTriple> c = model::resolve_color(style.fill.fg, theme)) t.fill = style_gallery_opaque(*c);
      // Width and colour are settled apart: a colour may be resolved for a style with no bottom
      // border, and the width of 0 then keeps the line from being drawn.
      t.border = style_gallery_border_width(style.borders.bottom.style);
      if (const std::optional<model::RgbTriple> c = model::resolve_color(style.borders.bottom.color, theme))
        t.border_colour = style_gallery_opaque(*c);
      t.family = theme::font_family_for_name(style.font.name, style.font.bold, style.font.italic);
      // Keeps the captions readable within a tile 24 high: a font size of 18 is drawn at 15, and
      // one of 8 at 10.
      t.px = std::clamp(style.font.size, 10.0f, 15.0f);
      if (const std::optional<model::RgbTriple> c = model::resolve_color(style.font.color, theme)) t.ink = style_gallery_opaque(*c);
      // Pushed for unknown names too. Skipping one would shift every later tile against the
      // gallery's running index.
      cache.tiles.push_back(std::move(t));
    }
  }
  return cache.tiles;
}

}  // namespace

std::span<const CellStyleSection> cell_style_sections() { return CELL_STYLE_SECTIONS; }

// Draws every section from the cached tiles, notes the clicked name on the way, and sends the
// command once all tiles are drawn. Without a workbook it reserves the width and draws nothing.
void show_cell_style_gallery(UiApp& app, widgets::Area& area) {
  platform::Context& ctx = area.ctx();
  (void)area.allocate({GALLERY_WIDTH, 0});
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return;
  // The workbook version of this frame: a click below may replace the book's model.
  const std::shared_ptr<const model::Workbook> workbook = book->model;
  const std::vector<StyleTile>& tiles = style_gallery_tiles(ctx, *workbook->theme);
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId heading_family = widgets::ui_family(ctx, true);
  std::string_view chosen;
  // Runs on across the sections, while `i` starts again at 0 in each: the first "Data and Model"
  // tile is number 4.
  std::size_t tile = 0;
  for (const CellStyleSection& section : CELL_STYLE_SECTIONS) {
    const Rect h = area.allocate({GALLERY_WIDTH, 22});
    area.painter().text({h.min.x, h.center().y}, Anchor::LeftCenter, section.heading, heading_family, 12.5f, c.text);
    // Rounds up to whole rows: 8 names give (8 + 5) / 6 = 2 rows, and 24 names give 29 / 6 = 4.
    const std::size_t rows = (section.names.size() + TILES_PER_ROW - 1) / TILES_PER_ROW;
    const Rect grid = area.allocate({GALLERY_WIDTH, float(rows) * (TILE_H + TILE_GAP)});
    // The heading is part of the id because the tile number added below restarts in every section;
    // without it the first tiles of two sections would share an id.
    const platform::Id grid_id = area.id().with("csg").with(section.heading);
    platform::Painter p = area.painter();
    for (std::size_t i = 0; i < section.names.size(); ++i, ++tile) {
      // Column is the remainder and row the quotient: tile 7 lands in column 1 of row 1, 86 right
      // and 28 down from the grid's corner.
      const Rect r = Rect::from_size({grid.min.x + float(i % TILES_PER_ROW) * (TILE_W + TILE_GAP),
                                      grid.min.y + float(i / TILES_PER_ROW) * (TILE_H + TILE_GAP)},
                                     {TILE_W, TILE_H});
      // The hit area is cut to the visible part, so a tile scrolled out of view takes no clicks
      // through whatever lies there.
      const platform::Response resp = ctx.interact(r.intersect(area.clip()), grid_id.with(std::uint64_t(i)),
                                                   platform::SenseClick | platform::SenseFocus);
      const StyleTile& t = tiles[tile];
      p.rect_filled(r, t.fill);
      p.rect_stroke(r, Stroke{1, TILE_FRAME, StrokeAlign::Inside});
      if (t.border > 0) p.line({r.min.x, r.max.y - 1.5f}, {r.max.x, r.max.y - 1.5f}, Stroke{t.border, t.border_colour});
      // Falls back to the interface font when the style's family is not available.
      const platform::FamilyId family = ctx.text().family(t.family).value_or(widgets::ui_family(ctx));
      // Clipped to the tile, so that a long name does not run into its neighbour.
      p.with_clip(r).text({r.min.x + 4, r.center().y}, Anchor::LeftCenter, section.names[i], family, t.px, t.ink);
      if (resp.hovered || resp.has_focus)
        p.rect_stroke(r.expand(1.5f), Stroke{2, TILE_HOVER, StrokeAlign::Outside}, CornerRadii::same(2));
      ctx.accessible(resp.id, "menu_item", section.names[i], false, r);
      // Only noted here. The view points at the static name table, so it remains valid after the
      // loop, and the first click found is kept.
      if (resp.clicked && chosen.empty()) chosen = section.names[i];
    }
  }
  if (chosen.empty()) return;
  Json params = Json::object();
  params["name"] = std::string(chosen);
  invoke_command(app, "home.cellStyle", std::move(params));
  widgets::request_menu_close(ctx);
}

namespace {

struct TableStyleGroup {
  std::string_view heading;
  std::size_t count;
};
// The counts set both the numbering and the rows: at 7 a row, 21, 28 and 11 styles take 3, 4 and 2
// rows. Headings go into the style names, so they are not mere captions.
constexpr TableStyleGroup TABLE_STYLE_GROUPS[] = {{"Light", 21}, {"Medium", 28}, {"Dark", 11}};
constexpr float TABLE_GALLERY_WIDTH = 430, TABLE_TILE_W = 54, TABLE_TILE_H = 38, TABLE_TILE_GAP = 4;
constexpr std::size_t TABLE_TILES_PER_ROW = 7;

// "TableStyle" + group + number in a buffer of the frame (no allocation).
std::string_view table_style_name(std::array<char, 32>& buf, std::string_view group, std::size_t n) {
  // `snprintf` returns the length the full text would have had, so the clamp keeps the view inside
  // the buffer if the text was cut. The result, such as "TableStyleMedium28", lasts until the
  // buffer is written again.
  const int len = std::snprintf(buf.data(), buf.size(), "TableStyle%.*s%zu", int(group.size()), group.data(), n);
  return {buf.data(), std::size_t(std::clamp(len, 0, int(buf.size()) - 1))};
}

}  // namespace

// Works like the cell style gallery, but paints each miniature anew from the style's name; the
// caller's `command` decides what a click does with that name.
void table_style_gallery(UiApp& app, widgets::Area& area, std::string_view command) {
  platform::Context& ctx = area.ctx();
  (void)area.allocate({TABLE_GALLERY_WIDTH, 0});
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return;
  // The workbook version of this frame: a click below may replace the book's model.
  const std::shared_ptr<const model::Workbook> workbook = book->model;
  // A view into the theme, kept valid by the `workbook` pointer held above.
  const std::span<const std::uint32_t> theme_colors = workbook->theme->colors;
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const platform::FamilyId heading_family = widgets::ui_family(ctx, true);
  // `buf` is rewritten for every tile, so the clicked name needs a buffer of its own.
  std::array<char, 32> buf{}, chosen_buf{};
  std::string_view chosen;
  for (const TableStyleGroup& group : TABLE_STYLE_GROUPS) {
    const Rect h = area.allocate({TABLE_GALLERY_WIDTH, 22});
    area.painter().text({h.min.x, h.center().y}, Anchor::LeftCenter, group.heading, heading_family, 12.5f, c.text);
    const std::size_t rows = (group.count + TABLE_TILES_PER_ROW - 1) / TABLE_TILES_PER_ROW;
    const Rect grid = area.allocate({TABLE_GALLERY_WIDTH, float(rows) * (TABLE_TILE_H + TABLE_TILE_GAP)});
    const platform::Id grid_id = area.id().with("tg").with(group.heading);
    platform::Painter p = area.painter();
    for (std::size_t i = 0; i < group.count; ++i) {
      const Rect r = Rect::from_size({grid.min.x + float(i % TABLE_TILES_PER_ROW) * (TABLE_TILE_W + TABLE_TILE_GAP),
                                      grid.min.y + float(i / TABLE_TILES_PER_ROW) * (TABLE_TILE_H + TABLE_TILE_GAP)},
                                     {TABLE_TILE_W, TABLE_TILE_H});
      const std::string_view name = table_style_name(buf, group.heading, i + 1);
      const platform::Response resp = ctx.interact(r.intersect(area.clip()), grid_id.with(std::uint64_t(i)),
                                                   platform::SenseClick | platform::SenseFocus);
      paint_table_style_thumbnail(p, r, name, theme_colors);
      if (resp.hovered || resp.has_focus)
        p.rect_stroke(r.expand(1.5f), Stroke{2, TILE_HOVER, StrokeAlign::Outside}, CornerRadii::same(2));
      ctx.tooltip(resp, name);
      ctx.accessible(resp.id, "menu_item", name, false, r);
      if (resp.clicked && chosen.empty()) {
        // Copies the text before the next tile overwrites it; the view then has to be made over
        // the copy, as `name` still points into `buf`.
        chosen_buf = buf;
        chosen = std::string_view(chosen_buf.data(), name.size());
      }
    }
  }
  if (chosen.empty()) return;
  Json params = Json::object();
  params["style"] = std::string(chosen);
  invoke_command(app, command, std::move(params));
  widgets::request_menu_close(ctx);
}

// Paints a header row and four body rows of equal height, each with three dashes in place of cell
// text. A colour that the style lacks or that does not resolve leaves its part out, apart from the
// header dashes, which turn black.
void paint_table_style_thumbnail(platform::Painter& painter, Rect rect, std::string_view style,
                                 std::span<const std::uint32_t> theme_colors) {
  const engine::TableStyleLook look = engine::table_style_look(style);
  model::Theme theme;
  // Copies at most twelve colours; with a shorter list the remaining slots keep the values of a
  // default-made theme.
  std::copy_n(theme_colors.begin(), std::min<std::size_t>(theme_colors.size(), 12), theme.colors.begin());
  auto resolved = [&](const std::optional<model::Color>& slot) -> std::optional<Color> {
    if (!slot) return std::nullopt;
    const std::optional<model::RgbTriple> c = model::resolve_color(*slot, theme);
    if (!c) return std::nullopt;
    return style_gallery_opaque(*c);
  };
  const std::optional<Color> header_fill = resolved(look.header_fill), band1 = resolved(look.band_fill),
                             band2 = resolved(look.body_fill), line = resolved(look.border_color),
                             header_text = resolved(look.header_font_color);
  // The white base shows through wherever a row has no fill of its own.
  painter.rect_filled(rect, Color::rgb(0xFF, 0xFF, 0xFF));
  // For a gallery tile of 54 x 38 a row is 7.6 high, and 46 is left for the dashes after a margin
  // of 4 on each side.
  const float u = rect.height() / 5, w = rect.width() - 8;
  for (int r = 0; r < 5; ++r) {
    const float top = rect.min.y + float(r) * u, bottom = top + u;
    // Row 0 is the header, rows 1 and 3 take the band fill, rows 2 and 4 the body fill.
    const std::optional<Color>& fill = r == 0 ? header_fill : (r % 2 == 1 ? band1 : band2);
    if (fill) painter.rect_filled(Rect{{rect.min.x, top}, {rect.max.x, bottom}}, *fill);
    if (line) painter.line({rect.min.x, bottom}, {rect.max.x, bottom}, Stroke{1, *line});
    const Color dash = r == 0 ? header_text.value_or(Color::rgb(0, 0, 0)) : DASH_GREY;
    const float y = (top + bottom) / 2;
    for (int k = 0; k < 3; ++k) {
      // Splits the inner width into three columns: at 46 wide the dashes start 4, 19.3 and 34.7
      // from the left edge, and the last ends at 44.7, inside the tile.
      const float x = rect.min.x + 4 + float(k) * w / 3;
      painter.line({x, y}, {x + 10, y}, Stroke{1, dash});
    }
  }
  // Drawn last, so that the row fills, which reach the tile's edges, do not cover the frame.
  painter.rect_stroke(rect, Stroke{1, TILE_FRAME, StrokeAlign::Inside});
}

}  // namespace quorvel::ui::menus
