#pragma once
// The PDF being built and its writer. A document is a list of pages; each page is a content stream
// that the drawing operations append to, with the images it places and the standard fonts its text
// uses. write_pdf turns the finished document into the bytes of a PDF 1.7 file: uncompressed
// content, the standard fonts never embedded, run-length encoded RGB images with an optional grey
// soft mask, a classic cross-reference table, and no dates or ID, so one document gives one file.
//
// Coordinates are points from the top-left corner of the page, y growing downward. A colour is
// packed red | green << 8 | blue << 16 | alpha << 24; alpha is ignored. Operations whose arguments
// make no sense draw nothing; none reports an error.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/standard_font.hpp"

namespace quorvel::pdf {

// A page's content takes further drawing while it holds at most this many bytes.
inline constexpr std::size_t PDF_PAGE_CONTENT_LIMIT = std::size_t{64} << 20;
// The largest image in pixels.
inline constexpr std::uint64_t PDF_IMAGE_PIXEL_LIMIT = 40'000'000;
// What a whole document may hold: content, image samples, and the costs of its pages and images. Drawing
// that would go past it is dropped and the document reports it (over_limit), so an export of a
// document too large to write fails with a message instead of ending the program.
inline constexpr std::uint64_t PDF_DOCUMENT_LIMIT = std::uint64_t{1} << 30;
inline constexpr std::uint64_t PDF_PAGE_COST = 512;
// What each image costs beside its samples (its objects in the file).
inline constexpr std::uint64_t PDF_IMAGE_COST = 512;

struct PdfImage {
  std::vector<std::uint8_t> color;                 // red, green, blue per pixel, rows from the top
  std::optional<std::vector<std::uint8_t>> alpha;  // one byte per pixel; none when all were opaque
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PdfPoint {
  float x = 0;
  float y = 0;
};

struct PdfStroke {
  std::uint32_t color = 0;
  float width = 0;  // points; not finite or not above 0 draws the thinnest line
};

namespace detail {
struct ByteBudget {
  std::uint64_t held = 0;
  bool over = false;
  // Counts `bytes` when they fit under the limit; else the budget is over for good.
  bool take(std::uint64_t bytes) {
    if (over || held > PDF_DOCUMENT_LIMIT || bytes > PDF_DOCUMENT_LIMIT - held) {
      over = true;
      return false;
    }
    held += bytes;
    return true;
  }
};
}  // namespace detail

class PdfDocument;
class PdfLoosePage;
class PdfFileWriter;
struct PdfFilePlan;
std::string write_pdf(PdfDocument document);
PdfFilePlan pdf_file_plan(const PdfDocument& document);

class PdfPage {
 public:
  // A page on its own, not part of a document (sizes as PdfDocument::add_page takes them).
  PdfPage(float width, float height);

  void save_state();
  // Closes the innermost open save level; nothing when none is open.
  void restore_state();
  void clip_rect(float x, float y, float w, float h);
  void fill_rect(float x, float y, float w, float h, std::uint32_t fill);
  void stroke_rect(float x, float y, float w, float h, float line_width, std::uint32_t color);
  void draw_line(float x1, float y1, float x2, float y2, float line_width, std::uint32_t color,
                 std::span<const float> dash = {});
  void draw_polyline(std::span<const PdfPoint> points, float line_width, std::uint32_t color,
                     std::span<const float> dash = {});
  void draw_polygon(std::span<const PdfPoint> points, std::optional<std::uint32_t> fill,
                    std::optional<PdfStroke> stroke);
  void draw_circle(float cx, float cy, float radius, std::optional<std::uint32_t> fill,
                   std::optional<PdfStroke> stroke);
  // One line of text from (x, y) on its baseline, turned clockwise by `angle` radians.
  void draw_text(float x, float y, float size, StandardFont font, std::uint32_t color, std::string_view text,
                 float angle = 0);
  // RGBA samples, rows from the top, 4 bytes a pixel, stretched over the rectangle.
  void draw_image(float x, float y, float w, float h, std::span<const std::uint8_t> rgba, std::uint32_t pixel_width,
                  std::uint32_t pixel_height);

  const std::string& content() const { return content_; }
  const std::vector<PdfImage>& images() const { return images_; }
  bool font_used(StandardFont font) const { return fonts_used_[font_index(font)]; }
  float width() const { return width_; }
  float height() const { return height_; }
  std::uint32_t save_depth() const { return save_depth_; }

 private:
  friend class PdfDocument;
  friend class PdfLoosePage;
  friend class PdfFileWriter;
  friend std::string write_pdf(PdfDocument document);
  friend PdfFilePlan pdf_file_plan(const PdfDocument& document);

  // An operation's text is written at the end of the content and then kept or taken back whole:
  // open() says whether the page takes text at all, commit() keeps what was written since `start`
  // when the document has room for it.
  bool open() const;
  void commit(std::size_t start);
  // Appends a whole operation's text when the document has room for it.
  void append(std::string_view text);
  // Takes `bytes` from the document's budget; false (and the document over its limit) when they
  // do not fit.
  bool take(std::uint64_t bytes);

  std::string content_;
  std::vector<PdfImage> images_;
  std::array<bool, STANDARD_FONT_COUNT> fonts_used_{};
  float width_;
  float height_;
  std::uint32_t save_depth_ = 0;
  detail::ByteBudget* budget_ = nullptr;
};

// A page drawn apart from any document (on another thread, say) and added to one later, in its
// order: it counts what its drawing takes as a page of a document counts it, against a budget of
// its own.
class PdfLoosePage {
 public:
  PdfLoosePage(float width, float height);
  PdfLoosePage(PdfLoosePage&&) noexcept;
  PdfLoosePage& operator=(PdfLoosePage&&) noexcept;
  ~PdfLoosePage();
  PdfPage& page() { return page_; }

 private:
  friend class PdfDocument;
  std::unique_ptr<detail::ByteBudget> budget_;
  PdfPage page_;
};

class PdfDocument {
 public:
  PdfDocument();
  PdfDocument(PdfDocument&&) noexcept;
  PdfDocument& operator=(PdfDocument&&) noexcept;
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;
  ~PdfDocument();

  // A new empty page: a size that is not finite is 612 wide or 792 high, others are clamped to 3 to
  // 14400 points. Once the document is over its limit the page returned is a spare one that is
  // not part of the document.
  PdfPage& add_page(float width, float height);

  // Adds a loose page as add_page and the same drawing on the page it gave would have: the page and
  // all it counted. False once the document is over its limit: it was before (the page is not
  // added), or the page's drawing passed what was left (the document is over from then on).
  bool add_loose_page(PdfLoosePage page);

  std::size_t page_count() const { return pages_.size(); }
  PdfPage& page(std::size_t index) { return pages_[index]; }
  const PdfPage& page(std::size_t index) const { return pages_[index]; }

  // True once drawing was dropped because the document would have passed PDF_DOCUMENT_LIMIT; the
  // file would miss part of what was drawn.
  bool over_limit() const { return budget_->over; }
  std::uint64_t held_bytes() const { return budget_->held; }

  std::string title;
  std::string author;
  std::string creator;

 private:
  friend std::string write_pdf(PdfDocument document);
  friend PdfFilePlan pdf_file_plan(const PdfDocument& document);

  std::deque<PdfPage> pages_;
  std::unique_ptr<detail::ByteBudget> budget_;
  std::unique_ptr<PdfPage> spare_;
};

// The bytes of the PDF file of the document; a document without pages gets one empty letter page.
std::string write_pdf(PdfDocument document);

// What the numbering of a file's objects depends on: the fonts its pages use, all together, and per
// page the objects its images take (one an image, two with a soft mask).
struct PdfFilePlan {
  std::array<bool, STANDARD_FONT_COUNT> fonts{};
  std::vector<std::uint32_t> image_objects;
  friend bool operator==(const PdfFilePlan&, const PdfFilePlan&) = default;
};

// The plan of a document's file as it stands.
PdfFilePlan pdf_file_plan(const PdfDocument& document);

// A document's file written in pieces, in order, to a sink: the head (header, catalog, page tree,
// information and fonts) as the plan numbers it, then each page's objects as it comes, then the
// cross-reference table and trailer. Given the plan of the finished document and its pages in
// order, the pieces join into the bytes write_pdf gives (for a document with pages). A page whose
// fonts or images differ from the plan still gets objects of its own numbers, and the file no
// longer agrees with its head: the writer of a plan made ahead compares it with the document's
// plan at the end.
class PdfFileWriter {
 public:
  using Sink = std::function<void(std::string_view)>;
  PdfFileWriter(PdfFilePlan plan, const PdfDocument& document, Sink sink);

  const PdfFilePlan& plan() const { return plan_; }
  // The head's bytes, written by the first call of write_page or finish.
  const std::string& head() const { return head_; }
  // Writes the next page's objects and, unless told to keep them, lets go of its content and images.
  void write_page(PdfPage& page, bool let_go = true);
  // The cross-reference table and the trailer; gives the file's size.
  std::uint64_t finish();

 private:
  void begin_object(std::uint32_t number);
  void put(std::string_view bytes);
  void flush();
  void write_head();

  PdfFilePlan plan_;
  Sink sink_;
  std::string head_;
  std::string font_resources_;
  std::string buffer_;  // small pieces gathered for the sink
  std::vector<std::uint64_t> offsets_;
  std::uint64_t written_ = 0;  // bytes given to the sink or gathered
  std::uint32_t next_ = 0;      // the next page's first object number
  bool head_written_ = false;
};

}  // namespace quorvel::pdf
