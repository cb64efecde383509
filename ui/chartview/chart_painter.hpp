#pragma once
// Draws a chart scene with the screen painter: each scene point p at origin + s·p, line widths times
// max(s, 0.5), dashes of 4·s with gaps of 3·s, corner radii times s (whole pixels, 0..255), colours
// kept straight (the toolkit blends straight alpha), wedges as triangle strips of 2..400 segments, non-convex polygons as
// bands, texts in the "ui" or "ui-bold" family at size·s.

#include <cstddef>

#include "chart/scene.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::model {
struct Workbook;
struct Chart;
}

namespace quorvel::ui::chartview {

void paint_chart(platform::Painter& painter, platform::Vec2 origin, float scale, const chart::ChartScene& scene);

// The scene colour as the screen draws it: the same straight channels (alpha 0 invisible, 128 half
// strength, 255 opaque).
platform::Color screen_color(chart::Rgba color);

// Label widths for chart layout measured with the painter's fonts at the scale the chart will be
// drawn at, in chart units.
class UiTextMeasure final : public chart::TextMeasure {
 public:
  UiTextMeasure(const platform::Painter& painter, float scale) : text_(painter.text_engine()), scale_(scale) {}
  UiTextMeasure(platform::TextEngine* text, float scale) : text_(text), scale_(scale) {}
  float text_width(std::string_view text, float size, bool bold) const override;
  platform::TextEngine* text_engine() const { return text_; }
  float scale() const { return scale_; }

 private:
  platform::TextEngine* text_;
  float scale_;
};

// One line in "ui" or "ui-bold" at size × scale pixels, divided by max(scale, 0.01); 0 without fonts.
float ui_text_width(const UiTextMeasure& measure, std::string_view text, float size, bool bold);

// A chart fitted into `rect`, centred and keeping its aspect ratio (sides below 1 count as 1), laid
// out over the workbook's data for `sheet_index` and drawn clipped to the rectangle. Nothing is drawn
// when the fit gives no finite scale above 0.
void paint_chart_preview(platform::Painter& painter, platform::Rect rect, const model::Workbook& workbook,
                         std::size_t sheet_index, const model::Chart& chart);
// The scale `paint_chart_preview` fits a chart of w × h anchor units into `rect` with; 0 when none.
float chart_preview_scale(platform::Rect rect, float w, float h);

// Whether a closed outline is convex: the cross products of successive edges, those of magnitude
// at most 0.001 left out, all have one sign.
bool is_convex_outline(const std::vector<chart::Point>& points);

}  // namespace quorvel::ui::chartview
