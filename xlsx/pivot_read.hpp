#pragma once
// Reading the pivot tables of an .xlsx workbook into the model. The cache is read only for the
// source, the field names, the item texts and the grouping; what the model cannot express is
// refused with a notice, and a refused pivot table's report stays in the sheet as plain cells.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "model/pivot.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/package.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

struct XlsxReadContext;

inline constexpr std::size_t PIVOT_READ_FIELD_LIMIT = 16'384;

struct LoadedCacheField {
  struct Group {
    std::optional<std::uint32_t> base;
    model::DateGroup kind = model::DateGroup::None;
    bool supported = false;  // grouped by years, quarters, months or days
    std::vector<std::string> group_items;
  };
  std::string name;
  std::vector<std::string> shared_items;
  std::optional<Group> group;
  bool database_field = true;
  std::optional<std::string> formula;
};

struct LoadedPivotCache {
  std::string source;
  std::vector<LoadedCacheField> fields;
};

struct PivotCacheIndex {
  std::map<std::uint32_t, std::string> caches_by_id;
  std::map<std::string, std::optional<LoadedPivotCache>> loaded;  // none: the part was unusable
  std::uint32_t next_id = 1;
};

// From the workbook part's pivotCaches list: cache id -> the cache definition part.
PivotCacheIndex read_pivot_cache_id(const XmlElement& workbook_root, const std::vector<Relationship>& workbook_relationships);

// The pivot tables of one worksheet, in the order of its relationships; an error from reading a
// relationships part or a pivot table part beyond its limit. The worksheet's relationships are the
// ones read already (`sheet_relationships`, of `counted` bytes), read again for the budget's count.
core::Result<std::vector<model::PivotTable>, FileError> read_pivots(XlsxReadContext& context, PivotCacheIndex& index,
                                                                    std::string_view sheet_part,
                                                                    std::string_view sheet_name,
                                                                    const std::vector<Relationship>& sheet_relationships,
                                                                    std::uint64_t counted);

// The text of a cache item element (s, n, b, d, m, e).
std::string pivot_item_text(const XmlElement& item, bool date1904);

}  // namespace quorvel::xlsx
