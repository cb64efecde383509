// The last elements of the worksheet part and the parts that hang from the sheet: the notes with
// their comments part, threaded comments and VML drawing; one part per table; and the extension
// list with flat data bars and sparklines.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "formula/printer.hpp"
#include "formula/token.hpp"
#include "model/drawing.hpp"
#include "model/sparkline.hpp"
#include "model/table.hpp"
#include "model/workbook.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/passthrough/write_back.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/writer.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

namespace {

using core::CellRef;

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// Letters and digits, Unicode ones included.
bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_ascii_digit(c);
  return formula::is_formula_ident_char(c);
}

// Last group of the ids built here. The mask keeps 48 bits, since a GUID's last group has room for
// 12 hex digits.
std::string hex12(std::uint64_t value) {
  std::string out;
  append_hex_upper(out, value & 0xFFFF'FFFF'FFFFull, 12);
  return out;
}

// A date-time as ISO 8601 with seconds, optionally followed by fractions and a zone.
bool is_comment_date(std::string_view date) {
  // 19 is the length of the pattern, so the lower bound keeps both date[i] below and substr(19)
  // within the text.
  if (date.size() < 19 || date.size() > 40) return false;
  static constexpr std::string_view pattern = "dddd-dd-ddTdd:dd:dd";
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = date[i];
    if (pattern[i] == 'd' ? !(c >= '0' && c <= '9') : c != pattern[i]) return false;
  }
  // The tail is checked by its characters alone, not by their order: "2024-03-05T10:20:30.50Z"
  // passes, as does a text that ends at the seconds.
  for (const char c : date.substr(19)) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ':' || c == 'Z')) return false;
  }
  return true;
}

// The id is the author's position in `persons`, so an author met again, on this sheet or a later
// one, gets the same id. Entries must therefore keep their places for the whole save. For a new
// author `k` is the old size, which is the place push_back then fills; it is taken first because
// push_back may invalidate `it`.
std::string person_id(std::vector<std::string>& persons, const std::string& author) {
  auto it = std::find(persons.begin(), persons.end(), author);
  std::size_t k = static_cast<std::size_t>(it - persons.begin());
  if (it == persons.end()) persons.push_back(author);
  return "{00000000-0000-4000-8002-" + hex12(k) + "}";
}

void append_cell(std::string& out, CellRef cell) { append_cell_a1(out, cell.row, cell.col); }

// The comments part, threaded comments and VML drawing of a sheet's notes; returns the id of the
// VML drawing's relationship.
std::string write_notes(const model::Sheet& sheet, std::size_t sheet_index, PackageParts& parts,
                        RelationshipList& rels, const KeptSheetContext& kept) {
  // One number serves the sheet's comments, threaded comments and VML parts, so the three names
  // share it and differ from those of other sheets with notes.
  const std::uint32_t c = ++parts.comment_count;
  std::string sheet_hex;
  // The sheet's index is the first group of the thread ids, which keeps them apart between sheets
  // while `counter` restarts at 1 on each.
  append_hex_upper(sheet_hex, sheet_index, 8);

  // Threaded ids, by comment in cell order (id 0 the comment's own).
  std::vector<std::vector<std::string>> ids;
  ids.reserve(sheet.comments.size());
  std::uint64_t counter = 0;
  bool any_threaded = false;
  for (const auto& [cell, comment] : sheet.comments) {
    std::vector<std::string> list;
    if (comment.threaded) {
      any_threaded = true;
      // The bound is inclusive: one id for the comment itself, then one per reply. A first thread
      // with two replies takes 1 to 3 and the next thread starts at 4.
      for (std::size_t i = 0; i <= comment.replies.size(); ++i) {
        list.push_back("{" + sheet_hex + "-0000-4000-8001-" + hex12(++counter) + "}");
      }
    }
    // A plain comment adds an empty list, so that ids[n] stays in step with the n-th comment in
    // the loops below.
    ids.push_back(std::move(list));
  }

  // Author keys in order of first appearance.
  std::vector<std::string> keys;
  std::vector<std::size_t> author_ids;
  std::size_t n = 0;
  for (const auto& [cell, comment] : sheet.comments) {
    // A threaded comment gets an author entry of its own, made from its root id, while plain notes
    // by the same author share one. front() is valid here because a threaded comment has at least
    // one id.
    const std::string key = comment.threaded ? "tc=" + ids[n].front() : comment.author;
    auto it = std::find(keys.begin(), keys.end(), key);
    // insert returns an iterator into the vector as it is after any reallocation, so the
    // subtraction on the next line holds for a new key too.
    if (it == keys.end()) it = keys.insert(keys.end(), key);
    author_ids.push_back(static_cast<std::size_t>(it - keys.begin()));
    ++n;
  }

  std::string text(XML_DECLARATION);
  text += "<comments xmlns=\"";
  text += ns::MAIN;
  text.push_back('"');
  // The xr prefix is declared when some comment will carry xr:uid, and listed as ignorable so that
  // a reader that doesn't know the namespace may skip the attribute.
  if (any_threaded) {
    text += " xmlns:mc=\"";
    text += ns::MC;
    text += "\" mc:Ignorable=\"xr\" xmlns:xr=\"";
    text += ns::XR;
    text.push_back('"');
  }
  text += "><authors>";
  for (const std::string& key : keys) {
    text += "<author>";
    append_escaped_xml_text(text, key);
    text += "</author>";
  }
  text += "</authors><commentList>";
  n = 0;
  for (const auto& [cell, comment] : sheet.comments) {
    text += "<comment ref=\"";
    append_cell(text, cell);
    text += "\" authorId=\"";
    append_u64(text, author_ids[n]);
    text.push_back('"');
    if (comment.threaded) {
      text += " shapeId=\"0\" xr:uid=\"";
      // The same id stands in the author entry after "tc=" and as the id of the thread's first
      // message, which ties this plain note to its thread.
      text += ids[n].front();
      text.push_back('"');
    }
    // The replies are folded into the note's text, one per line as "author: reply", so a reader
    // that shows plain notes alone still has the whole conversation.
    std::string body = comment.text;
    for (const auto& [author, reply] : comment.replies) {
      body += '\n';
      body += author;
      body += ": ";
      body += reply;
    }
    text += "><text><r>";
    write_t_element(text, body);
    text += "</r></text></comment>";
    ++n;
  }
  text += "</commentList></comments>";
  add_part(parts, "xl/comments" + std::to_string(c) + ".xml",
           "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml", std::move(text));

  if (any_threaded) {
    std::string t(XML_DECLARATION);
    t += "<ThreadedComments xmlns=\"";
    t += ns::TC;
    t += "\" xmlns:x=\"";
    t += ns::MAIN;
    t += "\">";
    n = 0;
    for (const auto& [cell, comment] : sheet.comments) {
      if (comment.threaded) {
        for (std::size_t i = 0; i <= comment.replies.size(); ++i) {
          // Index 0 is the comment itself and index i is reply i - 1, whose pair holds author and
          // text. `ids` and `dates` count the same way, with the comment's own entry first.
          const std::string& author = i == 0 ? comment.author : comment.replies[i - 1].first;
          const std::string& message = i == 0 ? comment.text : comment.replies[i - 1].second;
          t += "<threadedComment ref=\"";
          append_cell(t, cell);
          t.push_back('"');
          // `dates` may be shorter than the thread, and a text that isn't a date-time in the
          // expected form is left out instead of being written to the attribute.
          if (i < comment.dates.size() && is_comment_date(comment.dates[i])) append_attr(t, "dT", comment.dates[i]);
          t += " personId=\"";
          // This may add to the package's person list, so the persons part has to be written after
          // the sheets, or it would lack authors met here.
          t += person_id(parts.persons, author);
          t += "\" id=\"";
          t += ids[n][i];
          t.push_back('"');
          // Replies all point at the first message, not at the one before them. The resolved state
          // belongs to the thread and is written on that first message.
          if (i > 0) {
            t += " parentId=\"";
            t += ids[n].front();
            t.push_back('"');
          } else if (comment.resolved) {
            t += " done=\"1\"";
          }
          t += "><text>";
          append_escaped_xml_text(t, message);
          t += "</text></threadedComment>";
        }
      }
      // Counted for plain comments too, or the ids of later threads would be taken from the wrong
      // place.
      ++n;
    }
    t += "</ThreadedComments>";
    const std::string name = "threadedComment" + std::to_string(c) + ".xml";
    add_part(parts, "xl/threadedComments/" + name, "application/vnd.ms-excel.threadedcomments+xml", std::move(t));
    add_relationship_with_type(rels, ns::THREADED, "../threadedComments/" + name);
  }

  // The VML part is added below without an Override, so its content type comes from this extension
  // default. Repeating the call for another sheet changes nothing, as the first registration
  // stays.
  add_default_content_type(parts, "vml", "application/vnd.openxmlformats-officedocument.vmlDrawing");
  std::string v = "<xml xmlns:v=\"";
  v += ns::VML;
  v += "\" xmlns:o=\"";
  v += ns::OFFICE;
  v += "\" xmlns:x=\"";
  v += ns::EXCEL;
  v += "\"><o:shapelayout v:ext=\"edit\"><o:idmap v:ext=\"edit\" data=\"";
  // The drawing's number also names its block of shape ids, which are counted from c * 1024 below:
  // in drawing 2 the third note is _x0000_s2051.
  append_u64(v, c);
  v += "\"/></o:shapelayout><v:shapetype id=\"_x0000_t202\" coordsize=\"21600,21600\" o:spt=\"202\" "
       "path=\"m,l,21600r21600,l21600,xe\"><v:stroke joinstyle=\"miter\"/><v:path gradientshapeok=\"t\" "
       "o:connecttype=\"rect\"/></v:shapetype>";
  std::uint64_t shape = 0;
  for (const auto& [cell, comment] : sheet.comments) {
    ++shape;
    const std::uint64_t r = cell.row;
    const std::uint64_t k = cell.col;
    v += "<v:shape id=\"_x0000_s";
    append_u64(v, std::uint64_t(c) * 1024 + shape);
    v += "\" type=\"#_x0000_t202\" style=\"position:absolute;margin-left:59.25pt;margin-top:1.5pt;width:108pt;"
         "height:59.25pt;z-index:";
    append_u64(v, shape);
    v += comment.visible ? ";visibility:visible" : ";visibility:hidden";
    v += "\" fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/><v:shadow on=\"t\" "
         "color=\"black\" obscured=\"t\"/><v:path o:connecttype=\"none\"/><v:textbox "
         "style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox><x:ClientData "
         "ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:Anchor>";
    // The anchor lists left column, offset, top row, offset, right column, offset, bottom row,
    // offset, all 0-based. The box starts one column to the right of its cell: for B3 (column 1,
    // row 2) it reads "2, 15, 2, 2, 4, 15, 6, 16". The sums are in 64 bits, so they can't wrap.
    append_u64(v, k + 1);
    v += ", 15, ";
    append_u64(v, r);
    v += ", 2, ";
    append_u64(v, k + 3);
    v += ", 15, ";
    append_u64(v, r + 4);
    v += ", 16</x:Anchor><x:AutoFill>False</x:AutoFill><x:Row>";
    append_u64(v, r);
    v += "</x:Row><x:Column>";
    append_u64(v, k);
    v += "</x:Column>";
    // Visibility is stated twice, in the shape's style above and here in the client data, and the
    // two must agree.
    if (comment.visible) v += "<x:Visible/>";
    v += "</x:ClientData></v:shape>";
  }
  v += "</xml>";
  const std::string vml_name = "xl/drawings/vmlDrawing" + std::to_string(c) + ".vml";
  // The notes' drawing goes through the merge with the kept VML before it is stored, because a
  // worksheet has a single legacyDrawing element to point at it.
  add_part(parts, vml_name, std::nullopt, merge_notes_into_kept_vml(kept, v, vml_name, parts));
  // No element of the sheet names the comments part, which is found by its relationship type. The
  // id returned is the drawing's, for legacyDrawing.
  add_relationship(rels, "comments", "../comments" + std::to_string(c) + ".xml");
  return add_relationship(rels, "vmlDrawing", "../drawings/vmlDrawing" + std::to_string(c) + ".vml");
}

std::string_view totals_function_name(model::TotalsFunction f) {
  switch (f) {
    case model::TotalsFunction::Average: return "average";
    case model::TotalsFunction::Count: return "count";
    case model::TotalsFunction::CountNums: return "countNums";
    case model::TotalsFunction::Max: return "max";
    case model::TotalsFunction::Min: return "min";
    case model::TotalsFunction::Sum: return "sum";
    case model::TotalsFunction::StdDev: return "stdDev";
    case model::TotalsFunction::Var: return "var";
    case model::TotalsFunction::Custom: return "custom";
    // None ends in an empty name; write_table_column tests for it first and writes no function
    // attribute then.
    case model::TotalsFunction::None: break;
  }
  return {};
}

// Whether the other reference notation reads the name as a cell, row or column ("R", "c", "R2",
// "C3", "RC", "R1C1"); such names are refused like A1 references.
bool reads_as_r1c1(std::string_view name) {
  std::size_t i = 0;
  const auto digits = [&name, &i] {
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') ++i;
  };
  if (i < name.size() && (name[i] == 'R' || name[i] == 'r')) {
    ++i;
    digits();
  }
  if (i < name.size() && (name[i] == 'C' || name[i] == 'c')) {
    ++i;
    digits();
  }
  return i > 0 && i == name.size();
}

void write_table_column(std::string& out, const model::Table& table, std::size_t i, const std::string& name) {
  // The table may hold fewer column records than its range has columns. A column without a record
  // is still written, with its id and name alone, so that the count given in tableColumns holds.
  const model::TableColumn* record = i < table.columns.size() ? &table.columns[i] : nullptr;
  out += "<tableColumn id=\"";
  append_u64(out, i + 1);
  out.push_back('"');
  if (record != nullptr && record->unique_name) append_attr(out, "uniqueName", *record->unique_name);
  append_attr(out, "name", escape_ooxml_text(name));
  if (record == nullptr) {
    out += "/>";
    return;
  }
  if (table.totals_row) {
    // A label and a function exclude each other in the totals cell: the label is written when
    // there is no function, and otherwise the function's name is.
    if (record->totals == model::TotalsFunction::None) {
      if (record->totals_label) append_attr(out, "totalsRowLabel", *record->totals_label);
    } else {
      append_attr(out, "totalsRowFunction", totals_function_name(record->totals));
    }
  }
  // Child elements are gathered first, since an empty result closes the tag at once. Their order
  // here is the one the schema asks for: column formula, totals formula, XML mapping.
  std::string children;
  if (record->formula && !record->formula->empty()) {
    children += "<calculatedColumnFormula>";
    append_ooxml_text(children, formula_to_ooxml(*record->formula));
    children += "</calculatedColumnFormula>";
  }
  // With a custom total `totals_label` holds the formula of the totals cell, not a caption, so it
  // is written here as a formula.
  if (record->totals == model::TotalsFunction::Custom && table.totals_row && record->totals_label) {
    children += "<totalsRowFormula>";
    append_ooxml_text(children, formula_to_ooxml(*record->totals_label));
    children += "</totalsRowFormula>";
  }
  if (record->xml) {
    children += "<xmlColumnPr mapId=\"";
    append_u64(children, record->xml->map_id);
    children.push_back('"');
    append_attr(children, "xpath", record->xml->xpath);
    if (record->xml->denormalized) children += " denormalized=\"1\"";
    append_attr(children, "xmlDataType", record->xml->data_type);
    children += "/>";
  }
  if (children.empty()) {
    out += "/>";
  } else {
    out.push_back('>');
    out += children;
    out += "</tableColumn>";
  }
}

// A table's criteria: its own, else those of the sheet's filter over it (the sheet part leaves that
// filter out, as it overlaps the table), counted from the table's first column.
std::vector<model::FilterEntry> table_filter_criteria(const model::Sheet& sheet, const model::Table& table) {
  // Without criteria of its own and without a sheet filter over its range, the table's empty list
  // is returned.
  if (!table.filter.empty() || !sheet.autofilter || !sheet.autofilter->range.overlaps(table.range)) return table.filter;
  std::vector<model::FilterEntry> out;
  const model::AutoFilter& filter = *sheet.autofilter;
  for (const model::FilterEntry& entry : filter.criteria) {
    // Column numbers are moved from the filter's start to the table's. With a filter on B1:E9 and
    // a table on C1:D9, entry 2 is sheet column 1 + 2 = 3 (D) and becomes entry 1 of the table;
    // entry 0 (B) lies outside and is dropped.
    const std::uint64_t col = std::uint64_t(filter.range.start.col) + entry.column;
    if (col < table.range.start.col || col > table.range.end.col) continue;
    out.push_back(model::FilterEntry{std::uint32_t(col - table.range.start.col), entry.criterion});
  }
  return out;
}

void write_tables(std::string& out, const model::Sheet& sheet, PackageParts& parts, RelationshipList& rels) {
  std::string table_parts;
  std::size_t written = 0;
  for (const model::Table& table : sheet.tables) {
    // A skipped table takes no number, id or name. table_names_on_save repeats this test and
    // plan_sheet_slicers foresees the ids, so a change to the rule has to be made there as well.
    if (table.range.rows() == 1 && table.totals_row) continue;  // no room for itself
    const std::uint32_t p = ++parts.table_count;
    const std::uint32_t t = ++parts.table_id_count;
    // Table names share one namespace in the workbook, so they are kept apart across sheets.
    const std::string name = table_part_name(table.name, t, parts.table_names);
    // Stored in lower case because table_part_name looks its candidates up in lower case.
    parts.table_names.push_back(core::ascii_lower(name));

    std::string text(XML_DECLARATION);
    text += "<table xmlns=\"";
    text += ns::MAIN;
    text += "\" id=\"";
    append_u64(text, t);
    text.push_back('"');
    append_attr(text, "name", name);
    append_attr(text, "displayName", name);
    append_attr(text, "ref", core::range_ref_to_a1(table.range));
    if (!table.header_row) text += " headerRowCount=\"0\"";
    text += table.totals_row ? " totalsRowCount=\"1\"" : " totalsRowShown=\"0\"";
    if (table.table_type) append_attr(text, "tableType", *table.table_type);
    if (table.connection_id) append_attr_u64(text, "connectionId", *table.connection_id);
    text.push_back('>');
    if (table.header_row && table.filter_button) {
      core::RangeRef area = table.range;
      // The filter's area leaves out the totals row, so that it isn't filtered as data: A1:C10
      // becomes A1:C9. The test on the rows keeps the end from passing above the start.
      if (table.totals_row && area.end.row > area.start.row) --area.end.row;
      // Colour criteria may add differential formats to the package's list, so the styles part has
      // to be written after the tables.
      write_auto_filter(text, area, table_filter_criteria(sheet, table), parts.dxfs);
    }
    const std::vector<std::string> names = unique_table_column_names(table);
    text += "<tableColumns count=\"";
    append_u64(text, names.size());
    text += "\">";
    for (std::size_t i = 0; i < names.size(); ++i) write_table_column(text, table, i, names[i]);
    text += "</tableColumns><tableStyleInfo";
    append_attr(text, "name", table.style.empty() ? model::DEFAULT_TABLE_STYLE : std::string_view(table.style));
    text += table.first_col ? " showFirstColumn=\"1\"" : " showFirstColumn=\"0\"";
    text += table.last_col ? " showLastColumn=\"1\"" : " showLastColumn=\"0\"";
    text += table.banded_rows ? " showRowStripes=\"1\"" : " showRowStripes=\"0\"";
    text += table.banded_cols ? " showColumnStripes=\"1\"" : " showColumnStripes=\"0\"";
    text += "/></table>";
    const std::string part = "table" + std::to_string(p) + ".xml";
    add_part(parts, "xl/tables/" + part, "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml",
             std::move(text));
    const std::string id = add_relationship(rels, "table", "../tables/" + part);
    // Gathered apart from `out`, because the count of tables written comes before them in the
    // element and is known after the loop.
    table_parts += "<tablePart r:id=\"";
    append_escaped_xml_attr(table_parts, id);
    table_parts += "\"/>";
    ++written;
  }
  if (written == 0) return;
  out += "<tableParts count=\"";
  append_u64(out, written);
  out += "\">";
  out += table_parts;
  out += "</tableParts>";
}

void write_sparklines(std::string& out, const model::Sheet& sheet) {
  out += "<ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" xmlns:x14=\"";
  out += ns::X14;
  out += "\"><x14:sparklineGroups xmlns:xm=\"";
  out += ns::XM;
  out += "\">";
  // Each sparkline gets a group of its own, as colour, kind and markers are set per group. A kind
  // other than the two tested below writes no type, which the format reads as a line.
  for (const model::Sparkline& s : sheet.sparklines) {
    out += "<x14:sparklineGroup displayEmptyCellsAs=\"gap\"";
    if (s.kind == model::SparklineKind::Column) out += " type=\"column\"";
    if (s.kind == model::SparklineKind::WinLoss) out += " type=\"stacked\"";
    if (s.markers) out += " markers=\"1\"";
    out += "><x14:colorSeries ";
    out += s.color.is_auto() ? std::string("rgb=\"FF376092\"") : color_attributes(s.color);
    out += "/><x14:sparklines><x14:sparkline><xm:f>";
    // A source that names its sheet is written as it stands; one without "!" refers to the sheet
    // that holds the sparkline and gets that sheet's name in front.
    if (s.source.find('!') != std::string::npos) {
      append_escaped_xml_text(out, s.source);
    } else {
      append_escaped_xml_text(out, formula::quote_sheet_name(sheet.name) + "!" + s.source);
    }
    out += "</xm:f><xm:sqref>";
    append_cell(out, s.cell);
    out += "</xm:sqref></x14:sparkline></x14:sparklines></x14:sparklineGroup>";
  }
  out += "</x14:sparklineGroups></ext>";
}

}  // namespace

// Replays the naming of a save without writing anything, with a local id counter and name list in
// place of the package's. The result agrees with write_tables as long as both visit the tables in
// the same order, skip the same ones and call table_part_name alike.
std::vector<TableNameOnSave> table_names_on_save(const model::Workbook& workbook) {
  std::vector<TableNameOnSave> renamed;
  std::vector<std::string> used;
  std::uint32_t table_id = 0;
  // As write_tables names them: in sheet order, each table that is written taking the next id.
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    if (!workbook.sheets[s]) continue;
    const auto& tables = workbook.sheets[s]->tables;
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const model::Table& table = tables[t];
      if (table.range.rows() == 1 && table.totals_row) continue;
      std::string name = table_part_name(table.name, ++table_id, used);
      used.push_back(core::ascii_lower(name));
      // The comparison is exact, so a table that keeps its name isn't listed. The lower-cased copy
      // is stored above first, since `name` is moved from here.
      if (name != table.name) renamed.push_back(TableNameOnSave{s, t, std::move(name)});
    }
  }
  return renamed;
}

std::string table_part_name(std::string_view name, std::uint32_t table_id, const std::vector<std::string>& used) {
  std::string cleaned;
  std::size_t pos = 0;
  bool first = true;
  while (pos < name.size()) {
    const char32_t ch = core::decode_utf8(name, pos);
    // "Sales 2024" becomes "Sales_2024". The backslash is kept in first place alone; further on it
    // turns into "_" like other signs.
    if (is_letter_or_digit(ch) || ch == '.' || (first && ch == '\\')) {
      core::append_utf8(cleaned, ch);
    } else {
      cleaned.push_back('_');
    }
    first = false;
  }
  bool acceptable = !cleaned.empty();
  if (acceptable) {
    std::size_t p = 0;
    const char32_t lead = core::decode_utf8(cleaned, p);
    // Digits and "." pass the loop above but may not lead: "2024" fails here and ends as "Table"
    // with the id.
    const bool letter = lead < 0x80 ? is_ascii_letter(lead) : is_letter_or_digit(lead);
    acceptable = letter || lead == '_' || lead == '\\';
  }
  if (acceptable) {
    const auto ref = core::parse_cell_ref_prefix(cleaned);
    // Refused when the reference takes up the whole name, as in "AB12"; with something left after
    // it, as in "AB12_x", the name stays.
    if (ref && ref->rest.empty()) acceptable = false;
  }
  if (acceptable && reads_as_r1c1(cleaned)) acceptable = false;
  if (!acceptable) cleaned = "Table" + std::to_string(table_id);
  std::string result = cleaned;
  // The number is added to `cleaned`, not to the last attempt: with "sales" and "sales2" taken,
  // "Sales" becomes "Sales3". The "Table" fallback passes through here too, as a user's table may
  // already have that name.
  for (std::uint64_t k = 2; std::find(used.begin(), used.end(), core::ascii_lower(result)) != used.end(); ++k) {
    result = cleaned + std::to_string(k);
  }
  return result;
}

void write_sheet_related(std::string& out, const model::Workbook& workbook, std::size_t sheet_index,
                         const std::vector<std::uint32_t>& cf_priorities, PackageParts& parts,
                         RelationshipList& rels, const KeptSheetContext& kept) {
  if (sheet_index >= workbook.sheets.size() || !workbook.sheets[sheet_index]) return;
  const model::Sheet& sheet = *workbook.sheets[sheet_index];
  // The slicers' names and their tables' ids are settled before the drawing shows their frames.
  const std::vector<SheetSlicer> slicers = plan_sheet_slicers(workbook, sheet_index, parts);
  // The calls from here on follow the order the worksheet schema sets for these elements: drawing,
  // legacyDrawing, the kept elements, tableParts, extLst. Reordering them would give an invalid
  // part.
  write_sheet_drawing(out, workbook, sheet_index, parts, rels, slicers);
  std::optional<std::string> legacy;
  if (!sheet.comments.empty()) {
    legacy = write_notes(sheet, sheet_index, parts, rels, kept);
  } else {
    // Without notes the VML kept from the file read is written on its own; with notes, write_notes
    // has merged it. Either way at most one legacyDrawing results.
    legacy = write_kept_vml_drawing(kept, rels, parts);
  }
  if (legacy) {
    out += "<legacyDrawing r:id=\"";
    append_escaped_xml_attr(out, *legacy);
    out += "\"/>";
  }
  out += kept_sheet_elements_text(kept);
  write_tables(out, sheet, parts, rels);
  const std::string slicers_id = write_sheet_slicers(slicers, parts, rels);

  const bool cf_ext = has_cf_extension(sheet);
  // An extLst with nothing in it is avoided by testing the three possible contents first.
  // write_cf_extension needs no test of its own below, since it writes nothing without a flat data
  // bar.
  if (!cf_ext && sheet.sparklines.empty() && slicers_id.empty()) return;
  out += "<extLst>";
  write_cf_extension(out, sheet, cf_priorities);
  if (!sheet.sparklines.empty()) write_sparklines(out, sheet);
  if (!slicers_id.empty()) write_slicer_list_extension(out, slicers_id);
  out += "</extLst>";
}

}  // namespace quorvel::xlsx
