#include "engine/catalogue.hpp"

#include <mutex>

#include "core/text.hpp"
#include "engine/open_workbook.hpp"

namespace quorvel::engine {

namespace {

CommandRegistry build_registry() {
  using Table = std::vector<CommandSpec> (*)();
  // The modules in catalogue order.
  static constexpr Table tables[] = {
      file_commands,     edit_commands,   format_commands,   sheet_commands,
      insert_commands,   data_commands,   formulas_commands, review_commands,
      view_page_layout_commands, inspect_commands, extra_commands, draw_commands,
      spelling_commands, solver_commands, pivot_commands,    slicer_commands,
      whatif_commands,   forecast_commands, analysis_commands, print_commands,
  };
  CommandRegistry registry;
  for (Table table : tables) {
    std::vector<CommandSpec> rows = table();
    for (CommandSpec& row : rows) registry.push_back(std::move(row));
  }
  return registry;
}

struct FurtherCommands {
  std::mutex lock;
  std::vector<std::unique_ptr<CommandSpec>> specs;  // stable addresses: find_command hands out pointers
};

FurtherCommands& further_commands() {
  static FurtherCommands records;
  return records;
}

}  // namespace

const CommandRegistry& command_registry() {
  static const CommandRegistry registry = build_registry();  // built once, read without locks
  return registry;
}

const CommandSpec* find_command(std::string_view id) {
  for (const CommandSpec& def : command_registry()) {
    if (def.id == id) return &def;
  }
  FurtherCommands& further = further_commands();
  std::lock_guard<std::mutex> hold(further.lock);
  for (const auto& def : further.specs) {
    if (def->id == id) return def.get();
  }
  return nullptr;
}

void register_further_command(CommandSpec def) {
  FurtherCommands& further = further_commands();
  std::lock_guard<std::mutex> hold(further.lock);
  further.specs.push_back(std::make_unique<CommandSpec>(std::move(def)));
}

// ---- Enable checks ----

std::optional<std::string> requires_open_workbook(const Engine& engine) {
  if (!engine.has_workbook()) return std::string("no workbook open");
  return std::nullopt;
}

std::optional<std::string> always_enabled(const Engine&) { return std::nullopt; }

std::optional<std::string> requires_undo_steps(const Engine& engine) {
  const OpenWorkbook* book = engine.active_book();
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
  for (const model::SharedSheet& sheet : book->model->sheets) {
    if (!sheet->comments.empty()) return std::nullopt;
  }
  return std::string("there are no comments in this workbook");
}

// ---- Listing ----

CommandDescriptor describe_command(const CommandSpec& def, const Engine& engine) {
  CommandDescriptor d;
  for (std::string_view item : def.menu) d.menu.emplace_back(item);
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
  if (d.disabled_reason) out["disabled_reason"] = *d.disabled_reason;
  out["enabled"] = d.enabled;
  out["id"] = d.id;
  out["label"] = d.label;
  out["menu"] = Json::array();
  for (const std::string& item : d.menu) out["menu"].push_back(item);
  out["params"] = d.params;
  out["shortcut"] = d.shortcut ? Json(*d.shortcut) : Json(nullptr);
  return out;
}

CommandResult list_commands(Engine& engine, const Json& params) {
  std::optional<std::string> search;
  if (params.is_object()) {
    auto it = params.find("search");
    if (it != params.end() && it->is_string()) search = core::ascii_lower(it->get_ref<const std::string&>());
  }
  Json out = Json::array();
  for (const CommandSpec& def : command_registry()) {
    CommandDescriptor d = describe_command(def, engine);
    if (search && !search->empty() && core::ascii_lower(d.id).find(*search) == std::string::npos &&
        core::ascii_lower(d.label).find(*search) == std::string::npos) {
      continue;
    }
    out.push_back(write_command_descriptor_json(d));
  }
  return out;
}

}  // namespace quorvel::engine
