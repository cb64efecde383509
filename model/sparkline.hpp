#pragma once
// Sparklines: small charts drawn inside one cell from the values of a range.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/cell_ref.hpp"
#include "model/color.hpp"
#include "model/enum_names.hpp"

namespace quorvel::model {

enum class SparklineKind : std::uint8_t { Line, Column, WinLoss };

template <>
struct VariantNames<SparklineKind> {
  static constexpr std::array<std::string_view, 3> names{"Line", "Column", "WinLoss"};
};

struct Sparkline {
  core::CellRef cell;  // the cell that shows it
  std::string source;  // A1 range text as entered, optionally sheet-qualified; not parsed here
  SparklineKind kind = SparklineKind::Line;
  Color color;
  bool markers = false;
  friend bool operator==(const Sparkline&, const Sparkline&) = default;
};

}  // namespace quorvel::model
