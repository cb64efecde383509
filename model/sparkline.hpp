#pragma once
// Sparklines: small charts drawn inside one cell from the values of a range.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/cell_ref.hpp"
#include "model/color.hpp"
#include "model/enum_names.hpp"
#include "model/run_list.hpp"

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

// A sheet keeps its sparklines in runs that undo versions share, each run knowing the cells its
// sparklines sit in, so finding the one in a cell passes the other runs by whole.
template <>
struct RunListTraits<Sparkline> {
  using Key = core::CellRef;
  static constexpr std::size_t RUN = 16;
  static core::CellRef key_of(const Sparkline& s) { return s.cell; }
  static core::RangeRef bound_of(const core::CellRef& cell) { return core::RangeRef{cell, cell}; }
};

}  // namespace quorvel::model
