// The answer's display blocks on the screen: text blocks with their marker, indent and quote bar,
// code in a filled frame, rules, and tables as a striped grid.
#include <algorithm>
#include <memory>
#include <variant>

#include "core/text.hpp"
#include "ui/local_ai/window.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui::local_ai {

namespace ai = quorvel::local_ai;
using platform::Anchor;
using platform::Color;
using platform::Context;
using platform::CornerRadii;
using platform::Galley;
using platform::Id;
using platform::LayoutJob;
using platform::Rect;
using platform::Stroke;
using platform::TextSection;
using platform::Vec2;
using widgets::Area;

namespace {

constexpr float ANSWER_PX = 13;

// A null block means a table cell and keeps the normal size. Heading levels outside 1 to 3 do too,
// but answer_layout_job still sets them bold.
float answer_heading_scale(const ai::AnswerTextBlock* block) {
  if (!block || block->kind != ai::BlockKind::Heading) return 1;
  switch (block->level) {
    case 1: return 1.55f;
    case 2: return 1.35f;
    case 3: return 1.18f;
    default: return 1;
  }
}

struct AnswerFonts {
  platform::FamilyId body = 0, bold = 0, mono = 0, italic = 0;
};

AnswerFonts answer_fonts(Context& ctx) {
  AnswerFonts f;
  // The body family is set first because it stands in for a mono or italic family that is not
  // registered.
  f.body = widgets::ui_family(ctx);
  f.bold = widgets::ui_family(ctx, true);
  f.mono = ctx.text().family("mono").value_or(f.body);
  f.italic = ctx.text().family("cell-italic").value_or(f.body);
  return f;
}

// The spans of one block or cell as one wrapping layout.
std::shared_ptr<const Galley> answer_layout_job(Context& ctx, const std::vector<ai::AnswerSpan>& spans,
                                                const ai::AnswerTextBlock* block, bool strong, float width) {
  const theme::ThemeColors c = theme::theme_colors(ctx);
  const AnswerFonts f = answer_fonts(ctx);
  const float scale = answer_heading_scale(block);
  const bool heading = block && block->kind == ai::BlockKind::Heading;
  LayoutJob job;
  // Deep indents in a narrow window can make the given width negative, so wrapping never goes
  // below 20.
  job.wrap_width = std::max(20.0f, width);
  for (const auto& s : spans) {
    TextSection t;
    t.text = s.text;
    // Code spans keep the base size even inside a heading, where other text grows: level 1 gives
    // 13 * 1.55 = 20.15.
    t.px = s.code ? ANSWER_PX : ANSWER_PX * scale;
    // One family is chosen per span, code before bold before italic, so a span both strong and
    // emphasised is drawn bold only.
    t.family = s.code ? f.mono : (s.strong || heading || strong) ? f.bold : s.emphasis ? f.italic : f.body;
    t.color = s.strikethrough ? c.text_muted : c.text;
    job.sections.push_back(std::move(t));
  }
  // An empty cell or block is laid out as one space, so the layout still has a section to take its
  // line height from.
  if (job.sections.empty()) job.sections.push_back(TextSection{" ", f.body, ANSWER_PX, c.text});
  return ctx.text().layout(job);
}

// Underline and strikethrough lines under the spans that carry them, along the galley's caret stops.
void answer_span_lines(platform::Painter& p, Vec2 at, const Galley& g, const std::vector<ai::AnswerSpan>& spans,
                       Color colour) {
  // Index of the current span's first caret. Carets are counted in code points, not bytes, across
  // all spans of the galley.
  std::size_t first = 0;
  for (const auto& span : spans) {
    const std::size_t count = core::code_point_count(span.text);
    // The loop reads the caret after the span's last character, so that one must exist as well.
    if ((span.underline || span.strikethrough) && first + count < g.carets.size()) {
      std::size_t start = first;
      for (std::size_t i = first + 1; i <= first + count; ++i) {
        // A run ends at a row change or at the span's end. A span of 5 from caret 3 whose row
        // changes at caret 6 gets one line from caret 3 to the row's end and one from caret 6 to
        // caret 8.
        if (i < first + count && g.carets[i].row == g.carets[start].row) continue;
        const std::uint32_t row_index = g.carets[start].row;
        if (row_index < g.rows.size()) {
          const platform::GalleyRow& row = g.rows[row_index];
          const float x0 = at.x + g.carets[start].x;
          const float x1 = at.x + (g.carets[i].row == row_index ? g.carets[i].x : row.width);
          if (span.underline) {
            const float y = at.y + row.top + row.baseline + 1.5f;
            p.line({x0, y}, {x1, y}, Stroke{1, colour});
          }
          if (span.strikethrough) {
            // The offset grows with the row height, so the line still crosses the letters of a
            // large heading.
            const float y = at.y + row.top + row.baseline - row.height * 0.28f;
            p.line({x0, y}, {x1, y}, Stroke{1, colour});
          }
        }
        start = i;
      }
    }
    // Spans without lines are counted too, otherwise later spans would be marked at the wrong
    // characters.
    first += count;
  }
}

// The galleys of one answer at one width, laid out once and kept while neither changes.
struct AnswerLayoutCache {
  // Identity of the block vector, compared as an address and never dereferenced.
  const void* blocks = nullptr;
  float width = 0;
  // The text colours are stored in the galleys, so a change of theme needs a new layout.
  bool dark = false;
  std::vector<std::shared_ptr<const Galley>> galleys;  // in drawing order
};

// Walks the cached galleys with one cursor. A galley is tied to its spans only by its position, so
// the filling pass and every later pass must ask for the same galleys in the same order.
struct AnswerDrawer {
  Area& area;
  AnswerLayoutCache& cache;
  bool fill;  // laying out anew
  std::size_t next = 0;

  std::shared_ptr<const Galley> galley(const std::vector<ai::AnswerSpan>& spans, const ai::AnswerTextBlock* block,
                                       bool strong, float width) {
    if (fill) cache.galleys.push_back(answer_layout_job(area.ctx(), spans, block, strong, width));
    // While filling, the galley just appended is the one at the cursor, so both passes return
    // through the same line.
    return next < cache.galleys.size() ? cache.galleys[next++] : nullptr;
  }
};

void draw_answer_table_grid(AnswerDrawer& d, const ai::AnswerTable& table, std::size_t index) {
  Area& area = d.area;
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  // Starting at 1 keeps the column width from being divided by zero when there are no cells.
  std::size_t widest = 1;
  for (const auto& row : table.rows) widest = std::max(widest, row.size());
  const std::size_t columns = std::min<std::size_t>(widest, 64);
  // The limit of 64 affects only this width; further columns are still drawn. With 600 available,
  // 4 columns get 150 each, while 10 would get 60, are raised to 80 and make a grid 800 wide that
  // scrolls.
  const float col_w = std::clamp(area.available_width() / float(columns), 80.0f, 240.0f);
  // The rows' heights from their cells' layouts (kept in the cache, in drawing order).
  const std::size_t first = d.next;
  float total = 0;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    float height = 18;
    // Row 0 is laid out bold as the header. The 8 taken from the width and the 6 added to the
    // height are the cell's padding, 4 at each side and 3 above and below.
    for (const auto& cell : table.rows[r])
      if (auto g = d.galley(cell, nullptr, r == 0, col_w - 8)) height = std::max(height, g->size.y + 6);
    total += height;
  }
  // A horizontally scrolled view over the grid: every cell of a row takes its place, past the
  // grid's columns too; the wheel's sideways movement (or Shift and the wheel) scrolls it.
  const float full_w = col_w * float(widest);
  const Rect view = area.allocate({std::min(area.available_width(), full_w), total});
  const Id table_id = Id::fixed("ai-answer-table").with(std::uint64_t(index));
  float& offset = ctx.memory().get_or<float>(table_id, 0.0f);
  const platform::Response hover = ctx.interact(view, table_id.with("view"), platform::SenseHover);
  if (hover.hovered) {
    const Vec2 wheel = ctx.input().scroll_delta();
    offset -= wheel.x != 0 ? wheel.x : (ctx.input().modifiers().shift ? wheel.y : 0);
  }
  // Clamped on every draw, so a stored offset is pulled back when the view widens. A grid of 800
  // in a view of 600 scrolls from 0 to 200; one that fits stays at 0.
  offset = std::clamp(offset, 0.0f, std::max(0.0f, full_w - view.width()));
  Area grid = area.child(view, widgets::Flow::TopDown);
  grid.set_clip(view);
  platform::Painter p = grid.painter();
  float y = view.min.y;
  // The height pass has already moved the drawer's cursor past this table, so drawing retraces the
  // same galleys with its own index.
  std::size_t at = first;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const auto& row = table.rows[r];
    // Must follow the same formula as the height pass, or the rows would no longer add up to the
    // allocated total.
    float height = 18;
    for (std::size_t i = 0; i < row.size(); ++i)
      if (at + i < d.cache.galleys.size() && d.cache.galleys[at + i]) height = std::max(height, d.cache.galleys[at + i]->size.y + 6);
    const Rect line{{view.min.x - offset, y}, {view.min.x - offset + full_w, y + height}};
    if (r % 2 == 1) p.rect_filled(line, c.hover_bg);
    // The galley index advances in the loop header, so a cell skipped for lack of a galley still
    // keeps the following cells aligned.
    for (std::size_t i = 0; i < row.size(); ++i, ++at) {
      if (at >= d.cache.galleys.size() || !d.cache.galleys[at]) continue;
      const Vec2 cell_at{line.min.x + col_w * float(i) + 4, line.min.y + 3};
      p.galley(cell_at, Anchor::LeftTop, d.cache.galleys[at]);
      answer_span_lines(p, cell_at, *d.cache.galleys[at], row[i], c.text);
    }
    p.line({line.min.x, line.max.y}, {line.max.x, line.max.y}, Stroke{1, c.border});
    y += height;
  }
  ctx.accessible(table_id.with("ai-answer-grid"), "table", "Answer table", false, view);
  area.space(6);
}

void draw_answer_text(AnswerDrawer& d, const ai::AnswerTextBlock& b) {
  Area& area = d.area;
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  if (b.kind == ai::BlockKind::Heading) area.space(5);
  // Indent stops growing at 32 levels, which is 512 wide.
  const float indent = 16.0f * float(std::min<std::size_t>(b.indent, 32));
  const float bar = b.quote ? 14 : 0;
  const float prefix_w = b.prefix.empty() ? 0 : widgets::text_size(ctx, b.prefix, widgets::ui_family(ctx), ANSWER_PX).x + 6;
  const bool code = b.kind == ai::BlockKind::Code;
  const float margin = code ? 8 : 0;
  // What is subtracted here must match the shifts of x below, or text would wrap at the wrong
  // edge. With 600 available, a quoted block at indent 2 without a prefix gets 600 - 32 - 14 =
  // 554.
  const float text_w = area.available_width() - indent - bar - prefix_w - 2 * margin;
  auto g = d.galley(b.spans, &b, false, text_w);
  const float h = (g ? g->size.y : 16) + 2 * margin;
  // The whole width is allocated whatever the indent; the indent only moves the content inside the
  // rectangle.
  const Rect r = area.allocate({area.available_width(), h});
  platform::Painter p = area.painter();
  float x = r.min.x + indent;
  // Painted before the text so that the fill lies beneath it; it begins after the indent and runs
  // to the right edge.
  if (code) p.rect(Rect{{x, r.min.y}, r.max}, CornerRadii::same(6), c.hover_bg);
  if (b.quote) {
    p.text({x, r.min.y + margin}, Anchor::LeftTop, "\xE2\x94\x82", widgets::ui_family(ctx), ANSWER_PX, c.accent);
    x += bar;
  }
  if (!b.prefix.empty()) {
    p.text({x + margin, r.min.y + margin}, Anchor::LeftTop, b.prefix, widgets::ui_family(ctx), ANSWER_PX, c.text);
    x += prefix_w;
  }
  if (g) {
    p.galley({x + margin, r.min.y + margin}, Anchor::LeftTop, g);
    answer_span_lines(p, {x + margin, r.min.y + margin}, *g, b.spans, c.text);
  }
  area.space(4);
}

}  // namespace

void draw_answer_blocks(Area& area, const std::vector<ai::AnswerBlock>& blocks) {
  Context& ctx = area.ctx();
  // Kept in the context's memory under the area's id, so the layouts outlive this call and later
  // draws can reuse them.
  AnswerLayoutCache& cache = ctx.memory().get_or<AnswerLayoutCache>(area.id().with("ai-answer-layout"), {});
  const float width = area.available_width();
  const bool dark = theme::theme_colors(ctx).is_dark;
  const bool fill = cache.blocks != &blocks || cache.width != width || cache.dark != dark;
  if (fill) {
    cache.blocks = &blocks;
    cache.width = width;
    cache.dark = dark;
    // galley() only appends, so old layouts must go first or the cursor would return them for the
    // new blocks.
    cache.galleys.clear();
  }
  // One drawer serves all blocks, because its cursor has to run on from each block to the next.
  AnswerDrawer d{area, cache, fill};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Rules take no galley and leave the cursor where it is.
    if (std::holds_alternative<ai::AnswerRule>(blocks[i])) {
      widgets::separator(area);
    } else if (const auto* table = std::get_if<ai::AnswerTable>(&blocks[i])) {
      draw_answer_table_grid(d, *table, i);
    } else {
      // Whatever is neither a rule nor a table must be a text block; std::get throws on any other
      // alternative, so a new block type needs its own branch.
      draw_answer_text(d, std::get<ai::AnswerTextBlock>(blocks[i]));
    }
  }
}

}  // namespace quorvel::ui::local_ai
