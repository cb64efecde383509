#pragma once
// Where the far corners of floating objects land after sorting moves their rows.

#include <vector>
#include "core/cell_ref.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// A floating object: its anchor cell, the offsets inside it and its size, in points.
struct FloatingPlacement {
  core::CellRef cell;
  float dx = 0, dy = 0, width = 0, height = 0;
};
struct FarCorner {
  core::CellRef cell;
  float dx = 0, dy = 0;
};
std::vector<FarCorner> reanchor_objects(const model::Sheet& sheet, const std::vector<FloatingPlacement>& objects);

}  // namespace quorvel::engine
