#include "ui/dialogs/dialog_state.hpp"

#include "engine/scrub.hpp"
#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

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
      password_work(other.password_work) {}

DialogState& DialogState::operator=(const DialogState& other) {
  if (this != &other) *this = DialogState(other);
  return *this;
}

DialogState& DialogState::operator=(DialogState&& other) noexcept {
  if (this == &other) return *this;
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
  if (values.is_object() && !values.empty()) s.values = std::move(values);
  return s;
}

DialogState new_dialog_state(std::string_view name, std::string_view title, Json values) {
  return new_form_dialog_state(name, title, std::nullopt, {}, std::move(values));
}

Json dialog_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? Json(nullptr) : *it;
}

void set_dialog_field(DialogState& state, std::string_view key, Json value) {
  if (const DialogRow* row = find_dialog(state.name); row && row->steps.on_edit) row->steps.on_edit(state, key, value);
  state.values[std::string(key)] = std::move(value);
}

bool is_dialog_password(const DialogState& state, std::string_view key) {
  if (engine::is_password_key(key)) return true;
  for (const FormField& f : state.fields)
    if (f.kind == FormField::Kind::Password && f.key == key) return true;
  return false;
}

Json masked_dialog_values(const DialogState& state) {
  Json out = state.values;
  if (!out.is_object()) return out;
  for (auto it = out.begin(); it != out.end(); ++it)
    if (is_dialog_password(state, it.key()) && it->is_string() && !it->get_ref<const std::string&>().empty())
      *it = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";
  return out;
}

void wipe_dialog_passwords(DialogState& state) {
  if (!state.values.is_object()) return;
  engine::wipe_password_members(state.values);
  for (const FormField& f : state.fields) {
    if (f.kind != FormField::Kind::Password) continue;
    const auto it = state.values.find(f.key);
    if (it == state.values.end() || !it->is_string()) continue;
    std::string& text = it->get_ref<std::string&>();
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
  }
}

}  // namespace quorvel::ui
