#pragma once
// The command catalogue: one table of rows, each a command's id, label, menu place, parameter
// documentation, enable check and handler, joined from the command modules in a fixed order and
// read-only once built.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {

struct Engine;

// None when the command can run now; otherwise the reason, a short lower-case text.
using EnableCheck = std::optional<std::string> (*)(const Engine&);
// Runs the command; the parameters are never null (the dispatcher passes {} instead). A row that
// names a function is taken by a constructor defined beside the catalogue, so that a module's table
// needs only the JSON library's declarations: std::function's own, made in the table's file, checks
// the function's result type there, which must then be whole. Any other callable (a lambda, another
// std::function) is taken as std::function takes it.
class CommandHandler : public std::function<CommandResult(Engine&, const Json&)> {
 public:
  using Function = CommandResult (*)(Engine&, const Json&);
  CommandHandler() = default;
  CommandHandler(Function function);  // NOLINT(google-explicit-constructor)
  template <class F>
    requires(!(std::is_function_v<std::remove_pointer_t<std::remove_cvref_t<F>>> && std::is_convertible_v<F, Function>) &&
             !std::is_same_v<std::remove_cvref_t<F>, CommandHandler>)
  CommandHandler(F&& callable)  // NOLINT(google-explicit-constructor)
      : std::function<CommandResult(Engine&, const Json&)>(std::forward<F>(callable)) {}
};

// Whether a run of a command reaches outside its workbook: reads or writes a file, opens a link,
// starts a program, talks to a server or shows a host dialog (a file chooser, the system's print
// dialog); or reaches the other open workbooks: makes another book active, opens, creates, closes,
// hides or unhides a window, or lists the open windows. Every row declares it (there is no default, so
// a row without it does not compile); a script refuses a step that reaches the host or another book.
// Reading the program's own resources (fonts, the system word list) does not count.
class HostReach {
 public:
  // For a row that reaches the host only with some parameters: whether these do.
  using Check = bool (*)(const Json& params);
  static constexpr HostReach workbook_only() { return HostReach(false, nullptr, false); }
  static constexpr HostReach host() { return HostReach(true, nullptr, false); }
  static constexpr HostReach host_when(Check check) { return HostReach(true, check, false); }
  // A row that acts on the set of open workbooks or their windows rather than inside one book.
  static constexpr HostReach other_books() { return HostReach(false, nullptr, true); }
  // Whether a run with these parameters reaches the host (the parameters may be null).
  bool reaches_host(const Json& params) const { return host_ && (check_ == nullptr || check_(params)); }
  // Whether some run of the row may reach the host.
  constexpr bool may_reach_host() const { return host_; }
  // Whether a run reaches the other open workbooks or the windows.
  constexpr bool reaches_other_books() const { return books_; }

 private:
  constexpr HostReach(bool host, Check check, bool books) : host_(host), books_(books), check_(check) {}
  bool host_;
  bool books_;
  Check check_;
};
inline constexpr HostReach IN_WORKBOOK = HostReach::workbook_only();
inline constexpr HostReach REACHES_HOST = HostReach::host();
inline constexpr HostReach REACHES_OTHER_BOOKS = HostReach::other_books();

// Checks for the rows that reach the host with some parameters only.
// A `path` that is present and not null.
bool names_a_path(const Json& params);
// No `text` to read from: the data comes from a file (or the open dialog).
bool lacks_text(const Json& params);
// No `base64` bytes: the picture comes from a file (or the insert-picture dialog).
bool lacks_base64(const Json& params);

struct CommandSpec {
  std::optional<std::string_view> shortcut;  // display text only
  std::string_view id;
  std::string_view label;  // a label that opens a dialog ends in "…"
  std::vector<std::string_view> menu;  // empty for a command that no menu shows
  std::string_view params;  // documentation of the parameters and the result
  EnableCheck enable_check = nullptr;
  CommandHandler handler;
  bool changes_state = false;  // a successful run is appended to the action log
  bool undoable = false;       // a run that replaced the model records an undo step
  // The chords that run the command with {} on this platform, space separated; the grid's key map
  // is made from them. "Cmd+B" is the command key (Ctrl here) with the key that means B under the
  // layout; any other chord ("Ctrl+2", "Shift+F11", "Alt+Equals") names the key by its position.
  std::string_view keys;
  // What a run reaches outside its workbook (above): declared by every row.
  HostReach reach;
  // Set by the catalogue for the rows whose parameters carry data a replay needs whole (an import's
  // text): the action log keeps them uncut beside its usual entry.
  bool logs_whole_params = false;
  // Set by the catalogue for the rows that run other commands as steps (a script, an import): when a
  // later step fails, the steps already run stay in effect and the run still records its undo step.
  bool keeps_steps_on_failure = false;
};

using CommandRegistry = std::vector<CommandSpec>;

// The catalogue, built on the first call (thread-safe), in module order.
const CommandRegistry& command_registry();
// The row whose id equals `id` byte for byte, else the first match among the further command records,
// else null.
const CommandSpec* find_command(std::string_view id);

// Further command records that `find_command` consults after the catalogue; `app.commands` does not
// list them. The engine itself registers none; a test or an embedding host may. A later record with
// the id of an earlier one is never found.
void register_further_command(CommandSpec def);

// The module tables, in catalogue order. Each gives its rows in the order they enter the catalogue; a
// module whose commands have not been built yet gives none. A family may give a second table (chart
// design, windows, imports, ...), listed after the inspection rows, each in its family's file.
std::vector<CommandSpec> file_commands();
std::vector<CommandSpec> edit_commands();
std::vector<CommandSpec> format_commands();
std::vector<CommandSpec> sheet_commands();
std::vector<CommandSpec> insert_commands();
std::vector<CommandSpec> data_commands();
std::vector<CommandSpec> formulas_commands();
std::vector<CommandSpec> review_commands();
std::vector<CommandSpec> view_page_layout_commands();
std::vector<CommandSpec> inspect_commands();
std::vector<CommandSpec> insert_chart_design_commands();
std::vector<CommandSpec> view_window_commands();
std::vector<CommandSpec> insert_table_tool_commands();
std::vector<CommandSpec> data_import_commands();
std::vector<CommandSpec> automate_commands();
std::vector<CommandSpec> insert_checkbox_commands();
std::vector<CommandSpec> view_theme_part_commands();
std::vector<CommandSpec> format_home_commands();
std::vector<CommandSpec> formulas_library_commands();
std::vector<CommandSpec> draw_commands();
std::vector<CommandSpec> spelling_commands();
std::vector<CommandSpec> solver_commands();  // the rows the catalogue writes in place
std::vector<CommandSpec> pivot_commands();
std::vector<CommandSpec> slicer_commands();
std::vector<CommandSpec> whatif_commands();
std::vector<CommandSpec> forecast_commands();  // the row the catalogue writes in place
std::vector<CommandSpec> analysis_commands();  // the row the catalogue writes in place
std::vector<CommandSpec> print_commands();

// ---- Enable checks ----

std::optional<std::string> requires_open_workbook(const Engine& engine);
std::optional<std::string> always_enabled(const Engine& engine);
std::optional<std::string> requires_undo_steps(const Engine& engine);
std::optional<std::string> requires_redo_steps(const Engine& engine);
std::optional<std::string> requires_clipboard(const Engine& engine);
std::optional<std::string> requires_comments(const Engine& engine);
// The names the parameter Part uses for the undo and redo checks.
inline std::optional<std::string> can_undo(const Engine& engine) { return requires_undo_steps(engine); }
inline std::optional<std::string> can_redo(const Engine& engine) { return requires_redo_steps(engine); }

// ---- Listing ----

struct CommandDescriptor {
  std::vector<std::string> menu;
  std::optional<std::string> disabled_reason;
  std::string id;
  std::string label;
  std::string params;
  std::optional<std::string> shortcut;
  bool enabled = true;
};

// Runs the row's enable check and copies its texts.
CommandDescriptor describe_command(const CommandSpec& def, const Engine& engine);
inline CommandDescriptor command_descriptor(const CommandSpec& def, const Engine& engine) {
  return describe_command(def, engine);
}
// {disabled_reason (only when disabled), enabled, id, label, menu, params, shortcut (null when none)}.
Json write_command_descriptor_json(const CommandDescriptor& descriptor);

// The handler of `app.commands`: {search?} → the descriptors of the catalogue rows whose id or label
// holds the search text (A-Z folded), in catalogue order.
CommandResult list_commands(Engine& engine, const Json& params);

}  // namespace quorvel::engine
