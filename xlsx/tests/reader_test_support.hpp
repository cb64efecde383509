/*
 * Turns XML fragments into xlsx packages in memory, reads them and looks up single cells in the
 * result. A PackageSpec goes through build_package, which assembles the parts and their
 * relationships into zip bytes, and read_ok hands such bytes to the reader. The lookups by A1
 * reference share cell_at, and they fall back to a default when the cell is absent. Problems are
 * recorded as non-fatal test failures, so a helper still returns something and the test runs on to
 * its own checks.
 */
#pragma once
// Helpers of the reader tests: packages built from part texts, files of tests/, and lookups of
// what was read.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::core {
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Value. Arrays print without their elements, so two different arrays give the same text.
inline void PrintTo(const Value& v, std::ostream* os) {
  switch (v.type()) {
    case ValueType::Empty:
      *os << "Empty";
      break;
    case ValueType::Number:
      *os << "Number(" << v.as_number() << ")";
      break;
    case ValueType::Text:
      *os << "Text(\"" << v.as_text() << "\")";
      break;
    case ValueType::Bool:
      *os << (v.as_bool() ? "TRUE" : "FALSE");
      break;
    case ValueType::Error:
      *os << error_literal(v.as_error());
      break;
    case ValueType::Array:
      *os << "Array";
      break;
  }
}
}  // namespace quorvel::core

namespace quorvel::xlsx::testing {

// Binary mode keeps the bytes unchanged on platforms that translate line ends. A file that can't
// be opened fails the expectation with its path and yields an empty string.
inline std::string load_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline constexpr std::string_view NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Ends in a slash because the short type is appended directly: "styles" completes the full
// relationship type.
inline constexpr std::string_view REL_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// A minimal package: the workbook part lists `sheets` (name, worksheet XML); `extra_parts` are added
// as they are and `workbook_rels` extends the workbook's relationships (id, short type, target).
struct PackageSpec {
  // The position decides the numbering: the first pair becomes sheet1.xml with the relationship id
  // rIdS1. Names are pasted into an attribute unescaped, so an ampersand must be given as an
  // entity.
  std::vector<std::pair<std::string, std::string>> sheets;
  std::string workbook_inner;  // extra workbook.xml content after <sheets>
  std::string styles;          // empty: no styles part
  std::string shared_strings;  // empty: no shared strings part
  std::vector<std::pair<std::string, std::string>> extra_parts;
  // Targets are relative to the folder xl, where the workbook part lies. Ids must differ from the
  // generated ones: rIdS with a number, rIdSt and rIdSS.
  std::vector<std::tuple<std::string, std::string, std::string>> workbook_rels;
  std::vector<std::pair<std::string, std::string>> sheet_rels;  // (sheet part name, rels XML)
  // The parts and relationships of the sheets field are still written, so this XML can refer to
  // rIdS1 and so on.
  std::string sheets_xml;                                       // replaces the generated <sheets> element when set
  std::vector<TestEntry> raw_entries;                           // added as they are (damaged members and such)
  std::string content_types;                                    // empty: a Types element without entries
};

// A relationships part: (id, short type, target) each, internal targets.
inline std::string relationships_xml(const std::vector<std::tuple<std::string, std::string, std::string>>& rels) {
  std::string out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, type, target] : rels) {
    // Plain concatenation without escaping: id, type and target must already be valid inside a
    // double-quoted attribute.
    out += "<Relationship Id=\"" + id + "\" Type=\"" + std::string(REL_BASE) + type + "\" Target=\"" + target + "\"/>";
  }
  return out + "</Relationships>";
}

// Mind the argument order: content behind sheetData, such as mergeCells, comes second, and content
// ahead of it, such as sheetViews or cols, comes third.
inline std::string worksheet(std::string_view sheet_data, std::string_view after = {}, std::string_view before = {}) {
  std::string out = "<worksheet xmlns=\"" + std::string(NS_MAIN) +
                    "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  out += before;
  out += "<sheetData>";
  out += sheet_data;
  out += "</sheetData>";
  out += after;
  out += "</worksheet>";
  return out;
}

// Sheet parts and relationships are gathered in one pass, and the workbook part and its
// relationships are written once both strings are complete. A part added after the rels string is
// closed gets no relationship from here.
inline std::string build_package(const PackageSpec& def) {
  std::vector<TestEntry> entries;
  entries.emplace_back("[Content_Types].xml", !def.content_types.empty()
                                                  ? def.content_types
                                                  : "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  entries.emplace_back("_rels/.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"" +
                           std::string(REL_BASE) + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  std::string sheets = "<sheets>";
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 0; i < def.sheets.size(); ++i) {
    // Ids and part names count from 1 while the index counts from 0: sheet 0 gets sheetId 1, rIdS1
    // and sheet1.xml. The id in the sheet element and the one in the relationship must match, or
    // the sheet leads to no part.
    const std::string n = std::to_string(i + 1);
    sheets += "<sheet name=\"" + def.sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rIdS" + n + "\"/>";
    rels += "<Relationship Id=\"rIdS" + n + "\" Type=\"" + std::string(REL_BASE) +
            "worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    entries.emplace_back("xl/worksheets/sheet" + n + ".xml", def.sheets[i].second);
  }
  sheets += "</sheets>";
  // Replaced after the loop, so just the list in the workbook part changes.
  if (!def.sheets_xml.empty()) sheets = def.sheets_xml;
  if (!def.styles.empty()) {
    rels += "<Relationship Id=\"rIdSt\" Type=\"" + std::string(REL_BASE) + "styles\" Target=\"styles.xml\"/>";
    entries.emplace_back("xl/styles.xml", def.styles);
  }
  if (!def.shared_strings.empty()) {
    rels +=
        "<Relationship Id=\"rIdSS\" Type=\"" + std::string(REL_BASE) + "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    entries.emplace_back("xl/sharedStrings.xml", def.shared_strings);
  }
  for (const auto& [id, type, target] : def.workbook_rels) {
    rels += "<Relationship Id=\"" + id + "\" Type=\"" + std::string(REL_BASE) + type + "\" Target=\"" + target + "\"/>";
  }
  rels += "</Relationships>";
  entries.emplace_back("xl/_rels/workbook.xml.rels", rels);
  entries.emplace_back("xl/workbook.xml", "<workbook xmlns=\"" + std::string(NS_MAIN) +
                                              "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                              "relationships\">" +
                                              sheets + def.workbook_inner + "</workbook>");
  // Names here are full paths in the package: the relationships of the first sheet belong in
  // xl/worksheets/_rels/sheet1.xml.rels.
  for (const auto& [name, xml] : def.sheet_rels) entries.emplace_back(name, xml);
  for (const auto& [name, data] : def.extra_parts) entries.emplace_back(name, data);
  for (const TestEntry& e : def.raw_entries) entries.push_back(e);
  return build_zip(entries);
}

// A package of one sheet "Sheet1" with the given worksheet XML and an empty styles part.
inline PackageSpec one_sheet(std::string xml) {
  PackageSpec def;
  def.sheets.emplace_back("Sheet1", std::move(xml));
  // The string isn't empty, so build_package writes the styles part and its relationship.
  def.styles = "<styleSheet xmlns=\"" + std::string(NS_MAIN) + "\"/>";
  return def;
}

// A failed read is reported with its error text and gives a default output, so later lookups in
// the test may fail as well; the first message is the one to look at.
inline XlsxReadOutput read_ok(const std::string& bytes) {
  auto r = read_xlsx(bytes);
  if (!r) {
    ADD_FAILURE() << "read failed: " << file_error_text(r.error());
    return XlsxReadOutput{};
  }
  return std::move(*r);
}

// Compares whole notices, so a part of the text doesn't match.
inline bool has_warning(const ImportWarnings& w, std::string_view text) {
  return std::find(w.begin(), w.end(), text) != w.end();
}

// The reference points into the workbook, which must outlive it; don't pass a temporary.
inline const model::Sheet& sheet_named(const model::Workbook& wb, std::string_view name) {
  for (const auto& s : wb.sheets) {
    if (s->name == name) return *s;
  }
  ADD_FAILURE() << "no sheet " << name;
  // Static, so that the reference stays valid after the return.
  static const model::Sheet none;
  return none;
}

// A malformed reference fails the test and gives null. Callers have to check for null, as the
// helpers below do.
inline const model::Cell* cell_at(const model::Sheet& sheet, std::string_view a1) {
  const auto ref = core::parse_cell_ref(a1);
  EXPECT_TRUE(ref.has_value()) << a1;
  return ref ? model::get_cell(sheet.cells, ref->row, ref->col) : nullptr;
}

// An absent cell gives a default Value, the same as a stored cell that holds one; use cell_at
// where the difference matters.
inline core::Value value_at(const model::Sheet& sheet, std::string_view a1) {
  const model::Cell* c = cell_at(sheet, a1);
  return c != nullptr ? c->value : core::Value();
}

// The marker tells a cell without a formula, or no cell at all, from a formula whose text is
// empty.
inline std::string formula_at(const model::Sheet& sheet, std::string_view a1) {
  const model::Cell* c = cell_at(sheet, a1);
  return c != nullptr && c->formula ? c->formula->text : std::string("<none>");
}

// An absent cell is looked up as style 0.
inline const model::Style& style_at(const model::Workbook& wb, const model::Sheet& sheet, std::string_view a1) {
  const model::Cell* c = cell_at(sheet, a1);
  return model::style_by_id(wb.styles, c != nullptr ? c->style : 0);
}

inline core::Value num(double x) { return core::Value::number(x); }
inline core::Value text(std::string_view t) { return core::text_value(t); }

}  // namespace quorvel::xlsx::testing
