#include "xlsx/repeated_texts.hpp"

#include <functional>
#include <string>
#include <utility>

namespace quorvel::xlsx {

const core::SharedText* RepeatedTexts::Table::find(std::string_view text, std::size_t hash) const {
  if (slots.empty()) return nullptr;
  const std::size_t mask = slots.size() - 1;
  const std::uint32_t tag = tag_of(hash);
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t held = tags[i];
    if (held == 0) return nullptr;
    if (held != tag) continue;
    const Entry& e = slots[i];
    if (e.hash == hash && *e.text == text) return &e.text;
  }
}

void RepeatedTexts::Table::insert(core::SharedText text, std::size_t hash) {
  if ((count + 1) * 2 > slots.size()) {
    std::vector<Entry> old = std::move(slots);
    slots = std::vector<Entry>(old.empty() ? 64 : old.size() * 2);
    tags.assign(slots.size(), 0);
    count = 0;
    for (Entry& e : old) {
      if (e.text) insert(std::move(e.text), e.hash);
    }
  }
  const std::size_t mask = slots.size() - 1;
  std::size_t i = hash & mask;
  while (tags[i] != 0) i = (i + 1) & mask;
  slots[i] = Entry{hash, std::move(text)};
  tags[i] = tag_of(hash);
  ++count;
}

void RepeatedTexts::insert(core::SharedText text, std::size_t hash) {
  (frozen_ ? aside_ : kept_).insert(std::move(text), hash);
}

void RepeatedTexts::thaw() {
  frozen_ = false;
  if (aside_.count == 0) return;
  for (Entry& e : aside_.slots) {
    if (e.text) kept_.insert(std::move(e.text), e.hash);
  }
  aside_ = Table();
}

core::Value RepeatedTexts::text_value(std::string_view text) {
  if (text.size() > MAX_REPEATED_TEXT_BYTES) return core::text_value_owned(std::string(text));
  return text_value(text, std::hash<std::string_view>{}(text), false);
}

core::Value RepeatedTexts::text_value(std::string_view text, std::size_t hash, bool not_kept) {
  if (!not_kept) {
    if (const core::SharedText* known = kept_.find(text, hash)) return core::Value::text(*known);
  }
  if (aside_.count != 0) {
    if (const core::SharedText* known = aside_.find(text, hash)) return core::Value::text(*known);
  }
  core::Value value = core::text_value_owned(std::string(text));
  if (!full()) insert(value.shared_text(), hash);
  return value;
}

}  // namespace quorvel::xlsx
