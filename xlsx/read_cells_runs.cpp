// Runs of rows of a large worksheet part parsed on several threads: the part's bytes cut into pieces
// where rows begin, each piece parsed into the fields the row reader stores (xlsx/read_cells.cpp),
// rows made ready in the sheet's form on those threads where nothing in them needs the storing
// thread, and the rest stored in order by the reading thread; and the settings of the runs.
//
// Sections:
//   Runs of rows parsed on several threads
//   Rows made ready on the parsing threads
//   Row runs and their settings

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/processors.hpp"
#include "formula/printer.hpp"
#include "model/cell_store_rows.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/read_cells_parts.hpp"
#include "xlsx/read_rows_heap.hpp"
#include "xlsx/read_rows_pool.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

using core::Value;

namespace {

// ---- Runs of rows parsed on several threads ----

bool is_xml_space(std::string_view text) {
  for (const char ch : text) {
    if (!is_ascii_space(ch)) return false;
  }
  return true;
}

// The offset of the first "<" at or after `from` and before `limit` that opens a tag named `row`
// (any prefix), or npos. A guess at where a row begins: the parse of the piece before checks it.
std::size_t find_row_start(std::string_view text, std::size_t from, std::size_t limit) {
  const char* d = text.data();
  while (from < limit) {
    const void* lt = std::memchr(d + from, '<', limit - from);
    if (lt == nullptr) return std::string_view::npos;
    const std::size_t p = std::size_t(static_cast<const char*>(lt) - d);
    std::size_t e = p + 1;
    while (e < text.size() && !is_ascii_space(d[e]) && d[e] != '/' && d[e] != '>' && d[e] != '<') ++e;
    if (e < text.size() && xml_local_name(text.substr(p + 1, e - p - 1)) == "row") return p;
    from = p + 1;
  }
  return std::string_view::npos;
}

struct PreparedRow {
  // Made for each row parsed: each field is set, none zeroed whole first (as the value-initialising
  // of a record without a constructor of its own would).
  PreparedRow() {}  // NOLINT(modernize-use-equals-default): "= default" would zero it whole
  RowFields fields;
  std::size_t first = 0;  // its cells in the piece's
  std::size_t count = 0;
};

// A shared-formula follower of a master in `masters` that stays on the grid: its member of the
// master's fill group, as cell_formula would build it.
void follower_ahead(CellFields& cell, const std::unordered_map<std::uint32_t, SharedMaster>& masters) {
  if (cell.f_t != std::optional<std::string_view>("shared") || !trim(cell.f_text).empty()) return;
  const auto si = value_u32(cell.f_si);
  if (!si) return;
  const auto it = masters.find(*si);
  if (it == masters.end() || !it->second.tree) return;
  const SharedMaster& master = it->second;
  const std::int64_t rows = std::int64_t(cell.at.row) - std::int64_t(master.row);
  const std::int64_t cols = std::int64_t(cell.at.col) - std::int64_t(master.col);
  std::string printed;
  if (!print_moved(master, printed, rows, cols)) return;
  if (printed == master.text) {
    cell.fill_formula = master.formula;
    return;
  }
  model::Formula member{std::move(printed), std::nullopt, master.tree};
  member.shift_rows = static_cast<std::int32_t>(rows);
  member.shift_cols = static_cast<std::int32_t>(cols);
  cell.fill_formula = model::share_formula(std::move(member));
}

// ---- Rows made ready on the parsing threads ----

// A row of a piece in the form the sheet keeps, made on the thread that parsed it, when nothing in it
// needs what the storing thread alone knows: its `r` in the grid, its cells in that row by ascending
// column, none with a picture, each a number, a truth value, a shared text or an inline text, and
// none blank (or a formula cell of such a value or none). Storing it hands over its cells. An inline
// text that was not remembered as the run began is looked up by the storing thread, in order
// (`fixes`). A formula is an ordinary one whose text was found a member of its column's formula as
// the run began: the storing thread checks that the column's formula is still that one (`formulas`).
struct ReadyPieceRow {
  model::LineInfo info;
  std::uint32_t index = 0;
  std::uint32_t first = 0, count = 0;  // its cells in the piece's `cells`
  std::uint32_t fixes_end = 0;  // its texts to look up end here in the piece's `fixes`, after the row before's
  std::uint32_t formulas_end = 0;  // its formulas end here in the piece's `formulas`, after the row before's
  bool ready = false;
  bool keep = false;
};

struct ReadyTextFix {
  std::uint32_t slot;  // in the piece's `cells`
  std::size_t hash;    // of the text
  std::string_view text;
};

// A formula cell of a ready row, its formula the member of `source`'s group made for its text.
struct ReadyFormula {
  std::uint32_t slot;  // in the piece's `cells`
  const model::FilledFormulas::Source* source;
  std::string_view text;  // the `f` element's
};

// The cells of a piece's ready rows, made in place on the parsing thread and moved into the sheet by
// the storing thread. A cell moved from holds nothing (its text and formula are null), so the slots
// known moved (`moved`, all before it) are taken again without being destroyed: destroying them
// cost a call through the value's table of kinds for each cell read. The slots from `moved` on (rows
// not stored, a store cut short) are destroyed as any.
class ReadySlots {
 public:
  using Slot = model::RowCells::Slot;
  ReadySlots() = default;
  ReadySlots(const ReadySlots&) = delete;
  ReadySlots& operator=(const ReadySlots&) = delete;
  ~ReadySlots() {
    clear();
    ::operator delete(data_);
  }
  std::size_t size() const { return size_; }
  Slot* data() { return data_; }
  Slot& operator[](std::size_t i) { return data_[i]; }
  Slot& emplace_back() {
    if (size_ == capacity_) grow();
    Slot* slot = new (data_ + size_) Slot();
    ++size_;
    return *slot;
  }
  // The slots before `end` were moved from (store_ready_row moves every cell of its row).
  void moved_before(std::size_t end) { moved_ = std::max(moved_, std::min(end, size_)); }
  void clear() {
    std::destroy(data_ + moved_, data_ + size_);
    size_ = moved_ = 0;
  }

 private:
  void grow() {
    const std::size_t capacity = std::max<std::size_t>(1024, 2 * capacity_);
    auto* fresh = static_cast<Slot*>(::operator new(capacity * sizeof(Slot)));
    for (std::size_t i = 0; i < size_; ++i) {
      new (fresh + i) Slot(std::move(data_[i]));
      if (i >= moved_) std::destroy_at(data_ + i);
    }
    ::operator delete(data_);
    data_ = fresh;
    capacity_ = capacity;
  }
  Slot* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0, moved_ = 0;
};

// The cells are made in one list on the parsing thread and moved into storage of their row's size by
// the storing thread, from memory the storing thread's heap gives (on large pages, faulted in ahead).
// What the storing thread reads of a ready row is here; the fields its cells were parsed into are
// not kept.
struct ReadyPiece {
  std::vector<ReadyPieceRow> rows;  // one for each row of the piece
  ReadySlots cells;
  std::vector<ReadyTextFix> fixes;
  std::vector<ReadyFormula> formulas;
  // The shared strings' table, held through a count of this piece's own: the shared texts of its
  // cells are views of the table that hold this, as held_here does for formulas.
  std::shared_ptr<const void> strings;
};

// Whether a formula cell can be part of a ready row: an ordinary formula made a member of its
// column's group on the parsing thread, without the dynamic-array mark, its value as cell_value
// reads it without notice: none, a number, a truth value or a shared text.
bool ready_formula_fits(const CellFields& c, const XlsxReadContext& context) {
  if (c.f_kind != FormulaKind::Normal || !c.fill_formula || c.fill_source == nullptr || c.cm) return false;
  switch (c.kind) {
    case CellKind::Number: return c.value_ahead != Ahead::Unreadable;
    case CellKind::Bool: return true;
    case CellKind::SharedString:
      return !c.v || (c.value_ahead == Ahead::Read && c.index < context.shared_strings.size());
    default: return false;
  }
}

// Whether the cell can be part of a ready row `index`, its column after `after` (none before it: -1).
bool ready_cell_fits(const CellFields& c, std::uint32_t index, std::int64_t after, const XlsxReadContext& context) {
  if (c.at_ahead != Ahead::Read || c.at.row != index || std::int64_t(c.at.col) <= after || c.at.col >= core::COL_COUNT) {
    return false;
  }
  if (!c.xf_ahead || (c.vm && *c.vm != "0")) return false;
  if (c.has_f) return ready_formula_fits(c, context);
  switch (c.kind) {
    case CellKind::Number: return c.v && c.value_ahead == Ahead::Read;
    case CellKind::Bool: return c.v.has_value();
    case CellKind::SharedString:
      return c.v && c.value_ahead == Ahead::Read && c.index < context.shared_strings.size();
    case CellKind::InlineString: return c.text_ahead == Ahead::Read || c.text_ahead == Ahead::Unreadable;
    default: return false;
  }
}

// The row just parsed, its cells `cells`, made ready into `ready` when it can be (on the thread that
// parsed it); false, with nothing made, when it cannot. The texts of `Read` inline cells and the
// formulas made ahead move into the ready row.
bool make_ready_row(ReadyPiece& out, ReadyPieceRow& ready, const RowFields& fields, std::span<CellFields> cells,
                    const XlsxReadContext& context, float default_row_height) {
  // A shared string as a view of the table, counted on this piece's holder of it.
  const auto shared_string = [&](std::uint64_t index) {
    return Value::text(core::SharedText(out.strings, context.shared_strings[index].get()));
  };
  ready.fixes_end = static_cast<std::uint32_t>(out.fixes.size());
  ready.formulas_end = static_cast<std::uint32_t>(out.formulas.size());
  const auto r = value_u32(fields.r);
  if (!r || *r < 1 || *r > core::ROW_COUNT) return false;
  const std::uint32_t index = *r - 1;
  std::int64_t after = -1;
  for (const CellFields& c : cells) {
    if (!ready_cell_fits(c, index, after, context)) return false;
    after = c.at.col;
  }
  ready.first = static_cast<std::uint32_t>(out.cells.size());
  for (CellFields& c : cells) {
    // Made in place: the cell is not moved again on this thread.
    model::RowCells::Slot& slot = out.cells.emplace_back();
    const auto at = static_cast<std::uint32_t>(out.cells.size() - 1);
    slot.first = c.at.col;
    model::Cell& cell = slot.second;
    cell.style = c.xf ? style_for_xf(context, *c.xf) : 0;
    if (c.has_f) {
      // A formula cell's value as cell_value reads it: the cell has a formula, so no value is blank.
      if (c.kind == CellKind::Number) {
        if (c.value_ahead == Ahead::Read) cell.value = Value::number(c.number);
      } else if (c.v) {
        if (c.kind == CellKind::Bool) {
          const std::string_view text = trim(*c.v);
          cell.value = Value::boolean(text == "true" || text == "TRUE" || text == "1");
        } else {
          cell.value = shared_string(c.index);
        }
      }
      cell.formula = std::move(c.fill_formula);
      out.formulas.push_back(ReadyFormula{at, c.fill_source, c.f_text});
      continue;
    }
    switch (c.kind) {
      case CellKind::Number: cell.value = Value::number(c.number); break;
      case CellKind::Bool: {
        const std::string_view text = trim(*c.v);
        cell.value = Value::boolean(text == "true" || text == "TRUE" || text == "1");
        break;
      }
      case CellKind::SharedString: cell.value = shared_string(c.index); break;
      default:
        if (c.text_ahead == Ahead::Read) {
          cell.value = std::move(c.text);
        } else {
          // Not blank until the storing thread puts the text in.
          cell.value = Value::boolean(false);
          out.fixes.push_back(ReadyTextFix{at, c.text_hash, *c.is_text});
        }
        break;
    }
  }
  const RowHead head = row_head(fields, context, default_row_height);
  ready.count = static_cast<std::uint32_t>(cells.size());
  ready.info = head.info;
  ready.keep = head.keep;
  ready.index = index;
  ready.fixes_end = static_cast<std::uint32_t>(out.fixes.size());
  ready.formulas_end = static_cast<std::uint32_t>(out.formulas.size());
  ready.ready = true;
  return true;
}

// The run's source of a column, its tree held through a count of holders of this piece's own: every
// member made here holds the group's tree, and the threads parsing the other pieces would otherwise
// take and drop the one count of the run's tree for each of their cells too, each taking the count's
// cache line from the others. The tree is the same (the same address, so the same group).
model::FilledFormulas::Source held_here(const model::FilledFormulas::Source& source) {
  auto holder = std::make_shared<const model::SharedExpr>(source.tree);
  model::FilledFormulas::Source own = source;
  own.tree = model::SharedExpr(holder, holder->get());
  return own;
}

// The rows starting in [begin, end) of a run's bytes, as read_row_tokens reads them.
struct RowPiece {
  // Its cells hold those of the piece's rows that were not made ready, its scratch the texts of all.
  RowTokens parser;
  std::vector<PreparedRow> rows;
  ReadyPiece ready;  // the rows made ready, one entry for each of `rows`
  // What each column's formulas are tested against: the run's source (if any), until a formula of
  // the column that is not its member is parsed here and becomes the source for the rest of the
  // piece (a deque, so that the cells' views of them stay valid).
  std::vector<const model::FilledFormulas::Source*> column_sources;
  std::deque<model::FilledFormulas::Source> piece_sources;
  std::size_t begin = 0, end = 0;
  std::size_t stop = 0;  // where the rows read end
  bool clean = false;    // they end at `end`, where the next piece begins
  std::uint64_t parse_ns = 0;  // how long the parse took

  // Over `text`, a run's bytes through the end of the window shown, `base` the offset of its first.
  // Stops before anything but white space and rows that read_row_tokens takes. Formulas are tested
  // against the `sources` of their columns as the run began. Each row is made ready as soon as it is
  // parsed, while its cells' fields are in this thread's cache; those of a row made ready are then
  // taken again by the next row's cells.
  void parse(std::string_view text, std::size_t base, bool last,
             const std::vector<model::FilledFormulas::Source>& sources,
             const std::unordered_map<std::uint32_t, SharedMaster>& masters, const RepeatedTexts& texts,
             const XlsxReadContext& context, float default_row_height) {
    const auto started = std::chrono::steady_clock::now();
    struct Timed {
      std::uint64_t& ns;
      std::chrono::steady_clock::time_point started;
      ~Timed() {
        ns = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
      }
    } timed{parse_ns, started};
    rows.clear();
    ready.rows.clear();
    ready.cells.clear();
    ready.fixes.clear();
    ready.formulas.clear();
    ready.strings = std::make_shared<const std::shared_ptr<const void>>(context.shared_strings.owner());
    parser.cells.clear();
    parser.used = 0;
    clean = false;
    piece_sources.clear();
    column_sources.assign(sources.size(), nullptr);
    for (std::size_t c = 0; c < sources.size(); ++c) {
      if (sources[c].tree) column_sources[c] = &piece_sources.emplace_back(held_here(sources[c]));
    }
    XmlTokenizer tokens{std::string_view()};
    tokens.set_window(text.substr(begin), base + begin, last);
    for (;;) {
      const std::size_t at = begin + tokens.position();
      if (at >= end) {
        stop = at;
        clean = at == end;
        return;
      }
      const XmlToken t = tokens.next();
      if (t.kind == XmlTokenKind::Text && is_xml_space(t.content)) continue;
      if ((t.kind == XmlTokenKind::StartTag || t.kind == XmlTokenKind::EmptyTag) && read_cells_same_name(xml_local_name(t.name), "row")) {
        const std::size_t first = parser.cells.size();
        PreparedRow& row = rows.emplace_back();
        if (parser.read_more(tokens, t, row.fields)) {
          row.first = first;
          row.count = parser.cells.size() - first;
          for (std::size_t i = first; i < parser.cells.size(); ++i) {
            CellFields& cell = parser.cells[i];
            read_ahead(cell, texts);
            if (cell.has_f && cell.at_ahead == Ahead::Read && !masters.empty()) follower_ahead(cell, masters);
            if (cell.has_f && cell.at_ahead == Ahead::Read) {
              const std::string_view text = trim(cell.f_text);
              const std::uint32_t col = cell.at.col;
              const model::FilledFormulas::Source* source = col < column_sources.size() ? column_sources[col] : nullptr;
              bool fills = false;
              if (source != nullptr) {
                fills = model::FilledFormulas::fills(*source, text, cell.at.row, col);
                cell.fill_ahead = fills ? Ahead::Read : Ahead::Unreadable;
                cell.fill_source = source;
                if (fills && cell.f_kind == FormulaKind::Normal && !text.empty()) {
                  cell.fill_formula = model::share_formula(model::FilledFormulas::member(*source, text, cell.at.row, col));
                }
              }
              if (!fills && cell.f_kind == FormulaKind::Normal && !text.empty()) {
                // A column's fill group starts (or starts again, as a running total from a new first
                // row): the new formula is what the column's next cells are members of.
                cell.parsed_formula = model::share_formula(formula_from_file_text(text));
                const model::SharedExpr& tree = cell.parsed_formula->tree;
                if (tree) {
                  if (col >= column_sources.size()) column_sources.resize(std::size_t(col) + 1, nullptr);
                  column_sources[col] = &piece_sources.emplace_back(model::FilledFormulas::Source{
                      tree, cell.at.row, col, std::make_shared<const formula::ShiftedPrinter>(*tree)});
                } else if (col < column_sources.size()) {
                  column_sources[col] = nullptr;
                }
              }
            }
          }
          if (make_ready_row(ready, ready.rows.emplace_back(), row.fields,
                             std::span<CellFields>(parser.cells.data() + first, row.count), context,
                             default_row_height)) {
            parser.cells.resize(first);
          }
          continue;
        }
        rows.pop_back();
        parser.cells.resize(first);
      }
      stop = at;
      return;
    }
  }
};

// A ready row into the sheet, as store_row would store the row it was made from.
void store_ready_row(const ReadyPieceRow& row, ReadyPiece& piece, std::span<const ReadyTextFix> fixes,
                     std::span<const ReadyFormula> formulas, XlsxReadContext& context, model::Sheet& sheet,
                     RowReadState& state) {
  ++state.rows_seen;
  state.next_row = row.index + 1;
  if (row.keep) sheet.rows.insert_or_assign(row.index, row.info);
  const std::span<model::RowCells::Slot> cells(piece.cells.data() + row.first, row.count);
  for (const ReadyTextFix& fix : fixes) {
    piece.cells[fix.slot].second.value = state.texts.text_value(fix.text, fix.hash, true);
  }
  for (const ReadyFormula& f : formulas) {
    model::RowCells::Slot& slot = piece.cells[f.slot];
    if (!state.filled.continue_with(*f.source, row.index, slot.first)) {
      // The column's formula changed since the run began: the formula is read as store_row reads it,
      // from the fields it had.
      CellFields c;
      c.has_f = true;
      c.f_kind = FormulaKind::Normal;
      c.f_text = f.text;
      c.at_ahead = Ahead::Read;
      c.at = core::CellRef{row.index, slot.first};
      c.fill_ahead = Ahead::Read;
      c.fill_source = f.source;
      c.fill_formula = std::move(slot.second.formula);
      slot.second.formula = cell_formula(c, row.index, slot.first, sheet.name, context, state);
    }
    context.legacy_formulas.push_back(core::CellRef{row.index, slot.first});
  }
  if (!state.array_ranges.empty()) {
    // Cells an array area covers lose their values, and one left blank clears its place, as store_row
    // clears it; a formula cell keeps its value.
    bool covered = false;
    for (const model::RowCells::Slot& slot : cells) {
      if (!slot.second.formula && state.array_ranges.covers_follower(row.index, slot.first)) {
        covered = true;
        break;
      }
    }
    if (covered) {
      thread_local std::vector<model::RowCells::Slot> pending;
      pending.clear();
      for (model::RowCells::Slot& slot : cells) {
        model::Cell cell = std::move(slot.second);
        if (!cell.formula && state.array_ranges.covers_follower(row.index, slot.first)) cell.value = Value();
        if (model::is_blank_cell(cell)) {
          model::store_set_row_cells(sheet.cells, row.index, pending);
          model::store_set_cell(sheet.cells, row.index, slot.first, std::move(cell));
        } else {
          pending.emplace_back(slot.first, std::move(cell));
        }
      }
      model::store_set_row_cells(sheet.cells, row.index, pending);
      return;
    }
  }
  model::store_put_plain_row(sheet.cells, row.index, cells);
}

// ---- Row runs and their settings ----

std::mutex settings_lock;
RowRunSettings current_settings;

// One pool kept idle between reads, with the number of helpers it was asked for: starting its
// threads again for every part cost a small part more than reading it. A read takes it when the
// number matches and no other read holds it, else starts a pool of its own; the pool a read ends
// with is kept in place of the one before. Idle helpers only wait.
std::mutex idle_row_pool_lock;
std::unique_ptr<RowPool> idle_row_pool;
unsigned idle_row_pool_helpers = 0;

std::unique_ptr<RowPool> take_row_pool(unsigned helpers) {
  {
    const std::lock_guard<std::mutex> hold(idle_row_pool_lock);
    if (idle_row_pool && idle_row_pool_helpers == helpers) return std::move(idle_row_pool);
  }
  return std::make_unique<RowPool>(helpers);
}

void keep_row_pool(std::unique_ptr<RowPool> pool, unsigned helpers) {
  std::unique_ptr<RowPool> before;  // its threads are joined outside the lock
  const std::lock_guard<std::mutex> hold(idle_row_pool_lock);
  before = std::exchange(idle_row_pool, std::move(pool));
  idle_row_pool_helpers = helpers;
}

}  // namespace

RowRunSettings row_run_settings() {
  const std::lock_guard<std::mutex> hold(settings_lock);
  return current_settings;
}

void set_row_run_settings(const RowRunSettings& settings) {
  const std::lock_guard<std::mutex> hold(settings_lock);
  current_settings = settings;
  row_plain_scan.store(settings.plain_scan, std::memory_order_relaxed);
}

struct RowRuns::Impl {
  RowRunSettings settings = row_run_settings();
  unsigned threads = settings.threads != 0 ? settings.threads : std::min(core::usable_processors(), 8u);
  std::function<void()> stored;
  bool large = false;
  std::unique_ptr<RowPool> pool;  // started by the first run
  std::unique_ptr<HeapAhead> ahead;
  std::deque<RowPiece> pieces;
  std::vector<std::size_t> bounds;
  std::vector<model::FilledFormulas::Source> sources;  // of the run being read
  // The shared-formula masters as a run began (none past MAX_MASTERS_AHEAD), copied when more have
  // been met since.
  std::unordered_map<std::uint32_t, SharedMaster> masters;
  std::uint64_t masters_given = 0;
  // The time the pieces stored so far took to parse, and to store.
  std::uint64_t parse_ns = 0, store_ns = 0, pieces_stored = 0;

  // Whether the reading thread, waiting for a piece a helper parses, should parse later pieces
  // itself. With H helpers parsing a piece in P and the reader storing one in S, the reader keeps up
  // with its storing while it parses too when (P / S)² ≥ H (P / S + 1); below that, its parsing
  // would only make it the slower side.
  bool reader_parses() const {
    if (pieces_stored < 4 || store_ns == 0) return false;
    const double ratio = double(parse_ns) / double(store_ns);
    const double helpers = double(threads - 1);
    return ratio * ratio >= helpers * (ratio + 1);
  }
};

RowRuns::RowRuns(std::function<void()> stored, bool large) : impl_(std::make_unique<Impl>()) {
  impl_->stored = std::move(stored);
  impl_->large = large;
}

RowRuns::~RowRuns() {
  if (impl_->pool) keep_row_pool(std::move(impl_->pool), impl_->threads - 1);
}

void RowRuns::read(XmlTokenizer& tokens, XlsxReadContext& context, model::Sheet& sheet, RowReadState& state) {
  Impl& m = *impl_;
  if (m.threads <= 1) return;
  const std::string_view text = tokens.unread_bytes();
  if (text.empty() || text.size() < m.settings.min_bytes) return;

  // Pieces begin where a row seems to begin; the run ends where a row begins past its size.
  const std::size_t piece = std::max<std::size_t>(m.settings.piece, 1);
  const std::size_t count = std::max<std::size_t>(m.settings.pieces, 1);
  const std::size_t limit = piece * count < text.size() ? piece * count : text.size();
  m.bounds.assign(1, 0);
  for (std::size_t nominal = piece; nominal < limit && m.bounds.size() < count; nominal += piece) {
    const std::size_t at = find_row_start(text, std::max(nominal, m.bounds.back() + 1), limit);
    if (at == std::string_view::npos) break;
    m.bounds.push_back(at);
    nominal = std::max(nominal, at);
  }
  std::size_t end = text.size();
  if (limit < text.size()) {
    end = find_row_start(text, std::max(limit, m.bounds.back() + 1), text.size());
    if (end == std::string_view::npos) end = text.size();
  }
  m.bounds.push_back(end);
  const std::size_t n = m.bounds.size() - 1;
  while (m.pieces.size() < n) m.pieces.emplace_back();
  for (std::size_t i = 0; i < n; ++i) {
    m.pieces[i].begin = m.bounds[i];
    m.pieces[i].end = m.bounds[i + 1];
  }

  if (!m.pool) {
    m.pool = take_row_pool(m.threads - 1);
    m.ahead = std::make_unique<HeapAhead>(m.large);
  }
  const std::size_t base = tokens.offset();
  const bool last = tokens.last_window();
  m.sources = state.filled.sources();
  if (m.masters_given != state.masters_given) {
    m.masters_given = state.masters_given;
    m.masters.clear();
    if (state.shared_masters.size() <= MAX_MASTERS_AHEAD) m.masters = state.shared_masters;
  }
  // The helpers look texts up in those remembered as the run began; the reading thread remembers the
  // new ones aside until they are done (the finish below, destroyed first).
  struct Thaw {
    RepeatedTexts& texts;
    ~Thaw() { texts.thaw(); }
  } thaw{state.texts};
  state.texts.freeze();
  const float default_row_height = sheet.default_row_height;
  m.pool->start(n, [&m, text, base, last, &texts = state.texts, &context, default_row_height](std::size_t i) {
    m.pieces[i].parse(text, base, last, m.sources, m.masters, texts, context, default_row_height);
  });
  struct Finish {
    RowPool& pool;
    ~Finish() { pool.finish(); }
  } finish{*m.pool};

  std::size_t stop = 0;
  const bool reader_parses = m.reader_parses();
  for (std::size_t i = 0; i < n; ++i) {
    m.pool->await(i, reader_parses);
    RowPiece& p = m.pieces[i];
    ReadyPiece& ready = p.ready;
    const auto store_start = std::chrono::steady_clock::now();
    std::uint32_t fixes_begin = 0, formulas_begin = 0;
    for (std::size_t k = 0; k < p.rows.size(); ++k) {
      ReadyPieceRow& made = ready.rows[k];
      if (made.ready) {
        store_ready_row(made, ready,
                        std::span<const ReadyTextFix>(ready.fixes.data() + fixes_begin, made.fixes_end - fixes_begin),
                        std::span<const ReadyFormula>(ready.formulas.data() + formulas_begin,
                                                      made.formulas_end - formulas_begin),
                        context, sheet, state);
        ready.cells.moved_before(std::size_t(made.first) + made.count);
      } else {
        const PreparedRow& row = p.rows[k];
        store_row(row.fields, std::span<CellFields>(p.parser.cells.data() + row.first, row.count), context,
                  sheet, state);
      }
      fixes_begin = made.fixes_end;
      formulas_begin = made.formulas_end;
    }
    if (m.stored) m.stored();
    m.ahead->grown();
    m.store_ns += std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - store_start).count());
    m.parse_ns += p.parse_ns;
    ++m.pieces_stored;
    stop = p.stop;
    if (!p.clean) break;
  }
  tokens.skip(stop);
}

}  // namespace quorvel::xlsx
