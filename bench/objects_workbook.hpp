/*
 * Builds one in-memory workbook whose first sheet holds a small data block, a table over it and
 * the drawn objects. The charts find the data through cell addresses written as text, and the
 * slicer finds it through the names of the table and its column. Moving the block or renaming the
 * table therefore means changing those strings as well. Nothing is random, so repeated calls build
 * the same content.
 */
#pragma once
// The sheet of the object benchmarks: 20 charts (columns, lines, pies, areas and scatters of 3 series
// × 24 points) in a 5 × 4 grid, 50 shapes of every kind below them and a slicer over the data's
// table at the right, all within a 1440 × 900 window at 100 %.

#include <cmath>
#include <string>

#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"

namespace quorvel::bench {

// Sets offset and size and leaves the other anchor fields at their defaults, so all objects are
// measured from the same default point.
inline model::Anchor objects_anchor(float x, float y, float w, float h) {
  model::Anchor a;
  a.dx = x;
  a.dy = y;
  a.width = w;
  a.height = h;
  return a;
}

inline model::Workbook objects_workbook() {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = *model::sheet_mut(wb, 0);
  model::store_set_cell(s.cells, 0, 0, model::Cell{core::text_value("Region"), nullptr, 0});
  for (std::uint32_t r = 1; r <= 24; ++r) {
    model::store_set_cell(s.cells, r, 0, model::Cell{core::text_value(r % 3 == 0 ? "East" : r % 3 == 1 ? "West" : "North"), nullptr, 0});
    // The sine is scaled by 40 around 50, so the values stay between 10 and 90 and no chart gets a
    // negative one.
    for (std::uint32_t c = 1; c <= 3; ++c)
      model::store_set_cell(s.cells, r, c, model::Cell{core::Value::number(std::sin(r * 0.4 + c) * 40 + 50), nullptr, 0});
  }
  model::Table t;
  t.name = "Sales";
  t.range = core::RangeRef{{0, 0}, {24, 3}};
  for (const char* name : {"Region", "A", "B", "C"}) {
    model::TableColumn column;
    column.name = name;
    t.columns.push_back(column);
  }
  s.tables.push_back(t);
  const model::ChartKind kinds[] = {model::ChartKind::ColumnClustered, model::ChartKind::Line, model::ChartKind::Pie,
                                    model::ChartKind::AreaStacked, model::ChartKind::Scatter};
  for (std::uint32_t i = 0; i < 20; ++i) {
    model::Chart c;
    c.id = 100 + i;
    c.kind = kinds[i % 5];
    c.title = "Chart " + std::to_string(i + 1);
    // The kind also follows i % 5, so a grid column holds four charts of one kind: i = 7 is a Pie
    // at x = 430, y = 150.
    c.anchor = objects_anchor(10 + float(i % 5) * 210, 10 + float(i / 5) * 140, 200, 130);
    for (const char* col : {"B", "C", "D"}) {
      model::Series sr;
      sr.values = std::string("$") + col + "$2:$" + col + "$25";
      sr.categories = "$A$2:$A$25";
      c.series.push_back(sr);
    }
    s.charts.push_back(c);
  }
  for (std::uint32_t i = 0; i < 50; ++i) {
    model::Shape sh;
    sh.id = 200 + i;
    sh.kind = model::ShapeKind(i % 9);
    sh.anchor = objects_anchor(10 + float(i % 10) * 105, 580 + float(i / 10) * 45, 95, 40);
    // Blue reaches 0xFF at i = 17 and carries into green from 18 on; the sum keeps growing, so the
    // fifty fills stay distinct.
    sh.fill = model::Color::from_rgb(0x3366CC + i * 0x010203);
    sh.line = model::Color::from_rgb(0x202020);
    sh.text = sh.kind == model::ShapeKind::Icon ? "pie chart" : sh.kind == model::ShapeKind::Ink ? "0,0;20,30;40,10;60,50" : "Shape " + std::to_string(i);
    s.shapes.push_back(sh);
  }
  model::Slicer sl;
  sl.id = 300;
  sl.table = "Sales";
  sl.column = "Region";
  sl.caption = "Region";
  sl.anchor = objects_anchor(1080, 10, 180, 300);
  s.slicers.push_back(sl);
  return wb;
}

}  // namespace quorvel::bench
