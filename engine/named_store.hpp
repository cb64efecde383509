#pragma once
// Feature data kept in the workbook as a hidden workbook-level defined name whose formula is a text
// literal holding compact JSON: scripts, custom views and the watch list travel with the file through
// the defined names alone.
//
// A store written here is kept parsed beside its name (a deferred name): its members sit in runs
// that the workbook's versions share, so that saving one more view or script copies one run of
// members and the path to it, not the store, and the formula text is made only when something reads the name whole
// (a save, the Name Manager). The text made is the one `named_json_store_formula` gives the value.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/json.hpp"
#include "model/run_list.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

inline constexpr std::string_view SCRIPTS_STORE = "_sc_scripts";
inline constexpr std::string_view CUSTOM_VIEWS_STORE = "_sc_custom_views";
inline constexpr std::string_view WATCH_STORE = "_sc_watch";

// Whether a defined name's text is the key of one of the stores above or of the scenarios' store,
// ASCII letter case aside (the
// name commands match names so, and would replace or remove the store): such a name belongs to its
// feature, and defining, editing or deleting it by name is refused, from a script and by hand alike.
bool is_named_store_key(std::string_view name);
// The refusal: the name in double quotation marks followed by " is a reserved name.".
std::string reserved_name_message(std::string_view name);

// Values nested deeper than this are not read: copying them would recurse once per level.
inline constexpr std::size_t STORED_JSON_DEPTH_LIMIT = 512;
// Whether the JSON text opens more than `limit` arrays or objects inside one another (brackets inside
// strings not counted).
bool json_nests_deeper_than(std::string_view text, std::size_t limit);

// The characters of the compact JSON one literal of a store's formula holds at most.
inline constexpr std::size_t STORE_PIECE_CHARS = 250;

// The formula text of a value: its compact JSON (keys in byte order, non-ASCII as UTF-8) with every
// double quote doubled, inside double quotes; a text of more than 250 characters as literals of 250
// characters each joined by "&".
std::string named_json_store_formula(const Json& value);
// The same for the compact JSON text itself.
std::string named_json_store_formula_of_text(std::string_view compact);

// The value as reading its written text gives it back (text that is not UTF-8 replaced, numbers
// that JSON cannot hold as null), so that a store reads the same before and after a save.
Json as_read_back(Json value);

// The members of an object in ascending byte order of their keys, in runs that copies share (see
// model/run_list.hpp): a copy costs a reference count, a change copies the path to the run it
// touches.
class StoreMembers {
 public:
  using Member = std::pair<std::string, std::shared_ptr<const Json>>;

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  // The member's value, or nullptr.
  const Json* find(std::string_view key) const;
  // Sets the member, replacing one of that key.
  void set(std::string key, Json value);
  // Removes the member; gives whether there was one.
  bool erase(std::string_view key);
  // f(key, value) for each member in key order.
  template <class F>
  void for_each(F&& f) const {
    for (const Member& m : members_) f(m.first, *m.second);
  }
  // The members as one JSON object.
  Json to_json() const;
  // Whether a member nests so deeply that the store's text would not be read back.
  bool too_deep() const { return deep_members_ != 0; }
  // The members of a JSON object.
  static StoreMembers of_object(const Json& object);

 private:
  // The index of the first member whose key is not below the key.
  std::size_t position_of(std::string_view key) const;

  model::RunList<Member> members_;  // in key order
  std::size_t deep_members_ = 0;
};

// A store's value: an object member by member, or any other JSON value whole.
struct NamedStoreValue {
  StoreMembers members;               // the object's members, when the value is an object
  std::shared_ptr<const Json> other;  // the value, when it is not an object
  bool other_too_deep = false;        // `other` nests so deeply that its text would not be read back
  bool is_object() const { return other == nullptr; }
  // Whether the store's text would read as an empty object (it nests too deeply).
  bool reads_empty() const { return other ? other_too_deep : members.too_deep(); }
  Json to_json() const;
  // The compact JSON text of the value.
  std::string compact_text() const;
};

// The position of the first name equal to the key byte for byte, whatever its scope.
std::optional<std::size_t> find_named_store(const model::NameList& names, std::string_view key);
// The value of the first name equal to the key byte for byte, whatever its scope (its formula one
// literal or literals joined by "&"); an empty object when there is none, its formula is not a quoted
// JSON text or the value nests too deeply. A store written by `write_named_store` is not read again.
NamedStoreValue read_named_store(const model::NameList& names, std::string_view key);
Json read_named_json_store(const model::NameList& names, std::string_view key);
// Removes every name equal to the key and appends the hidden workbook-level store holding the value.
void write_named_store(model::Workbook& workbook, std::string_view key, NamedStoreValue value);
void write_named_json_store(model::Workbook& workbook, std::string_view key, const Json& value);
// Whether the names at the two positions (none: no such name) are the same name with the same formula.
bool same_named_store(const model::NameList& a, std::optional<std::size_t> at_a, const model::NameList& b,
                      std::optional<std::size_t> at_b);
// Removes every name of `into` equal to the key and appends the name of `from` at the position,
// when there is one (a deferred store stays deferred).
void replace_named_store(model::NameList& into, std::string_view key, const model::NameList& from,
                         std::optional<std::size_t> at);

}  // namespace quorvel::engine
