// Consolidate: several source ranges combined cell by cell into one block of static values, matched by
// position or by the labels of their top row and left column.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "calc/graph.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "display/display_text.hpp"
#include "display/text_case.hpp"
#include "engine/cmd/whatif/handlers.hpp"
#include "engine/cmd/whatif/whatif_args.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store_rows.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::whatif {

namespace {

constexpr std::size_t CONSOLIDATE_MAX_SOURCES = 255;
constexpr std::uint64_t CONSOLIDATE_MAX_CELLS = 5'000'000;
constexpr std::uint64_t CONSOLIDATE_ROWS = 1'048'576;
constexpr std::uint64_t CONSOLIDATE_COLS = 16'384;
// Blocks up to this many cells are summed in a dense grid, larger (sparse) ones in a hash map.
constexpr std::uint64_t CONSOLIDATE_DENSE_LIMIT = 16'000'000;
// From this many output cells on, the sums and the writing are spread over threads, in pieces of rows.
constexpr std::size_t CONSOLIDATE_THREAD_CELLS = 65'536;
constexpr std::uint64_t CONSOLIDATE_PIECE_ROWS = 16'384;

enum class ConsolidateFunction { Sum, Count, CountNums, Average, Max, Min, Product };

// Left unset when made in bulk: the pieces that fill a grid clear their own part first, on their threads.
struct ConsolidateCell {
  std::uint32_t count;
  std::uint32_t numbers;
  double sum, product, minimum, maximum;
};
constexpr ConsolidateCell CONSOLIDATE_EMPTY_CELL{0, 0, 0, 0, 0, 0};

// The keys of one direction: labels (lower-cased), each with its index in order of first appearance
// and the label text first met for it, or positions. Every source counts its positions from 0 up, so
// position n is always the n-th key to appear and its index is n itself.
struct ConsolidateKeys {
  std::unordered_map<std::string, std::uint32_t> labels;
  std::vector<std::string> shown;  // by index: the label as first met (labels only)
  std::uint64_t positions = 0;
  std::uint32_t label_index(const std::string& label) {
    std::string key = display::lower_case(label);
    auto [it, added] = labels.try_emplace(std::move(key), static_cast<std::uint32_t>(shown.size()));
    if (added) shown.push_back(label);
    return it->second;
  }
  std::uint32_t position_index(std::uint64_t n) {
    positions = std::max(positions, n + 1);
    return static_cast<std::uint32_t>(n);
  }
  std::uint64_t size() const { return std::max<std::uint64_t>(shown.size(), positions); }
};

// One source's kept rows or columns: the sheet line and its output index.
struct ConsolidateLine {
  std::uint32_t at;
  std::uint32_t index;
};

struct ConsolidateSource {
  std::size_t sheet;
  core::RangeRef data;  // the source without its label row and column
  std::vector<ConsolidateLine> rows, cols;
};

constexpr std::uint32_t CONSOLIDATE_NO_INDEX = UINT32_MAX;

// A spilled value lies in the rectangle: such cells are not stored, so the source is read cell by cell.
bool consolidate_spill_inside(const model::Sheet& sheet, const core::RangeRef& r) {
  for (const auto& [anchor, area] : sheet.spill_areas) {
    if (area.overlaps(r)) return true;
  }
  return false;
}

std::optional<ConsolidateFunction> consolidate_function(std::string_view name) {
  if (name == "sum") return ConsolidateFunction::Sum;
  if (name == "count") return ConsolidateFunction::Count;
  if (name == "countNums" || name == "countnums") return ConsolidateFunction::CountNums;
  if (name == "average") return ConsolidateFunction::Average;
  if (name == "max") return ConsolidateFunction::Max;
  if (name == "min") return ConsolidateFunction::Min;
  if (name == "product") return ConsolidateFunction::Product;
  return std::nullopt;
}

std::string consolidate_label(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row,
                              std::uint32_t col) {
  return std::string(core::trim_white_space(display::shown_text(workbook, sheet, row, col)));
}

void consolidate_add(ConsolidateCell& cell, const core::Value* value) {
  if (value == nullptr || value->is_empty()) return;
  ++cell.count;
  if (!value->is_number()) return;
  const double x = value->as_number();
  if (cell.numbers++ == 0) {
    cell.product = cell.minimum = cell.maximum = x;
  } else {
    cell.product *= x;
    cell.minimum = std::min(cell.minimum, x);
    cell.maximum = std::max(cell.maximum, x);
  }
  cell.sum += x;
}

core::Value consolidate_value(const ConsolidateCell& cell, ConsolidateFunction function) {
  if (cell.count == 0) return core::Value();
  double x = 0;
  switch (function) {
    case ConsolidateFunction::Sum: x = cell.sum; break;
    case ConsolidateFunction::Count: x = cell.count; break;
    case ConsolidateFunction::CountNums: x = cell.numbers; break;
    case ConsolidateFunction::Average:
      if (cell.numbers == 0) return core::Value::error(core::ErrorKind::Div0);
      x = cell.sum / cell.numbers;
      break;
    case ConsolidateFunction::Max: x = cell.numbers ? cell.maximum : 0; break;
    case ConsolidateFunction::Min: x = cell.numbers ? cell.minimum : 0; break;
    case ConsolidateFunction::Product: x = cell.numbers ? cell.product : 0; break;
  }
  return written_result_value(core::Value::number(x));
}

// What the command is asked: the function, the label options, the sources' texts and the destination.
struct ConsolidateRequest {
  ConsolidateFunction function = ConsolidateFunction::Sum;
  bool top_row = false;
  bool left_column = false;
  std::vector<std::string> texts;
  std::size_t dest_sheet = 0;
  core::CellRef dest;
};

constexpr std::string_view CONSOLIDATE_ID = "data.consolidate";

core::Result<ConsolidateRequest, EngineError> read_consolidate_request(Engine& engine, const Json& params) {
  constexpr std::string_view id = CONSOLIDATE_ID;
  ConsolidateRequest request;
  if (const std::optional<std::string_view> name = get_str_param(params, "function")) {
    const auto f = consolidate_function(*name);
    if (!f) return core::Err{invalid_params(id, "unknown function `" + std::string(*name) + "`")};
    request.function = *f;
  }
  const std::string no_source = "give at least one source range in `sources`";
  if (!params.is_object()) {
    if (engine.active_book() == nullptr) return core::Err{EngineError::no_workbook()};
    return core::Err{invalid_params(id, no_source)};
  }
  request.top_row = get_bool_param(params, "topRow").value_or(false);
  request.left_column = get_bool_param(params, "leftColumn").value_or(false);
  OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& workbook = *book->model;

  std::vector<std::string>& texts = request.texts;
  if (const Json* sources = find_param(params, "sources")) {
    if (sources->is_array()) {
      for (const Json& s : *sources)
        if (s.is_string()) texts.push_back(s.get<std::string>());
    } else if (sources->is_string()) {
      const std::string& all = sources->get_ref<const std::string&>();
      std::size_t start = 0;
      for (;;) {
        const std::size_t semi = all.find(';', start);
        texts.push_back(all.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
    }
  }
  if (texts.empty()) return core::Err{invalid_params(id, no_source)};
  if (texts.size() > CONSOLIDATE_MAX_SOURCES) return core::Err{invalid_params(id, "too many sources (255 max)")};

  request.dest_sheet = static_cast<std::size_t>(workbook.active_sheet);
  request.dest = book->active_cell;
  if (const std::optional<std::string_view> text = get_str_param(params, "destination")) {
    auto resolved = resolve_range_text(workbook, *text, id);
    if (!resolved) return core::Err{resolved.error()};
    request.dest_sheet = resolved->sheet;
    request.dest = resolved->range.start;
  }
  return request;
}

// The keys of both directions and the sources that give them, found source by source before any sum.
struct ConsolidateLayout {
  ConsolidateKeys row_keys, col_keys;
  std::vector<ConsolidateSource> sources;
};

core::Result<ConsolidateLayout, EngineError> consolidate_layout(const model::Workbook& workbook,
                                                                const ConsolidateRequest& request) {
  const bool top_row = request.top_row;
  const bool left_column = request.left_column;
  ConsolidateLayout layout;
  ConsolidateKeys& row_keys = layout.row_keys;
  ConsolidateKeys& col_keys = layout.col_keys;
  std::uint64_t total = 0;
  for (const std::string& text : request.texts) {
    auto resolved = resolve_range_text(workbook, text, CONSOLIDATE_ID);
    if (!resolved) return core::Err{resolved.error()};
    const core::RangeRef r = resolved->range;
    total += std::uint64_t(r.end.row - r.start.row + 1) * std::uint64_t(r.end.col - r.start.col + 1);
    if (total > CONSOLIDATE_MAX_CELLS) return core::Err{invalid_params(CONSOLIDATE_ID, "the sources are too large")};
    const std::uint64_t first_row = std::uint64_t(r.start.row) + (top_row ? 1 : 0);
    const std::uint64_t first_col = std::uint64_t(r.start.col) + (left_column ? 1 : 0);
    if (first_row > r.end.row || first_col > r.end.col) continue;
    const model::Sheet& sheet = *workbook.sheets[resolved->sheet];
    ConsolidateSource source{resolved->sheet,
                             core::RangeRef{{static_cast<std::uint32_t>(first_row), static_cast<std::uint32_t>(first_col)}, r.end},
                             {}, {}};
    for (std::uint64_t c = first_col; c <= r.end.col; ++c) {
      const auto col = static_cast<std::uint32_t>(c);
      if (top_row) {
        const std::string label = consolidate_label(workbook, sheet, r.start.row, col);
        if (label.empty()) continue;
        source.cols.push_back({col, col_keys.label_index(label)});
      } else {
        source.cols.push_back({col, col_keys.position_index(c - first_col)});
      }
    }
    // Rows by position need no list: the n-th row of every source is output row n.
    if (left_column) {
      for (std::uint64_t rr = first_row; rr <= r.end.row; ++rr) {
        const auto row = static_cast<std::uint32_t>(rr);
        const std::string label = consolidate_label(workbook, sheet, row, r.start.col);
        if (label.empty()) continue;
        source.rows.push_back({row, row_keys.label_index(label)});
      }
    } else {
      row_keys.position_index(r.end.row - first_row);
    }
    layout.sources.push_back(std::move(source));
  }
  return layout;
}

// The sums of the output block, nrows × ncols: in a dense grid, in a sparse map, or, for rows matched
// by position with every source's cells stored, none ahead: each output row is summed as it is
// written, from the same row of every source in source order (the order a grid of sums would add
// them in).
class ConsolidateSums {
 public:
  ConsolidateSums(const model::Workbook& workbook, const ConsolidateRequest& request, const ConsolidateLayout& layout)
      : workbook_(workbook),
        sources_(layout.sources),
        function_(request.function),
        left_column_(request.left_column),
        nrows_(layout.row_keys.size()),
        ncols_(layout.col_keys.size()) {}

  // Finds how the block is summed and sums what is summed ahead.
  void compute();
  // The threads the sums and the writing are spread over.
  unsigned threads() const { return threads_; }
  // Makes output row i's sums when they are made as the row is written; before value(i, ...).
  void begin_row(std::uint64_t i, std::vector<ConsolidateCell>& row_sums) const {
    if (by_rows_) sum_row(i, row_sums);
  }
  core::Value value(std::uint64_t i, std::uint64_t j, const std::vector<ConsolidateCell>& row_sums) const {
    if (by_rows_) return consolidate_value(row_sums[static_cast<std::size_t>(j)], function_);
    if (dense_) return consolidate_value(grid_[static_cast<std::size_t>(i * ncols_ + j)], function_);
    if (auto it = sparse_.find(i * ncols_ + j); it != sparse_.end()) return consolidate_value(it->second, function_);
    return core::Value();
  }

 private:
  ConsolidateCell& cell_of(std::uint64_t i, std::uint64_t j) {
    if (dense_) return grid_[static_cast<std::size_t>(i * ncols_ + j)];
    return sparse_.try_emplace(i * ncols_ + j, CONSOLIDATE_EMPTY_CELL).first->second;
  }
  void add_source_rows(std::size_t s, const std::vector<std::uint32_t>& row_index, std::uint64_t lo, std::uint64_t hi);
  void sum_row(std::uint64_t i, std::vector<ConsolidateCell>& row_cells) const;

  const model::Workbook& workbook_;
  const std::vector<ConsolidateSource>& sources_;
  const ConsolidateFunction function_;
  const bool left_column_;
  const std::uint64_t nrows_, ncols_;
  bool dense_ = false;
  bool by_rows_ = false;
  unsigned threads_ = 1;
  std::size_t grid_cells_ = 0;
  std::unique_ptr<ConsolidateCell[]> grid_;
  std::unordered_map<std::uint64_t, ConsolidateCell> sparse_;
  // Each source's column indices, and whether a spilled value lies in it: such cells are not
  // stored, so that source is read cell by cell.
  std::vector<std::vector<std::uint32_t>> col_indices_;
  std::vector<std::uint8_t> spilled_;
  // The bands of each source's rows, by band from the source's first: the rows summed as the block
  // is written are found without a search.
  std::vector<std::vector<const model::Band*>> source_bands_;
};

void ConsolidateSums::compute() {
  const std::vector<ConsolidateSource>& sources = sources_;
  const std::uint64_t nrows = nrows_, ncols = ncols_;
  dense_ = nrows * ncols <= CONSOLIDATE_DENSE_LIMIT;
  col_indices_.resize(sources.size());
  spilled_.resize(sources.size());
  bool any_spilled = false;
  for (std::size_t s = 0; s < sources.size(); ++s) {
    const ConsolidateSource& source = sources[s];
    const core::RangeRef& d = source.data;
    col_indices_[s].assign(std::size_t(d.end.col) - d.start.col + 1, CONSOLIDATE_NO_INDEX);
    for (const ConsolidateLine& col : source.cols) col_indices_[s][col.at - d.start.col] = col.index;
    spilled_[s] = consolidate_spill_inside(*workbook_.sheets[source.sheet], d) ? 1 : 0;
    any_spilled = any_spilled || spilled_[s] != 0;
  }
  by_rows_ = dense_ && !left_column_ && !any_spilled;
  grid_cells_ = dense_ && !by_rows_ ? static_cast<std::size_t>(nrows * ncols) : 0;
  grid_.reset(new ConsolidateCell[grid_cells_]);
  // Rows matched by position give every output row to the source rows of the same place, so pieces of
  // output rows are summed apart on threads, each source's rows in source order as one thread would;
  // rows matched by label are summed on one thread.
  threads_ = (by_rows_ ? nrows * ncols : grid_cells_) >= CONSOLIDATE_THREAD_CELLS ? core::usable_processors() : 1;
  source_bands_.resize(by_rows_ ? sources.size() : 0);
  for (std::size_t s = 0; s < source_bands_.size(); ++s) {
    const core::RangeRef& d = sources[s].data;
    const model::BandMap& bands = workbook_.sheets[sources[s].sheet]->cells.bands();
    const std::uint32_t first = model::band_of_row(d.start.row), last = model::band_of_row(d.end.row);
    source_bands_[s].assign(std::size_t(last) - first + 1, nullptr);
    for (auto band = bands.lower_bound(first); band != bands.end() && band->first <= last; ++band) {
      source_bands_[s][band->first - first] = band->second.get();
    }
  }
  if (by_rows_) {
    // Summed as the block is written.
  } else if (dense_ && !left_column_) {
    const std::size_t pieces = static_cast<std::size_t>((nrows + CONSOLIDATE_PIECE_ROWS - 1) / CONSOLIDATE_PIECE_ROWS);
    const std::vector<std::uint32_t> by_position;
    core::run_tasks(threads_, pieces, [&](unsigned, std::size_t p) {
      const std::uint64_t lo = p * CONSOLIDATE_PIECE_ROWS, hi = std::min(nrows, lo + CONSOLIDATE_PIECE_ROWS);
      std::fill(grid_.get() + lo * ncols, grid_.get() + hi * ncols, CONSOLIDATE_EMPTY_CELL);
      // A band of rows of every source at a time: sources side by side in the same rows are read
      // while those rows are still in the cache.
      for (std::uint64_t band = lo; band < hi; band += model::BAND_ROWS) {
        for (std::size_t s = 0; s < sources.size(); ++s) add_source_rows(s, by_position, band, std::min(hi, band + model::BAND_ROWS));
      }
    });
  } else {
    std::fill(grid_.get(), grid_.get() + grid_cells_, CONSOLIDATE_EMPTY_CELL);
    for (std::size_t s = 0; s < sources.size(); ++s) {
      const ConsolidateSource& source = sources[s];
      const core::RangeRef& d = source.data;
      std::vector<std::uint32_t> row_index;
      if (left_column_) {
        row_index.assign(std::size_t(d.end.row) - d.start.row + 1, CONSOLIDATE_NO_INDEX);
        for (const ConsolidateLine& row : source.rows) row_index[row.at - d.start.row] = row.index;
      }
      add_source_rows(s, row_index, 0, nrows);
    }
  }
  // Covered pairs that stayed without a value and pairs no source covered both leave the cell empty.
}

// Adds the source's rows whose output rows lie in lo ... hi - 1 (the source rows are given by
// `row_index`, or by position when it is empty), in their order.
void ConsolidateSums::add_source_rows(std::size_t s, const std::vector<std::uint32_t>& row_index, std::uint64_t lo,
                                      std::uint64_t hi) {
  const ConsolidateSource& source = sources_[s];
  const model::Sheet& sheet = *workbook_.sheets[source.sheet];
  const core::RangeRef& d = source.data;
  const std::vector<std::uint32_t>& col_index = col_indices_[s];
  const std::uint64_t height = std::uint64_t(d.end.row) - d.start.row + 1;
  const std::uint64_t top = row_index.empty() ? lo : 0, bottom = row_index.empty() ? std::min(hi, height) : height;
  if (top >= bottom) return;
  const core::RangeRef rect{{static_cast<std::uint32_t>(d.start.row + top), d.start.col},
                            {static_cast<std::uint32_t>(d.start.row + bottom - 1), d.end.col}};
  const auto row_at = [&](std::uint32_t row) -> std::uint32_t {
    return row_index.empty() ? row - d.start.row : row_index[row - d.start.row];
  };
  if (spilled_[s] != 0) {
    for (std::uint32_t row = rect.start.row; row <= rect.end.row; ++row) {
      const std::uint32_t i = row_at(row);
      if (i == CONSOLIDATE_NO_INDEX) continue;
      for (const ConsolidateLine& col : source.cols) consolidate_add(cell_of(i, col.index), model::cell_or_spill_value(sheet, row, col.at));
    }
    return;
  }
  // Without spills only stored cells hold values: they are walked straight over the rows of each
  // band the rectangle's rows touch.
  const model::BandMap& bands = sheet.cells.bands();
  for (auto band = bands.lower_bound(model::band_of_row(rect.start.row));
       band != bands.end() && band->first <= model::band_of_row(rect.end.row); ++band) {
    const std::uint32_t base = band->first * model::BAND_ROWS;
    const std::uint32_t top_row = std::max(base, rect.start.row);
    const std::uint32_t last_row = std::min(base + (model::BAND_ROWS - 1), rect.end.row);
    for (std::uint32_t row = top_row; row <= last_row; ++row) {
      const model::RowCells& cells = band->second->row(row);
      if (cells.empty()) continue;
      const std::uint32_t i = row_at(row);
      if (i == CONSOLIDATE_NO_INDEX) continue;
      for (auto it = cells.lower_bound(d.start.col); it != cells.end() && it->first <= d.end.col; ++it) {
        const std::uint32_t j = col_index[it->first - d.start.col];
        if (j == CONSOLIDATE_NO_INDEX || it->second.value.is_empty()) continue;
        consolidate_add(cell_of(i, j), &it->second.value);
      }
    }
  }
}

// The sums of one output row, from the same row of every source.
void ConsolidateSums::sum_row(std::uint64_t i, std::vector<ConsolidateCell>& row_cells) const {
  row_cells.assign(static_cast<std::size_t>(ncols_), CONSOLIDATE_EMPTY_CELL);
  for (std::size_t s = 0; s < sources_.size(); ++s) {
    const core::RangeRef& d = sources_[s].data;
    if (i > std::uint64_t(d.end.row) - d.start.row) continue;
    const auto row = static_cast<std::uint32_t>(d.start.row + i);
    const model::Band* band = source_bands_[s][model::band_of_row(row) - model::band_of_row(d.start.row)];
    if (band == nullptr) continue;
    const model::RowCells& cells = band->row(row);
    if (cells.empty()) continue;
    const std::vector<std::uint32_t>& col_index = col_indices_[s];
    for (auto it = cells.lower_bound(d.start.col); it != cells.end() && it->first <= d.end.col; ++it) {
      const std::uint32_t j = col_index[it->first - d.start.col];
      if (j == CONSOLIDATE_NO_INDEX || it->second.value.is_empty()) continue;
      consolidate_add(row_cells[j], &it->second.value);
    }
  }
}

// The labels, then the body row by row, each value made as it is written, in one edit transaction.
CommandResult write_consolidation(Engine& engine, const Json& params, const ConsolidateRequest& request,
                                  const ConsolidateLayout& layout, const ConsolidateSums& sums, std::uint64_t out_row,
                                  std::uint64_t out_col) {
  const bool top_row = request.top_row;
  const bool left_column = request.left_column;
  const std::size_t dest_sheet = request.dest_sheet;
  const core::CellRef dest = request.dest;
  const std::uint64_t nrows = layout.row_keys.size(), ncols = layout.col_keys.size();
  const model::SheetList before = engine.active_book()->model->sheets;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto target = sheet_mut_or_error(tx.workbook, dest_sheet);
    if (!target) return core::Err{target.error()};
    const std::uint64_t count = nrows * ncols + (top_row ? ncols : 0) + (left_column ? nrows : 0);
    // The changed cells serve recalculation, the headers of tables and fitting rows. Past
    // ROW_FIT_CHANGED_LIMIT no row is fitted; in a book where no formula reads anything and on a sheet
    // without tables nothing else reads them, so they are not listed.
    bool consolidate_spills = false;
    for (const model::SharedSheet& sheet : tx.workbook.sheets) consolidate_spills = consolidate_spills || !sheet->spill_areas.empty();
    const bool follow_changes = count <= ROW_FIT_CHANGED_LIMIT || !tx.graph->get().precedents.empty() ||
                                !tx.graph->get().volatile_cells.empty() || consolidate_spills || !(*target)->tables.empty();
    if (follow_changes) tx.changed.reserve(static_cast<std::size_t>(count));
    const auto put = [&](std::uint32_t row, std::uint32_t col, core::Value value) {
      model::Cell cell;
      cell.value = std::move(value);
      cell.style = model::effective_style_id(**target, row, col);
      if (model::is_blank_cell(cell)) {
        model::remove_cell(**target, row, col);
      } else {
        model::set_cell(**target, row, col, std::move(cell));
      }
      if (follow_changes) tx.mark_changed(dest_sheet, row, col);
    };
    if (top_row)
      for (std::uint64_t j = 0; j < ncols; ++j)
        put(dest.row, static_cast<std::uint32_t>(out_col + j), core::Value::text(std::make_shared<const std::string>(layout.col_keys.shown[j])));
    if (left_column)
      for (std::uint64_t i = 0; i < nrows; ++i)
        put(static_cast<std::uint32_t>(out_row + i), dest.col, core::Value::text(std::make_shared<const std::string>(layout.row_keys.shown[i])));
    // The body's rows are written side by side, each row's cells in one go.
    if (nrows > 0 && ncols > 0) {
      model::Sheet& sheet = **target;
      const core::RangeRef body{{static_cast<std::uint32_t>(out_row), static_cast<std::uint32_t>(out_col)},
                                {static_cast<std::uint32_t>(out_row + nrows - 1), static_cast<std::uint32_t>(out_col + ncols - 1)}};
      // The pictures of the body's cells go with them; the map is left alone (not copied) without any.
      bool any_picture = false;
      for (auto it = sheet.cell_pictures.lower_bound(body.start);
           it != sheet.cell_pictures.end() && it->first.row <= body.end.row && !any_picture; ++it) {
        any_picture = body.contains(it->first);
      }
      if (any_picture) {
        sheet.cell_pictures.erase_if([&](const core::CellRef& at, const model::SharedCellPicture&) { return body.contains(at); });
      }
      const model::Sheet& lines = sheet;
      model::store_put_rows(sheet.cells, body.start.row, body.end.row, sums.threads(),
                            [&](std::uint32_t row, const model::RowCells& current, std::vector<model::RowCells::Slot>& cells) {
        const std::uint64_t i = row - out_row;
        const model::LineInfo* row_line = lines.rows.lookup(row);
        thread_local std::vector<ConsolidateCell> row_sums;
        sums.begin_row(i, row_sums);
        for (std::uint64_t j = 0; j < ncols; ++j) {
          const auto col = static_cast<std::uint32_t>(out_col + j);
          model::Cell cell;
          cell.value = sums.value(i, j, row_sums);
          if (const model::Cell* now = current.find(col)) {
            cell.style = now->style;
          } else if (row_line != nullptr && row_line->style) {
            cell.style = *row_line->style;
          } else if (const model::LineInfo* col_line = lines.cols.lookup(col); col_line != nullptr && col_line->style) {
            cell.style = *col_line->style;
          }
          cells.emplace_back(col, std::move(cell));
        }
      });
      for (std::uint64_t i = 0; i < (follow_changes ? nrows : 0); ++i)
        for (std::uint64_t j = 0; j < ncols; ++j)
          tx.mark_changed(dest_sheet, static_cast<std::uint32_t>(out_row + i), static_cast<std::uint32_t>(out_col + j));
    }
    // A block of many more cells than the book has formulas is recalculated as a whole, which costs
    // less than following each of its cells; the check of legacy arrays, which that skips, runs here.
    // (Without any formula there is nothing to recalculate: every cell written holds a value.)
    tx.values_only = true;
    if (count > ROW_FIT_CHANGED_LIMIT && count / 4 > tx.graph->get().precedents.size() && !tx.graph->get().precedents.empty()) {
      if (auto status = check_array_edits(before, tx.workbook.sheets); !status.ok()) return core::Err{status.error()};
      tx.full_recalc = true;
    }
    return Json(nullptr);
  });
}

}  // namespace

CommandResult consolidate_command(Engine& engine, const Json& params) {
  auto request = read_consolidate_request(engine, params);
  if (!request) return core::Err{request.error()};
  const model::Workbook& workbook = *engine.active_book()->model;
  auto layout = consolidate_layout(workbook, *request);
  if (!layout) return core::Err{layout.error()};
  const core::CellRef dest = request->dest;
  const std::uint64_t nrows = layout->row_keys.size(), ncols = layout->col_keys.size();
  const std::uint64_t out_row = std::uint64_t(dest.row) + (request->top_row ? 1 : 0);
  const std::uint64_t out_col = std::uint64_t(dest.col) + (request->left_column ? 1 : 0);
  if (out_row + nrows > CONSOLIDATE_ROWS || out_col + ncols > CONSOLIDATE_COLS)
    return core::Err{EngineError::message("The consolidated data doesn't fit below and right of the destination.")};
  ConsolidateSums sums(workbook, *request, *layout);
  sums.compute();
  auto written = write_consolidation(engine, params, *request, *layout, sums, out_row, out_col);
  if (!written) return core::Err{written.error()};
  const std::uint64_t end_row = std::max<std::uint64_t>(dest.row, out_row + nrows - (nrows ? 1 : 0));
  const std::uint64_t end_col = std::max<std::uint64_t>(dest.col, out_col + ncols - (ncols ? 1 : 0));
  Json out = Json::object();
  out["range"] = core::range_ref_to_a1(
      core::RangeRef{dest, {static_cast<std::uint32_t>(nrows ? end_row : dest.row), static_cast<std::uint32_t>(ncols ? end_col : dest.col)}});
  out["rows"] = nrows;
  out["columns"] = ncols;
  return out;
}

}  // namespace quorvel::engine::whatif
