// The dialogs of editing: find, go to, paste, fill series, spelling and the command search.

#include "ui/dialogs/dialog_rows.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/catalogue.hpp"
#include "ui/dialogs/data_dialogs.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/dialogs/dialog_host.hpp"
#include "ui/platform/context.hpp"
#include "ui/platform/text_field.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui {

namespace {

using platform::Id;
using widgets::Area;
using widgets::Context;
using widgets::Rect;

// A check box never touched has no slot yet, so an absent, unset or non-flag value reads as off.
bool flag(const DialogState& state, std::string_view key) { return state.values.flag(key).value_or(false); }
// A text field bound to a string value, with its buffer in the widget memory; true when edited.
platform::TextFieldResponse string_field(DialogBody& body, std::string_view key, float width, std::string_view hint = {}) {
  // The state is the source of truth and the buffer is only what the box edits. Each frame the
  // buffer is brought in line with the slot before the box is drawn, then an edit is written back.
  // So a value set elsewhere, such as a name clicked in the Go To list, shows in the box without
  // the box knowing of it.
  Context& ctx = body.area.ctx();
  const Id id = body.area.id().with("field").with(key);
  std::string& buffer = ctx.memory().get_or<std::string>(id.with("buffer"), {});
  if (body.state.values.kind(key) == DialogValues::Kind::Text) {
    if (const std::string_view v = body.state.values.text(key); buffer != v) buffer.assign(v);
  } else {
    // A slot that is absent or holds no text shows as an empty box, which also drops text left in
    // the widget memory from earlier.
    buffer.clear();
  }
  const platform::TextFieldResponse r = widgets::text_box(body.area, id, buffer, width, 1, hint);
  if (r.changed) (void)body.state.values.set_text(key, buffer);
  return r;
}
// Gives the field the keyboard when nothing in the window has it.
void focus_when_free(DialogBody& body, std::string_view key) {
  // The id must be built exactly as string_field builds it (area id, then "field", then the key),
  // or the focus goes to an id no widget owns. While a message box is up the focus is left alone,
  // so the dialog does not pull the keyboard away from it.
  Context& ctx = body.area.ctx();
  if (!ctx.focused() && !body.app.message_box) ctx.request_focus(body.area.id().with("field").with(key));
}
// Enter pressed anywhere in the frame (taken by a field or not), taken here.
bool enter_in_frame(DialogBody& body) {
  // With a message box open, Enter is left in the queue and does not also act on the dialog
  // beneath it.
  if (body.app.message_box) return false;
  platform::InputQueue& in = body.area.ctx().input();
  // Taken events are not skipped here, so Enter pressed inside a text box still counts. Only a
  // press matches, not the release, and only the first one in the frame is consumed.
  for (std::size_t i = 0; i < in.size(); ++i)
    if (in[i].kind == platform::EventKind::Key && in[i].pressed && in[i].key == platform::Key::Enter) {
      in.consume(i);
      return true;
    }
  return false;
}

// [SECTION] Go To and Go To Special

std::optional<DialogState> build_go_to(UiApp&, const Json&, const DialogPreamble&) {
  return new_dialog_state("goTo", "Go To", Json{{"reference", ""}});
}

// The workbook's names a user sees (hidden ones left out), in stored order.
std::size_t visible_name_count(const model::NameList& names) {
  // This count and visible_name must skip the same names, since the list asks visible_name for the
  // rows 0 to count - 1.
  std::size_t n = 0;
  for (const model::DefinedName& d : names) n += d.hidden ? 0 : 1;
  return n;
}
const model::DefinedName* visible_name(const model::NameList& names, std::size_t at) {
  // The countdown runs only for visible names, because the && stops at a hidden one before at-- is
  // reached. With A hidden, then B and C, at = 1 passes A untouched, drops to 0 on B and returns
  // C. An index past the last visible name gives null.
  for (const model::DefinedName& d : names)
    if (!d.hidden && at-- == 0) return &d;
  return nullptr;
}

// The names list is drawn before the text field, so a clicked name is already in "reference" when
// string_field syncs its buffer, and it shows in the same frame. Without an active workbook the
// list is left out and a reference can still be typed.
void draw_go_to(DialogBody& body) {
  Area& area = body.area;
  DialogState& state = body.state;
  AccessKeys keys(body);
  if (const engine::OpenWorkbook* book = body.app.engine.active_book()) {
    const model::NameList& names = *book->model->names;
    const std::size_t count = visible_name_count(names);
    widgets::scroll_rows(area, area.id().with("names"), area.rect().width(), 260, count, 22,
                         [&](Area& list, std::size_t i, Rect row) {
                           const model::DefinedName* name = visible_name(names, i);
                           if (!name) return;
                           Area cell = list.child(row, widgets::Flow::TopDown);
                           if (widgets::selectable(cell, list.id().with(i), name->name, false, {row.width(), row.height()}))
                             (void)state.values.set_text("reference", name->name);
                         });
  }
  widgets::control_row(area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
    widgets::form_label(row, widgets::tr(row.ctx(), "Reference:"));
    // The field starts 8 units right of whatever the label used, so a longer translated label
    // pushes it along instead of running under it.
    Area field = row.child({{row.used().max.x + 8, row.rect().min.y}, row.rect().max}, widgets::Flow::LeftToRight);
    DialogBody inner{body.app, state, field, body.width, body.ok, body.keep};
    string_field(inner, "reference", 240);
    focus_when_free(inner, "reference");
    // This is the same id string_field used, built from the child area rather than the window
    // body, so the label's access key lands on the box itself.
    const Id id = field.id().with("field").with("reference");
    keys.focuses("Reference:", id, id);
  });
  // Special replaces this dialog: the other one is opened, this one is not kept, and the early
  // return skips the OK handling, so edit.goTo cannot run in the same frame.
  if (keys.push_button(area, area.id().with("special"), "Special\xE2\x80\xA6")) {
    open_dialog(body.app, "goToSpecial", Json::object());
    body.keep = false;
    return;
  }
  ok_cancel_row(body);
  if (!body.ok) return;
  Json params = Json::object();
  params["reference"] = std::string(state.values.text("reference"));
  const Outcome r = execute_command(body.app, "edit.goTo", std::move(params));
  body.app.reveal_active_cell = true;
  if (!r) {
    // The reference is refused: the box says why and the dialog stays for another try.
    show_error_box(body.app, state.title, r.error());
    body.ok = false;
  }
}

std::optional<DialogState> build_go_to_special(UiApp&, const Json&, const DialogPreamble&) {
  // In each pair the first string is the stored value and the second the label, so the default has
  // to be "blanks", not "Blanks".
  return new_form_dialog_state("goToSpecial", "Go To Special", "edit.goToSpecial",
                               {FormField::choice("kind", "Select",
                                                  {{"blanks", "Blanks"},
                                                   {"constants", "Constants"},
                                                   {"formulas", "Formulas"},
                                                   {"notes", "Notes"},
                                                   {"errors", "Errors"},
                                                   {"numbers", "Numbers"},
                                                   {"text", "Text"},
                                                   {"currentRegion", "Current region"},
                                                   {"lastCell", "Last cell"},
                                                   {"visible", "Visible cells only"},
                                                   {"conditionalFormats", "Conditional formats"},
                                                   {"dataValidation", "Data validation"}})},
                               Json{{"kind", "blanks"}});
}

// [SECTION] Find and Replace

std::optional<DialogState> build_find(UiApp&, const Json& args, const DialogPreamble&) {
  DialogState s = new_dialog_state("find", "Find and Replace", Json{{"what", ""}, {"with", ""}, {"within", "sheet"}});
  using K = DialogValues::FieldKind;
  // Declaring the keys fixes their kinds, so a later write of another kind is refused. The two
  // flags get no starting value and read as off through flag().
  declare_dialog_values(s, {{"what", K::Text}, {"with", K::Text}, {"within", K::Text}, {"matchCase", K::Flag}, {"wholeCell", K::Flag}});
  // These two strings are the page names that draw_find compares against and that FIND_TABS lists,
  // so all three places have to change together.
  s.tab = dialog_arg(args, "replace") == true ? "Replace" : "Find";
  return s;
}

// The rows of the last Find All, laid out once when it ran.
struct FindRows {
  // The two lists run in step: row i of texts is drawn and targets[i] says where a click on it
  // goes.
  std::vector<std::string> texts;
  std::vector<std::pair<Json, Json>> targets;  // (sheet, cell) of each row
  // Room for the longest count: 20 digits of a 64-bit size, 14 characters of " cell(s) found" and
  // the closing zero make 35.
  char count[48] = {};
};
// A fixed id, not one under the window's ids, so keep_find_result and draw_find reach the same
// entry whatever area they draw in.
Id find_rows_id() { return Id::fixed("quorvel.dialog.find.rows"); }

// Turns the result of a Find All into ready rows once, so that drawing does no JSON lookups per
// row. The raw result is kept in the state as well, because draw_find shows the rows only while
// state.list holds a results array.
void keep_find_result(DialogBody& body, Json result) {
  FindRows& rows = body.area.ctx().memory().get_or<FindRows>(find_rows_id(), {});
  rows.texts.clear();
  rows.targets.clear();
  const Json* results = result.is_object() && result.contains("results") ? &result["results"] : nullptr;
  if (results && results->is_array()) {
    for (const Json& e : *results) {
      // A missing or non-string member becomes an empty string, and an entry that is no object
      // still yields a row. Every entry therefore adds one text and one target, which keeps the
      // two lists in step.
      auto part = [&](const char* key) -> std::string {
        if (!e.is_object()) return {};
        const auto it = e.find(key);
        return it != e.end() && it->is_string() ? it->get<std::string>() : std::string();
      };
      rows.texts.push_back(part("sheet") + "  " + part("cell") + "  " + part("value"));
      const Json sheet = e.is_object() ? e.value("sheet", Json(nullptr)) : Json(nullptr);
      const Json cell = e.is_object() ? e.value("cell", Json(nullptr)) : Json(nullptr);
      rows.targets.emplace_back(sheet, cell);
    }
    std::snprintf(rows.count, sizeof rows.count, "%zu cell(s) found", results->size());
  }
  // Moved last, because results and the entries read above point into this value.
  body.state.list = std::move(result);
}

void draw_find(DialogBody& body) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  DialogState& state = body.state;
  UiApp& app = body.app;
  AccessKeys keys(body);
  widgets::control_row(area, 22, [&](Area& row) {
    // The two pages are one group: the arrows turn them, the keyboard going with the page.
    const Id tabs = row.id().with("tabs"), find_tab = tabs.with(std::size_t(0)), replace_tab = tabs.with(std::size_t(1));
    // The tab row is handled before `replace` is worked out below, so a page change by arrow,
    // click or access key shows its own controls in the same frame.
    if (const std::optional<std::size_t> to = widgets::arrow_step(row.ctx(), tabs, 2)) state.tab = *to == 0 ? "Find" : "Replace";
    // The single | is deliberate in effect: both sides run every frame, while || would skip
    // keys.asked whenever the tab was clicked.
    if (widgets::selectable(row, find_tab, widgets::tr(row.ctx(), "Find"), state.tab == "Find") | keys.asked("Find", find_tab)) state.tab = "Find";
    if (widgets::selectable(row, replace_tab, widgets::tr(row.ctx(), "Replace"), state.tab == "Replace") | keys.asked("Replace", replace_tab))
      state.tab = "Replace";
  });
  const bool replace = state.tab == "Replace";
  auto labelled = [&](std::string_view label, std::string_view key, float width) {
    widgets::control_row(area, widgets::TEXT_BOX_HEIGHT, [&](Area& row) {
      const Rect l = row.allocate({96, widgets::TEXT_BOX_HEIGHT});
      row.painter().text({l.min.x, l.center().y}, platform::Anchor::LeftCenter, label, widgets::ui_family(ctx), 13,
                         theme::theme_colors(ctx).text);
      // The field lives under the window body's ids, whatever row draws it.
      const float room = std::min(width, row.available_width());
      Area field = area.child(row.allocate({room, widgets::TEXT_BOX_HEIGHT}), widgets::Flow::TopDown);
      DialogBody in_field{app, state, field, body.width, body.ok, body.keep};
      string_field(in_field, key, room);
      const Id id = field.id().with("field").with(key);
      if (key == "what" && !ctx.focused() && !app.message_box) ctx.request_focus(id);
      keys.focuses(label, id, id);
    });
  };
  labelled("Find what:", "what", 260);
  // On the Find page the field is not drawn, but its text stays in the state and is back when the
  // page is turned again.
  if (replace) labelled("Replace with:", "with", 244);
  // Local copies that the check boxes edit and write back on a change. search() captures them by
  // reference and runs only after the boxes, so a box ticked in this frame already counts for a
  // button pressed in it.
  bool match_case = flag(state, "matchCase"), whole = flag(state, "wholeCell");
  bool workbook = state.values.kind("within") == DialogValues::Kind::Text && state.values.text("within") == "workbook";
  // Two rows, to fit the window's width.
  widgets::control_row(area, 22, [&](Area& row) {
    if (keys.check_box(row, row.id().with("case"), "Match case", match_case)) (void)state.values.set_flag("matchCase", match_case);
    if (keys.check_box(row, row.id().with("whole"), "Match entire cell contents", whole)) (void)state.values.set_flag("wholeCell", whole);
  });
  widgets::control_row(area, 22, [&](Area& row) {
    if (keys.check_box(row, row.id().with("within"), "Within workbook", workbook))
      (void)state.values.set_text("within", workbook ? "workbook" : "sheet");
  });
  // The search parameters every button starts from: exactly these four.
  auto search = [&] {
    // Built anew on each call, so one button can add "with" or "all" to its own copy without the
    // next command seeing them.
    Json p = Json::object();
    p["what"] = std::string(state.values.text("what"));
    p["matchCase"] = match_case;
    p["wholeCell"] = whole;
    p["within"] = workbook ? "workbook" : "sheet";
    return p;
  };
  auto replacement = [&] {
    return Json(std::string(state.values.text("with")));
  };
  // The buttons only note the press; the commands run after the row is finished. The chain below
  // takes the first that is set, so one frame runs one action.
  bool find_next = false, find_all = false, replace_all = false, replace_one = false;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    if (replace) {
      replace_all = keys.push_button(row, row.id().with("replace_all"), "Replace All");
      replace_one = keys.push_button(row, row.id().with("replace"), "Replace");
    }
    find_all = keys.push_button(row, row.id().with("find_all"), "Find All");
    find_next = keys.push_button(row, row.id().with("find_next"), "Find Next");
  });
  // Enter stands for Find Next, and is looked for only when no button was pressed, so an Enter
  // that presses a button does not start a second search.
  if (!find_next && !find_all && !replace_all && !replace_one) find_next = enter_in_frame(body);
  if (replace_all) {
    Json p = search();
    p["with"] = replacement();
    p["all"] = true;
    const Outcome r = execute_command(app, "edit.replace", std::move(p));
    if (!r) {
      show_error_box(app, "Find and Replace", r.error());
    } else {
      const Json replaced = r.value().is_object() ? r.value().value("replaced", Json(nullptr)) : Json(nullptr);
      // The count is written as JSON text, so a replaced value of 12 reads "We made 12
      // replacements."
      app.toast = Toast{"All done. We made " + replaced.dump() + " replacements.", app.clock()};
    }
  } else if (replace_one) {
    // Replaces one cell and then moves on to the next match, so the order of the two commands
    // matters. The second calls search() again because p has been moved away and also carried the
    // replacement text.
    Json p = search();
    p["with"] = replacement();
    p["all"] = false;
    (void)execute_command(app, "edit.replace", std::move(p));
    (void)execute_command(app, "edit.find", search());
  } else if (find_all) {
    Json p = search();
    p["all"] = true;
    Outcome r = execute_command(app, "edit.find", std::move(p));
    if (r) keep_find_result(body, std::move(r.value()));
    else state.list.reset();
  } else if (find_next) {
    const Outcome r = execute_command(app, "edit.find", search());
    if (!r) show_error_box(app, "Find and Replace", r.error());
    app.reveal_active_cell = true;
  }
  // The results of the last Find All.
  const FindRows* rows = ctx.memory().find<FindRows>(find_rows_id());
  // Both parts are needed: the rows sit under a fixed id and can outlast a dialog's state, so a
  // state without a list of its own shows none of them.
  if (state.list && state.list->is_object() && state.list->contains("results") && (*state.list)["results"].is_array() && rows) {
    widgets::form_label(area, rows->count);
    std::optional<std::size_t> picked;
    widgets::scroll_rows(area, area.id().with("results"), area.rect().width(), 180, rows->texts.size(), 20,
                         [&](Area& list, std::size_t i, Rect r) {
                           Area cell = list.child(r, widgets::Flow::TopDown);
                           if (widgets::selectable(cell, list.id().with(i), rows->texts[i], false, {r.width(), r.height()})) picked = i;
                         });
    // The click is only noted while the rows are drawn and acted on here, so no command runs in
    // the middle of drawing the list.
    if (picked) {
      const auto& [sheet, cell] = rows->targets[*picked];
      // The sheet goes first because selection.set is given a cell and no sheet. A target whose
      // sheet is no string selects in the sheet already active.
      if (sheet.is_string()) (void)execute_command(app, "sheet.activate", Json{{"sheet", sheet}});
      (void)execute_command(app, "selection.set", Json{{"cell", cell}});
      app.reveal_active_cell = true;
    }
  }
}

// [SECTION] Search Commands

struct CommandMatch {
  // A view that owns nothing: the text belongs to the command registry's entry and has to outlive
  // the cache.
  std::string_view id;
  std::string row;  // "{label}    {path}"
};
// The matches of the last query, kept until the query or the workbook changes.
struct SearchCache {
  std::string query;
  // Both stay 0 when no workbook is active.
  std::uint64_t book = 0, version = 0;
  std::size_t books = 0;
  // Tells a fresh cache from a filled one. Without it an empty query with no workbook open would
  // equal the fresh zeros and empty string, and the empty list would pass for the answer.
  bool filled = false;
  std::vector<CommandMatch> matches;
};
Id search_cache_id() { return Id::fixed("quorvel.dialog.command_search.cache"); }

std::optional<DialogState> build_command_search(UiApp&, const Json&, const DialogPreamble&) {
  return new_dialog_state("commandSearch", "Search Commands", Json::object());
}

// Returns the cached list itself, so the reference holds only until a later call refills it. The
// workbook, its history version and the number of open workbooks are part of the key because
// enable_check looks at the engine: an edit can change which commands are offered although the
// query is the same.
const std::vector<CommandMatch>& search_commands(UiApp& app, Context& ctx, std::string_view query) {
  SearchCache& cache = ctx.memory().get_or<SearchCache>(search_cache_id(), {});
  const engine::OpenWorkbook* book = app.engine.active_book();
  const std::uint64_t id = book ? book->id : 0, version = book ? book->history_version : 0;
  if (cache.filled && cache.query == query && cache.book == id && cache.version == version && cache.books == app.engine.books.size())
    return cache.matches;
  cache.filled = true;
  cache.query = std::string(query);
  cache.book = id;
  cache.version = version;
  cache.books = app.engine.books.size();
  cache.matches.clear();
  const std::string lowered = core::ascii_lower(query);
  for (const engine::CommandSpec& command : engine::command_registry()) {
    // The limit counts matches, not commands looked at, and the registry's order decides which 40
    // are shown for a short or empty query.
    if (cache.matches.size() >= 40) break;
    // A check that returns something leaves the command out; a command without a check is always
    // offered.
    if (command.enable_check && command.enable_check(app.engine)) continue;
    // An empty query matches every command. Otherwise the lowered query may sit anywhere in the
    // lowered label or id, so "OLD" finds a command labelled Bold.
    const bool hit = lowered.empty() || core::ascii_lower(command.label).find(lowered) != std::string::npos ||
                     core::ascii_lower(command.id).find(lowered) != std::string::npos;
    if (!hit) continue;
    std::string row(command.label);
    row += "    ";
    // The separator goes between menu steps only: label Bold with the menu Format, Font gives
    // "Bold    Format › Font".
    for (std::size_t i = 0; i < command.menu.size(); ++i) {
      if (i > 0) row += " \xE2\x80\xBA ";
      row += command.menu[i];
    }
    cache.matches.push_back(CommandMatch{command.id, std::move(row)});
  }
  return cache.matches;
}

void draw_command_search(DialogBody& body) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  DialogState& state = body.state;
  const Id field = area.id().with("query");
  std::string& buffer = ctx.memory().get_or<std::string>(field.with("buffer"), {});
  // As in string_field, the state wins: a query changed outside the box replaces the buffer before
  // the box is drawn.
  if (buffer != state.query) buffer = state.query;
  AccessKeys keys(body);
  if (widgets::text_box(area, field, buffer, std::min(480.0f, area.available_width()), 1, "Type a command, e.g. freeze, chart, bold\xE2\x80\xA6").changed)
    state.query = buffer;
  if (!ctx.focused() && !body.app.message_box) ctx.request_focus(field);
  // The field has no label: its key is the hint's first letter.
  keys.focuses("Type a command", field, field);
  const std::vector<CommandMatch>& matches = search_commands(body.app, ctx, state.query);
  const std::size_t count = matches.size();
  // Down stops at the last row and Up at the first: with 5 matches, row 4 stays 4 on Down. The
  // empty list is tested first because count - 1 would wrap around at 0.
  if (ctx.input().consume_key(platform::Key::ArrowDown)) state.selected = count == 0 ? 0 : std::min(state.selected + 1, count - 1);
  if (ctx.input().consume_key(platform::Key::ArrowUp)) state.selected = state.selected > 0 ? state.selected - 1 : 0;
  bool pick = false;
  widgets::scroll_rows(area, area.id().with("results"), area.rect().width(), 320, count, 22,
                       [&](Area& list, std::size_t i, Rect r) {
                         Area cell = list.child(r, widgets::Flow::TopDown);
                         if (widgets::selectable(cell, list.id().with(i), matches[i].row, i == state.selected, {std::max(480.0f, r.width()), 20}, matches[i].id)) {
                           state.selected = i;
                           pick = true;
                         }
                       },
                       state.selected);
  // A click has already chosen its row; Enter takes the highlighted one, and is consumed only when
  // there was no click.
  if (!pick) pick = enter_in_frame(body);
  if (!pick) return;
  // The dialog goes first, then the command runs as its button would (Copy reaches the system
  // clipboard): a dialog it opens shows from the next frame.
  body.ok = true;
  // The selection is not moved when the query changes, so it can lie past a shorter list, and an
  // empty list has no row at all. In both cases nothing is run and the index is never used to read
  // matches.
  if (state.selected < count) {
    // An own copy of the id, so the command's name does not depend on the cache while the command
    // runs.
    const std::string id(matches[state.selected].id);
    body.keep = false;
    run_target(body.app, id);
  }
}

// [SECTION] Paste Special and Fill Series

std::optional<DialogState> build_paste_special(UiApp&, const Json&, const DialogPreamble&) {
  // The letters in brackets are the ones paste_special_accelerators answers to, and it writes the
  // stored values by name ("formulas", "values", "formats", "comments") and the "transpose" flag.
  // Changing a value or a letter here means changing it there too.
  return new_form_dialog_state("pasteSpecial", "Paste Special", "edit.pasteSpecial",
                               {FormField::choice("what", "Paste",
                                                  {{"all", "All"},
                                                   {"formulas", "Formulas (F)"},
                                                   {"values", "Values (V)"},
                                                   {"formats", "Formats (T)"},
                                                   {"comments", "Comments and notes (C)"},
                                                   {"validation", "Validation"},
                                                   {"allExceptBorders", "All except borders"},
                                                   {"columnWidths", "Column widths"},
                                                   {"formulasAndNumberFormats", "Formulas and number formats"},
                                                   {"valuesAndNumberFormats", "Values and number formats"},
                                                   {"textOnly", "Text cells only"},
                                                   {"numbersOnly", "Number cells only"},
                                                   {"datesOnly", "Date and time cells only"},
                                                   {"formulasOnly", "Formula cells only"}}),
                                FormField::choice("operation", "Operation",
                                                  {{"none", "None"}, {"add", "Add"}, {"subtract", "Subtract"},
                                                   {"multiply", "Multiply"}, {"divide", "Divide"}}),
                                FormField::check("skipBlanks", "Skip blanks"), FormField::check("transpose", "Transpose (E)"),
                                FormField::check("link", "Paste Link")},
                               Json{{"what", "all"}, {"operation", "none"}});
}

std::optional<DialogState> build_series(UiApp&, const Json&, const DialogPreamble&) {
  // The stop value is a text field so that anything can be typed and it can be left out;
  // series_params turns it into a number, or drops it, before the command sees it.
  return new_form_dialog_state("series", "Series", "edit.fillSeries",
                               {FormField::choice("direction", "Series in", {{"columns", "Columns"}, {"rows", "Rows"}}),
                                FormField::choice("type", "Type", {{"linear", "Linear"}, {"growth", "Growth"}, {"date", "Date"}}),
                                FormField::choice("dateUnit", "Date unit",
                                                  {{"day", "Day"}, {"weekday", "Weekday"}, {"month", "Month"}, {"year", "Year"}}),
                                FormField::number("step", "Step value:"), FormField::text("stop", "Stop value:")},
                               Json{{"direction", "columns"}, {"type", "linear"}, {"dateUnit", "day"}, {"step", 1}});
}

}  // namespace

void paste_special_accelerators(platform::Context& ctx, DialogState& state) {
  // The letters the labels show work wherever the keyboard is in the dialog (a radio button, a check
  // box, a button), except in a field that types them.
  if (const std::optional<platform::Id> f = ctx.focused(); f && *f != UiApp::grid_focus_id())
    for (const platform::AccessNode& n : ctx.previous_accessibility())
      if (n.id == *f && (n.kind == "text_field" || n.kind == "password_field" || n.kind == "number")) return;
  // Reached only when the keyboard is not in a typing field. The nodes of the previous frame are
  // used to tell, as they carry the kind of the focused widget.
  platform::InputQueue& in = ctx.input();
  auto letter = [](platform::Key k) -> char {
    switch (k) {
      case platform::Key::C: return 'c';
      case platform::Key::E: return 'e';
      case platform::Key::F: return 'f';
      case platform::Key::T: return 't';
      case platform::Key::V: return 'v';
      default: return 0;
    }
  };
  for (std::size_t i = 0; i < in.size(); ++i) {
    const platform::InputEvent& e = in[i];
    // Events a widget already took are passed over, and so are presses with Ctrl or Command, which
    // keeps shortcuts such as Ctrl+C and Ctrl+V from changing the form.
    if (e.kind != platform::EventKind::Key || in.taken(i) || e.modifiers.ctrl || e.modifiers.command) continue;
    const char c = letter(e.key);
    if (!c) continue;
    // Consumed before the press test, so the release of the letter is swallowed along with its
    // press.
    in.consume(i);
    if (!e.pressed) continue;
    // The one text event the press typed goes with it.
    for (std::size_t j = i + 1; j < in.size(); ++j) {
      const platform::InputEvent& t = in[j];
      if (t.kind != platform::EventKind::Text || in.taken(j)) continue;
      // Matches the letter in either case: for 'v', c - 'a' + 'A' gives 'V', as typed with Shift
      // or Caps Lock. The loop stops after one, so a second press in the same frame still finds
      // its own text event.
      if (t.text.size() == 1 && (t.text[0] == c || t.text[0] == char(c - 'a' + 'A'))) {
        in.consume(j);
        break;
      }
    }
    // A held key is swallowed but changes nothing more; otherwise holding E would flip Transpose
    // back and forth.
    if (e.repeat) continue;
    switch (c) {
      case 'f': (void)set_dialog_field(state, "what", Json("formulas")); break;
      case 'v': (void)set_dialog_field(state, "what", Json("values")); break;
      case 't': (void)set_dialog_field(state, "what", Json("formats")); break;
      case 'c': (void)set_dialog_field(state, "what", Json("comments")); break;
      // Only 'e' gets here, since letter() returns no other value. An unset flag counts as off, so
      // the first press turns it on.
      default: {
        const bool on = state.values.flag("transpose") == true;
        (void)set_dialog_field(state, "transpose", Json(!on));
      }
    }
  }
}

namespace {

// A stop value that does not read as a number goes as typed: the fill refuses it rather than
// running to the end of the sheet.
void series_params(Json& params) {
  // An absent stop is left absent, and one that is not a string is removed, so the command gets no
  // stop at all. A text of "10" becomes the number 10, while text typed_number cannot read stays
  // in place.
  const auto it = params.find("stop");
  if (it == params.end()) return;
  if (!it->is_string()) params.erase(it);
  else if (std::optional<Json> n = typed_number(it->get_ref<const std::string&>())) *it = std::move(*n);
}

// At namespace scope, so the array lives as long as the program and the table row can refer to it.
constexpr std::string_view FIND_TABS[] = {"Find", "Replace"};

}  // namespace

// Rows: name, title, open, build, draw, OK command, the host's steps. Go To gives its place to the
// dialog it opens (Special...).
std::vector<DialogRow> edit_dialogs() {
  // Rows with a null draw function are plain forms and name the command OK runs, the same id their
  // build function passes on. Rows with a draw function leave the command empty, because that
  // function runs its own commands.
  return {
      {"find", "Find and Replace", nullptr, build_find, draw_find, {}, {.pages = FIND_TABS}},
      {"goTo", "Go To", nullptr, build_go_to, draw_go_to, {}, {.stays_behind = false}},
      {"goToSpecial", "Go To Special", nullptr, build_go_to_special, nullptr, "edit.goToSpecial"},
      {"pasteSpecial", "Paste Special", nullptr, build_paste_special, nullptr, "edit.pasteSpecial",
       {.keys = paste_special_accelerators}},
      {"series", "Series", nullptr, build_series, nullptr, "edit.fillSeries", {.params = series_params}},
      {"commandSearch", "Search Commands", nullptr, build_command_search, draw_command_search, {}, {.width = 520}},
  };
}

}  // namespace quorvel::ui
