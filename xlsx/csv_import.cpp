#include "xlsx/csv_import.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/cell_ref.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "core/typed_input_value.hpp"
#include "core/value.hpp"
#include "model/cell_store.hpp"
#include "model/cell_store_rows.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "xlsx/huge_pages.hpp"
#include "xlsx/utf8.hpp"

namespace quorvel::xlsx {
namespace {

constexpr std::uint8_t DOUBLE_QUOTE = 0x22;

// How far delimiter detection looks, per candidate.
constexpr std::size_t DETECT_MAX_CHARS = 65536;
constexpr std::size_t DETECT_MAX_LINES = 20;

// Windows-1252 at 0x80..0x9F; the five unassigned positions keep their own value.
constexpr char16_t CP1252_HIGH[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The UTF-8 form of each byte 0x80..0xFF read as Windows-1252: two or three bytes.
struct HighByteUtf8 {
  char bytes[3];
  std::uint8_t size;
};
struct HighBytesUtf8 {
  HighByteUtf8 of[128];  // a plain array: read for every byte, without a call in any build
};
constexpr HighBytesUtf8 make_high_bytes_utf8() {
  HighBytesUtf8 table{};
  for (unsigned b = 0x80; b <= 0xFF; ++b) {
    const char32_t c = b < 0xA0 ? char32_t(CP1252_HIGH[b - 0x80]) : char32_t(b);
    HighByteUtf8& e = table.of[b - 0x80];
    if (c < 0x800) {
      e.bytes[0] = char(0xC0 | (c >> 6));
      e.bytes[1] = char(0x80 | (c & 0x3F));
      e.size = 2;
    } else {
      e.bytes[0] = char(0xE0 | (c >> 12));
      e.bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
      e.bytes[2] = char(0x80 | (c & 0x3F));
      e.size = 3;
    }
  }
  return table;
}
constexpr HighBytesUtf8 HIGH_BYTES_UTF8 = make_high_bytes_utf8();

// The text's length is found first, and the characters are then written through a pointer: a text
// of many non-ASCII bytes is not appended to a byte at a time.
void decode_cp1252(std::string_view bytes, std::string& out) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t length = 0;
  for (std::size_t i = 0; i < n; ++i) length += in[i] < 0x80 ? 1 : HIGH_BYTES_UTF8.of[in[i] - 0x80].size;
  out.clear();
  out.resize(length);
  char* o = out.data();
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = i;
    while (run < n && in[run] < 0x80) ++run;
    std::memcpy(o, bytes.data() + i, run - i);
    o += run - i;
    if (run == n) break;
    const HighByteUtf8& e = HIGH_BYTES_UTF8.of[in[run] - 0x80];
    for (std::uint8_t k = 0; k < e.size; ++k) *o++ = e.bytes[k];
    i = run + 1;
  }
}

// The UTF-8 form of a character U+0001..U+00FF: one or two bytes.
std::size_t encode_latin1(std::uint8_t c, char (&out)[2]) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  out[0] = static_cast<char>(0xC0 | (c >> 6));
  out[1] = static_cast<char>(0x80 | (c & 0x3F));
  return 2;
}

// `seq` is the one or two bytes of a character U+0001..U+00FF: compared byte by byte, without a call.
bool starts_with_at(std::string_view text, std::size_t pos, const char* seq, std::size_t len) {
  if (text.size() - pos < len || text[pos] != seq[0]) return false;
  return len == 1 || text[pos + 1] == seq[1];
}

std::uint8_t effective_quote(std::uint8_t quote) { return quote == 0 ? DOUBLE_QUOTE : quote; }

using FormatStyles = std::vector<std::pair<std::string, std::uint32_t>>;

// The style of a number format code within one import: interned once per distinct code.
std::uint32_t format_style(model::StyleTable& styles, FormatStyles& known_styles, std::string_view code) {
  for (const auto& [known, id] : known_styles) {
    if (known == code) return id;
  }
  const std::uint32_t id = style_with_number_format(styles, 0, code);
  known_styles.emplace_back(std::string(code), id);
  return id;
}

// The style of a built-in format code: implied formats are static texts, so one seen before is
// known by where its text lies, without comparing it with each code met. A file's columns imply a
// few formats, met in turn in each row.
struct FormatCodes {
  FormatStyles& known;
  struct Seen {
    const char* code = nullptr;
    std::size_t size = 0;
    std::uint32_t id = 0;
  };
  static constexpr std::size_t SEEN = 8;
  Seen seen[SEEN];
  std::size_t next = 0;  // the entry replaced next
  std::uint32_t style(model::StyleTable& styles, std::string_view code) {
    for (const Seen& s : seen) {
      if (s.code != nullptr && s.code == code.data() && s.size == code.size()) return s.id;
    }
    const std::uint32_t id = format_style(styles, known, code);
    seen[next] = Seen{code.data(), code.size(), id};
    next = (next + 1) % SEEN;
    return id;
  }
};

// How many cells a record makes: one for each non-empty field within the grid.
std::size_t record_cell_count(std::span<const std::string_view> record) {
  const std::size_t columns = std::min<std::size_t>(record.size(), core::COL_COUNT);
  std::size_t count = 0;
  for (std::size_t k = 0; k < columns; ++k) count += record[k].empty() ? 0 : 1;
  return count;
}

// The cells of one record, each made by `add(column)` (a blank cell in its place, columns
// ascending) and set here; the styles of implied formats are interned into `styles`. Everything it
// calls here is made part of it: the moves of each value are then not calls through the variant's
// tables.
template <class Add>
[[gnu::flatten]] void record_cells(const CsvOptions& options, model::StyleTable& styles, FormatCodes& codes,
                                   RepeatedTexts& texts, std::span<const std::string_view> record, Add&& add) {
  const bool date1904 = options.date_system != 0;
  const std::size_t columns = std::min<std::size_t>(record.size(), core::COL_COUNT);
  for (std::size_t k = 0; k < columns; ++k) {
    const std::string_view field = record[k];
    if (field.empty()) continue;
    model::Cell& cell = add(static_cast<std::uint32_t>(k));
    // The commonest fields, plain decimals and words, are typed here as parse_input_value types them.
    if (double number = 0; options.typed && core::plain_decimal_value(field, number)) {
      cell.value = core::Value::number(number);
      continue;
    }
    if (!options.typed || core::plain_word_text(field)) {
      cell.value = texts.text_value(field);
      continue;
    }
    if (field.front() != '\'') {
      // A leading apostrophe marks typed entry as text; in a file it is part of the data and stays.
      core::ParsedInput parsed = core::parse_input_value(field, date1904);
      // A field read as text holds the field as it is: a repeated one shares the text met before.
      // The parse makes no copy of such a text (a field may be most of the file).
      if (parsed.value.is_empty()) {
        cell.value = texts.text_value(field);
      } else {
        cell.value = std::move(parsed.value);
      }
      if (parsed.implied_format) cell.style = codes.style(styles, *parsed.implied_format);
    } else {
      cell.value = texts.text_value(field);
    }
  }
}

// Whether a record holds any character, in a kept field or in one past them.
bool record_holds_something(const CsvSplitter& splitter) {
  const auto fields = splitter.fields();
  return splitter.dropped_content() ||
         std::any_of(fields.begin(), fields.end(), [](std::string_view f) { return !f.empty(); });
}

// Whether a record from the next one on holds something (records of bare line ends are passed over
// a run at a time: they hold nothing).
bool next_records_hold_something(CsvSplitter& splitter) {
  for (;;) {
    splitter.skip_blank_records();
    if (!splitter.next_record()) return false;
    if (record_holds_something(splitter)) return true;
  }
}

// Advances the sink past `blank` records of bare line ends, which store nothing; false when the grid
// filled before the last of them.
bool pass_blank_records(CsvRowSink& sink, std::size_t blank) {
  const std::size_t rows_left = std::size_t(core::MAX_ROW) + 1 - std::min<std::size_t>(sink.next_row, std::size_t(core::MAX_ROW) + 1);
  sink.next_row = static_cast<std::uint32_t>(sink.next_row + std::min(blank, rows_left));
  return blank <= rows_left;
}

// Stores the records of `splitter` from the sink's next row on, as the sequential import does.
void store_records(CsvSplitter& splitter, CsvRowSink& sink, CsvDropped& dropped, HeapOnHugePages& heap) {
  for (;;) {
    if (const std::size_t blank = splitter.skip_blank_records(); blank != 0) {
      heap.grown();
      if (!pass_blank_records(sink, blank)) {
        // The grid is full: look on only for a later record that holds something.
        if (next_records_hold_something(splitter)) dropped.rows = true;
        break;
      }
    }
    if (!splitter.next_record()) break;
    heap.grown();
    if (splitter.unclosed_quote() && sink.next_row <= core::MAX_ROW) {
      const std::size_t field = splitter.fields().empty() ? 0 : splitter.fields().size() - 1;
      dropped.unclosed_quote_at.emplace(sink.next_row, static_cast<std::uint32_t>(field));
    }
    if (!store_csv_record(sink, splitter.fields())) {
      // The grid is full: look on only for a later record that holds something.
      if (record_holds_something(splitter) || next_records_hold_something(splitter)) dropped.rows = true;
      break;
    }
    if (splitter.dropped_content()) dropped.fields = true;
  }
  dropped.line_feeds = dropped.line_feeds || splitter.line_feed_in_field();
}

// ---- Reading on several threads ----

// Texts from this size up are split into pieces read on threads of their own, pieces at least this
// long, unless the options ask for a number of threads.
constexpr std::size_t PARALLEL_INPUT = 4u << 20;
constexpr std::size_t MIN_PIECE = 1u << 20;
constexpr unsigned MAX_THREADS = 16;
// Each piece is at most this share, per thread, of the text not cut off yet: the first pieces are
// stored while the threads read the others, and the last ones, read while the other threads may have
// nothing left, are short.
constexpr unsigned PIECES_PER_THREAD = 2;
// Pieces are no shorter than this share of the text per thread.
constexpr unsigned SMALLEST_PIECE_SHARE = 32;

// What one thread made of a piece of the text that starts where a line starts.
struct CsvPiece {
  std::string_view text;
  // One per record other than a bare line end (those are counted in `blank_before`).
  std::vector<model::ReadyRow> rows;
  // Per row: bit 0 a field past the kept ones held characters, bit 1 the record holds something.
  std::vector<std::uint8_t> facts;
  // The runs of records that are bare line ends: (row, how many are just before that row), and how
  // many follow the last row.
  std::vector<std::pair<std::size_t, std::size_t>> blank_runs;
  std::size_t blank_after = 0;
  // The last record's last field was opened by a quote never closed within the piece, and its index.
  bool unclosed_last = false;
  std::uint32_t last_field = 0;
  bool line_feeds = false;  // a field of the piece may hold a line feed
  FormatStyles format_styles;  // interned into a copy of the workbook's styles, in the order met
  std::vector<std::size_t> format_first_met;  // the record that met each first
  std::exception_ptr failure;
};

constexpr std::uint8_t DROPPED_CONTENT = 1;
constexpr std::uint8_t HOLDS_SOMETHING = 2;

// The rows of a piece are reserved once this many are read, for as many as the rest of the piece
// holds at the length of the records so far and an eighth more: a large piece's lists then do not
// grow a step at a time, each step a new block of fresh memory and a copy. The reservation takes no
// more memory than the piece's text (first records much shorter than the rest ask for no more).
constexpr std::size_t ESTIMATE_AFTER = 256;

void reserve_rows(CsvPiece& piece, std::size_t read_up_to) {
  if (read_up_to == 0) return;
  const double expected = static_cast<double>(piece.rows.size()) * static_cast<double>(piece.text.size()) /
                          static_cast<double>(read_up_to) * 1.125;
  const std::size_t most = piece.text.size() / sizeof(model::ReadyRow);
  const std::size_t rows = std::min(most, static_cast<std::size_t>(std::min(expected, static_cast<double>(most))) + 16);
  piece.rows.reserve(rows);
  piece.facts.reserve(rows);
}

// Piece `index` of the text. `unclosed_from` is the first piece known to end inside a quoted field,
// from which on the text is read record by record in the end: a later piece stops reading as soon
// as it sees one (what it made would not be used). `texts` are the repeated texts of the pieces the
// thread read before.
void read_piece(CsvPiece& piece, std::uint8_t delimiter, std::uint8_t quote, const CsvOptions& options,
                const model::StyleTable& initial_styles, bool large, std::size_t index,
                const std::atomic<std::size_t>& unclosed_from, RepeatedTexts& texts) {
  try {
    ThreadHeapOnHugePages heap(large);
    model::StyleTable styles = initial_styles;
    FormatCodes codes{piece.format_styles, {}, 0};
    CsvSplitter splitter(piece.text, delimiter, quote);
    constexpr std::size_t LOOK_EVERY = 1024;  // records between two looks at `unclosed_from`
    std::size_t records = 0;
    for (;;) {
      const std::size_t blank = splitter.skip_blank_records();
      if (blank == 0 && !splitter.next_record()) break;
      // A look when the records read so far reach the next multiple of LOOK_EVERY.
      const std::size_t count = blank == 0 ? 1 : blank;
      if ((records % LOOK_EVERY == 0 || records / LOOK_EVERY != (records + count - 1) / LOOK_EVERY) &&
          unclosed_from.load(std::memory_order_relaxed) < index) {
        piece.rows = {};
        piece.facts = {};
        piece.blank_runs = {};
        return;
      }
      records += count;
      if (blank != 0) {
        piece.blank_after += blank;
        piece.unclosed_last = false;
        piece.last_field = 0;
        continue;
      }
      if (piece.blank_after != 0) {
        piece.blank_runs.emplace_back(piece.rows.size(), piece.blank_after);
        piece.blank_after = 0;
      }
      if (piece.rows.size() == ESTIMATE_AFTER) reserve_rows(piece, splitter.position());
      model::ReadyRow& row = piece.rows.emplace_back(record_cell_count(splitter.fields()));
      record_cells(options, styles, codes, texts, splitter.fields(), [&](std::uint32_t col) -> model::Cell& {
        return row.add(col);
      });
      if (piece.format_first_met.size() != piece.format_styles.size()) {
        piece.format_first_met.resize(piece.format_styles.size(), piece.rows.size() - 1);
      }
      if (!row.empty()) heap.allocated(row.cells().data());
      piece.facts.push_back(static_cast<std::uint8_t>((splitter.dropped_content() ? DROPPED_CONTENT : 0) |
                                                      (record_holds_something(splitter) ? HOLDS_SOMETHING : 0)));
      piece.unclosed_last = splitter.unclosed_quote();
      piece.last_field = splitter.fields().empty() ? 0 : static_cast<std::uint32_t>(splitter.fields().size() - 1);
    }
    piece.line_feeds = splitter.line_feed_in_field();
  } catch (...) {
    piece.failure = std::current_exception();
  }
}

// The text cut into pieces after line feeds for `threads` threads, each a share of what is left and
// none shorter than `min_piece`; a piece may start inside a quoted field, which the piece before shows
// by ending in an unclosed quote.
std::vector<std::string_view> cut_at_lines(std::string_view text, unsigned threads, std::size_t min_piece) {
  const std::size_t share = std::size_t(threads) * PIECES_PER_THREAD;
  const std::size_t smallest =
      std::max<std::size_t>({min_piece, text.size() / (std::size_t(threads) * SMALLEST_PIECE_SHARE), 1});
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t left = text.size() - start;
    const std::size_t want = std::max(smallest, left / share);
    if (want >= left) break;
    const std::size_t at = start + want;
    const void* line_end = std::memchr(text.data() + at, '\n', text.size() - at);
    if (line_end == nullptr) break;
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(line_end) - text.data()) + 1;
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

// The import of a large text: pieces read on threads into rows, stored here in order, each as soon as
// it is read while the threads read the later ones. Each piece starts where a record starts when the
// piece before ends with a closed record; from the first that does not, the rest of the text is read
// here, record by record. The styles of implied formats are interned in the order the sequential
// import meets them; a piece whose own order gave other ids has its cells' styles mapped. Everything
// stored is what the sequential import stores.
void store_in_parallel(std::string_view text, std::uint8_t delimiter, std::uint8_t quote, unsigned threads,
                       std::size_t min_piece, CsvRowSink& sink, CsvDropped& dropped, HeapOnHugePages& heap) {
  std::vector<CsvPiece> pieces;
  for (const std::string_view part : cut_at_lines(text, threads, min_piece)) {
    CsvPiece& piece = pieces.emplace_back();
    piece.text = part;
  }
  if (pieces.empty()) return;
  const model::StyleTable initial = sink.styles;
  const bool large = text.size() >= HUGE_PAGE_INPUT;
  std::mutex mutex;
  std::condition_variable read_cv;
  std::vector<char> read(pieces.size(), 0);
  std::size_t next = 0;  // the next piece to read
  bool stop = false;     // the pieces not begun yet are not needed
  std::atomic<std::size_t> unclosed_from{pieces.size()};
  const auto read_one = [&](std::size_t p, bool on_huge_pages, RepeatedTexts& texts) {
    read_piece(pieces[p], delimiter, quote, sink.options, initial, on_huge_pages, p, unclosed_from, texts);
    if (pieces[p].unclosed_last && p + 1 < pieces.size()) {
      std::size_t seen = unclosed_from.load(std::memory_order_relaxed);
      while (p < seen && !unclosed_from.compare_exchange_weak(seen, p, std::memory_order_relaxed)) {
      }
    }
  };
  const auto work = [&] {
    RepeatedTexts texts;
    for (;;) {
      std::size_t p = 0;
      {
        const std::lock_guard lock(mutex);
        if (stop || next >= pieces.size() || next > unclosed_from.load(std::memory_order_relaxed)) return;
        p = next++;
      }
      read_one(p, large, texts);
      {
        const std::lock_guard lock(mutex);
        read[p] = 1;
      }
      read_cv.notify_all();
    }
  };
  std::vector<std::jthread> workers;
  workers.reserve(std::min<std::size_t>(threads, pieces.size()));
  for (std::size_t t = 0; t < std::min<std::size_t>(threads, pieces.size()); ++t) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  // Ends the threads once they are no longer needed: at the end, and when the rest is read here or
  // not at all.
  struct Finish {
    std::mutex& mutex;
    bool& stop;
    std::vector<std::jthread>& workers;
    ~Finish() {
      {
        const std::lock_guard lock(mutex);
        stop = true;
      }
      workers.clear();
    }
  } finish{mutex, stop, workers};
  // Waits for piece `p` (reading it here when no thread could be had) and gives its failure.
  RepeatedTexts own_texts;
  const auto wait_for = [&](std::size_t p) {
    if (workers.empty()) {
      read_one(p, false, own_texts);
    } else {
      std::unique_lock lock(mutex);
      read_cv.wait(lock, [&] { return read[p] != 0; });
    }
    if (pieces[p].failure) std::rethrow_exception(pieces[p].failure);
  };

  bool full = false;  // the grid is full: only whether a later record holds something is asked
  // The rows a piece makes are plain: a cell for each non-empty field, columns ascending within the
  // grid, none blank and none a formula. Nothing else writes the cells until the rest is read here.
  model::PlainRowWriter rows(sink.cells);
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    wait_for(p);
    CsvPiece& piece = pieces[p];
    dropped.line_feeds = dropped.line_feeds || piece.line_feeds;
    const bool last_piece = p + 1 == pieces.size();
    if (!last_piece && piece.unclosed_last) {
      // A quoted field runs on past the piece: from here on the text is read here. What the threads
      // made of this piece and the later ones (their records cut in the wrong places) is let go first.
      {
        const std::lock_guard lock(mutex);
        stop = true;
      }
      workers.clear();
      const std::string_view rest = text.substr(static_cast<std::size_t>(piece.text.data() - text.data()));
      for (std::size_t q = p; q < pieces.size(); ++q) pieces[q] = CsvPiece{};
      if (full) {
        CsvSplitter splitter(rest, delimiter, quote);
        if (next_records_hold_something(splitter)) dropped.rows = true;
        return;
      }
      CsvSplitter splitter(rest, delimiter, quote);
      store_records(splitter, sink, dropped, heap);
      return;
    }
    if (full) {
      for (const std::uint8_t facts : piece.facts) {
        if ((facts & HOLDS_SOMETHING) != 0) {
          dropped.rows = true;
          return;
        }
      }
      continue;
    }
    // The piece's styles as the workbook's, each interned when the record that first met it is stored.
    std::vector<std::uint32_t> remap;
    bool remapped = false;
    std::size_t next_format = 0;
    std::size_t next_blank_run = 0;
    for (std::size_t r = 0; r < piece.rows.size(); ++r) {
      if (next_blank_run < piece.blank_runs.size() && piece.blank_runs[next_blank_run].first == r) {
        // Records that store nothing; should they fill the grid, the check below finds it full.
        pass_blank_records(sink, piece.blank_runs[next_blank_run++].second);
      }
      heap.grown();
      if (last_piece && r + 1 == piece.rows.size() && piece.unclosed_last && sink.next_row <= core::MAX_ROW) {
        dropped.unclosed_quote_at.emplace(sink.next_row, piece.last_field);
      }
      if (sink.next_row > core::MAX_ROW) {
        full = true;
        for (std::size_t k = r; k < piece.facts.size(); ++k) {
          if ((piece.facts[k] & HOLDS_SOMETHING) != 0) {
            dropped.rows = true;
            return;
          }
        }
        break;
      }
      for (; next_format < piece.format_styles.size() && piece.format_first_met[next_format] == r; ++next_format) {
        const auto& [code, id] = piece.format_styles[next_format];
        const std::uint32_t global = format_style(sink.styles, sink.format_styles, code);
        if (remap.size() <= id) remap.resize(id + 1, 0);
        remap[id] = global;
        remapped = remapped || global != id;
      }
      if (remapped) {
        for (model::RowCells::Slot& slot : piece.rows[r].cells()) {
          if (slot.second.style != 0) slot.second.style = remap[slot.second.style];
        }
      }
      rows.put(sink.next_row, std::move(piece.rows[r]));
      ++sink.next_row;
      if ((piece.facts[r] & DROPPED_CONTENT) != 0) dropped.fields = true;
    }
    if (!full) pass_blank_records(sink, piece.blank_after);
  }
}

}  // namespace

// ---- Encoding ----

namespace {

// Whether the text is well-formed UTF-8; a large one is checked in pieces side by side, each cut
// before a byte that starts a character, where a well-formed text is well-formed on both sides.
bool csv_text_is_utf8(std::string_view text) {
  constexpr std::size_t PIECE = 4u << 20;
  if (text.size() < 2 * PIECE) return core::is_valid_utf8(text);
  std::vector<std::size_t> cuts{0};
  for (std::size_t at = PIECE; at < text.size(); at += PIECE) {
    std::size_t cut = std::max(at, cuts.back());
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    if (cut < text.size() && cut > cuts.back()) cuts.push_back(cut);
  }
  cuts.push_back(text.size());
  const std::size_t pieces = cuts.size() - 1;
  std::atomic<bool> valid{true};
  core::run_tasks(std::min<unsigned>(core::usable_processors(), static_cast<unsigned>(pieces)), pieces,
                  [&](unsigned, std::size_t k) {
                    if (!valid.load(std::memory_order_relaxed)) return;
                    if (!core::is_valid_utf8(text.substr(cuts[k], cuts[k + 1] - cuts[k]))) valid = false;
                  });
  return valid;
}

}  // namespace

std::string_view decode_csv_text(std::string_view bytes, std::string& storage, bool& windows_1252) {
  windows_1252 = false;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    const std::string_view rest = bytes.substr(3);
    if (csv_text_is_utf8(rest)) return rest;
    storage.clear();
    storage.reserve(rest.size() + rest.size() / 8);
    core::append_lossy_utf8(storage, rest);
    return storage;
  }
  if (bytes.size() >= 2) {
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
      storage.clear();
      append_utf16_lossy(storage, bytes.substr(2), false);
      return storage;
    }
    if (byte(0) == 0xFE && byte(1) == 0xFF) {
      storage.clear();
      append_utf16_lossy(storage, bytes.substr(2), true);
      return storage;
    }
  }
  if (csv_text_is_utf8(bytes)) return bytes;
  windows_1252 = true;
  decode_cp1252(bytes, storage);
  return storage;
}

std::string_view decode_csv_text(std::string_view bytes, std::string& storage) {
  bool windows_1252 = false;
  return decode_csv_text(bytes, storage, windows_1252);
}

// ---- Delimiter detection ----

std::uint8_t detect_csv_delimiter(std::string_view text, std::uint8_t quote) {
  char quote_seq[2];
  const std::size_t quote_len = encode_latin1(effective_quote(quote), quote_seq);
  const std::size_t n = text.size();

  std::uint8_t best = ',';
  std::size_t best_min = 0;
  std::size_t best_sum = 0;
  for (const std::uint8_t candidate : {std::uint8_t(','), std::uint8_t(';'), std::uint8_t('\t')}) {
    std::size_t sampled = 0;
    std::size_t min_count = std::numeric_limits<std::size_t>::max();
    std::size_t sum = 0;
    std::size_t count = 0;     // of the current line
    bool non_blank = false;    // the current line holds something other than CR
    bool in_quotes = false;
    std::size_t chars = 0;
    auto sample = [&] {
      ++sampled;
      min_count = std::min(min_count, count);
      sum += count;
    };
    std::size_t i = 0;
    while (i < n && chars < DETECT_MAX_CHARS && sampled < DETECT_MAX_LINES) {
      const auto b = static_cast<unsigned char>(text[i]);
      if ((b & 0xC0) == 0x80) {  // inside a multi-byte character
        ++i;
        continue;
      }
      ++chars;
      if (starts_with_at(text, i, quote_seq, quote_len)) {
        in_quotes = !in_quotes;
        non_blank = true;
        i += quote_len;
        continue;
      }
      ++i;
      if (b == '\n' && !in_quotes) {
        if (non_blank) sample();
        count = 0;
        non_blank = false;
        continue;
      }
      if (b != '\r') non_blank = true;
      if (b == candidate && !in_quotes) ++count;
    }
    // A line cut short by the end of the text or by the character limit.
    if (sampled < DETECT_MAX_LINES && non_blank) sample();
    if (sampled == 0 || min_count == 0) continue;
    if (min_count > best_min || (min_count == best_min && sum > best_sum)) {
      best = candidate;
      best_min = min_count;
      best_sum = sum;
    }
  }
  return best;
}

// ---- Splitting ----

CsvSplitter::CsvSplitter(std::string_view text, std::uint8_t delimiter, std::uint8_t quote) : text_(text) {
  delim_len_ = encode_latin1(delimiter, delim_);
  quote_len_ = encode_latin1(quote, quote_);
  special_[static_cast<unsigned char>(delim_[0])] = true;
  special_[static_cast<unsigned char>(quote_[0])] = true;
  special_[static_cast<unsigned char>('\r')] = true;
  special_[static_cast<unsigned char>('\n')] = true;
  // A doubled quote puts the quote into the field.
  line_feed_in_field_ = quote_[0] == '\n';
  plain_line_ends_ = delim_[0] != '\n' && delim_[0] != '\r' && quote_[0] != '\n' && quote_[0] != '\r';
  plain_records_ = plain_line_ends_ && delim_len_ == 1 && quote_len_ == 1;
}

// Sixteen bytes at a time where the text has them: a mask of the bytes that may start the delimiter,
// the quote or a line end.
std::size_t CsvSplitter::ordinary_end(std::size_t from) const {
  const char* p = text_.data();
  const std::size_t n = text_.size();
#ifdef __SSE2__
  const __m128i delim = _mm_set1_epi8(delim_[0]);
  const __m128i quote = _mm_set1_epi8(quote_[0]);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (from + 16 <= n) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, delim), _mm_cmpeq_epi8(bytes, quote)),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
    from += 16;
  }
#endif
  while (from < n && !special_[static_cast<unsigned char>(p[from])]) ++from;
  return from;
}

[[gnu::always_inline]] inline void CsvSplitter::end_field() {
  if (field_count_ < max_kept_fields) {
    if (gathered_) {
      kept_.push_back(FieldAt{nullptr, gathered_from_, buffer_.size() - gathered_from_});
    } else {
      kept_.push_back(FieldAt{run_size_ != 0 ? run_ : nullptr, 0, run_size_});
    }
  } else if (field_has_chars_) {
    dropped_content_ = true;
  }
  ++field_count_;
  field_has_chars_ = false;
  run_size_ = 0;
  gathered_ = false;
}

// `data` lies in the text: a field whose characters all follow one another there is viewed in place.
[[gnu::always_inline]] inline void CsvSplitter::append(const char* data, std::size_t len) {
  if (len == 0) return;
  field_has_chars_ = true;
  if (field_count_ >= max_kept_fields) return;
  if (!gathered_) {
    if (run_size_ == 0) {
      run_ = data;
      run_size_ = len;
      return;
    }
    if (data == run_ + run_size_) {
      run_size_ += len;
      return;
    }
    // Characters from another stretch (past a doubled quote): the field is gathered from here on.
    gathered_ = true;
    gathered_from_ = buffer_.size();
    buffer_.append(run_, run_size_);
  }
  buffer_.append(data, len);
}

// Sixteen bytes at a time where the text has them: a mask of the delimiters and one of the bytes
// that stop a plain record (the quote, CR and LF); the fields end at the delimiters before the
// first stop.
bool CsvSplitter::plain_record() {
  const char* p = text_.data();
  const std::size_t n = text_.size();
  const char delimiter = delim_[0];
  const char quote = quote_[0];
  std::size_t at = pos_;
  std::size_t field_start = pos_;
  fields_.clear();
  const auto field_ends_at = [&](std::size_t end) {
    fields_.emplace_back(p + field_start, end - field_start);
    field_start = end + 1;
  };
  bool stopped = false;
#ifdef __SSE2__
  const __m128i delims = _mm_set1_epi8(delimiter);
  const __m128i quotes = _mm_set1_epi8(quote);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (at + 16 <= n) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, delims)));
    const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)))));
    if (stops != 0) ends &= (stops & (0u - stops)) - 1;  // the delimiters before the first stop
    for (; ends != 0; ends &= ends - 1) field_ends_at(at + static_cast<std::size_t>(__builtin_ctz(ends)));
    if (stops != 0) {
      at += static_cast<std::size_t>(__builtin_ctz(stops));
      stopped = true;
      break;
    }
    at += 16;
  }
#endif
  if (!stopped) {
    for (; at < n; ++at) {
      const char c = p[at];
      if (c == delimiter) {
        field_ends_at(at);
      } else if (c == quote || c == '\r' || c == '\n') {
        stopped = true;
        break;
      }
    }
  }
  // A quote, or more fields than are kept: the general reading.
  if ((stopped && p[at] == quote) || fields_.size() >= max_kept_fields) {
    fields_.clear();
    return false;
  }
  field_ends_at(at);
  if (stopped) at += p[at] == '\r' && at + 1 < n && p[at + 1] == '\n' ? 2 : 1;
  pos_ = at;
  dropped_content_ = false;
  unclosed_quote_ = false;
  return true;
}

bool CsvSplitter::next_record() {
  if (plain_records_ && pos_ < text_.size() && plain_record()) return true;
  buffer_.clear();
  kept_.clear();
  run_size_ = 0;
  gathered_ = false;
  fields_.clear();
  field_count_ = 0;
  field_has_chars_ = false;
  dropped_content_ = false;
  unclosed_quote_ = false;

  const char* p = text_.data();
  const std::size_t n = text_.size();
  if (pos_ >= n) return false;

  bool quoted = false;  // the current field was opened by a quote
  bool ended = false;   // a line end closed the record (else the text ran out)
  while (pos_ < n) {
    // Outside quotes: ordinary characters up to the next byte that may start something else.
    const std::size_t run = ordinary_end(pos_);
    append(p + pos_, run - pos_);
    pos_ = run;
    if (pos_ == n) break;

    if (starts_with_at(text_, pos_, quote_, quote_len_)) {
      pos_ += quote_len_;
      if (field_has_chars_ || quoted) {  // a quote within a field is an ordinary character
        append(p + pos_ - quote_len_, quote_len_);
        continue;
      }
      quoted = true;
      // Inside quotes everything is taken as it stands until a quote that is not doubled.
      bool closed = false;
      while (pos_ < n) {
        const void* hit = std::memchr(p + pos_, quote_[0], n - pos_);
        const std::size_t at = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : n;
        if (!line_feed_in_field_ && at > pos_) line_feed_in_field_ = std::memchr(p + pos_, '\n', at - pos_) != nullptr;
        append(p + pos_, at - pos_);
        pos_ = at;
        if (pos_ == n) break;  // never closed: runs to the end of the text
        if (!starts_with_at(text_, pos_, quote_, quote_len_)) {  // another character with the same lead byte
          append(p + pos_, 1);
          ++pos_;
          continue;
        }
        pos_ += quote_len_;
        if (!starts_with_at(text_, pos_, quote_, quote_len_)) {  // the quotes end here
          closed = true;
          break;
        }
        append(p + pos_, quote_len_);  // the second quote of the two
        pos_ += quote_len_;
      }
      if (!closed) unclosed_quote_ = true;
      // An empty quoted field is still opened by a quote, even when nothing has been appended.
      continue;
    }
    if (starts_with_at(text_, pos_, delim_, delim_len_)) {
      pos_ += delim_len_;
      end_field();
      quoted = false;
      continue;
    }
    const char c = p[pos_];
    if (c == '\n') {
      ++pos_;
      ended = true;
      break;
    }
    if (c == '\r') {
      ++pos_;
      if (pos_ < n && p[pos_] == '\n') ++pos_;
      ended = true;
      break;
    }
    append(p + pos_, 1);  // shares its lead byte with the delimiter or the quote
    ++pos_;
  }

  if (!ended && !field_has_chars_ && field_count_ == 0 && !quoted) return false;
  end_field();
  fields_.reserve(kept_.size());
  for (const FieldAt& f : kept_) {
    fields_.emplace_back(f.direct != nullptr ? f.direct : buffer_.data() + f.start, f.size);
  }
  return true;
}

std::size_t CsvSplitter::skip_blank_records() {
  if (!plain_line_ends_) return 0;
  const char* p = text_.data();
  const std::size_t n = text_.size();
  std::size_t at = pos_;
  std::size_t count = 0;
  while (at < n) {
    if (p[at] == '\n') {
      ++at;
    } else if (p[at] == '\r') {
      ++at;
      if (at < n && p[at] == '\n') ++at;
    } else {
      break;
    }
    ++count;
  }
  if (count == 0) return 0;
  pos_ = at;
  // The current record is the last of them: one empty field, as next_record reads a bare line end.
  buffer_.clear();
  kept_.clear();
  run_size_ = 0;
  gathered_ = false;
  field_count_ = 1;
  field_has_chars_ = false;
  dropped_content_ = false;
  unclosed_quote_ = false;
  fields_.assign(1, std::string_view(buffer_.data(), 0));
  return count;
}

// ---- Cells ----

std::uint32_t style_with_number_format(model::StyleTable& styles, std::uint32_t base, std::string_view code) {
  model::Style style = model::style_by_id(styles, base);
  style.set_num_fmt(code);
  return model::intern_style(styles, std::move(style));
}

bool store_csv_record(CsvRowSink& sink, std::span<const std::string_view> record) {
  if (sink.next_row > core::MAX_ROW) return false;
  const std::uint32_t row = sink.next_row;
  // The record's cells go into the store together, so the row is allocated once.
  thread_local std::vector<model::RowCells::Slot> pending;
  FormatCodes codes{sink.format_styles, {}, 0};
  pending.clear();
  record_cells(sink.options, sink.styles, codes, sink.texts, record, [&](std::uint32_t col) -> model::Cell& {
    return pending.emplace_back(col).second;
  });
  model::store_set_row_cells(sink.cells, row, pending);
  ++sink.next_row;
  return true;
}

// ---- The import ----

core::Result<model::Workbook, FileError> read_csv(std::string_view bytes, const CsvOptions& options) {
  CsvDropped dropped;
  return read_csv(bytes, options, dropped);
}

core::Result<model::Workbook, FileError> read_csv(std::string_view bytes, const CsvOptions& options,
                                                  CsvDropped& dropped) {
  dropped = CsvDropped{};
  std::string storage;
  const std::string_view text = decode_csv_text(bytes, storage, dropped.windows_1252);
  dropped.utf16 = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  const std::uint8_t quote = effective_quote(options.quote);
  const std::uint8_t delimiter = options.delimiter != 0 ? options.delimiter : detect_csv_delimiter(text, quote);
  if (delimiter == quote) {
    return core::Err{FileError{FileError::Invalid, "the delimiter and quote character must differ"}};
  }

  model::Workbook workbook = model::new_workbook();
  workbook.date_system = options.date_system != 0 ? model::DateSystem::D1904 : model::DateSystem::D1900;
  workbook.csv_delimiter = delimiter;
  model::Sheet sheet = model::new_sheet("Sheet1");

  CsvRowSink sink{0, options, workbook.styles.mut(), sheet.cells, {}, {}};
  HeapOnHugePages heap(text.size() >= HUGE_PAGE_INPUT);
  // Pieces can start only after a line feed that is no part of the delimiter or quote.
  const bool line_bytes = delimiter == '\n' || delimiter == '\r' || quote == '\n' || quote == '\r';
  // Threads asked for by number read texts of any size, in pieces of any size.
  const bool asked = options.threads != 0;
  const unsigned threads = std::min(asked ? options.threads : core::usable_processors(), MAX_THREADS);
  if ((asked || text.size() >= PARALLEL_INPUT) && threads > 1 && !line_bytes) {
    store_in_parallel(text, delimiter, quote, threads, asked ? 1 : MIN_PIECE, sink, dropped, heap);
  } else {
    CsvSplitter splitter(text, delimiter, quote);
    store_records(splitter, sink, dropped, heap);
  }

  workbook.sheets.clear();
  workbook.sheets.push_back(model::share_sheet(std::move(sheet)));
  workbook.active_sheet = 0;
  return workbook;
}

}  // namespace quorvel::xlsx
