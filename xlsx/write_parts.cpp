// Relationship lists, shared strings, content-type registration and absolute range text of a save.

#include <cstring>
#include <string>

#include "core/absolute_cell.hpp"
#include "core/cell_ref.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/xml_writer.hpp"

namespace quorvel::xlsx {

namespace {

std::string append_entry(RelationshipList& list, std::string type_uri, std::string_view target, bool external) {
  RelationshipEntry entry;
  entry.id = "rId" + std::to_string(list.entries.size() + 1);
  entry.type_uri = std::move(type_uri);
  entry.target = std::string(target);
  entry.external = external;
  list.entries.push_back(std::move(entry));
  return list.entries.back().id;
}

std::string transitional_type(std::string_view short_type) {
  std::string uri(ns::REL);
  uri.push_back('/');
  uri += short_type;
  return uri;
}

}  // namespace

std::string add_relationship(RelationshipList& list, std::string_view short_type, std::string_view target) {
  std::string uri;
  if (short_type == "vbaProject") {
    uri = std::string(ns::MSREL) + "vbaProject";
  } else if (short_type == "core-properties") {
    uri = std::string(ns::COREREL);
  } else {
    uri = transitional_type(short_type);
  }
  return append_entry(list, std::move(uri), target, false);
}

std::string add_relationship_external(RelationshipList& list, std::string_view short_type, std::string_view target) {
  return append_entry(list, transitional_type(short_type), target, true);
}

std::string add_relationship_with_type(RelationshipList& list, std::string_view type_uri, std::string_view target) {
  return append_entry(list, std::string(type_uri), target, false);
}

std::string add_relationship_uri(RelationshipList& list, std::string_view type_uri, std::string_view target,
                                 bool external) {
  return append_entry(list, escape_xml_attr(type_uri), target, external);
}

std::string write_part_relationships(const RelationshipList& list) {
  std::string out(XML_DECLARATION);
  out += "<Relationships xmlns=\"";
  out += ns::PKGRELNS;
  out += "\">";
  for (const RelationshipEntry& e : list.entries) {
    out += "<Relationship Id=\"";
    out += e.id;
    out += "\" Type=\"";
    out += e.type_uri;
    out += "\" Target=\"";
    append_escaped_xml_attr(out, e.target);
    out.push_back('"');
    if (e.external) out += " TargetMode=\"External\"";
    out += "/>";
  }
  out += "</Relationships>";
  return out;
}

namespace {

// The shared-string table's two indexes (by the texts' hash, and by the address of a shared text)
// are open addressing over slots that hold a key and a number + 1, 0 marking a free slot; a power of
// two in size, at most half full. The index by address holds (key, number + 1) pairs.
std::size_t slot_key(const std::pair<std::size_t, std::uint32_t>& slot) { return slot.first; }
std::uint32_t slot_number(const std::pair<std::size_t, std::uint32_t>& slot) { return slot.second; }
std::size_t slot_key(const SharedStringSlot& slot) { return slot.hash; }
std::uint32_t slot_number(const SharedStringSlot& slot) { return slot.number; }

template <class Slot>
void place_slot(std::vector<Slot>& index, const Slot& slot) {
  const std::size_t mask = index.size() - 1;
  std::size_t i = slot_key(slot) & mask;
  while (slot_number(index[i]) != 0) i = (i + 1) & mask;
  index[i] = slot;
}

// The number + 1 of the first slot of `key` that `same` accepts, 0 when none.
template <class Slot, class Same>
std::uint32_t find_number(const std::vector<Slot>& index, std::size_t key, const Same& same) {
  if (index.empty()) return 0;
  const std::size_t mask = index.size() - 1;
  for (std::size_t i = key & mask; slot_number(index[i]) != 0; i = (i + 1) & mask) {
    if (slot_key(index[i]) == key && same(index[i])) return slot_number(index[i]);
  }
  return 0;
}

// Room for `entries` entries: the index is doubled (from `first_size`) while it would be more than
// half full.
template <class Slot>
void make_room(std::vector<Slot>& index, std::size_t entries, std::size_t first_size) {
  if (entries * 2 <= index.size()) return;
  std::vector<Slot> grown(index.empty() ? first_size : index.size() * 2);
  for (const Slot& slot : index) {
    if (slot_number(slot) != 0) place_slot(grown, slot);
  }
  index = std::move(grown);
}

}  // namespace

std::uint32_t intern_shared_string(SharedStringTable& table, std::string_view text) {
  ++table.count;
  return shared_string_number(table, text, std::hash<std::string_view>{}(text));
}

std::uint32_t shared_string_number(SharedStringTable& table, std::string_view text, std::size_t hash) {
  const bool short_text = text.size() <= SharedStringSlot::SHORT;
  if (const std::uint32_t found = find_number(table.index, hash, [&](const SharedStringSlot& slot) {
        return short_text ? slot.size == text.size() && std::memcmp(slot.head, text.data(), text.size()) == 0
                          : slot.size == SharedStringSlot::LONG && table.strings[slot.number - 1] == text;
      }))
    return found - 1;
  const auto number = static_cast<std::uint32_t>(table.strings.size());
  table.strings.emplace_back(text);
  make_room(table.index, table.strings.size(), 64);
  SharedStringSlot slot;
  slot.hash = hash;
  slot.number = number + 1;
  if (short_text) {
    slot.size = static_cast<std::uint8_t>(text.size());
    std::memcpy(slot.head, text.data(), text.size());
  } else {
    slot.size = SharedStringSlot::LONG;
  }
  place_slot(table.index, slot);
  return number;
}

namespace {

// The most texts remembered by address: past that a text is looked up by its bytes.
constexpr std::size_t MAX_TEXTS_BY_ADDRESS = std::size_t(1) << 20;
// The slots of the table's last texts met (a power of two).
constexpr std::size_t RECENT_TEXTS = 1024;

// A shared text's key in the index by address: its address mixed (one to one, so that equal keys
// are equal addresses) so that the low bits the index's slots are taken from vary.
std::size_t address_key(const std::string* text) {
  static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "a key stands for one address");
  auto x = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(text));
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::size_t>(x ^ (x >> 31));
}

}  // namespace

std::uint32_t intern_shared_text(SharedStringTable& table, const core::SharedText& text) {
  const std::size_t key = address_key(text.get());
  auto* const recent = table.recent.empty() ? nullptr : &table.recent[key & (RECENT_TEXTS - 1)];
  if (recent != nullptr && recent->first == text.get()) {
    ++table.count;
    return recent->second;
  }
  if (const std::uint32_t found = find_number(table.by_address, key, [](const auto&) { return true; })) {
    ++table.count;
    if (recent != nullptr) *recent = {text.get(), found - 1};
    return found - 1;
  }
  const std::uint32_t number = intern_shared_string(table, *text);
  // A text no other value holds is not met again by its address.
  if (text.use_count() > 1 && table.held.size() < MAX_TEXTS_BY_ADDRESS) {
    table.held.push_back(text);
    make_room(table.by_address, table.held.size(), 4096);
    place_slot(table.by_address, {key, number + 1});
    // Only texts held are remembered here: the address of one that is not could come to name
    // another text.
    if (table.recent.empty()) table.recent.resize(RECENT_TEXTS);
    table.recent[key & (RECENT_TEXTS - 1)] = {text.get(), number};
  }
  return number;
}

void add_part(PackageParts& parts, std::string name, std::optional<std::string_view> content_type,
              std::string bytes) {
  if (content_type) parts.overrides.emplace_back("/" + name, std::string(*content_type));
  parts.parts.emplace_back(std::move(name), std::move(bytes));
}

void add_streamed_part(PackageParts& parts, std::string name, std::optional<std::string_view> content_type,
                       EntryStream&& entry) {
  add_part(parts, std::move(name), content_type, std::string());
  parts.streamed.emplace(parts.parts.size() - 1, std::move(entry));
}

void add_shared_part(PackageParts& parts, std::string name, std::optional<std::string_view> content_type,
                     std::shared_ptr<const std::string> bytes) {
  add_part(parts, std::move(name), content_type, std::string());
  parts.shared.emplace(parts.parts.size() - 1, std::move(bytes));
}

void add_deflated_part(PackageParts& parts, std::string name, std::optional<std::string_view> content_type,
                       DeflatedEntry entry) {
  add_part(parts, std::move(name), content_type, std::string());
  parts.deflated.emplace(parts.parts.size() - 1, std::move(entry));
}

std::uint64_t part_size(const PackageParts& parts, std::size_t index) {
  if (const auto held = parts.shared.find(index); held != parts.shared.end()) return held->second->size();
  if (const auto made = parts.deflated.find(index); made != parts.deflated.end()) return made->second.size;
  const auto streamed = parts.streamed.find(index);
  return streamed != parts.streamed.end() ? streamed->second.size() : parts.parts[index].second.size();
}

void add_default_content_type(PackageParts& parts, std::string_view extension, std::string_view content_type) {
  parts.default_types.try_emplace(std::string(extension), std::string(content_type));
}

std::uint32_t register_cell_picture(PackageParts& parts, const model::SharedCellPicture& picture) {
  const auto [it, inserted] =
      parts.cell_picture_index.try_emplace(picture.get(), static_cast<std::uint32_t>(parts.cell_pictures.size() + 1));
  if (inserted) parts.cell_pictures.push_back(picture);
  return it->second;
}

std::string absolute_range_text(const core::RangeRef& range) {
  const bool all_cols = range.start.col == 0 && range.end.col == core::MAX_COL;
  const bool all_rows = range.start.row == 0 && range.end.row == core::MAX_ROW;
  std::string out;
  if (all_cols && !all_rows) {
    out += '$';
    append_u64(out, std::uint64_t(range.start.row) + 1);
    out += ":$";
    append_u64(out, std::uint64_t(range.end.row) + 1);
  } else if (all_rows && !all_cols) {
    out += '$';
    append_column_letters(out, range.start.col);
    out += ":$";
    append_column_letters(out, range.end.col);
  } else {
    core::append_absolute_cell_text(out, range.start);
    if (range.start != range.end) {
      out += ':';
      core::append_absolute_cell_text(out, range.end);
    }
  }
  return out;
}

}  // namespace quorvel::xlsx
