#pragma once
// The floating objects of one kind on a sheet, for the arrange commands.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>
#include "model/drawing.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The id and anchor of each chart ("chart"), picture ("image") or shape (any other kind), in order.
std::vector<std::pair<std::uint32_t, model::Anchor>> list_objects_of_kind(const model::Sheet& sheet,
                                                                          std::string_view kind);

}  // namespace quorvel::engine
