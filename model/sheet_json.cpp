// A sheet in the workbook's JSON text: its record of 35 keys, the cell store in bands, rows and
// columns, the row and column records, and the cell-keyed maps of comments, links and pictures.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>

#include "model/formula.hpp"
#include "model/json_records.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

namespace {

// The band that holds MAX_ROW. Band numbers run from 0 to MAX_BAND inclusive, so a table indexed
// by band needs MAX_BAND + 1 entries.
constexpr std::uint32_t MAX_BAND = core::MAX_ROW / BAND_ROWS;

std::string n_text(std::uint64_t n) { return std::to_string(n); }

// Gives back the result of fail, so a map callback can refuse a key and stop with a single return.
// The row comes in as 64 bits, before any narrowing, so the message names the number that was
// read.
bool fail_row_key(JsonReader& r, std::uint64_t row) {
  return r.fail("invalid value: row `" + n_text(row) + "`, expected a row from 0 to " + n_text(core::MAX_ROW));
}
bool fail_col_key(JsonReader& r, std::uint64_t col) {
  return r.fail("invalid value: column `" + n_text(col) + "`, expected a column from 0 to " +
                n_text(core::MAX_COL));
}

// ---- Cells ----

bool read_formula_json(JsonReader& r, SharedFormula& out) {
  static constexpr FieldSpec FIELDS[] = {{"text"}, {"array", FieldKind::Optional}};
  // Text and array are read into locals and joined into a shared formula once the record is
  // complete, so out keeps its old formula when reading fails.
  Formula f;
  std::optional<core::RangeRef> array;
  if (!read_record(r, "Formula", FIELDS, [&](std::size_t i) {
        return i == 0 ? r.read_string(f.text) : read_optional_range_ref_json(r, array);
      })) {
    return false;
  }
  f.array = array;
  out = share_formula(std::move(f));
  return true;
}

// Fills out in place, so a failure can leave a new value beside an old style; read_cell_store_json
// then drops its whole list of cells. The number passed to the callback is the position in FIELDS,
// which ties the cases to the order of that table.
bool read_cell_json(JsonReader& r, Cell& out) {
  static constexpr FieldSpec FIELDS[] = {{"value"}, {"formula", FieldKind::Optional}, {"style"}};
  return read_record(r, "Cell", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return read_value_json(r, out.value);
      case 1:
        if (r.take_null()) {
          out.formula.reset();
          return true;
        }
        // A false take_null can mean another value or a reader that has already failed, so the
        // failure is ruled out before a formula record is tried.
        if (r.failed()) return false;
        return read_formula_json(r, out.formula);
      default: return r.read_u32(out.style);
    }
  });
}

// The formula key is written for a plain cell too, as null, and so is array for a formula without
// a range. read_cell_json turns the null formula back into an empty pointer.
void write_cell_json(JsonWriter& w, const Cell& cell) {
  w.begin_object();
  w.key("value");
  write_value_json(w, cell.value);
  w.key("formula");
  if (cell.formula) {
    w.begin_object();
    w.key("text");
    w.string(cell.formula->text);
    w.key("array");
    if (cell.formula->array) {
      write_range_ref_json(w, *cell.formula->array);
    } else {
      w.null();
    }
    w.end_object();
  } else {
    w.null();
  }
  w.key("style");
  w.u64(cell.style);
  w.end_object();
}

}  // namespace

// Gathers the cells of the bands in one flat list, in the order of the text, and has
// CellStore::from_cells build the store from it. out is assigned after the whole record has been
// read, so a failure leaves it as it was. A column given twice in one row makes two entries, which
// from_cells receives in the order read.
bool read_cell_store_json(JsonReader& r, CellStore& out) {
  static constexpr FieldSpec STORE_FIELDS[] = {{"bands"}, {"len"}};
  static constexpr FieldSpec BAND_FIELDS[] = {{"rows"}};
  std::vector<PlacedCell> cells;
  std::vector<bool> band_seen(MAX_BAND + 1, false);
  std::uint64_t len = 0;  // recounted below
  auto read_band = [&](std::uint64_t band) {
    // The map reader is given the whole u32 range as its limit, so this check must come before
    // band is used as an index into band_seen.
    if (band > MAX_BAND) {
      return r.fail("invalid value: band `" + n_text(band) + "`, expected a band from 0 to " + n_text(MAX_BAND));
    }
    if (band_seen[band]) {  // a later band replaces the earlier one whole
      // Bands given as 0, 1, 0 leave the cells of band 1 followed by those of the second band 0.
      // The flag spares this scan over all cells when a band comes up for the first time.
      std::erase_if(cells, [&](const PlacedCell& c) { return band_of_row(c.row) == band; });
    }
    band_seen[band] = true;
    // Taken after the removal above, which shifts positions. From here to the end of the list
    // stand only cells of this band, which bounds the search for a repeated row.
    const std::size_t band_start = cells.size();
    std::uint64_t rows_seen = 0;
    return read_record(r, "Band", BAND_FIELDS, [&](std::size_t) {
      return read_index_map(r, "a map", UINT32_MAX, "u32", [&](std::uint64_t row) {
        if (row > core::MAX_ROW) return fail_row_key(r, row);
        // Row keys count from the top of the sheet, not of the band, so the division must give
        // back the band they stand in. Once that holds, row % BAND_ROWS differs for any two rows
        // of the band, which the bit below relies on.
        if (row / BAND_ROWS != band) {
          return r.fail("invalid value: row `" + n_text(row) + "`, expected a row of band " + n_text(band) + " (" +
                        n_text(band * BAND_ROWS) + " to " + n_text(band * BAND_ROWS + BAND_ROWS - 1) + ")");
        }
        // One bit for each row of the band in a 64-bit word, which needs BAND_ROWS to be at most
        // 64.
        const std::uint64_t bit = std::uint64_t{1} << (row % BAND_ROWS);
        if ((rows_seen & bit) != 0) {  // a later row replaces the earlier one whole
          auto first = cells.begin() + static_cast<std::ptrdiff_t>(band_start);
          cells.erase(std::remove_if(first, cells.end(), [&](const PlacedCell& c) { return c.row == row; }),
                      cells.end());
        }
        rows_seen |= bit;
        return read_index_map(r, "a map", UINT32_MAX, "u32", [&](std::uint64_t col) {
          if (col > core::MAX_COL) return fail_col_key(r, col);
          // The cell is added first and then read in place. If that read fails, the function ends
          // before from_cells, so the half-read entry reaches no store. The casts lose nothing
          // because both indexes have passed their limits.
          cells.push_back(PlacedCell{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col), Cell{}});
          return read_cell_json(r, cells.back().cell);
        });
      });
    });
  };
  if (!read_record(r, "CellStore", STORE_FIELDS, [&](std::size_t i) {
        // Read to move past it and check that it is a number: a len of 5 over three cells still
        // gives a store built from those three.
        if (i == 1) return r.read_u64(len);
        return read_index_map(r, "a map", UINT32_MAX, "u32", read_band);
      })) {
    return false;
  }
  out = CellStore::from_cells(std::move(cells));
  return true;
}

// Rows without cells are left out, but a band in the store is written even if all its rows are
// empty, with an empty rows object. Row keys are sheet rows, as read_cell_store_json expects.
void write_cell_store_json(JsonWriter& w, const CellStore& store) {
  w.begin_object();
  w.key("bands");
  w.begin_object();
  char buf[16];
  for (const auto& [index, band] : store.bands()) {
    // A u32 has at most ten digits, so buf has room and the error code of to_chars is not looked
    // at. The view points into buf, which the loops below overwrite with row and column keys, so
    // it is good for this one call.
    w.key(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, index).ptr - buf)));
    w.begin_object();
    w.key("rows");
    w.begin_object();
    for (std::uint32_t k = 0; k < BAND_ROWS; ++k) {
      const RowCells& row = band->rows[k];
      if (row.empty()) continue;
      // Turns the place in the band back into a sheet row: k = 3 in band 2 gives 2 * BAND_ROWS +
      // 3, and the reader's division by BAND_ROWS gives 2 again.
      const std::uint32_t row_index = index * BAND_ROWS + k;
      w.key(std::string_view(buf,
                             static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, row_index).ptr - buf)));
      w.begin_object();
      for (const auto& [col, cell] : row) {
        w.key(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, col).ptr - buf)));
        write_cell_json(w, cell);
      }
      w.end_object();
    }
    w.end_object();
    w.end_object();
  }
  w.end_object();
  w.key("len");
  w.u64(store.len());
  w.end_object();
}

namespace {

// ---- Row and column records ----

bool read_line_info_json(JsonReader& r, LineInfo& out, float max_size) {
  // A null size or style clears the member instead of storing 0, so a line without a size of its
  // own stays distinct from one of size 0.
  static constexpr FieldSpec FIELDS[] = {{"size", FieldKind::Optional}, {"hidden"}, {"outline"}, {"collapsed"},
                                         {"style", FieldKind::Optional}, {"custom", FieldKind::Default}};
  return read_record(r, "LineInfo", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: {
        if (r.take_null()) {
          out.size.reset();
          return true;
        }
        float size = 0;
        if (r.failed() || !r.read_f32(size)) return false;
        // A size outside the range is moved to the nearer end, not refused: for a row, 600 becomes
        // 546 and -5 becomes 0.
        out.size = std::clamp(size, 0.0f, max_size);
        return true;
      }
      case 1: return r.read_bool(out.hidden);
      case 2: return r.read_u8(out.outline);
      case 3: return r.read_bool(out.collapsed);
      case 4: {
        if (r.take_null()) {
          out.style.reset();
          return true;
        }
        std::uint32_t style = 0;
        if (r.failed() || !r.read_u32(style)) return false;
        out.style = style;
        return true;
      }
      default: return r.read_bool(out.custom);
    }
  });
}

// Upper ends of the clamp for a row's and a column's size. They apply on reading;
// write_line_map_json puts out a finite size as stored.
constexpr float MAX_ROW_SIZE = 546.0f;
constexpr float MAX_COL_SIZE = 1800.0f;

// The rows flag picks the key limit, the error message and the greatest size. An index given twice
// keeps the later record whole, since each record starts from a fresh LineInfo. out is replaced
// once the map has been read to its end.
bool read_line_map_json(JsonReader& r, LineMap& out, bool rows) {
  LineInfoMap lines;
  if (!read_index_map(r, "a map", UINT32_MAX, "u32", [&](std::uint64_t index) {
        if (rows && index > core::MAX_ROW) return fail_row_key(r, index);
        if (!rows && index > core::MAX_COL) return fail_col_key(r, index);
        LineInfo info;
        if (!read_line_info_json(r, info, rows ? MAX_ROW_SIZE : MAX_COL_SIZE)) return false;
        lines.insert_or_assign(static_cast<std::uint32_t>(index), info);
        return true;
      })) {
    return false;
  }
  out = LineMap(std::move(lines));
  return true;
}

void write_line_map_json(JsonWriter& w, const LineMap& lines) {
  w.begin_object();
  for (const auto& [index, info] : lines) {
    w.key(std::to_string(index));
    w.begin_object();
    w.key("size");
    // JSON has no number for infinity or NaN, so such a size goes out as null and is read back as
    // no size.
    if (info.size && std::isfinite(*info.size)) {
      w.f32(*info.size);
    } else {
      w.null();
    }
    w.key("hidden");
    w.boolean(info.hidden);
    w.key("outline");
    w.u64(info.outline);
    w.key("collapsed");
    w.boolean(info.collapsed);
    w.key("style");
    if (info.style) {
      w.u64(*info.style);
    } else {
      w.null();
    }
    w.key("custom");
    w.boolean(info.custom);
    w.end_object();
  }
  w.end_object();
}

// ---- Cell-keyed maps ----

// A list of records read into a vector, then given to the sheet's list.
template <class T, class List, class Read>
bool read_into_list(JsonReader& r, List& out, Read read) {
  // The reader fills a plain vector, which is then moved into out in one assignment, so a failed
  // read leaves the old list in place.
  std::vector<T> read_list;
  if (!read(r, read_list)) return false;
  out = std::move(read_list);
  return true;
}

// Works in two passes, first by key text, then by cell. A text that is no cell reference is
// therefore reported after the whole object has been read, and the one named is the first in byte
// order, not in reading order.
template <class V, class F>
bool read_cell_keyed_map(JsonReader& r, RunMap<core::CellRef, V>& out, F&& read_entry) {
  std::map<std::string, V> by_text;  // a key given again replaces its earlier value
  if (!r.begin_object("a map")) return false;
  for (;;) {
    std::string_view key;
    bool done = false;
    if (!r.next_key(key, done)) return false;
    if (done) break;
    // Copied because the view comes from the reader, which moves on when read_entry runs, while
    // the text is needed afterwards as the map key.
    std::string text(key);
    V value{};
    if (!read_entry(value)) return false;
    by_text.insert_or_assign(std::move(text), std::move(value));
  }
  std::map<core::CellRef, V> cells;
  for (auto& [text, value] : by_text) {  // in byte order: of two texts for one cell the later wins
    const auto prefix = core::parse_cell_ref_prefix(text);
    // The whole key has to be a reference: B2x leaves the rest x after B2 and is refused.
    if (!prefix || !prefix->rest.empty()) return r.fail("invalid cell reference `" + text + "`");
    cells.insert_or_assign(core::CellRef{prefix->row, prefix->col}, std::move(value));
  }
  out = RunMap<core::CellRef, V>(cells);
  return true;
}

// Keys are written in the A1 form that read_cell_keyed_map parses: the zero-based row 4 and column
// 1 become B5.
template <class V, class F>
void write_cell_keyed_map(JsonWriter& w, const RunMap<core::CellRef, V>& map, F&& write_entry) {
  w.begin_object();
  std::string key;
  for (const auto& [cell, value] : map) {
    key = core::column_letters(cell.col);
    // Widened before adding 1, so the largest u32 row gives 4294967296 and does not wrap to 0.
    key += std::to_string(std::uint64_t{cell.row} + 1);
    w.key(key);
    write_entry(value);
  }
  w.end_object();
}

// Pictures are a list of pairs of cell and picture, not an object keyed by cell text as comments
// are. Each pair gets a picture object of its own, and out is replaced after the whole list has
// been read.
bool read_cell_pictures_json(JsonReader& r, RunMap<core::CellRef, SharedCellPicture>& out) {
  std::map<core::CellRef, SharedCellPicture> pictures;
  if (!read_list(r, [&] {
        core::CellRef cell;
        auto picture = std::make_shared<CellPicture>();
        if (!read_pair(r, [&] { return read_cell_ref_json(r, cell); },
                       [&] { return read_cell_picture_json(r, *picture); })) {
          return false;
        }
        pictures.insert_or_assign(cell, std::move(picture));  // a later pair for the cell wins
        return true;
      })) {
    return false;
  }
  out = RunMap<core::CellRef, SharedCellPicture>(pictures);
  return true;
}

// Writes the name of the value. The reader matches it against variant_names of the same type, so
// both must spell it alike for a sheet to be read back.
template <class E>
void sheet_write_enum(JsonWriter& w, E value) {
  w.string(name_of(value));
}

// An entry's position is its case number in read_sheet_json: freeze is entry 8 and case 8. An
// entry put in the middle shifts the cases after it, and one put after view would share the
// default branch with it.
constexpr FieldSpec SHEET_FIELDS[] = {
    {"name"},
    {"cells"},
    {"cell_pictures", FieldKind::Default},
    {"cols"},
    {"rows"},
    {"default_col_width"},
    {"default_row_height"},
    {"merges"},
    {"freeze", FieldKind::Optional},
    {"tab_color", FieldKind::Optional},
    {"visibility"},
    {"show_gridlines"},
    {"show_headings"},
    {"show_formulas"},
    {"show_zeros"},
    {"right_to_left"},
    {"zoom"},
    {"cond_formats"},
    {"validations"},
    {"tables"},
    {"autofilter", FieldKind::Optional},
    {"comments"},
    {"hyperlinks"},
    {"charts"},
    {"images"},
    {"shapes"},
    {"sparklines"},
    {"slicers", FieldKind::Default},
    {"pivots", FieldKind::Default},
    {"protection", FieldKind::Optional},
    {"edit_ranges", FieldKind::Default},
    {"print"},
    {"view_active"},
    {"view_top_left"},
    {"view", FieldKind::Default},
};

}  // namespace

// Reads straight into s, so after a false result the sheet can hold part of the text and is not
// fit for use.
bool read_sheet_json(JsonReader& r, Sheet& s) {
  return read_record(r, "Sheet", SHEET_FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: return r.read_string(s.name);
      case 1: return read_cell_store_json(r, s.cells);
      case 2: return read_cell_pictures_json(r, s.cell_pictures);
      case 3: return read_line_map_json(r, s.cols, false);
      case 4: return read_line_map_json(r, s.rows, true);
      case 5: return r.read_f32(s.default_col_width);
      case 6: return r.read_f32(s.default_row_height);
      case 7: return read_range_ref_list_json(r, s.merges);
      case 8: {
        if (r.take_null()) {
          s.freeze.reset();
          return true;
        }
        if (r.failed()) return false;
        // Both numbers go into a local first, so freeze is not set from half a pair.
        std::pair<std::uint32_t, std::uint32_t> f;
        if (!read_pair(r, [&] { return r.read_u32(f.first); }, [&] { return r.read_u32(f.second); })) return false;
        s.freeze = f;
        return true;
      }
      case 9: return read_optional_color_json(r, s.tab_color);
      case 10: return read_enum(r, variant_names<SheetVisibility>(), s.visibility);
      case 11: return r.read_bool(s.show_gridlines);
      case 12: return r.read_bool(s.show_headings);
      case 13: return r.read_bool(s.show_formulas);
      case 14: return r.read_bool(s.show_zeros);
      case 15: return r.read_bool(s.right_to_left);
      case 16: return r.read_u16(s.zoom);
      case 17: return read_into_list<CondFormat>(r, s.cond_formats, read_cond_format_list_json);
      case 18: return read_into_list<Validation>(r, s.validations, read_validation_list_json);
      case 19: return read_table_list_json(r, s.tables);
      case 20: return read_optional_auto_filter_json(r, s.autofilter);
      case 21:
        return read_cell_keyed_map(r, s.comments, [&](Comment& c) { return read_comment_json(r, c); });
      case 22:
        return read_cell_keyed_map(r, s.hyperlinks, [&](Hyperlink& h) { return read_hyperlink_json(r, h); });
      case 23: return read_chart_list_json(r, s.charts);
      case 24: return read_image_list_json(r, s.images);
      case 25: return read_into_list<Shape>(r, s.shapes, read_shape_list_json);
      case 26: return read_into_list<Sparkline>(r, s.sparklines, read_sparkline_list_json);
      case 27: return read_slicer_list_json(r, s.slicers);
      case 28: return read_pivot_table_list_json(r, s.pivots);
      case 29: {
        if (r.take_null()) {
          s.protection.reset();
          return true;
        }
        if (r.failed()) return false;
        SheetProtection p;
        if (!read_sheet_protection_json(r, p)) return false;
        s.protection = std::move(p);
        return true;
      }
      case 30:
        return read_list(r, [&] {
          // The range joins the list before its record is read, so it is filled in place. Ranges
          // already in s stay in front, so s should come in without any.
          s.edit_ranges.emplace_back();
          return read_edit_range_json(r, s.edit_ranges.back());
        });
      case 31: return read_print_settings_json(r, s.print);
      case 32: return read_cell_ref_json(r, s.view_active);
      case 33: return read_cell_ref_json(r, s.view_top_left);
      default: return read_enum(r, variant_names<SheetView>(), s.view);
    }
  });
}

// Puts the keys out in the order of SHEET_FIELDS. Unset freeze, tab_color and protection are
// written as null, while empty cell_pictures and edit_ranges are left out; both of these are
// marked Default in that table.
void write_sheet_json(JsonWriter& w, const Sheet& s) {
  const Sheet defaults;
  w.begin_object();
  w.key("name");
  w.string(s.name);
  w.key("cells");
  write_cell_store_json(w, s.cells);
  if (!s.cell_pictures.empty()) {
    w.key("cell_pictures");
    w.begin_array();
    for (const auto& [cell, picture] : s.cell_pictures) {
      w.begin_array();
      write_cell_ref_json(w, cell);
      // The picture is reached through its shared pointer, so a null entry must not be in the map.
      write_cell_picture_json(w, *picture);
      w.end_array();
    }
    w.end_array();
  }
  w.key("cols");
  write_line_map_json(w, s.cols);
  w.key("rows");
  write_line_map_json(w, s.rows);
  w.key("default_col_width");
  // The default sizes are not Optional in SHEET_FIELDS, so an infinite or NaN width is replaced by
  // that of a new sheet, not written as null like the size of a line.
  w.f32(std::isfinite(s.default_col_width) ? s.default_col_width : defaults.default_col_width);
  w.key("default_row_height");
  w.f32(std::isfinite(s.default_row_height) ? s.default_row_height : defaults.default_row_height);
  w.key("merges");
  write_range_ref_list_json(w, s.merges);
  w.key("freeze");
  if (s.freeze) {
    w.begin_array();
    w.u64(s.freeze->first);
    w.u64(s.freeze->second);
    w.end_array();
  } else {
    w.null();
  }
  w.key("tab_color");
  if (s.tab_color) {
    write_color_json(w, *s.tab_color);
  } else {
    w.null();
  }
  w.key("visibility");
  sheet_write_enum(w, s.visibility);
  w.key("show_gridlines");
  w.boolean(s.show_gridlines);
  w.key("show_headings");
  w.boolean(s.show_headings);
  w.key("show_formulas");
  w.boolean(s.show_formulas);
  w.key("show_zeros");
  w.boolean(s.show_zeros);
  w.key("right_to_left");
  w.boolean(s.right_to_left);
  w.key("zoom");
  w.u64(s.zoom);
  // The writers that are handed a key name stand without a w.key call; the ones that take just a
  // value need it before them.
  write_cond_format_list_json(w, "cond_formats", s.cond_formats);
  write_validation_list_json(w, "validations", s.validations);
  write_table_list_json(w, "tables", s.tables);
  write_auto_filter_json(w, "autofilter", s.autofilter);
  w.key("comments");
  write_cell_keyed_map(w, s.comments, [&](const Comment& c) { write_comment_json(w, c); });
  w.key("hyperlinks");
  write_cell_keyed_map(w, s.hyperlinks, [&](const Hyperlink& h) { write_hyperlink_json(w, h); });
  write_chart_list_json(w, "charts", s.charts);
  write_image_list_json(w, "images", s.images);
  write_shape_list_json(w, "shapes", s.shapes);
  write_sparkline_list_json(w, "sparklines", s.sparklines);
  write_slicer_list_json(w, "slicers", s.slicers);
  write_pivot_table_list_json(w, "pivots", s.pivots);
  w.key("protection");
  if (s.protection) {
    write_sheet_protection_json(w, *s.protection);
  } else {
    w.null();
  }
  if (!s.edit_ranges.empty()) {
    w.key("edit_ranges");
    w.begin_array();
    for (const auto& e : s.edit_ranges) write_edit_range_json(w, e);
    w.end_array();
  }
  w.key("print");
  write_print_settings_json(w, s.print);
  w.key("view_active");
  write_cell_ref_json(w, s.view_active);
  w.key("view_top_left");
  write_cell_ref_json(w, s.view_top_left);
  w.key("view");
  sheet_write_enum(w, s.view);
  w.end_object();
}

}  // namespace quorvel::model
