#pragma once
// The worksheet part reader: one streaming pass over a worksheet part, its rows and cells read as
// they complete, the other elements of the sheet afterwards, then the parts the sheet links to.
//
// The element groups that have readers of their own are reached through the functions below, and
// read_sheet.cpp only decides where in the pass each one runs: columns and protection
// (read_columns_protection.cpp), validation and filters (read_validation_filters.cpp), conditional
// formats (read_cond_formats.cpp), tables, notes and threaded comments (read_tables_comments.cpp)
// and drawings (read_drawing.cpp).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "core/value.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/package.hpp"
#include "xlsx/repeated_texts.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

struct XlsxReadContext;

// Each worksheet part is read within this many bytes (and the package's rules for large parts).
inline constexpr std::uint64_t WORKSHEET_PART_LIMIT = BIG_PART_LIMIT;
// A `hyperlinks` element gives at most this many cell links.
inline constexpr std::uint32_t MAX_HYPERLINK_CELLS = 10'000;
// A sheet keeps at most this many column records (`col`), data validation rules and conditional
// formats (`conditionalFormatting` elements, and `cfRule` elements within them); the rest of the
// part is read past and dropped with a notice.
inline constexpr std::size_t MAX_COLUMN_RECORDS = 16'384;
inline constexpr std::size_t MAX_SHEET_RULES = 65'536;
// And at most this many hyperlink elements, page breaks, sparklines, protected ranges and views
// (with their panes and selections), and this many elements directly in the part's root.
inline constexpr std::size_t MAX_SHEET_ITEMS = 65'536;
inline constexpr std::size_t MAX_ROOT_ELEMENTS = 262'144;

// Reads the worksheet part `part` into a sheet named `name`.
core::Result<model::Sheet, FileError> read_worksheet(XlsxReadContext& context, std::string_view part,
                                                     std::string_view name);

// ---- Rows and cells ------------------------------------------------------------------------------

// Array-formula areas met so far in a part, answering "does a cell other than an area's first cell
// lie in an area" for cells arriving row by row. Rows that arrive in order cost a logarithm per
// cell; a row that goes back rebuilds the answer for that row.
class ArrayAreaIndex {
 public:
  ArrayAreaIndex();
  ~ArrayAreaIndex();
  ArrayAreaIndex(ArrayAreaIndex&&) noexcept;
  ArrayAreaIndex& operator=(ArrayAreaIndex&&) noexcept;

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  // Records an area of more than one cell.
  void add(const core::RangeRef& area);
  // Whether the cell lies in an area recorded so far without being that area's top-left cell.
  bool covers_follower(std::uint32_t row, std::uint32_t col);

 private:
  struct Sweep;
  std::size_t count_ = 0;
  std::unique_ptr<Sweep> sweep_;
};

struct SharedMaster {
  model::SharedExpr tree;  // null when the master's text does not parse
  std::string text;        // engine text
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  model::SharedFormula formula;  // the master's own formula, which followers without a move share
  // The tree printed once with gaps for its references, which each follower's move fills.
  std::shared_ptr<const formula::ShiftedPrinter> printer;
};

// Shared-formula followers of one worksheet part are expanded into at most this many characters of
// formula text: a short follower element can stand for a formula of 8,192 characters.
inline constexpr std::uint64_t MAX_SHARED_FORMULA_TEXT = 67'108'864;
// Followers share their master's tree with their displacement from it; one whose move takes a
// reference off the grid has a moved tree of its own while the followers' text stays below this, and
// later such ones keep their text only (a parsed tree takes some 80 bytes per character of text).
inline constexpr std::uint64_t MAX_SHARED_TREE_TEXT = 4'194'304;

struct RowReadState {
  ArrayAreaIndex array_ranges;
  RepeatedTexts texts;  // inline texts met so far
  std::unordered_map<std::uint32_t, SharedMaster> shared_masters;
  std::uint64_t masters_given = 0;  // shared-formula masters met so far (a master given again counts)
  std::uint64_t shared_text = 0;    // characters of follower formulas made so far
  model::FilledFormulas filled;   // the last plain formula of each column, for the next row's
  std::uint64_t dropped = 0;      // cells and rows outside the grid
  std::uint64_t rows_seen = 0;    // `row` elements read
  std::uint32_t next_row = 0;     // the row of a `row` without `r`
};

// Runs of rows parsed on several threads build the followers of the masters known as the run began,
// while there are at most this many.
inline constexpr std::size_t MAX_MASTERS_AHEAD = 4096;

// How the rows of a part are parsed on several threads; tests make the pieces small.
struct RowRunSettings {
  unsigned threads = 0;                 // threads parsing, the reading one among them; 0: the usable ones, up to 8
  std::size_t min_bytes = 512u << 10;   // bytes left in the window that make a run worth reading
  std::size_t piece = 64u << 10;        // bytes of rows one thread parses at a time
  std::size_t pieces = 16;              // pieces of one run at most
  // Cells and row tags in the forms writers give scanned straight from the bytes (anything else
  // still goes token by token); off, every one goes token by token, with the same result.
  bool plain_scan = true;
};
// The settings the reads of this process use.
RowRunSettings row_run_settings();
void set_row_run_settings(const RowRunSettings& settings);

// Runs of rows of one part parsed on several threads: after a row read from the tokens, the complete
// rows that follow it in the window (white space between them) are cut into pieces, parsed by a few
// threads and stored in order by the reading one, as read_row_tokens would store them one by one.
// A run ends before a row that read_row_tokens would not take there, which is left to the parse.
class RowRuns {
 public:
  // `stored` is called after each piece of rows is stored; `large`: the part is large enough for the
  // heap's growth to be faulted in ahead (HeapAhead).
  RowRuns(std::function<void()> stored, bool large);
  ~RowRuns();
  RowRuns(const RowRuns&) = delete;
  RowRuns& operator=(const RowRuns&) = delete;

  // Reads the run after the row just read from `tokens`, leaving `tokens` just past it.
  void read(XmlTokenizer& tokens, XlsxReadContext& context, model::Sheet& sheet, RowReadState& state);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One `row` element into the sheet; never fails.
void read_row(const XmlElement& row, XlsxReadContext& context, model::Sheet& sheet, RowReadState& state);
// The same straight from the part's tokens, `start` being the row's start tag, without building the
// element: true when the row was read through its end tag and stored; false, with nothing stored,
// for a row holding anything but cells of `v`, `f` and plain `is` children, which is then built
// and read by read_row. With `runs`, a row taken is followed by the run of rows after it.
bool read_row_tokens(XmlTokenizer& tokens, const XmlToken& start, XlsxReadContext& context, model::Sheet& sheet,
                     RowReadState& state, RowRuns* runs = nullptr);

// A page setup's paper that the paper table does not name, kept as the file gave it so that a save
// writes it back: "Paper code 70" (its code), "Custom 105mm x 148mm" (its own width and height).
inline constexpr std::string_view PAPER_CODE_PREFIX = "Paper code ";
inline constexpr std::string_view CUSTOM_PAPER_PREFIX = "Custom ";
// A length as a file's paper width or height gives it: digits with at most one point, then mm, cm,
// in, pt, pc or pi.
bool is_paper_measure(std::string_view text);

// "2024-03-01T12:00:00Z", "2024-03-01", "12:30" -> a date serial in the given date system.
std::optional<double> parse_iso_datetime(std::string_view text, bool date1904);

// Formula text from a file to a cell formula: converted to the engine's dialect and parsed once.
model::Formula formula_from_file_text(std::string_view text);

// ---- Protection hashes ---------------------------------------------------------------------------

// "workbook" + "algorithmName" -> "workbookAlgorithmName"; an empty prefix gives the base name.
std::string protection_attr_name(std::string_view prefix, std::string_view base);
// The password verifier stored in the element's attributes, if any.
std::optional<model::PasswordHash> read_password_hash(const XmlElement& element, std::string_view prefix);

// ---- The element groups with readers of their own ------------------------------------------------

// A `sqref` text: pieces split at white space, each a cell or a range; unreadable pieces skipped.
std::vector<core::RangeRef> read_range_list(std::string_view text);
// "greaterThan" -> Greater, ...; a missing or unknown operator gives Between.
model::CompareOp parse_compare_op(std::optional<std::string_view> text);
// A `cfvo` threshold of a colour scale, data bar or icon set.
model::CfValueKind read_cfvo(const XmlElement& cfvo);
// The colour a DrawingML fill-like element (`solidFill`, ...) holds.
std::optional<model::Color> read_drawing_color(const XmlElement& element);
// The next workbook-wide id of a table or drawing object; it stops growing at the largest value.
std::uint32_t take_object_id(XlsxReadContext& context);

// How many columns, from the first, the column records of a sheet give their records to: all of them
// unless a test lowers it (the columns past it then keep none). A fuzz target that reads each input
// twice and compares the records lowers it, as a record over the whole width is 16,384 of them.
std::uint32_t column_record_reach();
void set_column_record_reach(std::uint32_t columns);
void read_cols(const XmlElement& cols, XlsxReadContext& context, model::Sheet& sheet);
void read_sheet_protection(const XmlElement& element, XlsxReadContext& context, model::Sheet& sheet);
void read_protected_ranges(const XmlElement& element, model::Sheet& sheet);
std::optional<model::AutoFilter> read_auto_filter(const XmlElement& element, XlsxReadContext& context);
std::optional<model::Validation> read_data_validation(const XmlElement& element);
void read_conditional_formatting(const XmlElement& element, XlsxReadContext& context, model::Sheet& sheet);
// A `conditionalFormattings` element of the sheet's extension list.
void read_cf_extensions(const XmlElement& element, XlsxReadContext& context, model::Sheet& sheet);
// The parts named by `tableParts`; a part over its size limit ends the sheet's read.
core::Result<core::Unit, FileError> read_table_parts(const XmlElement& table_parts,
                                                     const std::vector<Relationship>& relationships,
                                                     XlsxReadContext& context, model::Sheet& sheet);
core::Result<core::Unit, FileError> read_notes(XlsxReadContext& context, std::string_view part, model::Sheet& sheet);
core::Result<core::Unit, FileError> read_threaded_comments(XlsxReadContext& context, std::string_view part,
                                                           model::Sheet& sheet);
// A legacy (VML) drawing: which notes are shown, and a notice for the form controls kept only there.
void read_legacy_drawing(XlsxReadContext& context, std::string_view part, model::Sheet& sheet);
// The chart parts of a sheet's drawings read ahead (read_drawing.cpp).
class SheetChartsAhead;
// Starts reading ahead the chart parts of the sheet part's drawings while the sheet's own part is
// read; none when they are fewer than two. The package must outlive what this gives.
std::shared_ptr<SheetChartsAhead> start_sheet_charts_ahead(const Package& package, std::string_view sheet_part);
// The drawing part into the sheet's charts, images and shapes; its error ends the sheet's read.
// `ahead`: the sheet's chart parts read ahead, if any.
core::Result<core::Unit, FileError> read_drawing(XlsxReadContext& context, std::string_view part, model::Sheet& sheet,
                                                 SheetChartsAhead* ahead = nullptr);

}  // namespace quorvel::xlsx
