// The worksheet's `sheetData` element and the dimension that bounds it: a large sheet's rows are cut
// into stretches written on several threads, with the shared texts of the cells numbered ahead in
// the order one writer would meet them, and joined in order; a smaller one's are written in turn.
//
// Sections:
//   The rows written on several threads

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "core/value.hpp"
#include "model/formula.hpp"
#include "xlsx/dynamic_array.hpp"
#include "xlsx/huge_pages.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/passthrough/write_back.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/write_sheet_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

using core::CellRef;
using core::RangeRef;
using core::Value;
using model::LineInfo;
using model::Sheet;


// ---- The rows written on several threads ----

namespace {

// Sheets of this many stored cells up are written in stretches of rows on several threads, when the
// process may run on at least MIN_ROW_WRITERS processors: on fewer, the compression of the text keeps
// them busy while one thread writes it, and writing on more would only add the numbering ahead.
constexpr std::uint64_t PARALLEL_CELLS = 131072;
constexpr unsigned MIN_ROW_WRITERS = 4;
constexpr unsigned MAX_ROW_WRITERS = 16;
constexpr std::size_t RUNS_PER_THREAD = 4;

// The sheet's rows cut between bands into stretches of about `cells` stored cells each; the first
// stretch starts at row 0 and the last runs to the end of the grid.
std::vector<RowStretch> cut_rows(const Sheet& sheet, const std::vector<CellRef>& extras, std::uint64_t cells) {
  const model::BandMap& bands = sheet.cells.bands();
  std::vector<std::pair<model::BandMap::const_iterator, std::uint32_t>> starts;  // first band, first row
  starts.emplace_back(bands.begin(), 0);
  std::uint64_t held = 0;
  for (auto band = bands.begin(); band != bands.end();) {
    held += band->second->cell_count();
    ++band;
    if (held >= cells && band != bands.end()) {
      starts.emplace_back(band, band->first * model::BAND_ROWS);
      held = 0;
    }
  }
  std::vector<RowStretch> stretches;
  stretches.reserve(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const bool last = k + 1 == starts.size();
    RowStretch s;
    s.band = starts[k].first;
    s.band_end = last ? bands.end() : starts[k + 1].first;
    s.extra = std::lower_bound(extras.begin(), extras.end(), CellRef{starts[k].second, 0});
    s.extra_end = last ? extras.end() : std::lower_bound(extras.begin(), extras.end(), CellRef{starts[k + 1].second, 0});
    s.line = sheet.rows.lower_bound(starts[k].second);
    s.line_end = last ? sheet.rows.end() : sheet.rows.lower_bound(starts[k + 1].second);
    stretches.push_back(s);
  }
  return stretches;
}

// The shared texts of a run of stretches numbered within it, in the order its cells are written: each
// text met first there with its hash, and the run's number of every shared-text cell in turn. The
// sheet's numbers follow by taking the runs in order.
struct RunTexts {
  std::vector<std::pair<std::string_view, std::size_t>> fresh;
  std::vector<std::uint32_t> numbers;
  std::vector<std::size_t> starts;     // per stretch of the run, where its cells' numbers start
  std::vector<core::SharedText> held;  // texts of values made for the writing, kept while they are named
  std::vector<std::uint32_t> sheet_numbers;  // by number within the run: the sheet's number
};

class StretchTextTable {
 public:
  void add(std::string_view text, const void* identity, RunTexts& out) {
    auto& seen = recent_[(reinterpret_cast<std::uintptr_t>(identity) >> 4) % RECENT];
    if (seen.first == identity) {
      out.numbers.push_back(seen.second);
      return;
    }
    const std::size_t hash = std::hash<std::string_view>{}(text);
    if ((out.fresh.size() + 1) * 2 > slots_.size()) grow(out);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask) {
      const auto& [known, known_hash] = out.fresh[slots_[i] - 1];
      if (known_hash == hash && known == text) {
        seen = {identity, slots_[i] - 1};
        out.numbers.push_back(slots_[i] - 1);
        return;
      }
    }
    const auto number = static_cast<std::uint32_t>(out.fresh.size());
    out.fresh.emplace_back(text, hash);
    slots_[i] = number + 1;
    seen = {identity, number};
    out.numbers.push_back(number);
  }

 private:
  static constexpr std::size_t RECENT = 1024;

  void grow(const RunTexts& out) {
    std::vector<std::uint32_t> grown(slots_.empty() ? 256 : slots_.size() * 2, 0);
    const std::size_t mask = grown.size() - 1;
    for (std::uint32_t n = 0; n < out.fresh.size(); ++n) {
      std::size_t i = out.fresh[n].second & mask;
      while (grown[i] != 0) i = (i + 1) & mask;
      grown[i] = n + 1;
    }
    slots_ = std::move(grown);
  }

  std::vector<std::uint32_t> slots_;  // number + 1 of a text in `fresh`; 0 a free slot
  std::array<std::pair<const void*, std::uint32_t>, RECENT> recent_{};
};

// The shared texts of stretches [first, last), found as CellWriter::write finds them (no cell
// pictures here).
RunTexts run_texts(const SheetMaps& maps, const std::vector<RowStretch>& stretches, std::size_t first,
                   std::size_t last) {
  RunTexts texts;
  StretchTextTable table;
  for (std::size_t k = first; k < last; ++k) {
    texts.starts.push_back(texts.numbers.size());
    walk_rows(stretches[k], [&](std::uint32_t row, const model::RowCells* stored, const LineInfo*,
                                std::vector<CellRef>::const_iterator e, std::vector<CellRef>::const_iterator e_end) {
      walk_cells(stored, e, e_end, [&](std::uint32_t col, const model::Cell* cell) {
        Value replaced;
        const WrittenCell w = written_cell(maps, CellRef{row, col}, cell, replaced);
        if (w.header != nullptr) {
          table.add(*w.header, w.header, texts);
        } else if (w.formula == nullptr && w.value->is_text()) {
          const core::SharedText& text = w.value->shared_text();
          // A text made for this cell alone is kept, so that its address names it while the run is read.
          if (w.value == &replaced) texts.held.push_back(text);
          table.add(*text, text.get(), texts);
        }
      });
    });
  }
  return texts;
}

// The rows of a sheet of many cells (no cell pictures), in stretches on several threads: each run of
// stretches has its shared texts found and numbered within it on a thread; here the runs are numbered
// for the sheet in order; then each stretch of a numbered run is written on a thread, and the
// stretches are handed on in order, a few written ahead at most. Gives false, having written
// nothing, when no thread can be had.
bool write_rows_in_stretches(CellWriter& cells, const std::vector<CellRef>& extras, unsigned threads,
                             EntryStream* stream) {
  const Sheet& sheet = cells.sheet;
  const std::uint64_t per_stretch = std::clamp<std::uint64_t>(sheet.cells.len() / (std::uint64_t(threads) * 32),
                                                              4096, 16384);
  const std::vector<RowStretch> stretches = cut_rows(sheet, extras, per_stretch);
  const std::size_t count = stretches.size();
  // The texts are numbered in runs of stretches, few enough that a text met in many of them is
  // numbered for the sheet only a few times.
  const std::size_t per_run = (count + RUNS_PER_THREAD * threads - 1) / (RUNS_PER_THREAD * threads);
  const std::size_t run_count = (count + per_run - 1) / per_run;
  std::vector<RunTexts> texts(run_count);
  // Stretches written and not yet handed on, at most: the writers keep ahead of the stream without
  // holding much of the sheet's text.
  const std::size_t ahead = std::size_t(threads) + 2;

  std::mutex mutex;
  std::condition_variable work_cv;  // for the threads: a run numbered, a stretch handed on, the end
  std::condition_variable done_cv;  // for this one: a run's texts found, a stretch written, a failure
  std::size_t next_run = 0;         // the next run whose texts are to be found
  std::vector<char> run_found(run_count, 0);
  std::size_t numbered = 0;  // runs numbered for the sheet
  std::vector<std::size_t> run_left(run_count, per_run);  // per run, the stretches left to write
  run_left.back() = count - (run_count - 1) * per_run;
  std::size_t next = 0;      // the next stretch to write
  std::vector<std::string> written(count);
  std::vector<char> done(count, 0);
  std::size_t handed = 0;          // stretches handed on
  std::vector<std::string> spare;  // room of stretches handed on already
  bool stop = false;
  bool dynamic_arrays = false;
  bool full_calc_on_load = false;
  std::exception_ptr failure;

  const auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      const auto can_write = [&] { return next < count && next / per_run < numbered && next < handed + ahead; };
      // Runs are found a few ahead of their numbering at most, and so held briefly.
      const auto can_find = [&] { return next_run < run_count && next_run < numbered + threads; };
      work_cv.wait(lock, [&] { return stop || next >= count || can_write() || can_find(); });
      if (stop || next >= count) return;
      try {
        if (can_write()) {
          const std::size_t k = next++;
          std::string text;
          if (!spare.empty()) {
            text = std::move(spare.back());
            spare.pop_back();
          }
          lock.unlock();
          const RunTexts& run = texts[k / per_run];
          const TextNumbers numbers{nullptr, run.numbers.data() + run.starts[k % per_run], run.sheet_numbers.data()};
          CellWriter writer{cells.workbook, cells.sheet, cells.sheet_index, cells.style_count, cells.parts,
                            cells.maps,     text,        numbers};
          write_rows(writer, stretches[k], nullptr);
          lock.lock();
          written[k] = std::move(text);
          done[k] = 1;
          if (--run_left[k / per_run] == 0) {
            RunTexts& finished = texts[k / per_run];  // read by no writer any more
            std::vector<std::uint32_t>().swap(finished.numbers);
            std::vector<std::uint32_t>().swap(finished.sheet_numbers);
          }
          dynamic_arrays = dynamic_arrays || writer.dynamic_arrays;
          full_calc_on_load = full_calc_on_load || writer.full_calc_on_load;
        } else {
          const std::size_t g = next_run++;
          lock.unlock();
          RunTexts found = run_texts(cells.maps, stretches, g * per_run, std::min(count, (g + 1) * per_run));
          lock.lock();
          texts[g] = std::move(found);
          run_found[g] = 1;
        }
      } catch (...) {
        if (!lock.owns_lock()) lock.lock();
        if (!failure) failure = std::current_exception();
        stop = true;
      }
      done_cv.notify_all();
    }
  };
  std::vector<std::jthread> writers;
  writers.reserve(threads);
  for (unsigned t = 0; t < threads; ++t) {
    try {
      writers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  if (writers.empty()) return false;
  const auto finish = [&] {
    {
      const std::lock_guard lock(mutex);
      stop = true;
    }
    work_cv.notify_all();
    writers.clear();
  };
  try {
    if (stream != nullptr) {
      stream->append(cells.out);
      cells.out.clear();
    }
    SharedStringTable& table = cells.parts.shared_strings;
    std::unique_lock lock(mutex);
    for (std::size_t k = 0; k < count;) {
      done_cv.wait(lock, [&] { return stop || (numbered < run_count && run_found[numbered] != 0) || done[k] != 0; });
      if (stop) break;
      if (numbered < run_count && run_found[numbered] != 0) {
        RunTexts& t = texts[numbered];
        lock.unlock();
        t.sheet_numbers.reserve(t.fresh.size());
        for (const auto& [text, hash] : t.fresh) t.sheet_numbers.push_back(shared_string_number(table, text, hash));
        table.count += t.numbers.size();
        std::vector<std::pair<std::string_view, std::size_t>>().swap(t.fresh);
        std::vector<core::SharedText>().swap(t.held);
        lock.lock();
        ++numbered;
        work_cv.notify_all();
        continue;
      }
      std::string text = std::move(written[k]);
      lock.unlock();
      if (stream != nullptr) {
        stream->append(text);
      } else {
        cells.out += text;
      }
      text.clear();
      lock.lock();
      ++k;
      ++handed;
      spare.push_back(std::move(text));
      work_cv.notify_all();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
  if (failure) std::rethrow_exception(failure);
  cells.dynamic_arrays = cells.dynamic_arrays || dynamic_arrays;
  cells.full_calc_on_load = cells.full_calc_on_load || full_calc_on_load;
  return true;
}

}  // namespace

void write_sheet_data(CellWriter& cells, const std::vector<CellRef>& extras, EntryStream* stream) {
  const Sheet& sheet = cells.sheet;
  cells.out += "<sheetData>";
  const unsigned threads = std::min(core::usable_processors(), MAX_ROW_WRITERS);
  if (!(threads >= MIN_ROW_WRITERS && sheet.cell_pictures.empty() && sheet.cells.len() >= PARALLEL_CELLS &&
        write_rows_in_stretches(cells, extras, threads, stream))) {
    const RowStretch all{sheet.cells.bands().begin(), sheet.cells.bands().end(), extras.begin(), extras.end(),
                         sheet.rows.begin(),          sheet.rows.end()};
    write_rows(cells, all, stream);
  }
  cells.out += "</sheetData>";
}

void write_dimension(std::string& out, const Sheet& sheet, const SheetMaps& maps) {
  std::optional<RangeRef> bounds = model::cell_store_bounds(sheet.cells);
  const auto widen = [&bounds](const CellRef& c) {
    if (!bounds) {
      bounds = RangeRef::single(c);
      return;
    }
    bounds->start.row = std::min(bounds->start.row, c.row);
    bounds->start.col = std::min(bounds->start.col, c.col);
    bounds->end.row = std::max(bounds->end.row, c.row);
    bounds->end.col = std::max(bounds->end.col, c.col);
  };
  for (const auto& [at, text] : maps.headers) widen(at);
  for (const auto& [at, value] : maps.spilled) widen(at);
  out += "<dimension ref=\"";
  out += bounds ? core::range_ref_to_a1(*bounds) : std::string("A1");
  out += "\"/>";
}

}  // namespace quorvel::xlsx
