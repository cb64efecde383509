// Building the report grid of a PivotTable: one pass over the source rows into hashed aggregation
// entries, the row and column trees, the row and column lines of the layout, then the grid.
//
// Sections:
//   Limits and messages
//   The build's records
//   The report build
//   Labels and lines
//   Values
//   The phases of a build
//   The record pass in pieces
//   Building a report and a chart's report

#include "engine/pivot/builder.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>

#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "engine/pivot/labels.hpp"
#include "engine/pivot/aggregate.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/chart_series.hpp"
#include "engine/pivot/flat_index_map.hpp"
#include "engine/pivot/calc_fields.hpp"
#include "engine/pivot/items.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::pivot {

namespace {

// ---- Limits and messages ----

std::atomic<std::size_t> aggregation_entries_allowed{MAX_AGGREGATION_ENTRIES};
}  // namespace

// Relaxed order is enough because the limit is a number on its own: no other data is published
// along with it. A build reads it more than once, in record_pass and again in spread_record_pass,
// so a change during a build can be seen by one read and not by an earlier one.
std::size_t aggregation_entry_limit() { return aggregation_entries_allowed.load(std::memory_order_relaxed); }

// The setting is shared by the whole process and can only lower the ceiling, since a larger number
// is cut back to MAX_AGGREGATION_ENTRIES. With 0 allowed, the first row that reaches an axis
// already fails the build as too large.
void set_aggregation_entry_limit(std::size_t entries) {
  aggregation_entries_allowed.store(std::min(entries, MAX_AGGREGATION_ENTRIES), std::memory_order_relaxed);
}

namespace {

using model::PivotLayout;

core::Err<std::string> builder_fail(std::string_view message) { return core::Err{std::string(message)}; }

constexpr std::string_view BUILDER_TOO_LARGE = "The PivotTable report is too large.";
constexpr std::string_view BUILDER_NO_FIT = "The PivotTable report will not fit on the sheet.";

// Linear search that ignores ASCII case, so labels that differ only in the case of ASCII letters
// count as the same one. An empty list matches nothing. Callers that ask once per row keep the
// answer per item instead of searching again, as BuilderFilter does.
bool builder_listed(const std::vector<std::string>& labels, std::string_view label) {
  for (const std::string& l : labels) {
    if (core::equals_ascii_nocase(l, label)) return true;
  }
  return false;
}

// Replaces the first "{}" and leaves the rest as it is, so a table named Sales gives "Sales -
// choose fields". A pattern without the marker comes back unchanged, and a "{}" inside the
// inserted text is not expanded again.
std::string builder_format(std::string_view pattern, std::string_view a) {
  std::string out(pattern);
  const std::size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, a);
  return out;
}

// ---- The build's records ----

// One axis: its resolved fields, their item tables and the tree of item paths (node 0 the root).
struct BuilderAxis {
  // Each pair holds the column's index in the cache and a pointer to the field's definition. The
  // pointers lead into the PivotTable the build was given, so that table has to stay alive and
  // unmoved for as long as the axis is used.
  std::vector<std::pair<std::size_t, const model::PivotField*>> fields;
  // One table per entry of `fields`, at the same index. A node at depth d takes its item from
  // table d - 1, because the root at depth 0 stands for no field.
  std::vector<PivotItemTable> items;
  // This list and those for item, depth, cut, first child, last child and next sibling are all
  // indexed by node and grow together in child(). Each starts with one element for the root. A new
  // per-node list needs its push there too, or the indexes drift apart.
  std::vector<std::uint32_t> parent{0};
  std::vector<std::uint32_t> item{0};
  std::vector<std::uint8_t> depth{0};
  // Filled in by the record pass for the column axis, where it decides which nodes add a visible
  // column. On the row axis the entries stay false, so code working on rows has to ask collapsed()
  // instead.
  std::vector<bool> cut{false};  // the node or an ancestor is a collapsed item
  // Children in first-seen order as linked lists while rows are read; ordered lists after sorting.
  std::vector<std::uint32_t> first_child{0};
  // Keeps appending a child constant in time. In the three link lists 0 means "none", which works
  // because node 0 is the root and is nobody's child.
  std::vector<std::uint32_t> last_child{0};
  std::vector<std::uint32_t> next_sibling{0};
  // Empty until sort_children() runs. The line builders and shown_value() read this list, so both
  // axes must be sorted before any line is made or any value is shown.
  std::vector<std::vector<std::uint32_t>> children;
  FlatIndexMap child_of;

  // Finds the child of a node for an item, or adds it under the next free number. The parent sits
  // in the upper 32 bits of the key and the item in the lower: node 3 with item 1 gives 3 * 2^32 +
  // 1. `fresh` tells the caller that the node was just made, which is when the record pass works
  // out its cut flag.
  std::uint32_t child(std::uint32_t node, std::uint32_t item_index, bool& fresh) {
    const std::uint64_t key = (std::uint64_t(node) << 32) | item_index;
    const std::uint32_t next = static_cast<std::uint32_t>(parent.size());
    const std::uint32_t found = child_of.find_or_add(key, next, fresh);
    if (fresh) {
      parent.push_back(node);
      item.push_back(item_index);
      depth.push_back(static_cast<std::uint8_t>(depth[node] + 1));
      cut.push_back(false);
      first_child.push_back(0);
      last_child.push_back(0);
      next_sibling.push_back(0);
      // The new node is hung at the end of its parent's list, so the children stay in the order
      // the source rows first showed them. The old last child has to be linked before `last_child`
      // is overwritten, or the new node would be lost from the chain.
      if (first_child[node] == 0) {
        first_child[node] = next;
      } else {
        next_sibling[last_child[node]] = next;
      }
      last_child[node] = next;
    }
    return found;
  }
  // Looks a child up without adding it. An empty result means that no kept source row had this
  // item below this node, which is an ordinary case for sparse data.
  std::optional<std::uint32_t> find_child(std::uint32_t node, std::uint32_t item_index) const {
    return child_of.find((std::uint64_t(node) << 32) | item_index);
  }
  // Must not be called for the root: its depth is 0, and the index depth - 1 would wrap around.
  // Callers either start from children of the root or test for node 0 first.
  const PivotItem& item_of(std::uint32_t node) const { return items[depth[node] - 1].items[item[node]]; }
  // Walks from the node up to the root and fills the result from the back, so it reads from the
  // outermost field inward. Item 5 under a top-level item 3 gives {3, 5}. The root gives an empty
  // path.
  std::vector<std::uint32_t> path_items(std::uint32_t node) const {
    std::vector<std::uint32_t> out(depth[node]);
    for (std::uint32_t n = node; n != 0; n = parent[n]) out[depth[n] - 1] = item[n];
    return out;
  }
  // Collapsing goes by label, per field, so an item collapsed in one place is collapsed under
  // every parent it appears below. This looks at the node alone; whether an ancestor is collapsed
  // is a separate question.
  bool collapsed(std::uint32_t node) const {
    if (node == 0) return false;
    return builder_listed(fields[depth[node] - 1].second->collapsed_items, item_of(node).label);
  }
  void sort_children() {
    children.assign(parent.size(), {});
    for (std::uint32_t n = 0; n < parent.size(); ++n) {
      std::vector<std::uint32_t>& list = children[n];
      for (std::uint32_t c = first_child[n]; c != 0; c = next_sibling[c]) list.push_back(c);
      // Besides saving work, this skip protects the next line. Nodes at the deepest level have no
      // children, and for them `depth[n]` equals the number of fields, which would index past the
      // end of `fields`.
      if (list.size() < 2) continue;
      // The children of a node at depth d belong to field d, so the sort setting is that of the
      // children's field and not of the node itself. For the root this is field 0.
      const model::PivotSort sort = fields[depth[n]].second->sort;
      std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
        const PivotItem& x = item_of(a);
        const PivotItem& y = item_of(b);
        // Without a sort order, or when two items compare equal, the source row that first held
        // the item decides. Descending order turns the comparison around but not this tie-break,
        // so ties keep their source order both ways.
        if (sort != model::PivotSort::None) {
          const int c = compare_pivot_items(x, y);
          if (c != 0) return sort == model::PivotSort::Asc ? c < 0 : c > 0;
        }
        return x.first_row < y.first_row;
      });
    }
  }
};

// Depth is stored in one of two ways: the Compact layout puts every label in column 0 and uses
// `indent`, while the other layouts leave `indent` at 0 and use `column`. text_label() and
// label_for() make that choice in the same way.
struct BuilderLabel {
  core::Value value;
  std::uint32_t column = 0;
  std::uint8_t indent = 0;
  std::optional<std::string> number_format;
};

// One row of the report body before it is written. `path` is a row-axis node, 0 for grand totals.
// `data` puts the row in the chart's list and `values` asks for its value cells; an item whose
// numbers appear further down has neither.
struct BuilderRowLine {
  std::uint32_t path = 0;
  std::vector<BuilderLabel> labels;
  // Set when the value fields are laid out on rows, and then it names the field this line shows.
  // When it is empty, write_body() takes the value field from the column.
  std::optional<std::size_t> value_index;
  bool data = false;
  bool values = false;
  std::uint8_t kind = 0;  // 0 innermost item, 1 outer item or caption, 2 subtotal, 3 grand total
};

// `path` is a column-axis node. It is 0 for the grand total and also for the single line of a
// report without column fields, so `kind` and not the path tells the two apart.
struct BuilderColumnLine {
  std::uint32_t path = 0;
  std::uint8_t kind = 0;  // 0 item, 1 subtotal, 2 grand total
};

// One sheet column of values: an index into the column lines, plus the value field it shows. The
// field is empty when values are on rows or when there are no value fields at all.
struct BuilderValueColumn {
  std::size_t line = 0;
  std::optional<std::size_t> value_index;
};

// A filter whose field is also on an axis has `report` false: it still drops rows, but gets no
// line above the report. `group` then follows the axis field, so that a date is grouped the same
// way in the filter as on the axis.
struct BuilderFilter {
  const model::PivotFilter* filter = nullptr;
  std::size_t column = 0;
  model::DateGroup group = model::DateGroup::None;
  bool report = false;
  PivotItemTable items;
  // The verdict is remembered per item, so the search through the selected labels is made once per
  // distinct item and not once per row. The list grows as new items turn up, and -1 marks those
  // not yet judged.
  std::vector<std::int8_t> passes;  // per item: -1 unknown, 0 no, 1 yes
};

// ---- The report build ----

class ReportBuild {
 public:
  // Only references are kept. The workbook, table and cache have to outlive the object, and the
  // axis and filter records hold further pointers into the table.
  ReportBuild(const model::Workbook& workbook, const model::PivotTable& table, const PivotCache& cache)
      : workbook_(workbook), table_(table), cache_(cache), date1904_(workbook.date1904()) {}

  // The phases fill members that are not emptied again at the start, and the finished report is
  // moved out at the end. One object therefore serves one build.
  core::Result<PivotReport, std::string> run();

 private:
  // ---- phases of the build, in the order run() takes them ----
  core::Result<core::Unit, std::string> resolve_fields();
  core::Result<core::Unit, std::string> record_pass();
  // The record pass over pieces of rows on several threads; none when it leaves the pass to the
  // single one (a limit is crossed, and which first is the single pass's to say).
  std::optional<core::Result<core::Unit, std::string>> spread_record_pass(const PivotSpread& spread);
  void reset_record_pass();
  void build_row_lines();
  core::Result<core::Unit, std::string> build_column_lines();
  void set_width();
  core::Result<core::Unit, std::string> write_filters_area();
  core::Result<core::Unit, std::string> write_headers();
  core::Result<core::Unit, std::string> write_body();
  void write_side_lists();
  bool compact() const { return table_.layout == PivotLayout::Compact; }
  // Two places depend on this answer and must agree: the width of at least two cells for name and
  // choice, and the blank row below the filters.
  bool any_report_filter() const {
    return std::any_of(filters_.begin(), filters_.end(), [](const BuilderFilter& f) { return f.report; });
  }

  // ---- lines ----
  void label_for(BuilderRowLine& line, const BuilderAxis& axis, std::uint32_t node, std::size_t depth_level);
  BuilderLabel text_label(std::string text, std::size_t depth_level) const;
  void emit_outline(std::uint32_t node, std::size_t d, bool below, std::optional<std::size_t> vi);
  void emit_tabular(std::uint32_t node, std::size_t d, bool below, std::optional<std::size_t> vi,
                    std::vector<BuilderLabel>& pending);
  void add_line(BuilderRowLine line, std::vector<BuilderLabel>* pending = nullptr);
  void emit_columns(std::uint32_t node);

  // ---- values ----
  std::optional<core::Value> raw_value(std::uint32_t row, std::uint32_t col, std::size_t vi) const;
  std::optional<core::Value> shown_value(std::uint32_t row, std::uint32_t col, std::size_t vi) const;

  // ---- grid ----
  core::Result<core::Unit, std::string> add_row(ReportRowKind kind);
  // No bounds are checked here. The row must have been added by add_row(), and the column must lie
  // below the width that set_width() fixed.
  ReportCell& cell(std::size_t row, std::size_t col) { return report_.report_rows[row][col]; }

  const model::Workbook& workbook_;
  const model::PivotTable& table_;
  const PivotCache& cache_;
  bool date1904_;

  CalcFieldSet calc_;
  ValueResolution values_;
  std::vector<std::optional<std::string>> value_formats_;
  std::vector<BuilderFilter> filters_;
  BuilderAxis rows_;
  BuilderAxis cols_;
  // Maps a pair of nodes, row node in the upper 32 bits and column node in the lower, to an entry
  // number. Entries are numbered without gaps in the order they are made, and block() turns a
  // number into its accumulators.
  FlatIndexMap entries_;
  // The accumulators of entry e are `slots_` in a row at block(e); kept in chunks, so that growing
  // never moves what is there. The first chunk holds 64 entries and each next one twice as many up
  // to 65,536, the size of every chunk after: a report of a few cells allocates for a few cells.
  static constexpr std::size_t FIRST_CHUNK_SHIFT = 6;
  static constexpr std::size_t CHUNK_SHIFT = 16;
  // Sixteen minus six gives ten growing chunks, of 64, 128 and so on up to 32,768 entries.
  // Together they hold 64 * 1,023 = 65,472 entries, which is what GROWN_START works out to as
  // 65,536 - 64.
  static constexpr std::size_t GROWING_CHUNKS = CHUNK_SHIFT - FIRST_CHUNK_SHIFT;
  static constexpr std::size_t GROWN_START = (std::size_t{1} << CHUNK_SHIFT) - (std::size_t{1} << FIRST_CHUNK_SHIFT);
  static std::size_t chunk_entries(std::size_t chunk) {
    return std::size_t{1} << (chunk < GROWING_CHUNKS ? FIRST_CHUNK_SHIFT + chunk : CHUNK_SHIFT);
  }
  // The chunk of an entry and its place in that chunk.
  static std::pair<std::size_t, std::size_t> chunk_of(std::size_t entry) {
    if (entry < GROWN_START) {
      // Entry 200 traced: 200 >> 6 is 3, plus 1 is 4, whose bit width is 3, so the chunk is 2. The
      // chunks before it hold (4 - 1) * 64 = 192 entries, which leaves place 8.
      const std::size_t chunk = std::size_t(std::bit_width((entry >> FIRST_CHUNK_SHIFT) + 1)) - 1;
      return {chunk, entry - (((std::size_t{1} << chunk) - 1) << FIRST_CHUNK_SHIFT)};
    }
    // From here on all chunks have the same size, so a shift and a mask are enough. Entry 70,000
    // leaves 4,528 after GROWN_START and lies in chunk 10 at place 4,528.
    const std::size_t rest = entry - GROWN_START;
    return {GROWING_CHUNKS + (rest >> CHUNK_SHIFT), rest & ((std::size_t{1} << CHUNK_SHIFT) - 1)};
  }
  std::vector<std::unique_ptr<Accumulator[]>> chunks_;
  // The spread pass's accumulators: one list per (row depth, column depth), found through `spread_blocks_`.
  std::vector<std::vector<Accumulator>> pair_blocks_;
  // Holds something only after a spread pass that kept rows, and block() uses that to tell which
  // storage is in use. The pointers lead into `pair_blocks_`, so those lists must not grow or
  // shrink once this one is filled.
  std::vector<Accumulator*> spread_blocks_;
  bool deviations_ = true;  // a value field reads the variance
  // The entry must come from `entries_`. The result points to `slots_` accumulators in a row,
  // ordered as the value fields first and the source columns of calculated fields after them.
  Accumulator* block(std::size_t entry) const {
    if (!spread_blocks_.empty()) return spread_blocks_[entry];
    const auto [chunk, at] = chunk_of(entry);
    return chunks_[chunk].get() + at * slots_;
  }
  // Adds whole chunks until the entry's chunk exists, so most calls allocate nothing. Because
  // `slots_` goes into the size of every chunk, it has to be final before the first entry is made.
  void add_block(std::size_t entry) {
    while (chunk_of(entry).first >= chunks_.size())
      chunks_.push_back(std::make_unique<Accumulator[]>(chunk_entries(chunks_.size()) * slots_));
  }
  std::size_t slots_ = 0;

  bool has_fields_ = false;
  bool values_on_rows_ = false;
  // Counted in row fields that were found in the cache, not in those the table lists. A value of 1
  // puts the value captions between the first and the second row field.
  std::size_t values_position_ = 0;
  std::size_t row_levels_ = 0;
  bool subtotals_ = true;
  bool subtotals_top_ = true;

  std::vector<BuilderRowLine> lines_;
  std::vector<BuilderColumnLine> column_lines_;
  std::vector<BuilderValueColumn> value_columns_;
  std::size_t label_columns_ = 0;
  PivotReport report_;
};

// ---- Labels and lines ----

BuilderLabel ReportBuild::text_label(std::string text, std::size_t depth_level) const {
  BuilderLabel label;
  label.value = core::text_value_owned(std::move(text));
  if (table_.layout == PivotLayout::Compact) {
    // In the Compact layout depth becomes an indent, capped at 250 so that it fits the 8-bit field
    // instead of wrapping round to a small one.
    label.indent = static_cast<std::uint8_t>(std::min<std::size_t>(depth_level, 250));
  } else {
    label.column = static_cast<std::uint32_t>(depth_level);
  }
  return label;
}

// Appends the item's own value, not its label text, so a number or date stays one in the cell. A
// plain number also takes the number format of its source column; other items leave the format
// empty.
void ReportBuild::label_for(BuilderRowLine& line, const BuilderAxis& axis, std::uint32_t node,
                            std::size_t depth_level) {
  const PivotItem& item = axis.item_of(node);
  BuilderLabel label;
  label.value = item.value;
  if (item.is_plain_number) label.number_format = cache_.number_formats[axis.fields[axis.depth[node] - 1].first];
  if (table_.layout == PivotLayout::Compact) {
    label.indent = static_cast<std::uint8_t>(std::min<std::size_t>(depth_level, 250));
  } else {
    label.column = static_cast<std::uint32_t>(depth_level);
  }
  line.labels.push_back(std::move(label));
}

// Waiting labels go in front of the line's own, and the list is emptied. That is why an outer item
// shows on the first line below it only: East waiting, then Widget and Gadget, gives "East,
// Widget" followed by "Gadget" alone.
void ReportBuild::add_line(BuilderRowLine line, std::vector<BuilderLabel>* pending) {
  if (pending != nullptr && !pending->empty()) {
    line.labels.insert(line.labels.begin(), pending->begin(), pending->end());
    pending->clear();
  }
  lines_.push_back(std::move(line));
}

// Walks the row tree depth first, giving every item a line of its own above its children. `d` is
// the number of row fields already passed, `below` says that the value captions have been placed
// higher up, and `vi` is the value field that then applies to all lines underneath.
void ReportBuild::emit_outline(std::uint32_t node, std::size_t d, bool below, std::optional<std::size_t> vi) {
  const std::size_t field_count = rows_.fields.size();
  if (values_on_rows_ && !below && d == values_position_) {
    for (std::size_t v = 0; v < values_.fields.size(); ++v) {
      BuilderRowLine caption;
      caption.path = node;
      caption.labels.push_back(text_label(values_.fields[v].value.name, d));
      if (d < field_count) {
        caption.kind = 1;
        add_line(std::move(caption));
        // The same node is walked once per value field, now with `below` set. That flag keeps the
        // walk from stopping at this position again and makes the lines carry field v.
        emit_outline(node, d, true, v);
      } else {
        // Reached only when there are no row fields. With row fields, recursion goes down just for
        // items that are not innermost, so `d` stays below the field count. The captions then are
        // the data lines, and their path is the root.
        caption.kind = 0;
        caption.value_index = v;
        caption.data = caption.values = true;
        add_line(std::move(caption));
      }
    }
    return;
  }
  // A caption above the items takes up one level, so the items below it move one step in. With
  // captions at position 1, the second row field is drawn at level 2 instead of 1.
  const std::size_t level = d + (below ? 1 : 0);
  for (const std::uint32_t child : rows_.children[node]) {
    const bool innermost = d + 1 == field_count;
    // A collapsed item is treated like an innermost one: nothing below it is listed, and its own
    // totals stand in for the hidden rows. These totals exist because the record pass makes
    // entries for every prefix of a path.
    const bool leaf = innermost || rows_.collapsed(child);
    const bool values_below = values_on_rows_ && !below && values_position_ > d;
    const std::string text = rows_.item_of(child).label;
    BuilderRowLine own;
    own.path = child;
    own.value_index = vi;
    label_for(own, rows_, child, level);
    // The path ends here but the captions have not been placed yet, either because they come after
    // the last row field or because the item is collapsed above them. They go directly under the
    // item, and the item's own line carries no numbers.
    if (leaf && values_below) {
      own.kind = 1;
      add_line(std::move(own));
      for (std::size_t v = 0; v < values_.fields.size(); ++v) {
        BuilderRowLine caption;
        caption.path = child;
        caption.labels.push_back(text_label(values_.fields[v].value.name,
                                            table_.layout == PivotLayout::Compact ? d + 1 : values_position_));
        caption.value_index = v;
        caption.data = caption.values = true;
        add_line(std::move(caption));
      }
    } else if (leaf) {
      // A collapsed outer item keeps the look of a group row but still counts as data, so a chart
      // plots it alongside the innermost rows.
      own.kind = innermost ? 0 : 1;
      own.data = own.values = true;
      add_line(std::move(own));
    } else if (values_below) {
      own.kind = 1;
      add_line(std::move(own));
      emit_outline(child, d + 1, below, vi);
      // The captions lie deeper in the tree, so the item's own line cannot show a single value
      // field. Subtotals therefore follow the children, one line per value field, whatever the
      // setting for subtotals at the top says.
      if (subtotals_) {
        for (std::size_t v = 0; v < values_.fields.size(); ++v) {
          BuilderRowLine sub;
          sub.path = child;
          sub.kind = 2;
          sub.values = true;
          sub.value_index = v;
          sub.labels.push_back(text_label(text + " " + values_.fields[v].value.name, level));
          add_line(std::move(sub));
        }
      }
    } else {
      own.kind = 1;
      // Totals at the top go on the item's own line. Otherwise that line stays without numbers and
      // a " Total" line closes the group after its children. With subtotals switched off neither
      // is made.
      own.values = subtotals_ && subtotals_top_;
      add_line(std::move(own));
      emit_outline(child, d + 1, below, vi);
      if (subtotals_ && !subtotals_top_) {
        BuilderRowLine sub;
        sub.path = child;
        sub.kind = 2;
        sub.values = true;
        sub.value_index = vi;
        sub.labels.push_back(text_label(text + " Total", level));
        add_line(std::move(sub));
      }
    }
  }
}

// Walks the tree as emit_outline() does, but outer items and captions get no line. Their labels
// wait in `pending`, which is shared through the recursion, until the next data line takes them
// along.
void ReportBuild::emit_tabular(std::uint32_t node, std::size_t d, bool below, std::optional<std::size_t> vi,
                               std::vector<BuilderLabel>& pending) {
  const std::size_t field_count = rows_.fields.size();
  auto caption_label = [&](std::size_t v) {
    BuilderLabel label;
    label.value = core::text_value(values_.fields[v].value.name);
    label.column = static_cast<std::uint32_t>(values_position_);
    return label;
  };
  if (values_on_rows_ && !below && d == values_position_) {
    for (std::size_t v = 0; v < values_.fields.size(); ++v) {
      if (d < field_count) {
        // The caption waits like an outer item's label, so it lands on the first data line of its
        // group. The walk below then runs with this value field fixed.
        pending.push_back(caption_label(v));
        emit_tabular(node, d, true, v, pending);
      } else {
        BuilderRowLine line;
        line.path = node;
        line.labels.push_back(caption_label(v));
        line.value_index = v;
        line.data = line.values = true;
        add_line(std::move(line), &pending);
      }
    }
    return;
  }
  const std::size_t level = d + (below ? 1 : 0);
  for (const std::uint32_t child : rows_.children[node]) {
    const bool innermost = d + 1 == field_count;
    const bool leaf = innermost || rows_.collapsed(child);
    const bool values_below = values_on_rows_ && !below && values_position_ > d;
    const std::string text = rows_.item_of(child).label;
    BuilderRowLine own;
    own.path = child;
    own.value_index = vi;
    label_for(own, rows_, child, level);
    if (leaf && values_below) {
      // The item's label waits for the first caption line; add_line() empties the list there, so
      // the captions of the other value fields stand without repeating the item.
      pending.push_back(std::move(own.labels.front()));
      for (std::size_t v = 0; v < values_.fields.size(); ++v) {
        BuilderRowLine caption;
        caption.path = child;
        caption.labels.push_back(caption_label(v));
        caption.value_index = v;
        caption.data = caption.values = true;
        add_line(std::move(caption), &pending);
      }
    } else if (leaf) {
      own.kind = 0;
      own.data = own.values = true;
      add_line(std::move(own), &pending);
    } else {
      pending.push_back(std::move(own.labels.front()));
      emit_tabular(child, d + 1, below, vi, pending);
      // Subtotal lines are added without the waiting labels. The list is already empty: an item
      // that is not a leaf has at least one child, and its first data line has taken everything
      // that waited.
      if (subtotals_) {
        auto sub_label = [&](std::string s) {
          BuilderLabel label;
          label.value = core::text_value_owned(std::move(s));
          label.column = static_cast<std::uint32_t>(level);
          return label;
        };
        if (values_below) {
          for (std::size_t v = 0; v < values_.fields.size(); ++v) {
            BuilderRowLine sub;
            sub.path = child;
            sub.kind = 2;
            sub.values = true;
            sub.value_index = v;
            sub.labels.push_back(sub_label(text + " " + values_.fields[v].value.name));
            add_line(std::move(sub));
          }
        } else {
          BuilderRowLine sub;
          sub.path = child;
          sub.kind = 2;
          sub.values = true;
          sub.value_index = vi;
          sub.labels.push_back(sub_label(text + " Total"));
          add_line(std::move(sub));
        }
      }
    }
  }
}

// Column lines come out with children first and the subtotal after them. A collapsed item ends the
// walk and stands as a single item column. The grand total is not added here but by
// build_column_lines().
void ReportBuild::emit_columns(std::uint32_t node) {
  for (const std::uint32_t child : cols_.children[node]) {
    if (cols_.depth[child] == cols_.fields.size() || cols_.collapsed(child)) {
      column_lines_.push_back(BuilderColumnLine{child, 0});
    } else {
      emit_columns(child);
      if (subtotals_) column_lines_.push_back(BuilderColumnLine{child, 1});
    }
  }
}

// ---- Values ----

std::optional<core::Value> ReportBuild::raw_value(std::uint32_t row, std::uint32_t col, std::size_t vi) const {
  if (vi >= values_.fields.size()) return std::nullopt;
  // No entry means that no kept row had both of these items, and the cell stays blank instead of
  // showing 0. Node 0 on either side stands for the total over that axis.
  const auto entry = entries_.find((std::uint64_t(row) << 32) | col);
  if (!entry) return std::nullopt;
  const std::span<const Accumulator> block(this->block(*entry), slots_);
  const ValueField& field = values_.fields[vi];
  // A calculated field has no accumulator data of its own. It is worked out from the totals in the
  // whole block, so its formula runs on aggregated values for this cell and not row by row.
  // `index` goes to the evaluator here, while for other fields it is a cache column.
  if (field.calculated) {
    CalcValueSource source{&cache_.field_names, &values_.calc_columns, block, values_.fields.size()};
    return evaluate_calc_field(calc_, workbook_, field.index, source);
  }
  return aggregate_value(block[vi], field.value.func);
}

std::optional<core::Value> ReportBuild::shown_value(std::uint32_t row, std::uint32_t col, std::size_t vi) const {
  std::optional<core::Value> value = raw_value(row, col, vi);
  // A combination without data stays blank under every display mode. A running total therefore
  // does not carry the previous figure into a row that has no value of its own.
  if (!value) return value;
  using S = model::ShowAs;
  switch (values_.fields[vi].value.show_as) {
    case S::Normal: return value;
    // Totals are read from the entries with node 0: (0, 0) for the whole report, (0, col) for the
    // column and (row, 0) for the row. They exist wherever the cell exists, since the record pass
    // adds each row to all prefixes including the root.
    case S::PercentOfGrandTotal: return divide_show_as(*value, raw_value(0, 0, vi));
    case S::PercentOfColumnTotal: return divide_show_as(*value, raw_value(0, col, vi));
    case S::PercentOfRowTotal: return divide_show_as(*value, raw_value(row, 0, vi));
    // Sums along the outermost row field in displayed order, following the same inner items under
    // each. If East/Widget is 4 and West/Widget is 3, the West/Widget row shows 7; other products
    // of West play no part.
    case S::RunningTotal: {
      if (row == 0 || !value->is_number()) return value;
      const std::vector<std::uint32_t> path = rows_.path_items(row);
      double total = 0;
      for (const std::uint32_t top : rows_.children[0]) {
        std::optional<std::uint32_t> node = top;
        // Follows the rest of the path below this top item. If some item is missing there, `node`
        // becomes empty, the loop ends, and that top item adds nothing.
        for (std::size_t l = 1; node && l < path.size(); ++l) node = rows_.find_child(*node, path[l]);
        if (node) {
          const std::optional<core::Value> v = raw_value(*node, col, vi);
          if (v && v->is_number()) total += v->as_number();
        }
        // Stops after the row's own top item has been added. The order is that of sort_children(),
        // so a change of sorting changes the running totals as well.
        if (rows_.item[top] == path[0]) break;
      }
      return finite_number(total);
    }
    case S::Rank: {
      // The grand total has no siblings to rank against. It gives an empty value and not an absent
      // one, so the cell is still written and keeps its kind and number format.
      if (row == 0) return core::Value();
      if (!value->is_number()) return value;
      const double mine = value->as_number();
      // One more than the number of siblings with a larger value, so equal values share a rank: 9,
      // 7, 7, 3 give 1, 2, 2, 4. Only rows under the same parent are compared, and values that are
      // not numbers are passed over.
      std::size_t rank = 1;
      for (const std::uint32_t sibling : rows_.children[rows_.parent[row]]) {
        const std::optional<core::Value> v = raw_value(sibling, col, vi);
        if (v && v->is_number() && v->as_number() > mine) ++rank;
      }
      return core::Value::number(double(rank));
    }
  }
  return value;
}

// Checks the row and cell limits before it grows the report, so a refused row leaves the lists as
// they were. The width is used for both the check and the new row, so set_width() has to come
// first. The rows and their kinds stay the same length.
core::Result<core::Unit, std::string> ReportBuild::add_row(ReportRowKind kind) {
  const std::size_t rows = report_.report_rows.size();
  const std::size_t width = std::max<std::size_t>(report_.width, 1);
  if (rows >= MAX_REPORT_ROWS || (rows + 1) * width > MAX_REPORT_CELLS) return builder_fail(BUILDER_TOO_LARGE);
  report_.report_rows.emplace_back(report_.width);
  report_.row_kinds.push_back(kind);
  return core::Unit{};
}

// ---- The phases of a build ----

core::Result<PivotReport, std::string> ReportBuild::run() {
  subtotals_ = table_.subtotals;
  subtotals_top_ = table_.subtotals_top;
  if (auto done = resolve_fields(); !done) return core::Err{done.error()};
  if (auto done = record_pass(); !done) return core::Err{done.error()};
  // The order of the phases matters from here on. Sorting needs the finished trees, the row and
  // column lines need the sorted children, the width needs the value columns, and every written
  // row needs the width.
  rows_.sort_children();
  cols_.sort_children();
  build_row_lines();
  if (auto done = build_column_lines(); !done) return core::Err{done.error()};
  set_width();
  if (auto done = write_filters_area(); !done) return core::Err{done.error()};
  report_.body_top = static_cast<std::uint32_t>(report_.report_rows.size());
  // A table with no usable fields still gives a report: one row with a hint to choose fields,
  // below the filters if there are any. It is a success and not an error.
  if (!has_fields_) {
    if (auto added = add_row(ReportRowKind::PlaceholderRow); !added) return core::Err{added.error()};
    ReportCell& c = cell(report_.report_rows.size() - 1, 0);
    c.value = core::text_value_owned(builder_format("{} - choose fields", table_.name));
    c.kind = ReportCellKind::PlaceholderCell;
    return std::move(report_);
  }
  if (auto done = write_headers(); !done) return core::Err{done.error()};
  if (auto done = write_body(); !done) return core::Err{done.error()};
  write_side_lists();
  return std::move(report_);
}

// The fields of the axes, the value fields and the filters, resolved against the cache's columns.
core::Result<core::Unit, std::string> ReportBuild::resolve_fields() {
  const model::PivotTable& t = table_;
  // A field whose source column the cache does not have is left out without an error, so the axes
  // can be shorter than the table's lists. Positions taken from the table must be converted before
  // they are used on the axes.
  for (const model::PivotField& f : t.rows) {
    if (const auto c = find_field(cache_.field_names, f.source_col)) rows_.fields.emplace_back(*c, &f);
  }
  for (const model::PivotField& f : t.columns) {
    if (const auto c = find_field(cache_.field_names, f.source_col)) cols_.fields.emplace_back(*c, &f);
  }
  rows_.items.resize(rows_.fields.size());
  cols_.items.resize(cols_.fields.size());
  for (auto* axis : {&rows_, &cols_}) {
    for (PivotItemTable& items : axis->items) items.texts_outlive = true;
  }
  calc_ = compile_calc_fields(t, cache_.field_names);
  values_ = resolve_value_fields(t, cache_, calc_);
  for (const model::PivotFilter& f : t.filters) {
    const auto c = find_field(cache_.field_names, f.source_col);
    if (!c) continue;
    BuilderFilter filter;
    filter.filter = &f;
    filter.column = *c;
    filter.report = true;
    filter.items.texts_outlive = true;
    // Looks for the filter's field on the rows first and then on the columns. A match takes over
    // the date grouping of the axis field, so that the selected labels are compared with the same
    // labels the axis shows.
    for (const auto* axis : {&rows_, &cols_}) {
      for (const auto& [col, field] : axis->fields) {
        if (core::equals_ascii_nocase(field->source_col, f.source_col)) {
          if (filter.report) filter.group = field->date_group;
          filter.report = false;
          break;
        }
      }
      if (!filter.report) break;
    }
    filters_.push_back(std::move(filter));
  }

  if (rows_.fields.size() + cols_.fields.size() > MAX_AXIS_FIELDS) {
    return builder_fail(builder_format("A PivotTable can have at most {} row and column fields.", "32"));
  }
  if (values_.fields.size() > MAX_VALUE_FIELDS) {
    return builder_fail(builder_format("A PivotTable can have at most {} value fields.", "256"));
  }

  // With a single value field there is nothing to tell apart, so the setting is ignored and no
  // captions appear on rows.
  values_on_rows_ = t.values_on_rows && values_.fields.size() >= 2;
  if (values_on_rows_) {
    // Turns a position in the table's row list into one among the fields found. With rows A, B, C,
    // a position of 2 and B missing from the cache, only A counts and the result is 1. Without a
    // position the captions go last.
    const std::size_t model_position = std::min<std::size_t>(t.values_position.value_or(t.rows.size()), t.rows.size());
    std::size_t resolved = 0;
    for (std::size_t i = 0; i < model_position; ++i) {
      if (find_field(cache_.field_names, t.rows[i].source_col)) ++resolved;
    }
    values_position_ = resolved;
  }
  // The captions count as a level of their own, which gives them a column in the layouts that use
  // one column per level.
  row_levels_ = rows_.fields.size() + (values_on_rows_ ? 1 : 0);
  has_fields_ = !rows_.fields.empty() || !cols_.fields.empty() || !values_.fields.empty();
  return core::Unit{};
}

// The record pass: each source row the filters keep is placed on the axes and its values added to
// the entries of every row-path prefix by every column-path prefix.
core::Result<core::Unit, std::string> ReportBuild::record_pass() {
  const model::PivotTable& t = table_;
  slots_ = values_.fields.size() + values_.calc_columns.size();
  deviations_ = false;
  for (const ValueField& f : values_.fields) {
    using F = model::PivotFunc;
    const F func = f.value.func;
    // Only the variance and deviation functions need the extra sums. The flag is one for the whole
    // build, so a single such field turns them on for every slot.
    if (!f.calculated && (func == F::StdDev || func == F::StdDevP || func == F::Var || func == F::VarP)) deviations_ = true;
  }
  const PivotSpread spread = pivot_spread();
  // The pieces are worth their cost only when there is more than one. An empty result from the
  // spread pass means that it left the decision open; what it built is thrown away and the single
  // pass starts from the first row.
  if (spread.threads > 0 && cache_.row_count() > spread.piece_rows) {
    if (auto done = spread_record_pass(spread)) return std::move(*done);
    reset_record_pass();
  }
  const std::size_t value_count = std::max<std::size_t>(values_.fields.size(), 1);
  std::size_t visible_columns = 0;
  // Element 0 stays the root for good and the row's nodes follow by depth. The lists are therefore
  // the prefixes of the row's two paths, and the root in front is what makes the grand totals.
  std::vector<std::uint32_t> row_nodes(rows_.fields.size() + 1, 0);
  std::vector<std::uint32_t> col_nodes(cols_.fields.size() + 1, 0);
  std::vector<const core::Value*> row_values(slots_);
  std::vector<std::uint64_t> entry_keys;
  std::vector<std::uint32_t> entry_blocks;
  const std::size_t source_rows = cache_.row_count();
  // Places row r on the axes (row_nodes and col_nodes); false for a row the filters leave out.
  const auto place_row = [&](std::size_t r) {
    for (BuilderFilter& f : filters_) {
      // Filters are asked in order and the first refusal ends the row. A later filter does not
      // learn the items of rows refused before it, and the spread pass has to keep to the same
      // rule to get the same item tables.
      if (!f.filter->selected) continue;
      const std::string& code = cache_.number_formats[f.column];
      const std::uint32_t i = intern_pivot_item(f.items, date1904_, cache_.at(r, f.column), f.group, code, r);
      if (i >= f.passes.size()) f.passes.resize(i + 1, -1);
      if (f.passes[i] < 0) f.passes[i] = builder_listed(*f.filter->selected, f.items.items[i].label) ? 1 : 0;
      if (f.passes[i] == 0) return false;
    }
    // Without fields there is nothing to aggregate. The test comes after the filters, so their
    // item tables are still filled, but no row goes on to make entries.
    if (!has_fields_) return false;
    for (std::size_t l = 0; l < rows_.fields.size(); ++l) {
      const auto& [column, field] = rows_.fields[l];
      const std::uint32_t i = intern_pivot_item(rows_.items[l], date1904_, cache_.at(r, column), field->date_group,
                                                cache_.number_formats[column], r);
      bool fresh = false;
      row_nodes[l + 1] = rows_.child(row_nodes[l], i, fresh);
    }
    for (std::size_t l = 0; l < cols_.fields.size(); ++l) {
      const auto& [column, field] = cols_.fields[l];
      const std::uint32_t i = intern_pivot_item(cols_.items[l], date1904_, cache_.at(r, column), field->date_group,
                                                cache_.number_formats[column], r);
      bool fresh = false;
      const std::uint32_t node = cols_.child(col_nodes[l], i, fresh);
      col_nodes[l + 1] = node;
      if (fresh) {
        // The cut flag is inherited, so anything below a collapsed item adds no column. A new node
        // counts as visible when no ancestor is cut and it is collapsed itself or at the last
        // level: a collapsed year with twelve months counts as one column.
        const bool ancestor_cut = cols_.cut[col_nodes[l]];
        const bool collapsed = cols_.collapsed(node);
        cols_.cut[node] = ancestor_cut || collapsed;
        if (!ancestor_cut && (collapsed || l + 1 == cols_.fields.size())) ++visible_columns;
      }
    }
    return true;
  };
  // A running check made after each row, so that a hopeless report stops early. It leaves subtotal
  // columns out; build_column_lines() makes the final check on the real columns.
  const auto too_wide = [&] {
    return !cols_.fields.empty() && (visible_columns + (t.grand_totals_rows ? 1 : 0)) * value_count > MAX_VALUE_COLUMNS;
  };
  // Adds row r's values to its entries: every row-path prefix by every column-path prefix. Their
  // slots are fetched first, so that the lookups into a large map wait for memory together rather
  // than in turn.
  const auto add_row_entries = [&](std::size_t r) {
    for (std::size_t v = 0; v < values_.fields.size(); ++v) {
      // A calculated field gets no source cell, and the null pointer makes the loop below skip its
      // slot. The slot is kept all the same, so that a value field's index and its slot index stay
      // equal.
      row_values[v] = values_.fields[v].calculated ? nullptr : &cache_.at(r, values_.fields[v].index);
    }
    for (std::size_t j = 0; j < values_.calc_columns.size(); ++j) {
      row_values[values_.fields.size() + j] = &cache_.at(r, values_.calc_columns[j]);
    }
    entry_keys.clear();
    // With two row fields and one column field the prefixes number 3 and 2, so each source row
    // goes to 6 entries: the cell itself, its subtotals and its totals. The keys differ within a
    // row, since no two prefixes of one path are the same node.
    for (const std::uint32_t row_node : row_nodes) {
      for (const std::uint32_t col_node : col_nodes) entry_keys.push_back((std::uint64_t(row_node) << 32) | col_node);
    }
    for (const std::uint64_t key : entry_keys) entries_.prefetch(key);
    entry_blocks.clear();
    // All entries are found or made before any value is added. New entries take the next free
    // number and need their block at once, because the loops below ask block() for every number in
    // the list.
    for (const std::uint64_t key : entry_keys) {
      bool fresh = false;
      const std::uint32_t entry = entries_.find_or_add(key, static_cast<std::uint32_t>(entries_.size()), fresh);
      if (fresh) add_block(entry);
      entry_blocks.push_back(entry);
    }
    for (const std::uint32_t entry : entry_blocks) __builtin_prefetch(block(entry));
    for (const std::uint32_t entry : entry_blocks) {
      Accumulator* acc = block(entry);
      for (std::size_t s = 0; s < slots_; ++s) {
        if (row_values[s] != nullptr) acc[s].add(*row_values[s], deviations_);
      }
    }
  };

  // An upper bound that assumes every row makes new entries throughout: 1,000 rows with two row
  // fields and one column field give at most 6,000. If even that stays within the limit, rows can
  // be aggregated as they are placed.
  const std::uint64_t most_entries = std::uint64_t(source_rows) * row_nodes.size() * col_nodes.size();
  const std::uint64_t entry_limit = aggregation_entry_limit();
  if (most_entries <= entry_limit) {
    for (std::size_t r = 0; r < source_rows; ++r) {
      if (!place_row(r)) continue;
      add_row_entries(r);
      if (too_wide()) return builder_fail(BUILDER_NO_FIT);
      if (entries_.size() > entry_limit) return builder_fail(BUILDER_TOO_LARGE);
    }
  } else {
    // The rows could make more entries than the limit. They are placed on the axes first, which
    // counts the nodes: each row node meets a column node of every depth, and each column node a
    // row node of every depth, all different entries. So the nodes give a least count of entries,
    // and a report that count proves too large is refused before any entry is made. The rows placed
    // keep their nodes for the pass that makes the entries; the limits hold after each row as there.
    const std::size_t path = row_nodes.size() + col_nodes.size();
    std::vector<std::uint32_t> placed_rows;
    std::vector<std::uint32_t> placed_nodes;
    bool wide = false;  // the last row placed makes too many value columns
    for (std::size_t r = 0; r < source_rows; ++r) {
      if (!place_row(r)) continue;
      placed_rows.push_back(static_cast<std::uint32_t>(r));
      placed_nodes.insert(placed_nodes.end(), row_nodes.begin(), row_nodes.end());
      placed_nodes.insert(placed_nodes.end(), col_nodes.begin(), col_nodes.end());
      if (too_wide()) {
        // Placing stops here, but the error has to wait. An earlier row may still go over the
        // entry limit when its entries are made, and then that error comes first, as it would in a
        // pass that takes one row after the other.
        wide = true;
        break;
      }
      // The root counts as a node here. With 101 row nodes and two column fields, every row node
      // meets column nodes of 3 depths, so at least 303 entries are certain before one is made.
      const std::uint64_t least = std::max(std::uint64_t(rows_.parent.size()) * col_nodes.size(),
                                           std::uint64_t(cols_.parent.size()) * row_nodes.size());
      if (least > entry_limit) return builder_fail(BUILDER_TOO_LARGE);
    }
    for (std::size_t k = 0; k < placed_rows.size(); ++k) {
      if (wide && k + 1 == placed_rows.size()) return builder_fail(BUILDER_NO_FIT);
      // Each placed row takes `path` numbers in a row, its row nodes first and its column nodes
      // after them. They are copied back into the two lists that add_row_entries() reads, so the
      // nodes need not be looked up again.
      const std::uint32_t* nodes = placed_nodes.data() + k * path;
      std::copy(nodes, nodes + row_nodes.size(), row_nodes.begin());
      std::copy(nodes + row_nodes.size(), nodes + path, col_nodes.begin());
      add_row_entries(placed_rows[k]);
      if (entries_.size() > entry_limit) return builder_fail(BUILDER_TOO_LARGE);
    }
  }
  return core::Unit{};
}

// ---- The record pass in pieces ----

// One column's distinct values in one piece of rows, in first-seen order: a text by the address of
// its shared storage, a number by its bits, anything else by its kind. Equal keys are one item (the
// converse need not hold: the join finds those by the item key).
struct BuilderPieceValues {
  // Three maps keep keys of different kinds apart, since an address and the bits of a number may
  // be the same 64-bit pattern. They share one run of ids, because each new id is the size of
  // `first_rows`.
  FlatIndexMap texts;
  FlatIndexMap numbers;
  FlatIndexMap others;
  std::vector<std::uint32_t> first_rows;  // the source row that first held each

  // Returns the value's id within this piece and notes the row when the value is new. Ids of
  // different pieces have nothing to do with each other. 0.0 and -0.0 have different bits and get
  // two ids; whether they are one item is left to the join.
  std::uint32_t id(const core::Value& v, std::uint32_t row) {
    FlatIndexMap* map = &others;
    std::uint64_t key = 0;
    switch (v.type()) {
      case core::ValueType::Text:
        map = &texts;
        key = reinterpret_cast<std::uintptr_t>(&v.as_text());
        break;
      case core::ValueType::Number:
        key = std::bit_cast<std::uint64_t>(v.as_number());
        if (key != ~std::uint64_t(0)) map = &numbers;
        break;
      // In the map for the remaining kinds the keys must not meet: an empty cell has 0, true has
      // 1, false has 2, and errors begin at 16.
      case core::ValueType::Bool: key = v.as_bool() ? 1 : 2; break;
      case core::ValueType::Error: key = 16 + std::uint64_t(v.as_error()); break;
      case core::ValueType::Array: key = reinterpret_cast<std::uintptr_t>(&v) | 1; break;
      case core::ValueType::Empty: break;
    }
    bool fresh = false;
    const std::uint32_t at = map->find_or_add(key, static_cast<std::uint32_t>(first_rows.size()), fresh);
    if (fresh) first_rows.push_back(row);
    return at;
  }
};

// The tree of item paths of one axis as one piece of rows meets them: nodes in first-seen order,
// node 0 the root.
struct BuilderPieceTree {
  FlatIndexMap child_of;
  std::vector<std::uint32_t> parent{0};
  std::vector<std::uint32_t> item{0};
  std::vector<std::uint32_t> global;  // after the join: the axis node of each

  // Works like the axis version but without the sibling links and flags, as the join needs just
  // each node's parent and item. The item numbers passed in are those of the whole axis, already
  // joined, so that equal paths in two pieces lead to the same axis node.
  std::uint32_t child(std::uint32_t node, std::uint32_t item_index) {
    bool fresh = false;
    const std::uint32_t next = static_cast<std::uint32_t>(parent.size());
    const std::uint32_t found = child_of.find_or_add((std::uint64_t(node) << 32) | item_index, next, fresh);
    if (fresh) {
      parent.push_back(node);
      item.push_back(item_index);
    }
    return found;
  }
};

// For one depth of an axis: every node's ancestor at that depth as a dense number among that depth's
// nodes (NONE above it), and the node of each number.
struct BuilderDepthIndex {
  static constexpr std::uint32_t NONE = ~std::uint32_t(0);
  std::vector<std::uint32_t> dense;
  std::vector<std::uint32_t> nodes;
};

// For nodes of depths 0, 1, 2, 1, where the third lies under the second, depth 1 gives dense
// numbers NONE, 0, 0, 1 and the nodes {1, 3}. At depth 0 every node gets 0. The dense numbers let
// the entries' walk use a plain grid.
BuilderDepthIndex builder_depth_index(const BuilderAxis& axis, std::size_t d) {
  BuilderDepthIndex out;
  out.dense.assign(axis.parent.size(), BuilderDepthIndex::NONE);
  // Parents are made before their children, so a node's parent is numbered first.
  for (std::uint32_t n = 0; n < axis.parent.size(); ++n) {
    if (axis.depth[n] == d) {
      out.dense[n] = static_cast<std::uint32_t>(out.nodes.size());
      out.nodes.push_back(n);
    } else if (axis.depth[n] > d) {
      out.dense[n] = out.dense[axis.parent[n]];
    }
  }
  return out;
}

// Puts the axes, filters and entries back to where resolve_fields() left them. The resolved fields
// and each filter's column and grouping stay. `slots_` and `deviations_` are left alone too, since
// record_pass() sets them before it tries the spread pass.
void ReportBuild::reset_record_pass() {
  for (BuilderAxis* axis : {&rows_, &cols_}) {
    BuilderAxis fresh;
    fresh.fields = axis->fields;
    fresh.items.resize(fresh.fields.size());
    for (PivotItemTable& items : fresh.items) items.texts_outlive = true;
    *axis = std::move(fresh);
  }
  for (BuilderFilter& f : filters_) {
    f.items = PivotItemTable{};
    f.items.texts_outlive = true;
    f.passes.clear();
  }
  entries_ = FlatIndexMap{};
  chunks_.clear();
  pair_blocks_.clear();
  // This list must be emptied, because block() reads from it whenever it holds anything. Leftovers
  // would send the single pass to the wrong accumulators.
  spread_blocks_.clear();
}

// The rows are cut into pieces of fixed bounds. Each piece finds, column by column, its own distinct
// values, and these are joined into the fields' item tables piece after piece, each piece's in the
// order it met them: the items come out in the order of their first row, as one pass down the rows
// makes them. The axis trees are joined the same way. Then each (row depth, column depth) is one task
// that walks all rows in order, so every accumulator adds its values in row order whatever the
// threads. The filters' items are taken down the rows on one thread: a row reaches a filter only
// when it passed the ones before.
std::optional<core::Result<core::Unit, std::string>> ReportBuild::spread_record_pass(const PivotSpread& spread) {
  const model::PivotTable& t = table_;
  const std::size_t source_rows = cache_.row_count();
  const std::size_t piece_rows = spread.piece_rows;
  // Rounds up, so the last piece may be short: 2,500 rows in pieces of 1,000 make 3 pieces, the
  // last one from 2,000 to 2,500. The bounds do not depend on the number of threads, and so
  // neither does the order of joining.
  const std::size_t pieces = (source_rows + piece_rows - 1) / piece_rows;
  const unsigned threads = std::max(spread.threads, 1u);
  const auto piece_bounds = [&](std::size_t p) {
    return std::pair<std::uint32_t, std::uint32_t>(static_cast<std::uint32_t>(p * piece_rows),
                                                   static_cast<std::uint32_t>(std::min(source_rows, (p + 1) * piece_rows)));
  };

  // Filters: each piece's distinct values of each filter column, then the rows in order.
  std::vector<std::uint8_t> passes;  // per source row, when a filter has a selection
  std::vector<std::size_t> selecting;
  for (std::size_t k = 0; k < filters_.size(); ++k) {
    if (filters_[k].filter->selected) selecting.push_back(k);
  }
  if (!selecting.empty()) {
    std::vector<std::vector<std::uint32_t>> ids(selecting.size(), std::vector<std::uint32_t>(source_rows));
    std::vector<std::vector<BuilderPieceValues>> found(selecting.size(), std::vector<BuilderPieceValues>(pieces));
    // Each task writes to its own piece's values and to its own range of rows in `ids`, so no lock
    // is needed. Ids are given for every row here, even those an earlier filter will refuse; the
    // walk below sorts that out.
    core::run_tasks(threads, pieces, [&](unsigned, std::size_t p) {
      const auto [top, bottom] = piece_bounds(p);
      for (std::size_t k = 0; k < selecting.size(); ++k) {
        const std::size_t column = filters_[selecting[k]].column;
        for (std::uint32_t r = top; r < bottom; ++r) ids[k][r] = found[k][p].id(cache_.at(r, column), r);
      }
    });
    std::vector<std::vector<std::uint32_t>> items(selecting.size());
    passes.assign(source_rows, 0);
    for (std::size_t p = 0; p < pieces; ++p) {
      const auto [top, bottom] = piece_bounds(p);
      // Ids begin again at 0 in every piece, so the table from id to item is wiped for each one.
      // All bits set means that the item has not been looked up yet.
      for (std::size_t k = 0; k < selecting.size(); ++k) items[k].assign(found[k][p].first_rows.size(), ~std::uint32_t(0));
      for (std::uint32_t r = top; r < bottom; ++r) {
        bool pass = true;
        for (std::size_t k = 0; k < selecting.size() && pass; ++k) {
          BuilderFilter& f = filters_[selecting[k]];
          // An item is looked up at the first row that really reaches this filter, not at the
          // first row that holds the value. Only then are the item order and the first row the
          // same as in the single pass.
          std::uint32_t& i = items[k][ids[k][r]];
          if (i == ~std::uint32_t(0)) {
            i = intern_pivot_item(f.items, date1904_, cache_.at(r, f.column), f.group, cache_.number_formats[f.column], r);
          }
          if (i >= f.passes.size()) f.passes.resize(i + 1, -1);
          if (f.passes[i] < 0) f.passes[i] = builder_listed(*f.filter->selected, f.items.items[i].label) ? 1 : 0;
          pass = f.passes[i] != 0;
        }
        passes[r] = pass ? 1 : 0;
      }
    }
  }
  if (!has_fields_) return core::Result<core::Unit, std::string>(core::Unit{});
  // Asked before every use of a row's ids and leaves. They are not written for refused rows, so
  // reading them without this test would use unset numbers. An empty list means that no filter has
  // a selection and all rows stay.
  const auto kept = [&](std::uint32_t r) { return passes.empty() || passes[r] != 0; };

  // The axes' items: each piece's distinct values, joined in piece order into the item tables.
  std::vector<std::pair<BuilderAxis*, std::size_t>> levels;  // every axis field: the axis and its level
  // Row fields come first and column fields after them. The tree tasks below rely on that order
  // when they split the levels at `row_fields`.
  for (std::size_t l = 0; l < rows_.fields.size(); ++l) levels.emplace_back(&rows_, l);
  for (std::size_t l = 0; l < cols_.fields.size(); ++l) levels.emplace_back(&cols_, l);
  using RowNumbers = std::vector<std::uint32_t, UnsetAllocator<std::uint32_t>>;
  std::vector<RowNumbers> ids(levels.size());
  for (RowNumbers& list : ids) list.resize(source_rows);
  // The values of each value slot, read once here for the entries' walks: a kind (0 empty, 1 number,
  // 2 counted only, 16 + the kind of an error) and the number.
  std::vector<std::size_t> value_columns;  // per slot, the source column (none for a calculated value)
  constexpr std::size_t NO_COLUMN = ~std::size_t(0);
  for (const ValueField& f : values_.fields) value_columns.push_back(f.calculated ? NO_COLUMN : f.index);
  for (const std::size_t c : values_.calc_columns) value_columns.push_back(c);
  // Limits the memory for the copied values to 2^24 = 16,777,216 of them. Four slots over 4
  // million rows are copied; four over 5 million are not, and the entries' walks then read the
  // cells from the cache each time.
  constexpr std::size_t COPIED_VALUES_MOST = std::size_t{1} << 24;
  const bool copy_values = slots_ * source_rows <= COPIED_VALUES_MOST;
  std::vector<std::vector<double, UnsetAllocator<double>>> slot_numbers(copy_values ? slots_ : 0);
  std::vector<std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>> slot_kinds(copy_values ? slots_ : 0);
  for (std::size_t s = 0; s < slot_numbers.size(); ++s) {
    if (value_columns[s] == NO_COLUMN) continue;
    slot_numbers[s].resize(source_rows);
    slot_kinds[s].resize(source_rows);
  }
  // These two lists change their meaning on the way. The tree tasks store node numbers of the
  // piece's own tree, and after the join they are replaced by nodes of the axis. The entries' walk
  // needs the latter.
  RowNumbers row_leaf;
  RowNumbers col_leaf;
  row_leaf.resize(source_rows);
  col_leaf.resize(source_rows);
  {
    std::vector<std::vector<BuilderPieceValues>> found(levels.size(), std::vector<BuilderPieceValues>(pieces));
    core::run_tasks(threads, pieces, [&](unsigned, std::size_t p) {
      const auto [top, bottom] = piece_bounds(p);
      for (std::size_t k = 0; k < levels.size(); ++k) {
        const std::size_t column = levels[k].first->fields[levels[k].second].first;
        for (std::uint32_t r = top; r < bottom; ++r) {
          if (kept(r)) ids[k][r] = found[k][p].id(cache_.at(r, column), r);
        }
      }
      for (std::size_t s = 0; s < slot_numbers.size(); ++s) {
        if (value_columns[s] == NO_COLUMN) continue;
        double* numbers = slot_numbers[s].data();
        std::uint8_t* kinds = slot_kinds[s].data();
        for (std::uint32_t r = top; r < bottom; ++r) {
          const core::Value& v = cache_.at(r, value_columns[s]);
          numbers[r] = 0;
          switch (v.type()) {
            case core::ValueType::Empty: kinds[r] = 0; break;
            case core::ValueType::Number:
              kinds[r] = 1;
              numbers[r] = v.as_number();
              break;
            // The error kind is moved up by 16 to keep clear of the small codes, and the entries'
            // walk takes the same 16 off again. The two places have to change together.
            case core::ValueType::Error: kinds[r] = static_cast<std::uint8_t>(16 + unsigned(v.as_error())); break;
            // Texts, truth values and arrays end up here. Their contents are not needed, as the
            // walk only tells the accumulator that a cell of another kind was there.
            default: kinds[r] = 2; break;
          }
        }
      }
    });
    // Read as items[level][piece][id], giving the item number on the axis. It is filled on one
    // thread, piece by piece and in first-seen order, because interning changes the shared item
    // tables and the order of calls settles the item numbers.
    std::vector<std::vector<std::vector<std::uint32_t>>> items(levels.size(), std::vector<std::vector<std::uint32_t>>(pieces));
    for (std::size_t k = 0; k < levels.size(); ++k) {
      const auto& [axis, l] = levels[k];
      const auto& [column, field] = axis->fields[l];
      for (std::size_t p = 0; p < pieces; ++p) {
        for (const std::uint32_t r : found[k][p].first_rows) {
          items[k][p].push_back(intern_pivot_item(axis->items[l], date1904_, cache_.at(r, column), field->date_group,
                                                  cache_.number_formats[column], r));
        }
      }
    }

    // The axis trees: each piece's tree of paths, joined in piece order; each row's leaves.
    std::vector<BuilderPieceTree> row_trees(pieces);
    std::vector<BuilderPieceTree> col_trees(pieces);
    const std::size_t row_fields = rows_.fields.size();
    core::run_tasks(threads, pieces, [&](unsigned, std::size_t p) {
      const auto [top, bottom] = piece_bounds(p);
      for (std::uint32_t r = top; r < bottom; ++r) {
        if (!kept(r)) continue;
        std::uint32_t node = 0;
        // Takes the row's id at this level, turns it into the axis item and steps down the piece's
        // tree. After the last level `node` is the row's leaf; with no row fields it stays the
        // root.
        for (std::size_t l = 0; l < row_fields; ++l) node = row_trees[p].child(node, items[l][p][ids[l][r]]);
        row_leaf[r] = node;
        node = 0;
        for (std::size_t l = row_fields; l < levels.size(); ++l) node = col_trees[p].child(node, items[l][p][ids[l][r]]);
        col_leaf[r] = node;
      }
    });
    std::size_t visible_columns = 0;
    for (std::size_t p = 0; p < pieces; ++p) {
      for (auto [axis, tree] : {std::pair{&rows_, &row_trees[p]}, std::pair{&cols_, &col_trees[p]}}) {
        tree->global.assign(tree->parent.size(), 0);
        // Starts at 1 because the root maps to the root. A parent always has a smaller number than
        // its children, so its axis node is known by the time a child needs it. Pieces are joined
        // in order, which gives the axis the same node numbers as a single pass.
        for (std::uint32_t n = 1; n < tree->parent.size(); ++n) {
          const std::uint32_t parent = tree->global[tree->parent[n]];
          bool fresh = false;
          const std::uint32_t node = axis->child(parent, tree->item[n], fresh);
          tree->global[n] = node;
          // Only columns are counted, by the rule place_row() uses: a new node adds a visible
          // column if nothing above it is collapsed and it is collapsed itself or at the last
          // level.
          if (fresh && axis == &cols_) {
            const bool ancestor_cut = cols_.cut[parent];
            const bool collapsed = cols_.collapsed(node);
            cols_.cut[node] = ancestor_cut || collapsed;
            if (!ancestor_cut && (collapsed || cols_.depth[node] == cols_.fields.size())) ++visible_columns;
          }
        }
      }
    }
    const std::size_t value_count = std::max<std::size_t>(values_.fields.size(), 1);
    if (!cols_.fields.empty() && (visible_columns + (t.grand_totals_rows ? 1 : 0)) * value_count > MAX_VALUE_COLUMNS) {
      // Too many columns. When the rows cannot make too many entries either, that is the answer;
      // else the single pass finds which limit a row crosses first.
      const std::uint64_t most_entries = std::uint64_t(source_rows) * (rows_.fields.size() + 1) * (cols_.fields.size() + 1);
      if (most_entries <= aggregation_entry_limit()) return core::Result<core::Unit, std::string>(builder_fail(BUILDER_NO_FIT));
      return std::nullopt;
    }
    // Each row node meets a column node of every depth, and each column node a row node of every
    // depth, all different entries: when the nodes alone make too many, a row crosses the entry limit,
    // and no row crosses the column limit (above).
    const std::uint64_t least = std::max(std::uint64_t(rows_.parent.size()) * (cols_.fields.size() + 1),
                                         std::uint64_t(cols_.parent.size()) * (rows_.fields.size() + 1));
    if (least > aggregation_entry_limit()) return core::Result<core::Unit, std::string>(builder_fail(BUILDER_TOO_LARGE));
    core::run_tasks(threads, pieces, [&](unsigned, std::size_t p) {
      const auto [top, bottom] = piece_bounds(p);
      for (std::uint32_t r = top; r < bottom; ++r) {
        if (!kept(r)) continue;
        // From a piece's node to the axis node. Each row belongs to one piece and is converted
        // once; a second run over the same rows would use axis nodes as piece nodes.
        row_leaf[r] = row_trees[p].global[row_leaf[r]];
        col_leaf[r] = col_trees[p].global[col_leaf[r]];
      }
    });
  }

  // The entries: one task per (row depth, column depth), down all the rows in order.
  const std::size_t row_depths = rows_.fields.size() + 1;
  const std::size_t col_depths = cols_.fields.size() + 1;
  std::vector<BuilderDepthIndex> row_index(row_depths);
  std::vector<BuilderDepthIndex> col_index(col_depths);
  core::run_tasks(threads, row_depths + col_depths, [&](unsigned, std::size_t i) {
    if (i < row_depths) {
      row_index[i] = builder_depth_index(rows_, i);
    } else {
      col_index[i - row_depths] = builder_depth_index(cols_, i - row_depths);
    }
  });
  const std::size_t entry_limit = aggregation_entry_limit();
  // The largest grid a task may use, 2^22 = 4,194,304 cells of 4 bytes or 16 MiB. 2,000 rows by
  // 1,000 columns fit and get direct lookup; 5,000 by 1,000 do not and go through a hash map.
  constexpr std::size_t DENSE_MOST = std::size_t{1} << 22;
  std::atomic<std::size_t> made{0};
  std::atomic<bool> over{false};
  const std::size_t pairs = row_depths * col_depths;
  pair_blocks_.assign(pairs, {});
  std::vector<std::vector<std::uint64_t>> pair_keys(pairs);
  // The task number holds both depths. With 2 column depths, task 5 is row depth 5 / 2 = 2 and
  // column depth 5 % 2 = 1. Tasks share no accumulators, because a node has one depth and so an
  // entry belongs to one pair.
  core::run_tasks(threads, pairs, [&](unsigned, std::size_t pair) {
    const BuilderDepthIndex& rows_at = row_index[pair / col_depths];
    const BuilderDepthIndex& cols_at = col_index[pair % col_depths];
    const std::size_t across = cols_at.nodes.size();
    const bool dense = rows_at.nodes.size() * across <= DENSE_MOST;
    std::vector<std::uint32_t> grid(dense ? rows_at.nodes.size() * across : 0, ~std::uint32_t(0));
    FlatIndexMap sparse;
    std::vector<Accumulator>& blocks = pair_blocks_[pair];
    std::vector<std::uint64_t>& keys = pair_keys[pair];
    for (std::uint32_t r = 0; r < source_rows; ++r) {
      if (!kept(r)) continue;
      // A kept row's leaf lies at the full depth of its axis, so it has an ancestor at every depth
      // and the number is never NONE. This is what allows its use as a grid index without a test.
      const std::uint32_t a = rows_at.dense[row_leaf[r]];
      const std::uint32_t b = cols_at.dense[col_leaf[r]];
      std::uint32_t entry;
      bool fresh = false;
      if (dense) {
        std::uint32_t& slot = grid[std::size_t(a) * across + b];
        fresh = slot == ~std::uint32_t(0);
        if (fresh) slot = static_cast<std::uint32_t>(keys.size());
        entry = slot;
      } else {
        entry = sparse.find_or_add((std::uint64_t(a) << 32) | b, static_cast<std::uint32_t>(keys.size()), fresh);
      }
      if (fresh) {
        // The count runs over all tasks together, since the limit is for the whole report. The old
        // count is returned, hence the + 1. Once it goes over, each task stops at its next new
        // entry, before storing a key for it.
        if (made.fetch_add(1, std::memory_order_relaxed) + 1 > entry_limit) over.store(true, std::memory_order_relaxed);
        if (over.load(std::memory_order_relaxed)) return;
        keys.push_back((std::uint64_t(rows_at.nodes[a]) << 32) | cols_at.nodes[b]);
        // Growing the list may move the accumulators already there. For that reason the pointer
        // below is taken after this step for every row, and `spread_blocks_` is filled only when
        // all tasks are done.
        blocks.resize(blocks.size() + slots_);
      }
      Accumulator* acc = blocks.data() + std::size_t(entry) * slots_;
      for (std::size_t s = 0; s < slots_; ++s) {
        if (value_columns[s] == NO_COLUMN) continue;
        if (!copy_values) {
          acc[s].add(cache_.at(r, value_columns[s]), deviations_);
          continue;
        }
        const std::uint8_t kind = slot_kinds[s][r];
        // Kind 0, an empty cell, matches none of the branches and adds nothing. The accumulators
        // get a row's values in the order of the source rows, so floating-point sums do not depend
        // on the number of threads.
        if (kind == 1) {
          acc[s].add_number(slot_numbers[s][r], deviations_);
        } else if (kind == 2) {
          acc[s].add_other();
        } else if (kind >= 16) {
          acc[s].add_error(static_cast<core::ErrorKind>(kind - 16));
        }
      }
    }
  });
  if (over.load()) return std::nullopt;
  // The entries get their final numbers here, on one thread. The number passed to the map is the
  // position the block is about to take in `spread_blocks_`, so the two statements must stay
  // together. Keys do not repeat across pairs, as each pair has nodes of its own depths.
  for (std::size_t pair = 0; pair < pairs; ++pair) {
    for (std::size_t k = 0; k < pair_keys[pair].size(); ++k) {
      bool fresh = false;
      entries_.find_or_add(pair_keys[pair][k], static_cast<std::uint32_t>(spread_blocks_.size()), fresh);
      spread_blocks_.push_back(pair_blocks_[pair].data() + k * slots_);
    }
  }
  return core::Result<core::Unit, std::string>(core::Unit{});
}

// The row lines of the layout, with the grand totals at their end.
void ReportBuild::build_row_lines() {
  const model::PivotTable& t = table_;
  if (has_fields_) {
    // Neither row fields nor captions on rows: one line without labels holds the totals over all
    // rows. Its path is the root, the default of BuilderRowLine.
    if (row_levels_ == 0) {
      BuilderRowLine line;
      line.data = line.values = true;
      lines_.push_back(std::move(line));
    } else if (t.layout == PivotLayout::Tabular) {
      std::vector<BuilderLabel> pending;
      emit_tabular(0, 0, false, std::nullopt, pending);
    } else {
      emit_outline(0, 0, false, std::nullopt);
    }
    // Grand totals at the bottom need row fields, because without them the one line or the
    // captions already show the same totals. The lines keep path 0 and so read the entries of the
    // root.
    if (t.grand_totals_cols && !rows_.fields.empty()) {
      auto grand = [&](std::string text, std::optional<std::size_t> vi) {
        BuilderRowLine line;
        line.kind = 3;
        line.values = true;
        line.value_index = vi;
        BuilderLabel label;
        label.value = core::text_value_owned(std::move(text));
        line.labels.push_back(std::move(label));
        lines_.push_back(std::move(line));
      };
      if (values_on_rows_) {
        for (std::size_t v = 0; v < values_.fields.size(); ++v) grand("Total " + values_.fields[v].value.name, v);
      } else {
        grand("Grand Total", std::nullopt);
      }
    }
  }
}

// The column lines and the value columns they hold.
core::Result<core::Unit, std::string> ReportBuild::build_column_lines() {
  const model::PivotTable& t = table_;
  if (cols_.fields.empty()) {
    // A report without column fields still needs one line for its value columns to hang on. It
    // uses the root, so its values are totals over all columns.
    column_lines_.push_back(BuilderColumnLine{0, 0});
  } else {
    emit_columns(0);
    if (t.grand_totals_rows) column_lines_.push_back(BuilderColumnLine{0, 2});
  }
  for (std::size_t l = 0; l < column_lines_.size(); ++l) {
    // With values on rows each column line is one sheet column, and the row decides the field.
    // Otherwise each column line gets a column per value field: 3 lines and 2 fields make 6.
    // Column fields without value fields still get a column each, so that their headers show.
    if (values_on_rows_) {
      value_columns_.push_back(BuilderValueColumn{l, std::nullopt});
    } else if (!values_.fields.empty()) {
      for (std::size_t v = 0; v < values_.fields.size(); ++v) value_columns_.push_back(BuilderValueColumn{l, v});
    } else if (!cols_.fields.empty()) {
      value_columns_.push_back(BuilderValueColumn{l, std::nullopt});
    }
    if (value_columns_.size() > MAX_VALUE_COLUMNS) return builder_fail(BUILDER_NO_FIT);
  }
  return core::Unit{};
}

// The label columns and the report's width.
void ReportBuild::set_width() {
  // The Compact layout puts all levels in one label column, the others use one per level. With no
  // row levels, column fields still get a label column on the left, where the header can put the
  // value field's name.
  if (row_levels_ > 0) {
    label_columns_ = compact() ? 1 : row_levels_;
  } else {
    label_columns_ = cols_.fields.empty() ? 0 : 1;
  }
  report_.width = static_cast<std::uint32_t>(
      std::max(value_columns_.size() + label_columns_, std::size_t(any_report_filter() ? 2 : 1)));
}

// One row per report filter, and the gap below them.
core::Result<core::Unit, std::string> ReportBuild::write_filters_area() {
  for (const BuilderFilter& f : filters_) {
    if (!f.report) continue;
    if (auto added = add_row(ReportRowKind::FilterRow); !added) return core::Err{added.error()};
    const std::size_t row = report_.report_rows.size() - 1;
    cell(row, 0).value = core::text_value(cache_.field_names[f.column]);
    cell(row, 0).kind = ReportCellKind::FilterCell;
    // The text stands for any selection that is not a single label. No selection at all shows
    // "(All)", and a selection of one label shows that label.
    std::string shown = "(Multiple Items)";
    if (!f.filter->selected) {
      shown = "(All)";
    } else if (f.filter->selected->size() == 1) {
      shown = f.filter->selected->front();
    }
    cell(row, 1).value = core::text_value_owned(std::move(shown));
    cell(row, 1).kind = ReportCellKind::FilterCell;
  }
  if (any_report_filter()) {
    if (auto added = add_row(ReportRowKind::FilterGap); !added) return core::Err{added.error()};
  }
  return core::Unit{};
}

// The header rows: the column items over the value columns, and the captions of the row fields.
core::Result<core::Unit, std::string> ReportBuild::write_headers() {
  const model::PivotTable& t = table_;
  const bool compact_layout = compact();
  const std::size_t b = label_columns_;
  const std::size_t value_field_count = values_.fields.size();
  auto header_text = [&](std::size_t row, std::size_t col, std::string text, ReportCellKind kind) {
    ReportCell& c = cell(row, col);
    c.value = core::text_value_owned(std::move(text));
    c.kind = kind;
  };
  std::size_t captions_row = 0;
  if (!cols_.fields.empty()) {
    if (auto added = add_row(ReportRowKind::HeaderRow); !added) return core::Err{added.error()};
    const std::size_t caption_row = report_.report_rows.size() - 1;
    // With a single value field its name goes in the corner, because no other header names it.
    // With two or more, each name stands over its own columns or in the row captions.
    if (value_field_count == 1) header_text(caption_row, 0, values_.fields[0].value.name, ReportCellKind::HeaderCaption);
    if (t.show_headers) {
      header_text(caption_row, b, compact_layout ? "Column Labels" : cols_.fields[0].second->source_col,
                  ReportCellKind::HeaderCaption);
    }
    const std::size_t first_level = report_.report_rows.size();
    for (std::size_t l = 0; l < cols_.fields.size(); ++l) {
      if (auto added = add_row(ReportRowKind::HeaderRow); !added) return core::Err{added.error()};
    }
    // Several value fields side by side need a further header row for their names, below the rows
    // of the column fields. With values on rows the names are in the labels and the row is left
    // out.
    const bool values_row = value_field_count >= 2 && !values_on_rows_;
    if (values_row) {
      if (auto added = add_row(ReportRowKind::HeaderRow); !added) return core::Err{added.error()};
    }
    const std::size_t values_row_index = report_.report_rows.size() - 1;
    for (std::size_t k = 0; k < value_columns_.size(); ++k) {
      const BuilderValueColumn& vc = value_columns_[k];
      const BuilderColumnLine& line = column_lines_[vc.line];
      const std::size_t col = b + k;
      const bool captioned = value_field_count >= 2 && vc.value_index.has_value();
      if (line.kind == 2) {
        header_text(first_level, col,
                    captioned ? "Total " + values_.fields[*vc.value_index].value.name : std::string("Grand Total"),
                    ReportCellKind::ColumnItemLabel);
      } else if (line.kind == 1) {
        // A subtotal's header goes in the row of its own level, depth 1 in the first. With several
        // value fields it reads like "East Sum of Sales", otherwise "East Total".
        const std::string text = cols_.item_of(line.path).label;
        header_text(first_level + cols_.depth[line.path] - 1, col,
                    captioned ? text + " " + values_.fields[*vc.value_index].value.name : text + " Total",
                    ReportCellKind::ColumnItemLabel);
      } else {
        // An item's header is written only where its group begins. The column's path is compared
        // with that of the column to the left, whether that one is an item or a subtotal.
        const std::vector<std::uint32_t> path = cols_.path_items(line.path);
        std::vector<std::uint32_t> previous;
        bool previous_usable = false;
        if (k > 0) {
          const BuilderColumnLine& prev = column_lines_[value_columns_[k - 1].line];
          if (prev.kind != 2) {
            previous = cols_.path_items(prev.path);
            previous_usable = true;
          }
        }
        std::uint32_t node = 0;
        for (std::size_t l = 0; l < path.size(); ++l) {
          node = *cols_.find_child(node, path[l]);
          bool same = previous_usable && previous.size() > l;
          // Compares the whole path down to this level and not just the item. After {0, 1}, the
          // path {0, 2} writes level 1 only, while {1, 1} writes both: the inner item is the same
          // but stands under another parent.
          for (std::size_t m = 0; same && m <= l; ++m) same = previous[m] == path[m];
          if (same) continue;
          const PivotItem& item = cols_.item_of(node);
          ReportCell& c = cell(first_level + l, col);
          c.value = item.value;
          c.kind = ReportCellKind::ColumnItemLabel;
          if (item.is_plain_number) c.number_format = cache_.number_formats[cols_.fields[l].first];
        }
        if (captioned && values_row) {
          header_text(values_row_index, col, values_.fields[*vc.value_index].value.name,
                      ReportCellKind::ColumnItemLabel);
        }
      }
    }
    captions_row = report_.report_rows.size() - 1;
  } else {
    if (auto added = add_row(ReportRowKind::HeaderRow); !added) return core::Err{added.error()};
    captions_row = report_.report_rows.size() - 1;
    for (std::size_t k = 0; k < value_columns_.size(); ++k) {
      const BuilderValueColumn& vc = value_columns_[k];
      if (vc.value_index) {
        header_text(captions_row, b + k, values_.fields[*vc.value_index].value.name, ReportCellKind::HeaderCaption);
      } else if (values_on_rows_) {
        header_text(captions_row, b + k, "Total", ReportCellKind::HeaderCaption);
      }
    }
  }
  // The captions of the row fields share the last header row with the lowest column headers. They
  // stay inside the label columns, so the two do not overwrite each other.
  if (row_levels_ > 0 && t.show_headers) {
    if (compact_layout) {
      header_text(captions_row, 0, "Row Labels", ReportCellKind::HeaderCaption);
    } else {
      std::size_t col = 0;
      // Runs one step past the last field, so that "Values" can also come after all of them. With
      // Region and Product and position 1 the captions read Region, Values, Product.
      for (std::size_t l = 0; l <= rows_.fields.size(); ++l) {
        if (values_on_rows_ && l == values_position_) header_text(captions_row, col++, "Values", ReportCellKind::HeaderCaption);
        if (l < rows_.fields.size()) header_text(captions_row, col++, rows_.fields[l].second->source_col, ReportCellKind::HeaderCaption);
      }
    }
  }
  return core::Unit{};
}

// A row per row line: its labels and its values.
core::Result<core::Unit, std::string> ReportBuild::write_body() {
  const std::size_t b = label_columns_;
  const std::size_t value_field_count = values_.fields.size();
  value_formats_.clear();
  for (const ValueField& f : values_.fields) value_formats_.push_back(value_number_format(f, cache_));
  for (const BuilderRowLine& line : lines_) {
    // These three lists are indexed by the line's kind. Their order has to follow the numbering in
    // BuilderRowLine, and a new kind needs an element in each.
    static constexpr ReportRowKind kinds[] = {ReportRowKind::ItemRow, ReportRowKind::GroupRow,
                                              ReportRowKind::SubtotalRow, ReportRowKind::GrandTotalRow};
    static constexpr ReportCellKind label_kinds[] = {ReportCellKind::RowItemLabel, ReportCellKind::RowItemLabel,
                                                     ReportCellKind::SubtotalCell, ReportCellKind::GrandTotalCell};
    static constexpr ReportCellKind value_kinds[] = {ReportCellKind::ItemValue, ReportCellKind::ItemValue,
                                                     ReportCellKind::SubtotalCell, ReportCellKind::GrandTotalCell};
    if (auto added = add_row(kinds[line.kind]); !added) return core::Err{added.error()};
    const std::size_t row = report_.report_rows.size() - 1;
    for (const BuilderLabel& label : line.labels) {
      ReportCell& c = cell(row, label.column);
      c.value = label.value;
      c.kind = label_kinds[line.kind];
      c.indent = label.indent;
      c.number_format = label.number_format;
    }
    // Rows that count as data are listed for charts; group headings, subtotals and grand totals
    // are left out. Without value fields there is nothing to plot and the list stays empty.
    if (line.data && value_field_count > 0) report_.data_rows.push_back(static_cast<std::uint32_t>(row));
    if (!line.values) continue;
    for (std::size_t k = 0; k < value_columns_.size(); ++k) {
      const BuilderValueColumn& vc = value_columns_[k];
      // The column's value field goes before the line's. Only one of the two is set in practice:
      // the column's when fields stand side by side, the line's when they are on rows. With
      // neither, the report has no value fields and the cell stays blank.
      const std::optional<std::size_t> vi = vc.value_index ? vc.value_index : line.value_index;
      if (!vi) continue;
      const std::optional<core::Value> v = shown_value(line.path, column_lines_[vc.line].path, *vi);
      if (!v) continue;
      ReportCell& c = cell(row, b + k);
      c.value = *v;
      c.kind = value_kinds[line.kind];
      c.number_format = value_formats_[*vi];
    }
  }
  return core::Unit{};
}

// The label column and the series a chart of the report draws.
void ReportBuild::write_side_lists() {
  const std::size_t b = label_columns_;
  const std::size_t value_field_count = values_.fields.size();
  // For a chart the innermost label column names the categories. The Compact layout has just the
  // first column, and the others use the last of their levels.
  if (row_levels_ > 0) report_.label_column = compact() ? 0u : static_cast<std::uint32_t>(row_levels_ - 1);
  if (value_field_count > 0) {
    std::vector<std::vector<std::string>> item_labels(cols_.items.size());
    for (std::size_t l = 0; l < cols_.items.size(); ++l) {
      for (const PivotItem& item : cols_.items[l].items) item_labels[l].push_back(item.label);
    }
    std::vector<std::string> captions;
    for (const ValueField& f : values_.fields) captions.push_back(f.value.name);
    std::vector<PivotReportRow> columns;
    std::vector<std::uint32_t> positions;
    for (std::size_t k = 0; k < value_columns_.size(); ++k) {
      const BuilderValueColumn& vc = value_columns_[k];
      const BuilderColumnLine& line = column_lines_[vc.line];
      // Subtotal and grand total columns make no series, as a chart would otherwise show the same
      // amounts twice. `positions` grows along with `columns`, so that an index into the kept
      // columns leads back to the sheet column.
      if (line.kind != 0) continue;
      columns.push_back(PivotReportRow{true, false, cols_.path_items(line.path), vc.value_index});
      positions.push_back(static_cast<std::uint32_t>(b + k));
    }
    for (auto& [i, name] : pivot_row_label(columns, item_labels, captions, 0)) {
      report_.series.push_back(ReportSeries{positions[i], std::move(name)});
    }
  }
}

}  // namespace

namespace {

// ---- Building a report and a chart's report ----

// The chart's part of the last report built without calculated fields, and what it was built from.
// The source sheet and the style table are held, so that neither is changed in place while kept:
// the same records mean the same contents.
struct BuilderChartMemo {
  // Guards all the fields below. The lock is held while they are compared, copied out or replaced,
  // so a reader does not see parts of two different reports.
  std::mutex mutex;
  std::shared_ptr<const model::Sheet> source;  // none while nothing is kept
  model::SharedValue<model::StyleTable> styles;
  bool date1904 = false;
  std::size_t sheet = 0;
  std::size_t source_sheet = 0;
  core::RangeRef range;
  model::PivotTable table;  // without its last range, which a refresh sets after the build
  PivotReport chart;
};

// There is one memo for the whole process, made at the first call, and it holds a single chart.
// Building another report replaces what was kept.
BuilderChartMemo& builder_chart_memo() {
  static BuilderChartMemo memo;
  return memo;
}

// Returns a copy with the last range removed. A refresh sets that range after the build, and with
// it in place the kept table would no longer equal the current one although nothing that shapes
// the report had changed.
model::PivotTable builder_memo_definition(const model::PivotTable& table) {
  model::PivotTable definition = table;
  definition.last_range.reset();
  return definition;
}

}  // namespace

core::Result<PivotReport, std::string> build_pivot_report(const model::Workbook& workbook,
                                                          const model::PivotTable& table, std::size_t sheet,
                                                          PivotCache* rows_from) {
  auto cache = build_pivot_cache(workbook, table.source, sheet, rows_from);
  if (!cache) return core::Err{cache.error()};
  ReportBuild build(workbook, table, *cache);
  auto report = build.run();
  // Calculated fields are left out because their evaluation is given the whole workbook, while the
  // memo checks just the source sheet, styles and date system. Failed builds and sources without a
  // held sheet leave the earlier memo in place.
  if (report && table.calculated_fields.empty() && cache->source_sheet) {
    BuilderChartMemo& memo = builder_chart_memo();
    const std::lock_guard lock(memo.mutex);
    memo.source = cache->source_sheet;
    memo.styles = workbook.styles;
    memo.date1904 = workbook.date1904();
    memo.sheet = sheet;
    memo.source_sheet = cache->sheet;
    memo.range = cache->range;
    memo.table = builder_memo_definition(table);
    // The list is cut to MAX_CHART_ROWS by taking the smaller of the two counts before moving the
    // iterator, so a short list is not read past its end. Only the data rows, series and label
    // column are kept; the grid is not.
    memo.chart.data_rows.assign(report->data_rows.begin(),
                                report->data_rows.begin() + std::min(report->data_rows.size(), MAX_CHART_ROWS));
    memo.chart.series = report->series;
    memo.chart.label_column = report->label_column;
  }
  return report;
}

core::Result<PivotReport, std::string> pivot_chart_report(const model::Workbook& workbook,
                                                          const model::PivotTable& table, std::size_t sheet) {
  if (table.calculated_fields.empty()) {
    // The source is resolved anew on every call, so a source that now leads to another sheet or
    // range is noticed. If it cannot be resolved the memo is not used, and the full build below
    // reports the error.
    const auto resolved = resolve_pivot_source(workbook, table.source, sheet);
    BuilderChartMemo& memo = builder_chart_memo();
    const std::lock_guard lock(memo.mutex);
    // The memo holds only while everything it was built from is the same. The sheet is compared by
    // pointer and the styles by shared storage, which is quick; the index is checked against the
    // sheet count before the sheet is read.
    if (resolved && memo.source && resolved->sheet < workbook.sheets.size() &&
        workbook.sheets[resolved->sheet] == memo.source && resolved->sheet == memo.source_sheet &&
        resolved->range == memo.range && memo.sheet == sheet && memo.date1904 == workbook.date1904() &&
        memo.styles.shares_storage_with(workbook.styles) && memo.table == builder_memo_definition(table)) {
      return memo.chart;
    }
  }
  // The lock from the block above has been released by now. That matters, because
  // build_pivot_report() takes the same mutex to store its result, and a plain std::mutex must not
  // be locked twice by one thread.
  auto report = build_pivot_report(workbook, table, sheet);
  if (!report) return report;
  // Copies the same three parts with the same row cap as the memo does, so a caller gets an equal
  // result whether or not the memo was used. Any further part a chart needs has to be added in
  // both places.
  PivotReport chart;
  chart.data_rows.assign(report->data_rows.begin(),
                         report->data_rows.begin() + std::min(report->data_rows.size(), MAX_CHART_ROWS));
  chart.series = std::move(report->series);
  chart.label_column = report->label_column;
  return chart;
}

}  // namespace quorvel::engine::pivot
