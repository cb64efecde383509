/*
 * Carries one dialog's state from opening to disposal. Opening declares the kinds of the form's
 * fields and then stores the initial values, so a value of the wrong kind is left out. Later edits
 * go through `set_dialog_field`: a kind check, the row's `on_edit` step, then the store. One test,
 * `is_dialog_password`, decides both what is masked and what is wiped; it reads `fields` as well
 * as the key, so the fields must still be there when the values are wiped.
 */
#include "ui/dialogs/dialog_state.hpp"

#include <nlohmann/json.hpp>

#include "engine/scrub.hpp"
#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

// The chain of parents is cloned recursively, so each copy owns the dialogs behind it. `pending`,
// `password_work` and `script_run` are shared pointers, so a copy refers to the same objects as
// the original.
DialogState::DialogState(const DialogState& other)
    : origin(other.origin),
      name(other.name),
      title(other.title),
      args(other.args),
      fields(other.fields),
      tab(other.tab),
      query(other.query),
      list(other.list),
      values(other.values),
      command(other.command),
      selected(other.selected),
      pending(other.pending),
      parent(other.parent ? std::make_unique<DialogState>(*other.parent) : nullptr),
      show_password(other.show_password),
      password_work(other.password_work),
      script_run(other.script_run) {}

DialogState& DialogState::operator=(const DialogState& other) {
  // The full copy is made first and then moved in, so a copy that throws leaves this state as it
  // was.
  if (this != &other) *this = DialogState(other);
  return *this;
}

DialogState& DialogState::operator=(DialogState&& other) noexcept {
  if (this == &other) return *this;
  // Must come before `fields` is replaced: a password field whose key alone does not mark it is
  // recognised only through the old fields.
  wipe_dialog_passwords(*this);
  origin = std::move(other.origin);
  name = std::move(other.name);
  title = std::move(other.title);
  args = std::move(other.args);
  fields = std::move(other.fields);
  tab = std::move(other.tab);
  query = std::move(other.query);
  list = std::move(other.list);
  values = std::move(other.values);
  command = std::move(other.command);
  selected = other.selected;
  pending = std::move(other.pending);
  parent = std::move(other.parent);
  show_password = other.show_password;
  password_work = std::move(other.password_work);
  script_run = std::move(other.script_run);
  return *this;
}

DialogState::~DialogState() { wipe_dialog_passwords(*this); }

DialogState new_form_dialog_state(std::string_view name, std::string_view title, std::optional<std::string_view> command,
                                  std::vector<FormField> fields, Json values) {
  DialogState s;
  s.name = std::string(name);
  s.title = std::string(title);
  if (command) s.command = std::string(*command);
  s.fields = std::move(fields);
  // Declared before the values are stored, so that `set` can refuse a misfit: the text "80" for a
  // number field is dropped without an error and the field starts unset. Storing directly also
  // means `on_edit` does not run at opening.
  declare_form_fields(s);
  if (values.is_object())
    for (auto it = values.begin(); it != values.end(); ++it) (void)s.values.set(it.key(), *it);
  return s;
}

DialogState new_dialog_state(std::string_view name, std::string_view title, Json values) {
  return new_form_dialog_state(name, title, std::nullopt, {}, std::move(values));
}

const Json& opening_args(const DialogState& state) {
  // One shared empty object, so that a reference can be returned even when the state has no
  // arguments.
  static const Json none = Json::object();
  return state.args ? *state.args : none;
}

Json dialog_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? Json(nullptr) : *it;
}

namespace {

void declare_value(DialogState& state, std::string_view key, DialogValues::FieldKind kind) {
  state.values.declare(key, kind);
  // Declaring does not look at what is already stored, so a misfit is removed here: a flag under a
  // key now declared a number goes, while an absent or null value fits every kind.
  if (!DialogValues::takes(kind, state.values.kind(key))) state.values.erase(key);
}

const char* kind_taken(DialogValues::FieldKind kind) {
  switch (kind) {
    case DialogValues::FieldKind::Text: return "text";
    case DialogValues::FieldKind::Number: return "a number";
    case DialogValues::FieldKind::Flag: return "true or false";
    case DialogValues::FieldKind::List: return "a list or an object";
  }
  return "";
}

}  // namespace

void declare_form_fields(DialogState& state) {
  for (const FormField& f : state.fields) {
    DialogValues::FieldKind kind = DialogValues::FieldKind::Text;
    switch (f.kind) {
      // Moves on to the next field: a note has no key, and declaring it would register the empty
      // one.
      case FormField::Kind::Note: continue;
      case FormField::Kind::Number: kind = DialogValues::FieldKind::Number; break;
      case FormField::Kind::Check: kind = DialogValues::FieldKind::Flag; break;
      default: break;
    }
    declare_value(state, f.key, kind);
  }
}

void declare_dialog_values(DialogState& state,
                           std::initializer_list<std::pair<std::string_view, DialogValues::FieldKind>> keys) {
  for (const auto& [key, kind] : keys) declare_value(state, key, kind);
}

std::optional<std::string> set_dialog_field(DialogState& state, std::string_view key, const Json& value) {
  // Null passes for every kind and empties the slot; a key with no declared kind takes any. For a
  // number field `percent`, the text "80" returns "`percent` takes a number" and changes nothing.
  if (const std::optional<DialogValues::FieldKind> kind = state.values.declared(key); kind && !value.is_null()) {
    const bool fits = *kind == DialogValues::FieldKind::Text     ? value.is_string()
                      : *kind == DialogValues::FieldKind::Number ? value.is_number()
                      : *kind == DialogValues::FieldKind::Flag   ? value.is_boolean()
                                                                 : value.is_array() || value.is_object();
    if (!fits) return "`" + std::string(key) + "` takes " + kind_taken(*kind);
  }
  // Runs before the store, so the step still sees the old value, and anything it writes under this
  // same key is replaced by `value`.
  if (const DialogRow* row = find_dialog(state.name); row && row->steps.on_edit) row->steps.on_edit(state, key, value);
  (void)state.values.set(key, value);
  return std::nullopt;
}

bool is_dialog_password(const DialogState& state, std::string_view key) {
  if (engine::is_password_key(key)) return true;
  for (const FormField& f : state.fields)
    if (f.kind == FormField::Kind::Password && f.key == key) return true;
  return false;
}

Json masked_dialog_values(const DialogState& state) {
  Json out = state.values.to_json();
  // An empty password stays empty, which shows that nothing was entered; the mask has a fixed
  // length, so it does not tell how long the password is.
  for (auto it = out.begin(); it != out.end(); ++it)
    if (is_dialog_password(state, it.key()) && it->is_string() && !it->get_ref<const std::string&>().empty())
      *it = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
  return out;
}

void wipe_dialog_passwords(DialogState& state) {
  state.values.wipe_texts([&](std::string_view key) { return is_dialog_password(state, key); });
}

}  // namespace quorvel::ui
