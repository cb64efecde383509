// The .xlsx reader over whole packages. An input that is not a ZIP archive is taken as the parts
// of a package instead, separated by NUL bytes: worksheet, styles, shared strings, workbook (the
// package is then built here, so mutations reach the part readers rather than the archive checks).
// Every input must end in a workbook or an error, without crashing or running away; the objects
// of a read workbook lie on the grid with finite, non-negative sizes.
// Each input is read twice: rows one at a time, then rows parsed on two threads in pieces of a few
// bytes and the large parts decoded in windows of at most a kilobyte (their sizes taken from the input),
// a sheet read once letting go of its compressed bytes as they are decoded.
// Both reads must end alike: the same error, or the same notices in the same order, the same cells,
// pictures in cells and row and column records; the first read's grids are then written back (for
// a quarter of the inputs).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/fuzz/fuzz_flags.hpp"
#include "formula/printer.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/writer.hpp"
#include "xlsx/zip_writer.hpp"

namespace {

constexpr std::string_view REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string package_of(std::string_view data) {
  const std::size_t whole_size = data.size();
  std::vector<std::string_view> parts;
  while (parts.size() < 3) {
    const std::size_t nul = data.find('\0');
    if (nul == std::string_view::npos) break;
    parts.push_back(data.substr(0, nul));
    data.remove_prefix(nul + 1);
  }
  parts.push_back(data);
  const std::string_view sheet = parts[0];
  const std::string_view styles = parts.size() > 1 ? parts[1] : std::string_view();
  const std::string_view strings = parts.size() > 2 ? parts[2] : std::string_view();
  std::string workbook = parts.size() > 3 ? std::string(parts[3]) : std::string();
  if (workbook.empty()) {
    // Inputs of an odd length list the worksheet twice, so that two sheets read one part; the others
    // once, as reading the part a second time takes as long as the first and rarely reaches more.
    workbook = "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\"/>";
    if (whole_size % 2 == 1) workbook += "<sheet name=\"T\" r:id=\"rId1\"/>";
    workbook +=
        "</sheets><definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">S!$A$1:$B$2"
        "</definedName></definedNames></workbook>";
  }
  std::string rels = "<Relationships>";
  rels += "<Relationship Id=\"rId1\" Type=\"" + std::string(REL) + "worksheet\" Target=\"worksheets/sheet1.xml\"/>";
  rels += "<Relationship Id=\"rId2\" Type=\"" + std::string(REL) + "styles\" Target=\"styles.xml\"/>";
  rels += "<Relationship Id=\"rId3\" Type=\"" + std::string(REL) + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
  rels += "</Relationships>";
  quorvel::xlsx::ZipWriter zip(1);
  (void)zip.add("xl/workbook.xml", workbook);
  (void)zip.add("xl/_rels/workbook.xml.rels", rels);
  (void)zip.add("xl/worksheets/sheet1.xml", sheet);
  (void)zip.add("xl/styles.xml", styles);
  (void)zip.add("xl/sharedStrings.xml", strings);
  (void)zip.add("xl/worksheets/_rels/sheet1.xml.rels",
                "<Relationships><Relationship Id=\"rId1\" Type=\"x/hyperlink\" Target=\"http://h/\" "
                "TargetMode=\"External\"/></Relationships>");
  auto bytes = zip.finish();
  return bytes ? std::move(*bytes) : std::string();
}

using ReadResult = quorvel::core::Result<quorvel::xlsx::XlsxReadOutput, quorvel::xlsx::FileError>;

// Reads the package with the process's row settings set to `runs` and its large parts in
// `windows`, putting back the row settings before.
ReadResult read_with(std::string_view bytes, const quorvel::xlsx::RowRunSettings& runs,
                     const quorvel::xlsx::PartWindows& windows) {
  struct Hold {
    quorvel::xlsx::RowRunSettings before = quorvel::xlsx::row_run_settings();
    ~Hold() { quorvel::xlsx::set_row_run_settings(before); }
  } hold;
  quorvel::xlsx::set_row_run_settings(runs);
  auto package = quorvel::xlsx::open_package(bytes);
  if (!package) return quorvel::core::Err{std::move(package.error())};
  return quorvel::xlsx::read_xlsx(std::move(*package), windows);
}

bool same_value(const quorvel::core::Value& a, const quorvel::core::Value& b) {
  if (a.type() != b.type()) return false;
  if (a.is_number()) {
    const double x = a.as_number();
    const double y = b.as_number();
    return std::memcmp(&x, &y, sizeof x) == 0;  // a sign of zero or a NaN's bits count too
  }
  if (a.is_array()) {
    const auto& x = a.as_array();
    const auto& y = b.as_array();
    if (x.rows != y.rows || x.cols != y.cols || x.data.size() != y.data.size()) return false;
    for (std::size_t i = 0; i < x.data.size(); ++i) {
      if (!same_value(x.data[i], y.data[i])) return false;
    }
    return true;
  }
  return a == b;
}

// The text of the tree a cell's formula stands for (its fill group's moved to the cell); "-" for none.
std::string tree_text(const quorvel::model::Formula& f) {
  std::string out;
  if (!f.tree) return "-";
  if (!quorvel::formula::print_formula_shifted(*f.tree, out, f.shift_rows, f.shift_cols)) out += " (off the grid)";
  return out;
}

bool same_formula(const quorvel::model::SharedFormula& a, const quorvel::model::SharedFormula& b) {
  if (!a || !b) return !a && !b;
  if (a == b) return true;
  return a->text == b->text && a->array == b->array && tree_text(*a) == tree_text(*b);
}

bool same_cells(const quorvel::model::Sheet& a, const quorvel::model::Sheet& b) {
  const auto cells_a = quorvel::model::all_cells(a.cells);
  const auto cells_b = quorvel::model::all_cells(b.cells);
  auto ia = cells_a.begin();
  auto ib = cells_b.begin();
  for (; ia != cells_a.end() && ib != cells_b.end(); ++ia, ++ib) {
    const auto x = *ia;
    const auto y = *ib;
    if (x.row != y.row || x.col != y.col || x.cell.style != y.cell.style) return false;
    if (!same_value(x.cell.value, y.cell.value) || !same_formula(x.cell.formula, y.cell.formula)) return false;
  }
  return ia == cells_a.end() && ib == cells_b.end();
}

bool same_size(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A record of each line: a column record of the whole width is 16,384 of them, which this walks
// with the fewest calls (the ends and the maps taken once).
bool same_lines(const quorvel::model::LineMap& a, const quorvel::model::LineMap& b) {
  const quorvel::model::LineInfoMap& ma = a.get();
  const quorvel::model::LineInfoMap& mb = b.get();
  if (ma.size() != mb.size()) return false;
  const auto end = ma.end();
  auto ib = mb.begin();
  for (auto ia = ma.begin(); ia != end; ++ia, ++ib) {
    const auto& [ka, x] = *ia;
    const auto& [kb, y] = *ib;
    if (ka != kb || x.size.has_value() != y.size.has_value()) return false;
    if (x.size && !same_size(*x.size, *y.size)) return false;
    if (x.hidden != y.hidden || x.outline != y.outline || x.collapsed != y.collapsed || x.style != y.style ||
        x.custom != y.custom)
      return false;
  }
  return true;
}

bool same_pictures(const quorvel::model::Sheet& a, const quorvel::model::Sheet& b) {
  if (a.cell_pictures.size() != b.cell_pictures.size()) return false;
  for (auto ia = a.cell_pictures.begin(), ib = b.cell_pictures.begin(); ia != a.cell_pictures.end(); ++ia, ++ib) {
    if (!(ia->first == ib->first) || !ia->second != !ib->second) return false;
    if (ia->second && !(*ia->second == *ib->second)) return false;
  }
  return true;
}

// The workbook with its sheets cut down to what the rows of a worksheet give them (cells, pictures
// in cells, row and column records); the objects are left out, as some take the writer long.
quorvel::model::Workbook grid_only(const quorvel::model::Workbook& workbook) {
  quorvel::model::Workbook out = workbook;
  for (std::size_t i = 0; i < out.sheets.size(); ++i) {
    const quorvel::model::SharedSheet& shared = out.sheets[i];
    quorvel::model::Sheet sheet;
    sheet.name = shared->name;
    sheet.cells = shared->cells;
    sheet.cell_pictures = shared->cell_pictures;
    sheet.cols = shared->cols;
    sheet.rows = shared->rows;
    sheet.default_col_width = shared->default_col_width;
    sheet.default_row_height = shared->default_row_height;
    out.sheets.set(i, quorvel::model::share_sheet(std::move(sheet)));
  }
  return out;
}

// Traps unless the two reads ended alike: the same error, or the same notices, cells, pictures in
// cells and row and column records. The grids of the first are then written back when `write_back`
// (the writer's own buffers are of a megabyte and more, and its archive is compressed: writing costs
// as much as a read).
void check_same(const ReadResult& one, const ReadResult& threaded, bool write_back) {
  if (one.ok() != threaded.ok()) __builtin_trap();
  if (!one) {
    if (!(one.error() == threaded.error())) __builtin_trap();
    return;
  }
  if (one->warnings.entries() != threaded->warnings.entries()) __builtin_trap();
  const auto& a = one->workbook;
  const auto& b = threaded->workbook;
  if (a.sheets.size() != b.sheets.size()) __builtin_trap();
  for (std::size_t i = 0; i < a.sheets.size(); ++i) {
    const auto& x = *a.sheets[i];
    const auto& y = *b.sheets[i];
    if (!same_cells(x, y) || !same_pictures(x, y) || !same_lines(x.cols, y.cols) || !same_lines(x.rows, y.rows) ||
        !same_size(x.default_col_width, y.default_col_width) || !same_size(x.default_row_height, y.default_row_height))
      __builtin_trap();
  }
  if (write_back) (void)quorvel::xlsx::write_xlsx(grid_only(a), quorvel::xlsx::XlsxKind::Xlsx);
}

}  // namespace

// Each input is read twice; 8 KiB still hold a sheet of a few hundred cells with its styles and
// strings (4 KiB ran only a tenth more inputs a second and reached less in a minute).
constexpr std::size_t FUZZ_CAP = 8'192;

// Column records reach this many columns: one over the whole width is 16,384 records in each of
// the two reads and in their comparison, which cost an input tens of milliseconds and made such
// inputs nearly half of the slowest in a grown corpus. Records over fewer columns run the same code.
constexpr std::uint32_t FUZZ_COLUMN_REACH = 1'024;

// Seeds of a few hundred kilobytes are in the corpus for their replay; fuzzing stays below this.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::xlsx::set_column_record_reach(FUZZ_COLUMN_REACH);
  quorvel::core::fuzz_input_cap(argc, argv, FUZZ_CAP);
  quorvel::core::fuzz_few_rare_features(argc, argv, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string built;
  std::string_view bytes = input;
  if (input.substr(0, 2) != "PK") {
    built = package_of(input);
    bytes = built;
  }
  // The default windows are megabytes, which each part read as a stream allocates and the sanitizers
  // fill; the result does not depend on them. The first read decodes the parts whole where it may,
  // the second always in windows of at most a kilobyte.
  quorvel::xlsx::PartWindows whole;
  whole.window = 4096;
  whole.front = 1024;
  // A larger input is a seed of a whole workbook, replayed (its parts unpack to megabytes): its second
  // read takes windows and pieces of kilobytes, as those of a few bytes made it cost a hundred reads.
  const bool seed = size > FUZZ_CAP;
  quorvel::xlsx::PartWindows pieces;
  pieces.window = seed ? 16'384 + size % 4'099 : 16 + size % 1009;  // 16..1024 bytes: smaller ones cost
  pieces.front = seed ? 1'024 + size % 1'021 : 8 + size % 251;      // more passes than they find
  pieces.whole_up_to = 0;
  // The second read may give back the compressed bytes of a sheet read once as it decodes them: it
  // reads a copy of its own.
  pieces.let_go = true;
  quorvel::xlsx::RowRunSettings one;
  one.threads = 1;
  auto result = read_with(bytes, one, whole);
  quorvel::xlsx::RowRunSettings runs;
  // Two threads: the reader's own and one worker, which takes the pieces as more would (a pool of
  // three started for every sheet cost a tenth of each input's time on the fuzzer's one core).
  runs.threads = 2;
  runs.min_bytes = 1;
  runs.piece = seed ? 1'024 + size % 3'079 : 7 + size % 58;  // 7..64 bytes
  runs.pieces = 3 + size / 58 % 6;  // 3..8 pieces a run
  // A quarter of the inputs (by their length, which mutations change) write the grids back.
  const std::string own_bytes(bytes);
  check_same(result, read_with(own_bytes, runs, pieces), size / 2 % 4 == 0);
  if (!result) return 0;
  const auto& wb = result->workbook;
  if (wb.sheets.empty()) std::abort();
  if (wb.active_sheet >= wb.sheets.size()) std::abort();
  for (const auto& sheet : wb.sheets) {
    for (auto [row, col, cell] : quorvel::model::all_cells(sheet->cells)) {
      if (row > quorvel::core::MAX_ROW || col > quorvel::core::MAX_COL) std::abort();
      if (cell.style >= wb.styles->styles.size()) std::abort();
    }
    if (sheet->hyperlinks.size() > 10'000) std::abort();
    const auto check_anchor = [](const quorvel::model::Anchor& a) {
      if (a.cell.row > quorvel::core::MAX_ROW || a.cell.col > quorvel::core::MAX_COL) std::abort();
      for (const float v : {a.dx, a.dy, a.width, a.height}) {
        if (!(v >= 0) || v > 3.0e38f) std::abort();  // negative, not a number or infinite
      }
    };
    for (const auto& image : sheet->images) check_anchor(image.anchor);
    for (const auto& shape : sheet->shapes) check_anchor(shape.anchor);
  }
  return 0;
}
