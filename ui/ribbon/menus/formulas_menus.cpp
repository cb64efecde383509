// The Formulas tab's drop-downs: a category's worksheet functions and the defined names Use in
// Formula offers; and the rows of the Watch Window's grid. The function lists are worked out again
// only when the workbook, the language or the category changes.

#include "ui/ribbon/menus/menus.hpp"

#include <algorithm>

#include "model/workbook.hpp"
#include "ui/function_texts.hpp"
#include "ui/formula_locale.hpp"
#include "ui/platform/context.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

namespace {

using platform::Id;
using platform::Rect;
using widgets::Area;

// Returns a view into the row's own string, so it must not outlive the row. A row that is not an
// object, a missing key or a value that is not a string all give an empty view.
std::string_view formula_menu_text(const Json& row, const char* key) {
  if (!row.is_object()) return {};
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}

// The English name is what the insert command receives, the label is what the user reads, and an
// empty tooltip means none is shown.
struct CategoryEntry {
  std::string english, label, tooltip;
};
// The entries are valid only for the book, version, book count and language stored beside them.
// The filled flag is needed because a fresh cache otherwise looks the same as a valid one for
// English with no workbook open, where the numbers are all 0.
struct CategoryCache {
  bool filled = false;
  std::uint64_t book = 0, version = 0;
  std::size_t books = 0;
  Language language = Language::English;
  std::vector<CategoryEntry> entries;
};

const std::vector<CategoryEntry>& category_entries(UiApp& app, platform::Context& ctx, std::string_view category) {
  // The category is part of the id, so each category keeps its own cache and opening one does not
  // throw away another's list.
  CategoryCache& cache = ctx.memory().get_or<CategoryCache>(Id::fixed("quorvel.menu.functions").with(category), {});
  const engine::OpenWorkbook* book = app.engine.active_book();
  const std::uint64_t id = book ? book->id : 0, version = book ? book->history_version : 0;
  const Language language = app.ui_state.language;
  if (cache.filled && cache.book == id && cache.version == version && cache.books == app.engine.books.size() &&
      cache.language == language)
    return cache.entries;
  // Stores the new key and empties the list in one step; the loop below then appends to a clean
  // vector.
  cache = CategoryCache{true, id, version, app.engine.books.size(), language, {}};
  const bool spanish = language == Language::Spanish;
  const model::Workbook* wb = book ? book->model.get() : nullptr;
  for (const Json& row : function_catalogue_rows()) {
    if (!row.is_object()) continue;
    const auto cat = row.find("category");
    const auto name = row.find("name");
    // The end() checks come before the dereferences, and the order of this condition keeps it so.
    // Rows of another category or with malformed fields are skipped.
    if (cat == row.end() || !cat->is_string() || *cat != category || name == row.end() || !name->is_string()) continue;
    CategoryEntry e;
    e.english = name->get<std::string>();
    e.label = e.english;
    if (wb) {
      std::string local = localize_function_name(spanish, e.english);
      // The translated name becomes the label only if no defined name or table in the workbook
      // already uses it; on a clash the English name stays. Since names and tables can change by
      // editing, the cache has to follow the workbook's version.
      if (!model::find_defined_name(wb->names, local, wb->active_sheet) && !model::find_table(*wb, local)) e.label = std::move(local);
    }
    e.tooltip = localized_function_description(e.english, spanish).value_or("");
    cache.entries.push_back(std::move(e));
  }
  return cache.entries;
}

}  // namespace

void function_category_list(std::string_view category, UiApp& app, Area& area) {
  platform::Context& ctx = area.ctx();
  const std::vector<CategoryEntry>& entries = category_entries(app, ctx, category);
  widgets::scroll_rows(area, area.id().with("functions"), std::max(widgets::MENU_MIN_WIDTH, area.available_width()), 420,
                       entries.size(), widgets::MENU_ROW_HEIGHT, [&](Area& list, std::size_t i, Rect r) {
                         Area cell = list.child(r, widgets::Flow::TopDown);
                         const platform::Response b = widgets::menu_button(cell, entries[i].label);
                         if (!entries[i].tooltip.empty()) ctx.tooltip(b, entries[i].tooltip);
                         if (!b.clicked) return;
                         // Sends the English name whatever the label says, so the command does not
                         // depend on the language.
                         invoke_command(app, "formulas.insertFunction", Json{{"name", entries[i].english}});
                         widgets::request_menu_close(ctx);
                       });
}

void function_category_menu(std::string_view category, UiApp& app, Area& area) { function_category_list(category, app, area); }

void use_in_formula_menu(UiApp& app, Area& area) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return;
  for (const model::DefinedName& name : book->model->names) {
    // The names the solver keeps its models in stay out of the user's lists.
    if (name.hidden) continue;
    if (!widgets::menu_button(area, name.name).clicked) continue;
    // With a cell editor open the name goes at the end of its text: "=A1+" and Rate give
    // "=A1+Rate". With none open a new formula starts, "=Rate".
    std::string text = app.cell_editor ? app.cell_editor->text : std::string("=");
    text += name.name;
    begin_cell_edit(app, std::move(text));
    // Leaves the loop once editing has begun, so the names after the clicked one are not drawn in
    // this frame.
    return;
  }
}

void watch_window_rows(const Json& watches, UiApp& app, Area& area) {
  constexpr float columns[] = {90, 110, 160, 28};
  // Lays out both the header and the watch rows so that their columns line up. The header returns
  // nullopt because it has no remove button; a watch row returns that button's response.
  auto row_of = [&](std::size_t index, std::array<std::string_view, 3> cells, bool header) -> std::optional<platform::Response> {
    const Rect r = area.allocate({columns[0] + columns[1] + columns[2] + columns[3], 22});
    // The header is index 0 and watches count from 1, so the first, third and fifth watches are
    // shaded. The same index goes into the remove button's id, which keeps the buttons distinct.
    if (index % 2 == 1) area.painter().rect_filled(r, theme::theme_colors(area.ctx()).hover_bg);
    Area row = area.child(r, widgets::Flow::LeftToRight, 0);
    for (std::size_t c = 0; c < 3; ++c) {
      Area cell = row.child(row.allocate({columns[c], 22}), widgets::Flow::TopDown, 0);
      widgets::form_label(cell, cells[c], header);
    }
    Area last = row.child(row.allocate({columns[3], 22}), widgets::Flow::TopDown, 0);
    if (header) {
      widgets::form_label(last, "", true);
      return std::nullopt;
    }
    return widgets::push_button(last, area.id().with("remove").with(index), widgets::tr(last.ctx(), "\xE2\x9C\x95"));
  };
  (void)row_of(0, {"Cell", "Value", "Formula"}, true);
  if (!watches.is_array()) return;
  std::size_t i = 0;
  for (const Json& w : watches) {
    ++i;
    const std::string_view cell = formula_menu_text(w, "cell");
    const std::optional<platform::Response> remove =
        row_of(i, {cell, formula_menu_text(w, "value"), formula_menu_text(w, "formula")}, false);
    // The watch is named by its cell text, for example {"remove": "A1"}, not by its position in
    // the grid.
    if (remove && remove->clicked) (void)run_engine_command(app, "formulas.watchWindow", Json{{"remove", cell}});
  }
}

}  // namespace quorvel::ui::menus
