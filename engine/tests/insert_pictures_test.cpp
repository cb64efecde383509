// Pictures into a cell or over the cells through the dispatcher; the picture gate, the decoders and
// the header size reader they rest on.

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "engine/engine_records.hpp"
#include "engine/picture_codec.hpp"
#include "model/drawing.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::insert_pictures_test {

using namespace quorvel::engine::testing;

// Reads a whole file in binary mode, so no newline translation alters the picture. The path is
// relative to the working directory, so the tests must run from a folder that contains
// fuzz/corpus. A path that cannot be opened gives an empty vector and no error, which is why some
// callers assert that the bytes are not empty.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Bitwise CRC-32 with the reflected polynomial, the checksum a PNG chunk carries. The register
// starts as all ones and is inverted at the end, so an empty range gives 0.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // When the low bit is 1, 0u - 1 wraps to 0xFFFFFFFF and the polynomial is mixed in; when it is
    // 0 the mask is 0 and the step is a plain shift.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Appends the most significant byte first, as PNG requires on every host: 1280 becomes 00 00 05
// 00. The shift counter must stay signed, because the loop ends when it drops to -8.
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// Writes one PNG chunk: length, four-letter type, data, checksum. The type must point to at least
// four characters. An empty chunk such as IEND still takes 12 bytes.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  // The length counts the data alone, without the type or the checksum.
  put_be32(out, std::uint32_t(data.size()));
  // The checksum covers type and data but not the length, so its start is noted after the length
  // is written. An offset survives the reallocations of the inserts below, where a pointer would
  // not.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32(out.data() + start, out.size() - start));
}

// A PNG whose header claims w × h (its pixel data is a stub: only the header is read).
std::vector<std::uint8_t> png_claiming(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> ihdr;
  // Width lands at byte 16 (8 of signature, 4 of length, 4 of type) and height at byte 20, so the
  // first 24 bytes of the file are enough to know both.
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  // Bit depth 8 and colour type 6 (RGBA), then the compression, filter and interlace bytes; with
  // the two sizes this makes the 13 bytes an IHDR must have.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  put_chunk(out, "IEND", {});
  return out;
}

// The view is given an explicit length, so zero bytes inside a picture do not cut it short.
std::string base64(const std::vector<std::uint8_t>& bytes) {
  return core::base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Adds the encoded bytes to the given parameters, replacing any "base64" already in them. With no
// "placement" in extra, the command puts the picture over the cells.
Json picture_params(const std::vector<std::uint8_t>& bytes, Json extra = Json::object()) {
  extra["base64"] = base64(bytes);
  return extra;
}

TEST(InsertPictures, GateAcceptsPngAndJpegWithinLimits) {
  struct Case {
    const char* file;
    bool accepted;
  };
  const Case cases[] = {{"fuzz/corpus/pictures/red.png", true},   {"fuzz/corpus/pictures/wide.jpg", true},
                        {"fuzz/corpus/pictures/prog.jpg", true},  {"fuzz/corpus/pictures/pic.gif", false},
                        {"fuzz/corpus/pictures/pic.bmp", false},  {"fuzz/corpus/pictures/pic.webp", false},
                        {"fuzz/corpus/pictures/pic.tiff", false}, {"fuzz/corpus/pictures/truncated.png", false},
                        {"fuzz/corpus/pictures/claims_60000_square.jpg", false},
                        {"fuzz/corpus/pictures/not_an_image.txt", false}};
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = file_bytes(c.file);
    // An unreadable file must stop the test here; otherwise a row that expects refusal could pass
    // without its picture ever being looked at.
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(check_picture(bytes).has_value(), c.accepted) << c.file;
  }
  // The pixel limit is inclusive: 4000 x 4000 is exactly 16,000,000, while 4001 x 4000 is
  // 16,004,000 and is refused.
  EXPECT_TRUE(check_picture(png_claiming(4000, 4000)));
  EXPECT_FALSE(check_picture(png_claiming(4001, 4000)));
  // 8193 x 10 is just 81,930 pixels, so it is the limit per side that refuses it; 8192 x 1 below
  // shows that this limit is inclusive too.
  EXPECT_FALSE(check_picture(png_claiming(8193, 10)));
  EXPECT_FALSE(check_picture(png_claiming(100000, 100000)));
  EXPECT_TRUE(check_picture(png_claiming(8192, 1)));
  std::vector<std::uint8_t> big(17u * 1024 * 1024, 0);  // a 17 MiB "JPEG": refused unread
  big[0] = 0xFF, big[1] = 0xD8, big[2] = 0xFF;
  EXPECT_FALSE(check_picture(big));
}

TEST(InsertPictures, DecodersGiveRgba) {
  const std::optional<DecodedPicture> png = decode_picture(file_bytes("fuzz/corpus/pictures/red.png"));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 6u);
  EXPECT_EQ(png->height, 4u);
  // Pixels are four bytes each in the order R, G, B, A, so pixel n starts at index 4n. The first
  // one is opaque blue, which would expose a decoder that returns BGRA.
  EXPECT_EQ((std::array{png->rgba[0], png->rgba[1], png->rgba[2], png->rgba[3]}), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(png->rgba[4], 255);  // the second pixel is red
  const std::optional<DecodedPicture> jpg = decode_picture(file_bytes("fuzz/corpus/pictures/wide.jpg"));
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->width, 8u);
  EXPECT_EQ(jpg->height, 2u);
  EXPECT_EQ(jpg->rgba.size(), 8u * 2 * 4);
  // JPEG stores no alpha, so the decoder has to fill in 255 for an opaque pixel.
  EXPECT_EQ(jpg->rgba[3], 255);
  // A cut-off JPEG may either be refused or decode to some pixels; the one result ruled out is a
  // success that carries no pixels.
  EXPECT_FALSE(decode_picture(file_bytes("fuzz/corpus/pictures/truncated.jpg")) &&
               decode_picture(file_bytes("fuzz/corpus/pictures/truncated.jpg"))->rgba.empty());
}


TEST(InsertPictures, ImageSizeReadsHeadersOnly) {
  const std::vector<std::uint8_t> png = png_claiming(1280, 960);
  struct Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
    std::optional<PixelSize> size;
  };
  // A JPEG whose Huffman table comes before its baseline frame header (8 x 2).
  const std::vector<std::uint8_t> dht_first = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x05, 0x00, 0x00, 0x00,
                                               0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x02, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00};
  // The DAC marker 0xCC lies among the frame markers 0xC0 to 0xCF without being one. Its payload
  // is shaped like a frame header, so a reader that accepts the whole range would wrongly report 8
  // x 2.
  const std::vector<std::uint8_t> dac_only = {0xFF, 0xD8, 0xFF, 0xCC, 0x00, 0x0B, 0x08, 0x00, 0x02, 0x00, 0x08, 0x01, 0x01};
  // The 24-byte cut ends right after the PNG height and the 23-byte cut loses its last byte. The
  // eleven-byte JPEG already holds both dimensions, yet no size is expected from it.
  const std::vector<Case> cases = {
      {"png", png, PixelSize{1280, 960}},
      {"png cut to 24 bytes", {png.begin(), png.begin() + 24}, PixelSize{1280, 960}},
      {"png cut to 23 bytes", {png.begin(), png.begin() + 23}, std::nullopt},
      {"progressive jpeg", file_bytes("fuzz/corpus/pictures/jpeg_progressive.jpg"), std::nullopt},  // filled below
      {"dht before sof0", dht_first, PixelSize{8, 2}},
      {"dac is no frame", dac_only, std::nullopt},
      {"eleven jpeg bytes", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x02, 0x00, 0x08}, std::nullopt},
      {"one byte", {0x89}, std::nullopt},
      {"gif", file_bytes("fuzz/corpus/pictures/pic.gif"), std::nullopt},
  };
  for (const Case& c : cases) {
    // This row's nullopt is a placeholder. The expected size comes from read_picture_header, so
    // the row checks that the two readers agree.
    if (std::string_view(c.label) == "progressive jpeg") {
      const std::optional<PictureHeader> header = read_picture_header(c.bytes);
      ASSERT_TRUE(header);
      EXPECT_EQ(image_size(c.bytes), (PixelSize{header->width, header->height}));
      continue;
    }
    EXPECT_EQ(image_size(c.bytes), c.size) << c.label;
  }
}

TEST(InsertPictures, FloatingPictures) {
  struct Case {
    const char* label;
    Json params;
    float width, height;
    const char* mime;
    model::AnchorMode mode;
  };
  const std::vector<std::uint8_t> big = png_claiming(1280, 960);
  // Widths above 640 are scaled down in proportion: 1280 x 960 halves to 640 x 480, and 2000 x
  // 1000 becomes 640 x 320. Height has no such cap, so 300 x 2000 stays. Bytes whose size cannot
  // be read get 320 x 240. A given width or height replaces just that side, which is why "width
  // alone" keeps the height of 480.
  const std::vector<Case> cases = {
      {"scaled to 640 wide", picture_params(big), 640, 480, "image/png", model::AnchorMode::MoveOnly},
      {"small kept", picture_params(png_claiming(300, 200)), 300, 200, "image/png", model::AnchorMode::MoveOnly},
      {"2,000 x 1,000", picture_params(png_claiming(2000, 1000)), 640, 320, "image/png", model::AnchorMode::MoveOnly},
      {"narrow and tall kept", picture_params(png_claiming(300, 2000)), 300, 2000, "image/png", model::AnchorMode::MoveOnly},
      {"bmp", picture_params(file_bytes("fuzz/corpus/pictures/pic.bmp"), {{"anchorMode", "moveAndSize"}}), 320, 240,
       "image/jpeg", model::AnchorMode::MoveAndSize},
      {"width alone", picture_params(big, {{"width", 100}}), 100, 480, "image/png", model::AnchorMode::MoveOnly},
      {"unreadable bytes", picture_params({1, 2, 3, 4}, {{"mode", "absolute"}}), 320, 240, "image/jpeg",
       model::AnchorMode::Absolute},
      {"mime as given", picture_params(big, {{"mime", ""}, {"height", -3.5}}), 640, -3.5f, "", model::AnchorMode::MoveOnly},
      {"huge sizes are clamped", picture_params(big, {{"width", 1e30}}), 0, 480, "image/png", model::AnchorMode::MoveOnly},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    // None of the rows passes "at", so each picture must be anchored at the active cell. C3 is
    // chosen so that a fallback to A1 would show.
    engine.active_book()->active_cell = cell("C3");
    Json params = c.params;
    params["alt"] = "a picture";
    const CommandResult r = run_command(engine, "insert.picture", params);
    ASSERT_TRUE(r.ok()) << c.label << ": " << outcome(r);
    const model::Sheet& sheet = *model_of(engine).sheets[0];
    ASSERT_EQ(sheet.images.size(), 1u) << c.label;
    const model::Image& image = sheet.images[0];
    EXPECT_EQ(r.value(), (Json{{"image", image.id}})) << c.label;
    EXPECT_EQ(image.anchor.cell, cell("C3")) << c.label;
    if (std::string_view(c.label) == "huge sizes are clamped") {
      // Clamping the stored anchor again must change nothing, which proves it is already within
      // limits without repeating the limit here. The row's width of 0 is not compared.
      EXPECT_EQ(image.anchor, model::clamp_anchor(image.anchor)) << c.label;
      EXPECT_LT(image.anchor.width, 1e29f) << c.label;
    } else {
      EXPECT_EQ(image.anchor.width, c.width) << c.label;
    }
    EXPECT_EQ(image.anchor.height, c.height) << c.label;
    EXPECT_EQ(image.mime, c.mime) << c.label;
    EXPECT_EQ(image.anchor.mode, c.mode) << c.label;
    EXPECT_EQ(image.alt, "a picture");
  }
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  // Sheet 0 is made active among two sheets, so "at" may name Sheet1, while an address on Sheet2
  // is refused.
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet": 0})").ok());
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", picture_params(big, {{"at", "Sheet1!B2"}}))), R"({"image":1})");
  EXPECT_FALSE(run_command(engine, "insert.picture", picture_params(big, {{"at", "Sheet2!B2"}})).ok());
  EXPECT_EQ(model_of(engine).sheets[0]->images[0].anchor.cell, cell("B2"));
}

TEST(InsertPictures, CellPictures) {
  struct Case {
    const char* label;
    Json params;
    const char* result;
  };
  const std::vector<std::uint8_t> alpha = file_bytes("fuzz/corpus/pictures/png_rgba_8.png");
  const std::vector<std::uint8_t> progressive = file_bytes("fuzz/corpus/pictures/jpeg_progressive.jpg");
  const std::vector<std::uint8_t> small = png_claiming(5, 5);
  const char* const LIMIT = "invalid parameters for `insert.picture`: cell pictures are limited to 8192 pixels per side and 16 million pixels";
  const char* const UNDECODABLE = "invalid parameters for `insert.picture`: picture cannot be decoded within the 64 MiB limit";
  // An address inside the merge B4:D6 resolves to its top-left cell, so C5 gives B4. The row of
  // 8,192 x 1,953 has 15,998,976 pixels, just under the limit, so it gets as far as decoding and
  // fails there on the stub pixel data. An empty result means that the row must fail, whatever the
  // message.
  const std::vector<Case> cases = {
      {"png with alpha", picture_params(alpha, {{"placement", "cell"}, {"at", "B3"}}), R"({"cell":"B3","placement":"cell"})"},
      {"progressive jpeg", picture_params(progressive, {{"placement", "cell"}}), R"({"cell":"A1","placement":"cell"})"},
      {"merged", picture_params(alpha, {{"placement", "cell"}, {"at", "C5"}}), R"({"cell":"B4","placement":"cell"})"},
      {"placement words are exact", picture_params(alpha, {{"placement", "Cell"}}),
       "invalid parameters for `insert.picture`: placement must be cell or overCells"},
      {"bad base64", Json{{"placement", "cell"}, {"base64", "%%"}}, "invalid parameters for `insert.picture`: invalid base64"},
      {"gif", picture_params(file_bytes("fuzz/corpus/pictures/pic.gif"), {{"placement", "cell"}}),
       "invalid parameters for `insert.picture`: cell pictures support PNG and JPEG"},
      {"bmp", picture_params(file_bytes("fuzz/corpus/pictures/pic.bmp"), {{"placement", "cell"}}),
       "invalid parameters for `insert.picture`: cell pictures support PNG and JPEG"},
      {"random bytes", picture_params({1, 2, 3, 4, 5}, {{"placement", "cell"}}),
       "invalid parameters for `insert.picture`: choose a valid PNG or JPEG picture"},
      {"23-byte png", picture_params({small.begin(), small.begin() + 23}, {{"placement", "cell"}}),
       "invalid parameters for `insert.picture`: invalid image dimensions"},
      {"100,000 square header", picture_params(png_claiming(100000, 100000), {{"placement", "cell"}}), LIMIT},
      {"8,193 x 1", picture_params(png_claiming(8193, 1), {{"placement", "cell"}}), LIMIT},
      {"4,001 x 4,000", picture_params(png_claiming(4001, 4000), {{"placement", "cell"}}), LIMIT},
      {"8,192 x 1,953 passes the size step", picture_params(png_claiming(8192, 1953), {{"placement", "cell"}}), UNDECODABLE},
      {"sheet name", picture_params(alpha, {{"placement", "cell"}, {"at", "Sheet1!B2"}}),
       "invalid parameters for `insert.picture`: invalid cell address"},
      {"missing file", Json{{"placement", "cell"}, {"path", "/nonexistent/picture.png"}}, ""},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(run(engine, "home.mergeCells", R"({"range": "B4:D6"})").ok());
    // Kept to show that a refused insert leaves the workbook as it was.
    const SharedWorkbook before = engine.active_book()->model;
    const CommandResult r = run_command(engine, "insert.picture", c.params);
    if (*c.result == '\0') {
      EXPECT_FALSE(r.ok()) << c.label;
      continue;
    }
    EXPECT_EQ(outcome(r), c.result) << c.label;
    if (!r.ok()) {
      EXPECT_EQ(engine.active_book()->model, before) << c.label;
      continue;
    }
    const std::string at = r.value()["cell"];
    EXPECT_TRUE(model_of(engine).sheets[0]->cell_pictures.contains(cell(at))) << c.label;
    // A cell that holds a picture reads as an error value, which is what formulas pointing at it
    // receive.
    EXPECT_TRUE(value_of(engine, at).is_error()) << c.label;
  }
}

TEST(InsertPictures, CellPictureReplacesWhatTheCellHeld) {
  const std::vector<std::uint8_t> alpha = file_bytes("fuzz/corpus/pictures/png_rgba_8.png");
  const std::vector<std::uint8_t> jpeg = file_bytes("fuzz/corpus/pictures/jpeg_rgb.jpg");
  Engine engine = engine_with_blank_book();
  // D1 depends on A1, so it shows whether replacing A1's formula with a picture also recalculates
  // the cells that use it.
  ASSERT_TRUE(type_cells(engine, {{"A1", "=1+1"}, {"D1", "=A1"}}).ok());
  ASSERT_TRUE(run(engine, "home.mergeCells", R"({"range": "A1:C1"})").ok());
  // Three lenient inputs at once: a lower-case address with dollar signs, a cell covered by the
  // merge A1:C1 and so redirected to A1, and a data URL prefix before the base64 text.
  Json params = {{"placement", "cell"}, {"at", "$b$1"}, {"base64", "data:image/png;base64," + base64(alpha)}};
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", params)), R"({"cell":"A1","placement":"cell"})");
  EXPECT_EQ(formula_at(engine, "A1"), "#VALUE!");  // the formula is gone
  EXPECT_TRUE(value_of(engine, "D1").is_error());
  EXPECT_EQ(model_of(engine).sheets[0]->cell_pictures.find(cell("A1"))->second->mime, "image/png");
  // The second insert goes to the same cell without a prefix. The stored type must follow the new
  // bytes, and the new picture takes the place of the old one.
  params["base64"] = base64(jpeg);
  ASSERT_TRUE(run_command(engine, "insert.picture", params).ok());
  EXPECT_EQ(model_of(engine).sheets[0]->cell_pictures.find(cell("A1"))->second->mime, "image/jpeg");
  // The minus sign belongs to the URL-safe base64 alphabet, not the standard one. The text is
  // eight characters long, so its length is not what makes it invalid.
  params["base64"] = "iVBOR-w0";
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", params)), "invalid parameters for `insert.picture`: invalid base64");
  // An unlocked cell of a protected sheet takes a picture.
  ASSERT_TRUE(run(engine, "home.lockCell", R"({"range": "F1", "on": false})").ok());
  // Protection is written straight into the model through a transaction, after F1 has been
  // unlocked.
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                model::sheet_mut(tx.workbook, 0)->protection = model::SheetProtection{};
                return Json(nullptr);
              }).ok());
  params["at"] = "F1";
  params["base64"] = base64(alpha);
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", params)), R"({"cell":"F1","placement":"cell"})");
  // G1 was never unlocked, so it keeps the default lock and refuses the picture.
  params["at"] = "G1";
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", params)), "The cell you're trying to change is on a protected sheet.");
}

TEST(InsertPictures, SizeLimitsAreInclusive) {
  // A JPEG padded to exactly 16 MiB goes into a cell; one byte more is refused.
  std::vector<std::uint8_t> jpeg = file_bytes("fuzz/corpus/pictures/jpeg_rgb.jpg");
  ASSERT_FALSE(jpeg.empty());
  // Zeros after the end of the JPEG change the file size but not the picture, so the size limit is
  // tested with an image that still decodes.
  jpeg.resize(PICTURE_MAX_BYTES, 0);
  Engine engine = engine_with_blank_book();
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", picture_params(jpeg, {{"placement", "cell"}}))),
            R"({"cell":"A1","placement":"cell"})");
  jpeg.push_back(0);
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", picture_params(jpeg, {{"placement", "cell"}}))),
            "invalid parameters for `insert.picture`: cell pictures must be at most 16 MiB");
  // These bytes are no picture at all, yet they are accepted over the cells, where just the total
  // size is limited: exactly 64 MiB passes and one byte more does not. The image id is 1 although
  // a cell picture was inserted before it, so cell pictures do not use up these ids.
  std::vector<std::uint8_t> floating(64u * 1024 * 1024, 7);
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", picture_params(floating))), R"({"image":1})");
  floating.push_back(7);
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", picture_params(floating))),
            "invalid parameters for `insert.picture`: image larger than 64 MB");
}

TEST(InsertPictures, WithoutBytesTheDialogIsAsked) {
  struct Case {
    const char* params;
    const char* placement;
  };
  // A placement that is not text, such as 3, falls back to overCells here and is not refused.
  const std::vector<Case> cases = {{"{}", "overCells"}, {R"({"placement": "cell"})", "cell"}, {R"({"placement": 3})", "overCells"}};
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    const SharedWorkbook before = engine.active_book()->model;
    // The command succeeds with a null value: its whole effect is one queued request to open the
    // dialog, and the workbook stays as it was.
    EXPECT_EQ(outcome(run(engine, "insert.picture", c.params)), "null") << c.params;
    ASSERT_EQ(engine.ui_effects.size(), 1u) << c.params;
    EXPECT_EQ(engine.ui_effects[0].kind, UiEffect::Kind::OpenDialog);
    EXPECT_EQ(engine.ui_effects[0].name, "insertPicture");
    EXPECT_EQ(engine.ui_effects[0].args, (Json{{"placement", c.placement}}));
    EXPECT_EQ(engine.active_book()->model, before);
  }
}

TEST(InsertPictures, ProtectedSheetRefusesLockedCells) {
  Engine engine = engine_with_blank_book();
  // A default-constructed SheetProtection is enough to protect the sheet. No cell has been
  // unlocked, so A1, where the picture goes without an "at", is still locked.
  ASSERT_TRUE(run_edit_transaction(engine, Json::object(), [](const Json&, EditTransaction& tx) -> CommandResult {
                model::sheet_mut(tx.workbook, 0)->protection = model::SheetProtection{};
                return Json(nullptr);
              }).ok());
  const std::vector<std::uint8_t> alpha = file_bytes("fuzz/corpus/pictures/png_rgba_8.png");
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", picture_params(alpha, {{"placement", "cell"}}))),
            "The cell you're trying to change is on a protected sheet.");
  // Over the cells a protected sheet takes the picture.
  EXPECT_EQ(outcome(run_command(engine, "insert.picture", picture_params(alpha))), R"({"image":1})");
}

}  // namespace quorvel::engine::insert_pictures_test
