#pragma once
// A printed page as the print preview draws it: the drawing operations of the page the PDF writer
// gets (a `pdf::PdfPage`), read back from its content once and kept as marks in page points, so the
// preview shows exactly what prints. `prepare` lays the texts out and loads the images for one
// scale; `paint` then draws the marks every frame without allocating. The images' textures are the
// window's: it keeps those of the page prepared last and frees them when another page is prepared, so
// a picture can outlive the window it was shown in.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "ui/platform/context.hpp"
#include "ui/platform/painter.hpp"

namespace quorvel::ui::printing {

// One drawing operation of a page, in points from the page's top-left corner.
struct PageMark {
  enum class Kind : std::uint8_t { Rect, Path, Text, Image, Clip, Restore };
  Kind kind = Kind::Rect;
  bool filled = false, stroked = false, closed = false;
  std::uint8_t font = 0;  // Text: the standard font's index
  std::uint32_t fill = 0, stroke = 0;  // packed red | green << 8 | blue << 16
  float width = 0;                     // the stroke's width
  float dash = 0, gap = 0;             // the first dash and gap of the pattern; 0: solid
  float x = 0, y = 0, w = 0, h = 0;    // Rect, Image, Clip; Text: the baseline's start in x, y
  float size = 0, angle = 0;           // Text: size in points, clockwise turn in radians
  std::uint32_t first = 0, count = 0;  // Path: points; Text: the text; Image: the image
};

class PagePicture {
 public:
  PagePicture() = default;
  PagePicture(const PagePicture&) = delete;
  PagePicture& operator=(const PagePicture&) = delete;

  // The marks of the page's content. A content this reader does not know draws nothing of it.
  static std::unique_ptr<PagePicture> read(const pdf::PdfPage& page);

  float width() const { return width_; }
  float height() const { return height_; }
  const std::vector<PageMark>& marks() const { return marks_; }
  const std::vector<std::string>& texts() const { return texts_; }  // UTF-8

  // Lays out the texts at `px_per_point` (screen pixels a point) in the screen's fonts and loads the
  // images as textures of `ctx` (freeing those of the page it prepared before); nothing when already
  // prepared so.
  void prepare(platform::Context& ctx, float px_per_point);
  // Draws the page's marks with its top-left corner at `origin` (white paper under them is the
  // caller's). Allocates nothing once prepared.
  void paint(const platform::Painter& painter, platform::Vec2 origin) const;

 private:
  float width_ = 0, height_ = 0;
  std::vector<PageMark> marks_;
  std::vector<platform::Vec2> points_;
  std::vector<std::string> texts_;
  std::vector<pdf::PdfImage> images_;
  std::uint64_t serial_ = 0;  // tells the window's textures of this picture from another's
  // What prepare made.
  platform::Context* ctx_ = nullptr;
  float scale_ = 0;
  std::vector<std::shared_ptr<const platform::Galley>> galleys_;  // one a text mark, by mark order
  std::vector<float> baselines_;
  std::vector<platform::TextureId> textures_;
  mutable std::vector<platform::Vec2> scratch_;
  mutable std::vector<platform::Painter> clips_;
};

}  // namespace quorvel::ui::printing
