// The passthrough store and its capture while a package is read: relationships as written, the
// modelled kinds, sheet names of formulas, the Strict and content-type checks, the closure of a
// query table's parts within its depth and budgets, and the notices of what was dropped.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "xlsx/passthrough/capture.hpp"
#include "xlsx/passthrough/store.hpp"
#include "xlsx/tests/reader_test_support.hpp"

namespace quorvel::xlsx::testing {
namespace reader_passthrough_test {

// Ends with a slash so that a short type can be appended directly; package_of cuts the slash off
// again where the bare namespace is needed.
constexpr std::string_view REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// (id, full type, target, mode)
using Rel = std::tuple<std::string, std::string, std::string, std::string>;

// Values go into the XML as given, without escaping, so an id, type or target must not hold a
// quote, an ampersand or an angle bracket.
std::string rels(const std::vector<Rel>& list) {
  std::string out = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const auto& [id, type, target, mode] : list) {
    out += "<Relationship Id=\"" + id + "\" Type=\"" + type + "\" Target=\"" + target + "\"";
    // An empty mode leaves the attribute out, which makes the relationship an internal one.
    if (!mode.empty()) out += " TargetMode=\"" + mode + "\"";
    out += "/>";
  }
  return out + "</Relationships>";
}

// Puts REL_NS before the short type: "image" becomes the full type ending in
// "/relationships/image". A test that needs an empty type, or one of another namespace, writes the
// tuple itself.
Rel rel(std::string id, std::string short_type, std::string target, std::string mode = "") {
  return {std::move(id), std::string(REL_NS) + short_type, std::move(target), std::move(mode)};
}

// The Default is spelled "XML" while the parts end in ".xml", so finding a type depends on
// ignoring case. There is no Default for "bin": Q.bin gets its type from the Override alone.
const std::string CONTENT_TYPES =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"XML\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/queryTables/Q.bin\" ContentType=\"application/q\"/></Types>";

// A workbook of sheets whose worksheets carry `sheet_rels`, with `parts` beside them.
std::string package_of(std::size_t sheets, const std::vector<Rel>& sheet_rels,
                       const std::vector<std::pair<std::string, std::string>>& parts,
                       const std::string& content_types = CONTENT_TYPES,
                       const std::string& root_type = std::string(REL_NS) + "officeDocument") {
  std::vector<TestEntry> entries;
  // An empty string leaves the content-types entry out of the package altogether, rather than
  // writing an empty one.
  if (!content_types.empty()) entries.emplace_back("[Content_Types].xml", content_types);
  entries.emplace_back("_rels/.rels", rels({{"rId1", root_type, "xl/workbook.xml", ""}}));
  // The r prefix must be bound to the namespace without its trailing slash, hence the substr.
  std::string book = "<workbook xmlns=\"" + std::string(NS_MAIN) + "\" xmlns:r=\"" +
                     std::string(REL_NS.substr(0, REL_NS.size() - 1)) + "\"><sheets>";
  std::vector<Rel> book_rels;
  for (std::size_t i = 1; i <= sheets; ++i) {
    const std::string n = std::to_string(i);
    book += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rS" + n + "\"/>";
    book_rels.push_back(rel("rS" + n, "worksheet", "worksheets/sheet" + n + ".xml"));
    entries.emplace_back("xl/worksheets/sheet" + n + ".xml", worksheet(""));
    // Each sheet gets the same relationships, so with two sheets both refer to the same parts.
    // With an empty list the entry is still written, holding no relationships.
    entries.emplace_back("xl/worksheets/_rels/sheet" + n + ".xml.rels", rels(sheet_rels));
  }
  entries.emplace_back("xl/workbook.xml", book + "</sheets></workbook>");
  entries.emplace_back("xl/_rels/workbook.xml.rels", rels(book_rels));
  for (const auto& [name, data] : parts) entries.emplace_back(name, data);
  return build_zip(entries);
}

// Opens a view of the caller's string. The tests keep the bytes in a named variable that lives as
// long as the package, instead of passing a temporary.
Package open(const std::string& bytes) {
  auto package = open_package(std::string_view(bytes));
  EXPECT_TRUE(package.ok());
  return std::move(*package);
}

TEST(ReaderPassthrough, RelationshipsAsWritten) {
  // One relationship for each way of resolving a target: external with backslashes, relative with
  // a fragment, absolute from the package root, and relative to the sheet's own folder with an
  // empty type.
  std::vector<Rel> list = {rel("r1", "oleObject", "..\\up\\file.bin", "EXTERNAL"),
                           rel("r2", "image", "../media/pic1.png#frag"), rel("r3", "image", "/root/x.png"),
                           {"r4", "", "a.xml", ""}};
  const std::string bytes = package_of(1, list, {});
  Package package = open(bytes);
  auto loaded = load_part_relationships(package, "xl/worksheets/sheet1.xml");
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded->size(), 4u);
  // The mode was written "EXTERNAL", so it is matched without regard to case.
  EXPECT_TRUE((*loaded)[0].external);
  // An external target is no part name: it is not resolved and its backslashes stay.
  EXPECT_EQ((*loaded)[0].target, "..\\up\\file.bin");
  // Resolved from xl/worksheets/, where ".." leads to xl/; the "#frag" is cut, since it is not
  // part of the part's name.
  EXPECT_EQ((*loaded)[1].target, "xl/media/pic1.png");
  // A leading slash starts from the package root, and the name is kept without it.
  EXPECT_EQ((*loaded)[2].target, "root/x.png");
  EXPECT_EQ((*loaded)[3].target, "xl/worksheets/a.xml");
  EXPECT_EQ(relationship_short_type((*loaded)[3]), "");
  // The empty part name stands for the package itself, whose relationships are in _rels/.rels.
  auto root = load_part_relationships(package, "");
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(root->at(0).target, "xl/workbook.xml");
  // A part without a relationships entry gives an empty list, not an error.
  EXPECT_TRUE(load_part_relationships(package, "xl/none.xml")->empty());

  // 10,000 relationships are read; one more is refused with the part's name.
  std::vector<Rel> many;
  for (int i = 0; i < 10'000; ++i) many.push_back(rel("r" + std::to_string(i), "image", "x.png"));
  const std::string fitting = package_of(1, many, {});
  Package full = open(fitting);
  EXPECT_EQ(load_part_relationships(full, "xl/worksheets/sheet1.xml")->size(), 10'000u);
  many.push_back(rel("last", "image", "x.png"));
  const std::string over = package_of(1, many, {});
  Package too_many = open(over);
  auto refused = load_part_relationships(too_many, "xl/worksheets/sheet1.xml");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "xl/worksheets/_rels/sheet1.xml.rels: too many relationships");
  // Read as a workbook, nothing of that sheet is kept and the notice says why.
  const XlsxReadOutput out = read_ok(over);
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Sheet1\": relationships could not be read "
                                        "(xl/worksheets/_rels/sheet1.xml.rels: too many relationships); unmodelled "
                                        "content was dropped"));
  EXPECT_FALSE(out.workbook.sheets[0]->passthrough);
}

TEST(ReaderPassthrough, ModelledKindsAndFormulaSheets) {
  struct Case {
    KeptRelationship relationship;
    bool modelled;
  };
  // The namespace in front does not matter and neither does case: only the text after the last
  // slash decides, or the whole type where it has no slash. An external relationship is not
  // modelled even when its kind is, and queryTable is a kind left to the passthrough store.
  const std::vector<Case> cases = {
      {{"a", "http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet", "x", false}, true},
      {{"a", std::string(REL_NS) + "Worksheet", "x", false}, true},
      {{"a", std::string(REL_NS) + "worksheet", "x", true}, false},
      {{"a", "http://schemas.microsoft.com/office/2011/relationships/chartStyle", "x", false}, true},
      {{"a", std::string(REL_NS) + "queryTable", "x", false}, false},
      {{"a", "slicerCache", "x", false}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_modelled_relationship(c.relationship, {}), c.modelled) << c.relationship.type;
  }
  // Here the second argument names the relationship's own kind in other letter case, and the
  // answer is that it is not modelled.
  EXPECT_FALSE(is_modelled_relationship({"a", "chartsheet", "x", false}, {"ChartSheet"}));
  EXPECT_TRUE(type_is_one_of({"a", std::string(REL_NS) + "QUERYtable", "x", false}, {"queryTable"}));

  struct Names {
    std::string formula;
    std::vector<std::string> names;
  };
  // A doubled quote inside a quoted name becomes one, and a name with a workbook index such as [1]
  // is left out as it belongs to another file. An unquoted name starts after a parenthesis, comma
  // or space but is not cut at an operator, so "A1+Data!B2" gives "A1+Data". An empty name before
  // the "!" gives nothing.
  for (const Names& c : std::vector<Names>{
           {"SERIES(Sheet1!$A$1,'It''s here'!$B$2,[1]Ext!$C$3)", {"Sheet1", "It's here"}},
           {"A1+Data!B2", {"A1+Data"}},
           {"Sales", {}},
           {"SUM('Q1 Sales'!$B$2:$B$9, Other!A1)", {"Q1 Sales", "Other"}},
           {"!A1", {}},
       }) {
    EXPECT_EQ(sheet_names_in_formula(c.formula), c.names) << c.formula;
  }
}

TEST(ReaderPassthrough, CaptureOfQueryTables) {
  // A query table with a connection part of its own is kept with its parts and relationships.
  const std::string q_rels = rels({rel("c1", "connectionPart", "conn.xml"), rel("e1", "link", "http://x", "External")});
  XlsxReadOutput out = read_ok(package_of(1, {rel("rQ", "queryTable", "../queryTables/Q.bin")},
                                          {{"xl/queryTables/Q.bin", "QT"},
                                           {"xl/queryTables/_rels/Q.bin.rels", q_rels},
                                           {"xl/queryTables/conn.xml", "<c/>"}}));
  // A reference into `out`, which is assigned anew for the cases below, so it must not be used
  // beyond the checks that follow here.
  const auto& store = out.workbook.sheets[0]->passthrough;
  ASSERT_TRUE(store);
  // The query table and conn.xml; the external link of Q.bin adds a relationship but no part.
  ASSERT_EQ(store->parts.size(), 2u);
  EXPECT_EQ(store->parts[0].name, "xl/queryTables/Q.bin");
  EXPECT_EQ(store->parts[0].content_type, "application/q");
  EXPECT_EQ(*store->parts[0].data, "QT");
  // The external link is kept on the part beside the internal relationship, so both can be written
  // again.
  EXPECT_EQ(store->parts[0].relationships.size(), 2u);
  EXPECT_EQ(store->parts[1].content_type, "application/xml");  // the Default by extension, any case
  // Only the sheet's own relationships are listed here; those of Q.bin stay with that part.
  ASSERT_EQ(store->part_relationships.size(), 1u);
  EXPECT_EQ(store->part_relationships[0].id, "rQ");
  // Copies of the workbook share the kept bytes.
  const model::Workbook copy = out.workbook;
  // Compares the pointers, not the contents.
  EXPECT_EQ(copy.sheets[0]->passthrough.get(), store.get());

  struct Case {
    std::string name;
    std::vector<Rel> sheet_rels;
    std::vector<std::pair<std::string, std::string>> parts;
    std::string notice;
  };
  // One failure anywhere in the closure drops the whole relationship. In the first case
  // tables/t.xml is not in the package, yet the notice is about the kind: that check comes before
  // the part is looked up. In the second the name has no extension, so neither a Default nor the
  // Override fits it.
  const std::vector<Case> cases = {
      {"refers to a table",
       {rel("rQ", "queryTable", "../queryTables/Q.bin")},
       {{"xl/queryTables/Q.bin", "QT"}, {"xl/queryTables/_rels/Q.bin.rels", rels({rel("t", "table", "../tables/t.xml")})}},
       "sheet \"Sheet1\": queryTable was dropped: it refers to table"},
      {"no content type",
       {rel("rQ", "tableSingleCells", "../single/cells")},
       {{"xl/single/cells", "x"}},
       "sheet \"Sheet1\": tableSingleCells was dropped: xl/single/cells has no content type"},
      {"missing",
       {rel("rQ", "queryTable", "../queryTables/gone.xml")},
       {},
       "sheet \"Sheet1\": queryTable was dropped: xl/queryTables/gone.xml is missing"},
  };
  for (const Case& c : cases) {
    out = read_ok(package_of(1, c.sheet_rels, c.parts));
    EXPECT_TRUE(has_warning(out.warnings, c.notice)) << c.name;
    // With its only relationship dropped, the sheet has no store at all rather than an empty one.
    EXPECT_FALSE(out.workbook.sheets[0]->passthrough) << c.name;
  }

  // Two relationships to one part keep it once and both relationships; two sheets keep a copy each.
  out = read_ok(package_of(2,
                           {rel("r1", "queryTable", "../queryTables/Q.bin"), rel("r2", "queryTable", "../queryTables/Q.bin")},
                           {{"xl/queryTables/Q.bin", "QT"}}));
  for (const auto& sheet : out.workbook.sheets) {
    ASSERT_TRUE(sheet->passthrough);
    EXPECT_EQ(sheet->passthrough->parts.size(), 1u);
    EXPECT_EQ(sheet->passthrough->part_relationships.size(), 2u);
  }
  // The pointers differ because each sheet's capture reads the part for itself, unlike copies of a
  // workbook, which share one store.
  EXPECT_NE(out.workbook.sheets[0]->passthrough->parts[0].data, out.workbook.sheets[1]->passthrough->parts[0].data);

  // An external query table is kept as a relationship without parts.
  out = read_ok(package_of(1, {rel("rX", "queryTable", "http://example.com/q", "External")}, {}));
  // A store exists although it holds no part: the relationship alone is enough.
  ASSERT_TRUE(out.workbook.sheets[0]->passthrough);
  EXPECT_TRUE(out.workbook.sheets[0]->passthrough->parts.empty());
  EXPECT_EQ(out.workbook.sheets[0]->passthrough->part_relationships.size(), 1u);
}

TEST(ReaderPassthrough, NothingKeptForStrictOrUntypedPackages) {
  const std::vector<Rel> sheet_rels = {rel("rQ", "queryTable", "../queryTables/Q.bin")};
  const std::vector<std::pair<std::string, std::string>> parts = {{"xl/queryTables/Q.bin", "QT"}};
  // The first package has no content-types entry; the second has one, but its root relationship is
  // of the Strict namespace.
  for (const std::string& bytes :
       {package_of(1, sheet_rels, parts, ""),
        package_of(1, sheet_rels, parts, CONTENT_TYPES, "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument")}) {
    Package package = open(bytes);
    const PassthroughCapture capture = open_passthrough_capture(package);
    EXPECT_FALSE(capture.enabled);
    const XlsxReadOutput out = read_ok(bytes);
    EXPECT_FALSE(out.workbook.sheets[0]->passthrough);
    // With capture disabled the query table goes without a notice of its own.
    for (const std::string& w : out.warnings) EXPECT_EQ(w.find("queryTable"), std::string::npos) << w;
  }
  // Capture depends on the package, not on there being something to keep: a sheet without
  // relationships still leaves it enabled.
  const std::string plain_bytes = package_of(1, {}, {});
  Package plain = open(plain_bytes);
  const PassthroughCapture capture = open_passthrough_capture(plain);
  EXPECT_TRUE(capture.enabled);
  EXPECT_FALSE(capture.strict);
  // Extensions are stored in lower case: the file says "XML".
  EXPECT_EQ(capture.defaults.at("xml"), "application/xml");
}

TEST(ReaderPassthrough, DepthAndBudgets) {
  // A chain of parts each related to the next: depths 0 to 16 are kept, a 17th level is refused.
  const auto chain = [](std::size_t length) {
    std::vector<std::pair<std::string, std::string>> parts;
    for (std::size_t i = 0; i < length; ++i) {
      const std::string name = "p" + std::to_string(i) + ".xml";
      parts.emplace_back("xl/q/" + name, "<p/>");
      // The last part gets no relationships, which ends the chain: chain(3) is p0 to p1 to p2.
      if (i + 1 < length) {
        parts.emplace_back("xl/q/_rels/" + name + ".rels", rels({rel("n", "next", "p" + std::to_string(i + 1) + ".xml")}));
      }
    }
    return parts;
  };
  const std::vector<Rel> sheet_rels = {rel("rQ", "queryTable", "../q/p0.xml")};
  // Parts p0 to p16, so the last one lies at depth 16, the deepest allowed.
  XlsxReadOutput out = read_ok(package_of(1, sheet_rels, chain(17)));
  ASSERT_TRUE(out.workbook.sheets[0]->passthrough);
  EXPECT_EQ(out.workbook.sheets[0]->passthrough->parts.size(), 17u);
  // One part more, p17 at depth 17, and the whole chain is refused, not just its end.
  out = read_ok(package_of(1, sheet_rels, chain(18)));
  EXPECT_TRUE(has_warning(out.warnings, "sheet \"Sheet1\": queryTable was dropped: its relationships are nested too deeply"));

  // Budgets: once spent, every further relationship with parts fails; a failed call keeps nothing.
  const std::string bytes = package_of(1, {}, chain(3));
  Package package = open(bytes);
  PassthroughCapture capture = open_passthrough_capture(package);
  // Set by hand to make the limit easy to reach: the chain takes three of the four, leaving one.
  capture.part_budget = 4;
  PassthroughStore store;
  std::unordered_set<std::string> captured;
  // The target is already a resolved part name, as load_part_relationships gives it.
  const KeptRelationship first{"a", "x/queryTable", "xl/q/p0.xml", false};
  ASSERT_TRUE(capture_part_closure(capture, package, store, {first}, captured, {}).ok());
  EXPECT_EQ(capture.part_budget, 1u);
  EXPECT_EQ(store.parts.size(), 3u);
  PassthroughStore other;
  // A fresh set, so the three parts count as new and are measured against the one part left.
  std::unordered_set<std::string> none;
  auto refused = capture_part_closure(capture, package, other, {first}, none, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "it has too many parts");
  // The failed call leaves both the store and the set of names as they were, so the caller can go
  // on with its next relationship.
  EXPECT_TRUE(other.empty());
  EXPECT_TRUE(none.empty());
  capture.part_budget = 10;
  // Each part is "<p/>", 4 bytes, so the three need 12 against 8. The part budget was raised first
  // so that the byte budget is what refuses them.
  capture.byte_budget = 8;
  refused = capture_part_closure(capture, package, other, {first}, none, {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "it is too large");
  // Already captured names are not taken again.
  EXPECT_TRUE(capture_part_closure(capture, package, store, {{"b", "x/queryTable", "xl/q/p1.xml", false}}, captured, {}).ok());
  // p1 and p2 came with the first call, so only the second relationship is added.
  EXPECT_EQ(store.parts.size(), 3u);
  EXPECT_EQ(store.part_relationships.size(), 2u);
  // Follows the kept relationships from p0 through p1 to p2.
  EXPECT_EQ(reachable_part_names(store, first).size(), 3u);
}

}  // namespace reader_passthrough_test
}  // namespace quorvel::xlsx::testing
