#pragma once
// The data-validation check of a typed entry, asked before the entry is stored: the engine's check,
// in the terms the cell editor shows (a Stop refuses the entry, the others pass with a notice).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::ui {

enum class ValidationStyle : std::uint8_t { Stop, Warning, Information };

struct ValidationViolation {
  ValidationStyle style = ValidationStyle::Stop;
  std::string title;  // may be empty
  std::string message;
};

// None when the first rule covering the cell accepts the entry (or no rule covers it).
std::optional<ValidationViolation> check_cell_validation(const model::Workbook& workbook, std::size_t sheet,
                                                         std::uint32_t row, std::uint32_t col, std::string_view entry);

}  // namespace quorvel::ui
