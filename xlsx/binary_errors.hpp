#pragma once
// The error codes of the binary workbook formats (.xls cells and formula constants, .xlsb cells):
// one byte each, the same eight in both.

#include <cstdint>
#include <optional>

#include "core/value.hpp"

namespace quorvel::xlsx {

// The model's error for a stored code; nothing for a code the formats do not define.
inline std::optional<core::ErrorKind> binary_error_code(std::uint8_t code) {
  switch (code) {
    case 0x00: return core::ErrorKind::Null;
    case 0x07: return core::ErrorKind::Div0;
    case 0x0F: return core::ErrorKind::Value;
    case 0x17: return core::ErrorKind::Ref;
    case 0x1D: return core::ErrorKind::Name;
    case 0x24: return core::ErrorKind::Num;
    case 0x2A: return core::ErrorKind::NA;
    case 0x2B: return core::ErrorKind::GettingData;
    default: return std::nullopt;
  }
}

}  // namespace quorvel::xlsx
