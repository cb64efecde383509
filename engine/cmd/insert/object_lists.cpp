/*
 * Copies the ids and anchors of one of a sheet's three object collections, picked by an exact
 * match on the kind, into a new list.
 */
#include "engine/cmd/insert/object_lists.hpp"

#include "model/chart.hpp"

namespace quorvel::engine {

std::vector<std::pair<std::uint32_t, model::Anchor>> list_objects_of_kind(const model::Sheet& sheet,
                                                                          std::string_view kind) {
  std::vector<std::pair<std::uint32_t, model::Anchor>> out;
  if (kind == "chart") {
    for (const model::Chart& c : sheet.charts) out.emplace_back(c.id, c.anchor);
  } else if (kind == "image") {
    for (const model::Image& i : sheet.images) out.emplace_back(i.id, i.anchor);
  } else {
    // An unknown kind is no error: "Chart" with a capital lists the shapes.
    for (const model::Shape& s : sheet.shapes) out.emplace_back(s.id, s.anchor);
  }
  return out;
}

}  // namespace quorvel::engine
