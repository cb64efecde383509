#pragma once
// Pivot caches and pivot table definitions of an .xlsx save. Each written pivot table gets a cache
// of its own, built anew from its source cells at every save: cache fields with shared items and
// statistics, date-group fields, calculated fields, and a records part when the data is small
// enough. The table definition refers to the cache by field and item position.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/value.hpp"
#include "model/pivot.hpp"
#include "model/workbook.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {

inline constexpr std::uint64_t PIVOT_SOURCE_CELL_LIMIT = 10'000'000;
inline constexpr std::uint64_t PIVOT_RECORD_VALUE_LIMIT = 2'000'000;
inline constexpr std::size_t PIVOT_FIELD_ITEM_LIMIT = 1'048'576;
inline constexpr unsigned PIVOT_NAME_CHAIN_LIMIT = 4;

// ---- Source resolution ----

struct PivotSource {
  std::uint32_t first_row = 0;
  std::uint32_t first_column = 0;
  std::uint32_t last_row = 0;
  std::uint32_t last_column = 0;
  std::size_t sheet_index = 0;
  std::string element;  // the worksheetSource element
};

// A range (optionally sheet-qualified), a table name or a defined name; none when it does not resolve.
std::optional<PivotSource> resolve_pivot_source(std::string_view text, const model::Workbook& workbook,
                                                std::size_t default_sheet, unsigned depth);

// ---- Cache fields ----

struct FieldStats {
  double min = 0;
  double max = 0;
  bool has_min_max = false;
  bool has_blank = false;
  bool has_text = false;
  bool has_number = false;
  bool has_bool = false;
  bool has_error = false;
  bool has_non_integer = false;
  bool has_long_text = false;
};

struct FieldGroup {
  std::optional<std::uint32_t> parent;
  std::vector<std::string> items;
  std::uint32_t base = 0;
  double start = 0;
  double end = 0;
  model::DateGroup kind = model::DateGroup::None;
};

// The identity of a shared item: texts by their lower-cased form, numbers by their bits.
struct ItemKey {
  core::ValueType kind = core::ValueType::Empty;
  std::uint64_t bits = 0;
  std::string text;
  friend bool operator==(const ItemKey&, const ItemKey&) = default;
};
struct ItemKeyHash {
  std::size_t operator()(const ItemKey& key) const;
};
ItemKey item_key(const core::Value& value);

struct CacheField {
  std::optional<FieldGroup> group;
  std::string name;
  std::vector<core::Value> items;
  std::unordered_map<ItemKey, std::uint32_t, ItemKeyHash> item_index;
  std::optional<std::string> formula;
  std::optional<std::uint32_t> source_column;
  FieldStats stats;
  bool needs_items = false;
};

struct PendingPivotTable {
  std::string part_name;
  std::vector<CacheField> fields;
  std::vector<std::optional<std::uint32_t>> axis_fields;  // rows, then columns
  std::string worksheet_source;
  std::uint64_t record_count = 0;
  std::size_t sheet_index = 0;
  std::size_t pivot_index = 0;
  std::uint32_t cache_id = 0;
};

struct PivotWriteState {
  struct Cache {
    std::uint32_t id = 0;
    std::string target;
  };
  std::vector<Cache> caches;
  std::vector<PendingPivotTable> pending;
  std::uint32_t table_counter = 0;
};

// The caches of the sheet's pivot tables that can be written, with their parts and relationships.
// A pivot table that cannot be written gets a line in `warnings` (when given).
void write_pivot_cache(PivotWriteState& state, const model::Workbook& workbook, std::size_t sheet_index,
                       PackageParts& package, RelationshipList& sheet_relationships,
                       std::vector<std::string>* warnings = nullptr);
// The workbook part's pivotCaches element (empty without caches), relating each cache.
std::string pivot_caches_element(const PivotWriteState& state, RelationshipList& workbook_relationships);
// The distinct number formats of the written pivot tables' values, in the order first met.
std::vector<std::string> pivot_number_formats(const PivotWriteState& state, const model::Workbook& workbook);

// The id a number-format code has in the styles part being written, or none.
using NumberFormatLookup = std::function<std::optional<std::uint32_t>(std::string_view code)>;
// A built-in id of the code (never 5 to 8), else its custom id in `custom`.
std::optional<std::uint32_t> styles_number_format_id(const std::map<std::string, std::uint32_t>& custom,
                                                     std::string_view code);

// The definition part of every pending pivot table.
void write_pivot_table(const PivotWriteState& state, const model::Workbook& workbook, PackageParts& package,
                       const NumberFormatLookup& number_format_id);

// The caption word of a function ("Sum", "Count Numbers", "StdDevp") and its subtotal value in a
// data field (empty for Sum).
std::string_view pivot_function_caption(model::PivotFunc func);
std::string_view pivot_function_subtotal(model::PivotFunc func);

// Shared by the writers: "<n v=.../>", "<s v=.../>" and the other item elements.
void append_pivot_item(std::string& out, const core::Value& value);
// "2024-03-07T00:00:00"; none when the serial is no date.
std::optional<std::string> pivot_date_time_text(bool date1904, double serial);
// The text an item is compared by: numbers through number_to_text, "(blank)" for an empty value.
std::string shared_item_text(const core::Value& value);

}  // namespace quorvel::xlsx
