// The parts a worksheet links for its tables, notes and threaded comments, and the VML drawing
// that says which notes are shown.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"
#include "model/cell_store.hpp"

namespace quorvel::xlsx {

namespace {

bool tables_comments_attr_true(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(true);
}

// Nullopt covers both a missing `ref` and one that does not parse as a single cell. The comment
// readers skip such an entry and go on.
std::optional<core::CellRef> single_cell_attr(const XmlElement& e) {
  const auto ref = xml_attr(e, "ref");
  if (!ref) return std::nullopt;
  return core::parse_cell_ref(*ref);
}

// The comparison is case-sensitive. An empty or unknown name gives None, so the caller can pass a
// missing attribute as empty text.
model::TotalsFunction totals_function(std::string_view text) {
  static constexpr std::pair<std::string_view, model::TotalsFunction> NAMES[] = {
      {"average", model::TotalsFunction::Average},
      {"count", model::TotalsFunction::Count},
      {"countNums", model::TotalsFunction::CountNums},
      {"max", model::TotalsFunction::Max},
      {"min", model::TotalsFunction::Min},
      {"sum", model::TotalsFunction::Sum},
      {"stdDev", model::TotalsFunction::StdDev},
      {"var", model::TotalsFunction::Var},
      {"custom", model::TotalsFunction::Custom}};
  for (const auto& [name, f] : NAMES) {
    if (name == text) return f;
  }
  return model::TotalsFunction::None;
}

model::TableColumn read_table_column(const XmlElement& e) {
  model::TableColumn c;
  // The name is unescaped here, so keep_header_texts later compares plain text with the header
  // cell.
  c.name = unescape_ooxml_text(std::string(xml_attr(e, "name").value_or("")));
  c.totals = totals_function(xml_attr(e, "totalsRowFunction").value_or(""));
  // `totals_label` has two uses: for a custom function it holds the totals formula, otherwise the
  // plain label. Code that reads it must look at `totals` first. With Custom, a totalsRowLabel in
  // the file is not read.
  if (c.totals == model::TotalsFunction::Custom) {
    if (const XmlElement* f = xml_child(e, "totalsRowFormula")) c.totals_label = formula_from_ooxml(f->text);
  } else if (const auto label = xml_attr(e, "totalsRowLabel")) {
    c.totals_label = std::string(*label);
  }
  if (const XmlElement* f = xml_child(e, "calculatedColumnFormula")) c.formula = formula_from_ooxml(f->text);
  if (const auto u = xml_attr(e, "uniqueName")) c.unique_name = std::string(*u);
  if (const XmlElement* x = xml_child(e, "xmlColumnPr")) {
    const auto map_id = xml_attr_u32(*x, "mapId");
    const auto xpath = xml_attr(*x, "xpath");
    // A mapping needs both its map id and its path, and with either missing the column has none.
    // The data type falls back to "string".
    if (map_id && xpath) {
      c.xml =
          model::XmlColumnPr{*map_id, std::string(*xpath), std::string(xml_attr(*x, "xmlDataType").value_or("string")),
                             tables_comments_attr_true(*x, "denormalized")};
    }
  }
  return c;
}

// Without a valid range there is no table: nullopt is returned before an object id is taken or a
// name recorded.
std::optional<model::Table> read_table(const XmlElement& root, XlsxReadContext& context) {
  const auto ref = xml_attr(root, "ref");
  const auto range = ref ? core::parse_a1(*ref) : std::nullopt;
  if (!range) return std::nullopt;
  model::Table t;
  t.range = *range;
  t.name = std::string(xml_attr(root, "displayName").value_or(xml_attr(root, "name").value_or("Table")));
  // The header row is there unless the count is given as 0, so a missing attribute means a header.
  // The totals row below works the other way and needs a count other than 0.
  t.header_row = xml_attr_u32(root, "headerRowCount") != std::optional<std::uint32_t>(0);
  const auto totals = xml_attr_u32(root, "totalsRowCount");
  t.totals_row = totals && *totals != 0;
  if (const XmlElement* cols = xml_child(root, "tableColumns")) {
    for (const XmlElement& c : cols->children) {
      if (c.name == "tableColumn") t.columns.push_back(read_table_column(c));
    }
  }
  if (const XmlElement* info = xml_child(root, "tableStyleInfo")) {
    t.style = std::string(xml_attr(*info, "name").value_or(""));
    t.banded_rows = tables_comments_attr_true(*info, "showRowStripes");
    t.banded_cols = tables_comments_attr_true(*info, "showColumnStripes");
    t.first_col = tables_comments_attr_true(*info, "showFirstColumn");
    t.last_col = tables_comments_attr_true(*info, "showLastColumn");
  } else {
    // A table without style info has neither a style nor stripes, so the defaults of the model
    // have to be cleared here.
    t.style.clear();
    t.banded_rows = t.banded_cols = t.first_col = t.last_col = false;
  }
  t.filter_button = false;
  if (const XmlElement* filter = xml_child(root, "autoFilter")) {
    // The presence of autoFilter alone turns the buttons on. The criteria are added if they can be
    // read.
    t.filter_button = true;
    if (auto f = read_auto_filter(*filter, context)) t.filter = std::move(f->criteria);
  }
  if (xml_attr(root, "tableType") == std::optional<std::string_view>("xml")) {
    t.table_type = "xml";
    t.connection_id = xml_attr_u32(root, "connectionId");
  }
  // The table gets a fresh id from the context instead of its number in the file. That number
  // serves below as a key to the table's name, and if two tables share it, the first one keeps the
  // entry.
  t.id = take_object_id(context);
  if (const auto file_id = xml_attr_u32(root, "id")) context.table_names_by_file_id.emplace(*file_id, t.name);
  return t;
}

// A decimal number of a VML `Row` or `Column` element: blanks around, an optional "+", digits only.
std::optional<std::uint32_t> vml_number(std::string_view text) {
  text = core::trim_white_space(text);
  const auto v = unsigned_decimal(text);
  // Checked before the cast: 4294967295 is the largest number accepted, and 4294967296 would
  // otherwise wrap to 0.
  if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

// The object types of VML form controls (buttons, check boxes, lists, ...).
bool is_form_control(std::string_view type) {
  for (std::string_view t : {"Button", "Checkbox", "Radio", "Drop", "List", "Spin", "Scroll", "Label", "GBox",
                             "Edit", "Dialog"}) {
    if (type == t) return true;
  }
  return false;
}

// Searches the tree for shapes at any level, since they may sit inside groups. It marks notes
// already in `sheet.comments` as visible and adds none, so the notes must have been read before.
// `controls` is set to true on a find and never reset.
void visit_vml_shapes(const XmlElement& element, std::size_t depth, model::Sheet& sheet, bool& controls) {
  // Bounds the recursion, so deep nesting cannot exhaust the stack.
  if (depth >= XML_MAX_DEPTH) return;
  for (const XmlElement& child : element.children) {
    if (child.name != "shape") {
      visit_vml_shapes(child, depth + 1, sheet, controls);
      continue;
    }
    const XmlElement* data = xml_child(child, "ClientData");
    if (data == nullptr) continue;
    const auto type = xml_attr(*data, "ObjectType");
    // Tested before the note checks, so that controls are also found on a sheet without comments.
    if (type && is_form_control(*type)) controls = true;
    if (type != std::optional<std::string_view>("Note") || sheet.comments.empty()) continue;
    if (xml_child(*data, "Visible") == nullptr) continue;
    const XmlElement* row = xml_child(*data, "Row");
    const XmlElement* col = xml_child(*data, "Column");
    if (row == nullptr || col == nullptr) continue;
    const auto r = vml_number(row->text);
    const auto c = vml_number(col->text);
    if (!r || !c) continue;
    // Row and Column are used as they stand, with no shift by one: 2 and 1 give CellRef{2, 1}.
    const core::CellRef cell{*r, *c};
    const auto found = sheet.comments.find(cell);
    // A threaded comment does not take its visibility from the drawing.
    if (found == sheet.comments.end() || found->second.threaded) continue;
    sheet.comments.lookup_mut(cell)->visible = true;
  }
}

// A column whose header cell shows another text than the name the table part gives it (some writers
// name every column Column1, Column2 … whatever the cells say) takes the text shown: the user sees it
// and the formulas of the book name it, and the writer puts the column names into the header cells.
// A header that holds no text (a number, say, which a header cell never holds as the writer writes it),
// or a text another column already has, keeps the part's name.
void keep_header_texts(model::Table& table, const model::Sheet& sheet) {
  // Without a header row the first row of the range is data, and its texts must not become column
  // names.
  if (!table.header_row) return;
  const std::uint32_t row = table.range.start.row;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    // Added in 64 bits, so a start column near the 32-bit limit cannot wrap round. The check below
    // stops at the range's last column when the part lists more columns than the range is wide.
    const std::uint64_t col = std::uint64_t(table.range.start.col) + i;
    if (col > table.range.end.col) break;
    const model::Cell* header = model::get_cell(sheet.cells, row, static_cast<std::uint32_t>(col));
    if (header == nullptr || header->formula || !header->value.is_text()) continue;
    const std::string shown = core::value_to_display_text(header->value);
    if (core::trim_white_space(shown).empty() || shown == table.columns[i].name) continue;
    // Names are compared without regard to ASCII case, and earlier renames count: with the header
    // cells "Total" and "total" over Column1 and Column2, the first column becomes "Total" and the
    // second stays Column2.
    const bool taken = std::any_of(table.columns.begin(), table.columns.end(), [&](const model::TableColumn& c) {
      return core::equals_ascii_nocase(c.name, shown);
    });
    if (!taken) table.columns[i].name = shown;
  }
}

}  // namespace

// Returns the current id and moves the counter on. At the largest 32-bit value the counter stays
// put instead of wrapping to 0.
std::uint32_t take_object_id(XlsxReadContext& context) {
  const std::uint32_t id = context.next_object_id;
  if (context.next_object_id != std::numeric_limits<std::uint32_t>::max()) ++context.next_object_id;
  return id;
}

// Reads the linked tables in the order the sheet lists them. The sheet's cells must be loaded by
// then, because the column names are compared with the header cells.
core::Result<core::Unit, FileError> read_table_parts(const XmlElement& table_parts,
                                                     const std::vector<Relationship>& relationships,
                                                     XlsxReadContext& context, model::Sheet& sheet) {
  for (const XmlElement& part : table_parts.children) {
    if (part.name != "tablePart") continue;
    const auto id = xml_attr(part, "id");
    if (!id) continue;
    const Relationship* rel = nullptr;
    for (const Relationship& r : relationships) {
      if (r.id == *id) {
        rel = &r;
        break;
      }
    }
    // A part id without a matching relationship skips that table alone.
    if (rel == nullptr) continue;
    auto root = warn_missing_part(context, rel->target);
    // An error ends the reading of the sheet's tables. A result without a root is no error, and
    // the loop goes on with the next table.
    if (!root) return core::Err{std::move(root.error())};
    if (!*root) continue;
    if (auto table = read_table(**root, context)) {
      keep_header_texts(*table, sheet);
      // A table's filter is the one filter of its range: the sheet's, which the filter commands,
      // slicers and the writer work on.
      if (!table->filter.empty() && !sheet.autofilter && table->header_row) {
        // The totals row is left out of the filtered area: rows 0 to 10 become 0 to 9. The
        // comparison keeps a one-row table from ending above its start. Once the sheet has a
        // filter, the criteria of later tables stay with those tables.
        core::RangeRef area = table->range;
        if (table->totals_row && area.end.row > area.start.row) --area.end.row;
        sheet.autofilter = model::AutoFilter{area, std::move(table->filter)};
        // A moved-from object need not be empty, so it is cleared explicitly; the criteria then
        // live in the sheet alone.
        table->filter.clear();
      }
      sheet.tables.push_back(std::move(*table));
    }
  }
  return core::Unit{};
}

// Reads the author list first, since notes refer to it by position, and then adds the notes to the
// comments the sheet already has.
core::Result<core::Unit, FileError> read_notes(XlsxReadContext& context, std::string_view part, model::Sheet& sheet) {
  auto root = warn_missing_part(context, part);
  if (!root) return core::Err{std::move(root.error())};
  if (!*root) return core::Unit{};
  std::vector<std::string> authors;
  if (const XmlElement* list = xml_child(**root, "authors")) {
    for (const XmlElement& a : list->children) {
      if (a.name == "author") authors.push_back(a.text);
    }
  }
  const XmlElement* list = xml_child(**root, "commentList");
  if (list == nullptr) return core::Unit{};
  // Gathered in a map of their own and given to the sheet at once, however the file orders them.
  std::map<core::CellRef, model::Comment> notes = sheet.comments.to_map();
  for (const XmlElement& c : list->children) {
    if (c.name != "comment") continue;
    const auto cell = single_cell_attr(c);
    if (!cell) continue;
    model::Comment note;
    if (const auto author = xml_attr_u32(c, "authorId"); author && *author < authors.size())
      note.author = authors[*author];
    if (const XmlElement* text = xml_child(c, "text")) note.text = string_item_text(*text);
    // Drops the author's name when it opens the text: with author "Ann", "Ann:\nCheck" becomes
    // "Check". The length test comes first because the character after the name is read here.
    if (!note.author.empty() && note.text.size() > note.author.size() && note.text.starts_with(note.author) &&
        note.text[note.author.size()] == ':') {
      note.text.erase(0, note.author.size() + 1);
      if (!note.text.empty() && note.text.front() == '\n') note.text.erase(0, 1);
    }
    // If two notes name the same cell, the later one is kept.
    notes.insert_or_assign(*cell, std::move(note));
  }
  sheet.comments = model::RunMap<core::CellRef, model::Comment>(notes);
  return core::Unit{};
}

// Works in two passes: the first creates the threads and sets replies aside, the second attaches
// the replies. A thread replaces a comment already held for its cell, such as a note read earlier.
core::Result<core::Unit, FileError> read_threaded_comments(XlsxReadContext& context, std::string_view part,
                                                           model::Sheet& sheet) {
  auto root = warn_missing_part(context, part);
  if (!root) return core::Err{std::move(root.error())};
  if (!*root) return core::Unit{};
  std::map<std::string, core::CellRef> cells_by_id;
  // (parent id, author, text, date-time)
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> replies;
  std::map<core::CellRef, model::Comment> threads = sheet.comments.to_map();
  for (const XmlElement& e : (*root)->children) {
    if (e.name != "threadedComment") continue;
    const auto cell = single_cell_attr(e);
    if (!cell) continue;
    std::string author;
    if (const auto person = xml_attr(e, "personId")) {
      // An unknown person id leaves the author empty, and the comment is still kept.
      if (const auto it = context.persons.find(std::string(*person)); it != context.persons.end()) author = it->second;
    }
    const XmlElement* text_element = xml_child(e, "text");
    std::string text = text_element != nullptr ? text_element->text : std::string();
    std::string date(xml_attr(e, "dT").value_or(""));
    // Replies wait until all threads are known, because a reply may come before its parent in the
    // file.
    if (const auto parent = xml_attr(e, "parentId")) {
      replies.emplace_back(std::string(*parent), std::move(author), std::move(text), std::move(date));
      continue;
    }
    const auto id = xml_attr(e, "id");
    // A thread without an id is skipped.
    if (!id) continue;
    cells_by_id.insert_or_assign(std::string(*id), *cell);
    model::Comment comment;
    comment.author = std::move(author);
    comment.text = std::move(text);
    comment.threaded = true;
    comment.resolved = tables_comments_attr_true(e, "done");
    if (!date.empty()) comment.dates.push_back(std::move(date));
    threads.insert_or_assign(*cell, std::move(comment));
  }
  for (auto& [parent, author, text, date] : replies) {
    const auto at = cells_by_id.find(parent);
    // A reply whose parent is not among the threads read is dropped. That includes a reply to
    // another reply, as replies are not recorded in `cells_by_id`.
    if (at == cells_by_id.end()) continue;
    const auto found = threads.find(at->second);
    if (found == threads.end()) continue;
    model::Comment& comment = found->second;
    if (!date.empty()) {
      // `dates[0]` belongs to the thread and `dates[n + 1]` to reply n. Missing dates are filled
      // with empty strings to keep that order: if the thread has no date and its first reply has
      // one, the list grows to one empty entry and the reply's date lands at index 1.
      comment.dates.resize(std::max(comment.dates.size(), comment.replies.size() + 1));
      comment.dates.push_back(std::move(date));
    }
    comment.replies.emplace_back(std::move(author), std::move(text));
  }
  sheet.comments = model::RunMap<core::CellRef, model::Comment>(threads);
  return core::Unit{};
}

// What a legacy drawing holds besides notes, found in its text: many producers write VML that is no
// well-formed XML (bare <br> tags in a text box), which the tree reader refuses.
struct VmlObjects {
  bool controls = false, text_boxes = false;
};
// Scans for each ObjectType attribute and sorts its value into one of the two kinds. Types in
// neither group, such as "Note", are passed over.
VmlObjects vml_objects_in_text(std::string_view text) {
  VmlObjects found;
  constexpr std::string_view KEY = "ObjectType=";
  for (std::size_t at = text.find(KEY); at != std::string_view::npos; at = text.find(KEY, at + KEY.size())) {
    std::size_t start = at + KEY.size();
    // A value without quotes is passed over and the search goes on.
    if (start >= text.size() || (text[start] != '"' && text[start] != '\'')) continue;
    const char quote = text[start++];
    const std::size_t end = text.find(quote, start);
    // Without a closing quote the value has no end, so the scan stops with what it has found so
    // far.
    if (end == std::string_view::npos) break;
    const std::string_view type = text.substr(start, end - start);
    if (is_form_control(type)) found.controls = true;
    else if (type == "Text" || type == "Rect" || type == "Shape") found.text_boxes = true;
  }
  return found;
}

// Reads the same part twice: as a tree for the visible notes, and as text for the kinds of object
// it holds. It returns no error, so a drawing that cannot be read does not stop the load. It must
// run after the notes are read.
void read_legacy_drawing(XlsxReadContext& context, std::string_view part, model::Sheet& sheet) {
  bool controls = false;
  auto root = read_xml_part(context.package, part);
  if (root && *root) visit_vml_shapes(**root, 0, sheet, controls);
  VmlObjects objects;
  if (auto bytes = read_part(context.package, part); bytes && *bytes) objects = vml_objects_in_text(**bytes);
  // Either way of reading may find the controls, and both together still give a single warning for
  // the sheet.
  if (controls || objects.controls) {
    push_warning(context.warnings,
                 "sheet \"" + sheet.name + "\": form controls (buttons, check boxes\u2026) were not loaded");
  }
  if (objects.text_boxes)
    push_warning(context.warnings, "sheet \"" + sheet.name + "\": text boxes and shapes of the legacy drawing were not loaded");
}

}  // namespace quorvel::xlsx
