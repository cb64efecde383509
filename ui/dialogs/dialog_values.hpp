#pragma once
// The values of an open dialog: one typed slot a key, kept in ascending byte order of the keys. A
// key the dialog's form declares (`declare`) holds only its field's kind: text (a text, password or
// choice field), a number (a number field; a whole number stays an integer), a flag (a check box),
// or nothing (unset). A key no field declares holds what its dialog's body stores there, a compound
// (a list of sort levels, a style) as its own JSON value. JSON is met at the two edges only: the
// command's parameters and the control requests (`to_json`, `set`).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json.hpp"

namespace quorvel::ui {

using engine::Json;

class DialogValues {
 public:
  enum class Kind : std::uint8_t { Unset, Flag, Integer, Number, Text, Compound };
  // What a declared field holds: Text, Number (a whole number as Integer too), Flag, or List (a
  // compound: a list or an object the body edits as one value).
  enum class FieldKind : std::uint8_t { Text, Number, Flag, List };

  DialogValues();
  DialogValues(const DialogValues& other);
  DialogValues(DialogValues&& other) noexcept;
  DialogValues& operator=(const DialogValues& other);
  DialogValues& operator=(DialogValues&& other) noexcept;
  ~DialogValues();

  // The values of a JSON object, every member as given (none for any other value).
  static DialogValues from_json(const Json& object);

  // A field's kind: a value of another kind is refused from then on (an unset slot is taken).
  void declare(std::string_view key, FieldKind kind);
  std::optional<FieldKind> declared(std::string_view key) const;
  // Whether a declared field of that kind takes a slot of `kind` (every field takes Unset).
  static bool takes(FieldKind field, Kind kind);

  // ---- Reading ----
  bool empty() const { return slots_.empty(); }
  std::size_t size() const { return slots_.size(); }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Unset for an absent key too.
  Kind kind(std::string_view key) const;
  // A text slot's text; `otherwise` for any other slot or none.
  std::string_view text(std::string_view key, std::string_view otherwise = {}) const;
  // A number slot's number (an integer widened); none otherwise.
  std::optional<double> number(std::string_view key) const;
  // An integer slot's value; none otherwise.
  std::optional<std::int64_t> integer(std::string_view key) const;
  // A flag slot's value; none otherwise.
  std::optional<bool> flag(std::string_view key) const;
  // A compound slot's value; null otherwise. The second is for a body that edits its list in place.
  const Json* compound(std::string_view key) const;
  Json* compound(std::string_view key);
  // What a text box shows of the value: a text slot's text, any other value's JSON text, nothing
  // when absent or unset.
  std::string shown_text(std::string_view key) const;
  // The keys, in byte order.
  std::vector<std::string_view> keys() const;

  // ---- Writing; false (and nothing stored) when the key's field holds another kind ----
  bool set_text(std::string_view key, std::string text);
  bool set_number(std::string_view key, double n);
  bool set_integer(std::string_view key, std::int64_t n);
  bool set_flag(std::string_view key, bool on);
  bool set_unset(std::string_view key);
  // A number as a form stores it: a whole number as an integer (a position, a count), any other
  // finite number as itself, and unset for one that is not finite.
  bool store_number(std::string_view key, double n);
  // A list or an object (any other JSON value is stored as its own kind, as `set` does).
  bool set_compound(std::string_view key, Json value);
  void erase(std::string_view key);
  void clear();

  // ---- The edges ----
  // The value under `key` as JSON (null when absent or unset).
  Json get(std::string_view key) const;
  // Stores a JSON value as its kind: null unsets, a boolean is a flag, a whole number an integer,
  // any other number a number, a string a text, an array or an object a compound.
  bool set(std::string_view key, const Json& value);
  // Every slot, keys in byte order, as the object the dialog's command and the control requests see.
  Json to_json() const;

  // Overwrites the text of every text slot whose key `is_password` names, and every password
  // member nested in a compound, then empties them.
  template <class IsPassword>
  void wipe_texts(IsPassword is_password) {
    for (auto& [key, s] : slots_)
      if (s.kind == Kind::Text && is_password(std::string_view(key))) wipe(s.text);
    wipe_compound_passwords();
  }

 private:
  // A slot stays where it is while others come and go: a text read from one stays valid until that
  // slot is written.
  struct Slot {
    Kind kind = Kind::Unset;
    bool flag = false;
    std::int64_t integer = 0;
    double number = 0;
    std::string text;
    Json* compound = nullptr;  // owned; made and dropped in the .cpp
  };
  struct Declared {
    std::string key;
    FieldKind kind;
  };

  const Slot* find(std::string_view key) const;
  // The slot of `key`, made unset when absent; none when the declared kind refuses `kind`.
  Slot* slot_for(std::string_view key, Kind kind);
  static void drop(Slot& s);
  static void wipe(std::string& text);
  void wipe_compound_passwords();

  std::map<std::string, Slot, std::less<>> slots_;
  std::vector<Declared> declared_;
};

}  // namespace quorvel::ui
