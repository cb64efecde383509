// Pictures in cells: the gate, real libpng and libjpeg decoding, and the cache behind a counting
// texture loader (eviction, purging, and a new picture at a freed one's address).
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

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put_be32(out, std::uint32_t(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(out.data() + start, out.size() - start));
}

// A PNG whose header claims w × h (its pixel data is a stub: only the header is read).
std::vector<std::uint8_t> png_claiming(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  put_chunk(out, "IEND", {});
  return out;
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

TEST(CellPictures, GateAcceptsPngAndJpegWithinLimits) {
  struct Case {
    const char* file;
    bool accepted;
  };
  const Case cases[] = {{"tests/fixtures/red.png", true},   {"tests/fixtures/wide.jpg", true},
                        {"tests/fixtures/prog.jpg", true},  {"tests/fixtures/pic.gif", false},
                        {"tests/fixtures/pic.bmp", false},  {"tests/fixtures/pic.webp", false},
                        {"tests/fixtures/pic.tiff", false}, {"fuzz/corpus/pictures/truncated.png", false},
                        {"fuzz/corpus/pictures/claims_60000_square.jpg", false},
                        {"fuzz/corpus/pictures/not_an_image.txt", false}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = file_bytes(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(check_picture(bytes).has_value(), c.accepted) << c.file;
  }
  EXPECT_TRUE(check_picture(png_claiming(4000, 4000)));
  EXPECT_FALSE(check_picture(png_claiming(4001, 4000)));
  EXPECT_FALSE(check_picture(png_claiming(8193, 10)));
  EXPECT_FALSE(check_picture(png_claiming(100000, 100000)));
  EXPECT_TRUE(check_picture(png_claiming(8192, 1)));
  std::vector<std::uint8_t> big(17u * 1024 * 1024, 0);  // a 17 MiB "JPEG": refused unread
  big[0] = 0xFF, big[1] = 0xD8, big[2] = 0xFF;
  EXPECT_FALSE(check_picture(big));
}

TEST(CellPictures, DecodersGiveRgba) {
  const std::optional<DecodedPicture> png = decode_picture(file_bytes("tests/fixtures/red.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 6u);
  EXPECT_EQ(png->height, 4u);
  EXPECT_EQ((std::array{png->rgba[0], png->rgba[1], png->rgba[2], png->rgba[3]}), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(png->rgba[4], 255);  // the second pixel is red
  const std::optional<DecodedPicture> jpg = decode_picture(file_bytes("tests/fixtures/wide.jpg"));
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->width, 8u);
  EXPECT_EQ(jpg->height, 2u);
  EXPECT_EQ(jpg->rgba.size(), 8u * 2 * 4);
  EXPECT_EQ(jpg->rgba[3], 255);
  EXPECT_FALSE(decode_picture(file_bytes("fuzz/corpus/pictures/truncated.jpg")) &&
               decode_picture(file_bytes("fuzz/corpus/pictures/truncated.jpg"))->rgba.empty());
}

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
