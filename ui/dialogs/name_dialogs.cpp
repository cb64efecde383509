// The dialogs of defined names and functions: Name Manager, New Name (Edit Name) and Insert Function
// ("Formula Builder"). The Name Manager's list and the function matches are worked out again only
// when the workbook, the language or the search text changes.

#include "ui/dialogs/dialog_lists.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "formula/printer.hpp"
#include "model/workbook.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/function_texts.hpp"
#include "ui/formula_locale.hpp"
#include "ui/platform/context.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui {

namespace {

using platform::Id;
using platform::Rect;
using widgets::Area;

std::string_view names_view_of(const Json& row, const char* key) {
  if (!row.is_object()) return {};
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}
std::string names_text_of(const Json& row, const char* key) { return std::string(names_view_of(row, key)); }

// A value as JSON text (a text in its quotes), cut to its first 30 characters; empty when absent.
std::string name_value_text(const Json& row) {
  std::string v;
  if (row.is_object())
    if (const auto it = row.find("value"); it != row.end()) v = it->dump();
  std::size_t chars = 0, at = 0;
  while (at < v.size() && chars < 30) {
    ++chars;
    ++at;
    while (at < v.size() && (static_cast<unsigned char>(v[at]) & 0xC0) == 0x80) ++at;
  }
  v.resize(at);
  return v;
}

std::string absolute_cell(core::CellRef c) {
  return "$" + core::column_letters(c.col) + "$" + std::to_string(c.row + 1);
}

// What the open workbook window is now: its id, its history and how many windows there are.
struct NamesRevision {
  std::uint64_t book = 0, version = 0;
  std::size_t books = 0;
  Language language = Language::English;
  friend bool operator==(const NamesRevision&, const NamesRevision&) = default;
};
NamesRevision names_revision(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  return {book ? book->id : 0, book ? book->history_version : 0, app.engine.books.size(), app.ui_state.language};
}

// [SECTION] New Name

std::optional<DialogState> build_define_name(UiApp& app, const Json& args, const DialogPreamble&) {
  const Json old_name = dialog_arg(args, "oldName");
  Json values = Json::object();
  values["scope"] = "Workbook";
  const std::optional<std::string> refers = selection_reference_text(app);
  values["refersTo"] = refers ? Json(*refers) : Json(nullptr);
  for (const char* key : {"name", "scope", "comment", "refersTo", "oldName", "oldScope"})
    if (const Json v = dialog_arg(args, key); v.is_string()) values[key] = v;
  return new_form_dialog_state("defineName", old_name.is_string() ? "Edit Name" : "New Name", "formulas.defineName",
                               {FormField::text("name", "Name:"), FormField::text("scope", "Scope (Workbook or sheet name):"),
                                FormField::text("comment", "Comment:"), FormField::text("refersTo", "Refers to:")},
                               std::move(values));
}

// [SECTION] Name Manager

struct NameListCache {
  bool filled = false;
  NamesRevision revision;
  Json names;  // an array once filled (null until then: making the slot's first value allocates nothing)
  std::vector<std::string> values;  // each entry's value as JSON text, cut to 30 characters
};

const NameListCache& name_list(UiApp& app, platform::Context& ctx, Id id) {
  NameListCache& cache = ctx.memory().get_or<NameListCache>(id, {});
  const NamesRevision now = names_revision(app);
  if (cache.filled && cache.revision == now) return cache;
  cache.filled = true;
  cache.revision = now;
  Outcome listed = run_engine_command(app, "formulas.nameManager", Json::object());
  cache.names = listed && listed.value().is_array() ? std::move(listed.value()) : Json::array();
  // The history moves with a command; a listing is no change of the workbook.
  cache.revision = names_revision(app);
  cache.values.clear();
  for (const Json& row : cache.names) cache.values.push_back(name_value_text(row));
  return cache;
}

constexpr float NAME_COLUMNS[] = {130, 130, 150, 90};

void name_grid_row(Area& list, Rect r, std::size_t index, std::array<std::string_view, 4> cells, bool header,
                   std::size_t* selected) {
  platform::Context& ctx = list.ctx();
  if (index % 2 == 1) list.painter().rect_filled(r, theme::theme_colors(ctx).hover_bg);
  Area row = list.child(r, widgets::Flow::LeftToRight, 0);
  for (std::size_t c = 0; c < 4; ++c) {
    const Rect cell = row.allocate({NAME_COLUMNS[c], r.height()});
    Area inner = row.child(cell, widgets::Flow::TopDown, 0);
    if (c == 0 && !header && selected) {
      if (widgets::selectable(inner, list.id().with("name").with(index), cells[0], index - 1 == *selected, {NAME_COLUMNS[0] - 4, 20}))
        *selected = index - 1;
    } else {
      widgets::form_label(inner, cells[c], header);
    }
  }
}

}  // namespace

void name_manager_list(Area& area, const Json& names, std::span<const std::string> values, std::size_t& selected) {
  const float width = NAME_COLUMNS[0] + NAME_COLUMNS[1] + NAME_COLUMNS[2] + NAME_COLUMNS[3];
  const Rect head = area.allocate({width, 22});
  name_grid_row(area, head, 0, {"Name", "Value", "Refers To", "Scope"}, true, nullptr);
  const std::size_t count = names.is_array() ? names.size() : 0;
  if (count == 0) {
    const Rect empty = area.allocate({width, 22});
    Area row = area.child(empty, widgets::Flow::TopDown, 0);
    widgets::wrapped_label(row, "No names defined", widgets::LABEL_PX, true);
    return;
  }
  widgets::scroll_rows(area, area.id().with("names"), width, 260 - 22, count, 22, [&](Area& list, std::size_t i, Rect r) {
    const Json& row = names[i];
    const std::string_view value = i < values.size() ? std::string_view(values[i]) : std::string_view();
    name_grid_row(list, r, i + 1, {names_view_of(row, "name"), value, names_view_of(row, "refersTo"), names_view_of(row, "scope")},
                  false, &selected);
  });
}

namespace {

void draw_name_manager(DialogBody& body) {
  Area& area = body.area;
  platform::Context& ctx = area.ctx();
  DialogState& state = body.state;
  const NameListCache& cache = name_list(body.app, ctx, area.id().with("list"));
  const Json* entry = state.selected < cache.names.size() ? &cache.names[state.selected] : nullptr;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    if (widgets::push_button(row, row.id().with("new"), widgets::tr(row.ctx(), "New\xE2\x80\xA6")).clicked) {
      open_dialog(body.app, "defineName", Json::object());
      return;
    }
    const widgets::ButtonLook look = entry ? widgets::ButtonLook::Plain : widgets::ButtonLook::Disabled;
    if (widgets::push_button(row, row.id().with("edit"), widgets::tr(row.ctx(), "Edit\xE2\x80\xA6"), look).clicked && entry) {
      const std::string name = names_text_of(*entry, "name"), scope = names_text_of(*entry, "scope");
      open_dialog(body.app, "defineName",
                  Json{{"name", name}, {"scope", scope}, {"comment", names_text_of(*entry, "comment")},
                       {"refersTo", names_text_of(*entry, "refersTo")}, {"oldName", name}, {"oldScope", scope}});
      return;
    }
    if (widgets::push_button(row, row.id().with("delete"), widgets::tr(row.ctx(), "Delete"), look).clicked && entry)
      invoke_command(body.app, "formulas.deleteName",
                     Json{{"name", names_text_of(*entry, "name")}, {"scope", names_text_of(*entry, "scope")}});
  });
  area.space(4);
  // The list of this frame's start: a deletion shows from the next frame.
  name_manager_list(area, cache.names, cache.values, state.selected);
  area.space(8);
  close_button(body);
}

// [SECTION] Insert Function

struct FunctionMatchCache {
  bool filled = false;
  std::string query;
  bool spanish = false;
  std::vector<std::size_t> rows;     // catalogue positions
  std::vector<std::string> labels;  // "NAME               Category"
  // The help of the selected match, kept with the position it was read for.
  std::size_t help_for = SIZE_MAX;
  std::string signature, description;
};

FunctionMatchCache& function_match_list(platform::Context& ctx, Id id, const std::string& query, bool spanish) {
  FunctionMatchCache& cache = ctx.memory().get_or<FunctionMatchCache>(id, {});
  if (cache.filled && cache.query == query && cache.spanish == spanish) return cache;
  cache.filled = true;
  cache.help_for = SIZE_MAX;
  cache.query = query;
  cache.spanish = spanish;
  cache.rows.clear();
  cache.labels.clear();
  const std::string lowered = core::ascii_lower(query);
  const Json& catalogue = function_catalogue_rows();
  for (std::size_t i = 0; i < catalogue.size() && cache.rows.size() < MAX_FUNCTION_MATCHES; ++i) {
    const Json& row = catalogue[i];
    if (!function_matches(row, lowered, spanish)) continue;
    std::string label = localize_function_name(spanish, names_text_of(row, "name"));
    if (label.size() < 18) label.append(18 - label.size(), ' ');
    label += ' ';
    label += names_text_of(row, "category");
    cache.rows.push_back(i);
    cache.labels.push_back(std::move(label));
  }
  return cache;
}

// The name OK inserts: the localized one, unless a defined name or table of the workbook has it.
std::string inserted_function_name(const UiApp& app, const std::string& english, bool spanish) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return english;
  const std::string local = localize_function_name(spanish, english);
  const model::Workbook& wb = *book->model;
  if (model::find_defined_name(wb.names, local, wb.active_sheet) || model::find_table(wb, local)) return english;
  return local;
}

void draw_insert_function(DialogBody& body) {
  Area& area = body.area;
  platform::Context& ctx = area.ctx();
  DialogState& state = body.state;
  const bool spanish = body.app.ui_state.language == Language::Spanish;
  widgets::form_label(area, widgets::tr(area.ctx(), "Search:"));
  const Id field = area.id().with("query");
  std::string& buffer = ctx.memory().get_or<std::string>(field.with("buffer"), {});
  if (buffer != state.query) buffer = state.query;
  if (widgets::text_box(area, field, buffer, 300, 1, "e.g. lookup, average, date").changed) state.query = buffer;
  // The search takes the keys as the window appears, even from a ribbon button that kept the focus
  // (opened by its key tip), and whenever nothing else has them.
  const std::uint64_t* drawn = ctx.memory().find<std::uint64_t>(area.id().with("last_frame"));
  const bool appears = !drawn || *drawn + 1 < ctx.frame_number();
  if ((appears || !ctx.focused()) && !body.app.message_box) ctx.request_focus(field);

  FunctionMatchCache& matches = function_match_list(ctx, area.id().with("matches"), state.query, spanish);
  const std::size_t count = matches.rows.size();
  // Down and Up choose the function below or above, from the search box as from the list; in the
  // list the keyboard goes with the choice. The row that had it is known once the list is drawn.
  const Id rows_memory = area.id().with("function_rows");
  const std::optional<Id> rows_id = ctx.memory().get<Id>(rows_memory);
  const bool in_search = ctx.has_focus(field);
  bool in_list = false;
  if (rows_id && count > 0)
    for (std::size_t i = 0; i < count && !in_list; ++i) in_list = ctx.has_focus(rows_id->with(i));
  if ((in_search || in_list) && count > 0) {
    platform::InputQueue& in = ctx.input();
    std::size_t to = std::min(state.selected, count - 1);
    const bool down = in.consume_key(platform::Key::ArrowDown), up = !down && in.consume_key(platform::Key::ArrowUp);
    if (down) to = state.selected >= count ? 0 : std::min(state.selected + 1, count - 1);
    if (up) to = state.selected >= count || state.selected == 0 ? 0 : state.selected - 1;
    if (down || up) {
      state.selected = to;
      if (in_list) ctx.request_focus(rows_id->with(to));
    }
  }
  widgets::scroll_rows(area, area.id().with("functions"), std::max(480.0f, area.available_width()), 260, count, 22,
                       [&](Area& list, std::size_t i, Rect r) {
                         (void)ctx.memory().remember_changed(rows_memory, list.id());
                         Area cell = list.child(r, widgets::Flow::TopDown);
                         const platform::Response pick =
                             widgets::selectable_response(cell, list.id().with(i), matches.labels[i], i == state.selected, {480, 20});
                         if (pick.clicked || pick.double_clicked) state.selected = i;
                         if (pick.double_clicked) body.ok = true;
                       },
                       state.selected);
  const Json& catalogue = function_catalogue_rows();
  const Json* chosen = state.selected < count ? &catalogue[matches.rows[state.selected]] : nullptr;
  if (chosen) {
    widgets::separator(area);
    if (matches.help_for != matches.rows[state.selected]) {
      matches.help_for = matches.rows[state.selected];
      const std::string_view name = names_view_of(*chosen, "name");
      matches.signature = localized_function_signature(name, spanish).value_or("");
      matches.description = localized_function_description(name, spanish).value_or("");
    }
    // A long signature wraps inside the window rather than running past its edge.
    widgets::wrapped_label(area, matches.signature, widgets::LABEL_PX, false, 0, true);
    widgets::wrapped_label(area, matches.description);
  }
  bool keep = true;
  {
    // Cancel closes without inserting: the window's own keep is left to the common row's OK.
    bool cancel_keep = true;
    DialogBody row{body.app, state, area, body.width, body.ok, cancel_keep};
    ok_cancel_row(row);
    keep = cancel_keep;
  }
  if (body.ok && chosen && chosen->is_object() && chosen->contains("name") && (*chosen)["name"].is_string()) {
    const std::string name = inserted_function_name(body.app, (*chosen)["name"].get<std::string>(), spanish);
    const std::optional<CellEditor>& editor = body.app.cell_editor;
    std::string text = editor && editor->text.starts_with("=") ? editor->text : std::string("=");
    text += name;
    text += '(';
    begin_cell_edit(body.app, std::move(text));
  }
  if (!keep) body.ok = true;
}

}  // namespace

std::optional<std::string> selection_reference_text(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return std::nullopt;
  const core::RangeRef range = book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
  std::string out = "=" + formula::quote_sheet_name(book->model->sheets[book->model->active_sheet]->name) + "!" + absolute_cell(range.start);
  if (range.end != range.start) out += ":" + absolute_cell(range.end);
  return out;
}

bool function_matches(const Json& row, std::string_view lowered_query, bool spanish) {
  if (lowered_query.empty()) return true;
  if (!row.is_object()) return false;
  if (const auto it = row.find("name"); it != row.end() && it->is_string())
    if (core::ascii_lower(localize_function_name(spanish, it->get_ref<const std::string&>())).find(lowered_query) != std::string::npos)
      return true;
  if (const auto it = row.find("description"); it != row.end() && it->is_string())
    return core::ascii_lower(it->get_ref<const std::string&>()).find(lowered_query) != std::string::npos;
  return false;
}

// A name scoped to the workbook goes without a scope (the command's default).
void define_name_params(Json& params) {
  for (const char* key : {"scope", "oldScope"})
    if (const auto it = params.find(key); it != params.end() && *it == "Workbook") params.erase(it);
}

// Rows: name, title, open, build, draw, OK command, the host's steps.
std::vector<DialogRow> name_dialogs() {
  return {
      {"defineName", "New Name", nullptr, build_define_name, nullptr, "formulas.defineName", {.params = define_name_params}},
      {"nameManager", "Name Manager", nullptr, nullptr, draw_name_manager, {}, {.width = 520}},
      {"insertFunction", "Formula Builder", nullptr, nullptr, draw_insert_function, {}, {.width = 520}},
  };
}

}  // namespace quorvel::ui
