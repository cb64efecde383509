/*
 * Turns a Markdown answer into a flat list of display blocks by letting md4c parse it and
 * collecting its callbacks in one MarkdownBuilder. The enter and leave callbacks open and close
 * blocks, list levels, table cells and style counters, while the text callback appends spans to
 * the open cell or, without one, to the current text block. Callbacks that get past their early
 * exits first ask admit, which counts events and nesting and stops the parse at a limit. On
 * failure the collected blocks are dropped and the cut text is returned as a single unstyled
 * paragraph.
 */
#include "local-ai/markdown.hpp"

#include <algorithm>
#include <optional>

#include <md4c.h>

#include "core/text.hpp"
#include "local-ai/excerpts.hpp"

namespace quorvel::local_ai {

namespace {

struct MarkdownEntity {
  std::string_view name;
  std::string_view text;
};

// markdown_entity searches this table by halves, so the included entries must stay sorted by name
// in byte order; an entry out of place may not be found.
constexpr MarkdownEntity MARKDOWN_ENTITIES[] = {
#include "local-ai/markdown_entities.inc"
};

// The state shared by the callbacks of one parse. Text gathers in current until flush moves it to
// blocks; table, row and cell are set only while such a part is being built, so a set cell also
// redirects text away from current.
struct MarkdownBuilder {
  std::vector<AnswerBlock> blocks;
  AnswerTextBlock current;
  std::vector<std::optional<unsigned>> lists;  // next item number, none for a bullet list
  std::size_t quote_depth = 0;
  // Counters instead of flags, because the same style can nest: leaving an inner strong span must
  // not end the outer one.
  int strong = 0, emphasis = 0, strike = 0, underline = 0;
  std::optional<AnswerTable> table;
  std::optional<std::vector<AnswerCell>> row;
  std::optional<AnswerCell> cell;
  std::size_t cells_done = 0;
  std::size_t events = 0;
  std::size_t open = 0;
  bool in_html_block = false;
  bool failed = false;

  // Stores the current block if it has spans or a prefix, so an empty list item still shows its
  // bullet, then starts a new one. The new block takes its indent from the open lists: 0 outside a
  // list and in a top-level one, 1 in a list nested once.
  void flush() {
    if (!current.spans.empty() || !current.prefix.empty()) blocks.emplace_back(std::move(current));
    current = AnswerTextBlock{};
    current.indent = lists.empty() ? 0 : lists.size() - 1;
    current.quote = quote_depth > 0;
  }

  // False once a limit is met: the parse then stops.
  // The parser does not always pass a callback's abort on as its result: the flag keeps it.
  bool admit(int depth_change) {
    // The assignment inside the return sets the flag and yields false in one step. Exactly
    // MARKDOWN_EVENT_LIMIT events pass; the next one fails, and so does every later call.
    if (failed || events >= MARKDOWN_EVENT_LIMIT) return !(failed = true);
    ++events;
    if (depth_change > 0) {
      // Blocks and spans share this depth: strong text in a loose list item is at 4 (list, item,
      // paragraph, strong). Level 32 is accepted and level 33 fails.
      if (++open > MARKDOWN_DEPTH_LIMIT) return !(failed = true);
    } else if (depth_change < 0 && open > 0) {
      --open;
    }
    // Checked before the event is handled, so the parse fails at the first event after the 2048th
    // block or cell was stored.
    if (blocks.size() >= MARKDOWN_BLOCK_LIMIT || cells_done >= MARKDOWN_CELL_LIMIT) return !(failed = true);
    return true;
  }

  // Adds text in the active styles and joins it to the previous span if all styles match. The
  // parser delivers text in pieces, so "a &amp; b" arrives as several calls yet ends up as one
  // span.
  void push_answer_span(std::string_view text, bool code) {
    if (text.empty()) return;
    AnswerSpan span{std::string(), strong > 0, emphasis > 0, underline > 0, strike > 0,
                    code || current.kind == BlockKind::Code};
    std::vector<AnswerSpan>& target = cell ? *cell : current.spans;
    if (!target.empty()) {
      AnswerSpan& last = target.back();
      if (last.strong == span.strong && last.emphasis == span.emphasis && last.underline == span.underline &&
          last.strikethrough == span.strikethrough && last.code == span.code) {
        last.text += text;
        return;
      }
    }
    span.text = std::string(text);
    target.push_back(std::move(span));
  }

  // Runs when a row or a table section is entered as well as left. A row exists only once a cell
  // has been finished, so the extra calls add no empty rows.
  void end_row() {
    if (table && row && !row->empty()) table->rows.push_back(std::move(*row));
    row.reset();
  }
};

bool markdown_is_tag(std::string_view html, std::string_view tag) {
  return html.size() == tag.size() && core::equals_ascii_nocase(html, tag);
}

// Decodes numeric references itself and looks named ones up. "&#x41;" gives 4 * 16 + 1 = 65, which
// is "A"; an unknown name comes back as written, with its ampersand and semicolon.
std::string markdown_decode_entity(std::string_view raw) {
  // raw is "&name;", "&#123;" or "&#x1F;"
  if (raw.size() >= 3 && raw[1] == '#') {
    char32_t value = 0;
    bool hex = raw[2] == 'x' || raw[2] == 'X';
    // The bound i + 1 leaves out the closing semicolon.
    for (std::size_t i = hex ? 3 : 2; i + 1 < raw.size(); ++i) {
      const char c = raw[i];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') digit = unsigned(c - '0');
      else if (hex && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
      value = value * (hex ? 16 : 10) + digit;
      // Pinned just above the last code point, so a long run of digits cannot wrap around to a
      // valid value: even 0x110000 * 16 + 15 fits in 32 bits.
      if (value > 0x10FFFF) value = 0x110000;
    }
    // Zero, surrogates and values past U+10FFFF are no usable characters and become U+FFFD.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
    std::string out;
    core::append_utf8(out, value);
    return out;
  }
  if (raw.size() >= 3) {
    const std::string_view text = markdown_entity(raw.substr(1, raw.size() - 2));
    if (!text.empty()) return std::string(text);
  }
  return std::string(raw);
}

int markdown_enter_block(MD_BLOCKTYPE type, void* detail, void* data) {
  auto& b = *static_cast<MarkdownBuilder*>(data);
  if (type == MD_BLOCK_DOC) return 0;
  // A rule is one event that opens nothing.
  if (!b.admit(type == MD_BLOCK_HR ? 0 : +1)) return 1;
  switch (type) {
    case MD_BLOCK_P:
      // Flushes only if text is waiting, such as that of an HTML block, which does not flush when
      // it ends. In a loose list the paragraph follows its item directly, and an unconditional
      // flush would store the bullet as a block of its own.
      if (!b.current.spans.empty()) b.flush();
      break;
    case MD_BLOCK_H:
      b.flush();
      b.current.kind = BlockKind::Heading;
      b.current.level = static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
      break;
    case MD_BLOCK_QUOTE:
      b.flush();
      ++b.quote_depth;
      // flush ran before the depth was raised, so the new block needs its quote mark set here.
      b.current.quote = true;
      break;
    case MD_BLOCK_CODE:
      b.flush();
      b.current.kind = BlockKind::Code;
      break;
    case MD_BLOCK_UL:
      b.flush();
      b.lists.emplace_back(std::nullopt);
      break;
    case MD_BLOCK_OL:
      b.flush();
      b.lists.emplace_back(static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start);
      break;
    case MD_BLOCK_LI: {
      b.flush();
      if (!b.lists.empty()) {
        auto& number = b.lists.back();
        // The stored number is the one to print now: a list starting at 3 gives "3." and then
        // "4.".
        if (number) {
          b.current.prefix = std::to_string(*number) + ".";
          ++*number;
        } else {
          b.current.prefix = "\xE2\x80\xA2";
        }
      }
      const auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
      if (li->is_task) {
        // The marker is an event of its own.
        if (!b.admit(0)) return 1;
        // The checkbox replaces the bullet or number set above; in an ordered list the number has
        // still been used up.
        b.current.prefix = (li->task_mark == 'x' || li->task_mark == 'X') ? "\xE2\x98\x91" : "\xE2\x98\x90";
      }
      break;
    }
    case MD_BLOCK_TABLE:
      b.flush();
      b.table.emplace();
      b.row.reset();
      b.cell.reset();
      break;
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY:
    case MD_BLOCK_TR:
      b.end_row();
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      b.cell.emplace();
      break;
    case MD_BLOCK_HR:
      b.flush();
      b.blocks.emplace_back(AnswerRule{});
      break;
    case MD_BLOCK_HTML:
      b.in_html_block = true;
      break;
    default:
      break;
  }
  return 0;
}

int markdown_leave_block(MD_BLOCKTYPE type, void* detail, void* data) {
  auto& b = *static_cast<MarkdownBuilder*>(data);
  if (type == MD_BLOCK_DOC || type == MD_BLOCK_HR) return 0;
  if (!b.admit(-1)) return 1;
  switch (type) {
    case MD_BLOCK_P:
    case MD_BLOCK_H:
    case MD_BLOCK_CODE:
    case MD_BLOCK_LI:
      b.flush();
      break;
    case MD_BLOCK_QUOTE:
      b.flush();
      if (b.quote_depth > 0) --b.quote_depth;
      // flush set the mark from the old depth. It is worked out again after the decrement, so text
      // after an inner quote stays quoted while an outer one is open.
      b.current.quote = b.quote_depth > 0;
      break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
      b.flush();
      if (!b.lists.empty()) b.lists.pop_back();
      break;
    case MD_BLOCK_THEAD:
    case MD_BLOCK_TBODY:
    case MD_BLOCK_TR:
      b.end_row();
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
      if (b.cell) {
        if (!b.row) b.row.emplace();
        b.row->push_back(std::move(*b.cell));
        b.cell.reset();
      }
      ++b.cells_done;
      break;
    case MD_BLOCK_TABLE:
      b.end_row();
      if (b.table) b.blocks.emplace_back(std::move(*b.table));
      b.table.reset();
      break;
    case MD_BLOCK_HTML:
      b.in_html_block = false;
      break;
    default:
      break;
  }
  return 0;
}

int markdown_enter_span(MD_SPANTYPE type, void* detail, void* data) {
  auto& b = *static_cast<MarkdownBuilder*>(data);
  if (!b.admit(+1)) return 1;
  switch (type) {
    case MD_SPAN_STRONG: ++b.strong; break;
    case MD_SPAN_EM: ++b.emphasis; break;
    case MD_SPAN_DEL: ++b.strike; break;
    // The description arrives as ordinary text between entering and leaving the span, so an image
    // described as "cat" reads "[Image: cat]". Links need no case here: their text passes through
    // and the target in detail goes unread.
    case MD_SPAN_IMG: b.push_answer_span("[Image: ", false); break;
    default: break;
  }
  return 0;
}

int markdown_leave_span(MD_SPANTYPE type, void* detail, void* data) {
  auto& b = *static_cast<MarkdownBuilder*>(data);
  if (!b.admit(-1)) return 1;
  switch (type) {
    case MD_SPAN_STRONG: b.strong = std::max(0, b.strong - 1); break;
    case MD_SPAN_EM: b.emphasis = std::max(0, b.emphasis - 1); break;
    case MD_SPAN_DEL: b.strike = std::max(0, b.strike - 1); break;
    case MD_SPAN_IMG: b.push_answer_span("]", false); break;
    default: break;
  }
  return 0;
}

int markdown_text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* data) {
  auto& b = *static_cast<MarkdownBuilder*>(data);
  if (!b.admit(0)) return 1;
  const std::string_view piece(text, size);
  switch (type) {
    case MD_TEXT_CODE: b.push_answer_span(piece, true); break;
    case MD_TEXT_SOFTBR: b.push_answer_span(" ", false); break;
    case MD_TEXT_BR: b.push_answer_span("\n", false); break;
    case MD_TEXT_NULLCHAR: b.push_answer_span("\xEF\xBF\xBD", false); break;
    case MD_TEXT_ENTITY: b.push_answer_span(markdown_decode_entity(piece), false); break;
    case MD_TEXT_HTML:
      // Inline tags arrive as separate pieces, and only the bare underline tags have an effect.
      // Tags with attributes, other tags and everything in an HTML block are shown as literal
      // text.
      if (!b.in_html_block && markdown_is_tag(piece, "<u>")) {
        b.underline = std::min(UNDERLINE_NESTING_LIMIT, b.underline + 1);
      } else if (!b.in_html_block && markdown_is_tag(piece, "</u>")) {
        // A closing tag without an opening one leaves the counter at 0 instead of making it
        // negative.
        b.underline = std::max(0, b.underline - 1);
      } else {
        b.push_answer_span(piece, false);
      }
      break;
    default: b.push_answer_span(piece, false); break;
  }
  return 0;
}

}  // namespace

std::string_view markdown_entity(std::string_view name) {
  const auto* end = std::end(MARKDOWN_ENTITIES);
  const auto* it = std::lower_bound(std::begin(MARKDOWN_ENTITIES), end, name,
                                    [](const MarkdownEntity& e, std::string_view n) { return e.name < n; });
  // lower_bound gives the first name not less than the wanted one, so equality must still be
  // checked. The returned view points into the static table and stays valid after the call.
  return it != end && it->name == name ? it->text : std::string_view();
}

std::vector<AnswerBlock> parse_answer_markdown(std::string_view answer) {
  const std::string_view cut = cut_at_boundary(answer, MARKDOWN_TEXT_LIMIT);
  MarkdownBuilder builder;
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
  parser.enter_block = markdown_enter_block;
  parser.leave_block = markdown_leave_block;
  parser.enter_span = markdown_enter_span;
  parser.leave_span = markdown_leave_span;
  parser.text = markdown_text;
  // The parser gets a copy that ends where the cut does: it must see no byte past it.
  const std::string text(cut);
  const int rc = md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &builder);
  // Both are tested because an abort may not show in the return code. The partial blocks are not
  // used, so an answer is never shown with its end silently missing.
  if (rc != 0 || builder.failed) {
    std::vector<AnswerBlock> plain;
    AnswerTextBlock block;
    if (!cut.empty()) block.spans.push_back(AnswerSpan{std::string(cut)});
    plain.emplace_back(std::move(block));
    return plain;
  }
  // Stores text that no closing event flushed, for instance an HTML block at the very end.
  builder.flush();
  return std::move(builder.blocks);
}

}  // namespace quorvel::local_ai
