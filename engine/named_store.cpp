/*
 * Keeps JSON values in defined names and reads them back by two routes. A write wraps the value in
 * a StoreName, from which a later read takes the parsed value directly; any other name has its
 * formula unpacked into text, checked for depth and parsed. For the two routes to agree, values
 * set as members or written as JSON first go through as_read_back, and members nested too deeply
 * are counted so that a kept store reads as empty, just as its text would.
 */
#include "engine/named_store.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "model/scenario.hpp"

namespace quorvel::engine {

bool is_named_store_key(std::string_view name) {
  for (const std::string_view key : {SCRIPTS_STORE, CUSTOM_VIEWS_STORE, WATCH_STORE, model::SCENARIO_NAME}) {
    if (core::equals_ascii_nocase(name, key)) return true;
  }
  return false;
}

std::string reserved_name_message(std::string_view name) {
  return "\"" + std::string(name) + "\" is a reserved name.";
}

// One pass with a counter and no recursion, so it can run ahead of the parser on text of any
// depth, valid or not. With a limit of 1, "[[1]]" gives true at its second bracket. A closing
// bracket at depth 0 is ignored, since the unsigned count would wrap.
bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // The escaped character is skipped: an escaped quote would otherwise seem to end the
        // string, and brackets after it would be counted.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string named_json_store_formula(const Json& value) { return named_json_store_formula_of_text(compact_json_text(value)); }

std::string named_json_store_formula_of_text(std::string_view compact) {
  std::string out;
  // Room for the two outer quotes and a guess of one doubled quote in eight bytes; the string
  // grows if there are more.
  out.reserve(compact.size() + compact.size() / 8 + 2);
  // Formula texts longer than a piece are written as pieces joined by "&": a single literal of more
  // than 255 characters is not kept whole by other programs.
  std::size_t chars = 0;
  out.push_back('"');
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(compact[i]);
    // UTF-8 continuation bytes have the form 10xxxxxx and start no character, so a split never
    // falls inside one.
    const bool starts_char = (c & 0xC0) != 0x80;
    // The split waits until a further character arrives: 250 characters stay one literal, 251
    // become literals of 250 and 1. A doubled quote counts once and both halves are written after
    // this test, so the pair stays together.
    if (starts_char && chars == STORE_PIECE_CHARS && compact.size() > STORE_PIECE_CHARS) {
      out += "\"&\"";
      chars = 0;
    }
    if (starts_char) ++chars;
    out.push_back(compact[i]);
    if (c == '"') out.push_back('"');
  }
  out.push_back('"');
  return out;
}

namespace {

// The text of a formula made of text literals joined by "&"; none when it is not one.
std::optional<std::string> named_store_joined_literals(std::string_view formula) {
  std::string text;
  std::size_t i = 0;
  while (true) {
    if (i >= formula.size() || formula[i] != '"') return std::nullopt;
    ++i;
    while (true) {
      if (i >= formula.size()) return std::nullopt;
      if (formula[i] == '"') {
        if (i + 1 < formula.size() && formula[i + 1] == '"') {
          text.push_back('"');
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      text.push_back(formula[i++]);
    }
    if (i == formula.size()) return text;
    if (formula[i] != '&') return std::nullopt;
    ++i;
  }
}

}  // namespace

// The hits are narrowed to the exact spelling, so a name differing only in letter case is passed
// over.
std::optional<std::size_t> find_named_store(const model::NameList& names, std::string_view key) {
  for (const std::size_t at : names.find_all(key)) {
    if (names.head(at).name == key) return at;
  }
  return std::nullopt;
}

namespace {

// The JSON value of a store's formula; none when it is not a quoted JSON text or nests too deeply.
std::optional<Json> parse_store_formula(std::string_view formula) {
  if (formula.size() < 2 || formula.front() != '"' || formula.back() != '"') return std::nullopt;
  std::string text;
  if (std::optional<std::string> pieces = named_store_joined_literals(formula)) {
    text = std::move(*pieces);
  } else {
    // Not a clean literal: the characters between the outer quotes, quote pairs halved.
    const std::string_view inner = formula.substr(1, formula.size() - 2);
    // For example, "{"a":1}" with its inner quotes left single is refused as a literal and read
    // here as {"a":1}.
    text.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
      text.push_back(inner[i]);
      if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
  }
  // The depth is checked on the text, before a nested value exists that would have to be copied.
  if (json_nests_deeper_than(text, STORED_JSON_DEPTH_LIMIT)) return std::nullopt;
  // The last argument turns exceptions off: malformed text gives a discarded value, tested next.
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

NamedStoreValue store_value_of(Json value) {
  NamedStoreValue out;
  if (value.is_object()) {
    out.members = StoreMembers::of_object(value);
  } else {
    // Measured before the value is moved away on the next line; for an object, of_object does the
    // counting.
    out.other_too_deep = json_nests_deeper_than(compact_json_text(value), STORED_JSON_DEPTH_LIMIT);
    out.other = std::make_shared<const Json>(std::move(value));
  }
  return out;
}

// A store's name whose formula is made from the value it holds when the name is first read whole.
class StoreName final : public model::DeferredName {
 public:
  // The base gets a name without a scope; its formula comes later from make_formula. The held
  // value does not change after construction, so several name lists can share one StoreName.
  StoreName(std::string_view key, NamedStoreValue value)
      : DeferredName(model::DefinedName{std::string(key), std::nullopt, "", "", true}), value_(std::move(value)) {}
  const NamedStoreValue& value() const { return value_; }

 protected:
  std::string make_formula() const override { return named_json_store_formula_of_text(value_.compact_text()); }

 private:
  NamedStoreValue value_;
};

// Whether a member's text nests so deeply that the store holding it is not read back.
bool member_too_deep(const Json& value) {
  return json_nests_deeper_than(compact_json_text(value), STORED_JSON_DEPTH_LIMIT - 1);
}

}  // namespace

Json as_read_back(Json value) {
  const std::string text = compact_json_text(value);
  if (json_nests_deeper_than(text, STORED_JSON_DEPTH_LIMIT)) return value;  // not parsed: too deep
  Json again = Json::parse(text, nullptr, false);
  return again.is_discarded() ? value : again;
}

// A binary search, so the members must stay in byte order. It gives size() when every key is
// lower, and callers must check both that and the key found there.
std::size_t StoreMembers::position_of(std::string_view key) const {
  const auto it = std::lower_bound(members_.begin(), members_.end(), key,
                                   [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
  return static_cast<std::size_t>(it - members_.begin());
}

const Json* StoreMembers::find(std::string_view key) const {
  const std::size_t at = position_of(key);
  return at < members_.size() && members_[at].first == key ? members_[at].second.get() : nullptr;
}

void StoreMembers::set(std::string key, Json value) {
  // The key is normalised before the search, so that it is placed and compared in the form it will
  // have when read back.
  key = as_read_back(Json(std::move(key))).get<std::string>();
  auto held = std::make_shared<const Json>(as_read_back(std::move(value)));
  // The new value is counted first and a replaced one taken off below, so deep replacing deep
  // leaves the count as it was.
  if (member_too_deep(*held)) ++deep_members_;
  const std::size_t at = position_of(key);
  if (at < members_.size() && members_[at].first == key) {
    // Measuring writes out the old value's whole text, so it is skipped while no member is deep.
    if (deep_members_ != 0 && member_too_deep(*members_[at].second)) --deep_members_;
    members_.mut(at).second = std::move(held);
    return;
  }
  members_.insert(members_.begin() + static_cast<std::ptrdiff_t>(at), Member(std::move(key), std::move(held)));
}

bool StoreMembers::erase(std::string_view key) {
  const std::size_t at = position_of(key);
  if (at == members_.size() || members_[at].first != key) return false;
  // The count is corrected before the erase, while the member can still be measured.
  if (deep_members_ != 0 && member_too_deep(*members_[at].second)) --deep_members_;
  members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

Json StoreMembers::to_json() const {
  Json out = Json::object();
  // The members come in key order: each goes at the end of the object's map, found without a search.
  auto& members = out.get_ref<Json::object_t&>();
  for_each([&](const std::string& key, const Json& value) { members.emplace_hint(members.end(), key, value); });
  return out;
}

// Expects an object, whose items come in ascending key order; position_of relies on that, as
// nothing is sorted here. Values are taken as they are, without the read-back pass that set makes.
StoreMembers StoreMembers::of_object(const Json& object) {
  StoreMembers out;
  std::vector<Member> members;
  members.reserve(object.size());
  for (const auto& [key, value] : object.items()) {
    members.emplace_back(key, std::make_shared<const Json>(value));
    if (member_too_deep(value)) ++out.deep_members_;
  }
  out.members_ = std::move(members);
  return out;
}

Json NamedStoreValue::to_json() const { return other ? *other : members.to_json(); }

// Must give the same text as writing out to_json(), but does so without building the whole object.
std::string NamedStoreValue::compact_text() const {
  if (other) return compact_json_text(*other);
  // The object's text as the writer gives it: each member as key, colon and value, in key order.
  std::string out = "{";
  bool first = true;
  members.for_each([&](const std::string& key, const Json& value) {
    if (!first) out += ',';
    first = false;
    out += compact_json_text(Json(key));
    out += ':';
    out += compact_json_text(value);
  });
  out += '}';
  return out;
}

NamedStoreValue read_named_store(const model::NameList& names, std::string_view key) {
  const std::optional<std::size_t> at = find_named_store(names, key);
  if (!at) return NamedStoreValue{};
  // The cast gives null for a name that is not deferred, which then goes on to have its formula
  // parsed.
  if (const auto* kept = dynamic_cast<const StoreName*>(names.deferred(*at).get())) {
    return kept->value().reads_empty() ? NamedStoreValue{} : kept->value();
  }
  std::optional<Json> parsed = parse_store_formula(names[*at].formula);
  if (!parsed) return NamedStoreValue{};
  return store_value_of(std::move(*parsed));
}

Json read_named_json_store(const model::NameList& names, std::string_view key) {
  const std::optional<std::size_t> at = find_named_store(names, key);
  if (!at) return Json::object();
  if (const auto* kept = dynamic_cast<const StoreName*>(names.deferred(*at).get())) {
    return kept->value().reads_empty() ? Json::object() : kept->value().to_json();
  }
  std::optional<Json> parsed = parse_store_formula(names[*at].formula);
  return parsed ? std::move(*parsed) : Json::object();
}

void write_named_store(model::Workbook& workbook, std::string_view key, NamedStoreValue value) {
  model::NameList& names = workbook.names;
  auto store = std::make_shared<const StoreName>(key, std::move(value));
  // A store written before is the last name and the only one of its text: it is replaced where it
  // stands, which is where removing it and adding it again would put it.
  const std::vector<std::size_t> same_text = names.find_all(key);
  // The count is tested first, so the list is not empty when 1 is taken from its size. A name of
  // another spelling or with a scope fails the inner test and takes the general path below.
  if (same_text.size() == 1 && same_text.front() == names.size() - 1) {
    const model::DefinedName& last = names.head(names.size() - 1);
    if (last.name == key && !last.scope) {
      names.set(names.size() - 1, std::move(store));
      return;
    }
  }
  std::vector<std::size_t> equal;
  for (const std::size_t at : same_text) {
    if (names.head(at).name == key) equal.push_back(at);
  }
  // The positions are collected first and erased in one call, since erasing one by one would shift
  // the later ones.
  names.erase_at(equal);
  names.push_back(std::move(store));
}

void write_named_json_store(model::Workbook& workbook, std::string_view key, const Json& value) {
  write_named_store(workbook, key, store_value_of(as_read_back(value)));
}

bool same_named_store(const model::NameList& a, std::optional<std::size_t> at_a, const model::NameList& b,
                      std::optional<std::size_t> at_b) {
  if (!at_a || !at_b) return !at_a && !at_b;
  const std::shared_ptr<const model::DeferredName>& held = a.deferred(*at_a);
  // A shared deferred name settles the matter without making any formula text. The null test
  // matters: two ordinary names both hold null here and must be compared whole.
  if (held && held == b.deferred(*at_b)) return true;
  return a[*at_a] == b[*at_b];
}

// The position belongs to `from`, which must be a different list, as the erase shifts positions in
// `into`. With no position given, the removal alone stands.
void replace_named_store(model::NameList& into, std::string_view key, const model::NameList& from,
                         std::optional<std::size_t> at) {
  std::vector<std::size_t> equal;
  for (const std::size_t i : into.find_all(key)) {
    if (into.head(i).name == key) equal.push_back(i);
  }
  into.erase_at(equal);
  if (!at) return;
  if (const std::shared_ptr<const model::DeferredName>& held = from.deferred(*at)) {
    into.push_back(held);
  } else {
    into.push_back(from[*at]);
  }
}

}  // namespace quorvel::engine
