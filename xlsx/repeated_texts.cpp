/*
 * Turns a text into a cell value, sharing storage among repeats: a text is hashed, searched for in
 * kept_, then in aside_, and otherwise given a new value whose shared text is inserted. Both
 * tables probe linearly, with the hash's low bits choosing the slot and its upper half the tag. A
 * hash passed in must come from hash() on the same text, because growing and thawing recompute it.
 */
#include "xlsx/repeated_texts.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

namespace quorvel::xlsx {
namespace {

std::uint64_t load_u64(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

std::uint64_t load_u32(const char* p) {
  std::uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The first `k` (at most 7) bytes at `p` as the low bytes of a little-endian word, the others zero;
// no byte past them is read.
std::uint64_t load_low_bytes(const char* p, std::size_t k) {
  const auto byte = [&](std::size_t i) { return std::uint64_t(static_cast<unsigned char>(p[i])); };
  // The two loads overlap and agree where they do: for k = 5 the second reads bytes 1 to 4 and
  // shifts them by 8 bits, back to their own places.
  if (k >= 4) return load_u32(p) | (load_u32(p + k - 4) << ((k - 4) * 8));
  if (k >= 2) return byte(0) | (byte(1) << 8) | (byte(k - 1) << ((k - 1) * 8));
  return k == 1 ? byte(0) : 0;
}

// Multiplication carries only upwards, so the shifts fold the high bits into the low ones that
// pick a slot.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  return h;
}

}  // namespace

std::size_t RepeatedTexts::hash(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  // The length is in the seed because tails can coincide: "a" and "aa" both give three equal bytes
  // below.
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (std::uint64_t(n) * 0xFF51AFD7ED558CCDull);
  for (; n >= 8; n -= 8, p += 8) h = (h ^ load_u64(p)) * 0xC4CEB9FE1A85EC53ull + (h >> 29);
  if (n >= 4) {
    h = (h ^ (load_u32(p) | (load_u32(p + n - 4) << 32))) * 0xC4CEB9FE1A85EC53ull;
  } else if (n != 0) {
    const auto byte = [&](std::size_t i) { return std::uint64_t(static_cast<unsigned char>(p[i])); };
    h = (h ^ (byte(0) << 16 | byte(n >> 1) << 8 | byte(n - 1))) * 0xC4CEB9FE1A85EC53ull;
  }
  return std::size_t(mix(h));
}

// The key's words are loaded from the text as they lie in it (little-endian, zeros past the text),
// not gathered byte by byte and read back.
RepeatedTexts::Key::Key(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  if (n >= 8) {
    low = load_u64(p);
    high = load_low_bytes(p + 8, std::min(n, HEAD) - 8);
  } else {
    low = load_low_bytes(p, n);
  }
  if constexpr (std::endian::native == std::endian::little) {
    words[0] = low;
    words[1] = high | (std::uint64_t(static_cast<unsigned char>(n)) << 56);
  } else {
    char bytes[16] = {};
    if (n != 0) std::memcpy(bytes, p, std::min(n, HEAD));
    bytes[HEAD] = static_cast<char>(n);
    std::memcpy(words, bytes, sizeof words);
  }
}

// Ends because a table at most half full has a zero tag on every probe path.
const core::SharedText* RepeatedTexts::Table::find(std::string_view text, std::size_t hash) const {
  if (slots.empty() || text.size() > MAX_REPEATED_TEXT_BYTES) return nullptr;
  const std::size_t mask = slots.size() - 1;
  const std::uint32_t tag = tag_of(hash);
  std::size_t i = hash & mask;
  // Most lookups end at their first slot: the key is made only when a tag matches.
  for (;; i = (i + 1) & mask) {
    const std::uint32_t held = tags[i];
    if (held == 0) return nullptr;
    if (held == tag) break;
  }
  const Key key(text);
  for (;; i = (i + 1) & mask) {
    const std::uint32_t held = tags[i];
    if (held == 0) return nullptr;
    if (held != tag) continue;
    const Entry& e = slots[i];
    // Equal keys imply equal lengths, so comparing text.size() - HEAD bytes stays inside both
    // texts.
    if (e.key == key &&
        (text.size() <= HEAD || std::memcmp(e.text->data() + HEAD, text.data() + HEAD, text.size() - HEAD) == 0)) {
      return &e.text;
    }
  }
}

// Does not look for duplicates, so the caller must have searched first. With 64 slots the 33rd
// text doubles the table, since 33 * 2 > 64.
void RepeatedTexts::Table::insert(core::SharedText text, std::size_t hash) {
  if ((count + 1) * 2 > slots.size()) {
    std::vector<Entry> old = std::move(slots);
    slots = std::vector<Entry>(old.empty() ? 64 : old.size() * 2);
    tags.assign(slots.size(), 0);
    count = 0;
    for (Entry& e : old) {
      if (e.text) {
        // Hashed in its own statement, as the move in the call could otherwise empty the text
        // first.
        const std::size_t h = RepeatedTexts::hash(*e.text);
        insert(std::move(e.text), h);
      }
    }
  }
  const std::size_t mask = slots.size() - 1;
  std::size_t i = hash & mask;
  while (tags[i] != 0) i = (i + 1) & mask;
  // The key is built before the move leaves text null.
  slots[i].key = Key(*text);
  slots[i].text = std::move(text);
  tags[i] = tag_of(hash);
  ++count;
}

void RepeatedTexts::insert(core::SharedText text, std::size_t hash) {
  // An entry's key holds its length in one byte: only short texts are remembered.
  if (!text || text->size() > MAX_REPEATED_TEXT_BYTES) return;
  (frozen_ ? aside_ : kept_).insert(std::move(text), hash);
}

// Writes to kept_, so no other thread may still be searching it.
void RepeatedTexts::thaw() {
  frozen_ = false;
  if (aside_.count == 0) return;
  for (Entry& e : aside_.slots) {
    if (e.text) {
      const std::size_t h = hash(*e.text);
      kept_.insert(std::move(e.text), h);
    }
  }
  // Also resets the count, so that size() does not count the moved texts twice.
  aside_ = Table();
}

core::Value RepeatedTexts::text_value(std::string_view text) {
  if (text.size() > MAX_REPEATED_TEXT_BYTES) return core::text_value(text);
  return text_value(text, hash(text), false);
}

core::Value RepeatedTexts::text_value(std::string_view text, std::size_t hash, bool not_kept) {
  if (!not_kept) {
    if (const core::SharedText* known = kept_.find(text, hash)) return core::Value::text(*known);
  }
  // Searched even when not_kept is set, since find looks in kept_ alone.
  if (aside_.count != 0) {
    if (const core::SharedText* known = aside_.find(text, hash)) return core::Value::text(*known);
  }
  core::Value value = core::text_value(text);
  if (!full()) insert(value.shared_text(), hash);
  return value;
}

}  // namespace quorvel::xlsx
