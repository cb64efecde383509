#pragma once
// The data-validation check of a typed entry, asked before the entry is stored: the engine's
// `data.validate`, in the terms the cell editor shows (a Stop refuses the entry, the others pass with a
// notice).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::ui {

enum class ValidationStyle : std::uint8_t { Stop, Warning, Information };

struct ValidationViolation {
  ValidationStyle style = ValidationStyle::Stop;
  std::string title;  // may be empty
  std::string message;
};

// None when the first rule covering the cell of the active workbook's sheet accepts the entry (or no
// rule covers it, or the engine could not answer).
std::optional<ValidationViolation> check_cell_validation(engine::Engine& engine, std::size_t sheet, std::uint32_t row,
                                                         std::uint32_t col, std::string_view entry);

}  // namespace quorvel::ui
