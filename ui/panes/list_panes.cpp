// The Watch Window and the Selection pane: lists the engine computes (the watched cells with their
// values, the floating objects of the sheet), asked for again when the workbook record changes.

#include <algorithm>
#include <limits>

#include "core/cell_ref.hpp"
#include "formula/printer.hpp"
#include "model/workbook.hpp"
#include "ui/panes/pane_cache.hpp"
#include "ui/panes/pane_widgets.hpp"
#include "ui/panes/panes.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui::panes {

namespace {

using platform::Anchor;

constexpr float WATCH_ROW = 22, WATCH_REMOVE = 28;

// The parameters of the lists' reads, made once: an empty JSON object allocates.
const Json& list_read_params() {
  static const Json empty = Json::object();
  return empty;
}

// The view points into the row's own string, so it lasts only as long as that JSON value stays
// unchanged. An absent key or a value that is not a string gives an empty view.
std::string_view watch_text(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}

// One row of the watch grid: three texts cut at their column, and the remove button unless a header.
bool watch_row(Area& grid, Id id, std::size_t index, std::string_view cell, std::string_view value, std::string_view formula,
               bool header) {
  Context& ctx = grid.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  // Space is claimed before the visibility test: a row scrolled out of view must still count
  // towards the height, or the list's length would change while scrolling.
  const Rect r = grid.allocate({grid.available_width(), WATCH_ROW});
  if (outside_view(r, grid.clip())) return false;
  // The header is row 0, so the first watched cell, row 1, is the first to be shaded.
  if (index % 2 == 1) grid.painter().rect_filled(r, c.hover_bg);
  // The remove button's width is taken off first, in the header as well, so that the columns line
  // up. A grid 328 wide leaves 300, cut into 90, 90 and 120.
  const float w = std::max(0.0f, r.width() - WATCH_REMOVE);
  const float columns[3] = {w * 0.3f, w * 0.3f, w * 0.4f};
  const std::string_view texts[3] = {cell, value, formula};
  const platform::FamilyId family = widgets::ui_family(ctx, header);
  float x = r.min.x;
  for (int i = 0; i < 3; ++i) {
    const Rect cellr{{x, r.min.y}, {x + columns[i], r.max.y}};
    grid.painter().with_clip(Rect{cellr.min, {cellr.max.x - 4, cellr.max.y}}).text({x + 4, r.center().y}, Anchor::LeftCenter,
                                                                               texts[i], family, 13, c.text);
    if (!texts[i].empty()) ctx.accessible(id.with(index).with(std::uint64_t(i)), "label", texts[i], false, cellr);
    x += columns[i];
  }
  if (header) return false;
  Area last = grid.child(Rect{{r.max.x - WATCH_REMOVE, r.min.y}, r.max}, widgets::Flow::LeftToRight);
  return pane_button(last, id.with("remove").with(index), "\xE2\x9C\x95", WATCH_REMOVE, false, true, 12, WATCH_ROW).clicked;
}

// An element's id when it is a whole number from 0 that fits 32 bits.
std::optional<std::uint32_t> object_id(const Json& element) {
  const auto it = element.find("id");
  if (it == element.end() || !it->is_number_integer()) return std::nullopt;
  // The JSON library stores unsigned and signed integers apart, so each is read in its own type
  // before narrowing: 4294967295 is accepted, 4294967296 and -1 are not, and 3.0 was already
  // turned away above as a floating-point number.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    return v <= std::numeric_limits<std::uint32_t>::max() ? std::optional<std::uint32_t>(std::uint32_t(v)) : std::nullopt;
  }
  const auto v = it->get<std::int64_t>();
  return v >= 0 && v <= std::int64_t(std::numeric_limits<std::uint32_t>::max()) ? std::optional<std::uint32_t>(std::uint32_t(v))
                                                                               : std::nullopt;
}

}  // namespace

// Order matters: a click on Add Watch runs its command before the cache key is built, so if the
// command changes the record, the list is asked for again in the same frame.
void watch_pane(UiApp& app, Area& area) {
  Context& ctx = area.ctx();
  const Id id = Id::fixed("watch_grid");
  if (pane_button(area, id.with("add"), "Add Watch (active cell)").clicked) {
    const engine::OpenWorkbook* book = app.engine.active_book();
    if (book && book->model && book->model->active_sheet < book->model->sheets.size()) {
      std::string text = formula::quote_sheet_name(book->model->sheets[book->model->active_sheet]->name);
      text += '!';
      text += core::cell_ref_to_a1(book->active_cell);
      (void)run_engine_command(app, "formulas.watchWindow", Json{{"add", std::move(text)}});
    }
  }
  PaneCache& cache = pane_cache(ctx, id.with("cache"));
  (void)refresh_pane_cache(app, cache, pane_cache_key(app, false), "formulas.watchWindow", list_read_params());
  Area grid = area.child(Rect{{area.rect().min.x, area.used().max.y + 6}, area.rect().max}, widgets::Flow::TopDown);
  (void)watch_row(grid, id, 0, "Cell", "Value", "Formula", true);
  // Without a usable answer only the header shows, but its height is still claimed so that
  // whatever follows lands below it.
  if (!cache.ok || !cache.result.is_array()) {
    area.allocate({grid.used().width(), grid.used().height() + 6});
    return;
  }
  std::size_t i = 0;
  // The command waits until the loop over `cache.result` is done. The cell is copied into a string
  // because its view points into that result.
  std::optional<std::string> remove;
  for (const Json& w : cache.result) {
    ++i;
    const std::string_view cell = watch_text(w, "cell");
    if (watch_row(grid, id, i, cell, watch_text(w, "value"), watch_text(w, "formula"), false)) remove = std::string(cell);
  }
  area.allocate({grid.used().width(), grid.used().height() + 6});
  if (remove) (void)run_engine_command(app, "formulas.watchWindow", Json{{"remove", std::move(*remove)}});
}

void selection_pane(UiApp& app, Area& area) {
  Context& ctx = area.ctx();
  const Id id = Id::fixed("selection_pane");
  PaneCache& cache = pane_cache(ctx, id.with("cache"));
  (void)refresh_pane_cache(app, cache, pane_cache_key(app, false), "arrange.selectionPane", list_read_params());
  if (!cache.ok || !cache.result.is_array() || cache.result.empty()) {
    pane_message(area, "There are no shapes, pictures or charts on this sheet.");
    return;
  }
  // The button pressed is noted here and its command run after the loop, so none runs while `rows`
  // is being read and at most one goes out per call.
  struct Click {
    std::string_view command;
    std::string kind;
    std::uint32_t id = 0;
  };
  std::optional<Click> click;
  const Json& rows = cache.result;
  // Runs from the last element to the first; testing before the decrement keeps the unsigned index
  // from wrapping. Three objects give n = 2, 1, 0.
  for (std::size_t n = rows.size(); n-- > 0;) {
    const Json& e = rows[n];
    const Rect row_rect = area.allocate({area.available_width(), widgets::CONTROL_HEIGHT});
    if (outside_view(row_rect, area.clip())) continue;
    const std::string_view kind = watch_text(e, "kind");
    const std::optional<std::uint32_t> oid = object_id(e);
    // A row whose id is not a whole number from 0 names no object: its buttons stay dimmed.
    const bool usable = oid.has_value();
    // 0 is itself a possible id, so `usable` and not this value tells whether the row names an
    // object.
    const std::uint32_t object = oid.value_or(0);
    Area row = area.child(row_rect, widgets::Flow::RightToLeft, 2);
    row.centre_cross = true;
    const Id rid = id.with(n);
    struct Small {
      std::string_view caption, tooltip, command;
    };
    // The row fills from the right, so Delete sits at the edge, with Send Backward and then Bring
    // Forward to its left.
    static constexpr Small SMALL[] = {{"\xE2\x9C\x95", "Delete", "object.delete"},
                                      {"\xE2\x96\xBC", "Send Backward", "arrange.sendBackward"},
                                      {"\xE2\x96\xB2", "Bring Forward", "arrange.bringForward"}};
    for (const Small& s : SMALL) {
      const Response r = pane_button(row, rid.with(s.command), s.caption, 26, false, usable, 12);
      ctx.tooltip(r, s.tooltip);
      if (r.clicked) click = Click{s.command, std::string(kind), object};
    }
    const bool selected = usable && app.selected_object && app.selected_object->id == object;
    // Taken after the three buttons, so the name gets the width they leave, less 2, and at least
    // 20.
    const float name_w = std::max(20.0f, row.available_width() - 2);
    Area name_area = row.child(Rect::from_size({row_rect.min.x, row_rect.min.y}, {name_w, row_rect.height()}), widgets::Flow::LeftToRight);
    if (pane_button(name_area, rid.with("name"), watch_text(e, "name"), name_w, selected, usable).clicked)
      app.selected_object = UiApp::SelectedObject{std::string(kind), object};
  }
  if (click) invoke_command(app, click->command, Json{{"kind", click->kind}, {"id", click->id}});
}

}  // namespace quorvel::ui::panes
