// The slicer layout and panel, and what object painting keeps between frames: picture textures by
// data record (failures remembered), chart scenes by workbook record and zoom, slicer items.
#include <gtest/gtest.h>

#include "ui/theme/theme.hpp"


#include "model/chart.hpp"
#include "model/slicer.hpp"
#include "model/table.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/paint/object_caches.hpp"
#include "ui/paint/slicer_panel.hpp"
#include "ui/platform/harness.hpp"
#include "ui/platform/png_encode.hpp"

namespace quorvel::ui::paint::slicer_and_caches_test {
namespace {

using platform::Rect;

TEST(SlicerPanel, LayoutOfButtons) {
  // 80 high at zoom 1: buttons at 32, 57 and 82 below the top; the third starts outside.
  const Rect r{{0, 0}, {150, 80}};
  const SlicerLayout one = slicer_layout(r, 1, 3, 1);
  ASSERT_EQ(one.items.size(), 3u);
  EXPECT_FLOAT_EQ(one.items[0].min.y, 32);
  EXPECT_FLOAT_EQ(one.items[1].min.y, 57);
  EXPECT_FLOAT_EQ(one.items[2].min.y, 82);
  EXPECT_TRUE(slicer_button_shown(r, one.items[1]));
  EXPECT_FALSE(slicer_button_shown(r, one.items[2]));
  EXPECT_FLOAT_EQ(one.items[0].min.x, 6);
  EXPECT_FLOAT_EQ(one.items[0].width(), 138);
  EXPECT_EQ(one.header, (Rect{{0, 0}, {150, 26}}));
  EXPECT_EQ(one.clear, (Rect{{128, 5}, {144, 21}}));
  // Columns 0 counts as one; three columns of seven values make three rows, the last with one.
  EXPECT_FLOAT_EQ(slicer_layout(r, 1, 2, 0).items[1].min.x, 6);
  const SlicerLayout three = slicer_layout({{0, 0}, {300, 300}}, 1, 7, 3);
  EXPECT_FLOAT_EQ(three.items[6].min.y, three.items[3].min.y + 25);
  EXPECT_FLOAT_EQ(three.items[6].min.x, 6);
  EXPECT_FLOAT_EQ(three.items[2].min.x, 6 + 2 * (three.items[0].width() + 3));
  EXPECT_FLOAT_EQ(three.items[0].width(), (288.0f - 6) / 3);
  // At zoom 2 everything doubles.
  EXPECT_FLOAT_EQ(slicer_layout({{0, 0}, {300, 300}}, 2, 1, 1).items[0].min.y, 64);
  // A panel too narrow keeps buttons 1 wide.
  EXPECT_FLOAT_EQ(slicer_layout({{0, 0}, {4, 300}}, 1, 4, 3).items[0].width(), 1);
}

TEST(SlicerPanel, ItemsAndColours) {
  model::Slicer s;
  std::vector<SlicerItem> items;
  slicer_items(s, {"East", "West"}, items);
  EXPECT_TRUE(items[0].selected && items[1].selected);
  s.selected = std::vector<std::string>{"east"};
  slicer_items(s, {"East", "West"}, items);
  EXPECT_TRUE(items[0].selected);
  EXPECT_FALSE(items[1].selected);

  platform::TextEngine text;
  platform::define_test_families(text);
  for (const bool dark : {false, true}) {
    platform::ShapeList list;
    platform::Painter p(list, &text, 0, Rect::everything());
    s.caption = "Region";
    const Rect r{{0, 0}, {150, 80}};
    const SlicerLayout lay = slicer_layout(r, 1, 3, 1);
    std::vector<SlicerItem> three{{"East", true}, {"West", false}, {"North", true}};
    paint_slicer(p, s, r, 1, three, lay, dark);
    const SlicerColors c = slicer_colors(dark);
    EXPECT_EQ(list[0].fill, platform::Color::rgba(0, 0, 0, 18));
    EXPECT_FLOAT_EQ(list[0].rect.min.y, 1.5f);
    EXPECT_EQ(list[1].fill, c.body);
    std::size_t selected = 0, unselected = 0, texts = 0;
    for (const platform::Shape& sh : list.shapes()) {
      if (sh.kind == platform::ShapeKind::Rect && sh.fill == c.selected) ++selected;
      if (sh.kind == platform::ShapeKind::Rect && sh.fill == c.unselected) ++unselected;
      texts += sh.kind == platform::ShapeKind::Text;
    }
    EXPECT_EQ(selected, 1u);  // the third button is not drawn
    EXPECT_EQ(unselected, 1u);
    EXPECT_EQ(texts, 3u);     // the caption and two values
  }
  EXPECT_EQ(slicer_colors(false).selected, platform::Color::rgb(0x10, 0x7C, 0x41));
  EXPECT_EQ(slicer_colors(true).selected, platform::Color::rgb(0x5C, 0xC5, 0x87));
  // The dark caption is the dark theme's text, readable on the dark header.
  EXPECT_EQ(slicer_colors(true).caption, theme::colors_for(true).text);
}

struct CountingLoader : PictureTextureLoader {
  std::uint64_t next = 1;
  int loads = 0, releases = 0;
  platform::TextureId load(const engine::DecodedPicture&) override {
    ++loads;
    return platform::TextureId{next++};
  }
  void release(platform::TextureId) override { ++releases; }
};

std::vector<std::uint8_t> red_png() {
  const std::vector<std::uint8_t> rgba(4 * 4 * 4, 0xFF);
  std::string error;
  return platform::encode_png(rgba.data(), 4, 4, error);
}

TEST(ObjectCaches, PicturesAreKeyedByTheirRecordAndFailuresAreRemembered) {
  PictureTextures cache;
  CountingLoader loader;
  const std::vector<std::uint8_t> png = red_png();
  ASSERT_FALSE(png.empty());
  model::ImageData a = model::make_image_data(png);
  const auto t1 = cache.texture(a, loader);
  ASSERT_TRUE(t1);
  EXPECT_EQ(cache.texture(a, loader), t1);
  EXPECT_EQ(loader.loads, 1);
  // The same length, other bytes: another record, so another texture.
  std::vector<std::uint8_t> other = png;
  model::ImageData b = model::make_image_data(other);
  EXPECT_NE(cache.texture(b, loader), t1);
  EXPECT_EQ(loader.loads, 2);
  // Undecodable bytes, an empty picture and no data: nothing, decoded once only.
  model::ImageData junk = model::make_image_data(std::vector<std::uint8_t>(64, 0x42));
  model::ImageData bad_png = model::make_image_data(std::vector<std::uint8_t>(png.begin(), png.begin() + 40));
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_FALSE(cache.texture(junk, loader));
    EXPECT_FALSE(cache.texture(bad_png, loader));
    EXPECT_FALSE(cache.texture(model::make_image_data({}), loader));
    EXPECT_FALSE(cache.texture(nullptr, loader));
  }
  EXPECT_LE(cache.decodes(), 3u);
  const std::uint64_t decodes = cache.decodes();
  (void)cache.texture(bad_png, loader);
  EXPECT_EQ(cache.decodes(), decodes);
  // A record gone gives its texture back at the next miss.
  a.reset();
  (void)cache.texture(model::make_image_data(png), loader);
  EXPECT_GE(loader.releases, 1);
  cache.clear(loader);
  EXPECT_EQ(cache.size(), 0u);
}

TEST(ObjectCaches, PicturesBeyondTheLimitsAreNotDecoded) {
  // A PNG header claiming 70,000,000 pixels.
  std::vector<std::uint8_t> huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    0, 0, 0x27, 0x10, 0, 0, 0x1B, 0x58, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  PictureTextures cache;
  CountingLoader loader;
  EXPECT_FALSE(cache.texture(model::make_image_data(huge), loader));
  EXPECT_EQ(cache.decodes(), 0u);
  EXPECT_EQ(loader.loads, 0);
}

struct CountingMeasure : chart::TextMeasure {
  float text_width(std::string_view text, float size, bool) const override { return float(text.size()) * size * 0.5f; }
};

TEST(ObjectCaches, ChartScenesLastUntilTheRecordSizeOrZoomChanges) {
  auto wb = std::make_shared<model::Workbook>(model::new_workbook());
  model::Chart c;
  c.id = 3;
  c.anchor.width = 300;
  c.anchor.height = 200;
  c.title = "Sales";
  ChartScenes scenes;
  CountingMeasure m;
  std::shared_ptr<const model::Workbook> held = wb;
  scenes.begin(held, 0);
  const std::size_t n = scenes.scene(c, 1, m).shapes.size();
  EXPECT_GT(n, 0u);
  (void)scenes.scene(c, 1, m);
  EXPECT_EQ(scenes.layouts(), 1u);
  scenes.begin(held, 0);
  (void)scenes.scene(c, 1, m);
  EXPECT_EQ(scenes.layouts(), 1u);
  (void)scenes.scene(c, 2, m);
  EXPECT_EQ(scenes.layouts(), 2u);
  EXPECT_EQ(scenes.size(), 1u);  // one scene per chart
  c.anchor.height = 0.5f;        // too small: laid out empty
  EXPECT_TRUE(scenes.scene(c, 2, m).shapes.empty());
  std::shared_ptr<const model::Workbook> next = std::make_shared<model::Workbook>(*wb);
  scenes.begin(next, 0);
  EXPECT_EQ(scenes.size(), 0u);
  // A chart over a sheet the workbook no longer has is laid out without a crash.
  model::Series s;
  s.values = "Gone!A1:A3";
  c.series.push_back(s);
  c.anchor.height = 200;
  (void)scenes.scene(c, 1, m);
  scenes.begin(next, 7);
  (void)scenes.scene(c, 1, m);
}

TEST(ObjectCaches, SlicerItemsComeFromTheTableColumn) {
  auto wb = std::make_shared<model::Workbook>(model::new_workbook());
  model::Sheet sheet = *wb->sheets[0];
  model::Table t;
  t.name = "Sales";
  t.range = core::RangeRef{{0, 0}, {3, 0}};
  t.columns.push_back({"Region"});
  sheet.tables.push_back(t);
  model::set_cell_value(sheet, 0, 0, core::Value::text(std::make_shared<const std::string>("Region")));
  for (auto [row, text] : {std::pair{1u, "East"}, {2u, "West"}, {3u, "east"}})
    model::set_cell_value(sheet, row, 0, core::Value::text(std::make_shared<const std::string>(text)));
  wb->sheets[0] = std::make_shared<const model::Sheet>(sheet);
  model::Slicer s;
  s.id = 9;
  s.table = "sales";
  s.column = "REGION";
  s.selected = std::vector<std::string>{"WEST"};
  SlicerItemLists lists;
  lists.begin(wb, 0);
  const std::vector<SlicerItem>& items = lists.items(s);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "East");
  EXPECT_FALSE(items[0].selected);
  EXPECT_TRUE(items[1].selected);
  EXPECT_EQ(&lists.items(s), &items);
}

}  // namespace
}  // namespace quorvel::ui::paint::slicer_and_caches_test
