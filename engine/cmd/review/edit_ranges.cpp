/*
 * Turns a sheet's edit ranges into a JSON array in their stored order, joining the areas of each
 * with commas and reading its unlocked state from the open workbook.
 */
#include "engine/cmd/review/edit_ranges.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace quorvel::engine {

Json edit_ranges_to_json(const model::Sheet& sheet, const std::vector<model::EditRange>& ranges,
                         const OpenWorkbook& book) {
  Json out = Json::array();
  for (const model::EditRange& r : ranges) {
    std::string text;
    for (std::size_t i = 0; i < r.ranges.size(); ++i) {
      if (i > 0) text += ",";
      text += core::range_ref_to_a1(r.ranges[i]);
    }
    // A range with no password counts as unlocked; otherwise its sheet name and title must match a
    // recorded pair.
    const bool unlocked = !r.password || std::find(book.unlocked_ranges.begin(), book.unlocked_ranges.end(),
                                                   UnlockedRange{sheet.name, r.title}) != book.unlocked_ranges.end();
    out.push_back(
        Json{{"password", r.password.has_value()}, {"range", text}, {"title", r.title}, {"unlocked", unlocked}});
  }
  return out;
}

}  // namespace quorvel::engine
