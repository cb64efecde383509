/*
 * Builds one table of command rows from the module tables, and answers lookups, enable checks and
 * listings from it. The table and its index by id are made on first use and only read afterwards,
 * so those reads take no lock. Commands registered later go to a separate list behind a mutex,
 * which a lookup searches only when the built-in index has no match. A listing runs the enable
 * check of each built-in row against the engine's present state, turns the row into a descriptor
 * and writes that as JSON.
 */
#include "engine/catalogue.hpp"

#include <mutex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"

namespace quorvel::engine {

namespace {

// The module tables in catalogue order. Each module is a folder under cmd/ that defines its table.
// After the inspection rows come the further tables of some families (chart design and arrangement,
// windows, table tools, imports, scripts, checkboxes, theme parts, Home's extra commands, the function
// menus), then the later modules.
using Table = std::vector<CommandSpec> (*)();
// The order matters twice: listings follow it, and when two tables hold a row with the same id,
// lookups find the one from the earlier table.
constexpr Table MODULES[] = {
    file_commands,     edit_commands,     format_commands,   sheet_commands,  insert_commands,
    data_commands,     formulas_commands, review_commands,   view_page_layout_commands,
    inspect_commands,
    insert_chart_design_commands, view_window_commands,     insert_table_tool_commands,
    data_import_commands,         automate_commands,        insert_checkbox_commands,
    view_theme_part_commands,     format_home_commands,     formulas_library_commands,
    draw_commands,     spelling_commands, solver_commands,
    pivot_commands,    slicer_commands,   whatif_commands,   forecast_commands, analysis_commands,
    print_commands,
};

// The rows whose parameters the action log keeps whole for replays.
constexpr std::string_view WHOLE_PARAMS_ROWS[] = {"data.fromTextCsv", "data.getData"};

// The rows whose steps already run stay when a later one fails.
constexpr std::string_view KEEPS_STEPS_ROWS[] = {"automate.runScript", "data.fromTextCsv", "data.getData",
                                                 "data.fromTableRange"};

// The index points into `rows`, so adding, removing or reordering rows after it is filled would
// leave its pointers wrong.
struct Catalogue {
  CommandRegistry rows;
  std::unordered_map<std::string_view, const CommandSpec*> by_id;  // the first row of each id
};

Catalogue build_catalogue() {
  Catalogue catalogue;
  for (Table table : MODULES) {
    std::vector<CommandSpec> rows = table();
    for (CommandSpec& row : rows) catalogue.rows.push_back(std::move(row));
  }
  for (CommandSpec& row : catalogue.rows) {
    // The flag goes to every row with a matching id, duplicates included. An id here that matches
    // no row is passed over silently, so renaming a command means changing these lists too.
    for (std::string_view id : WHOLE_PARAMS_ROWS) {
      if (row.id == id) row.logs_whole_params = true;
    }
    for (std::string_view id : KEEPS_STEPS_ROWS) {
      if (row.id == id) row.keeps_steps_on_failure = true;
    }
  }
  // The rows are in place for good: their ids and addresses stay valid for the life of the process.
  catalogue.by_id.reserve(catalogue.rows.size());
  // `emplace` leaves an existing entry alone, so a later row with the same id stays in the listing
  // but can't be reached by id.
  for (const CommandSpec& row : catalogue.rows) catalogue.by_id.emplace(row.id, &row);
  return catalogue;
}

// The language runs a local static's initialiser once even when several threads arrive together;
// the others wait for it to finish.
const Catalogue& catalogue() {
  static const Catalogue built = build_catalogue();  // built once, read without locks
  return built;
}

struct FurtherCommands {
  std::mutex lock;
  // When the vector grows it moves only the owning pointers, not the specs. Nothing erases from
  // it, so a pointer handed out outlives the lock it was found under.
  std::vector<std::unique_ptr<CommandSpec>> specs;  // stable addresses: find_command hands out pointers
};

FurtherCommands& further_commands() {
  static FurtherCommands records;
  return records;
}

}  // namespace

CommandHandler::CommandHandler(Function function) : std::function<CommandResult(Engine&, const Json&)>(function) {}

// An explicit null counts as no path, while any other value counts as one, whatever its type.
bool names_a_path(const Json& params) {
  const Json* path = find_param(params, "path");
  return path != nullptr && !path->is_null();
}
bool lacks_text(const Json& params) { return !get_str_param(params, "text").has_value(); }
bool lacks_base64(const Json& params) { return !get_str_param(params, "base64").has_value(); }

const CommandRegistry& command_registry() { return catalogue().rows; }

// Built-in rows win over registered ones with the same id. An unknown id gives null, so callers
// must test the result.
const CommandSpec* find_command(std::string_view id) {
  const auto& by_id = catalogue().by_id;
  if (auto it = by_id.find(id); it != by_id.end()) return it->second;
  FurtherCommands& further = further_commands();
  std::lock_guard<std::mutex> hold(further.lock);
  for (const auto& def : further.specs) {
    if (def->id == id) return def.get();
  }
  return nullptr;
}

// Ids aren't compared with those already present: a duplicate is stored, but lookups keep
// returning the earlier command. Commands added here can be found by id yet don't appear in
// `command_registry()` or the listing built from it.
void register_further_command(CommandSpec def) {
  FurtherCommands& further = further_commands();
  std::lock_guard<std::mutex> hold(further.lock);
  further.specs.push_back(std::make_unique<CommandSpec>(std::move(def)));
}

// ---- Enable checks ----

std::optional<std::string> requires_open_workbook(const Engine& engine) {
  // In all these checks a returned text is the reason the command is disabled, and no value means
  // it is enabled.
  if (!engine.has_workbook()) return std::string("no workbook open");
  return std::nullopt;
}

std::optional<std::string> always_enabled(const Engine&) { return std::nullopt; }

std::optional<std::string> requires_undo_steps(const Engine& engine) {
  const OpenWorkbook* book = engine.active_book();
  // The null test must come before the undo list is read through the pointer.
  if (book == nullptr) return std::string("no workbook open");
  if (book->undo.empty()) return std::string("nothing to undo");
  return std::nullopt;
}

std::optional<std::string> requires_redo_steps(const Engine& engine) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return std::string("no workbook open");
  if (book->redo.empty()) return std::string("nothing to redo");
  return std::nullopt;
}

std::optional<std::string> requires_clipboard(const Engine& engine) {
  if (!engine.has_workbook()) return std::string("no workbook open");
  if (!engine.clipboard) return std::string("the clipboard is empty");
  return std::nullopt;
}

std::optional<std::string> requires_comments(const Engine& engine) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return std::string("no workbook open");
  // Threaded comments on visible sheets: the ones Previous and Next Comment step through.
  for (const model::SharedSheet& sheet : book->model->sheets) {
    if (sheet->visibility != model::SheetVisibility::Visible) continue;
    for (const auto& entry : sheet->comments) {
      if (entry.second.threaded) return std::nullopt;
    }
  }
  // Also reached when the only comments are unthreaded or sit on sheets that aren't visible.
  return std::string("there are no comments in this workbook");
}

// ---- Listing ----

CommandDescriptor describe_command(const CommandSpec& def, const Engine& engine) {
  CommandDescriptor d;
  for (std::string_view item : def.menu) d.menu.emplace_back(item);
  // A row without a check is always enabled. `enabled` is derived from the reason below, so the
  // two can't disagree.
  if (def.enable_check != nullptr) d.disabled_reason = def.enable_check(engine);
  d.enabled = !d.disabled_reason.has_value();
  d.id = std::string(def.id);
  d.label = std::string(def.label);
  d.params = std::string(def.params);
  if (def.shortcut) d.shortcut = std::string(*def.shortcut);
  return d;
}

Json write_command_descriptor_json(const CommandDescriptor& d) {
  Json out = Json::object();
  // This key is left out for an enabled command, whereas a missing shortcut is written as null.
  if (d.disabled_reason) out["disabled_reason"] = *d.disabled_reason;
  out["enabled"] = d.enabled;
  out["id"] = d.id;
  out["label"] = d.label;
  // Created before the loop so that a command with no menu path still gets an empty array.
  out["menu"] = Json::array();
  for (const std::string& item : d.menu) out["menu"].push_back(item);
  out["params"] = d.params;
  out["shortcut"] = d.shortcut ? Json(*d.shortcut) : Json(nullptr);
  return out;
}

CommandResult list_commands(Engine& engine, const Json& params) {
  ParamReader read(params);
  std::optional<std::string> search;
  if (const auto text = read.text("search")) search = core::ascii_lower(*text);
  // Tested after the read, since the reader holds the error instead of returning it.
  if (read.error()) return core::Err{*read.error()};
  Json out = Json::array();
  for (const CommandSpec& def : command_registry()) {
    CommandDescriptor d = describe_command(def, engine);
    // Both sides are lower-cased, so "CSV" becomes "csv" and is found in "data.fromtextcsv". A
    // match in either the id or the label is enough, and an empty search keeps every row.
    if (search && !search->empty() && core::ascii_lower(d.id).find(*search) == std::string::npos &&
        core::ascii_lower(d.label).find(*search) == std::string::npos) {
      continue;
    }
    out.push_back(write_command_descriptor_json(d));
  }
  return out;
}

}  // namespace quorvel::engine
