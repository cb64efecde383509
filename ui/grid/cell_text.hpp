#pragma once
// The text of one drawn cell or merged area: what it shows in its box (display/cell_box.hpp, decided
// in the page's fonts as the printed page decides it; the formula view in the interface language),
// the font, alignment, spilling into empty neighbours, shrinking, wrapping, rotation, underline and
// strikethrough.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/value.hpp"
#include "display/cell_box.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "ui/grid/effective_format.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::ui::grid {

// One drawn cell or merged area.
struct PaintedCell {
  EffectiveFormat format;
  std::uint32_t row = 0, col = 0;  // the anchor: the cell, or the merged area's top-left cell
  platform::Rect rect;
  bool merged = false;
  core::RangeRef merge;  // the area when merged
};

// What a cell shows before layout, with its section's colour on the screen.
struct DisplayText : display::BoxText {
  std::optional<platform::Color> screen_color;  // the format's colour
};

// The display texts of the visible cells, kept while the style table and the date system stay the
// same records and the zoom is the same; an entry also keeps the width it was fitted to and the
// number format it was made with. An edit makes a new sheet record, but the cells' 64-row bands that
// it did not touch stay shared with the old record: an entry holds the band its cell was read from
// and is used only while the sheet still holds that very band, so an edit redoes only the texts of
// the bands it changed. Holding the records it was filled from, no freed record's address aliases
// them.
class DisplayTextCache {
 public:
  // Starts the frame: keeps the entries when nothing they all depend on changed, else empties the
  // cache. `spanish` and `name_clash_bits` (the workbook names that keep a word from being
  // translated) say how the formula view shows formulas.
  void begin(const model::SharedSheet& sheet, const model::Workbook& workbook, float scale, bool spanish = false,
             std::uint32_t name_clash_bits = 0);
  bool active() const { return sheet_ != nullptr; }
  bool spanish() const { return spanish_; }
  std::uint32_t name_clash_bits() const { return clash_bits_; }
  // `available` and `digit` are the width the text was fitted to and the font's digit width,
  // `number_format` the format code in force.
  const DisplayText* find(std::uint32_t row, std::uint32_t col, float available, float digit,
                          std::string_view number_format) const;
  const DisplayText& store(std::uint32_t row, std::uint32_t col, float available, float digit,
                           std::string_view number_format, DisplayText text);
  std::size_t size() const { return entries_.size(); }
  std::uint64_t misses() const { return misses_; }

 private:
  struct Entry {
    float available = 0, digit = 0;
    model::SharedBand band;  // the band of the cell's row the text was made from (none: no band)
    std::string number_format;
    DisplayText text;
  };
  const model::SharedBand* band_of(std::uint32_t row) const;
  model::SharedSheet sheet_;
  std::optional<model::SharedValue<model::StyleTable>> styles_;
  model::DateSystem dates_ = model::DateSystem::D1900;
  float scale_ = 0;
  bool spanish_ = false;
  std::uint32_t clash_bits_ = 0;
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::uint64_t misses_ = 0;
};

struct CellTextContext {
  const model::Workbook* workbook = nullptr;
  std::size_t sheet_index = 0;
  const model::Sheet* sheet = nullptr;
  float scale = 1.0f;  // pixels per sheet unit: the font sizes (`font_pixels`), insets, indents and spill extents
  bool right_to_left = false;
  std::uint32_t first_col = 0, last_col = 0;  // the drawn range's columns
  // The left edge of a column and the right edge of a column, for the spill extents.
  const struct GridLayout* layout = nullptr;
  platform::Color background = platform::Color::rgb(255, 255, 255);
  DisplayTextCache* texts = nullptr;  // none: every text is formatted afresh
  // The formula view's language: Spanish names and separators, unless a workbook name keeps a word.
  bool spanish = false;
  std::uint32_t name_clash_bits = 0;
};

// The font size in pixels of a font size in points at scale s (the size counted as 1..409 pt; a
// value that is not a number as 11).
float font_pixels(float points, float s);
// A rotation the grid can draw: -90..90 or 255; anything else draws as 0.
int usable_rotation(int rotation);

// The family that draws a cell font (the font set's "cell", "cell-bold", "cell-italic",
// "cell-bold-italic", "serif", "mono" or an installed workbook font, by name and style); "cell" when
// the text engine lacks it, else "ui", else the first family.
platform::FamilyId cell_font_family(platform::TextEngine& text, std::string_view name, bool bold, bool italic);

// The filter-button reserve b of a header cell at scale s and the sheet's zoom percent.
float filter_button_reserve(float s, std::uint16_t zoom);

void paint_cell_text(platform::Painter& painter, const PaintedCell& cell, const core::Value& value, float text_start_x,
                     const CellTextContext& ctx);

}  // namespace quorvel::ui::grid
