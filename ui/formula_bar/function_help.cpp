/*
 * Draws what the editor's pop-up holds while a formula is typed: rows of function names to choose
 * from or, when the editor offers no list, the signature and description of the function around
 * the cursor. Both branches keep their texts in one PopupCache in the context's memory and rebuild
 * their part when the editor's list, function context or language differs from the cached one. A
 * signature is first cut into labels and then measured and placed label by label, so that a single
 * argument can be bold.
 */
#include "ui/formula_bar/function_help.hpp"

#include <algorithm>
#include <cmath>

#include "engine/function_catalogue.hpp"
#include "formula/localise.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "core/text.hpp"

namespace quorvel::ui::formula_bar {

using platform::Anchor;
using platform::Color;
using platform::CornerRadii;
using platform::Rect;
using platform::Stroke;
using platform::Vec2;

namespace {

constexpr float LIST_PX = 12.5f, HELP_PX = 12.0f, ROW_MIN_WIDTH = 220, ROW_HEIGHT = 20;

// What the pop-up shows, rebuilt only when the edit's list or function context changes, so that a
// frame in which nothing changed looks nothing up and allocates nothing.
struct PopupCache {
  std::vector<std::string> list;  // the function list the rows were made for
  bool list_localized = false;
  std::vector<std::string> labels;                       // "ƒ  NAME"
  std::vector<std::optional<std::string>> descriptions;  // per row
  std::optional<editor::FunctionContext> context;
  bool context_localized = false;
  // False until the first lookup; it tells a cache that was never filled from one filled while the
  // cursor stood in no function, where context is empty as well.
  bool context_valid = false;
  std::vector<SignatureItem> items;  // empty: no signature
  std::optional<std::string> description;
};

void label(widgets::Area& area, std::string_view text, platform::FamilyId family, float px, Color colour, float wrap) {
  platform::Context& ctx = area.ctx();
  auto galley = ctx.text().layout_text(text, family, px, colour, wrap);
  const Rect r = area.allocate(galley->size);
  area.painter().galley(r.min, Anchor::LeftTop, galley);
}

}  // namespace


// For example "SUM(number1, [number2], ...)" with argument 1 gives "SUM(", "number1", ", ",
// "[number2]" in bold, ", ", "..." and ")". Without a "(" the whole text is the head, and an empty
// label stands between "NAME(" and ")".
std::vector<SignatureItem> signature_items(std::string_view signature, bool localized, std::size_t argument) {
  std::vector<SignatureItem> items;
  std::string_view head = signature, args;
  if (const std::size_t open = signature.find('('); open != std::string_view::npos) {
    head = signature.substr(0, open);
    args = signature.substr(open + 1);
  }
  while (!args.empty() && args.back() == ')') args.remove_suffix(1);
  items.push_back({formula::localize_function_name(localized, head) + "(", false});

  // The blank belongs to the separator: a comma or semicolon without one after it does not split
  // an argument.
  const std::string_view separator = localized ? "; " : ", ";
  std::vector<std::string_view> parts;
  // The text after the last separator is pushed too, even when empty, so parts holds at least one
  // element and parts.size() - 1 below cannot wrap around.
  for (std::size_t from = 0;;) {
    const std::size_t at = args.find(separator, from);
    if (at == std::string_view::npos) {
      parts.push_back(args.substr(from));
      break;
    }
    parts.push_back(args.substr(from, at - from));
    from = at + separator.size();
  }
  const std::size_t current = std::min(argument, parts.size() - 1);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) items.push_back({std::string(separator.substr(0, 1)) + " ", false});
    // With three parts and argument 5, current is clamped to 2 and the last part is bold. A "..."
    // part before the last one stays bold beside the current one: in "a, b..., c" argument 2 marks
    // both "b..." and "c".
    const bool bold = i == current || (parts[i].find("...") != std::string_view::npos && argument >= i);
    items.push_back({std::string(parts[i]), bold});
  }
  items.push_back({")", false});
  return items;
}

void show_signature_line(widgets::Area& area, std::span<const SignatureItem> items) {
  platform::Context& ctx = area.ctx();
  const Color colour = theme::theme_colors(ctx).text;
  const platform::FamilyId regular = widgets::ui_family(ctx), bold = widgets::ui_family(ctx, true);
  const float wrap = std::max(area.available_width(), ROW_MIN_WIDTH);
  // Two passes over the same (cached) layouts: the first finds the box the wrapped line needs, the
  // second places the labels in the box the area gave.
  auto walk = [&](auto&& place) {
    float x = 0, y = 0, line_height = 0, width = 0;
    for (const SignatureItem& item : items) {
      auto galley = ctx.text().layout_text(item.text, item.bold ? bold : regular, HELP_PX, colour);
      // The x > 0 test keeps a label wider than the wrap width on the line it starts, instead of
      // leaving an empty line above it. With wrap 220 and widths 100, 90 and 50, the third label
      // would end at 240 and moves to the next line.
      if (x > 0 && x + galley->size.x > wrap) {
        x = 0;
        y += line_height;
        line_height = 0;
      }
      place(galley, Vec2{x, y});
      x += galley->size.x;
      width = std::max(width, x);
      line_height = std::max(line_height, galley->size.y);
    }
    return Vec2{width, y + line_height};
  };
  const Vec2 size = walk([](const auto&, Vec2) {});
  const Rect box = area.allocate(size);
  platform::Painter p = area.painter();
  walk([&](const std::shared_ptr<const platform::Galley>& galley, Vec2 at) {
    if (!galley->text.empty()) p.galley(box.min + at, Anchor::LeftTop, galley);
  });
}

void show_function_help_popup(CellEditor& editor, widgets::Area& area) {
  platform::Context& ctx = area.ctx();
  const theme::ThemeColors colours = theme::theme_colors(ctx);
  PopupCache& cache = ctx.memory().get_or<PopupCache>(area.id().with("function_help"), {});

  if (!editor.function_list.empty()) {
    // The language is part of the key because the descriptions depend on it. Labels and
    // descriptions are refilled together, one per name, so one row index is valid for list, labels
    // and descriptions.
    if (cache.list != editor.function_list || cache.list_localized != editor.localized) {
      cache.list = editor.function_list;
      cache.list_localized = editor.localized;
      cache.labels.clear();
      cache.descriptions.clear();
      for (const std::string& name : editor.function_list) {
        cache.labels.push_back("ƒ  " + name);
        cache.descriptions.push_back(localized_function_description(name, editor.localized));
      }
    }
    const platform::FamilyId family = widgets::ui_family(ctx);
    // A click is only noted here and applied after the loop, so that the editor's list and index
    // stay the same while the rows are drawn.
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < cache.labels.size(); ++i) {
      const Rect r = area.allocate({std::max(ROW_MIN_WIDTH, area.rect().width()), ROW_HEIGHT});
      const platform::Response resp =
          ctx.interact(r, area.id().with("function").with(std::uint64_t(i)), platform::SenseClick | platform::SenseFocus);
      const bool selected = i == editor.function_index;
      platform::Painter p = area.painter();
      if (selected) p.rect_filled(r, colours.accent_soft, CornerRadii::same(3));
      else if (resp.hovered) p.rect_filled(r, colours.hover_bg, CornerRadii::same(3));
      p.text({r.min.x + 6, r.center().y}, Anchor::LeftCenter, cache.labels[i], family, LIST_PX, colours.text);
      ctx.accessible(resp.id, "selectable", cache.list[i], selected, r);
      if (selected && cache.descriptions[i]) ctx.tooltip(resp, *cache.descriptions[i], family, 12);
      if (resp.clicked) chosen = i;
    }
    // An index past the end marks no row and shows no separator or description; the test also
    // guards the access to descriptions.
    if (editor.function_index < cache.labels.size()) {
      const Rect sep = area.allocate({std::max(ROW_MIN_WIDTH, area.rect().width()), 7});
      area.painter().line({sep.min.x, sep.center().y}, {sep.max.x, sep.center().y}, Stroke{1, colours.separator});
      if (const auto& description = cache.descriptions[editor.function_index]) {
        label(area, *description, family, HELP_PX, colours.text_muted, std::max(area.available_width(), ROW_MIN_WIDTH));
      }
    }
    if (chosen) {
      // accept_function receives the editor and no row, so the clicked row has to become the
      // chosen one first.
      editor.function_index = *chosen;
      editor::accept_function(editor);
      editor.focus_pending = true;
    }
    return;
  }

  std::optional<editor::FunctionContext> context = editor::function_context(editor);
  // The labels depend on the function, on the argument the cursor is in and on the language, so a
  // change in the context or the language looks everything up again.
  if (!cache.context_valid || cache.context != context || cache.context_localized != editor.localized) {
    cache.context_valid = true;
    cache.context = context;
    cache.context_localized = editor.localized;
    cache.items.clear();
    cache.description.reset();
    if (context) {
      if (std::optional<std::string> signature = localized_function_signature(context->name, editor.localized)) {
        cache.items = signature_items(*signature, editor.localized, context->argument);
        cache.description = localized_function_description(context->name, editor.localized);
      }
    }
  }
  // The description is looked up together with a signature, so a function without a signature
  // shows nothing at all.
  if (cache.items.empty()) return;
  show_signature_line(area, cache.items);
  if (cache.description) {
    label(area, *cache.description, widgets::ui_family(ctx), HELP_PX, colours.text_muted,
          std::max(area.available_width(), ROW_MIN_WIDTH));
  }
}

}  // namespace quorvel::ui::formula_bar
