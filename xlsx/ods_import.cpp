// ODS import: the package, the manifest, the streaming walk of content.xml and the geometry of
// tables, rows and repeated or spanned cells under the import's limits.

#include "xlsx/ods_import.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "model/cell_store.hpp"
#include "xlsx/other_formats.hpp"
#include "xlsx/package.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

// Elements and attributes are recognised by these URIs, not by the prefix a document happens to
// bind to them.
constexpr std::string_view OFFICE_URI = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr std::string_view TABLE_URI = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view TEXT_URI = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr std::string_view MANIFEST_URI = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
constexpr std::string_view CALCEXT_URI = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

constexpr std::string_view DATA_ONLY_NOTICE =
    "ODS data-only import: formulas become their saved results and will not recalculate. Source formatting, "
    "charts, images and other features are not imported. Save a new .xlsx file; ODS saving is not supported.";
// Pushed for each renamed table, but the notice list drops equal texts, so the user sees it once.
constexpr std::string_view RENAMED_NOTICE =
    "Some ODS sheet names were shortened or renamed to valid, unique XLSX sheet names.";
constexpr std::string_view LIMIT_MESSAGE =
    "ODS expands beyond the import limit (1 million cells, 100000 merges or 64 MiB of text)";

// The prefix lands inside the user-facing sentence: file_error_text gives "the file contains
// invalid XML: ODS: incomplete ODS document".
FileError xml_fault(std::string_view message) { return FileError{FileError::Xml, "ODS: " + std::string(message)}; }
FileError invalid(std::string_view message) { return FileError{FileError::Invalid, std::string(message)}; }
FileError too_large(std::string_view message) { return FileError{FileError::TooLarge, std::string(message)}; }

// Sums and products stop at UINT64_MAX instead of wrapping, so a huge repeat count still compares
// as over the limit rather than as a small number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // The test for zero guards the division; the division finds an overflow before the
  // multiplication can wrap.
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// Accepts "xmlns" and "xmlns:table" but not "xmlnsx". The size is tested before name[5] is read,
// so a name of exactly five bytes is not read past its end.
bool is_namespace_declaration(std::string_view name) {
  return name.substr(0, 5) == "xmlns" && (name.size() == 5 || name[5] == ':');
}

// The flag tells an unprefixed name from one with an empty prefix such as ":a", since prefix is
// empty in both cases. The views borrow from the name that was split.
struct QName {
  std::string_view prefix;
  std::string_view local;
  bool prefixed = false;
};

// Splits at the first colon: "table:name" gives "table" and "name", while "a:b:c" gives "a" and
// "b:c".
QName split_qname(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return QName{{}, name, false};
  return QName{name.substr(0, colon), name.substr(colon + 1), true};
}

bool is_white_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool all_white(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return is_white_byte(c); });
}

// The offset counts from the start of the text handed to the walk.
FileError utf8_fault(std::size_t offset) {
  return xml_fault("cannot decode input using UTF-8: invalid byte at offset " + std::to_string(offset));
}

// The import's running totals, over every sheet.
struct Totals {
  std::uint64_t cells = 0;
  std::uint64_t merges = 0;
  // Counted once for each cell the text fills: a 10-byte text repeated over 500 cells adds 5,000.
  std::uint64_t text_bytes = 0;

  // Totals that exactly equal a limit still pass.
  bool over_limit() const {
    return cells > ODS_MAX_CELLS || merges > ODS_MAX_MERGES || text_bytes > ODS_MAX_TEXT_BYTES;
  }
};

// One cell element waiting for its row to end. It is held once with its repeat counts, so a cell
// repeated 5,000 times takes one entry here and is multiplied out in commit_row.
struct PendingCell {
  model::Cell cell;
  std::uint32_t first_col = 0;
  std::uint32_t columns_repeated = 1;
  std::uint32_t columns_spanned = 1;
  std::uint32_t rows_spanned = 1;
};

struct OpenRow {
  // Index of the row element in the stack, which is the stack size seen before the row is pushed.
  // When the stack shrinks back to this size, the row has ended.
  std::size_t position = 0;
  std::uint32_t rows_repeated = 1;
  // Zero-based column where the next cell goes; it reaches COL_COUNT when the row is full.
  std::uint32_t next_col = 0;
  std::vector<PendingCell> pending;
  Totals pending_totals;  // what the pending cells add if the row is not repeated
};

struct OpenElement {
  OdsElementKind kind;
  // A view of the name as written in the document, prefix included, so the text being read must
  // outlive the stack.
  std::string_view name;
  bool text_ok;  // paragraph text is taken directly inside this element
};

// Walks content.xml once without building a tree. A start tag opens its namespaces, is classified,
// passes start_rules and is pushed; an end tag is popped and goes to end_rules. The open table,
// row, cell and paragraph each remember the stack size at their start tag, and end_rules finishes
// the one whose remembered size the stack has returned to. Data moves from cell_ to the pending
// cells of row_, then to sheet_, then to workbook_.
class ContentWalk {
 public:
  explicit ContentWalk(std::string_view xml) : tokenizer_(xml), text_start_(xml.data()) {
    workbook_ = model::new_workbook();
    // The imported tables must be the only sheets, so those of the new workbook go; the rest of
    // it, such as its styles, stays in use.
    workbook_.sheets.clear();
    // Pushed before anything is read, so this notice comes ahead of those the walk adds.
    push_warning_str(warnings_, DATA_ONLY_NOTICE);
    stack_.reserve(32);
  }

  core::Result<OdsReadOutput, FileError> run();

 private:
  core::Result<core::Unit, FileError> on_start(const XmlToken& token, bool empty);
  core::Result<core::Unit, FileError> on_end(const XmlToken& token);
  core::Result<core::Unit, FileError> start_rules(OdsElementKind kind, const OdsElement& element);
  core::Result<core::Unit, FileError> end_rules();
  core::Result<core::Unit, FileError> on_text(std::string_view raw);
  core::Result<core::Unit, FileError> open_table(const OdsElement& element);
  core::Result<core::Unit, FileError> place_cell(model::Cell cell);
  core::Result<core::Unit, FileError> commit_row();

  // Being in a paragraph is not enough: the innermost open element must also pass text through,
  // which keeps the content of unknown elements inside a paragraph out of the cell.
  bool text_allowed() const {
    return cell_.state == OdsCell::State::InParagraph && !stack_.empty() && stack_.back().text_ok;
  }
  // Compares the whole path from the root, so an element of the right kind at another depth does
  // not match.
  bool stack_is(std::initializer_list<OdsElementKind> kinds) const {
    return stack_.size() == kinds.size() &&
           std::equal(kinds.begin(), kinds.end(), stack_.begin(),
                      [](OdsElementKind k, const OpenElement& e) { return k == e.kind; });
  }

  XmlTokenizer tokenizer_;
  // Base for turning a pointer into a token's content into the byte offset shown in error
  // messages.
  const char* text_start_;
  OdsNamespaceScope scope_;
  model::Workbook workbook_;
  ImportWarnings warnings_;
  std::vector<OpenElement> stack_;
  bool root_seen_ = false;
  bool spreadsheet_seen_ = false;
  // Set from a table's start tag to its end tag; table_position_ and next_row_ have meaning only
  // during that time.
  std::optional<model::Sheet> sheet_;
  std::size_t table_position_ = 0;
  // Zero-based first row not yet filled; a repeated row moves it on by its repeat count.
  std::uint32_t next_row_ = 0;
  std::optional<OpenRow> row_;
  // Its state tells whether a cell or a paragraph is open; the other members count only in the
  // matching state.
  OdsCell cell_;
  Totals totals_;
  OdsFormatStyles formats_;
};

core::Result<OdsReadOutput, FileError> ContentWalk::run() {
  for (;;) {
    const XmlToken token = tokenizer_.next();
    // Starts as success, so tokens that need no handling pass the check below the switch.
    core::Result<core::Unit, FileError> step = core::Unit{};
    switch (token.kind) {
      case XmlTokenKind::StartTag:
        step = on_start(token, false);
        break;
      case XmlTokenKind::EmptyTag:
        step = on_start(token, true);
        break;
      case XmlTokenKind::EndTag:
        step = on_end(token);
        break;
      case XmlTokenKind::Text:
        step = on_text(token.content);
        break;
      case XmlTokenKind::CData:
        // CDATA holds no references, so it skips the decoding done in on_text. Bad bytes end the
        // import even where the text would not be used.
        if (const std::size_t bad = core::utf8_invalid_offset(token.content); bad != std::string_view::npos) {
          return Err{utf8_fault(std::size_t(token.content.data() - text_start_) + bad)};
        }
        if (text_allowed()) step = append_ods_text(cell_, token.content);
        break;
      case XmlTokenKind::Comment:
      case XmlTokenKind::ProcessingInstruction:
        break;
      case XmlTokenKind::Doctype:
        return Err{xml_fault("DOCTYPE is not supported")};
      case XmlTokenKind::Error:
        return Err{xml_fault(tokenizer_.error() + " at offset " + std::to_string(token.offset))};
      case XmlTokenKind::End:
        // The end of input is a success only when a root was seen, each element was closed and a
        // spreadsheet element was found on the expected path.
        if (root_seen_ && stack_.empty() && spreadsheet_seen_) {
          if (workbook_.sheets.empty()) return Err{invalid("ODS contains no worksheets")};
          // Index 0 is valid here because an empty sheet list was refused just before.
          workbook_.active_sheet = 0;
          return OdsReadOutput{std::move(workbook_), std::move(warnings_)};
        }
        return Err{xml_fault("incomplete ODS document")};
    }
    if (!step) return Err{std::move(step.error())};
  }
}

core::Result<core::Unit, FileError> ContentWalk::on_start(const XmlToken& token, bool empty) {
  if (stack_.empty()) {
    // An empty root cannot contain a spreadsheet, so it is refused before its name is looked at.
    if (empty) return Err{xml_fault("expected office:document-content with a spreadsheet")};
    if (root_seen_) return Err{xml_fault("expected one office:document-content root")};
  } else if (stack_.size() >= ODS_MAX_DEPTH) {
    return Err{xml_fault("XML nested too deeply")};
  }
  // The index this element will have in the stack. The same number marks its namespace
  // declarations, so leave() can later undo exactly those.
  const std::size_t depth = stack_.size();
  // Must come before the classification: an element's own xmlns attributes already apply to its
  // own name.
  auto entered = scope_.enter(token.content, depth);
  if (!entered) return entered;
  const OdsElementKind kind = classify_ods_element(token.name, scope_);
  if (stack_.empty()) {
    if (kind != OdsElementKind::DocumentContent) return Err{xml_fault("expected one office:document-content root")};
    root_seen_ = true;
  }
  const OdsElement element{token.name, token.content, &scope_};
  // Runs before the push, so the rules see only the ancestors on the stack, and stack_.size() is
  // this element's own position.
  auto started = start_rules(kind, element);
  if (!started) return started;

  bool text_ok = false;
  if (cell_.state == OdsCell::State::InParagraph) {
    // The paragraph element itself takes text. Deeper elements do so only if their parent does and
    // they are a paragraph or inline element. In p > span > unknown > span, the first span passes
    // text on, while the unknown element and the span inside it do not.
    text_ok =
        depth == cell_.paragraph_position || (!stack_.empty() && stack_.back().text_ok &&
                                              (kind == OdsElementKind::Paragraph || kind == OdsElementKind::Inline));
  }
  stack_.push_back(OpenElement{kind, token.name, text_ok});
  // An empty tag brings no end token, so the closing steps run right here. An empty row element
  // thus still advances the row count, just like one with separate start and end tags.
  if (!empty) return core::Unit{};
  stack_.pop_back();
  scope_.leave(depth);
  return end_rules();
}

core::Result<core::Unit, FileError> ContentWalk::on_end(const XmlToken& token) {
  if (stack_.empty()) return Err{xml_fault("unexpected closing element")};
  // Compared as written, prefix included, as XML requires of matching tags.
  if (stack_.back().name != token.name) return Err{xml_fault("mismatched closing element " + std::string(token.name))};
  // The pop comes first: afterwards stack_.size() equals the closed element's position, the number
  // that both leave() and end_rules() compare with.
  stack_.pop_back();
  scope_.leave(stack_.size());
  return end_rules();
}

// Gives meaning only to elements at the place where they are expected. Others are still walked and
// checked as XML but change nothing, so unknown content does not stop an import.
core::Result<core::Unit, FileError> ContentWalk::start_rules(OdsElementKind kind, const OdsElement& element) {
  using K = OdsElementKind;
  switch (kind) {
    case K::Spreadsheet:
      if (stack_is({K::DocumentContent, K::Body})) {
        if (spreadsheet_seen_) return Err{xml_fault("multiple spreadsheets in one document")};
        spreadsheet_seen_ = true;
      }
      break;
    case K::Table:
      if (stack_is({K::DocumentContent, K::Body, K::Spreadsheet})) return open_table(element);
      break;
    case K::Row:
      // A row counts if only row groups lie between it and the open table. With the table at
      // position 3, a direct row sees a stack of 4 and an empty range; a row in a header group
      // sees 5 and a range holding just that group. A row of a table nested inside a cell fails
      // the test because the outer row and cell are in the range.
      if (sheet_ && stack_.size() > table_position_ &&
          std::all_of(stack_.begin() + std::ptrdiff_t(table_position_) + 1, stack_.end(),
                      [](const OpenElement& e) { return e.kind == K::RowGroup; })) {
        auto text = ods_attribute(element, OdsNamespace::Table, "number-rows-repeated");
        if (!text) return Err{std::move(text.error())};
        auto repeated =
            parse_ods_count(text->has_value() ? std::optional<std::string_view>(**text) : std::nullopt, ODS_MAX_COUNT);
        if (!repeated) return Err{std::move(repeated.error())};
        // Starts a fresh row at column 0 with no pending cells; the position and repeat count are
        // then filled in.
        row_.emplace();
        row_->position = stack_.size();
        row_->rows_repeated = *repeated;
      }
      break;
    case K::Cell:
    case K::CoveredCell:
      // Only a direct child of the row is a cell of the sheet: for a row at position 4 the stack
      // must hold 5 elements.
      if (row_ && stack_.size() == row_->position + 1) {
        auto cell = open_ods_cell(element, kind == K::CoveredCell);
        if (!cell) return Err{std::move(cell.error())};
        cell_ = std::move(*cell);
        // Set after the assignment, which replaces the whole of cell_ and would overwrite an
        // earlier value.
        cell_.position = stack_.size();
      }
      break;
    case K::Paragraph:
      // Takes only direct children of the cell. A paragraph inside an annotation sits one level
      // deeper, so its text does not enter the cell value.
      if (cell_.state == OdsCell::State::InCell && stack_.size() == cell_.position + 1) {
        return begin_ods_paragraph(cell_, stack_.size());
      }
      break;
    case K::Space:
    case K::Tab:
    case K::LineBreak:
      // These elements stand for white space, and they count only where ordinary text would be
      // taken.
      if (text_allowed()) return append_ods_spaces(cell_, kind, element);
      break;
    default:
      break;
  }
  return core::Unit{};
}

// Called after each pop, when length is the position of the element just closed. That element may
// be the paragraph, cell, row or table, or none of them, in which case nothing happens.
core::Result<core::Unit, FileError> ContentWalk::end_rules() {
  const std::size_t length = stack_.size();
  if (cell_.state == OdsCell::State::InParagraph && length == cell_.paragraph_position) {
    end_ods_paragraph(cell_);
  }
  if (cell_.state != OdsCell::State::NoCell && length == cell_.position) {
    model::Cell cell = finish_ods_cell(cell_, formats_, workbook_.styles.mut(), warnings_);
    // place_cell still reads the repeat counts, the spans and the covered flag from cell_, so
    // cell_ must keep them until this call is done.
    auto placed = place_cell(std::move(cell));
    if (!placed) return placed;
  }
  if (row_ && length == row_->position) {
    auto committed = commit_row();
    // commit_row works on row_, so it is cleared only afterwards, and on failure too.
    row_.reset();
    if (!committed) return committed;
  }
  if (sheet_ && length == table_position_) {
    // A sheet joins the workbook only when its table closes; the name checks in open_table
    // therefore compare against finished sheets.
    workbook_.sheets.push_back(model::share_sheet(std::move(*sheet_)));
    sheet_.reset();
  }
  return core::Unit{};
}

// Copies the stretches between references in one piece and decodes each reference on its own. For
// "a&amp;b" it appends "a", then "&", jumps from offset 1 to 6 and appends "b". References are
// checked even where the text is not taken, so a stray '&' anywhere in the document ends the
// import.
core::Result<core::Unit, FileError> ContentWalk::on_text(std::string_view raw) {
  if (const std::size_t bad = core::utf8_invalid_offset(raw); bad != std::string_view::npos) {
    return Err{utf8_fault(std::size_t(raw.data() - text_start_) + bad)};
  }
  if (stack_.empty()) {
    // Line breaks around the root element are normal; anything else there is an error.
    if (!all_white(raw)) return Err{xml_fault("text outside the document")};
    return core::Unit{};
  }
  const bool take = text_allowed();
  std::size_t i = 0;
  const std::size_t n = raw.size();
  while (i < n) {
    const void* amp = std::memchr(raw.data() + i, '&', n - i);
    const std::size_t j = amp ? std::size_t(static_cast<const char*>(amp) - raw.data()) : n;
    if (take && j > i) {
      auto r = append_ods_text(cell_, raw.substr(i, j - i));
      if (!r) return r;
    }
    if (j >= n) break;
    char32_t c = 0;
    const std::size_t len = match_xml_reference(raw.substr(j), c);
    if (len == 0) return Err{xml_fault("unescaped '&' in text")};
    // A non-zero length with c still 0 means the text has the form of a reference but yields no
    // usable character; the '#' tells a numeric reference from a named entity.
    if (c == 0) {
      if (raw[j + 1] == '#') return Err{xml_fault("invalid character reference")};
      return Err{xml_fault("unsupported XML entity")};
    }
    if (take) {
      std::string ch;
      core::append_utf8(ch, c);
      auto r = append_ods_text(cell_, ch);
      if (!r) return r;
    }
    i = j + len;
  }
  return core::Unit{};
}

core::Result<core::Unit, FileError> ContentWalk::open_table(const OdsElement& element) {
  if (workbook_.sheets.size() >= ODS_MAX_SHEETS) return Err{too_large("ODS contains more than 1024 sheets")};
  auto attr = ods_attribute(element, OdsNamespace::Table, "name");
  if (!attr) return Err{std::move(attr.error())};
  // A table without a name is treated as having an empty one, which unique_import_sheet_name turns
  // into a numbered "Sheet" name.
  const std::string original = attr->value_or(std::string());
  // Quotes around a name are removed, since a sheet name may not begin or end with an apostrophe:
  // 'Data' in quotes becomes Data.
  std::string_view trimmed = original;
  while (!trimmed.empty() && trimmed.front() == '\'') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == '\'') trimmed.remove_suffix(1);
  std::string name = unique_import_sheet_name(trimmed, workbook_.sheets, workbook_.sheets.size());
  // A result here means the name was refused; the workbook's next free default name then takes its
  // place, so an unusable name does not stop the import.
  if (model::validate_sheet_name(workbook_.sheets, name, std::nullopt)) {
    name = model::next_free_sheet_name(workbook_.sheets);
  }
  // Compared with the name as the file had it, so removed quotes and a missing name also bring the
  // notice.
  if (name != original) push_warning_str(warnings_, RENAMED_NOTICE);
  sheet_ = model::new_sheet(name);
  // Taken before the table is pushed, so it is the table's own index, which end_rules and the row
  // rule rely on.
  table_position_ = stack_.size();
  next_row_ = 0;
  return core::Unit{};
}

// Adds a finished cell to the open row and moves the column on by its repeat count. Nothing
// reaches the sheet and totals_ stays unchanged until commit_row.
core::Result<core::Unit, FileError> ContentWalk::place_cell(model::Cell cell) {
  if (!row_) return core::Unit{};
  const std::uint64_t c = row_->next_col;
  const std::uint64_t n = cell_.columns_repeated;
  // A covered cell lies under another cell's merge, so spans of its own are ignored; its value is
  // still kept.
  const std::uint32_t columns_spanned = cell_.covered ? 1 : cell_.columns_spanned;
  const std::uint32_t rows_spanned = cell_.covered ? 1 : cell_.rows_spanned;
  // An empty cell without a span only takes up columns and is not stored. The cap lets trailing
  // filler run past the last column, whereas a cell with a value or a span there is an error.
  if (cell.value.is_empty() && columns_spanned == 1 && rows_spanned == 1) {
    row_->next_col = std::uint32_t(std::min<std::uint64_t>(c + n, core::COL_COUNT));
    return core::Unit{};
  }
  if (c + n > core::COL_COUNT) return Err{too_large("ODS row exceeds worksheet width")};

  // The commit multiplies these by the rows repeated (at least 1); refusing here already keeps an
  // unrepeated row of huge texts from being held in memory before it ends.
  Totals& tally = row_->pending_totals;
  // For a 4-byte text repeated over 3 columns, the tally grows by 3 cells and 12 bytes.
  if (!cell.value.is_empty()) tally.cells = saturating_add(tally.cells, n);
  if (cell.value.is_text())
    tally.text_bytes = saturating_add(tally.text_bytes, saturating_mul(n, cell.value.as_text().size()));
  if (columns_spanned >= 2 || rows_spanned >= 2) tally.merges = saturating_add(tally.merges, n);
  // Adds the row so far to what earlier rows have used, as if this row occurred once; totals_
  // itself is left alone, as commit_row counts the cells again with the row repeats.
  const Totals projected{saturating_add(totals_.cells, tally.cells), saturating_add(totals_.merges, tally.merges),
                         saturating_add(totals_.text_bytes, tally.text_bytes)};
  if (projected.over_limit()) return Err{too_large(LIMIT_MESSAGE)};

  row_->pending.push_back(
      PendingCell{std::move(cell), std::uint32_t(c), std::uint32_t(n), columns_spanned, rows_spanned});
  row_->next_col = std::uint32_t(c + n);
  return core::Unit{};
}

// Writes the pending cells into the sheet once for each repeated row. For each cell the limits and
// bounds are checked first, so the loops never start on an oversized or out-of-range block.
core::Result<core::Unit, FileError> ContentWalk::commit_row() {
  // Held in 64 bits, so r + h cannot wrap although both come from 32-bit values.
  const std::uint64_t r = next_row_;
  const std::uint64_t h = row_->rows_repeated;
  if (r + h > core::ROW_COUNT) {
    // Blank filler rows may run past the bottom of the sheet. next_row_ then stays at ROW_COUNT,
    // so a later row with content is refused while further blank ones are still accepted.
    if (!row_->pending.empty()) return Err{too_large("ODS exceeds worksheet height")};
    next_row_ = core::ROW_COUNT;
    return core::Unit{};
  }
  for (const PendingCell& p : row_->pending) {
    const std::uint64_t c = p.first_col;
    const std::uint64_t n = p.columns_repeated;
    // Number of copies, columns times rows. place_cell holds back only cells with a value or a
    // span, so k always counts towards the cells, the merges or both, and the limit also bounds
    // the work of the loops below.
    const std::uint64_t k = n * h;
    const bool spanned = p.columns_spanned >= 2 || p.rows_spanned >= 2;
    if (!p.cell.value.is_empty()) totals_.cells = saturating_add(totals_.cells, k);
    if (p.cell.value.is_text()) {
      totals_.text_bytes = saturating_add(totals_.text_bytes, saturating_mul(k, p.cell.value.as_text().size()));
    }
    if (spanned) totals_.merges = saturating_add(totals_.merges, k);
    if (totals_.over_limit()) return Err{too_large(LIMIT_MESSAGE)};
    // The left test compares the last column index with the highest valid index, the right one a
    // count of rows with the row count. A cell in column 2 spanning 3 columns ends at 2 + 1 - 1 +
    // 2 = 4; one in row 0 spanning 3 rows needs 3 rows.
    if (c + n - 1 + (p.columns_spanned - 1) > core::MAX_COL || r + h - 1 + p.rows_spanned > core::ROW_COUNT) {
      return Err{too_large("ODS merged cell exceeds worksheet bounds")};
    }
    // Repeating along the direction of the span would overlap: two copies spanning two columns
    // from column 0 cover 0 to 1 and 1 to 2. Repeating across it is fine, as three copies that
    // each span two rows lie side by side.
    if ((n >= 2 && p.columns_spanned >= 2) || (h >= 2 && p.rows_spanned >= 2)) {
      return Err{invalid("repeated ODS cells have overlapping merges")};
    }
    // A spanned cell may be blank; then just its merge is recorded.
    const bool write = !model::is_blank_cell(p.cell);
    for (std::uint64_t row = r; row < r + h; ++row) {
      for (std::uint64_t col = c; col < c + n; ++col) {
        if (write) model::store_set_cell(sheet_->cells, std::uint32_t(row), std::uint32_t(col), p.cell);
        if (spanned) {
          // Both corners of a range belong to it, hence the minus one: a cell in row 4 spanning 2
          // rows ends in row 5.
          sheet_->merges.push_back(core::RangeRef{
              core::CellRef{std::uint32_t(row), std::uint32_t(col)},
              core::CellRef{std::uint32_t(row + p.rows_spanned - 1), std::uint32_t(col + p.columns_spanned - 1)}});
        }
      }
    }
  }
  next_row_ = std::uint32_t(r + h);
  return core::Unit{};
}

// The manifest's structure, and whether it lists an encrypted member.
class ManifestWalk {
 public:
  explicit ManifestWalk(std::string_view xml) : tokenizer_(xml) {}

  // Checks nesting, the root and the lack of encryption data, but does not compare the listed
  // entries with the package. Text, CDATA, comments and processing instructions are skipped.
  core::Result<core::Unit, FileError> run() {
    for (;;) {
      const XmlToken token = tokenizer_.next();
      switch (token.kind) {
        case XmlTokenKind::StartTag:
        case XmlTokenKind::EmptyTag: {
          const bool empty = token.kind == XmlTokenKind::EmptyTag;
          // names_.size() is this element's depth; the leave() calls below pass the same number,
          // which keeps declarations and elements in step.
          auto entered = scope_.enter(token.content, names_.size());
          if (!entered) return entered;
          const bool manifest_ns = scope_.element_namespace(token.name) == OdsNamespace::Manifest;
          const std::string_view local = ods_local_name(token.name);
          // Tested at any depth and before the tag is pushed, so a single encrypted entry is
          // enough to refuse the file.
          if (manifest_ns && local == "encryption-data") return Err{invalid("encrypted ODS files are not supported")};
          if (names_.empty()) {
            if (root_seen_ || !manifest_ns || local != "manifest") {
              return Err{xml_fault("expected one manifest:manifest root")};
            }
            root_seen_ = true;
          }
          // Empty tags never enter names_, so their declarations must be dropped at once or they
          // would leak to the following siblings.
          if (empty) {
            scope_.leave(names_.size());
            break;
          }
          if (names_.size() >= ODS_MAX_DEPTH) return Err{xml_fault("manifest nested too deeply")};
          names_.push_back(token.name);
          break;
        }
        case XmlTokenKind::EndTag:
          if (names_.empty()) return Err{xml_fault("unexpected manifest closing element")};
          if (names_.back() != token.name)
            return Err{xml_fault("mismatched closing element " + std::string(token.name))};
          names_.pop_back();
          scope_.leave(names_.size());
          break;
        case XmlTokenKind::Doctype:
          return Err{xml_fault("DOCTYPE is not supported")};
        case XmlTokenKind::Error:
          return Err{xml_fault(tokenizer_.error() + " at offset " + std::to_string(token.offset))};
        case XmlTokenKind::End:
          if (root_seen_ && names_.empty()) return core::Unit{};
          return Err{xml_fault("incomplete manifest")};
        default:
          break;
      }
    }
  }

 private:
  XmlTokenizer tokenizer_;
  OdsNamespaceScope scope_;
  std::vector<std::string_view> names_;
  bool root_seen_ = false;
};

// The first `limit` characters of UTF-8 text, as a byte length.
std::size_t prefix_of_characters(std::string_view text, std::size_t limit) {
  std::size_t pos = 0;
  // decode_utf8 advances pos past one character, so the cut never falls inside one: a limit of 1
  // on "éa" gives 2 bytes.
  for (std::size_t count = 0; count < limit && pos < text.size(); ++count) core::decode_utf8(text, pos);
  return pos;
}

}  // namespace

// ---- Namespaces and elements --------------------------------------------------------------------

OdsNamespace ods_namespace_of_uri(std::string_view uri) {
  // An empty xmlns value removes the default namespace, so it maps to None and not to Other.
  if (uri.empty()) return OdsNamespace::None;
  if (uri == OFFICE_URI) return OdsNamespace::Office;
  if (uri == TABLE_URI) return OdsNamespace::Table;
  if (uri == TEXT_URI) return OdsNamespace::Text;
  if (uri == MANIFEST_URI) return OdsNamespace::Manifest;
  if (uri == CALCEXT_URI) return OdsNamespace::Calcext;
  return OdsNamespace::Other;
}

// Records the declarations of one element at the given depth. Call it before looking up names of
// that element, and pair it with leave() using the same depth.
core::Result<core::Unit, FileError> OdsNamespaceScope::enter(std::string_view attribute_area, std::size_t depth) {
  XmlAttributeScanner scanner(attribute_area);
  XmlRawAttribute attr;
  std::string value;
  while (scanner.next(attr)) {
    if (attr.malformed) return Err{xml_fault("malformed attribute")};
    if (!is_namespace_declaration(attr.name)) continue;
    // The value is unescaped before the comparison, since a URI may be written with character
    // references.
    if (!unescape_xml_attr_value(attr.value, value)) return Err{xml_fault("malformed namespace declaration")};
    // "xmlns" gives the empty prefix, which stands for the default namespace; "xmlns:table" gives
    // "table", the part after the six leading bytes.
    std::string prefix(attr.name.size() == 5 ? std::string_view() : attr.name.substr(6));
    // Each prefix has its own stack of bindings with the innermost at the back, so an inner
    // declaration hides an outer one without losing it.
    bindings_[prefix].push_back(Binding{ods_namespace_of_uri(value), depth});
    declared_.emplace_back(depth, std::move(prefix));
  }
  return core::Unit{};
}

// Undoes the declarations made at this depth or deeper. They were appended as elements opened, so
// the deepest are at the back. If depth 0 and depth 2 both bind "t", leave(2) brings the outer
// binding back.
void OdsNamespaceScope::leave(std::size_t depth) {
  while (!declared_.empty() && declared_.back().first >= depth) {
    auto it = bindings_.find(declared_.back().second);
    if (it != bindings_.end()) {
      it->second.pop_back();
      if (it->second.empty()) bindings_.erase(it);
    }
    declared_.pop_back();
  }
}

OdsNamespace OdsNamespaceScope::lookup(std::string_view prefix, bool is_default) const {
  const auto it = bindings_.find(std::string(prefix));
  // No default namespace is legal and means None; an undeclared prefix gives Other, so its names
  // match nothing the import knows.
  if (it == bindings_.end() || it->second.empty()) return is_default ? OdsNamespace::None : OdsNamespace::Other;
  return it->second.back().ns;
}

OdsNamespace OdsNamespaceScope::element_namespace(std::string_view qualified_name) const {
  const QName q = split_qname(qualified_name);
  return lookup(q.prefix, !q.prefixed);
}

// Unlike elements, attributes without a prefix do not take the default namespace; that is the rule
// of XML namespaces.
OdsNamespace OdsNamespaceScope::attribute_namespace(std::string_view qualified_name) const {
  const QName q = split_qname(qualified_name);
  if (!q.prefixed) return OdsNamespace::None;
  return lookup(q.prefix, false);
}

std::string_view ods_local_name(std::string_view qualified_name) { return split_qname(qualified_name).local; }

// Goes by namespace and local name, so "t:table-row" is a row whenever "t" is bound to the table
// URI. Names it does not list become Other, which start_rules passes over.
OdsElementKind classify_ods_element(std::string_view qualified_name, const OdsNamespaceScope& scope) {
  using K = OdsElementKind;
  const std::string_view local = ods_local_name(qualified_name);
  switch (scope.element_namespace(qualified_name)) {
    case OdsNamespace::Office:
      if (local == "document-content") return K::DocumentContent;
      if (local == "body") return K::Body;
      if (local == "spreadsheet") return K::Spreadsheet;
      return K::Other;
    case OdsNamespace::Table:
      if (local == "table") return K::Table;
      if (local == "table-rows" || local == "table-row-group" || local == "table-header-rows") return K::RowGroup;
      if (local == "table-row") return K::Row;
      if (local == "table-cell") return K::Cell;
      if (local == "covered-table-cell") return K::CoveredCell;
      return K::Other;
    case OdsNamespace::Text:
      if (local == "p" || local == "h") return K::Paragraph;
      // Inline elements let their text flow into the paragraph. Ruby annotation text is not
      // listed, so only the base text reaches the cell.
      if (local == "a" || local == "span" || local == "ruby" || local == "ruby-base" || local == "meta" ||
          local == "meta-field") {
        return K::Inline;
      }
      if (local == "s") return K::Space;
      if (local == "tab") return K::Tab;
      if (local == "line-break") return K::LineBreak;
      return K::Other;
    default:
      return K::Other;
  }
}

// Returns an empty optional for a missing attribute, which differs from one that is present with
// an empty value. The scan runs to the end even after a match, so a malformed attribute further on
// is still reported.
core::Result<std::optional<std::string>, FileError> ods_attribute(const OdsElement& element, OdsNamespace ns,
                                                                  std::string_view local_name) {
  XmlAttributeScanner scanner(element.attribute_area);
  XmlRawAttribute attr;
  std::optional<std::string_view> raw;
  while (scanner.next(attr)) {
    if (attr.malformed) return Err{xml_fault("malformed attribute")};
    // Declarations must be skipped, because "xmlns:name" has the local name "name" and would look
    // like a candidate.
    if (is_namespace_declaration(attr.name) || ods_local_name(attr.name) != local_name) continue;
    const OdsNamespace attr_ns =
        element.scope != nullptr ? element.scope->attribute_namespace(attr.name) : OdsNamespace::Other;
    if (attr_ns == ns) raw = attr.value;
  }
  if (!raw) return std::optional<std::string>();
  std::string value;
  if (!unescape_xml_attr_value(*raw, value)) return Err{xml_fault("malformed attribute value")};
  // The limit applies to the unescaped value.
  if (value.size() > ODS_MAX_ATTRIBUTE) return Err{too_large("ODS attribute exceeds 1 MiB")};
  return std::optional<std::string>(std::move(value));
}

// An absent count means 1, and "+3" gives 3. An empty text, a lone "+" or a non-digit is invalid,
// while 0 or a number above max is reported as out of bounds.
core::Result<std::uint32_t, FileError> parse_ods_count(std::optional<std::string_view> text, std::uint32_t max) {
  if (!text) return std::uint32_t(1);
  std::string_view digits = *text;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return Err{invalid("invalid ODS repeat or span count")};
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return Err{invalid("invalid ODS repeat or span count")};
    value = value * 10 + std::uint64_t(c - '0');
    // Tested after each digit: value is below 2^32 before the next multiplication by 10, so a long
    // run of digits cannot overflow 64 bits.
    if (value > 0xFFFF'FFFFull) return Err{invalid("invalid ODS repeat or span count")};
  }
  if (value == 0 || value > max) return Err{too_large("ODS repeat or span exceeds worksheet bounds")};
  return std::uint32_t(value);
}

// ---- Walks and the package ----------------------------------------------------------------------

core::Result<core::Unit, FileError> check_ods_manifest(std::string_view xml) {
  std::string storage;
  return ManifestWalk(decode_xml_bytes(xml, storage)).run();
}

core::Result<OdsReadOutput, FileError> read_ods_content(std::string_view xml) {
  // Declared outside the walk so that it lives until run() returns: the decoded text may lie in
  // it, and the walk keeps views of that text.
  std::string storage;
  return ContentWalk(decode_xml_bytes(xml, storage)).run();
}

bool has_ods_mimetype(std::string_view bytes) { return is_ods_package(bytes); }

core::Result<OdsReadOutput, FileError> read_ods(std::string_view bytes) {
  auto package = open_package(bytes);
  if (!package) return Err{std::move(package.error())};
  return read_ods(std::move(*package));
}

core::Result<OdsReadOutput, FileError> read_ods(Package package) {
  // The mimetype is checked first, so another kind of ZIP package is refused before its parts are
  // read.
  if (!is_ods_package(package.archive())) return Err{invalid("missing or invalid ODS mimetype")};
  auto manifest = read_part(package, "META-INF/manifest.xml", PART_LIMIT);
  if (!manifest) return Err{std::move(manifest.error())};
  // A package without a manifest is accepted. When there is one, it is checked before content.xml
  // is read, so an encrypted file gets its own message and not a confusing XML error.
  if (manifest->has_value()) {
    auto checked = check_ods_manifest(**manifest);
    if (!checked) return Err{std::move(checked.error())};
  }
  auto content = read_part(package, "content.xml", PART_LIMIT);
  if (!content) return Err{std::move(content.error())};
  if (!content->has_value()) return Err{invalid("ODS content.xml is missing")};
  return read_ods_content(**content);
}

// Builds a name that differs from those in sheets. The count is the number of sheets so far and
// serves only the fallback name.
std::string unique_import_sheet_name(std::string_view proposed, const model::SheetList& sheets, std::size_t count) {
  std::string name;
  name.reserve(proposed.size());
  for (const char c : proposed) {
    if (c == '*' || c == '/' || c == ':' || c == '?' || c == '[' || c == '\\' || c == ']') continue;
    name.push_back(c);
  }
  // The cut counts characters, not bytes: 31 is the longest sheet name a workbook allows.
  name.resize(prefix_of_characters(name, 31));
  // A name with nothing but white space left is replaced: for the third table, count is 2 and the
  // result is "Sheet3".
  if (core::trim_white_space(name).empty()) name = "Sheet" + std::to_string(count + 1);
  if (!model::sheet_index(sheets, name)) return name;
  // 25 characters plus " (", a number of up to three digits and ")" make at most 31, so the suffix
  // fits the length limit.
  const std::string stem = name.substr(0, prefix_of_characters(name, 25)) + " (";
  std::vector<std::uint64_t> taken;
  for (const model::SharedSheet& sheet : sheets) {
    if (const auto n = model::numbered_name(sheet->name, stem, ")")) taken.push_back(*n);
  }
  // Numbering starts at 2: with "Data" taken the next one is "Data (2)", and with that taken too,
  // "Data (3)".
  return stem + std::to_string(model::first_free_number(taken, 2)) + ")";
}

}  // namespace quorvel::xlsx
