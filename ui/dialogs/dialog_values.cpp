/*
 * Stores a dialog's values as one typed slot per key and converts them to and from JSON. Every
 * setter goes through `slot_for`, which checks the declared kind, drops the old content and hands
 * back an empty slot to fill; the typed getters answer only for a matching kind. A slot owns its
 * array or object through a raw pointer, so copying, moving and clearing handle that pointer by
 * hand. Text is overwritten before a slot is reused or removed.
 */
#include "ui/dialogs/dialog_values.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include "engine/scrub.hpp"

namespace quorvel::ui {

bool DialogValues::takes(FieldKind field, Kind kind) {
  // An unset slot fits every field, so any declared key can be emptied.
  if (kind == Kind::Unset) return true;
  switch (field) {
    case FieldKind::Text: return kind == Kind::Text;
    case FieldKind::Number: return kind == Kind::Number || kind == Kind::Integer;
    case FieldKind::Flag: return kind == Kind::Flag;
    case FieldKind::List: return kind == Kind::Compound;
  }
  return false;
}

DialogValues::DialogValues() = default;

DialogValues::DialogValues(const DialogValues& other) : slots_(other.slots_), declared_(other.declared_) {
  // Copying the map copied the raw pointers too; each is replaced by a Json of its own, or both
  // objects would delete the same one.
  for (auto& [key, s] : slots_)
    if (s.compound) s.compound = new Json(*s.compound);
}

DialogValues::DialogValues(DialogValues&& other) noexcept
    : slots_(std::move(other.slots_)), declared_(std::move(other.declared_)) {
  // The pointers now belong to this object, so the source's slots are emptied without `drop`,
  // which would delete them.
  other.slots_.clear();
}

DialogValues& DialogValues::operator=(const DialogValues& other) {
  if (this != &other) *this = DialogValues(other);
  return *this;
}

DialogValues& DialogValues::operator=(DialogValues&& other) noexcept {
  if (this == &other) return *this;
  // Frees the compounds and wipes the texts held so far; the map's own assignment would do
  // neither.
  clear();
  slots_ = std::move(other.slots_);
  declared_ = std::move(other.declared_);
  other.slots_.clear();
  return *this;
}

DialogValues::~DialogValues() { clear(); }

DialogValues DialogValues::from_json(const Json& object) {
  DialogValues v;
  if (!object.is_object()) return v;
  // Nothing is declared in the new object, so no member is refused for its kind.
  for (auto it = object.begin(); it != object.end(); ++it) v.set(it.key(), *it);
  return v;
}

void DialogValues::declare(std::string_view key, FieldKind kind) {
  for (Declared& d : declared_)
    if (d.key == key) {
      // A repeated declaration replaces the kind but leaves a stored value alone, even one that no
      // longer fits.
      d.kind = kind;
      return;
    }
  declared_.push_back({std::string(key), kind});
}

std::optional<DialogValues::FieldKind> DialogValues::declared(std::string_view key) const {
  for (const Declared& d : declared_)
    if (d.key == key) return d.kind;
  return std::nullopt;
}

const DialogValues::Slot* DialogValues::find(std::string_view key) const {
  const auto it = slots_.find(key);
  return it != slots_.end() ? &it->second : nullptr;
}

DialogValues::Slot* DialogValues::slot_for(std::string_view key, Kind kind) {
  // A refusal comes before the slot is touched, so the old value survives a failed set. The caller
  // must fill the member that matches `kind`: a compound slot holds a null pointer until then.
  if (kind != Kind::Unset)
    if (const std::optional<FieldKind> field = declared(key); field && !takes(*field, kind)) return nullptr;
  auto it = slots_.find(key);
  if (it == slots_.end()) it = slots_.emplace(std::string(key), Slot{}).first;
  else drop(it->second);
  it->second.kind = kind;
  return &it->second;
}

void DialogValues::drop(Slot& s) {
  // Wiped while the kind still says that the slot holds text.
  if (s.kind == Kind::Text) wipe(s.text);
  delete s.compound;
  s.compound = nullptr;
  s.kind = Kind::Unset;
  s.flag = false;
  s.integer = 0;
  s.number = 0;
}

void DialogValues::wipe(std::string& text) {
  // A plain fill of memory that is not read again may be optimised away; this call is not. It
  // needs the old size, so it comes before `clear`.
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

void DialogValues::wipe_compound_passwords() {
  for (auto& [key, s] : slots_)
    if (s.compound) engine::wipe_password_members(*s.compound);
}

DialogValues::Kind DialogValues::kind(std::string_view key) const {
  const Slot* s = find(key);
  return s ? s->kind : Kind::Unset;
}

std::string_view DialogValues::text(std::string_view key, std::string_view otherwise) const {
  const Slot* s = find(key);
  // The view points into the slot and must not be used after the key is set again or erased.
  return s && s->kind == Kind::Text ? std::string_view(s->text) : otherwise;
}

std::optional<double> DialogValues::number(std::string_view key) const {
  const Slot* s = find(key);
  if (!s) return std::nullopt;
  if (s->kind == Kind::Number) return s->number;
  if (s->kind == Kind::Integer) return double(s->integer);
  return std::nullopt;
}

std::optional<std::int64_t> DialogValues::integer(std::string_view key) const {
  const Slot* s = find(key);
  // Does not narrow: 3.0 stored by `set` is a Number and gives none here, while `store_number`
  // turns 3.0 into an Integer and gives 3.
  return s && s->kind == Kind::Integer ? std::optional<std::int64_t>(s->integer) : std::nullopt;
}

std::optional<bool> DialogValues::flag(std::string_view key) const {
  const Slot* s = find(key);
  return s && s->kind == Kind::Flag ? std::optional<bool>(s->flag) : std::nullopt;
}

const Json* DialogValues::compound(std::string_view key) const {
  const Slot* s = find(key);
  return s && s->kind == Kind::Compound ? s->compound : nullptr;
}

std::string DialogValues::shown_text(std::string_view key) const {
  const Slot* s = find(key);
  if (!s || s->kind == Kind::Unset) return {};
  if (s->kind == Kind::Text) return s->text;
  // Other kinds show as JSON, such as 12 or true; text returned above skips this because `dump`
  // would put quotes around it.
  return get(key).dump();
}

Json* DialogValues::compound(std::string_view key) {
  // The cast only takes off the const added by calling the const overload; the Json itself was
  // created non-const.
  return const_cast<Json*>(static_cast<const DialogValues&>(*this).compound(key));
}

std::vector<std::string_view> DialogValues::keys() const {
  std::vector<std::string_view> out;
  out.reserve(slots_.size());
  for (const auto& [key, s] : slots_) out.emplace_back(key);
  return out;
}

bool DialogValues::set_text(std::string_view key, std::string text) {
  Slot* s = slot_for(key, Kind::Text);
  if (!s) return false;
  s->text = std::move(text);
  return true;
}

bool DialogValues::set_number(std::string_view key, double n) {
  Slot* s = slot_for(key, Kind::Number);
  if (!s) return false;
  s->number = n;
  return true;
}

bool DialogValues::set_integer(std::string_view key, std::int64_t n) {
  Slot* s = slot_for(key, Kind::Integer);
  if (!s) return false;
  s->integer = n;
  return true;
}

bool DialogValues::set_flag(std::string_view key, bool on) {
  Slot* s = slot_for(key, Kind::Flag);
  if (!s) return false;
  s->flag = on;
  return true;
}

bool DialogValues::set_unset(std::string_view key) { return slot_for(key, Kind::Unset) != nullptr; }

bool DialogValues::store_number(std::string_view key, double n) {
  // JSON has no infinity or NaN, so these empty the slot.
  if (!std::isfinite(n)) return set_unset(key);
  // Below 2^53 a double holds whole numbers exactly, so the cast loses nothing: 80.0 is stored as
  // the integer 80, 12.5 stays a Number.
  if (n == std::trunc(n) && std::fabs(n) < 9007199254740992.0) return set_integer(key, std::int64_t(n));
  return set_number(key, n);
}

bool DialogValues::set_compound(std::string_view key, Json value) {
  // `set` sends only arrays and objects here and this sends only the rest back, so the two cannot
  // call each other endlessly.
  if (!value.is_array() && !value.is_object()) return set(key, value);
  Slot* s = slot_for(key, Kind::Compound);
  if (!s) return false;
  // `value` is the function's own copy, so it outlives the drop in `slot_for` even when it was
  // read from this same slot.
  s->compound = new Json(std::move(value));
  return true;
}

// Removes the key altogether, so `to_json` leaves it out; `set_unset` keeps the key, which then
// appears as null.
void DialogValues::erase(std::string_view key) {
  const auto it = slots_.find(key);
  if (it == slots_.end()) return;
  drop(it->second);
  slots_.erase(it);
}

void DialogValues::clear() {
  for (auto& [key, s] : slots_) drop(s);
  slots_.clear();
}

Json DialogValues::get(std::string_view key) const {
  const Slot* s = find(key);
  if (!s) return nullptr;
  switch (s->kind) {
    case Kind::Unset: return nullptr;
    case Kind::Flag: return s->flag;
    case Kind::Integer: return s->integer;
    case Kind::Number: return s->number;
    case Kind::Text: return s->text;
    case Kind::Compound: return *s->compound;
  }
  return nullptr;
}

bool DialogValues::set(std::string_view key, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return set_unset(key);
    case Json::value_t::boolean: return set_flag(key, value.get<bool>());
    case Json::value_t::number_integer: return set_integer(key, value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const std::uint64_t n = value.get<std::uint64_t>();
      // A larger value does not fit a signed integer and becomes a double, which may round it:
      // 9223372036854775807 stays exact, 9223372036854775809 becomes 9223372036854775808.
      if (n <= std::uint64_t(INT64_MAX)) return set_integer(key, std::int64_t(n));
      return set_number(key, double(n));
    }
    case Json::value_t::number_float: return set_number(key, value.get<double>());
    case Json::value_t::string: return set_text(key, value.get<std::string>());
    case Json::value_t::array:
    case Json::value_t::object: return set_compound(key, value);
    default: return false;
  }
}

Json DialogValues::to_json() const {
  Json out = Json::object();
  // Unset slots are written as null, so `from_json` restores those keys too, though not the
  // declared kinds.
  for (const auto& [key, s] : slots_) out[key] = get(key);
  return out;
}

}  // namespace quorvel::ui
