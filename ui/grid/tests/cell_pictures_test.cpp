// Pictures in cells: the cache behind a counting texture loader (eviction, purging, and a new picture
// at a freed one's address) over real libpng and libjpeg decoding.
#include "ui/grid/cell_pictures.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <new>
#include <fstream>
#include <iterator>

namespace quorvel::ui::grid {
namespace {

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

model::SharedCellPicture picture_of(std::vector<std::uint8_t> bytes) {
  auto p = std::make_shared<model::CellPicture>();
  p->data = std::move(bytes);
  return p;
}

class CountingLoader : public PictureTextureLoader {
 public:
  platform::TextureId load(const DecodedPicture& picture) override {
    ++loads;
    last_first_pixel = {picture.rgba[0], picture.rgba[1], picture.rgba[2], picture.rgba[3]};
    return platform::TextureId{next++};
  }
  void release(platform::TextureId) override { ++releases; }
  int loads = 0, releases = 0;
  std::uint64_t next = 1;
  std::array<std::uint8_t, 4> last_first_pixel{};
};

TEST(CellPictures, OneTexturePerBufferAndPlaceholdersAreRemembered) {
  CellPictureCache cache;
  CountingLoader loader;
  const model::SharedCellPicture red = picture_of(file_bytes("tests/fixtures/red.png"));
  const model::SharedCellPicture gif = picture_of(file_bytes("tests/fixtures/pic.gif"));
  ASSERT_TRUE(cached_picture_texture(cache, red, 1, loader));
  ASSERT_TRUE(cached_picture_texture(cache, red, 2, loader));  // shared buffer: one texture
  EXPECT_FALSE(cached_picture_texture(cache, gif, 2, loader));
  EXPECT_FALSE(cached_picture_texture(cache, gif, 3, loader));
  EXPECT_EQ(loader.loads, 1);
  EXPECT_EQ(cache.decodes, 1u);  // the refused one is never decoded
  EXPECT_EQ(cache.entries.size(), 2u);
  EXPECT_EQ(cache.total_bytes, 6u * 4 * 4);
}

// Every picture made here lives in the same block once the one before is gone, as a busy allocator
// may hand a freed address out again; the shared record's bookkeeping lives elsewhere.
alignas(model::CellPicture) std::byte same_slot[sizeof(model::CellPicture)];

model::SharedCellPicture picture_in_slot(std::vector<std::uint8_t> bytes) {
  auto* p = new (same_slot) model::CellPicture();
  p->data = std::move(bytes);
  return model::SharedCellPicture(p, [](const model::CellPicture* q) { q->~CellPicture(); });
}

TEST(CellPictures, ANewPictureAtAFreedOnesAddressShowsTheNewOne) {
  CellPictureCache cache;
  CountingLoader loader;
  const model::CellPicture* first_address = nullptr;
  {
    const model::SharedCellPicture a = picture_in_slot(file_bytes("tests/fixtures/red.png"));
    first_address = a.get();
    ASSERT_TRUE(cached_picture_texture(cache, a, 1, loader));
  }
  const model::SharedCellPicture b = picture_in_slot(file_bytes("tests/fixtures/wide.jpg"));
  ASSERT_EQ(b.get(), first_address);
  const std::optional<PictureTexture> t = cached_picture_texture(cache, b, 2, loader);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width, 8u);  // the JPEG's size, not the old PNG's
  EXPECT_EQ(loader.loads, 2);
  EXPECT_EQ(loader.releases, 1);
  EXPECT_EQ(cache.entries.size(), 1u);
}

TEST(CellPictures, GoneBuffersArePurgedOnTheNextMiss) {
  CellPictureCache cache;
  CountingLoader loader;
  const std::vector<std::uint8_t> red = file_bytes("tests/fixtures/red.png");
  model::SharedCellPicture keep = picture_of(red);
  {
    model::SharedCellPicture gone = picture_of(red);
    ASSERT_TRUE(cached_picture_texture(cache, gone, 1, loader));
  }
  ASSERT_TRUE(cached_picture_texture(cache, keep, 2, loader));
  EXPECT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(loader.releases, 1);
  EXPECT_EQ(cache.total_bytes, 6u * 4 * 4);
}

TEST(CellPictures, EntriesDrawnInTheLastTwoFramesAreNeverEvicted) {
  CellPictureCache cache;
  CountingLoader loader;
  const std::vector<std::uint8_t> red = file_bytes("tests/fixtures/red.png");
  std::vector<model::SharedCellPicture> pics;
  for (std::size_t i = 0; i <= PICTURE_MAX_ENTRIES; ++i) pics.push_back(picture_of(red));
  for (std::size_t i = 0; i < PICTURE_MAX_ENTRIES; ++i) ASSERT_TRUE(cached_picture_texture(cache, pics[i], 10, loader));
  // Full: the newest waits while every entry was drawn in this frame or the one before.
  EXPECT_FALSE(cached_picture_texture(cache, pics.back(), 11, loader));
  EXPECT_EQ(cache.entries.size(), PICTURE_MAX_ENTRIES);
  // Two frames later the oldest may go, and the picture appears without anything else.
  ASSERT_TRUE(cached_picture_texture(cache, pics.back(), 12, loader));
  EXPECT_EQ(cache.entries.size(), PICTURE_MAX_ENTRIES);
  EXPECT_EQ(loader.releases, 1);
}

TEST(CellPictures, PaintingFitsThePictureAndSkipsWhatIsNotVisible) {
  CellPictureCache cache;
  CountingLoader loader;
  const model::SharedCellPicture wide = picture_of(file_bytes("tests/fixtures/wide.jpg"));  // 8 × 2
  platform::ShapeList list;
  platform::Painter painter(list, nullptr, 0, platform::Rect{{0, 0}, {100, 100}});
  paint_cell_picture(painter, platform::Rect{{0, 0}, {20, 60}}, wide, cache, 1, loader);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].kind, platform::ShapeKind::Image);
  EXPECT_EQ(list[0].rect, (platform::Rect{{0, 27.5f}, {20, 32.5f}}));  // scaled to the width, centred
  paint_cell_picture(painter, platform::Rect{{200, 200}, {240, 240}}, wide, cache, 1, loader);
  EXPECT_EQ(list.size(), 1u);  // outside the clip: not looked up
  const model::SharedCellPicture gif = picture_of(file_bytes("tests/fixtures/pic.gif"));
  paint_cell_picture(painter, platform::Rect{{0, 0}, {40, 40}}, gif, cache, 1, loader);
  EXPECT_GT(list.size(), 1u);
  EXPECT_EQ(list[1].stroke.color, platform::Color::rgb(0x82, 0x82, 0x82));  // the placeholder
  EXPECT_EQ(cache.entries.size(), 2u);
}

}  // namespace
}  // namespace quorvel::ui::grid
