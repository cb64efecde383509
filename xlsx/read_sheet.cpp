// One worksheet part to a Sheet: the streaming pass that reads rows as they complete, the walk over
// the sheet's other elements in document order, and the parts that hang off the sheet.
//
// Sections:
//   Attributes and texts
//   Merged cells
//   The sheet walk
//   Rows and the worksheet
//   Protection

#include "xlsx/read_sheet.hpp"
#include "xlsx/read_slicers.hpp"
#include "xlsx/pivot_read.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "model/sparkline.hpp"
#include "xlsx/huge_pages.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

// ---- Attributes and texts ----

bool read_sheet_attr_true(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(true);
}
bool read_sheet_attr_false(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(false);
}

std::optional<core::CellRef> single_cell(const XmlElement& e, std::string_view name) {
  const auto text = xml_attr(e, name);
  if (!text) return std::nullopt;
  return core::parse_cell_ref(*text);
}

// The text cut to its first `count` characters.
std::string cut_chars(const std::string& text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) core::decode_utf8(text, pos);
  return text.substr(0, pos);
}

// 65536 -> "65,536".
std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

const Relationship* relationship_by_id(const std::vector<Relationship>& relationships, std::string_view id) {
  for (const Relationship& r : relationships) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

// ---- Merged cells ----

// Rectangles that never overlap each other, asked whether a new one meets any of them: a segment
// tree over the rows whose nodes hold the columns of the rectangles filed there as unions of
// column intervals. A rectangle is filed at the nodes its rows cover whole ("at") and its columns
// are added to every node on the way down ("below": what lies in the node's rows at all). A query
// looks at "below" where it covers a node whole and at "at" where it covers it in part: about 40
// ordered lookups for any shape, however many rectangles are held.
class MergeRowTree {
 public:
  bool meets(const core::RangeRef& r) const { return meets_at(1, 0, LAST_ROW, r); }
  void insert(const core::RangeRef& r) { insert_at(1, 0, LAST_ROW, r); }

 private:
  // Rows 0 .. 2^20 - 1; a node's children are 2n and 2n + 1.
  static constexpr std::uint32_t LAST_ROW = (1u << 20) - 1;
  // A node's column intervals, by (node, first column), each mapped to its last column; the
  // intervals of one node are disjoint and not adjacent.
  using Spans = std::map<std::uint64_t, std::uint32_t>;
  static std::uint64_t span_key(std::uint32_t node, std::uint32_t col) { return (std::uint64_t(node) << 32) | col; }

  static bool spans_meet(const Spans& spans, std::uint32_t node, std::uint32_t first, std::uint32_t last) {
    auto it = spans.upper_bound(span_key(node, last));
    if (it == spans.begin()) return false;
    --it;
    return std::uint32_t(it->first >> 32) == node && it->second >= first;
  }
  static void spans_add(Spans& spans, std::uint32_t node, std::uint32_t first, std::uint32_t last) {
    if (const auto held = spans.upper_bound(span_key(node, first)); held != spans.begin()) {
      const auto prev = std::prev(held);
      if (std::uint32_t(prev->first >> 32) == node && prev->second >= last) return;  // held whole already
    }
    auto it = spans.upper_bound(span_key(node, last + 1));
    while (it != spans.begin()) {
      const auto prev = std::prev(it);
      if (std::uint32_t(prev->first >> 32) != node || std::uint64_t(prev->second) + 1 < first) break;
      first = std::min(first, std::uint32_t(prev->first));
      last = std::max(last, prev->second);
      it = spans.erase(prev);
    }
    spans.emplace_hint(it, span_key(node, first), last);
  }

  bool meets_at(std::uint32_t node, std::uint32_t lo, std::uint32_t hi, const core::RangeRef& r) const {
    const std::uint32_t first = r.start.col, last = r.end.col;
    if (r.start.row <= lo && hi <= r.end.row) return spans_meet(lo == hi ? at_ : below_, node, first, last);
    if (spans_meet(at_, node, first, last)) return true;
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (r.start.row <= mid && meets_at(2 * node, lo, mid, r)) return true;
    return r.end.row > mid && meets_at(2 * node + 1, mid + 1, hi, r);
  }
  void insert_at(std::uint32_t node, std::uint32_t lo, std::uint32_t hi, const core::RangeRef& r) {
    const std::uint32_t first = r.start.col, last = r.end.col;
    if (r.start.row <= lo && hi <= r.end.row) {
      spans_add(at_, node, first, last);
      if (lo != hi) spans_add(below_, node, first, last);  // a row's "below" is its "at"
      return;
    }
    spans_add(below_, node, first, last);
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (r.start.row <= mid) insert_at(2 * node, lo, mid, r);
    if (r.end.row > mid) insert_at(2 * node + 1, mid + 1, hi, r);
  }

  Spans at_;
  Spans below_;
};

// Where the ranges filed under 64 × 64 tiles lie, for a range too large to look up tile by tile: a
// segment tree over the 16,384 tile rows whose nodes hold a bit for each of the 256 tile columns
// with a range filed in their rows, and for each tile column a tree over bands of 16 tile rows
// whose nodes hold the columns (64 bits, one a column of the tile column) such ranges touch there.
// A question about a block of tile rows reads about 30 nodes of each.
class MergeTileIndex {
 public:
  static constexpr std::uint32_t TILE_ROWS = 1u << 14;
  static constexpr std::uint32_t TILE_COLS = 256;
  static constexpr std::uint32_t BAND_SHIFT = 4;
  static constexpr std::uint32_t BANDS = TILE_ROWS >> BAND_SHIFT;

  MergeTileIndex() : rows_(2 * std::size_t(TILE_ROWS)), cols_(TILE_COLS) {}

  // Notes that ranges filed under the tile touch the columns `mask` of its tile column.
  void add(std::uint32_t tile_row, std::uint32_t tile_col, std::uint64_t mask) {
    const std::uint64_t bit = std::uint64_t(1) << (tile_col & 63);
    for (std::uint32_t node = tile_row + TILE_ROWS; node != 0; node >>= 1) rows_[node][tile_col >> 6] |= bit;
    auto& bands = cols_[tile_col];
    if (!bands) bands = std::make_unique<std::uint64_t[]>(2 * std::size_t(BANDS));
    for (std::uint32_t node = (tile_row >> BAND_SHIFT) + BANDS; node != 0; node >>= 1) bands[node] |= mask;
  }
  // Whether a range is filed under the tile.
  bool holds(std::uint32_t tile_row, std::uint32_t tile_col) const {
    return (rows_[tile_row + TILE_ROWS][tile_col >> 6] >> (tile_col & 63)) & 1;
  }
  // Whether a range is filed under any tile of tile rows `row0` .. `row1` and tile columns
  // `col0` .. `col1`.
  bool tiles_held(std::uint32_t row0, std::uint32_t row1, std::uint32_t col0, std::uint32_t col1) const {
    Bits wanted{};
    for (std::uint32_t w = 0; w < 4; ++w) wanted[w] = word_of(w * 64, col0, col1);
    const auto meets = [&](const Bits& node) {
      return (node[0] & wanted[0]) | (node[1] & wanted[1]) | (node[2] & wanted[2]) | (node[3] & wanted[3]);
    };
    for (std::uint32_t lo = row0 + TILE_ROWS, hi = row1 + TILE_ROWS + 1; lo < hi; lo >>= 1, hi >>= 1) {
      if ((lo & 1) && meets(rows_[lo++])) return true;
      if ((hi & 1) && meets(rows_[--hi])) return true;
    }
    return false;
  }
  // Whether ranges filed in bands `band0` .. `band1` of the tile column touch a column of `mask`.
  bool columns_held(std::uint32_t tile_col, std::uint32_t band0, std::uint32_t band1, std::uint64_t mask) const {
    const auto& bands = cols_[tile_col];
    if (!bands) return false;
    for (std::uint32_t lo = band0 + BANDS, hi = band1 + BANDS + 1; lo < hi; lo >>= 1, hi >>= 1) {
      if ((lo & 1) && (bands[lo++] & mask)) return true;
      if ((hi & 1) && (bands[--hi] & mask)) return true;
    }
    return false;
  }
  // The bits of columns `first` .. `last` among the 64 from `base`.
  static std::uint64_t word_of(std::uint32_t base, std::uint32_t first, std::uint32_t last) {
    if (last < base || first > base + 63) return 0;
    const std::uint32_t lo = std::max(first, base) - base, hi = std::min(last, base + 63) - base;
    const std::uint64_t upto = hi == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (hi + 1)) - 1;
    return upto & ~((std::uint64_t(1) << lo) - 1);
  }

 private:
  using Bits = std::array<std::uint64_t, 4>;
  std::vector<Bits> rows_;
  std::vector<std::unique_ptr<std::uint64_t[]>> cols_;
};

// The merged ranges of a sheet, each kept unless it overlaps one kept before it. A range that
// touches few 64 × 64 tiles is filed under each of them; a wider one goes to a row tree, which every
// new range is looked up in. A new range over few tiles is looked for in its tiles one by one, a
// larger one in an index of the tiles that hold ranges (made when the first such range comes).
class MergeFilter {
 public:
  bool add(const core::RangeRef& range) {
    if (range.end.row > core::MAX_ROW || range.end.col > core::MAX_COL) return false;
    if (wide_ && wide_->meets(range)) return false;
    const Tiles t = tiles(range);
    const std::uint64_t area = std::uint64_t(t.last_row - t.first_row + 1) * (t.last_col - t.first_col + 1);
    if (!filed_.empty() && meets_filed(t, area, range)) return false;
    const auto index = static_cast<std::uint32_t>(kept_.size());
    kept_.push_back(range);
    if (area > FILED_TILES) {
      if (!wide_) wide_ = std::make_unique<MergeRowTree>();
      wide_->insert(range);
    } else {
      for (std::uint32_t r = t.first_row; r <= t.last_row; ++r) {
        for (std::uint32_t c = t.first_col; c <= t.last_col; ++c) {
          filed_[key(r, c)].push_back(index);
          if (tile_index_) tile_index_->add(r, c, columns_in(c, range));
        }
      }
    }
    return true;
  }

  // Files `range` unless it overlaps a range kept already; counts the ranges dropped.
  void offer(const core::RangeRef& range) {
    if (!add(range)) ++dropped_;
  }
  // A `ref` that names no range: the merge is lost, and counted to be told.
  void unreadable() { ++unreadable_; }
  std::uint64_t dropped() const { return dropped_; }
  std::uint64_t unreadable_count() const { return unreadable_; }
  std::vector<core::RangeRef> take() { return std::move(kept_); }

 private:
  static constexpr std::uint32_t TILE_SHIFT = 6;
  static constexpr std::uint64_t FILED_TILES = 16;     // tiles a range is filed under at most
  static constexpr std::uint64_t SEARCHED_TILES = 64;  // tiles looked up one by one at most
  struct Tiles {
    std::uint32_t first_row, last_row, first_col, last_col;
  };
  static Tiles tiles(const core::RangeRef& r) {
    return Tiles{r.start.row >> TILE_SHIFT, r.end.row >> TILE_SHIFT, r.start.col >> TILE_SHIFT,
                 r.end.col >> TILE_SHIFT};
  }
  static std::uint64_t key(std::uint32_t row, std::uint32_t col) { return (std::uint64_t(row) << 32) | col; }
  // The columns of `range` in tile column `tile_col`, a bit each.
  static std::uint64_t columns_in(std::uint32_t tile_col, const core::RangeRef& range) {
    return MergeTileIndex::word_of(tile_col << TILE_SHIFT, range.start.col, range.end.col);
  }
  // Whether `range`, over `area` tiles, overlaps a range filed under the tiles.
  bool meets_filed(const Tiles& t, std::uint64_t area, const core::RangeRef& range) {
    if (area <= SEARCHED_TILES) {
      for (std::uint32_t r = t.first_row; r <= t.last_row; ++r) {
        for (std::uint32_t c = t.first_col; c <= t.last_col; ++c) {
          if (overlaps_in(key(r, c), range)) return true;
        }
      }
      return false;
    }
    if (!tile_index_) make_tile_index();
    const MergeTileIndex& index = *tile_index_;
    constexpr std::uint32_t TILE_LAST = (1u << TILE_SHIFT) - 1;
    // The tile rows the range covers in part, tile by tile where a range is filed.
    const bool top_part = (range.start.row & TILE_LAST) != 0;
    const bool bottom_part = (range.end.row & TILE_LAST) != TILE_LAST;
    const auto meets_row = [&](std::uint32_t r) {
      for (std::uint32_t c = t.first_col; c <= t.last_col; ++c) {
        if (index.holds(r, c) && overlaps_in(key(r, c), range)) return true;
      }
      return false;
    };
    if (top_part && meets_row(t.first_row)) return true;
    if (bottom_part && (t.last_row != t.first_row || !top_part) && meets_row(t.last_row)) return true;
    // The tile rows whose every row the range holds: a range filed under one of their tiles meets
    // it if it touches one of its columns. Every column of the inner tile columns is the range's.
    const std::uint32_t row0 = t.first_row + (top_part ? 1 : 0);
    if (t.last_row < row0 + (bottom_part ? 1 : 0)) return false;
    const std::uint32_t row1 = t.last_row - (bottom_part ? 1 : 0);
    const bool left_part = (range.start.col & TILE_LAST) != 0;
    const bool right_part = (range.end.col & TILE_LAST) != TILE_LAST;
    const std::uint32_t col0 = t.first_col + (left_part ? 1 : 0);
    if (t.last_col >= col0 + (right_part ? 1 : 0)) {
      const std::uint32_t col1 = t.last_col - (right_part ? 1 : 0);
      if (index.tiles_held(row0, row1, col0, col1)) return true;
    }
    // The outer tile columns, held in part: by bands of tile rows, and tile by tile at the ends.
    constexpr std::uint32_t BAND = MergeTileIndex::BAND_SHIFT;
    const std::uint32_t band0 = (row0 + (1u << BAND) - 1) >> BAND;
    const std::uint32_t band_end = (row1 + 1) >> BAND;  // past the last whole band
    const auto meets_column = [&](std::uint32_t c) {
      const std::uint64_t mask = columns_in(c, range);
      const auto meets_tiles = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t r = from; r <= to; ++r) {
          if (index.holds(r, c) && overlaps_in(key(r, c), range)) return true;
        }
        return false;
      };
      if (band0 >= band_end) return meets_tiles(row0, row1);
      return index.columns_held(c, band0, band_end - 1, mask) ||
             (row0 < band0 << BAND && meets_tiles(row0, (band0 << BAND) - 1)) ||
             (band_end << BAND <= row1 && meets_tiles(band_end << BAND, row1));
    };
    if (left_part && meets_column(t.first_col)) return true;
    return right_part && (t.last_col != t.first_col || !left_part) && meets_column(t.last_col);
  }
  void make_tile_index() {
    tile_index_ = std::make_unique<MergeTileIndex>();
    for (const auto& [tile, ranges] : filed_) {
      const std::uint32_t c = std::uint32_t(tile);
      std::uint64_t mask = 0;
      for (const std::uint32_t i : ranges) mask |= columns_in(c, kept_[i]);
      tile_index_->add(std::uint32_t(tile >> 32), c, mask);
    }
  }
  bool overlaps_in(std::uint64_t tile, const core::RangeRef& range) const {
    const auto it = filed_.find(tile);
    if (it == filed_.end()) return false;
    for (const std::uint32_t i : it->second) {
      if (kept_[i].overlaps(range)) return true;
    }
    return false;
  }

  std::vector<core::RangeRef> kept_;
  std::uint64_t dropped_ = 0;
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> filed_;
  std::unique_ptr<MergeRowTree> wide_;
  std::unique_ptr<MergeTileIndex> tile_index_;
  std::uint64_t unreadable_ = 0;
};

// One `mergeCell`: its range, when it names more than one cell.
void merge_cell(const XmlElement& e, MergeFilter& merges) {
  const auto ref = xml_attr(e, "ref");
  if (!ref) return;
  const auto range = core::parse_a1(*ref);
  if (!range) return merges.unreadable();
  if (range->start == range->end) return;  // one cell: nothing is merged
  merges.offer(*range);
}

// An empty `mergeCell` tag straight from its tokens; false for one the tree has to read (content,
// a malformed attribute, a value with references or white space to normalise).
bool merge_cell_tokens(const XmlToken& start, MergeFilter& merges) {
  if (start.kind != XmlTokenKind::EmptyTag) return false;
  XmlAttributeScanner scanner(start.content);
  XmlRawAttribute a;
  std::optional<std::string_view> ref;
  while (scanner.next(a)) {
    if (a.malformed) return false;
    if (ref || xml_local_name(a.name) != "ref" || a.name.substr(0, 6) == "xmlns:") continue;
    if (a.value.find_first_of("&\t\n\r") != std::string_view::npos) return false;
    ref = a.value;
  }
  if (!ref) return true;
  const auto range = core::parse_a1(*ref);
  if (!range) merges.unreadable();
  else if (range->start != range->end) merges.offer(*range);
  return true;
}

// ---- The sheet walk ----

class SheetWalk {
 public:
  SheetWalk(XlsxReadContext& context, const XmlElement& root, const std::vector<Relationship>& relationships,
            model::Sheet& sheet, MergeFilter& merges, SheetChartsAhead* charts_ahead)
      : context_(context),
        root_(root),
        relationships_(relationships),
        sheet_(sheet),
        merges_(merges),
        charts_ahead_(charts_ahead) {}

  core::Result<core::Unit, FileError> run() {
    for (const XmlElement& child : root_.children) {
      auto r = element(child);
      if (!r) return r;
    }
    return core::Unit{};
  }

 private:
  core::Result<core::Unit, FileError> element(const XmlElement& e) {
    const std::string& n = e.name;
    if (n == "sheetPr")
      sheet_pr(e);
    else if (n == "sheetViews")
      sheet_views(e);
    else if (n == "sheetFormatPr")
      sheet_format_pr(e);
    else if (n == "cols")
      read_cols(e, context_, sheet_);
    else if (n == "sheetProtection")
      read_sheet_protection(e, context_, sheet_);
    else if (n == "protectedRanges")
      read_protected_ranges(e, sheet_);
    else if (n == "autoFilter")
      sheet_.autofilter = read_auto_filter(e, context_);
    else if (n == "mergeCells")
      merge_cells(e);  // the `mergeCell` children were streamed; this is for a part read without them
    else if (n == "conditionalFormatting")
      read_conditional_formatting(e, context_, sheet_);
    else if (n == "dataValidations")
      data_validations(e);
    else if (n == "hyperlinks")
      hyperlinks(e);
    else if (n == "printOptions")
      print_options(e);
    else if (n == "pageMargins")
      page_margins(e);
    else if (n == "pageSetup")
      page_setup(e);
    else if (n == "headerFooter")
      header_footer(e);
    else if (n == "rowBreaks")
      sheet_.print.row_breaks = breaks(e, core::MAX_ROW);
    else if (n == "colBreaks")
      sheet_.print.col_breaks = breaks(e, core::MAX_COL);
    else if (n == "drawing")
      return drawing(e);
    else if (n == "tableParts")
      return read_table_parts(e, relationships_, context_, sheet_);
    else if (n == "extLst")
      return ext_list(e);
    else if (n == "legacyDrawingHF")
      not_loaded("header and footer pictures were");
    // The background picture is kept whole for saving (the sheet's passthrough), which tells of a
    // picture it cannot keep.
    else if (n == "controls")
      not_loaded("form controls (buttons, check boxes\u2026) were");
    return core::Unit{};
  }

  // Parts of a sheet this program does not keep yet: the user hears of them before saving over the file.
  void not_loaded(std::string_view what) {
    push_warning(context_.warnings, "sheet \"" + sheet_.name + "\": " + std::string(what) + " not loaded");
  }

  void sheet_pr(const XmlElement& e) {
    fit_to_page_ = false;
    if (const XmlElement* tab = xml_child(e, "tabColor")) sheet_.tab_color = read_color(*tab, context_.palette);
    if (const XmlElement* setup = xml_child(e, "pageSetUpPr"); setup != nullptr && read_sheet_attr_true(*setup, "fitToPage")) {
      fit_to_page_ = true;
    }
  }

  void sheet_views(const XmlElement& e) {
    const XmlElement* view = xml_child(e, "sheetView");
    if (view == nullptr) return;
    sheet_.show_gridlines = !read_sheet_attr_false(*view, "showGridLines");
    sheet_.show_headings = !read_sheet_attr_false(*view, "showRowColHeaders");
    sheet_.show_formulas = read_sheet_attr_true(*view, "showFormulas");
    sheet_.show_zeros = !read_sheet_attr_false(*view, "showZeros");
    sheet_.right_to_left = read_sheet_attr_true(*view, "rightToLeft");
    const std::string_view kind = xml_attr(*view, "view").value_or("");
    sheet_.view = kind == "pageBreakPreview" ? model::SheetView::pageBreakPreview
                  : kind == "pageLayout"     ? model::SheetView::pageLayout
                                             : model::SheetView::normal;
    if (const auto zoom = xml_attr_u32(*view, "zoomScale")) {
      sheet_.zoom = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(*zoom, 10, 400));
    }
    if (const auto top_left = single_cell(*view, "topLeftCell")) sheet_.view_top_left = *top_left;

    std::optional<std::string_view> active_pane;
    if (const XmlElement* pane = xml_child(*view, "pane")) {
      const std::string_view state = xml_attr(*pane, "state").value_or("");
      if (state == "frozen" || state == "frozenSplit") {
        const double x = std::clamp(xml_attr_f64(*pane, "xSplit").value_or(0), 0.0, double(core::MAX_COL));
        const double y = std::clamp(xml_attr_f64(*pane, "ySplit").value_or(0), 0.0, double(core::MAX_ROW));
        const auto cols = static_cast<std::uint32_t>(x);
        const auto rows = static_cast<std::uint32_t>(y);
        if (cols != 0 || rows != 0) {
          sheet_.freeze = std::make_pair(rows, cols);
          if (const auto top_left = single_cell(*pane, "topLeftCell")) sheet_.view_top_left = *top_left;
        }
      }
      active_pane = xml_attr(*pane, "activePane");
    }

    const XmlElement* chosen = nullptr;
    const XmlElement* last = nullptr;
    for (const XmlElement& child : view->children) {
      if (child.name != "selection") continue;
      last = &child;
      if (chosen != nullptr) continue;
      const auto pane = xml_attr(child, "pane");
      if (active_pane ? pane == active_pane : !pane) chosen = &child;
    }
    if (chosen == nullptr) chosen = last;
    if (chosen != nullptr) {
      if (const auto active = single_cell(*chosen, "activeCell")) sheet_.view_active = *active;
    }
  }

  void sheet_format_pr(const XmlElement& e) {
    if (const auto h = xml_attr_f64(e, "defaultRowHeight"); h && *h > 0) {
      sheet_.default_row_height = static_cast<float>(std::min(*h, 409.5) * 4.0 / 3.0);
    }
    if (const auto w = xml_attr_f64(e, "defaultColWidth")) {
      if (*w <= 0) return;
      const double px = std::trunc(((std::min(*w, 255.0) * 256.0 + 18.0) / 256.0) * 7.0);
      if (px > 0) sheet_.default_col_width = static_cast<float>(px);
      return;
    }
    if (const auto b = xml_attr_f64(e, "baseColWidth")) {
      const double chars = std::min(std::max(*b, 0.0), 255.0);
      sheet_.default_col_width = static_cast<float>(std::ceil((chars * 7.0 + 5.0) / 8.0) * 8.0);
    }
  }

  void merge_cells(const XmlElement& e) {
    for (const XmlElement& child : e.children) {
      if (child.name == "mergeCell") merge_cell(child, merges_);
    }
  }

  void data_validations(const XmlElement& e) {
    for (const XmlElement& child : e.children) {
      if (child.name != "dataValidation") continue;
      if (auto v = read_data_validation(child)) sheet_.validations.push_back(std::move(*v));
    }
  }

  void hyperlinks(const XmlElement& e) {
    std::uint32_t count = 0;
    // The links are gathered in a map of their own and given to the sheet once, also when the cell
    // limit ends the element.
    struct Links {
      model::RunMap<core::CellRef, model::Hyperlink>& to;
      std::map<core::CellRef, model::Hyperlink> map;
      ~Links() { to = model::RunMap<core::CellRef, model::Hyperlink>(map); }
    } gathered{sheet_.hyperlinks, sheet_.hyperlinks.to_map()};
    auto& links = gathered.map;
    std::uint64_t tooltips_only = 0;
    // Told once the element is read, also when the cell limit ends it.
    struct Tell {
      SheetWalk& walk;
      const std::uint64_t& n;
      ~Tell() {
        if (n != 0)
          push_warning(walk.context_.warnings, "sheet \"" + walk.sheet_.name + "\": " + std::to_string(n) +
                                                   " hyperlinks with only a screen tip and no address were dropped");
      }
    } tell{*this, tooltips_only};
    for (const XmlElement& child : e.children) {
      if (child.name != "hyperlink") continue;
      const auto ref = xml_attr(child, "ref");
      if (!ref) continue;
      const auto range = core::parse_a1(*ref);
      if (!range) continue;
      std::string target;
      if (const auto id = xml_attr(child, "id")) {
        if (const Relationship* rel = relationship_by_id(relationships_, *id)) target = rel->target;
      }
      const std::string_view location = xml_attr(child, "location").value_or("");
      std::string text;
      if (!location.empty()) {
        if (!target.empty()) {
          text = target + "#" + std::string(location);
        } else {
          const std::size_t start = location.find_first_not_of('#');
          if (start == std::string_view::npos) continue;
          text = std::string(location.substr(start));
        }
      } else {
        if (target.empty()) {
          // A screen tip with nothing to go to: the model keeps no link without a target.
          if (xml_attr(child, "tooltip")) ++tooltips_only;
          continue;
        }
        text = target;
      }
      model::Hyperlink link;
      link.target = std::move(text);
      if (const auto tooltip = xml_attr(child, "tooltip")) link.tooltip = std::string(*tooltip);
      link.external = !target.empty();
      for (std::uint32_t row = range->start.row; row <= range->end.row; ++row) {
        for (std::uint32_t col = range->start.col; col <= range->end.col; ++col) {
          if (count == MAX_HYPERLINK_CELLS) {
            push_warning(context_.warnings, "sheet \"" + sheet_.name + "\": hyperlinks past the first " +
                                                std::to_string(MAX_HYPERLINK_CELLS) + " cells were dropped");
            return;
          }
          links.insert_or_assign(core::CellRef{row, col}, link);
          ++count;
        }
      }
    }
  }

  void print_options(const XmlElement& e) {
    model::PrintSettings& p = sheet_.print;
    p.gridlines = read_sheet_attr_true(e, "gridLines");
    p.headings = read_sheet_attr_true(e, "headings");
    p.center_h = read_sheet_attr_true(e, "horizontalCentered");
    p.center_v = read_sheet_attr_true(e, "verticalCentered");
  }

  void page_margins(const XmlElement& e) {
    static constexpr std::string_view NAMES[] = {"left", "right", "top", "bottom", "header", "footer"};
    for (std::size_t i = 0; i < 6; ++i) {
      if (const auto v = xml_attr_f64(e, NAMES[i]))
        sheet_.print.margins[i] = static_cast<float>(std::clamp(*v, 0.0, 50.0));
    }
  }

  void page_setup(const XmlElement& e) {
    model::PrintSettings& p = sheet_.print;
    if (xml_attr(e, "orientation") == std::optional<std::string_view>("landscape")) {
      p.orientation = model::Orientation::Landscape;
    }
    if (const auto size = xml_attr_u32(e, "paperSize")) {
      static constexpr std::pair<std::uint32_t, std::string_view> PAPERS[] = {
          {1, "Letter"},       {3, "Tabloid"},     {4, "Ledger"}, {5, "Legal"}, {6, "Statement"}, {7, "Executive"},
          {8, "A3"},           {9, "A4"},          {11, "A5"},    {12, "B4"},   {13, "B5"},       {20, "Envelope #10"},
          {27, "Envelope DL"}, {34, "Envelope B5"}};
      bool known = false;
      for (const auto& [code, name] : PAPERS) {
        if (code == *size) p.paper = std::string(name);
        known = known || code == *size;
      }
      // A paper outside the table is kept by its code, so that a save writes it back.
      if (!known && *size != 0) p.paper = std::string(PAPER_CODE_PREFIX) + std::to_string(*size);
    }
    // A paper of its own size, given without a code the table knows, is kept by its size.
    if (p.paper == "Letter" && xml_attr_u32(e, "paperSize").value_or(1) == 1) {
      const auto width = xml_attr(e, "paperWidth");
      const auto height = xml_attr(e, "paperHeight");
      if (width && height && is_paper_measure(*width) && is_paper_measure(*height)) {
        p.paper = std::string(CUSTOM_PAPER_PREFIX) + std::string(*width) + " x " + std::string(*height);
      }
    }
    if (const auto scale = xml_attr_u32(e, "scale")) {
      p.scale = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(*scale, 10, 400));
    }
    bool fit = fit_to_page_;
    if (!fit) {
      if (const XmlElement* setup = xml_descend(root_, {"sheetPr", "pageSetUpPr"}))
        fit = read_sheet_attr_true(*setup, "fitToPage");
    }
    if (fit) {
      const auto count = [&](std::string_view name) {
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(xml_attr_u32(e, name).value_or(1), 32767));
      };
      p.fit_to = std::make_pair(count("fitToWidth"), count("fitToHeight"));
    }
  }

  void header_footer(const XmlElement& e) {
    model::PrintSettings& p = sheet_.print;
    auto text = [&](std::string_view name) {
      const XmlElement* child = xml_child(e, name);
      return child != nullptr ? cut_chars(unescape_ooxml_text(child->text), 255) : std::string();
    };
    p.header = text("oddHeader");
    p.footer = text("oddFooter");
    p.even_header = text("evenHeader");
    p.even_footer = text("evenFooter");
    p.first_header = text("firstHeader");
    p.first_footer = text("firstFooter");
    p.different_first = read_sheet_attr_true(e, "differentFirst");
    p.different_odd_even = read_sheet_attr_true(e, "differentOddEven");
    p.hf_scale_with_doc = !read_sheet_attr_false(e, "scaleWithDoc");
    p.hf_align_with_margins = !read_sheet_attr_false(e, "alignWithMargins");
  }

  static std::vector<std::uint32_t> breaks(const XmlElement& e, std::uint32_t last) {
    std::vector<std::uint32_t> out;
    for (const XmlElement& child : e.children) {
      if (child.name != "brk") continue;
      const auto id = xml_attr_u32(child, "id");
      if (id && *id >= 1 && *id <= last) out.push_back(*id);
    }
    return out;
  }

  core::Result<core::Unit, FileError> drawing(const XmlElement& e) {
    const auto id = xml_attr(e, "id");
    const Relationship* rel = id ? relationship_by_id(relationships_, *id) : nullptr;
    if (rel == nullptr) return core::Unit{};
    return read_drawing(context_, rel->target, sheet_, charts_ahead_);
  }

  core::Result<core::Unit, FileError> ext_list(const XmlElement& e) {
    for (const XmlElement& ext : e.children) {
      if (ext.name != "ext") continue;
      for (const XmlElement& child : ext.children) {
        if (child.name == "conditionalFormattings") {
          read_cf_extensions(child, context_, sheet_);
        } else if (child.name == "dataValidations") {
          data_validations(child);
        } else if (child.name == "sparklineGroups") {
          sparkline_groups(child);
        } else if (child.name == "slicerList") {
          if (auto read = read_slicer_list(context_, child, relationships_); !read) return read;
        }
      }
    }
    return core::Unit{};
  }

  void sparkline_groups(const XmlElement& e) {
    for (const XmlElement& group : e.children) {
      if (group.name != "sparklineGroup") continue;
      const std::string_view type = xml_attr(group, "type").value_or("");
      const model::SparklineKind kind = type == "column"    ? model::SparklineKind::Column
                                        : type == "stacked" ? model::SparklineKind::WinLoss
                                                            : model::SparklineKind::Line;
      const XmlElement* series = xml_child(group, "colorSeries");
      const model::Color color = series != nullptr ? read_color(*series, context_.palette) : model::Color{};
      const bool markers = read_sheet_attr_true(group, "markers");
      const XmlElement* list = xml_child(group, "sparklines");
      if (list == nullptr) continue;
      for (const XmlElement& item : list->children) {
        if (item.name != "sparkline") continue;
        const XmlElement* sqref = xml_child(item, "sqref");
        if (sqref == nullptr) continue;
        const auto cell = core::parse_cell_ref(sqref->text);
        if (!cell) continue;
        const XmlElement* f = xml_child(item, "f");
        sheet_.sparklines.push_back(
            model::Sparkline{*cell, f != nullptr ? f->text : std::string(), kind, color, markers});
      }
    }
  }

  XlsxReadContext& context_;
  const XmlElement& root_;
  const std::vector<Relationship>& relationships_;
  model::Sheet& sheet_;
  MergeFilter& merges_;
  SheetChartsAhead* charts_ahead_;
  bool fit_to_page_ = false;
};

// ---- Rows and the worksheet ----

// The streaming pass over a worksheet part, from its windows or (without them) over `whole`: the
// rows are stored as they complete, the rest is kept as a tree; a damaged part keeps what came
// before the damage.
XmlElement read_rows(XlsxReadContext& context, PartStream* pieces, std::string_view whole, std::string_view name,
                     model::Sheet& sheet, MergeFilter& merges) {
  HeapOnHugePages heap(pieces != nullptr ? pieces->large() : whole.size() >= HUGE_PAGE_INPUT);
  RowReadState state;
  // Rows, and the merged ranges of the sheet, are read as they complete; the rest is kept in the
  // tree, with at most so many elements of the kinds a sheet holds many of.
  static const std::vector<std::string_view> streamed{"row", "mergeCell"};
  const XmlElementCallback on_row = [&](XmlElement&& e) -> core::Result<core::Unit, FileError> {
    if (e.name == "mergeCell") {
      merge_cell(e, merges);
      return core::Unit{};
    }
    read_row(e, context, sheet, state);
    heap.grown();
    return core::Unit{};
  };
  XmlTreeLimits limits;
  limits.children_of = {{"row", core::COL_COUNT}, {"worksheet", MAX_ROOT_ELEMENTS}};
  std::vector<std::uint64_t> children_pruned(limits.children_of.size());
  limits.children_of_pruned = &children_pruned;
  limits.streamed_in = {{"mergeCell", "mergeCells"}};
  // Kinds of element a sheet may hold many of, with the words of their notice.
  static constexpr std::tuple<std::string_view, std::size_t, std::string_view> NAMED[] = {
      {"col", MAX_COLUMN_RECORDS, "column records"},
      {"dataValidation", MAX_SHEET_RULES, "data validation rules"},
      {"conditionalFormatting", MAX_SHEET_RULES, "conditional formats"},
      {"cfRule", MAX_SHEET_RULES, "conditional formats"},
      {"hyperlink", MAX_SHEET_ITEMS, "hyperlinks"},
      {"brk", MAX_SHEET_ITEMS, "page breaks"},
      {"sparkline", MAX_SHEET_ITEMS, "sparklines"},
      {"sparklineGroup", MAX_SHEET_ITEMS, "sparklines"},
      {"protectedRange", MAX_SHEET_ITEMS, "protected ranges"},
      {"sheetView", MAX_SHEET_ITEMS, "sheet views"},
      {"pane", MAX_SHEET_ITEMS, "sheet views"},
      {"selection", MAX_SHEET_ITEMS, "sheet views"},
  };
  for (const auto& [kind, count, what] : NAMED) limits.named.emplace_back(kind, count);
  std::vector<std::uint64_t> named_pruned(limits.named.size());
  limits.named_pruned = &named_pruned;
  std::uint64_t cut = 0;
  RowRuns runs([&] { heap.grown(); }, pieces != nullptr ? pieces->large() : whole.size() >= HUGE_PAGE_INPUT);
  // A run passes over the white space between its rows, which the tree adds to the text of the
  // element they stand in: runs follow only rows in sheetData, whose text nothing reads (rows
  // stray elsewhere, inside a text say, are read one at a time).
  const XmlElementReader row_tokens = [&](XmlTokenizer& tokens, const XmlToken& start, std::string_view parent) {
    if (xml_local_name(start.name) != "row") return merge_cell_tokens(start, merges);
    const bool taken = read_row_tokens(tokens, start, context, sheet, state, parent == "sheetData" ? &runs : nullptr);
    heap.grown();
    return taken;
  };
  auto parsed = pieces != nullptr ? parse_xml_pieces(*pieces, &limits, &cut, streamed, on_row, row_tokens)
                                  : parse_xml_tree(whole, limits, cut, streamed, on_row, row_tokens);
  if (children_pruned[0] != 0) {
    push_warning(context.warnings, "sheet \"" + std::string(name) + "\": " + std::to_string(children_pruned[0]) +
                                       " cells past the 16,384 that a row can hold were dropped");
  }
  XmlElement root;
  if (parsed) {
    root = std::move(*parsed);
    const auto cut_notice = [&](std::uint64_t count, std::string_view what, std::size_t kept) {
      if (count == 0) return;
      push_warning(context.warnings, "sheet \"" + std::string(name) + "\": " + grouped(count) + " " + std::string(what) +
                                         " past the first " + grouped(kept) + " were dropped");
    };
    // One notice for each group of kinds that share their words.
    for (std::size_t i = 0; i < std::size(NAMED); ++i) {
      if (i != 0 && std::get<2>(NAMED[i]) == std::get<2>(NAMED[i - 1])) continue;
      std::uint64_t count = 0;
      for (std::size_t j = i; j < std::size(NAMED) && std::get<2>(NAMED[j]) == std::get<2>(NAMED[i]); ++j)
        count += named_pruned[j];
      cut_notice(count, std::get<2>(NAMED[i]), std::get<1>(NAMED[i]));
    }
    cut_notice(children_pruned[1], "elements of the sheet's part", MAX_ROOT_ELEMENTS);
  } else {
    merges = MergeFilter();
    push_warning(context.warnings, "sheet \"" + std::string(name) + "\" is damaged (" + parsed.error().message +
                                       "); kept " + std::to_string(state.rows_seen) + " rows");
  }
  if (state.dropped != 0) {
    push_warning(context.warnings, "sheet \"" + std::string(name) + "\": " + std::to_string(state.dropped) +
                                       " cells or rows outside the 1,048,576 \u00d7 16,384 grid were dropped");
  }
  return root;
}

}  // namespace

core::Result<model::Sheet, FileError> read_worksheet(XlsxReadContext& context, std::string_view part,
                                                     std::string_view name) {
  PartWindows windows = context.part_windows;
  if (context.let_go_of_sheet_bytes) {
    const auto uses = context.sheet_part_uses.find(normalize_part_name(part));
    windows.let_go = uses != context.sheet_part_uses.end() && uses->second == 1 &&
                     !part_exists(context.package, relationships_part_name(part));
  }
  auto opened = open_part_stream(context.package, part, WORKSHEET_PART_LIMIT, windows);
  if (!opened) return Err{std::move(opened.error())};
  std::unique_ptr<PartStream> stream = std::move(*opened);
  if (stream == nullptr) return Err{FileError{FileError::Invalid, "missing part " + std::string(part)}};

  model::Sheet sheet = new_sheet_named(name);
  const std::size_t notices = context.warnings.size();
  // A sheet that ends in an error leaves nothing of what its rows gave.
  const auto undo_rows = [&] {
    context.warnings.keep_first(notices);
    context.legacy_formulas.clear();
  };
  // The charts of the sheet's drawings are read meanwhile.
  const std::shared_ptr<SheetChartsAhead> charts_ahead = start_sheet_charts_ahead(context.package, part);
  MergeFilter merges;
  XmlElement root = read_rows(context, stream.get(), {}, name, sheet, merges);
  auto end = stream->finish();
  if (!end || *end) {
    undo_rows();
    if (!end) return Err{std::move(end.error())};
    // What the stream gave was not the part: the part's bytes are read instead.
    sheet = new_sheet_named(name);
    merges = MergeFilter();
    root = read_rows(context, nullptr, (*end)->view(), name, sheet, merges);
  }
  stream.reset();

  // Read once the part has been, as its budget is counted before theirs.
  std::uint64_t relationship_bytes = 0;
  auto rels = read_part_relationships(context.package, part, relationship_bytes);
  if (!rels) {
    undo_rows();
    return Err{std::move(rels.error())};
  }
  const std::vector<Relationship> relationships = std::move(*rels);
  context.cf_ext_ids.clear();

  SheetWalk walk(context, root, relationships, sheet, merges, charts_ahead.get());
  if (auto r = walk.run(); !r) return Err{std::move(r.error())};
  if (merges.dropped() != 0) {
    push_warning(context.warnings, "sheet \"" + sheet.name + "\": " + grouped(merges.dropped()) +
                                       " merged ranges that overlap an earlier one were dropped");
  }
  if (merges.unreadable_count() != 0) {
    push_warning(context.warnings, "sheet \"" + sheet.name + "\": " + grouped(merges.unreadable_count()) +
                                       " merged ranges that could not be read were dropped");
  }
  sheet.merges = merges.take();

  if (context.pivot_caches != nullptr) {
    auto pivots = read_pivots(context, *context.pivot_caches, part, sheet.name, relationships, relationship_bytes);
    if (pivots) {
      sheet.pivots = std::move(*pivots);
    } else if (pivots.error().kind == FileError::TooLarge) {
      undo_rows();
      return Err{std::move(pivots.error())};
    } else {
      push_warning(context.warnings, "PivotTables on sheet \"" + sheet.name +
                                         "\" could not be read: " + file_error_text(pivots.error()));
    }
  }
  for (const Relationship& rel : relationships) {
    if (rel.rel_type != "comments") continue;
    if (auto r = read_notes(context, rel.target, sheet); !r) return Err{std::move(r.error())};
  }
  for (const Relationship& rel : relationships) {
    if (rel.rel_type != "threadedComment") continue;
    if (auto r = read_threaded_comments(context, rel.target, sheet); !r) return Err{std::move(r.error())};
  }
  for (const Relationship& rel : relationships) {
    if (rel.rel_type == "vmlDrawing") read_legacy_drawing(context, rel.target, sheet);
  }
  return sheet;
}

// ---- Protection ----

std::string protection_attr_name(std::string_view prefix, std::string_view base) {
  if (prefix.empty()) return std::string(base);
  std::string out(prefix);
  if (!base.empty()) {
    char first = base.front();
    if (first >= 'a' && first <= 'z') first = char(first - 'a' + 'A');
    out.push_back(first);
    out.append(base.substr(1));
  }
  return out;
}

std::optional<model::PasswordHash> read_password_hash(const XmlElement& element, std::string_view prefix) {
  const auto algorithm = xml_attr(element, protection_attr_name(prefix, "algorithmName"));
  const auto hash = xml_attr(element, protection_attr_name(prefix, "hashValue"));
  if (!algorithm && !hash) {
    const auto password = xml_attr(element, protection_attr_name(prefix, "password"));
    if (!password) return std::nullopt;
    std::string_view text = core::trim_white_space(*password);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::uint32_t value = 0;
    bool ok = !text.empty();
    for (char c : text) {
      int digit = -1;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      if (digit < 0) {
        ok = false;
        break;
      }
      value = value * 16 + std::uint32_t(digit);
      if (value > 0xFFFF) {
        ok = false;
        break;
      }
    }
    if (ok) return model::PasswordHash{model::PasswordHash::Legacy{static_cast<std::uint16_t>(value)}};
    return model::PasswordHash{model::PasswordHash::Iterated{}};
  }
  model::PasswordHash::Iterated iterated;
  iterated.algorithm = std::string(algorithm.value_or(""));
  iterated.hash = std::string(hash.value_or(""));
  iterated.salt = std::string(xml_attr(element, protection_attr_name(prefix, "saltValue")).value_or(""));
  iterated.spin_count = xml_attr_u32(element, protection_attr_name(prefix, "spinCount")).value_or(0);
  return model::PasswordHash{std::move(iterated)};
}

bool is_paper_measure(std::string_view text) {
  std::size_t digits = 0, points = 0, i = 0;
  for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) != 0 || text[i] == '.'); ++i) {
    (text[i] == '.' ? points : digits) += 1;
  }
  const std::string_view unit = text.substr(i);
  return digits > 0 && digits <= 12 && points <= 1 &&
         (unit == "mm" || unit == "cm" || unit == "in" || unit == "pt" || unit == "pc" || unit == "pi");
}

}  // namespace quorvel::xlsx
