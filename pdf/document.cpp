#include "pdf/document.hpp"

#include <charconv>
#include <cstring>

#include "pdf/encoders.hpp"

namespace quorvel::pdf {

namespace {

void append_unsigned(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_reference(std::string& out, std::uint64_t number) {
  append_unsigned(out, number);
  out += " 0 R";
}

// The object numbers of one page's parts.
struct PageNumbers {
  std::vector<std::uint32_t> images;  // each image; its soft mask, when it has one, is the next number
  std::uint32_t content = 0;
  std::uint32_t page() const { return content + 1; }
};

// The file being written: the bytes and where each object begins.
class FileWriter {
 public:
  FileWriter(std::size_t expected_size, std::uint32_t object_count) : offsets_(object_count, 0) {
    out_.reserve(expected_size);
    out_ += "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  }
  std::string& out() { return out_; }
  void begin(std::uint32_t number) {
    offsets_[number] = out_.size();
    append_unsigned(out_, number);
    out_ += " 0 obj\n";
  }
  void end() { out_ += "\nendobj\n"; }
  void object(std::uint32_t number, std::string_view body) {
    begin(number);
    out_ += body;
    end();
  }
  // An image XObject of RGB or grey samples, run-length encoded.
  void image(std::uint32_t number, const PdfImage& image, const std::vector<std::uint8_t>& samples, bool color,
             std::uint32_t mask) {
    begin(number);
    std::string encoded = run_length_encode(samples);
    out_ += "<< /Type /XObject /Subtype /Image /Width ";
    append_unsigned(out_, image.width);
    out_ += " /Height ";
    append_unsigned(out_, image.height);
    out_ += color ? " /ColorSpace /DeviceRGB" : " /ColorSpace /DeviceGray";
    out_ += " /BitsPerComponent 8";
    if (mask != 0) {
      out_ += " /SMask ";
      append_reference(out_, mask);
    }
    out_ += " /Filter /RunLengthDecode /Length ";
    append_unsigned(out_, encoded.size());
    out_ += " >>\nstream\n";
    out_ += encoded;
    out_ += "\nendstream";
    end();
  }
  std::string finish() {
    const std::size_t xref = out_.size();
    out_ += "xref\n0 ";
    append_unsigned(out_, offsets_.size());
    out_ += "\n0000000000 65535 f \n";
    for (std::size_t n = 1; n < offsets_.size(); ++n) {
      char line[21];
      std::memcpy(line, "0000000000 00000 n \n", 20);
      std::uint64_t offset = offsets_[n];
      for (int i = 9; i >= 0; --i, offset /= 10) line[i] = static_cast<char>('0' + offset % 10);
      out_.append(line, 20);
    }
    out_ += "trailer\n<< /Size ";
    append_unsigned(out_, offsets_.size());
    out_ += " /Root 1 0 R /Info 3 0 R >>\nstartxref\n";
    append_unsigned(out_, xref);
    out_ += "\n%%EOF\n";
    return std::move(out_);
  }

 private:
  std::string out_;
  std::vector<std::uint64_t> offsets_;
};

std::string info_dictionary(const PdfDocument& document) {
  std::string info = "<< /Producer (Quorvel PDF) /Creator ";
  info += document.creator.empty() ? "(Quorvel)" : pdf_text_string(document.creator);
  if (!document.title.empty()) info += " /Title " + pdf_text_string(document.title);
  if (!document.author.empty()) info += " /Author " + pdf_text_string(document.author);
  info += " >>";
  return info;
}

}  // namespace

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
    spare_->width_ = sized.width_;
    spare_->height_ = sized.height_;
    return *spare_;
  }
  PdfPage& page = pages_.emplace_back(width, height);
  page.budget_ = budget_.get();
  return page;
}

PdfLoosePage::PdfLoosePage(float width, float height)
    : budget_(std::make_unique<detail::ByteBudget>()), page_(width, height) {
  page_.budget_ = budget_.get();
}
PdfLoosePage::PdfLoosePage(PdfLoosePage&&) noexcept = default;
PdfLoosePage& PdfLoosePage::operator=(PdfLoosePage&&) noexcept = default;
PdfLoosePage::~PdfLoosePage() = default;

bool PdfDocument::add_loose_page(PdfLoosePage loose) {
  if (!budget_->take(PDF_PAGE_COST)) return false;
  // Every take on the page passed its own budget; on the document's they pass together while what
  // they add up to fits what is left.
  const detail::ByteBudget& counted = *loose.budget_;
  PdfPage& page = pages_.emplace_back(std::move(loose.page_));
  page.budget_ = budget_.get();
  if (counted.over || budget_->held > PDF_DOCUMENT_LIMIT || counted.held > PDF_DOCUMENT_LIMIT - budget_->held) {
    budget_->over = true;
    return false;
  }
  budget_->held += counted.held;
  return true;
}

std::string write_pdf(PdfDocument document) {
  std::deque<PdfPage>& pages = document.pages_;
  if (pages.empty()) pages.emplace_back(612.0f, 792.0f);

  std::array<bool, STANDARD_FONT_COUNT> used{};
  for (const PdfPage& page : pages) {
    for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) used[f] = used[f] || page.fonts_used_[f];
  }
  std::uint32_t next = 4;
  std::array<std::uint32_t, STANDARD_FONT_COUNT> font_numbers{};
  std::string font_resources;
  for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) {
    if (!used[f]) continue;
    font_numbers[f] = next++;
    font_resources += "/F";
    append_unsigned(font_resources, f + 1);
    font_resources.push_back(' ');
    append_reference(font_resources, font_numbers[f]);
    font_resources.push_back(' ');
  }
  std::vector<PageNumbers> numbers(pages.size());
  std::size_t expected = 1024;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    PdfPage& page = pages[p];
    for (; page.save_depth_ > 0; --page.save_depth_) page.content_ += "Q\n";
    for (const PdfImage& image : page.images_) {
      numbers[p].images.push_back(next);
      next += image.alpha ? 2 : 1;
      expected += 512 + image.color.size() + image.color.size() / 64;
      if (image.alpha) expected += image.alpha->size() + image.alpha->size() / 64;
    }
    numbers[p].content = next;
    next += 2;
    expected += 512 + page.content_.size();
  }

  FileWriter file(expected, next);
  file.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  {
    std::string tree = "<< /Type /Pages /Kids [";
    for (std::size_t p = 0; p < pages.size(); ++p) {
      if (p != 0) tree.push_back(' ');
      append_reference(tree, numbers[p].page());
    }
    tree += "] /Count ";
    append_unsigned(tree, pages.size());
    tree += " >>";
    file.object(2, tree);
  }
  file.object(3, info_dictionary(document));
  for (std::size_t f = 0; f < STANDARD_FONT_COUNT; ++f) {
    if (!used[f]) continue;
    std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /";
    font += standard_font_name(static_cast<StandardFont>(f));
    font += " /Encoding /WinAnsiEncoding >>";
    file.object(font_numbers[f], font);
  }

  std::string& out = file.out();
  for (std::size_t p = 0; p < pages.size(); ++p) {
    PdfPage& page = pages[p];
    const PageNumbers& n = numbers[p];
    std::string images;
    for (std::size_t k = 0; k < page.images_.size(); ++k) {
      PdfImage& image = page.images_[k];
      const std::uint32_t number = n.images[k];
      file.image(number, image, image.color, true, image.alpha ? number + 1 : 0);
      if (image.alpha) file.image(number + 1, image, *image.alpha, false, 0);
      // What is written is let go at once, so the document and the file are not both held whole.
      image = PdfImage{};
      images += "/Im";
      append_unsigned(images, k + 1);
      images.push_back(' ');
      append_reference(images, number);
      images.push_back(' ');
    }
    file.begin(n.content);
    out += "<< /Length ";
    append_unsigned(out, page.content_.size());
    out += " >>\nstream\n";
    out += page.content_;
    out += "endstream";
    file.end();
    std::string().swap(page.content_);

    file.begin(n.page());
    out += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
    append_pdf_number(out, page.width_);
    out.push_back(' ');
    append_pdf_number(out, page.height_);
    out += "] /Resources << /ProcSet [/PDF /Text /ImageB /ImageC] /Font << ";
    out += font_resources;
    out += ">>";
    if (!images.empty()) {
      out += " /XObject << ";
      out += images;
      out += ">>";
    }
    out += " >> /Contents ";
    append_reference(out, n.content);
    out += " >>";
    file.end();
  }
  return file.finish();
}

}  // namespace quorvel::pdf
