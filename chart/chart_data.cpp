#include "chart/chart_data.hpp"

#include <algorithm>
#include <cmath>

#include "calc/context.hpp"
#include "chart/text_fit.hpp"
#include "chart/value_label.hpp"
#include "core/text.hpp"
#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/walk.hpp"
#include "model/color.hpp"
#include "model/geometry.hpp"
#include "model/hidden_rows.hpp"
#include "model/name_list.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"

namespace quorvel::chart {

namespace {

constexpr int MAX_UNION_DEPTH = 4;  // unions at depths 0..3 are split
constexpr std::size_t MAX_NAME_PIECES = 8;

using model::ChartKind;

// The pieces of a parenthesised union, or nothing when the text is not one (or has one piece).
std::optional<std::vector<std::string_view>> split_union(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return std::nullopt;
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::vector<std::string_view> pieces;
  int depth = 0;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      ++depth;
    } else if (!quoted && c == ')') {
      if (--depth < 0) return std::nullopt;
    } else if (!quoted && depth == 0 && c == ',') {
      pieces.push_back(inner.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(inner.substr(start));
  if (pieces.size() < 2) return std::nullopt;
  return pieces;
}

// What one source element becomes: a copy of the value, or its number.
void convert(const core::Value& v, core::Value& out) { out = v; }
void convert(const core::Value& v, OptionalNumber& out) { out = optional_number(v); }

// The lines first..last of one axis of a sheet that a source reads, each at its position counted
// from 0: every line, or, for a chart that plots visible cells only, the lines that are not hidden.
class ReadLines {
 public:
  // `lines` null: every line is read.
  ReadLines(const model::LineInfoMap* lines, std::uint32_t first, std::uint32_t last)
      : first_(first), count_(std::uint64_t(last) - first + 1) {
    if (lines == nullptr) return;
    std::uint64_t skipped = 0;
    for (const model::RowRun& run : model::hidden_line_runs(*lines, first, last)) {
      hidden_.push_back(Run{run.first, run.last, skipped});
      skipped += std::uint64_t(run.last) - run.first + 1;
    }
    count_ -= skipped;
  }

  std::uint64_t count() const { return count_; }

  // The position of a line of the span, none when it is skipped.
  std::optional<std::uint64_t> position(std::uint32_t line) const {
    const auto after = std::upper_bound(hidden_.begin(), hidden_.end(), line,
                                        [](std::uint32_t l, const Run& run) { return l < run.first; });
    if (after == hidden_.begin()) return std::uint64_t(line - first_);
    const Run& run = *std::prev(after);
    if (line <= run.last) return std::nullopt;
    return std::uint64_t(line - first_) - run.skipped_before - (run.last - run.first + 1);
  }

  // Positions of lines asked in ascending order (a line may be asked again), found by walking the
  // hidden runs once rather than by a search for each line.
  class Walk {
   public:
    explicit Walk(const ReadLines& lines) : lines_(lines) {}
    std::optional<std::uint64_t> position(std::uint32_t line) {
      const std::vector<Run>& runs = lines_.hidden_;
      while (next_ < runs.size() && runs[next_].last < line) ++next_;
      if (next_ < runs.size() && runs[next_].first <= line) return std::nullopt;
      if (next_ == 0) return std::uint64_t(line - lines_.first_);
      const Run& before = runs[next_ - 1];
      return std::uint64_t(line - lines_.first_) - before.skipped_before - (before.last - before.first + 1);
    }

   private:
    const ReadLines& lines_;
    std::size_t next_ = 0;
  };

  // The line at a position below count().
  std::uint32_t line_at(std::uint64_t pos) const {
    const auto after = std::upper_bound(hidden_.begin(), hidden_.end(), pos, [this](std::uint64_t p, const Run& run) {
      return p < std::uint64_t(run.first - first_) - run.skipped_before;
    });
    if (after == hidden_.begin()) return std::uint32_t(first_ + pos);
    const Run& run = *std::prev(after);
    return std::uint32_t(first_ + pos + run.skipped_before + (run.last - run.first + 1));
  }

 private:
  struct Run {
    std::uint32_t first;
    std::uint32_t last;
    std::uint64_t skipped_before;  // hidden lines of the span before `first`
  };
  std::uint32_t first_;
  std::uint64_t count_;
  std::vector<Run> hidden_;
};

std::string unquote_doubled(std::string_view inner, char quote);

// How many defined names a source may go through (a name that stands for a name...) to a reference.
constexpr int MAX_NAME_HOPS = 8;

// Reads the source texts of one resolution, remembering each sheet's used range between them.
class SourceReader {
 public:
  explicit SourceReader(const model::Workbook& workbook) : workbook_(workbook) {}

  template <class Out>
  void read(std::size_t sheet, std::string_view text, int depth, std::size_t limit, std::vector<Out>& out,
            SourceCells cells = SourceCells::All) {
    text = core::trim_white_space(text);
    if (text.empty() || out.size() >= limit) return;
    if (depth < MAX_UNION_DEPTH) {
      if (auto pieces = split_union(text)) {
        for (const std::string_view piece : *pieces) {
          if (out.size() >= limit) break;
          read(sheet, piece, depth + 1, limit, out, cells);
        }
        return;
      }
    }
    std::string_view formula_text = text;
    if (formula_text.front() == '=') formula_text.remove_prefix(1);
    auto tree = formula::parse_formula(formula_text);
    if (!tree) {
      append(core::Value::error(core::ErrorKind::Name), limit, out);
      return;
    }
    if (read_plain_reference(sheet, **tree, limit, out, cells)) return;
    if (cells == SourceCells::Visible && read_named_reference(sheet, **tree, limit, out)) return;
    append(calc::evaluate_expr_at(workbook_, sheet, 0, 0, **tree), limit, out);
  }

  template <class Out>
  std::vector<Out> read_all(std::size_t sheet, std::string_view text, SourceCells cells = SourceCells::All) {
    std::vector<Out> out;
    read(sheet, text, 0, MAX_SOURCE_VALUES, out, cells);
    return out;
  }

  // The numbers of several sources at once, where that saves passes over the cells: sources that are
  // lone one-column references over the same rows of one sheet are read in a single walk along those
  // rows (each row's cells are visited once instead of once per series). Other sources are left
  // unread (nothing in their slot); what is read equals what `read` gives.
  std::vector<std::optional<std::vector<OptionalNumber>>> read_columns_together(
      std::size_t sheet, const std::vector<std::string_view>& texts, SourceCells cells) {
    struct Column {
      std::size_t source;
      std::size_t sheet;
      std::uint32_t first_row;
      std::uint64_t rows;
      std::uint32_t col;
    };
    std::vector<Column> columns;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::string_view text = core::trim_white_space(texts[i]);
      if (text.empty() || split_union(text)) continue;
      if (text.front() == '=') text.remove_prefix(1);
      auto tree = formula::parse_formula(text);
      if (!tree) continue;
      const std::optional<ChartReference> plain = plain_reference(sheet, **tree);
      if (!plain || plain->range.cols() != 1) continue;
      const model::Sheet& s = *workbook_.sheets[plain->sheet];
      if (!s.spill_values.empty()) continue;
      // A hidden column gives no values: read on its own.
      if (cells == SourceCells::Visible) {
        const model::LineInfo* line = s.cols.lookup(plain->range.start.col);
        if (line != nullptr && line->hidden) continue;
      }
      columns.push_back(Column{i, plain->sheet, plain->range.start.row, plain->range.rows(), plain->range.start.col});
    }
    std::vector<std::optional<std::vector<OptionalNumber>>> out(texts.size());
    std::vector<bool> done(columns.size(), false);
    for (std::size_t a = 0; a < columns.size(); ++a) {
      if (done[a]) continue;
      // The columns read along the same rows as this one, within a band of columns narrow enough
      // that the walk does not cross many cells nobody asked for.
      constexpr std::uint32_t MAX_SPAN = 64;
      std::vector<std::size_t> group;
      std::uint32_t lo = columns[a].col, hi = columns[a].col;
      for (std::size_t b = a; b < columns.size(); ++b) {
        const Column& c = columns[b];
        if (done[b] || c.sheet != columns[a].sheet || c.first_row != columns[a].first_row || c.rows != columns[a].rows)
          continue;
        if (std::max(hi, c.col) - std::min(lo, c.col) >= MAX_SPAN) continue;
        lo = std::min(lo, c.col);
        hi = std::max(hi, c.col);
        group.push_back(b);
        done[b] = true;
      }
      if (group.size() < 2) {
        done[a] = false;  // read on its own, like any other source
        continue;
      }
      const Column& first = columns[a];
      const model::Sheet& s = *workbook_.sheets[first.sheet];
      const ReadLines rows(cells == SourceCells::Visible ? &s.rows.get() : nullptr, first.first_row,
                           std::uint32_t(first.first_row + first.rows - 1));
      const std::uint64_t count = std::min<std::uint64_t>(rows.count(), MAX_SOURCE_VALUES);
      std::vector<std::vector<std::size_t>> by_col(hi - lo + 1);
      for (const std::size_t b : group) {
        by_col[columns[b].col - lo].push_back(columns[b].source);
        out[columns[b].source].emplace(count);
      }
      if (count == 0) continue;
      const core::RangeRef rect{{first.first_row, lo}, {rows.line_at(count - 1), hi}};
      ReadLines::Walk walk(rows);
      for (const model::CellEntry& e : model::cells_in_range(s.cells, rect)) {
        const std::vector<std::size_t>& sources = by_col[e.col - lo];
        if (sources.empty()) continue;
        const std::optional<std::uint64_t> pos = walk.position(e.row);
        if (!pos) continue;
        const OptionalNumber v = optional_number(e.cell.value);
        for (const std::size_t source : sources) (*out[source])[*pos] = v;
      }
    }
    return out;
  }

 private:
  template <class Out>
  static void append(const core::Value& value, std::size_t limit, std::vector<Out>& out) {
    if (!value.is_array()) {
      if (out.size() < limit) convert(value, out.emplace_back());
      return;
    }
    for (const core::Value& v : value.as_array().data) {
      if (out.size() >= limit) break;
      convert(v, out.emplace_back());
    }
  }

  const std::optional<core::RangeRef>& used_range(std::size_t sheet) {
    if (used_.size() <= sheet) used_.resize(sheet + 1);
    if (!used_[sheet]) used_[sheet] = model::used_range(*workbook_.sheets[sheet]);
    return *used_[sheet];
  }

  // A plain reference is read straight from the sheet, and only as far as the cap: the same values
  // evaluation would give (a large range clipped to the used area, stored or spilled values), without
  // building an array of a whole column first.
  // The sheet and the cells a lone reference reads: a large range is clipped to the sheet's used area
  // as evaluation clips it.
  std::optional<ChartReference> plain_reference(std::size_t sheet, const formula::Expr& tree) {
    const auto* ref = tree.as<formula::Expr::Ref>();
    if (ref == nullptr) return std::nullopt;
    std::size_t target = sheet;
    if (ref->ref.sheet.kind == formula::RefSheet::Kind::One) {
      const auto found = model::sheet_index(workbook_.sheets, ref->ref.sheet.first);
      if (!found) return std::nullopt;
      target = *found;
    } else if (ref->ref.sheet.kind != formula::RefSheet::Kind::Current) {
      return std::nullopt;
    }
    if (target >= workbook_.sheets.size()) return std::nullopt;
    core::RangeRef rect = formula::reference_bounds(ref->ref);
    if (rect.start != rect.end && rect.cell_count() > calc::CLIP_READ_CELLS) {
      if (const auto& used = used_range(target)) {
        rect.end.row = std::clamp(used->end.row, rect.start.row, rect.end.row);
        rect.end.col = std::clamp(used->end.col, rect.start.col, rect.end.col);
      } else {
        rect.end = rect.start;
      }
    }
    return ChartReference{target, rect};
  }

  // The cells of hidden rows and columns are left out when `cells` says Visible.
  template <class Out>
  bool read_plain_reference(std::size_t sheet, const formula::Expr& tree, std::size_t limit, std::vector<Out>& out,
                            SourceCells cells) {
    const std::optional<ChartReference> plain = plain_reference(sheet, tree);
    if (!plain) return false;
    const model::Sheet& s = *workbook_.sheets[plain->sheet];
    core::RangeRef rect = plain->range;
    if (rect.cell_count() > calc::MAX_READ_CELLS) {
      append(core::Value::error(core::ErrorKind::Num), limit, out);
      return true;
    }
    const bool visible = cells == SourceCells::Visible;
    const ReadLines rows(visible ? &s.rows.get() : nullptr, rect.start.row, rect.end.row);
    const ReadLines cols(visible ? &s.cols.get() : nullptr, rect.start.col, rect.end.col);
    const std::size_t base = out.size();
    const std::size_t count = std::size_t(std::min<std::uint64_t>(rows.count() * cols.count(), limit - base));
    if (count == 0) return true;
    const std::uint64_t width = cols.count();
    out.resize(base + count);
    if (!s.spill_values.empty()) {
      // Spilled values may fill positions without a stored value: read each position.
      for (std::size_t i = 0; i < count; ++i) {
        convert(model::value_at(s, rows.line_at(i / width), cols.line_at(i % width)), out[base + i]);
      }
      return true;
    }
    // Only the rows the cap reaches, and of them only the stored cells; the other positions are empty.
    rect.end.row = rows.line_at((count - 1) / width);
    ReadLines::Walk walk(rows);
    for (const model::CellEntry& e : model::cells_in_range(s.cells, rect)) {
      const std::optional<std::uint64_t> row = walk.position(e.row);
      const std::optional<std::uint64_t> col = row ? cols.position(e.col) : std::nullopt;
      if (!col) continue;
      const std::uint64_t i = *row * width + *col;
      if (i < count) convert(e.cell.value, out[base + std::size_t(i)]);
    }
    return true;
  }

  // A defined name that stands for one plain reference (through other names or not) is read as that
  // reference, so that a chart of visible cells leaves its hidden rows and columns out too; evaluation
  // would give every cell. Any other name is left to evaluation.
  template <class Out>
  bool read_named_reference(std::size_t sheet, const formula::Expr& tree, std::size_t limit, std::vector<Out>& out) {
    const formula::Expr* node = &tree;
    formula::ExprPtr held;
    for (int hop = 0; hop < MAX_NAME_HOPS; ++hop) {
      const auto* name = node->as<formula::Expr::Name>();
      if (name == nullptr) return false;
      std::string_view bare = name->name;
      std::size_t lookup = sheet;
      if (const std::size_t bang = bare.rfind('!'); bang != std::string_view::npos) {
        std::string_view sheet_text = bare.substr(0, bang);
        std::string sheet_name(sheet_text);
        if (sheet_text.size() > 1 && sheet_text.front() == '\'' && sheet_text.back() == '\'') {
          sheet_name = unquote_doubled(sheet_text.substr(1, sheet_text.size() - 2), '\'');
        }
        const std::optional<std::size_t> found = model::sheet_index(workbook_.sheets, sheet_name);
        if (!found) return false;
        lookup = *found;
        bare = bare.substr(bang + 1);
      }
      const model::DefinedName* defined = model::find_defined_name(workbook_.names, bare, lookup);
      if (defined == nullptr) return false;
      auto parsed = formula::parse_formula(defined->formula);
      if (!parsed) return false;
      held = std::move(parsed).value();
      if (defined->scope) sheet = *defined->scope;
      node = held.get();
      if (read_plain_reference(sheet, *node, limit, out, SourceCells::Visible)) return true;
    }
    return false;
  }

  const model::Workbook& workbook_;
  std::vector<std::optional<std::optional<core::RangeRef>>> used_;
};

std::string unquote_doubled(std::string_view inner, char quote) {
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
  }
  return out;
}

// Adds a value's label to a name joined with spaces (empty labels are skipped); false once the name
// holds as many pieces as it may.
bool join_label(std::string& name, std::size_t& pieces, const core::Value& v) {
  std::string piece = value_label_text(v);
  if (piece.empty()) return true;
  if (pieces > 0) name += ' ';
  name += piece;
  return ++pieces < MAX_NAME_PIECES;
}

std::string joined_name(SourceReader& reader, std::size_t sheet, std::string_view text) {
  std::string name;
  std::size_t pieces = 0;
  for (const core::Value& v : reader.read_all<core::Value>(sheet, text)) {
    if (!join_label(name, pieces, v)) break;
  }
  return name;
}

// The kept points as the values of their positions (gaps empty), at most as many as a source gives.
std::vector<core::Value> kept_values(const model::CachedPoints& kept) {
  std::vector<core::Value> out(std::min<std::size_t>(kept.count, MAX_SOURCE_VALUES));
  for (const auto& [i, v] : kept.points) {
    if (i < out.size()) out[i] = v;
  }
  return out;
}

// The texts of kept points that are not empty, joined as the cells' texts would be.
std::string joined_points(const model::CachedPoints& kept) {
  std::string name;
  std::size_t pieces = 0;
  for (const auto& [i, v] : kept.points) {
    if (i < kept.count && !join_label(name, pieces, v)) break;
  }
  return name;
}

// The kept points of a reference that has lost its cells, else none: the cells are read.
const model::CachedPoints* kept_points(const std::string& text, const std::optional<model::CachedPoints>& cache) {
  return cache && model::reference_is_lost(text) ? &*cache : nullptr;
}

std::string series_name(const model::Workbook& workbook, SourceReader& reader, std::size_t sheet,
                        const model::Series& series, std::size_t i) {
  std::string name;
  if (series.name && kept_points(*series.name, series.name_cache)) {
    name = joined_points(*series.name_cache);
  } else if (series.name) {
    const std::string_view text = core::trim_white_space(*series.name);
    if (!text.empty() && text.front() == '=') {
      name = joined_name(reader, sheet, text);
    } else if (text.size() > 1 && text.front() == '"' && text.back() == '"') {
      name = unquote_doubled(text.substr(1, text.size() - 2), '"');
    } else if (text.find('!') != std::string_view::npos && parse_chart_reference(workbook, sheet, text)) {
      name = joined_name(reader, sheet, text);
    } else {
      name = std::string(text);
    }
  }
  if (name.empty()) name = "Series" + std::to_string(i + 1);
  return name;
}

Rgba to_rgba(model::RgbTriple c) { return Rgba{c.r, c.g, c.b, 255}; }

// Rgb and Theme colours; nothing for Auto.
std::optional<Rgba> fixed_color(const std::optional<model::Color>& color, const model::Theme& theme) {
  if (!color) return std::nullopt;
  if (const auto resolved = model::resolve_color(*color, theme)) return to_rgba(*resolved);
  return std::nullopt;
}

ChartKind series_kind(const model::Chart& chart, const model::Series& series, std::size_t i) {
  if (series.kind && *series.kind != ChartKind::Combo) return *series.kind;
  if (chart.kind == ChartKind::Combo) return i == 0 ? ChartKind::ColumnClustered : ChartKind::Line;
  return chart.kind;
}

bool is_xy_kind(ChartKind kind) {
  return kind == ChartKind::Scatter || kind == ChartKind::ScatterLines || kind == ChartKind::Bubble;
}

std::vector<OptionalNumber> optional_numbers(const std::vector<core::Value>& values) {
  std::vector<OptionalNumber> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) convert(values[i], out[i]);
  return out;
}

std::string number_format_of(const model::Workbook& workbook, std::size_t sheet, std::string_view values) {
  const auto ref = parse_chart_reference(workbook, sheet, values);
  if (!ref || ref->sheet >= workbook.sheets.size()) return "General";
  const model::Sheet& s = *workbook.sheets[ref->sheet];
  const std::uint32_t id = model::effective_style_id(s, ref->range.start.row, ref->range.start.col);
  return model::style_by_id(workbook.styles.get(), id).num_fmt_code();
}

}  // namespace

OptionalNumber optional_number(const core::Value& value) {
  if (value.is_number() && std::isfinite(value.as_number())) return value.as_number();
  return std::nullopt;
}

std::vector<core::Value> chart_source_values(const model::Workbook& workbook, std::size_t sheet,
                                             std::string_view text, int depth, SourceCells cells) {
  SourceReader reader(workbook);
  std::vector<core::Value> out;
  reader.read(sheet, text, depth, MAX_SOURCE_VALUES, out, cells);
  return out;
}

std::optional<ChartReference> parse_chart_reference(const model::Workbook& workbook, std::size_t default_sheet,
                                                    std::string_view text) {
  text = core::trim_white_space(text);
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  text = core::trim_white_space(text);
  std::size_t sheet = default_sheet;
  std::string_view address = text;
  if (const std::size_t bang = text.rfind('!'); bang != std::string_view::npos) {
    std::string_view sheet_text = core::trim_white_space(text.substr(0, bang));
    std::string sheet_name(sheet_text);
    if (sheet_text.size() > 1 && sheet_text.front() == '\'' && sheet_text.back() == '\'') {
      sheet_name = unquote_doubled(sheet_text.substr(1, sheet_text.size() - 2), '\'');
    }
    const auto found = model::sheet_index(workbook.sheets, sheet_name);
    if (!found) return std::nullopt;
    sheet = *found;
    address = text.substr(bang + 1);
  }
  const auto range = core::parse_a1(address);
  if (!range) return std::nullopt;
  return ChartReference{sheet, *range};
}

ChartData resolve_chart_data(const model::Workbook& workbook, std::size_t sheet, const model::Chart& chart) {
  ChartData data;
  const model::Theme& theme = workbook.theme.get();
  const std::size_t count = std::min(chart.series.size(), MAX_SERIES);
  SourceReader reader(workbook);
  std::vector<std::string_view> value_texts;
  value_texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) value_texts.push_back(chart.series[i].values);
  // What the series plot: a chart that plots visible cells only leaves out hidden rows and columns
  // (names and titles read every cell: they label the chart, they are not plotted).
  const SourceCells plotted = plotted_cells(chart);
  std::vector<std::optional<std::vector<OptionalNumber>>> read_together =
      reader.read_columns_together(sheet, value_texts, plotted);
  data.series.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const model::Series& series = chart.series[i];
    SeriesData out;
    if (const model::CachedPoints* kept = kept_points(series.values, series.values_cache)) {
      out.values = optional_numbers(kept_values(*kept));
    } else {
      out.values =
          read_together[i] ? std::move(*read_together[i]) : reader.read_all<OptionalNumber>(sheet, series.values, plotted);
    }
    out.name = series_name(workbook, reader, sheet, series, i);
    const bool auto_color = !series.color || series.color->is_auto();
    out.color = auto_color ? automatic_color(theme.colors.data(), i)
                           : fixed_color(series.color, theme).value_or(automatic_color(theme.colors.data(), i));
    out.kind = series_kind(chart, series, i);

    const bool wants_x = series.categories && (is_xy_kind(chart.kind) || is_xy_kind(out.kind));
    const bool wants_labels = series.categories && data.categories.empty();
    if (wants_x || wants_labels) {
      const model::CachedPoints* kept = kept_points(*series.categories, series.categories_cache);
      const std::vector<core::Value> cats = kept ? kept_values(*kept) : reader.read_all<core::Value>(sheet, *series.categories, plotted);
      if (wants_x) {
        const bool has_text = std::any_of(cats.begin(), cats.end(), [](const core::Value& v) { return v.is_text(); });
        if (!has_text) out.x_values = optional_numbers(cats);
      }
      if (wants_labels) {
        std::optional<ValueContext> context;
        if (const auto ref = parse_chart_reference(workbook, sheet, *series.categories);
            ref && ref->sheet < workbook.sheets.size()) {
          context = ValueContext{ref->sheet, ref->range};
        }
        data.categories = format_category_labels(cats, context, workbook);
      }
    }
    if (series.bubble_sizes) {
      const model::CachedPoints* kept = kept_points(*series.bubble_sizes, series.bubble_sizes_cache);
      out.bubble_sizes =
          kept ? optional_numbers(kept_values(*kept)) : reader.read_all<OptionalNumber>(sheet, *series.bubble_sizes, plotted);
    }
    const std::size_t trend_count = std::min(series.trendlines.size(), MAX_TRENDLINES);
    for (std::size_t t = 0; t < trend_count; ++t) {
      TrendlineData trend;
      static_cast<model::Trendline&>(trend) = series.trendlines[t];
      trend.resolved_color = fixed_color(trend.color, theme).value_or(out.color);
      out.trendlines.push_back(std::move(trend));
    }
    out.number_format = number_format_of(workbook, sheet, series.values);
    out.secondary = series.secondary;
    out.smooth = series.smooth;
    data.series.push_back(std::move(out));
  }

  std::size_t longest = 0;
  for (const SeriesData& s : data.series) longest = std::max(longest, s.values.size());
  if (data.categories.empty()) {
    data.categories.reserve(longest);
    for (std::size_t k = 0; k < longest; ++k) data.categories.push_back(std::to_string(k + 1));
  }
  const std::size_t colors = std::min(longest, MAX_POINT_COLORS);
  for (std::size_t k = 0; k < colors; ++k) data.point_colors.push_back(automatic_color(theme.colors.data(), k));
  // A title read from cells shows what they hold now; one whose cells are gone keeps its own text.
  const auto title_text = [&](const std::optional<std::string>& title,
                              const std::optional<std::string>& ref) -> std::optional<std::string> {
    if (!title || title->empty() || !ref || model::reference_is_lost(*ref) || !parse_chart_reference(workbook, sheet, *ref)) {
      return std::nullopt;
    }
    return joined_name(reader, sheet, *ref);
  };
  data.title = title_text(chart.title, chart.title_ref);
  data.x_title = title_text(chart.x_title, chart.x_title_ref);
  data.y_title = title_text(chart.y_title, chart.y_title_ref);
  return data;
}

}  // namespace quorvel::chart
