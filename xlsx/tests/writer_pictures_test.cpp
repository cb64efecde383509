// Pictures in cells: what the writer stores reads back through the rich-value chain, and the reading
// of damaged, oversized or unusual chains leaves its notices and keeps the cells' own values.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/sheet_access.hpp"
#include "writer_test_support.hpp"
#include "xlsx/cell_pictures.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/zip_writer.hpp"

namespace quorvel::xlsx {
namespace {

using testing::png_of;

// The range constructor takes the length from the iterators, so zero bytes inside image data
// survive the change to a string.
std::string text_of(const model::Bytes& b) { return std::string(b.begin(), b.end()); }

// A damaged picture shows as a null table entry plus a notice; the error is set only when the
// reading as a whole fails.
struct Read {
  CellPictureTable table;
  std::vector<std::string> notices;
  std::optional<FileError> error;
};

// Opens the package, reads the workbook's relationships, and lets those lead to the metadata and
// rich-value parts. A package that does not open fails the test and yields an empty result.
Read read_pictures(const std::string& bytes) {
  Read r;
  auto package = open_package(std::string_view(bytes));
  EXPECT_TRUE(package.ok());
  if (!package) return r;
  auto rels = read_part_relationships(*package, "xl/workbook.xml");
  EXPECT_TRUE(rels.ok());
  ImportWarnings warnings;
  auto table = read_cell_pictures(*package, warnings, *rels);
  if (table) {
    r.table = std::move(*table);
  } else {
    r.error = table.error();
  }
  // Taken after both branches, so notices given before an error are kept too.
  r.notices = warnings.entries();
  return r;
}

// Two distinct pictures fill three cells, so the table must hold two entries, with A1 and A2
// sharing the cat. A2 carries vm="1", which counts from one and so means table[0]; its #VALUE! is
// the scalar fallback.
TEST(WriterPicturesRead, WhatTheWriterStoresReadsBack) {
  model::Workbook wb = model::new_workbook();
  model::Sheet& s = testing::sheet_of(wb);
  const auto cat = testing::picture_of(png_of(3, 2), "cat");
  const auto dog = testing::picture_of(png_of(5, 5), "");
  model::put_cell_picture(s, 0, 0, cat);
  model::put_cell_picture(s, 0, 1, dog);
  model::put_cell_picture(s, 1, 0, cat);
  const testing::Written w = testing::save(wb);
  const Read r = read_pictures(w.bytes);
  // gtest evaluates the streamed text only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(r.notices.empty()) << r.notices.front();
  ASSERT_EQ(r.table.size(), 2u);
  EXPECT_EQ(r.table[0]->data, cat->data);
  EXPECT_EQ(r.table[0]->alt, "cat");
  EXPECT_EQ(r.table[0]->mime, "image/png");
  EXPECT_EQ(r.table[1]->data, dog->data);
  EXPECT_EQ(testing::cell_xml(w.part("xl/worksheets/sheet1.xml"), "A2"), "<c r=\"A2\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>");
}

TEST(WriterPicturesRead, NoMetadataRelationshipMeansNoPicturesAndNoNotice) {
  const Read r = read_pictures(testing::save(model::new_workbook()).bytes);
  EXPECT_TRUE(r.table.empty());
  EXPECT_TRUE(r.notices.empty());
  EXPECT_FALSE(r.error);
}

// A package holding only the cell-picture chain, built part by part so that it can be damaged.
struct Chain {
  // A value's position is its key through the whole chain. The second value, index 1, gets the
  // second rv, the rel and the relationship named "i1", and the second block of both
  // futureMetadata and valueMetadata.
  struct Value {
    std::string image;  // target of the image relationship, relative to xl/richData
    std::string alt;
  };
  std::vector<Value> values;
  std::map<std::string, std::string> images;  // part name -> content
  // The order matters: the t of an rc counts types from one, so the default t="2" means
  // XLRICHVALUE only while it stands second.
  std::string metadata_types = "<metadataType name=\"XLDAPR\"/><metadataType name=\"XLRICHVALUE\"/>";
  std::string value_metadata;  // default: one bk per value with rc t=2
  // Held as text so that a test can state a count other than the real one.
  std::string rv_data_count;   // default: the number of values
  // When false, only the relationship goes; rdrichvalue.xml itself stays in the package.
  bool data_relationship = true;

  // Parts gather in a map and are zipped in name order, which puts [Content_Types].xml first
  // because '[' sorts before 'x'. Alt texts and targets go in unescaped, so they must be free of
  // XML markup characters.
  std::string build() const {
    std::map<std::string, std::string> parts;
    parts["[Content_Types].xml"] = "<Types/>";
    std::string wb_rels = "<Relationships xmlns=\"" + std::string(ns::PKGRELNS) + "\">";
    wb_rels += "<Relationship Id=\"rId1\" Type=\"" + std::string(ns::REL) + "/sheetMetadata\" Target=\"metadata.xml\"/>";
    if (data_relationship) {
      wb_rels += "<Relationship Id=\"rId2\" Type=\"" + std::string(ns::RDRICHVALUE) +
                 "\" Target=\"richData/rdrichvalue.xml\"/>";
    }
    wb_rels += "<Relationship Id=\"rId3\" Type=\"" + std::string(ns::RDRICHVALUESTRUCTURE) +
               "\" Target=\"richData/rdrichvaluestructure.xml\"/>";
    wb_rels += "<Relationship Id=\"rId4\" Type=\"" + std::string(ns::RICHVALUERELTYPE) +
               "\" Target=\"richData/richValueRel.xml\"/></Relationships>";
    parts["xl/_rels/workbook.xml.rels"] = wb_rels;

    std::string rv = "<rvData count=\"" + (rv_data_count.empty() ? std::to_string(values.size()) : rv_data_count) + "\">";
    std::string rels = "<richValueRels>";
    std::string rel_rels = "<Relationships>";
    std::string future = "<futureMetadata name=\"XLRICHVALUE\">";
    std::string vm = "<valueMetadata>";
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The three v elements follow the key order of the structure written below: rel index,
      // CalcOrigin, alt text. Changing one order without the other would mix up the fields.
      rv += "<rv s=\"0\"><v>" + std::to_string(i) + "</v><v>5</v><v>" + values[i].alt + "</v></rv>";
      rels += "<rel r:id=\"i" + std::to_string(i) + "\"/>";
      rel_rels += "<Relationship Id=\"i" + std::to_string(i) + "\" Type=\"" + std::string(ns::REL) + "/image\" Target=\"" +
                  values[i].image + "\"/>";
      future += "<bk><extLst><ext uri=\"{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}\"><rvb i=\"" + std::to_string(i) +
                "\"/></ext></extLst></bk>";
      vm += "<bk><rc t=\"2\" v=\"" + std::to_string(i) + "\"/></bk>";
    }
    parts["xl/richData/rdrichvalue.xml"] = rv + "</rvData>";
    parts["xl/richData/richValueRel.xml"] = rels + "</richValueRels>";
    parts["xl/richData/_rels/richValueRel.xml.rels"] = rel_rels + "</Relationships>";
    parts["xl/richData/rdrichvaluestructure.xml"] =
        "<rvStructures><s t=\"_localImage\"><k n=\"_rvRel:LocalImageIdentifier\" t=\"i\"/><k n=\"CalcOrigin\" t=\"i\"/>"
        "<k n=\"Text\" t=\"s\"/></s></rvStructures>";
    // A given value_metadata replaces the whole element, so it has to bring its own opening and
    // closing tags.
    parts["xl/metadata.xml"] = "<metadata><metadataTypes>" + metadata_types + "</metadataTypes>" + future +
                               "</futureMetadata>" + (value_metadata.empty() ? vm + "</valueMetadata>" : value_metadata) +
                               "</metadata>";
    // Runs last, so an image given the name of a chain part would replace that part.
    for (const auto& [name, content] : images) parts[name] = content;

    ZipWriter zip(1);
    for (const auto& [name, content] : parts) EXPECT_TRUE(zip.add(name, content).ok());
    return zip.finish().value_or("");
  }
};

TEST(WriterPicturesRead, SizeLimitsPerPicture) {
  struct Case {
    model::Bytes image;
    bool loads;
    const char* notice;
  };
  // 8192 x 1953 is 15,998,976 pixels and passes; one more row makes 16,007,168, over 16 million
  // although both sides are within 8192. The GIF fails by format. The last picture is tiny in
  // pixels but 17 x 1,048,576 = 17,825,792 bytes long, so its size in bytes refuses it.
  const Case cases[] = {
      {png_of(8192, 1953), true, nullptr},
      {png_of(8192, 1954), false,
       "a cell picture is not a supported PNG/JPEG or exceeds 8192 pixels per side / 16 million pixels; kept its scalar "
       "fallback"},
      {model::Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, false,
       "a cell picture is not a supported PNG/JPEG or exceeds 8192 pixels per side / 16 million pixels; kept its scalar "
       "fallback"},
      {png_of(10, 10, 17 * 1'048'576), false,
       "missing, damaged or oversized cell picture xl/media/p.png: the file is too large: xl/media/p.png expands to "
       "17825792 bytes; kept its scalar fallback"},
  };
  for (const Case& c : cases) {
    Chain chain;
    chain.values = {{"../media/p.png", ""}};
    chain.images["xl/media/p.png"] = text_of(c.image);
    const Read r = read_pictures(chain.build());
    // A refused picture keeps its slot as a null entry; dropping it would shift the positions by
    // which cells find later pictures.
    ASSERT_EQ(r.table.size(), 1u);
    EXPECT_EQ(r.table[0] != nullptr, c.loads);
    if (c.notice) {
      EXPECT_NE(std::find(r.notices.begin(), r.notices.end(), c.notice), r.notices.end()) << c.notice;
      // A refusal gives two notices: the particular one above and this general one about the rich
      // values.
      EXPECT_NE(std::find(r.notices.begin(), r.notices.end(),
                          "some rich values are unsupported or malformed; their scalar fallbacks were retained (cell "
                          "pictures may be missing)"),
                r.notices.end());
    }
  }
}

// Eight pictures of 15 MiB make 120 MiB; the ninth would make 135 and is refused against the limit
// of 128. It adds nothing to the total, so the small one after it still fits.
TEST(WriterPicturesRead, RunningTotalSkipsWhatDoesNotFitAndLoadsLaterSmallPictures) {
  Chain chain;
  for (int i = 0; i < 9; ++i) {
    const std::string name = "big" + std::to_string(i) + ".png";
    chain.values.push_back({"../media/" + name, ""});
    chain.images["xl/media/" + name] = text_of(png_of(10, 10, 15 * 1'048'576));
  }
  chain.values.push_back({"../media/small.png", ""});
  chain.images["xl/media/small.png"] = text_of(png_of(1, 1));
  const Read r = read_pictures(chain.build());
  ASSERT_EQ(r.table.size(), 10u);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(r.table[i]) << i;
  EXPECT_FALSE(r.table[8]);
  EXPECT_TRUE(r.table[9]);
  EXPECT_NE(std::find(r.notices.begin(), r.notices.end(),
                      "cell pictures exceed the 128 MiB workbook limit; remaining pictures kept their scalar fallbacks"),
            r.notices.end());
}

TEST(WriterPicturesRead, OnePartWithTwoAltTextsIsLoadedTwice) {
  Chain chain;
  chain.values = {{"../media/p.png", "a"}, {"../media/p.png", "b"}, {"../media/p.png", "a"}};
  chain.images["xl/media/p.png"] = text_of(png_of(2, 2));
  const Read r = read_pictures(chain.build());
  ASSERT_EQ(r.table.size(), 3u);
  // These compare pointers, not contents. The alt text lives in the picture object, so "a" and "b"
  // need separate objects over the same bytes, while the two values with "a" share one.
  EXPECT_NE(r.table[0], r.table[1]);
  EXPECT_EQ(r.table[0], r.table[2]);
  EXPECT_EQ(r.table[1]->alt, "b");
}

TEST(WriterPicturesRead, DamagedChains) {
  const std::string duplicate_types = "<metadataType name=\"XLRICHVALUE\"/><metadataType name=\"XLRICHVALUE\"/>";
  struct Case {
    const char* what;
    Chain chain;
    std::size_t entries;
    const char* notice;
  };
  // A sound chain of two values; each case copies it and breaks one thing. Faults in the chain
  // itself leave an empty table, while a wrong count or a lost image keeps both entries. None of
  // them may become an error.
  Chain base;
  base.values = {{"../media/p.png", ""}, {"../media/p.png", "x"}};
  base.images["xl/media/p.png"] = text_of(png_of(2, 2));

  std::vector<Case> cases;
  {
    Chain c = base;
    c.metadata_types = duplicate_types;
    cases.push_back({"two XLRICHVALUE types", c, 0, "duplicate XLRICHVALUE metadata types; cell pictures were not loaded"});
  }
  {
    Chain c = base;
    c.data_relationship = false;
    cases.push_back(
        {"no rich-value data", c, 0, "missing rich-value data relationship; cell pictures were not loaded"});
  }
  {
    Chain c = base;
    // Only the stated count is wrong: it says three where two records follow.
    c.rv_data_count = "3";
    cases.push_back({"a count that disagrees", c, 2, "cell-picture rvData count does not match its records"});
  }
  {
    Chain c = base;
    c.images.clear();
    // Both relationships still name the part, which is gone, so the notice has nothing between its
    // colon and semicolon.
    cases.push_back({"a missing image part", c, 2,
                     "missing, damaged or oversized cell picture xl/media/p.png: ; kept its scalar fallback"});
  }
  for (const Case& c : cases) {
    const Read r = read_pictures(c.chain.build());
    EXPECT_FALSE(r.error) << c.what;
    EXPECT_EQ(r.table.size(), c.entries) << c.what;
    EXPECT_NE(std::find(r.notices.begin(), r.notices.end(), c.notice), r.notices.end()) << c.what;
  }
}

TEST(WriterPicturesRead, ValueMetadataUsesTheRecordOfTheRichValueType) {
  Chain chain;
  chain.values = {{"../media/p.png", ""}};
  chain.images["xl/media/p.png"] = text_of(png_of(2, 2));
  // The first block has a record of type 1, whose v="5" would be out of range as a rich value, and
  // one of type " +2", which must read as 2 despite the space and sign. The second block has no
  // record of type 2, so it becomes a null entry. The table thus follows the blocks, two here, and
  // not the single rich value.
  chain.value_metadata = "<valueMetadata><bk><rc t=\"1\" v=\"5\"/><rc t=\" +2\" v=\"0\"/></bk><bk><rc t=\"1\" v=\"0\"/></bk>"
                         "</valueMetadata>";
  const Read r = read_pictures(chain.build());
  ASSERT_EQ(r.table.size(), 2u);
  EXPECT_TRUE(r.table[0]);
  EXPECT_FALSE(r.table[1]);
}

}  // namespace
}  // namespace quorvel::xlsx
