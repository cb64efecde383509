#pragma once
// The open dialog: one value of `DialogState` in the UI object's dialog slot. A dialog is opened by
// name (`build_dialog_state`, ui/dialogs/dialog_host.hpp) and is nothing but this state from then
// on: the window draws it every frame, its controls write every edit into `values` (one typed slot a
// key, its form's fields declaring their kinds), and OK sends `values` as the parameters of `command`.
// Nothing of a dialog outlives its state.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json.hpp"
#include "ui/dialogs/dialog_values.hpp"
#include "ui/heap_optional.hpp"

namespace quorvel::ui {

using engine::Json;

// One field of a form dialog. Every kind but the note reads and writes the value under `key`: a text
// or password field and a choice a text, a number field a number, a check box a flag.
struct FormField {
  enum class Kind : std::uint8_t { Text, Password, Number, Choice, Check, Note };
  Kind kind = Kind::Text;
  std::string key;
  std::string label;  // for a note: its text
  std::vector<std::pair<std::string, std::string>> choices;  // (value stored, label shown)

  static FormField text(std::string key, std::string label) { return {Kind::Text, std::move(key), std::move(label), {}}; }
  static FormField password(std::string key, std::string label) {
    return {Kind::Password, std::move(key), std::move(label), {}};
  }
  static FormField number(std::string key, std::string label) { return {Kind::Number, std::move(key), std::move(label), {}}; }
  static FormField choice(std::string key, std::string label, std::vector<std::pair<std::string, std::string>> choices) {
    return {Kind::Choice, std::move(key), std::move(label), std::move(choices)};
  }
  static FormField check(std::string key, std::string label) { return {Kind::Check, std::move(key), std::move(label), {}}; }
  static FormField note(std::string text) { return {Kind::Note, {}, std::move(text), {}}; }
};

// The host's answer to the picture chooser: (file name, bytes) entries the host appends to from its
// own callback and the dialog takes the newest from, each side under the lock.
struct PendingPicture {
  std::mutex lock;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
};

class PasswordWork;
struct ScriptRunWork;

struct DialogState {
  // The workbook window (by id) and sheet active at opening, for the dialogs that check it on OK.
  std::optional<std::pair<std::uint64_t, std::size_t>> origin;
  std::string name;
  std::string title;  // English; translated when drawn
  HeapOptional<Json> args;  // the arguments the request opened it with, as given (an object); `opening_args`
  std::vector<FormField> fields;
  std::string tab;
  std::string query;
  HeapOptional<Json> list;
  DialogValues values;  // key → value, keys in ascending byte order
  std::optional<std::string> command;
  std::size_t selected = 0;
  std::shared_ptr<PendingPicture> pending;
  std::unique_ptr<DialogState> parent;  // the dialog waiting behind this one
  bool show_password = false;
  std::shared_ptr<PasswordWork> password_work;  // the password dialog's key being worked out
  std::shared_ptr<ScriptRunWork> script_run;    // the Running Script dialog's run

  DialogState() = default;
  DialogState(const DialogState& other);
  DialogState& operator=(const DialogState& other);
  DialogState(DialogState&&) noexcept = default;
  DialogState& operator=(DialogState&& other) noexcept;
  // A dropped state overwrites the passwords it held, so that none stays behind in freed memory.
  ~DialogState();
};

DialogState new_form_dialog_state(std::string_view name, std::string_view title, std::optional<std::string_view> command,
                                  std::vector<FormField> fields, Json values);
DialogState new_dialog_state(std::string_view name, std::string_view title, Json values);

// The arguments the dialog was opened with: an empty object when it was opened without any.
const Json& opening_args(const DialogState& state);

// The member `key` of `args` as a copy; null when `args` is no object or has no such member.
Json dialog_arg(const Json& args, std::string_view key);

// The kinds of the state's fields declared in its values (a choice and a password hold text, a
// check box a flag), so that a value of another kind is refused; what the values held of another
// kind under such a key is dropped.
void declare_form_fields(DialogState& state);
// The same for the values a dialog's own body draws (its keys and their kinds, as the form's fields
// declare theirs).
void declare_dialog_values(DialogState& state,
                           std::initializer_list<std::pair<std::string_view, DialogValues::FieldKind>> keys);

// Stores `value` under `key`, after what the dialog's row does on such an edit (Zoom's `preset` also
// sets `percent` when it reads as a number; null when that number is not finite). A value of another
// kind than the key's field holds is refused: the error says which kind the field takes.
std::optional<std::string> set_dialog_field(DialogState& state, std::string_view key, const Json& value);

// Whether the value under `key` is a password of the dialog: a password field's key, or a key the
// engine treats as a password.
bool is_dialog_password(const DialogState& state, std::string_view key);
// A copy of the values with every password replaced by "••••" (as the control requests show them).
Json masked_dialog_values(const DialogState& state);
// Overwrites every password the values hold, in place.
void wipe_dialog_passwords(DialogState& state);

}  // namespace quorvel::ui
