/*
 * Draws a column's filter drop-down anew each frame and sends the user's choice as a command. The
 * checklist, the search text and the button ids live in the context's widget memory under ids made
 * from the column, so edits last from frame to frame until clear_filter_memory removes them. Each
 * frame lays out the widgets first, which may change the check marks, and acts on clicks or Enter
 * at the end. A sort, clear or apply sets `done` for the caller; it is never reset here.
 */
#include "ui/grid/filter_dropdown.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "ui/grid/grid_menus.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::grid {

using platform::Id;
using platform::Rect;
using platform::Stroke;
using platform::Vec2;

namespace {

constexpr float ROW_HEIGHT = 20;
constexpr float BUTTON_HEIGHT = 22;
constexpr float SCROLL_BAR_WIDTH = 6;

// What the drop-down keeps under "filter_sel": the entries as last edited, with what the checklist
// derives from them (the lower-case texts, the entries matching the last query, the list's scroll).
struct FilterChecklist {
  std::vector<FilterEntry> entries;
  // Runs parallel to `entries` by index, so the entries' texts and order must stay fixed once this
  // is filled; check marks may change freely.
  std::vector<std::string> folded;  // lower-case texts, made on the first search
  std::string query;
  // Indices into `entries` in ascending order, which the binary search in filter_dropdown relies
  // on.
  std::vector<std::uint32_t> matching;
  // Needed because a fresh list has an empty query too: without the flag, the first frame with no
  // search text would return the still empty `matching`.
  bool matching_ready = false;
  float scroll = 0;
};

// Rebuilds the matches only when the query changes, so idle frames cost one string comparison. The
// query must already be folded by filter_query, as the texts are compared in lower case.
const std::vector<std::uint32_t>& matching_entries(FilterChecklist& list, std::string_view query) {
  if (list.matching_ready && list.query == query) return list.matching;
  list.query = std::string(query);
  list.matching.clear();
  if (!query.empty() && list.folded.size() != list.entries.size()) {
    list.folded.clear();
    list.folded.reserve(list.entries.size());
    for (const FilterEntry& e : list.entries) list.folded.push_back(core::fold_case(e.text));
  }
  // The empty query is tested first because `folded` may not be filled yet in that case.
  for (std::uint32_t i = 0; i < list.entries.size(); ++i)
    if (query.empty() || list.folded[i].find(query) != std::string::npos) list.matching.push_back(i);
  list.matching_ready = true;
  return list.matching;
}

void send_filter(UiApp& app, std::uint32_t column, const std::vector<FilterEntry>& entries) {
  const FilterApply a = filter_apply_params(entries);
  Json params = Json::object();
  params["column"] = core::column_letters(column);
  if (a.clear) {
    params["clear"] = true;
  } else {
    params["values"] = a.values;
    params["blanks"] = a.blanks;
  }
  if (Outcome r = execute_command(app, "data.filterBy", std::move(params)); !r) show_if_unknown_command(app, r.error());
}

void send_column_command(UiApp& app, std::string_view id, std::uint32_t column, bool clear) {
  Json params = Json::object();
  params["column"] = core::column_letters(column);
  // The key is left out, not sent as false, when nothing is to be cleared.
  if (clear) params["clear"] = true;
  // The result is not shown, except that a command the build lacks says so.
  if (Outcome r = execute_command(app, id, std::move(params)); !r) show_if_unknown_command(app, r.error());
}

}  // namespace

FilterMemoryIds filter_memory_ids(std::uint32_t column) {
  return FilterMemoryIds{Id::fixed("filter_sel").with(std::uint64_t(column)),
                         Id::fixed("filter_search").with(std::uint64_t(column)),
                         Id::fixed("filter_buttons").with(std::uint64_t(column))};
}

void clear_filter_memory(platform::Context& ctx, const FilterMemoryIds& ids) {
  ctx.memory().remove(ids.sel);
  ctx.memory().remove(ids.search);
  ctx.memory().remove(ids.buttons);
}

bool filter_buttons_have_focus(const platform::Context& ctx, const FilterMemoryIds& ids) {
  // The ids are those filter_dropdown stored when it last drew the buttons, so the answer is false
  // before the first draw. The cast is there because the lookup goes through the non-const
  // memory().
  const FilterButtonIds* buttons = const_cast<platform::Context&>(ctx).memory().find<FilterButtonIds>(ids.buttons);
  const std::optional<Id> focus = ctx.focused();
  if (!buttons || !focus) return false;
  return std::find(buttons->begin(), buttons->end(), *focus) != buttons->end();
}

std::string filter_query(std::string_view search) { return core::fold_case(core::trim_white_space(search)); }

// Folds only the text, so `query` must come from filter_query; "  Ab " becomes "ab" there and then
// matches "CAB".
bool filter_matches(std::string_view text, std::string_view query) {
  return query.empty() || core::fold_case(text).find(query) != std::string::npos;
}

std::string_view select_all_label(std::string_view query) {
  return query.empty() ? "(Select All)" : "(Select All Search Results)";
}

// Also true when no entry matches, as no unchecked one is found.
bool select_all_checked(const std::vector<FilterEntry>& entries, std::string_view query) {
  for (const FilterEntry& e : entries)
    if (!e.checked && filter_matches(e.text, query)) return false;
  return true;
}

void set_matching(std::vector<FilterEntry>& entries, std::string_view query, bool checked) {
  for (FilterEntry& e : entries)
    if (filter_matches(e.text, query)) e.checked = checked;
}

// With A checked, B unchecked and the blanks entry checked, the result is values [A] and blanks
// true. All entries checked, or no entries at all, gives `clear`; none checked gives an empty
// value list with blanks false, which is not a clear.
FilterApply filter_apply_params(const std::vector<FilterEntry>& entries) {
  FilterApply out;
  out.clear = std::all_of(entries.begin(), entries.end(), [](const FilterEntry& e) { return e.checked; });
  if (out.clear) return out;
  for (const FilterEntry& e : entries) {
    // The blanks entry goes into its own flag and never into the values, even when unchecked.
    if (e.text == FILTER_BLANKS) out.blanks = out.blanks || e.checked;
    else if (e.checked) out.values.push_back(e.text);
  }
  return out;
}

void filter_dropdown(UiApp& app, widgets::Area& contents, std::uint32_t column, bool& done,
                     const std::vector<FilterEntry>& values, const FilterMemoryIds& ids, bool already_open,
                     bool enter_pressed) {
  platform::Context& ctx = contents.ctx();
  const theme::ThemeColors colors = theme::theme_colors(ctx);
  const float width = FILTER_DROPDOWN_WIDTH;
  // The height is far more than needed so that the body can grow freely; the height really used is
  // claimed from `contents` near the end.
  widgets::Area body = contents.child(Rect::from_size(contents.rect().min, {width, 1e6f}), widgets::Flow::TopDown, 4);
  body.set_clip(contents.clip());

  const platform::Response sort_up = popup_button(body, "\u2191  Sort Ascending", {width, BUTTON_HEIGHT});
  const platform::Response sort_down = popup_button(body, "\u2193  Sort Descending", {width, BUTTON_HEIGHT});
  popup_separator(body);
  popup_heading(body, "Filter");

  // The entries as last edited, else the frame's values; the search text.
  platform::WidgetMemory& memory = ctx.memory();
  // `values` is copied only when no checklist is kept. Later frames ignore it, or the user's
  // unsaved check marks would be lost.
  FilterChecklist* list = memory.find_mut<FilterChecklist>(ids.sel);
  if (!list) {
    FilterChecklist fresh;
    fresh.entries = values;
    memory.set(ids.sel, std::move(fresh));
    list = memory.find_mut<FilterChecklist>(ids.sel);
  }
  std::string& search = memory.get_or<std::string>(ids.search, std::string());

  // The search box.
  const Id search_id = body.id().with("search");
  platform::TextFieldOptions field;
  field.hint = "Search";
  field.family = widgets::ui_family(ctx);
  field.px = theme::current_style(ctx).body.size;
  field.text = colors.text;
  field.background = colors.input_bg;
  field.border = colors.input_border;
  field.focus_border = colors.accent;
  // Focus is requested only on the opening frame; asking each frame would keep the user from
  // moving to another control.
  if (!already_open) ctx.request_focus(search_id);
  (void)platform::text_field(ctx, search_id, body.allocate({width, 24}), search, field);

  // Taken after the text field has run, so that typing filters the list in the same frame.
  const std::string query = filter_query(search);
  const std::vector<std::uint32_t>& matching = matching_entries(*list, query);

  // Select all (of the matching entries).
  bool all = true;
  for (std::uint32_t i : matching) all = all && list->entries[i].checked;
  const bool all_before = all;
  (void)popup_checkbox(body, select_all_label(query), all, width);
  // Writes only when the box was toggled. Otherwise a partly checked list, for which `all` is
  // false, would be unchecked on every frame.
  if (all != all_before)
    for (std::uint32_t i : matching) list->entries[i].checked = all;

  // The value list: only the rows in view are drawn.
  const float total = float(matching.size()) * ROW_HEIGHT;
  const float height = std::min(total, FILTER_LIST_MAX_HEIGHT);
  const Rect view = body.allocate({width, height});
  const float max_scroll = std::max(0.0f, total - height);
  if (height > 0 && ctx.is_pointer_over(view)) list->scroll -= ctx.input().scroll_delta().y;
  if (max_scroll > 0) {
    // With 50 rows (1000 px) in a 200 px view, the thumb is 40 px high, and dragging it by 1 px
    // scrolls 800 / 160 = 5 px. The 16 px minimum keeps it easy to grab in long lists.
    const float thumb_h = std::max(16.0f, height * height / total);
    const Rect track{{view.max.x - SCROLL_BAR_WIDTH, view.min.y}, view.max};
    const platform::Response bar = ctx.interact(track, body.id().with("scroll"), platform::SenseDrag | platform::SenseClick);
    if (bar.dragged && height > thumb_h) list->scroll += bar.drag_delta.y * max_scroll / (height - thumb_h);
    // Follows both wheel and drag, and also pulls the offset back when a narrower search shortens
    // the list. A value that is not finite becomes 0, since it is later converted to a row index.
    list->scroll = std::clamp(std::isfinite(list->scroll) ? list->scroll : 0.0f, 0.0f, max_scroll);
    const float thumb_y = view.min.y + (height - thumb_h) * (list->scroll / max_scroll);
    body.painter().rect_filled(Rect{{track.min.x + 1, thumb_y}, {track.max.x - 1, thumb_y + thumb_h}},
                               bar.hovered || bar.dragged ? colors.text_muted : colors.text_faint,
                               platform::CornerRadii::same(2));
  } else {
    // Everything fits, so an offset left from a longer list or a wheel turn must not shift the
    // rows.
    list->scroll = 0;
  }
  if (height > 0) {
    // At scroll 50 in a 200 px view, first is 2 and last is 13, so rows 2 to 12 are drawn. The
    // outer ones may be cut, which the clip to the view takes care of.
    const std::size_t first = std::size_t(list->scroll / ROW_HEIGHT);
    const std::size_t last = std::min(matching.size(), std::size_t(std::ceil((list->scroll + height) / ROW_HEIGHT)));
    const Rect clip = view.intersect(body.clip());
    const Id rows_id = body.id().with("rows");
    for (std::size_t k = first; k < last; ++k) {
      FilterEntry& entry = list->entries[matching[k]];
      const Rect row = Rect::from_size({view.min.x, view.min.y + float(k) * ROW_HEIGHT - list->scroll},
                                       {width - (max_scroll > 0 ? SCROLL_BAR_WIDTH : 0), ROW_HEIGHT});
      // The id uses the entry's index and not its place in the view, so a row keeps its identity
      // while the list scrolls or the search changes.
      widgets::Area row_area(ctx, rows_id.with(std::uint64_t(matching[k])), row, widgets::Flow::TopDown);
      row_area.set_clip(clip.intersect(row));
      (void)popup_checkbox(row_area, entry.text, entry.checked, row.width());
    }
  }

  // Clear Filter and Apply.
  popup_separator(body);
  widgets::Area buttons = body.child(body.allocate({width, BUTTON_HEIGHT}), widgets::Flow::LeftToRight, 8);
  const float half = (width - 8) / 2;
  const platform::Response clear_button = popup_button(buttons, "Clear Filter", {half, BUTTON_HEIGHT});
  const platform::Response apply_button = popup_button(buttons, "Apply", {half, BUTTON_HEIGHT});
  // Stored for filter_buttons_have_focus, which can then tell whether the focus is on one of these
  // four buttons.
  memory.set(ids.buttons, FilterButtonIds{sort_up.id, sort_down.id, clear_button.id, apply_button.id});
  contents.allocate({width, body.used().height()});

  // Enter with a search typed applies the checked entries among its results, so that it keeps what the
  // search found; an entry the search hides is left out. "Apply" sends every checked entry.
  const bool by_search = !apply_button.clicked && enter_pressed && !query.empty();
  const auto applied = [&](std::size_t i) {
    return list->entries[i].checked && (!by_search || std::binary_search(matching.begin(), matching.end(), std::uint32_t(i)));
  };
  bool any_checked = false;
  for (std::size_t i = 0; i < list->entries.size() && !any_checked; ++i) any_checked = applied(i);
  // Enter does nothing when no entry it would apply is checked, whereas the Apply button acts even
  // with nothing checked.
  const bool apply = apply_button.clicked || (enter_pressed && any_checked);

  if (sort_up.clicked || sort_down.clicked) {
    // As the ribbon's sort buttons: a selection that is part of the list asks first.
    Json params = Json::object();
    params["column"] = core::column_letters(column);
    run_target(app, sort_up.clicked ? "data.sortAscending" : "data.sortDescending", params);
    done = true;
  } else if (clear_button.clicked) {
    send_column_command(app, "data.filterBy", column, true);
    done = true;
  } else if (apply) {
    if (!by_search) {
      send_filter(app, column, list->entries);
    } else {
      // Works on a copy, so the hidden entries keep their marks in the kept checklist. With ax, bx
      // and c all checked and the query "x", c is unchecked in the copy, so the values ax and bx
      // are sent and not a clear.
      std::vector<FilterEntry> found = list->entries;
      for (std::size_t i = 0; i < found.size(); ++i) found[i].checked = applied(i);
      send_filter(app, column, found);
    }
    done = true;
  }
}

}  // namespace quorvel::ui::grid
