/*
 * Turns cells into HTML text, either a complete page for one sheet or a bare table for a copied
 * range. Both walk the rows in order, skip hidden ones and write a merge at its anchor cell. For
 * each cell written, the shown text is made first, its direction is chosen from that text, and the
 * direction then decides part of the inline CSS. The page is limited by its row count before
 * rendering starts, the fragment by its cell count up front and by its bytes as it grows. Both
 * escape through one routine but differ on line breaks.
 */
#include "engine/cmd/file/html_writer.hpp"

#include <algorithm>
#include <cstdint>

#include "core/text.hpp"
#include "display/display_text.hpp"
#include "model/color.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"

namespace quorvel::engine {

namespace {

// A used range taller than this is no web page.
constexpr std::uint64_t MAX_PAGE_ROWS = 100'001;
// The clipboard fragment's limits: cells copied, plain text copied with it, and its own size.
constexpr std::uint64_t MAX_FRAGMENT_CELLS = 10'000;
// Holds for the plain text's length and for the HTML separately; a size of exactly this many bytes
// still passes.
constexpr std::size_t MAX_FRAGMENT_BYTES = 4'194'304;

// Written inline on the fragment's table, which has no style sheet to lean on; the page repeats
// the same values in its own style block.
constexpr std::string_view TABLE_FONT = "border-collapse:collapse;font-family:Calibri,Carlito,Arial,sans-serif;font-size:11pt";

// None writes no attribute, so the cell inherits the table's direction; Auto lets the browser
// decide from the cell's own text.
enum class Direction : std::uint8_t { None, Auto, Ltr };

std::string_view direction_attribute(Direction direction) {
  switch (direction) {
    case Direction::Auto: return " dir=\"auto\"";
    case Direction::Ltr: return " dir=\"ltr\"";
    case Direction::None: break;
  }
  return "";
}

// Hebrew, Arabic, Syriac, Thaana and the neighbouring right-to-left blocks, and their presentation forms.
bool holds_right_to_left_letter(std::string_view text) {
  // The loop ends because decode_utf8 moves the position past each character it reads; the first
  // match settles the answer.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = core::decode_utf8(text, pos);
    if ((cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF)) return true;
  }
  return false;
}

// In a right-to-left sheet a number is pinned to left-to-right, so its sign and digits are not
// reordered, and other content is left to the browser. In a left-to-right sheet an attribute is
// written just for text that holds a right-to-left letter, which keeps ordinary output short.
Direction cell_direction(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col, std::string_view text) {
  if (model::value_at(sheet, row, col).is_number()) return sheet.right_to_left ? Direction::Ltr : Direction::None;
  if (sheet.right_to_left) return Direction::Auto;
  return holds_right_to_left_letter(text) ? Direction::Auto : Direction::None;
}

std::string css_color(const model::Color& color, const model::Theme& theme) {
  const std::optional<model::RgbTriple> rgb = model::resolve_color(color, theme);
  return rgb ? model::hex_color_text(model::rgb_value(*rgb)) : std::string();
}

// Builds the declarations from the cell's effective style. Each one ends in a semicolon, so the
// result can follow the fixed declarations that the fragment puts before it.
std::string cell_css(const model::Workbook& workbook, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                     Direction direction) {
  const model::Style& style = model::style_by_id(workbook.styles, model::effective_style_id(sheet, row, col));
  std::string css;
  if (style.font.bold) css += "font-weight:bold;";
  if (style.font.italic) css += "font-style:italic;";
  if (!style.font.color.is_auto()) css += "color:" + css_color(style.font.color, workbook.theme) + ";";
  // Any pattern counts as a plain fill here: the foreground colour becomes a flat background.
  if (style.fill.pattern != model::PatternType::None && !style.fill.fg.is_auto()) {
    css += "background:" + css_color(style.fill.fg, workbook.theme) + ";";
  }
  switch (style.align.h) {
    case model::HAlign::Left: css += "text-align:left;"; break;
    case model::HAlign::Center: css += "text-align:center;"; break;
    case model::HAlign::Right: css += "text-align:right;"; break;
    // With no left, center or right alignment set, numbers go to the right, or to the left in a
    // right-to-left sheet. Text marked Auto gets no alignment, so that it starts at the side its
    // resolved direction gives; other text is put left.
    default:
      if (model::value_at(sheet, row, col).is_number()) {
        css += sheet.right_to_left ? "text-align:left;" : "text-align:right;";
      } else if (direction != Direction::Auto) {
        css += "text-align:left;";
      }
      break;
  }
  return css;
}

// Begins with a space so that it can directly follow the previous attribute.
std::string spans(std::uint64_t rows, std::uint64_t cols) {
  return " rowspan=\"" + std::to_string(rows) + "\" colspan=\"" + std::to_string(cols) + "\"";
}

// Null for an index past the end, so callers test the pointer before using it.
const model::Sheet* sheet_at(const model::Workbook& workbook, std::size_t index) {
  return index < workbook.sheets.size() ? workbook.sheets[index].get() : nullptr;
}

// Appends to a text that may not pass a fixed size; once a write would pass it the writer is spent.
class BoundedText {
 public:
  explicit BoundedText(std::size_t limit) : limit_(limit) {}
  void add(std::string_view piece) {
    // The held text never exceeds the limit, so the subtraction cannot wrap. With a limit of 10
    // and 8 bytes held, a piece of 2 fits and a piece of 3 sets the flag. The flag stays set, so a
    // later short piece cannot land after a gap.
    if (overflow_ || piece.size() > limit_ - text_.size()) {
      overflow_ = true;
      return;
    }
    text_ += piece;
  }
  bool overflow() const { return overflow_; }
  // Moves the text out, so it is called once at the end, after overflow() has been asked: a text
  // that overflowed is cut short.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  std::size_t limit_;
  bool overflow_ = false;
};

// Appends the text with "&", "<", ">" and the double quote as entities; with `line_breaks`, a line
// feed, a carriage return or the pair of them as one "<br>".
void append_escaped(std::string& out, std::string_view text, bool line_breaks) {
  // One pass over the source, so the ampersand of an entity just written is not escaped again.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n':
      case '\r':
        if (!line_breaks) {
          out += c;
          break;
        }
        out += "<br>";
        // Steps over the line feed of a pair, which then gives one break; a line feed followed by
        // a carriage return gives two.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        break;
      default: out += c; break;
    }
  }
}

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

core::Result<std::string, EngineError> html_table_page(const model::Workbook& workbook, std::size_t sheet_index) {
  const model::Sheet* sheet = sheet_at(workbook, sheet_index);
  // A missing sheet is no error: the answer is an empty string, without even the page's frame.
  if (sheet == nullptr) return std::string();
  std::string out = "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + escape_html(sheet->name) +
                    "</title><style>table{border-collapse:collapse;font-family:Calibri,Carlito,Arial,sans-serif;"
                    "font-size:11pt}td{border:1px solid #d4d4d4;padding:2px 4px;white-space:nowrap}</style></head>"
                    "<body><table";
  if (sheet->right_to_left) out += " dir=\"rtl\"";
  out += ">";
  // A sheet with no used range still gives a complete page, with an empty table.
  if (const std::optional<core::RangeRef> used = model::used_range(*sheet)) {
    // Widened before the + 1 so that the count cannot wrap. It is checked before any cell is
    // rendered: 100'001 rows pass and 100'002 are refused.
    const std::uint64_t rows = std::uint64_t(used->end.row) - used->start.row + 1;
    if (rows > MAX_PAGE_ROWS) {
      return core::Err{EngineError::message("the sheet is too tall for a web page (" + std::to_string(rows) +
                                            " rows, at most " + std::to_string(MAX_PAGE_ROWS) +
                                            "). Save as .xlsx or CSV instead.")};
    }
    for (std::uint32_t r = used->start.row; r <= used->end.row; ++r) {
      if (model::row_hidden(*sheet, r)) continue;
      out += "<tr>";
      for (std::uint32_t c = used->start.col; c <= used->end.col; ++c) {
        const std::optional<core::RangeRef> merge = model::merge_at(*sheet, r, c);
        const bool anchor = merge && merge->start == core::CellRef{r, c};
        // The anchor's spans cover these positions; a cell written here would push the rest of the
        // row to the right.
        if (merge && !anchor) continue;
        const std::string text = display::shown_text(workbook, *sheet, r, c);
        const Direction direction = cell_direction(*sheet, r, c, text);
        out += "<td style=\"";
        out += cell_css(workbook, *sheet, r, c, direction);
        out += "\"";
        out += direction_attribute(direction);
        if (anchor) {
          out += spans(std::uint64_t(merge->end.row) - merge->start.row + 1,
                       std::uint64_t(merge->end.col) - merge->start.col + 1);
        }
        out += ">";
        out += escape_html(text);
        out += "</td>";
      }
      out += "</tr>";
    }
  }
  out += "</table></body></html>";
  return out;
}

std::optional<std::string> range_to_html_table(const model::Workbook& workbook, std::size_t sheet_index,
                                               const core::RangeRef& range, std::size_t plain_text_length) {
  const model::Sheet* sheet = sheet_at(workbook, sheet_index);
  // Needs a range whose end is not before its start, as the differences are unsigned. The product
  // is 64-bit because 65'536 rows by 65'536 columns would come out as 0 in 32 bits and pass the
  // limit.
  const std::uint64_t cells =
      (std::uint64_t(range.end.row) - range.start.row + 1) * (std::uint64_t(range.end.col) - range.start.col + 1);
  if (plain_text_length > MAX_FRAGMENT_BYTES || cells > MAX_FRAGMENT_CELLS || sheet == nullptr) return std::nullopt;

  BoundedText out(MAX_FRAGMENT_BYTES);
  out.add("<table");
  if (sheet->right_to_left) out.add(" dir=\"rtl\"");
  out.add(" style=\"");
  out.add(TABLE_FONT);
  out.add("\">");
  // Overflow is tested once a row; the rest of a row that overflows adds nothing, since the writer
  // ignores further pieces.
  for (std::uint32_t r = range.start.row; r <= range.end.row && !out.overflow(); ++r) {
    if (model::row_hidden(*sheet, r)) continue;
    out.add("<tr>");
    for (std::uint32_t c = range.start.col; c <= range.end.col; ++c) {
      std::string span;
      if (const std::optional<core::RangeRef> merge = model::merge_at(*sheet, r, c)) {
        // The merge clipped to the copied range, anchored at its first visible row.
        const std::uint32_t top = std::max(merge->start.row, range.start.row);
        const std::uint32_t bottom = std::min(merge->end.row, range.end.row);
        const std::uint32_t left = std::max(merge->start.col, range.start.col);
        const std::uint32_t right = std::min(merge->end.col, range.end.col);
        // With a merge over rows 2 to 5, a copy of rows 3 to 9 and row 3 hidden, top is 3, bottom
        // is 5 and the anchor moves to row 4. Without the move the merge would vanish along with
        // its hidden first row.
        std::uint32_t anchor_row = top;
        while (anchor_row < bottom && model::row_hidden(*sheet, anchor_row)) ++anchor_row;
        if (r != anchor_row || c != left) continue;
        std::uint64_t visible = 0;
        // Hidden rows write no table row, so the span counts visible ones: rows 4 and 5 in that
        // case, a span of 2.
        for (std::uint32_t k = anchor_row; k <= bottom; ++k) visible += model::row_hidden(*sheet, k) ? 0 : 1;
        span = spans(visible, std::uint64_t(right) - left + 1);
      }
      const std::string text = display::shown_text(workbook, *sheet, r, c);
      const Direction direction = cell_direction(*sheet, r, c, text);
      out.add("<td style=\"border:1px solid #d4d4d4;padding:2px 4px;white-space:pre-wrap;");
      out.add(cell_css(workbook, *sheet, r, c, direction));
      out.add("\"");
      out.add(direction_attribute(direction));
      out.add(span);
      out.add(">");
      std::string body;
      append_escaped(body, text, true);
      out.add(body);
      out.add("</td>");
    }
    out.add("</tr>");
  }
  out.add("</table>");
  // A table cut off part way is dropped whole, so the caller gets either a complete fragment or
  // none.
  if (out.overflow()) return std::nullopt;
  return out.take();
}

}  // namespace quorvel::engine
