#include "xlsx/repeated_texts.hpp"

#include <functional>
#include <string>
#include <utility>

namespace quorvel::xlsx {

const core::SharedText* RepeatedTexts::find(std::string_view text, std::size_t hash) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Entry& e = slots_[i];
    if (!e.text) return nullptr;
    if (e.hash == hash && *e.text == text) return &e.text;
  }
}

void RepeatedTexts::insert(core::SharedText text, std::size_t hash) {
  if ((count_ + 1) * 2 > slots_.size()) {
    std::vector<Entry> old = std::move(slots_);
    slots_ = std::vector<Entry>(old.empty() ? 64 : old.size() * 2);
    count_ = 0;
    for (Entry& e : old) {
      if (e.text) insert(std::move(e.text), e.hash);
    }
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].text) i = (i + 1) & mask;
  slots_[i] = Entry{hash, std::move(text)};
  ++count_;
}

core::Value RepeatedTexts::text_value(std::string_view text) {
  if (text.size() > MAX_REPEATED_TEXT_BYTES) return core::text_value_owned(std::string(text));
  const std::size_t hash = std::hash<std::string_view>{}(text);
  if (const core::SharedText* known = find(text, hash)) return core::Value::text(*known);
  core::Value value = core::text_value_owned(std::string(text));
  if (size() < MAX_REPEATED_TEXTS) insert(value.shared_text(), hash);
  return value;
}

}  // namespace quorvel::xlsx
