// The New page and the tile row it shares with Home: a blank workbook and the three samples.

#include <cmath>

#include <nlohmann/json.hpp>

#include "ui/backstage/backstage.hpp"
#include "ui/platform/toolkit.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::backstage {

using platform::Anchor;
using platform::CornerRadii;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;
using platform::Vec2;

namespace {

struct NewWorkbookTemplate {
  std::string_view sample, name, keytip;
};
// Template i - 1 belongs to tile i, and the tile count comes from the size of this table, so a new
// entry needs no change to the layout code.
constexpr NewWorkbookTemplate NEW_WORKBOOK_TEMPLATES[] = {
    {"budget", "Household Budget", "new.budget"},
    {"sales", "Quarterly Sales Dashboard", "new.sales"},
    {"grades", "Gradebook", "new.grades"},
};

// Scales the three colour channels and keeps alpha. Clamping comes before the cast, since a value
// above 255 would wrap in eight bits: 200 at 0.75 gives 150, and 200 at 1.5 gives 255, not 44.
Color new_page_scaled(Color c, float f) {
  auto ch = [f](std::uint8_t v) { return std::uint8_t(std::clamp(std::lround(float(v) * f), 0l, 255l)); };
  return Color::rgba(ch(c.r), ch(c.g), ch(c.b), c.a);
}

}  // namespace

// 150 x 140: a sheet-like preview over the label; templates draw bars of varying length.
Response template_tile(Area& row, std::string_view label, bool with_preview, int k) {
  platform::Context& ctx = row.ctx();
  const BackstageColors c = backstage_colors(ctx);
  const Rect tile = row.allocate({150, 140});
  const Response r = ctx.interact(tile, row.next_id(), platform::SenseClick | platform::SenseFocus);
  const bool hot = r.hovered || ctx.has_focus(r.id);
  platform::Painter p = row.painter();
  const Rect preview{tile.min, {tile.max.x, tile.min.y + 104}};
  p.rect_filled(preview, c.paper, CornerRadii::same(4));
  // Inset by 10 from the top and sides: 130 x 84, which is four columns of 32.5 and seven rows of
  // 12, the first row being the header band.
  const Rect grid{{preview.min.x + 10, preview.min.y + 10}, {preview.max.x - 10, preview.min.y + 94}};
  const float rh = 12, cw = (tile.width() - 20) / 4;
  if (with_preview) {
    p.rect_filled(Rect{grid.min, {grid.max.x, grid.min.y + rh}}, c.pale_accent);
    const Color bar = new_page_scaled(c.accent, 0.75f);
    for (int i = 1; i <= 6; ++i) {
      // A fixed pattern instead of random lengths, so a tile looks the same in each frame. The
      // remainder 0 to 9 maps to 0.25 to 0.925 of the room: k = 1, i = 1 gives 24 % 10 = 4, so
      // 0.55; i = 2 gives 45 % 10 = 5, so 0.625.
      const float f = float((3 * k + i * (7 * k + 14)) % 10) / 10.0f * 0.75f + 0.25f;
      const float x = grid.min.x + cw + 3, y = grid.min.y + float(i) * rh + 3;
      p.rect_filled(Rect{{x, y}, {x + f * (3 * cw - 6), y + rh - 6}}, bar, CornerRadii::same(1));
    }
  }
  // Drawn after the header band and the bars, so the lines run over them.
  for (int j = 0; j <= 7; ++j)
    p.line({grid.min.x, grid.min.y + float(j) * rh}, {grid.max.x, grid.min.y + float(j) * rh}, Stroke{1, c.paper_grid});
  for (int j = 0; j <= 4; ++j)
    p.line({grid.min.x + float(j) * cw, grid.min.y}, {grid.min.x + float(j) * cw, grid.max.y}, Stroke{1, c.paper_grid});
  p.rect_stroke(preview, Stroke{hot ? 2.0f : 1.0f, hot ? c.accent : c.tile_border, StrokeAlign::Inside}, CornerRadii::same(4));
  auto galley = ctx.text().layout_text(label, widgets::ui_family(ctx), 12.5f, c.text, 150);
  p.galley({tile.min.x, preview.max.y + 6}, Anchor::LeftTop, std::move(galley));
  ctx.accessible(r.id, "button", label, false, tile);
  return r;
}

void show_new_tiles(UiApp& app, Area& page, FrameRequests& out) {
  // A wrapping row: as many 150-wide tiles a line as fit, 18 apart, lines 14 apart.
  const float width = page.available_width();
  // n tiles need n - 1 gaps, hence the extra 18: a width of 500 gives 518 / 168 = 3 tiles, taking
  // 486. A narrow page still gets one, which also keeps the code below from dividing by zero.
  const std::size_t per_line = std::max<std::size_t>(1, std::size_t((width + 18) / (150 + 18)));
  const std::size_t count = 1 + std::size(NEW_WORKBOOK_TEMPLATES);
  // Rounded up: four tiles at three a line make two lines, 294 high with the gap.
  const std::size_t lines = (count + per_line - 1) / per_line;
  const Rect block = page.allocate({width, float(lines) * 140 + float(lines - 1) * 14});
  for (std::size_t i = 0; i < count; ++i) {
    const float x = block.min.x + float(i % per_line) * (150 + 18), y = block.min.y + float(i / per_line) * (140 + 14);
    Area cell = page.child(Rect{{x, y}, {x + 150, y + 140}}, widgets::Flow::TopDown);
    if (i == 0) {
      const Response r = template_tile(cell, widgets::tr(page.ctx(), "Blank workbook"), false, 0);
      if (backstage_keytip(cell, r.rect, "new.blank") || r.clicked) {
        invoke_command(app, "file.new", Json::object());
        out.close = true;
      }
      // Tile 0 has no table entry; going on would index the table with i - 1 wrapped round.
      continue;
    }
    const NewWorkbookTemplate& t = NEW_WORKBOOK_TEMPLATES[i - 1];
    const Response r = template_tile(cell, t.name, true, int(i - 1));
    if (backstage_keytip(cell, r.rect, t.keytip) || r.clicked) {
      Json params = Json::object();
      params["sample"] = std::string(t.sample);
      invoke_command(app, "file.new", std::move(params));
      out.close = true;
    }
  }
}

void show_new_page(UiApp& app, Area& page, FrameRequests& out) { show_new_tiles(app, page, out); }

}  // namespace quorvel::ui::backstage
