/*
 * Collects pages under a shared byte budget and writes them out as a PDF file through a sink. A
 * plan of the fonts and image counts is taken first, so the writer can number the objects and
 * build the page tree before any page is written. Pages must then be written in plan order with
 * their images unchanged, followed by one call to finish(), which adds the cross-reference table
 * and trailer. Throughout, `next_` gives the next free object number, while `written_` gives the
 * file position recorded for each object.
 */
#include "pdf/document.hpp"

#include <charconv>
#include <cstring>

#include "pdf/encoders.hpp"

namespace quorvel::pdf {

namespace {

void append_unsigned(std::string& out, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion always fits.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_reference(std::string& out, std::uint64_t number) {
  append_unsigned(out, number);
  out += " 0 R";
}

// An empty title or author is left out, while an empty creator gets a default.
std::string info_dictionary(const PdfDocument& document) {
  std::string info = "<< /Producer (Quorvel PDF) /Creator ";
  info += document.creator.empty() ? "(Quorvel)" : pdf_text_string(document.creator);
  if (!document.title.empty()) info += " /Title " + pdf_text_string(document.title);
  if (!document.author.empty()) info += " /Author " + pdf_text_string(document.author);
  info += " >>";
  return info;
}

}  // namespace

// The budget lives on the heap because pages keep a plain pointer to it. Moving the document
// leaves its address unchanged.
PdfDocument::PdfDocument() : budget_(std::make_unique<detail::ByteBudget>()) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

PdfPage& PdfDocument::add_page(float width, float height) {
  if (!budget_->take(PDF_PAGE_COST)) {
    // One spare page serves every later call, so a reference to an earlier one stays valid; it
    // takes no drawing, and only its size changes.
    const PdfPage sized(width, height);
    if (!spare_) {
      spare_ = std::make_unique<PdfPage>(width, height);
      spare_->budget_ = budget_.get();
    }
    // The sizes are copied from a freshly built page, so the spare ends up with the same values
    // the constructor would give a new one. The spare is not in pages_ and is never written.
    spare_->width_ = sized.width_;
    spare_->height_ = sized.height_;
    return *spare_;
  }
  // pages_ is a deque, so adding at the end leaves references to earlier pages valid.
  PdfPage& page = pages_.emplace_back(width, height);
  page.budget_ = budget_.get();
  return page;
}

// Gives a page its own budget, so it can be drawn without a document. Its count is added to the
// document's when the page joins one.
PdfLoosePage::PdfLoosePage(float width, float height)
    : budget_(std::make_unique<detail::ByteBudget>()), page_(width, height) {
  page_.budget_ = budget_.get();
}
PdfLoosePage::PdfLoosePage(PdfLoosePage&&) noexcept = default;
PdfLoosePage& PdfLoosePage::operator=(PdfLoosePage&&) noexcept = default;
PdfLoosePage::~PdfLoosePage() = default;

// A false result has two forms: if the page cost is refused nothing is added, but if the page's
// own content does not fit, the page stays in the document and the budget is marked as over.
bool PdfDocument::add_loose_page(PdfLoosePage loose) {
  if (!budget_->take(PDF_PAGE_COST)) return false;
  // Every take on the page passed its own budget; on the document's they pass together while what
  // they add up to fits what is left.
  const detail::ByteBudget& counted = *loose.budget_;
  PdfPage& page = pages_.emplace_back(std::move(loose.page_));
  // The page must be pointed at the document's budget, since its old one is destroyed with `loose`
  // when this function returns.
  page.budget_ = budget_.get();
  // Subtracting from the limit avoids overflow in a sum, and testing `held` first keeps the
  // subtraction from wrapping. With a limit of 100 and 70 held, a page counting 40 fails because
  // 40 is more than 30.
  if (counted.over || budget_->held > PDF_DOCUMENT_LIMIT || counted.held > PDF_DOCUMENT_LIMIT - budget_->held) {
    budget_->over = true;
    return false;
  }
  budget_->held += counted.held;
  return true;
}

PdfFilePlan pdf_file_plan(const PdfDocument& document) {
  PdfFilePlan plan;
  plan.image_objects.reserve(document.pages_.size());
  for (const PdfPage& page : document.pages_) {
    for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) plan.fonts[f] = plan.fonts[f] || page.fonts_used_[f];
    std::uint32_t objects = 0;
    // An image with alpha takes a second object for its mask, so one with alpha and one without
    // count 3. write_page() must number images by the same rule.
    for (const PdfImage& image : page.images_) objects += image.alpha ? 2 : 1;
    plan.image_objects.push_back(objects);
  }
  return plan;
}

namespace {

// Pieces of at least this many bytes go to the sink as they are; smaller ones are gathered first.
constexpr std::size_t GATHERED_BYTES = std::size_t{1} << 20;

}  // namespace

// Objects 1, 2 and 3 are the catalog, page tree and document information, and fonts in use follow
// from 4. Everything is built into head_ without calling the sink. Slot 0 of offsets_ belongs to
// the table's free entry.
PdfFileWriter::PdfFileWriter(PdfFilePlan plan, const PdfDocument& document, Sink sink)
    : plan_(std::move(plan)), sink_(std::move(sink)), offsets_(1, 0) {
  // The comment line of bytes above 127 marks the file as binary, a PDF convention.
  head_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  const auto object = [this](std::uint32_t number, std::string_view body) {
    if (offsets_.size() <= number) offsets_.resize(number + 1, 0);
    // A position within head_ is also a position in the file, because head_ is written before
    // anything else.
    offsets_[number] = head_.size();
    append_unsigned(head_, number);
    head_ += " 0 obj\n";
    head_ += body;
    head_ += "\nendobj\n";
  };
  std::uint32_t next = 4;
  std::array<std::uint32_t, STANDARD_FONT_COUNT> font_numbers{};
  for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) {
    if (!plan_.fonts[f]) continue;
    // Numbers are given only to fonts in use, but names follow the font's index. If just the first
    // and third are used, they become "/F1 4 0 R /F3 5 0 R ".
    font_numbers[f] = next++;
    font_resources_ += "/F";
    append_unsigned(font_resources_, f + 1);
    font_resources_.push_back(' ');
    append_reference(font_resources_, font_numbers[f]);
    font_resources_.push_back(' ');
  }
  next_ = next;
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  {
    std::string tree = "<< /Type /Pages /Kids [";
    std::uint32_t at = next;
    for (std::size_t p = 0; p < plan_.image_objects.size(); ++p) {
      // Foretells the numbers write_page() will hand out. With `next` at 5 and a page needing two
      // image objects, the images get 5 and 6, the content 7 and the page 8, and the next page
      // starts at 9.
      at += plan_.image_objects[p];
      if (p != 0) tree.push_back(' ');
      append_reference(tree, at + 1);  // the page object follows its content stream
      at += 2;
    }
    tree += "] /Count ";
    append_unsigned(tree, plan_.image_objects.size());
    tree += " >>";
    object(2, tree);
  }
  object(3, info_dictionary(document));
  for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) {
    if (!plan_.fonts[f]) continue;
    std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /";
    font += standard_font_name(static_cast<StandardFont>(f));
    font += " /Encoding /WinAnsiEncoding >>";
    object(font_numbers[f], font);
  }
}

void PdfFileWriter::put(std::string_view bytes) {
  // Counts bytes when they are accepted, buffered or not, so recorded offsets do not depend on
  // when the buffer is flushed.
  written_ += bytes.size();
  // A piece of 256 KiB or more skips the buffer. Whatever was gathered earlier has to go out first
  // to keep the file in order.
  if (bytes.size() >= GATHERED_BYTES / 4) {
    flush();
    sink_(bytes);
    return;
  }
  buffer_ += bytes;
  if (buffer_.size() >= GATHERED_BYTES) flush();
}

void PdfFileWriter::flush() {
  if (buffer_.empty()) return;
  // The view is good only during the call, as the buffer is cleared right after; a sink that keeps
  // the bytes must copy them.
  sink_(buffer_);
  buffer_.clear();
}

// Runs its work once, from the first write_page() or from finish() if there were no pages.
void PdfFileWriter::write_head() {
  if (head_written_) return;
  head_written_ = true;
  // The buffer holds under 1 MiB before an append and a gathered piece is under 256 KiB, so this
  // reserve is enough for it never to grow.
  buffer_.reserve(GATHERED_BYTES + GATHERED_BYTES / 4);
  put(head_);
}

void PdfFileWriter::begin_object(std::uint32_t number) {
  if (offsets_.size() <= number) offsets_.resize(number + 1, 0);
  // Must come before the first put, since the table has to point at the object number itself.
  offsets_[number] = written_;
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, number);
  put(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
  put(" 0 obj\n");
}

// Appends a page's image objects, its content stream and then the page object. With let_go, the
// page's images and content are emptied on the way, so it cannot be written again with the same
// result.
void PdfFileWriter::write_page(PdfPage& page, bool let_go) {
  write_head();
  // Closes each graphics state still saved, so a depth of 2 adds two "Q" lines. This must happen
  // before the stream length is taken below.
  for (; page.save_depth_ > 0; --page.save_depth_) page.content_ += "Q\n";
  std::string images;
  for (std::size_t k = 0; k < page.images_.size(); ++k) {
    PdfImage& image = page.images_[k];
    const std::uint32_t number = next_;
    next_ += image.alpha ? 2 : 1;
    const auto image_object = [&](std::uint32_t n, const std::vector<std::uint8_t>& samples, bool color,
                                  std::uint32_t mask) {
      begin_object(n);
      const std::string encoded = run_length_encode(samples);
      std::string dictionary = "<< /Type /XObject /Subtype /Image /Width ";
      append_unsigned(dictionary, image.width);
      dictionary += " /Height ";
      append_unsigned(dictionary, image.height);
      dictionary += color ? " /ColorSpace /DeviceRGB" : " /ColorSpace /DeviceGray";
      dictionary += " /BitsPerComponent 8";
      // Zero can stand for "no mask" because object 0 is never a real object.
      if (mask != 0) {
        dictionary += " /SMask ";
        append_reference(dictionary, mask);
      }
      dictionary += " /Filter /RunLengthDecode /Length ";
      append_unsigned(dictionary, encoded.size());
      dictionary += " >>\nstream\n";
      put(dictionary);
      put(encoded);
      put("\nendstream\nendobj\n");
    };
    // The colour image refers to its mask by number before the mask is written, which the
    // cross-reference table permits.
    image_object(number, image.color, true, image.alpha ? number + 1 : 0);
    if (image.alpha) image_object(number + 1, *image.alpha, false, 0);
    // What is written is let go at once, so the document and the file are not both held whole.
    if (let_go) image = PdfImage{};
    // Names restart at /Im1 on each page, as every page has its own resource dictionary.
    images += "/Im";
    append_unsigned(images, k + 1);
    images.push_back(' ');
    append_reference(images, number);
    images.push_back(' ');
  }
  const std::uint32_t content = next_;
  // Reserves two numbers, for the content and the page. The page must be content + 1, the number
  // already listed in the page tree.
  next_ += 2;
  begin_object(content);
  std::string text = "<< /Length ";
  append_unsigned(text, page.content_.size());
  text += " >>\nstream\n";
  put(text);
  put(page.content_);
  put("endstream\nendobj\n");
  // Swapping with an empty string releases the memory, which clear() need not do.
  if (let_go) std::string().swap(page.content_);

  begin_object(content + 1);
  text = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
  append_pdf_number(text, page.width_);
  text.push_back(' ');
  append_pdf_number(text, page.height_);
  text += "] /Resources << /ProcSet [/PDF /Text /ImageB /ImageC] /Font << ";
  // Each page lists all the fonts of the plan, not just those it uses.
  text += font_resources_;
  text += ">>";
  if (!images.empty()) {
    text += " /XObject << ";
    text += images;
    text += ">>";
  }
  text += " >> /Contents ";
  append_reference(text, content);
  text += " >>\nendobj\n";
  put(text);
}

std::uint64_t PdfFileWriter::finish() {
  write_head();
  if (offsets_.size() < next_) offsets_.resize(next_, 0);
  // Taken before the table is put, so startxref points at the word "xref".
  const std::uint64_t xref = written_;
  std::string text = "xref\n0 ";
  append_unsigned(text, offsets_.size());
  text += "\n0000000000 65535 f \n";
  text.reserve(text.size() + 20 * offsets_.size() + 128);
  for (std::size_t n = 1; n < offsets_.size(); ++n) {
    char line[21];
    // The format requires entries of exactly 20 bytes. The loop fills the ten digits from the
    // right, so offset 1234 gives "0000001234 00000 n".
    std::memcpy(line, "0000000000 00000 n \n", 20);
    std::uint64_t offset = offsets_[n];
    for (int i = 9; i >= 0; --i, offset /= 10) line[i] = static_cast<char>('0' + offset % 10);
    text.append(line, 20);
  }
  text += "trailer\n<< /Size ";
  append_unsigned(text, offsets_.size());
  text += " /Root 1 0 R /Info 3 0 R >>\nstartxref\n";
  append_unsigned(text, xref);
  text += "\n%%EOF\n";
  put(text);
  // Hands over what is still gathered; without it the end of the file would never reach the sink.
  flush();
  return written_;
}

// Takes the document by value because writing may use up its pages.
std::string write_pdf(PdfDocument document) {
  std::deque<PdfPage>& pages = document.pages_;
  // A PDF needs a page to show, so an empty document gets a blank one of 612 by 792 points, or 8.5
  // by 11 inches. It must be added before the plan is made.
  if (pages.empty()) pages.emplace_back(612.0f, 792.0f);
  std::size_t expected = 1024;
  for (const PdfPage& page : pages) {
    for (const PdfImage& image : page.images_) {
      // An estimate that only saves reallocations. Run-length coding adds about one byte per 128
      // to data without runs, so a 64th leaves room: 100 spare bytes for 6400.
      expected += 512 + image.color.size() + image.color.size() / 64;
      if (image.alpha) expected += image.alpha->size() + image.alpha->size() / 64;
    }
    expected += 512 + page.content_.size();
  }
  std::string out;
  out.reserve(expected);
  PdfFileWriter file(pdf_file_plan(document), document, [&out](std::string_view bytes) { out += bytes; });
  for (PdfPage& page : pages) file.write_page(page);
  file.finish();
  return out;
}

}  // namespace quorvel::pdf
