// Pivot items: keys, labels, date groups and the item order.

#include "engine/pivot/items.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "display/display_text.hpp"
#include "display/text_case.hpp"
#include "engine/pivot/cache.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::pivot {

namespace {

constexpr std::string_view ITEMS_MONTHS = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr std::size_t ITEMS_GATHER_CAP = 100'000;
constexpr std::size_t ITEMS_AHEAD = 16;  // rows read ahead of the one looked at

// In UTF-8 a byte of 0x80 or more belongs to a character outside ASCII, so one such byte sends the
// whole text to the slower Unicode lower-casing.
bool items_is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string items_lower(std::string_view text) {
  return items_is_ascii(text) ? core::ascii_lower(text) : display::lower_case(text);
}

// ASCII text is appended byte by byte, which lets items_key reuse its buffer without a temporary
// string.
void items_append_lower(std::string& out, std::string_view text) {
  if (items_is_ascii(text)) {
    for (char c : text) out.push_back(core::ascii_lower_char(c));
  } else {
    out += display::lower_case(text);
  }
}

// Without a precision, to_chars writes the fewest digits that read back as the same double; 32
// bytes hold the longest such text.
std::string items_shortest(double x) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
  return std::string(buffer, end);
}

struct ItemsGroup {
  std::string label;
  double number = 0;
};

// The group of a date serial; none when the number is no date.
std::optional<ItemsGroup> items_date_group(double serial, model::DateGroup group, bool date1904) {
  const std::optional<core::DateTimeParts> parts = core::serial_to_datetime(date1904, serial);
  // The month is checked before it is used as an index: month 3 takes three letters from position
  // 6, "Mar", while month 0 would wrap to a huge position.
  if (!parts || parts->month < 1 || parts->month > 12) return std::nullopt;
  const std::string_view month = ITEMS_MONTHS.substr(std::size_t(parts->month - 1) * 3, 3);
  switch (group) {
    case model::DateGroup::Years: return ItemsGroup{std::to_string(parts->year), double(parts->year)};
    case model::DateGroup::Quarters: {
      // Integer division puts months 1 to 3 in quarter 1; August gives 7 / 3 + 1 = 3.
      const int quarter = (parts->month - 1) / 3 + 1;
      return ItemsGroup{"Qtr" + std::to_string(quarter), double(quarter)};
    }
    case model::DateGroup::Months: return ItemsGroup{std::string(month), double(parts->month)};
    case model::DateGroup::Days:
      // Month times 100 plus day sorts by calendar: 28-Feb is 228 and 5-Mar is 305. The year is
      // not part of it, so the same day of different years falls into one item.
      return ItemsGroup{std::to_string(parts->day) + "-" + std::string(month), double(parts->month * 100 + parts->day)};
    case model::DateGroup::None: break;
  }
  return std::nullopt;
}

// The key of a value's item written into `out`; the group when the number falls into one.
void items_key(std::string& out, const core::Value& v, model::DateGroup group, bool date1904,
               std::optional<ItemsGroup>* group_out) {
  // The first letter keeps the kinds apart, so the text "5" (t5) and the number 5 (n and its bits)
  // never share an item. The buffer is cleared but not released, which lets a caller reuse it for
  // many rows.
  out.clear();
  switch (v.type()) {
    case core::ValueType::Empty: out = "b"; return;
    case core::ValueType::Number: {
      if (group != model::DateGroup::None) {
        // A number that is no valid date falls through to the plain number key, so it stays an
        // item of its own in a grouped field.
        std::optional<ItemsGroup> g = items_date_group(v.as_number(), group, date1904);
        if (g) {
          out = "g";
          out += items_shortest(g->number);
          if (group_out) *group_out = std::move(g);
          return;
        }
      }
      char buffer[24];
      // The key holds the bit pattern as a decimal integer, at most 20 digits. It is exact where a
      // formatted number might merge two close values.
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::bit_cast<std::uint64_t>(v.as_number())).ptr;
      out = "n";
      out.append(buffer, end);
      return;
    }
    case core::ValueType::Text:
      out = "t";
      // Texts that differ only in case get one key, and so one item, which shows the spelling met
      // first.
      items_append_lower(out, v.as_text());
      return;
    case core::ValueType::Bool: out = v.as_bool() ? "lTRUE" : "lFALSE"; return;
    case core::ValueType::Error:
      out = "e";
      out += core::error_literal(v.as_error());
      return;
    // An array leaves the key empty; pivot_item_of sets the blank key for this case itself.
    case core::ValueType::Array: break;
  }
}

// Maps a double to an unsigned integer that sorts the same way. Negative numbers have all bits
// flipped, so a larger magnitude comes out smaller; the others get the top bit set, which puts
// them above. The order runs -2, -1, -0, 0, 1, and NaN also gets a fixed place, which a plain <
// would not give it.
std::uint64_t items_total_order(double x) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  return (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

}  // namespace

// Builds the full item, formatting included, which makes it the costly step that the callers try
// to skip for values already known.
PivotItem pivot_item_of(const core::Value& value, model::DateGroup group, std::string_view number_format,
                        bool date1904, std::size_t row) {
  const core::Value v = value.is_array() ? core::value_to_scalar(value) : value;
  PivotItem item;
  item.first_row = row;
  std::optional<ItemsGroup> grouped;
  items_key(item.key, v, group, date1904, &grouped);
  switch (v.type()) {
    case core::ValueType::Empty:
    case core::ValueType::Array:
      item.key = "b";
      item.label = "(blank)";
      item.value = core::text_value("(blank)");
      item.kind = 4;
      break;
    case core::ValueType::Number:
      if (grouped) {
        item.label = grouped->label;
        // A grouped item carries its label as text, while sort_number keeps the calendar order:
        // "Apr" sorts by 4, not by its letters.
        item.value = core::text_value(grouped->label);
        item.sort_number = grouped->number;
      } else {
        const numfmt::SharedNumberFormat format = display::lookup_number_format(number_format);
        // When no format is found, the label falls back to the shortest digits.
        item.label = format ? display::format_number_with(v, *format, date1904) : items_shortest(v.as_number());
        item.value = v;
        item.sort_number = v.as_number();
        item.is_plain_number = true;
      }
      item.kind = 0;
      break;
    case core::ValueType::Text:
      item.label = v.as_text();
      item.value = v;
      item.kind = 1;
      break;
    case core::ValueType::Bool:
      item.label = v.as_bool() ? "TRUE" : "FALSE";
      item.value = v;
      // The sort number puts FALSE before TRUE.
      item.sort_number = v.as_bool() ? 1 : 0;
      item.kind = 2;
      break;
    case core::ValueType::Error:
      item.label = std::string(core::error_literal(v.as_error()));
      item.value = v;
      item.kind = 3;
      break;
  }
  item.sort_label = items_lower(item.label);
  return item;
}

// Tries the cheapest lookup first: the text's address, then the number's bits, then the written
// key. Whatever the key finds or adds is stored under the shortcuts too, so the next equal cell
// stops early. The returned position stays valid as the table grows, because items are only
// appended.
std::uint32_t intern_pivot_item(PivotItemTable& table, bool date1904, const core::Value& value, model::DateGroup group,
                                std::string_view number_format, std::size_t row) {
  const core::Value* v = &value;
  core::Value scalar;
  if (value.is_array()) {
    scalar = core::value_to_scalar(value);
    v = &scalar;
  }
  // The address stands for the text only while that text lives; a freed one could give its address
  // to a different text. Zero marks that this shortcut is not used.
  const auto text_key = v->is_text() && table.texts_outlive
                            ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&v->as_text()))
                            : 0;
  if (text_key != 0) {
    if (const auto known = table.by_text.find(text_key)) return *known;
  }
  // All bits set is the empty mark of FlatIndexMap and can't be a key there. A NaN with that very
  // pattern is therefore found through the written key alone. Grouped numbers stay out too, since
  // their item depends on the group.
  const std::uint64_t number_key = v->is_number() && group == model::DateGroup::None
                                       ? std::bit_cast<std::uint64_t>(v->as_number())
                                       : ~std::uint64_t(0);
  if (number_key != ~std::uint64_t(0)) {
    if (const auto known = table.by_number.find(number_key)) return *known;
  }
  // One buffer per thread keeps its capacity between calls, so a lookup that finds its key seldom
  // allocates.
  thread_local std::string key;
  items_key(key, *v, group, date1904, nullptr);
  auto found = table.positions.find(key);
  std::uint32_t position;
  if (found != table.positions.end()) {
    position = found->second;
  } else {
    // The size before the append is the index of the new item, which keeps `positions` and `items`
    // in step.
    position = static_cast<std::uint32_t>(table.items.size());
    table.items.push_back(pivot_item_of(*v, group, number_format, date1904, row));
    table.positions.emplace(key, position);
  }
  bool fresh = false;
  if (text_key != 0) table.by_text.find_or_add(text_key, position, fresh);
  if (number_key != ~std::uint64_t(0)) table.by_number.find_or_add(number_key, position, fresh);
  return position;
}

std::string pivot_item_label(const model::Workbook& workbook, const core::Value& value, model::DateGroup group,
                             std::string_view number_format) {
  return pivot_item_of(value, group, number_format, workbook.date1904(), 0).label;
}

namespace {

// An ASCII text whose lower case sorts at or after `sort_label`; false when the text holds another
// character (its lower case is then left to the full item).
bool items_ascii_not_before(std::string_view text, std::string_view sort_label) {
  const std::size_t n = std::min(text.size(), sort_label.size());
  // The whole text is scanned before any comparison, since a later non-ASCII character means the
  // caller must build the full item.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const char a = core::ascii_lower_char(text[i]);
    const char b = sort_label[i];
    if (a != b) return static_cast<unsigned char>(a) > static_cast<unsigned char>(b);
  }
  // One text is a prefix of the other here, and the shorter sorts first: "north" is not before
  // "nor", but "no" is.
  return text.size() >= sort_label.size();
}

}  // namespace

std::vector<std::string> pivot_field_items(const model::Workbook& workbook, const PivotCache& cache, std::size_t column,
                                           model::DateGroup group, std::size_t limit) {
  std::vector<std::string> labels;
  if (column >= cache.width()) return labels;
  const std::string format = column < cache.number_formats.size() ? cache.number_formats[column] : "General";
  const std::size_t rows_total = cache.row_count();
  // A limit of 0 goes to the general path, which then keeps no labels.
  if (limit > 0 && limit <= 16 && rows_total > 0 && rows_total <= ITEMS_GATHER_CAP) {
    // A few labels (and too few rows to reach the gathering cap): keep only the least items seen so
    // far; a value that sorts after the largest of them is passed over without being made an item.
    std::vector<PivotItem> best;
    const auto before = [](const PivotItem& a, const PivotItem& b) { return compare_pivot_items(a, b) < 0; };
    // The same text (by address: the cache's texts outlive this call) gives the same item, which was
    // weighed when first met: either it is among the least, or something less has taken its place.
    FlatIndexMap weighed_texts;
    const std::size_t width = cache.width();
    for (std::size_t r = 0; r < rows_total; ++r) {
      // Rows are read through pointers to scattered cells: the cell some rows ahead, and the text of
      // the cell half as far ahead, are fetched into the cache before they are needed.
      if (r + 2 * ITEMS_AHEAD < rows_total) __builtin_prefetch(cache.cells[(r + 2 * ITEMS_AHEAD) * width + column]);
      if (r + ITEMS_AHEAD < rows_total) {
        const core::Value* ahead = cache.cells[(r + ITEMS_AHEAD) * width + column];
        if (ahead->is_text()) __builtin_prefetch(ahead->shared_text().get());
      }
      const core::Value& v = cache.at(r, column);
      if (v.is_text()) {
        bool fresh = false;
        weighed_texts.find_or_add(reinterpret_cast<std::uintptr_t>(&v.as_text()), 0, fresh);
        if (!fresh) continue;
      }
      // Only with ungrouped values can the raw number be compared with sort_number; under a date
      // group that field holds a year, quarter, month or day number. With a limit of 3 and 1, 4, 9
      // kept, a 12 is skipped here.
      if (best.size() == limit && group == model::DateGroup::None && v.is_number() && best.back().kind == 0 &&
          items_total_order(v.as_number()) > items_total_order(best.back().sort_number)) {
        continue;
      }
      if (best.size() == limit && v.is_number() && best.back().kind == 0 && group == model::DateGroup::None &&
          v.as_number() == best.back().sort_number) {
        continue;
      }
      // Kinds order before anything else: a text after a full list of numbers never enters it.
      if (best.size() == limit && v.is_text() && best.back().kind == 0) continue;
      // Texts share sort_number 0, so the lower-cased label alone decides between them.
      if (best.size() == limit && v.is_text() && best.back().kind == 1 &&
          items_ascii_not_before(v.as_text(), best.back().sort_label)) {
        continue;
      }
      PivotItem item = pivot_item_of(v, group, format, workbook.date1904(), r);
      // The scan is linear, but the list never holds more than 16 items.
      if (std::any_of(best.begin(), best.end(), [&](const PivotItem& b) { return b.key == item.key; })) continue;
      // A full list takes a new item only if it is strictly less than the last, so on a tie the
      // one seen first stays.
      if (best.size() == limit && !before(item, best.back())) continue;
      // upper_bound inserts after equal items, keeping first-seen order. It reads `item` before
      // insert moves from it, as std::move alone moves nothing.
      best.insert(std::upper_bound(best.begin(), best.end(), item, before), std::move(item));
      if (best.size() > limit) best.pop_back();
    }
    for (const PivotItem& item : best) labels.push_back(item.label);
    return labels;
  }
  PivotItemTable table;
  // The cache holds the texts and outlives this local table, which is what the address shortcut
  // needs.
  table.texts_outlive = true;
  const std::size_t rows = cache.row_count();
  for (std::size_t r = 0; r < rows; ++r) {
    if (r + 2 * ITEMS_AHEAD < rows) __builtin_prefetch(cache.cells[(r + 2 * ITEMS_AHEAD) * cache.width() + column]);
    if (r + ITEMS_AHEAD < rows) {
      const core::Value* ahead = cache.cells[(r + ITEMS_AHEAD) * cache.width() + column];
      if (ahead->is_text()) __builtin_prefetch(ahead->shared_text().get());
    }
    intern_pivot_item(table, workbook.date1904(), cache.at(r, column), group, format, r);
    if (table.items.size() > ITEMS_GATHER_CAP) break;
  }
  // Pointers are taken only after gathering ends, because a growing vector would move its items.
  std::vector<const PivotItem*> order;
  order.reserve(table.items.size());
  for (const PivotItem& item : table.items) order.push_back(&item);
  // Only the first `limit` in item order are wanted; equal items keep their first-seen order.
  const std::size_t kept = std::min(limit, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                    [](const PivotItem* a, const PivotItem* b) {
                      const int c = compare_pivot_items(*a, *b);
                      // The items lie in one array in first-seen order, so the lower address is
                      // the earlier item. partial_sort is not stable and needs this tie-break.
                      return c != 0 ? c < 0 : a < b;
                    });
  for (std::size_t i = 0; i < kept; ++i) labels.push_back(order[i]->label);
  return labels;
}

// Kind decides first, so numbers come before texts, booleans, errors and blanks. Texts, errors and
// blanks leave sort_number at 0 and are ordered by label; dates in groups are settled by their
// number.
int compare_pivot_items(const PivotItem& a, const PivotItem& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  const std::uint64_t x = items_total_order(a.sort_number);
  const std::uint64_t y = items_total_order(b.sort_number);
  if (x != y) return x < y ? -1 : 1;
  const int c = a.sort_label.compare(b.sort_label);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace quorvel::engine::pivot
