// The BIFF8 worksheet reader.

#include "xlsx/xls/sheet.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/xls/styles.hpp"

namespace quorvel::xlsx {

namespace {

// The record types of a sheet substream this reader acts on, by their names in the format.
enum class BiffSheetRecord : std::uint16_t {
  Formula = 0x0006,  // FORMULA
  // EOF and BOF are handled in run, which tracks nesting with them; they do not reach record.
  Eof = 0x000A,  // EOF
  CalcCount = 0x000C,  // CALCCOUNT
  CalcMode = 0x000D,  // CALCMODE
  Delta = 0x0010,  // DELTA
  Iteration = 0x0011,  // ITERATION
  Note = 0x001C,  // NOTE
  ColInfo = 0x007D,  // COLINFO
  WsBool = 0x0081,  // WSBOOL
  SxView = 0x00B0,  // SXVIEW
  MulRk = 0x00BD,  // MULRK
  MulBlank = 0x00BE,  // MULBLANK
  MergeCells = 0x00E5,  // MERGECELLS
  MsoDrawing = 0x00EC,  // MSODRAWING
  LabelSst = 0x00FD,  // LABELSST
  CondFmt = 0x01B0,  // CONDFMT
  DVal = 0x01B2,  // DVAL
  HLink = 0x01B8,  // HLINK
  Blank = 0x0201,  // BLANK
  Number = 0x0203,  // NUMBER
  Label = 0x0204,  // LABEL
  BoolErr = 0x0205,  // BOOLERR
  String = 0x0207,  // STRING
  Row = 0x0208,  // ROW
  Array = 0x0221,  // ARRAY
  DefaultRowHeight = 0x0225,  // DEFAULTROWHEIGHT
  Table = 0x0236,  // TABLE
  Window2 = 0x023E,  // WINDOW2
  Rk = 0x027E,  // RK
  ShrFmla = 0x04BC,  // SHRFMLA
  Bof = 0x0809,  // BOF
  CondFmt12 = 0x0879,  // CF12
};

constexpr std::string_view XLS_COMMENTS_NOTICE = "Cell comments in .xls files are not imported yet.";
constexpr std::string_view XLS_PIVOTS_NOTICE = "PivotTables in .xls files are not imported yet; their values were kept.";
constexpr std::string_view XLS_DRAWINGS_NOTICE = "Pictures, charts and shapes in .xls files are not imported yet.";
constexpr std::string_view XLS_MISSING_STRING_NOTICE = "Some cells refer to missing shared strings and were left empty.";
constexpr std::string_view XLS_COND_FORMAT_NOTICE = "Conditional formatting in .xls files is not imported yet.";
constexpr std::string_view XLS_VALIDATION_NOTICE = "Data validation in .xls files is not imported yet.";
constexpr std::string_view XLS_HYPERLINKS_NOTICE = "Hyperlinks in .xls files are not imported yet.";
constexpr std::string_view XLS_DATA_TABLES_NOTICE = "What-if data tables are not supported; their values were kept.";

// Infinities and NaN become the Num error. Negative zero equals 0 here and is stored as plain
// zero.
core::Value xls_number(double v) {
  if (!std::isfinite(v)) return core::Value::error(core::ErrorKind::Num);
  if (v == 0) return core::Value::number(0);
  return core::Value::number(v);
}

// Twentieths of a point to pixels at 4/3 pixel per point, with the top bit masked off as it is not
// part of the height. 300 gives 15 points, so 20 pixels; anything above 409.5 points is held at
// 546 pixels.
float xls_point_height(std::uint16_t twips) {
  const double h = double(twips & 0x7FFF) / 20.0;
  if (h == 0) return 0.0f;
  return float(std::min(h, 409.5) * 4.0 / 3.0);
}

// What a record gives the sheet's loop: nothing (read on), or the sheet's end, a skip or an error. A
// failed read of a field converts from its error, so the steps pass it on as it is.
class RecordStep {
 public:
  RecordStep() = default;
  RecordStep(std::nullopt_t) {}                                  // NOLINT(google-explicit-constructor)
  RecordStep(XlsSheetResult end) : end_(std::move(end)) {}       // NOLINT(google-explicit-constructor)
  RecordStep(core::Err<FileError> failed) : end_(std::move(failed.error)) {}  // NOLINT
  // True means stop, whether for a skip, an error or a finished sheet; it does not mean the record
  // was read well. operator* may be used only after this gives true.
  explicit operator bool() const { return end_.has_value(); }
  XlsSheetResult& operator*() { return *end_; }

 private:
  std::optional<XlsSheetResult> end_;
};

// Reads one sheet substream in a single pass, then settles the formulas that lean on another cell.
// run checks the opening BOF and hands each record of the outer level to record, which fills the
// sheet, the calculation settings and the formula tables in builder_. finish then joins the
// waiting cells with those tables. The reader keeps references to its arguments, so they must
// outlive it, and run moves the sheet out, so it serves for one call.
class XlsSheetReader {
 public:
  XlsSheetReader(std::string_view stream, const BoundSheet& bound, const XlsGlobals& globals,
                 const std::vector<std::uint32_t>& xf_styles, XlsLimits& limits, ImportWarnings& warnings)
      : stream_{stream, bound.position}, bound_(bound), limits_(limits), warnings_(warnings) {
    builder_.globals = &globals;
    builder_.xf_styles = &xf_styles;
    // The builder and limits_ share one limits object, so what either of them counts adds to the
    // same totals.
    builder_.limits = &limits;
  }

  XlsSheetResult run();

 private:
  // None to go on; a FileError ends the import; Skip ends the sheet.
  RecordStep record(const BiffRecord& record);
  RecordStep store(std::uint16_t row, std::uint16_t col, std::uint16_t xf, core::Value value) {
    auto stored = store_xls_value(builder_, limits_, row, col, xf, std::move(value));
    if (!stored) return XlsSheetResult(std::move(stored.error()));
    return std::nullopt;
  }
  RecordStep formula_record(RecordCursor& cursor);
  RecordStep row_record(RecordCursor& cursor);
  RecordStep colinfo_record(RecordCursor& cursor);
  RecordStep merge_record(RecordCursor& cursor);
  void finish();
  // Each fixed notice is pushed once per sheet, so records that repeat it cost no search of the list.
  void notice(std::string_view text) {
    for (const std::string_view seen : noticed_) {
      // Compares addresses, not characters. This works because the callers pass the constants
      // above; a text built on the fly could be pushed twice.
      if (seen.data() == text.data()) return;
    }
    noticed_.push_back(text);
    push_warning_str(warnings_, text);
  }

  std::vector<std::string_view> noticed_;
  BiffStream stream_;
  const BoundSheet& bound_;
  XlsLimits& limits_;
  ImportWarnings& warnings_;
  XlsSheetBuilder builder_;
};

XlsSheetResult XlsSheetReader::run() {
  // A position equal to the size is refused too, since no record could start there.
  if (bound_.position >= stream_.bytes.size()) {
    return xls_error_string("sheet '" + bound_.name + "' points outside the Workbook stream");
  }
  auto first = read_biff_record(stream_);
  if (!first) return std::move(first.error());
  if (!first->has_value()) return xls_error("missing sheet substream");
  if ((*first)->record_type != std::uint16_t(BiffSheetRecord::Bof)) return xls_error("a substream does not start with a BOF record");
  {
    RecordCursor cursor(**first);
    auto version = cursor.read_u16();
    if (!version) return std::move(version.error());
    auto type = cursor.read_u16();
    if (!type) return std::move(type.error());
    // Both fields must match. Any other pair skips the sheet without an error, so the import can
    // go on.
    if (*version != 0x0600 || *type != 0x0010) return XlsSheetSkip{};
  }
  builder_.sheet = model::new_sheet(bound_.name);
  BiffRecord rec;
  for (;;) {
    auto next = read_biff_record_into(stream_, rec);
    if (!next) return std::move(next.error());
    // A stream that stops without a closing EOF is accepted, and the sheet read so far is kept.
    if (!*next) break;
    // Counted before any filtering, so nested and ignored records use up the limit as well.
    auto counted = count_xls_record(limits_);
    if (!counted) return std::move(counted.error());
    if (rec.record_type == std::uint16_t(BiffSheetRecord::Bof)) {
      // A substream nested in the sheet, such as an embedded chart. The sheet's own BOF was read
      // before the loop and is not counted here, so depth has to start at 1 for the sheet's EOF to
      // bring it to 0. A nested BOF makes it 2, and records are passed over until the matching
      // EOF.
      ++builder_.depth;
      continue;
    }
    if (rec.record_type == std::uint16_t(BiffSheetRecord::Eof)) {
      if (--builder_.depth == 0) break;
      continue;
    }
    if (builder_.depth > 1) continue;
    // A skip or an error leaves at once: finish does not run and the partly built sheet is
    // dropped.
    if (auto done = record(rec)) return std::move(*done);
  }
  finish();
  // finish returns nothing, so a failure met while it stores formulas is picked up here.
  if (builder_.failure) return std::move(*builder_.failure);
  return XlsSheetRead{std::move(builder_.sheet), builder_.calc};
}

// Each case reads its fields in the order they lie in the body, so reordering two reads swaps
// their values. Bytes a case leaves unread are ignored, and types without a case change nothing
// but the waiting text result.
RecordStep XlsSheetReader::record(const BiffRecord& rec) {
  RecordCursor cursor(rec);
  const std::uint16_t type = rec.record_type;
  if (type == std::uint16_t(BiffSheetRecord::WsBool)) {
    // The piece list has at least the record's own body, but that body may be empty, hence the
    // test before reading its first byte.
    if (!rec.pieces.front().empty() && (std::uint8_t(rec.pieces.front()[0]) & 0x10) != 0) {
      return XlsSheetResult(XlsSheetSkip{});
    }
  }
  // A STRING record gives the text result of the formula before it; only the records that may stand
  // between the two keep that formula waiting for it.
  const auto kind = BiffSheetRecord(type);
  if (kind != BiffSheetRecord::String && kind != BiffSheetRecord::Array && kind != BiffSheetRecord::Table &&
      kind != BiffSheetRecord::ShrFmla) {
    // After FORMULA, NUMBER, STRING the text finds nothing waiting and is ignored. A FORMULA
    // record also clears the wait of the one before it, then may set its own.
    builder_.pending_string.reset();
  }
  switch (BiffSheetRecord(type)) {
    case BiffSheetRecord::Formula:
      return formula_record(cursor);
    case BiffSheetRecord::CalcCount: {
      QUORVEL_STEP(count, cursor.read_u16());
      // Kept within 1 to 32,767: a stored 0 becomes 1 and 40,000 becomes 32,767.
      builder_.calc.max_iterations = *count == 0 ? 1 : std::min<std::uint32_t>(*count, 32'767);
      break;
    }
    case BiffSheetRecord::CalcMode: {
      QUORVEL_STEP(mode, cursor.read_u16());
      builder_.calc.mode = *mode == 0 ? model::CalcMode::Manual
                           : *mode == 0xFFFF ? model::CalcMode::AutomaticExceptTables
                                             : model::CalcMode::Automatic;
      break;
    }
    case BiffSheetRecord::Delta: {
      QUORVEL_STEP(delta, cursor.read_f64());
      // The sign is dropped, and a value that is not finite leaves the setting as it was.
      if (std::isfinite(*delta)) builder_.calc.max_change = std::fabs(*delta);
      break;
    }
    case BiffSheetRecord::Iteration: {
      QUORVEL_STEP(flag, cursor.read_u16());
      builder_.calc.iterative = *flag == 1;
      break;
    }
    case BiffSheetRecord::Note:
      notice(XLS_COMMENTS_NOTICE);
      break;
    case BiffSheetRecord::ColInfo:
      return colinfo_record(cursor);
    case BiffSheetRecord::SxView:
      notice(XLS_PIVOTS_NOTICE);
      break;
    case BiffSheetRecord::MulRk: {
      QUORVEL_STEP(row, cursor.read_u16());
      QUORVEL_STEP(first, cursor.read_u16());
      const std::uint64_t remaining = cursor.remaining_bytes();
      // Six bytes per cell plus a closing two-byte field make 8 the least that holds one cell.
      if (remaining < 8) break;
      // The number of cells comes from the record's length, and the closing field is left unread.
      // With 20 bytes remaining, (20 - 2) / 6 gives 3 cells.
      const std::uint64_t n = (remaining - 2) / 6;
      for (std::uint64_t i = 0; i < n; ++i) {
        QUORVEL_STEP(xf, cursor.read_u16());
        QUORVEL_STEP(rk, cursor.read_u32());
        // Added in 64 bits and then capped: in 16 bits, column 65,535 plus 1 would wrap round to
        // column 0.
        const auto col = std::uint16_t(std::min<std::uint64_t>(*first + i, 65'535));
        if (auto done = store(*row, col, *xf, decode_rk_value(*rk))) return done;
      }
      break;
    }
    case BiffSheetRecord::MulBlank: {
      QUORVEL_STEP(row, cursor.read_u16());
      QUORVEL_STEP(first, cursor.read_u16());
      const std::uint64_t remaining = cursor.remaining_bytes();
      if (remaining < 2) break;
      // The same layout with only a two-byte format per cell: 10 bytes remaining give 4 cells.
      const std::uint64_t n = (remaining - 2) / 2;
      for (std::uint64_t i = 0; i < n; ++i) {
        QUORVEL_STEP(xf, cursor.read_u16());
        const auto col = std::uint16_t(std::min<std::uint64_t>(*first + i, 65'535));
        // An empty value is still stored, because the record is there to give the cell its format.
        if (auto done = store(*row, col, *xf, core::Value())) return done;
      }
      break;
    }
    case BiffSheetRecord::MergeCells:
      return merge_record(cursor);
    case BiffSheetRecord::MsoDrawing:
      notice(XLS_DRAWINGS_NOTICE);
      break;
    case BiffSheetRecord::LabelSst: {
      QUORVEL_STEP(row, cursor.read_u16());
      QUORVEL_STEP(col, cursor.read_u16());
      QUORVEL_STEP(xf, cursor.read_u16());
      QUORVEL_STEP(index, cursor.read_u32());
      const auto& strings = builder_.globals->shared_strings;
      if (*index >= strings.size()) {
        // The cell gets neither a value nor its format from this record; reading goes on.
        notice(XLS_MISSING_STRING_NOTICE);
        break;
      }
      return store(*row, *col, *xf, core::Value::text(strings[*index]));
    }
    case BiffSheetRecord::CondFmt:
    case BiffSheetRecord::CondFmt12:
      notice(XLS_COND_FORMAT_NOTICE);
      break;
    case BiffSheetRecord::DVal:
      notice(XLS_VALIDATION_NOTICE);
      break;
    case BiffSheetRecord::HLink:
      notice(XLS_HYPERLINKS_NOTICE);
      break;
    case BiffSheetRecord::Blank: {
      QUORVEL_STEP(row, cursor.read_u16());
      QUORVEL_STEP(col, cursor.read_u16());
      QUORVEL_STEP(xf, cursor.read_u16());
      return store(*row, *col, *xf, core::Value());
    }
    case BiffSheetRecord::Number: {
      QUORVEL_STEP(row, cursor.read_u16());
      QUORVEL_STEP(col, cursor.read_u16());
      QUORVEL_STEP(xf, cursor.read_u16());
      QUORVEL_STEP(v, cursor.read_f64());
      return store(*row, *col, *xf, xls_number(*v));
    }
    case BiffSheetRecord::Label: {
      QUORVEL_STEP(row, cursor.read_u16());
      QUORVEL_STEP(col, cursor.read_u16());
      QUORVEL_STEP(xf, cursor.read_u16());
      QUORVEL_STEP(text, cursor.read_unicode_string());
      // Charged by UTF-8 size before the cell is stored, so text over the limit ends the import
      // first.
      QUORVEL_STEP(charged, charge_xls_text(limits_, text->size()));
      return store(*row, *col, *xf, core::text_value_owned(std::move(*text)));
    }
    case BiffSheetRecord::BoolErr: {
      QUORVEL_STEP(row, cursor.read_u16());
      QUORVEL_STEP(col, cursor.read_u16());
      QUORVEL_STEP(xf, cursor.read_u16());
      QUORVEL_STEP(v, cursor.read_u8());
      QUORVEL_STEP(is_error, cursor.read_u8());
      // The value byte comes before the flag that says how to read it, so both are read before
      // choosing.
      return store(*row, *col, *xf,
                   *is_error == 0 ? core::Value::boolean(*v != 0) : core::Value::error(biff_error_kind(*v)));
    }
    case BiffSheetRecord::String: {
      if (!builder_.pending_string) break;
      // Copied because the reset on the next line destroys the original. Resetting before the read
      // means a second STRING in a row cannot overwrite the result.
      const XlsPendingString pending = *builder_.pending_string;
      builder_.pending_string.reset();
      QUORVEL_STEP(text, cursor.read_unicode_string());
      QUORVEL_STEP(charged, charge_xls_text(limits_, text->size()));
      core::Value value = core::text_value_owned(std::move(*text));
      // Replaces only the value, so the formula and style set by the FORMULA record stay. The
      // lambda copies value, which leaves it whole for the fallback below.
      const bool found = model::cell_mut(builder_.sheet.cells, pending.row, pending.col,
                                         [&](model::Cell& cell) { cell.value = value; });
      if (!found) {
        model::store_set_cell(builder_.sheet.cells, pending.row, pending.col,
                              model::Cell{std::move(value), nullptr, pending.style});
      }
      break;
    }
    case BiffSheetRecord::Row:
      return row_record(cursor);
    case BiffSheetRecord::Array: {
      QUORVEL_STEP(first_row, cursor.read_u16());
      QUORVEL_STEP(last_row, cursor.read_u16());
      QUORVEL_STEP(first_col, cursor.read_u8());
      QUORVEL_STEP(last_col, cursor.read_u8());
      QUORVEL_STEP(skipped, cursor.skip_bytes(6));
      QUORVEL_STEP(bytes, cursor.read_formula_bytes());
      // With no FORMULA record before it, there is no cell to file the formula under, so it is
      // dropped.
      if (!builder_.last_formula_cell) break;
      // A last row or column below the first is raised to it, so the range does not end before it
      // starts: rows 5 to 3 become 5 to 5.
      XlsArrayRange range{*first_row, *first_col, std::max(*first_row, *last_row),
                          std::uint32_t(std::max(*first_col, *last_col))};
      // Filed under the last formula cell, not the corner of the range. finish looks it up by the
      // master position that the waiting cells carry.
      builder_.array_formulas[*builder_.last_formula_cell] = {range, std::move(*bytes)};
      break;
    }
    case BiffSheetRecord::DefaultRowHeight: {
      QUORVEL_STEP(options, cursor.read_u16());
      QUORVEL_STEP(height, cursor.read_u16());
      if ((*options & 0x02) != 0 || *height == 0) break;
      // The same conversion as xls_point_height without the mask. row_record compares against this
      // value as it reads, so it counts only for ROW records that come later.
      builder_.sheet.default_row_height = float(std::min(double(*height) / 20.0, 409.5) * 4.0 / 3.0);
      break;
    }
    case BiffSheetRecord::Table:
      notice(XLS_DATA_TABLES_NOTICE);
      break;
    case BiffSheetRecord::Window2: {
      // A shorter record leaves the view settings as they were.
      if (cursor.remaining_bytes() < 10) break;
      QUORVEL_STEP(options, cursor.read_u16());
      const std::uint8_t low = std::uint8_t(*options & 0xFF);
      builder_.sheet.show_formulas = (low & 0x01) != 0;
      builder_.sheet.show_gridlines = (low & 0x02) != 0;
      builder_.sheet.show_headings = (low & 0x04) != 0;
      builder_.sheet.show_zeros = (low & 0x10) != 0;
      builder_.sheet.right_to_left = (low & 0x40) != 0;
      break;
    }
    case BiffSheetRecord::Rk: {
      QUORVEL_STEP(row, cursor.read_u16());
      QUORVEL_STEP(col, cursor.read_u16());
      QUORVEL_STEP(xf, cursor.read_u16());
      QUORVEL_STEP(rk, cursor.read_u32());
      return store(*row, *col, *xf, decode_rk_value(*rk));
    }
    case BiffSheetRecord::ShrFmla: {
      // The leading 8 bytes are not needed: each cell that uses the formula names its master
      // itself, and finish goes by that.
      QUORVEL_STEP(skipped, cursor.skip_bytes(8));
      QUORVEL_STEP(bytes, cursor.read_formula_bytes());
      if (!builder_.last_formula_cell) break;
      builder_.shared_formulas[*builder_.last_formula_cell] = std::move(*bytes);
      break;
    }
    default:
      break;
  }
  return std::nullopt;
}

// Stores the saved result first and the formula second, so a cell whose formula cannot be decoded
// still shows its last value. Formulas that only point to a master cell are put off until finish.
RecordStep XlsSheetReader::formula_record(RecordCursor& cursor) {
  QUORVEL_STEP(row, cursor.read_u16());
  QUORVEL_STEP(col, cursor.read_u16());
  QUORVEL_STEP(xf, cursor.read_u16());
  std::uint8_t result[8];
  for (std::uint8_t& b : result) {
    QUORVEL_STEP(byte, cursor.read_u8());
    b = *byte;
  }
  QUORVEL_STEP(flags, cursor.read_u16());
  QUORVEL_STEP(skipped, cursor.skip_bytes(4));
  QUORVEL_STEP(bytes, cursor.read_formula_bytes());
  core::Value value;
  bool string_result = false;
  // Two closing 0xFF bytes would make the double a NaN, so this mark cannot collide with a finite
  // number. Otherwise the 8 bytes are the number itself.
  if (result[6] != 0xFF || result[7] != 0xFF) {
    double v = 0;
    std::memcpy(&v, result, sizeof v);  // little-endian host
    value = xls_number(v);
  } else {
    // Byte 0 tells the kind and byte 2 holds the boolean or error code. Kinds not listed leave the
    // value empty.
    switch (result[0]) {
      // The text itself follows in a STRING record. Kind 3 is empty text and waits for none.
      case 0: string_result = true; break;
      case 1: value = core::Value::boolean(result[2] != 0); break;
      case 2: value = core::Value::error(biff_error_kind(result[2])); break;
      case 3: value = core::text_value(""); break;
      default: break;
    }
  }
  // Only the column needs a test, as a 16-bit row cannot pass 65,535. The cell is counted for the
  // warning in finish and leaves nothing else behind.
  if (*col > 255) {
    ++builder_.outside;
    return std::nullopt;
  }
  auto counted = count_xls_cell(limits_);
  if (!counted) return XlsSheetResult(std::move(counted.error()));
  const std::uint32_t style = builder_.style_of(*xf);
  model::store_set_cell(builder_.sheet.cells, *row, *col, model::Cell{std::move(value), nullptr, style});
  builder_.last_formula_cell = XlsCellKey{*row, *col};
  // Carries the style too, so the STRING case can build the cell if it is not in the store.
  if (string_result) builder_.pending_string = XlsPendingString{*row, *col, style};
  const std::string& rgce = bytes->rgce;
  // Five bytes led by 0x01 hold only the master's row and column: 01 0A 00 02 00 means row 10,
  // column 2. The ARRAY or SHRFMLA record with the real tokens comes after the FORMULA record, so
  // the cell has to wait.
  if (rgce.size() == 5 && std::uint8_t(rgce[0]) == 0x01) {
    const auto u16_at = [&](std::size_t i) {
      return std::uint32_t(std::uint8_t(rgce[i]) | (std::uint32_t(std::uint8_t(rgce[i + 1])) << 8));
    };
    builder_.exp_cells.push_back(XlsExpCell{*row, *col, u16_at(1), u16_at(3)});
  } else {
    store_xls_formula(builder_, *row, *col, *bytes, BiffFormulaKind::CellFormula, std::nullopt);
    // A formula that merely does not decode leaves failure unset and the saved value in place; a
    // set failure ends the import.
    if (builder_.failure) return XlsSheetResult(std::move(*builder_.failure));
  }
  return std::nullopt;
}

RecordStep XlsSheetReader::row_record(RecordCursor& cursor) {
  QUORVEL_STEP(row, cursor.read_u16());
  QUORVEL_STEP(skip1, cursor.skip_bytes(4));
  QUORVEL_STEP(height, cursor.read_u16());
  QUORVEL_STEP(skip2, cursor.skip_bytes(4));
  QUORVEL_STEP(options, cursor.read_u32());
  model::LineInfo line;
  line.hidden = (*options & 0x20) != 0;
  line.custom = (*options & 0x40) != 0;
  line.outline = std::uint8_t(*options & 0x07);
  line.collapsed = (*options & 0x10) != 0;
  const float px = xls_point_height(*height);
  // A height within half a pixel of the default is not recorded unless flagged custom. With a
  // default of 20 pixels, 301 twips give about 20.07 and leave size unset.
  if (line.custom || std::fabs(px - builder_.sheet.default_row_height) > 0.5f) line.size = px;
  if ((*options & 0x80) != 0) {
    // The format number sits in the low 12 bits of the upper half and counts only when bit 0x80 is
    // set: 0x00150080 gives format 21.
    const std::uint32_t style = builder_.style_of(std::uint16_t((*options >> 16) & 0x0FFF));
    if (style != 0) line.style = style;
  }
  // A row with nothing special adds no entry, which keeps the map small; a later record for the
  // same row replaces an earlier one.
  if (!(line == model::LineInfo{})) builder_.sheet.rows.insert_or_assign(*row, line);
  return std::nullopt;
}

RecordStep XlsSheetReader::colinfo_record(RecordCursor& cursor) {
  QUORVEL_STEP(first, cursor.read_u16());
  QUORVEL_STEP(last_raw, cursor.read_u16());
  QUORVEL_STEP(width, cursor.read_u16());
  QUORVEL_STEP(xf, cursor.read_u16());
  QUORVEL_STEP(options, cursor.read_u16());
  // Capped to the last column of the grid, so 250 to 256 becomes 250 to 255. The next test then
  // drops reversed ranges and those that start past column 255.
  const std::uint16_t last = std::min<std::uint16_t>(*last_raw, 255);
  if (*first > last) return std::nullopt;
  const double w = double(*width) / 256.0;
  // Widths are in 1/256 of a character, at 7 pixels a character, and are cut to whole pixels.
  // 2,340 gives (2,340 + 18) / 256 * 7 = 64.48, so 64 pixels. Widths above 255 characters are
  // capped.
  const float px = w == 0 ? 0.0f : float(std::trunc(((std::min(w, 255.0) * 256.0 + 18.0) / 256.0) * 7.0));
  model::LineInfo line;
  if ((*options & 0x02) != 0 || px != builder_.sheet.default_col_width) line.size = px;
  line.hidden = (*options & 0x01) != 0;
  line.outline = std::uint8_t((*options >> 8) & 0x07);
  line.collapsed = (*options & 0x1000) != 0;
  const std::uint32_t style = builder_.style_of(*xf);
  if (style != 0) line.style = style;
  // Checked once before the loop, so a range of plain columns costs no entries.
  if (line == model::LineInfo{}) return std::nullopt;
  for (std::uint32_t c = *first; c <= last; ++c) builder_.sheet.cols.insert_or_assign(c, line);
  return std::nullopt;
}

RecordStep XlsSheetReader::merge_record(RecordCursor& cursor) {
  QUORVEL_STEP(count, cursor.read_u16());
  // Bounded by the 8-byte ranges the record really holds: a count of 10 with 24 bytes left reads 3
  // and raises no error.
  const std::uint64_t n = std::min<std::uint64_t>(cursor.remaining_bytes() / 8, *count);
  for (std::uint64_t i = 0; i < n; ++i) {
    QUORVEL_STEP(r1, cursor.read_u16());
    QUORVEL_STEP(r2, cursor.read_u16());
    QUORVEL_STEP(c1, cursor.read_u16());
    QUORVEL_STEP(c2, cursor.read_u16());
    // Reversed ranges and those past column 255 are dropped without a warning.
    if (*r2 < *r1 || *c2 < *c1 || *c2 > 255) continue;
    if (builder_.sheet.merges.size() >= XLS_MAX_MERGES) {
      return XlsSheetResult(xls_too_large("XLS: too many merged ranges"));
    }
    // One cell on its own merges nothing.
    if (*r1 == *r2 && *c1 == *c2) continue;
    builder_.sheet.merges.push_back(core::RangeRef{core::CellRef{*r1, *c1}, core::CellRef{*r2, *c2}});
  }
  return std::nullopt;
}

// Must run after the last record, because formula tables fill up after the cells that need them.
// The first loop stores the formulas, the second empties the other cells of array ranges, and the
// warnings come last.
void XlsSheetReader::finish() {
  std::set<XlsCellKey> undecodable;
  for (const XlsExpCell& exp : builder_.exp_cells) {
    const XlsCellKey master{exp.master_row, exp.master_col};
    if (auto a = builder_.array_formulas.find(master); a != builder_.array_formulas.end()) {
      // Only the master carries an array formula, together with its range; the other cells are
      // dealt with in the second loop.
      if (exp.row == exp.master_row && exp.col == exp.master_col) {
        store_xls_formula(builder_, exp.row, exp.col, a->second.second, BiffFormulaKind::CellFormula, a->second.first);
      }
    } else if (auto s = builder_.shared_formulas.find(master); s != builder_.shared_formulas.end()) {
      // A shared formula whose tokens do not decode fails alike for every cell: decoded once.
      if (undecodable.count(master) != 0) continue;
      // Decoded again for each cell with that cell's own position, since relative references
      // differ from cell to cell.
      if (!store_xls_formula(builder_, exp.row, exp.col, s->second, BiffFormulaKind::SharedFormula, std::nullopt)) {
        undecodable.insert(master);
      }
    } else {
      // The cell keeps the saved result that formula_record stored.
      builder_.add_reason("a shared formula that is missing from the file");
    }
  }
  // A separate loop because it looks for the array range on the master cell, which is there only
  // once the first loop has stored the formula.
  for (const XlsExpCell& exp : builder_.exp_cells) {
    if (exp.row == exp.master_row && exp.col == exp.master_col) continue;
    const model::Cell* master = model::get_cell(builder_.sheet.cells, exp.master_row, exp.master_col);
    // Cells of shared formulas leave here, as their master has no array range. So do cells whose
    // array formula could not be stored, which keep their saved values.
    if (master == nullptr || !master->formula || !master->formula->array) continue;
    const core::RangeRef& range = *master->formula->array;
    // A cell that names the master but lies outside its range is not part of the array and keeps
    // its value.
    if (exp.row < range.start.row || exp.row > range.end.row || exp.col < range.start.col || exp.col > range.end.col) {
      continue;
    }
    // Read before the cell is replaced, so the emptied cell keeps the look it had.
    const std::uint32_t style = model::effective_style_id(builder_.sheet, exp.row, exp.col);
    model::store_set_cell(builder_.sheet.cells, exp.row, exp.col, model::Cell{core::Value(), nullptr, style});
  }
  if (builder_.outside > 0) {
    push_warning(warnings_, std::to_string(builder_.outside) + " cells outside the grid were skipped.");
  }
  for (const std::string& reason : builder_.formula_reasons) {
    push_warning(warnings_, "Some formulas use " + reason + "; their saved results were kept as values.");
  }
}


}  // namespace

// Unpacks a number held in 32 bits, with the two low bits as flags. 0x134B has both set: the upper
// 30 bits are the integer 1234, and dividing by 100 gives 12.34.
core::Value decode_rk_value(std::uint32_t rk) {
  double v = 0;
  if ((rk & 0x02) != 0) {
    // Shifted as a signed number, so negative integers keep their sign.
    v = double(std::int32_t(rk) >> 2);
  } else {
    // Without the integer flag these are the top 30 bits of a double whose other 34 bits are zero:
    // 0x3FF00000 gives 1.0.
    const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  if ((rk & 0x01) != 0) v /= 100.0;
  return xls_number(v);
}

// Gives the sheet that was read, a skip, or the error that ends the import. Each call builds a new
// reader, so only limits and warnings carry over from sheet to sheet.
XlsSheetResult read_xls_sheet(std::string_view stream, const BoundSheet& bound, const XlsGlobals& globals,
                              const std::vector<std::uint32_t>& xf_styles, XlsLimits& limits,
                              ImportWarnings& warnings) {
  return XlsSheetReader(stream, bound, globals, xf_styles, limits, warnings).run();
}

}  // namespace quorvel::xlsx
