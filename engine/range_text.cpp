#include "engine/range_text.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/absolute_cell.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "display/display_text.hpp"
#include "formula/printer.hpp"
#include "engine/params.hpp"
#include "model/cell_store.hpp"
#include "model/column_reads.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace {

Json finite_or_null(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }


}  // namespace

std::string tsv_field(std::string_view text) {
  if (text.find_first_of("\t\n\"") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

std::string range_to_tsv(const model::Workbook& workbook, std::size_t sheet_index, const core::RangeRef& range) {
  if (sheet_index >= workbook.sheets.size()) return std::string();
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  core::RangeRef r = range;
  if (r.cell_count() > TSV_CELL_LIMIT) {
    r.end.row = std::min(r.start.row, core::MAX_ROW - 1999) + 1999;
    r.end.col = std::min(r.start.col, core::MAX_COL - 999) + 999;
  }
  std::string out;
  for (std::uint32_t row = r.start.row;; ++row) {
    if (!model::row_hidden(sheet, row)) {
      for (std::uint32_t col = r.start.col;; ++col) {
        if (col != r.start.col) out += '\t';
        // A position without a formula whose value is empty shows nothing, whatever its format: the
        // blank parts of a large range are not formatted one position at a time.
        const model::Cell* cell = model::get_cell(sheet.cells, row, col);
        if ((cell != nullptr && cell->formula) || !model::value_at(sheet, row, col).is_empty()) {
          out += tsv_field(display::shown_text(workbook, sheet, row, col));
        }
        if (col == r.end.col) break;
      }
      out += '\n';
    }
    if (row == r.end.row) break;
  }
  return out;
}

SelectionStats selection_stats(const model::Sheet& sheet, const std::vector<core::RangeRef>& ranges) {
  SelectionStats stats;
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  const std::optional<core::RangeRef> used = model::used_range(sheet);
  if (!used) return stats;
  // Each position counts once: in the first range that holds it, as its stored cell when one is
  // stored there, else as the value spilled there. No set of visited positions: a selection of
  // millions of cells is walked once, each position compared with the ranges before its own.
  std::vector<core::RangeRef> cuts;
  for (const core::RangeRef& range : ranges) {
    if (const std::optional<core::RangeRef> cut = range.intersection(*used)) cuts.push_back(*cut);
  }
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const auto counted_before = [&](std::uint32_t row, std::uint32_t col) {
      for (std::size_t j = 0; j < i; ++j) {
        if (cuts[j].contains(core::CellRef{row, col})) return true;
      }
      return false;
    };
    auto count = [&](std::uint32_t row, std::uint32_t col, const core::Value& value) {
      if (value.is_empty() || (i > 0 && counted_before(row, col))) return;
      if (model::row_hidden(sheet, row)) return;
      ++stats.count;
      if (value.is_number()) {
        ++stats.numeric;
        stats.sum += value.as_number();
        lo = std::min(lo, value.as_number());
        hi = std::max(hi, value.as_number());
      }
    };
    for (const model::CellEntry& e : model::cells_in_range(sheet.cells, cuts[i])) count(e.row, e.col, e.cell.value);
    sheet.spill_values.for_each_in(cuts[i], [&](core::CellRef at, const core::Value& v) {
      if (model::get_cell(sheet.cells, at.row, at.col) == nullptr) count(at.row, at.col, v);
    });
  }
  if (stats.numeric > 0) {
    stats.min = lo;
    stats.max = hi;
    stats.average = stats.sum / double(stats.numeric);
  }
  return stats;
}

Json stats_to_json(const SelectionStats& stats) {
  Json out = Json::object();
  out["count"] = stats.count;
  out["numeric"] = stats.numeric;
  out["sum"] = finite_or_null(stats.sum);
  out["min"] = finite_or_null(stats.min);
  out["max"] = finite_or_null(stats.max);
  out["average"] = stats.average ? finite_or_null(*stats.average) : Json(nullptr);
  return out;
}

bool is_occupied(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  if (model::cell_has_content(sheet.cells, row, col)) return true;
  return sheet.spill_values.contains(core::CellRef{row, col});
}

namespace range_text_region {

bool has_content(const model::Cell& cell) { return !cell.value.is_empty() || cell.formula; }

// The rows of the store as a walk reaches them, the band that holds them looked up once per band.
class RowCursor {
 public:
  explicit RowCursor(const model::CellStore& store) : bands_(store.bands()) {}
  // The band of the row, or nullptr when no row of it holds cells.
  const model::Band* band(std::uint32_t row) {
    const std::uint32_t index = model::band_of_row(row);
    if (!looked_ || index != index_) {
      band_ = bands_.lookup(index);
      index_ = index;
      looked_ = true;
    }
    return band_;
  }

 private:
  const model::BandMap& bands_;
  const model::Band* band_ = nullptr;
  std::uint32_t index_ = 0;
  bool looked_ = false;
};

// The rows of a span of columns that spilled values cover, as sorted runs that do not touch.
class SpilledRows {
 public:
  SpilledRows(const model::SpillStore& spills, const core::RangeRef& area) {
    if (spills.empty()) return;
    for (const model::SpillStore::Piece& p : spills.pieces_in(area)) runs_.push_back({p.clip.start.row, p.clip.end.row});
    std::sort(runs_.begin(), runs_.end());
    std::size_t kept = 0;
    for (const auto& run : runs_) {
      if (kept > 0 && std::uint64_t(run.first) <= std::uint64_t(runs_[kept - 1].second) + 1) {
        runs_[kept - 1].second = std::max(runs_[kept - 1].second, run.second);
      } else {
        runs_[kept++] = run;
      }
    }
    runs_.resize(kept);
  }
  bool empty() const { return runs_.empty(); }
  std::uint32_t first_row() const { return runs_.front().first; }
  std::uint32_t last_row() const { return runs_.back().second; }
  bool covers(std::uint32_t row) const {
    if (runs_.empty()) return false;
    auto it = std::upper_bound(runs_.begin(), runs_.end(), row,
                               [](std::uint32_t r, const std::pair<std::uint32_t, std::uint32_t>& run) { return r < run.first; });
    return it != runs_.begin() && std::prev(it)->second >= row;
  }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs_;
};

// The rows of one column found without content: a side of the region that was found empty over a
// span is not looked at again over that span.
struct ClearRun {
  std::uint32_t col = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  bool known = false;

  // Takes in that the column is clear over first..last.
  void add(std::uint32_t c, std::uint32_t lo, std::uint32_t hi) {
    if (known && col == c && std::uint64_t(lo) <= std::uint64_t(last) + 1 && std::uint64_t(first) <= std::uint64_t(hi) + 1) {
      first = std::min(first, lo);
      last = std::max(last, hi);
    } else {
      *this = ClearRun{c, lo, hi, true};
    }
  }
};

// The region grows from one cell until no cell just outside its edges (corners included) holds
// content or a spilled value. Every growth it makes is one that any rectangle closed that way and
// holding the cell must contain, so the order of the steps does not change the answer: the sides
// first while the region is short, then the walks up and down the rows.
class RegionWalk {
 public:
  RegionWalk(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col)
      : sheet_(sheet), cursor_(sheet.cells), top_(row), bottom_(row), left_(col), right_(col) {}

  core::RangeRef run() {
    bool changed = true;
    while (changed) {
      changed = false;
      while (left_ > 0 && !column_clear(left_clear_, left_ - 1)) --left_, changed = true;
      while (right_ < core::MAX_COL && !column_clear(right_clear_, right_ + 1)) ++right_, changed = true;
      if (walk_rows(false)) changed = true;
      if (walk_rows(true)) changed = true;
    }
    return core::RangeRef{{top_, left_}, {bottom_, right_}};
  }

 private:
  std::uint32_t first_row() const { return top_ == 0 ? 0 : top_ - 1; }
  std::uint32_t last_row() const { return std::min(bottom_ + 1, core::MAX_ROW); }

  // Whether column c holds no content in rows lo..hi, walking the bands that hold rows there.
  bool column_cells_clear(std::uint32_t c, std::uint32_t lo, std::uint32_t hi) {
    for (std::uint32_t r = lo;;) {
      const model::Band* band = cursor_.band(r);
      const std::uint32_t band_last = std::min(hi, (model::band_of_row(r) + 1) * model::BAND_ROWS - 1);
      if (band != nullptr) {
        for (std::uint32_t k = r;; ++k) {
          const model::Cell* cell = band->row(k).find(c);
          if (cell != nullptr && has_content(*cell)) return false;
          if (k == band_last) break;
        }
      }
      if (band_last == hi) break;
      r = band_last + 1;
    }
    return !sheet_.spill_values.any_in(core::RangeRef{{lo, c}, {hi, c}});
  }

  // Whether the column beside the region is clear over the region's rows and the rows just outside.
  bool column_clear(ClearRun& known, std::uint32_t c) {
    const std::uint32_t lo = first_row(), hi = last_row();
    if (known.known && known.col == c) {
      if (lo < known.first && !column_cells_clear(c, lo, std::min(hi, known.first - 1))) return false;
      if (hi > known.last && !column_cells_clear(c, std::max(lo, known.last + 1), hi)) return false;
    } else if (!column_cells_clear(c, lo, hi)) {
      return false;
    }
    known.add(c, lo, hi);
    return true;
  }

  // What a walk over rows a..b (ascending) saw in the columns c0..c1: the first and the last row
  // without content or a spilled value there, and whether a row with content held it in c0 / c1
  // (the columns beside the region), before the first such empty row and after the last one.
  struct PieceLook {
    std::optional<std::uint32_t> first_empty, last_empty;
    std::array<bool, 2> hits_before{}, hits_after{};
  };

  struct WalkSpan {
    std::uint32_t c0, c1;
    bool left_side, right_side;
    const SpilledRows* spilled;
  };

  // Looks at rows a..b; going down, it stops at the first empty row (nothing after it is asked for).
  PieceLook look_at_rows(const WalkSpan& span, std::uint32_t a, std::uint32_t b, bool down) const {
    PieceLook out;
    std::array<bool, 2> hits{};
    bool stopped = false;
    const auto empty_row = [&](std::uint32_t r) {
      if (!out.first_empty) {
        out.first_empty = r;
        out.hits_before = hits;
        stopped = down;
      }
      out.last_empty = r;
      hits = {};
    };
    // Rows lo..hi hold no cells: they are empty unless a value spilled into them.
    const auto gap = [&](std::uint32_t lo, std::uint32_t hi) {
      if (span.spilled->empty()) {
        empty_row(lo);
        if (hi != lo && !stopped) empty_row(hi);
        return;
      }
      for (std::uint32_t r = lo; !stopped; ++r) {
        if (!span.spilled->covers(r)) empty_row(r);
        if (r == hi) break;
      }
    };
    std::uint64_t expected = a;
    // The walk fetches each row's cells near c1 ahead of its visit, and gives its cell there.
    model::for_each_column_row(sheet_.cells, span.c1, a, b, [&](std::uint32_t row, const model::RowCells& cells, const model::Cell* at_c1) {
      if (stopped) return;
      if (row > expected) gap(std::uint32_t(expected), row - 1);
      expected = std::uint64_t(row) + 1;
      if (stopped) return;
      const auto first = cells.lower_bound(span.c0);
      bool occupied = false;
      for (auto it = first; it != cells.end() && it->first <= span.c1; ++it) {
        if (has_content(it->second)) {
          occupied = true;
          break;
        }
      }
      if (!occupied) {
        if (!span.spilled->covers(row)) empty_row(row);
        return;
      }
      if (span.left_side && first->first == span.c0 && has_content(first->second)) hits[0] = true;
      if (span.right_side && at_c1 != nullptr && has_content(*at_c1)) hits[1] = true;
    });
    if (!stopped && expected <= b) gap(std::uint32_t(expected), b);
    if (!out.first_empty) out.hits_before = hits;
    out.hits_after = hits;
    return out;
  }

  // Grows the region up (or down) row by row while the row beyond it holds content in its columns or
  // those just beside; gives whether it grew. The rows are looked at in pieces, the nearest first on
  // this thread and the others side by side, and taken in order up to the first empty row. The walk
  // also sees the two columns beside the region in every row it reaches, and keeps them as clear
  // where they were.
  bool walk_rows(bool down) {
    if (down ? bottom_ == core::MAX_ROW : top_ == 0) return false;
    const model::CellStore& store = sheet_.cells;
    const std::uint32_t c0 = left_ == 0 ? 0 : left_ - 1;
    const std::uint32_t c1 = std::min(right_ + 1, core::MAX_COL);
    const std::uint32_t from = down ? bottom_ + 1 : top_ - 1;
    const SpilledRows spilled(sheet_.spill_values, down ? core::RangeRef{{from, c0}, {core::MAX_ROW, c1}}
                                                        : core::RangeRef{{0, c0}, {from, c1}});
    const WalkSpan span{c0, c1, left_ > 0, right_ < core::MAX_COL, &spilled};
    // Past the stored rows and the spilled ones every row is empty: the walk ends by the first of them.
    std::uint32_t to = from;
    if (down) {
      std::uint64_t end = store.empty() ? 0 : std::uint64_t(store.bands().back().first + 1) * model::BAND_ROWS;
      if (!spilled.empty()) end = std::max<std::uint64_t>(end, std::uint64_t(spilled.last_row()) + 1);
      to = std::uint32_t(std::clamp<std::uint64_t>(end, from, core::MAX_ROW));
    } else {
      std::uint64_t start = store.empty() ? std::uint64_t(from) + 1 : std::uint64_t(store.bands().front().first) * model::BAND_ROWS;
      if (!spilled.empty()) start = std::min<std::uint64_t>(start, spilled.first_row());
      to = start == 0 ? 0 : std::uint32_t(std::min<std::uint64_t>(start - 1, from));
    }
    // Piece k: the rows k * PIECE_ROWS .. away from `from`, the first piece shorter.
    constexpr std::uint32_t FIRST_ROWS = 4'096, PIECE_ROWS = 32'768;
    const std::uint64_t length = std::uint64_t(down ? to - from : from - to) + 1;
    const std::size_t pieces = length <= FIRST_ROWS ? 1 : 1 + std::size_t((length - FIRST_ROWS + PIECE_ROWS - 1) / PIECE_ROWS);
    const auto piece_rows = [&](std::size_t k) {
      const std::uint64_t near = k == 0 ? 0 : FIRST_ROWS + std::uint64_t(k - 1) * PIECE_ROWS;
      const std::uint64_t far = std::min<std::uint64_t>(length, k == 0 ? FIRST_ROWS : near + PIECE_ROWS) - 1;
      return down ? std::make_pair(std::uint32_t(from + near), std::uint32_t(from + far))
                  : std::make_pair(std::uint32_t(from - far), std::uint32_t(from - near));
    };
    const auto ends = [&](const PieceLook& look) { return down ? look.first_empty : look.last_empty; };
    std::vector<PieceLook> looks(pieces);
    looks[0] = look_at_rows(span, piece_rows(0).first, piece_rows(0).second, down);
    if (!ends(looks[0]) && pieces > 1) {
      // A piece past one that found the end is not looked at.
      std::atomic<std::size_t> ended{pieces};
      core::run_tasks(core::row_piece_threads(pieces - 1, core::LIST_WALK_THREADS), pieces - 1, [&](unsigned, std::size_t i) {
        const std::size_t k = i + 1;
        if (k > ended.load(std::memory_order_relaxed)) return;
        const auto [a, b] = piece_rows(k);
        looks[k] = look_at_rows(span, a, b, down);
        if (!ends(looks[k])) return;
        std::size_t was = ended.load(std::memory_order_relaxed);
        while (k < was && !ended.compare_exchange_weak(was, k, std::memory_order_relaxed)) {
        }
      });
    }
    std::array<bool, 2> hits{};
    std::optional<std::uint32_t> end;
    for (const PieceLook& look : looks) {
      const std::array<bool, 2>& seen = down ? look.hits_before : look.hits_after;
      hits[0] = hits[0] || seen[0];
      hits[1] = hits[1] || seen[1];
      if ((end = ends(look))) break;
    }
    // Rows from .. r were looked at across c0 .. c1 (r itself found empty there, or the sheet's edge).
    const std::uint32_t r = end ? *end : to;
    if (end) {
      if (down && r != from) bottom_ = r - 1;
      if (!down && r != from) top_ = r + 1;
    } else {
      (down ? bottom_ : top_) = to;
    }
    if (spilled.empty()) {
      const std::uint32_t lo = std::min(from, r), hi = std::max(from, r);
      if (span.left_side && !hits[0]) left_clear_.add(c0, lo, hi);
      if (span.right_side && !hits[1]) right_clear_.add(c1, lo, hi);
    }
    return !end || r != from;
  }

  const model::Sheet& sheet_;
  RowCursor cursor_;
  std::uint32_t top_, bottom_, left_, right_;
  ClearRun left_clear_, right_clear_;
};

}  // namespace range_text_region

core::RangeRef current_region(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  return range_text_region::RegionWalk(sheet, row, col).run();
}

std::optional<std::string> to_absolute_sheet_ref(std::string_view sheet_name, std::string_view reference) {
  const SheetPrefix split = split_sheet_prefix(reference);
  const std::optional<core::RangeRef> range = core::parse_a1(core::trim_white_space(split.rest));
  if (!range) return std::nullopt;
  std::string out(sheet_name);
  out += '!';
  out += core::absolute_cell_text(range->start);
  if (range->start != range->end) {
    out += ':';
    out += core::absolute_cell_text(range->end);
  }
  return out;
}

namespace {

// Writes "$", the column letters, "$" and the 1-based row at `at`; gives the end.
char* write_absolute_corner(char* at, core::CellRef c) {
  char letters[4];
  std::size_t n = 0;
  for (std::uint32_t col = c.col + 1; col > 0; col = (col - 1) / 26) letters[n++] = char('A' + (col - 1) % 26);
  *at++ = '$';
  while (n > 0) *at++ = letters[--n];
  *at++ = '$';
  char digits[12];
  std::size_t k = 0;
  for (std::uint64_t row = std::uint64_t(c.row) + 1; row > 0; row /= 10) digits[k++] = char('0' + row % 10);
  while (k > 0) *at++ = digits[--k];
  return at;
}

// The longest corner: "$XFD$1048576".
constexpr std::size_t CORNER_ROOM = 12;

}  // namespace

std::string sheet_reference_prefix(std::string_view sheet_name) {
  return formula::sheet_name_needs_quoting(sheet_name) ? formula::quote_sheet_name(sheet_name) + "!"
                                                       : std::string(sheet_name) + "!";
}

std::string absolute_range_text_after(std::string_view prefix, const core::RangeRef& range) {
  char corners[2 * CORNER_ROOM + 1];
  char* end = write_absolute_corner(corners, range.start);
  *end++ = ':';
  end = write_absolute_corner(end, range.end);
  std::string out;
  out.reserve(prefix.size() + std::size_t(end - corners));
  out.append(prefix).append(corners, end);
  return out;
}

std::string absolute_cell_text_after(std::string_view prefix, const core::CellRef& cell) {
  char corner[CORNER_ROOM];
  char* end = write_absolute_corner(corner, cell);
  std::string out;
  out.reserve(prefix.size() + std::size_t(end - corner));
  out.append(prefix).append(corner, end);
  return out;
}

std::string absolute_range_text(std::string_view sheet_name, const core::RangeRef& range) {
  return absolute_range_text_after(sheet_reference_prefix(sheet_name), range);
}

std::string absolute_cell_text(std::string_view sheet_name, const core::CellRef& cell) {
  return absolute_cell_text_after(sheet_reference_prefix(sheet_name), cell);
}

}  // namespace quorvel::engine
