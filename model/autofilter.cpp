/*
 * Finds a column's filter entry by a linear scan in which the first of any duplicates wins; the
 * pointer refers into the caller's vector.
 */
#include "model/autofilter.hpp"

namespace quorvel::model {

const FilterEntry* find_filter_entry(const std::vector<FilterEntry>& entries, std::uint32_t column) {
  for (const FilterEntry& entry : entries) {
    if (entry.column == column) return &entry;
  }
  return nullptr;
}

}  // namespace quorvel::model
