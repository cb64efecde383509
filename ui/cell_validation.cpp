#include "ui/cell_validation.hpp"

#include "engine/cmd/data/validation.hpp"

namespace quorvel::ui {

std::optional<ValidationViolation> check_cell_validation(const model::Workbook& workbook, std::size_t sheet,
                                                         std::uint32_t row, std::uint32_t col, std::string_view entry) {
  std::optional<engine::data::ValidationViolation> found =
      engine::data::check_cell_validation(workbook, sheet, row, col, entry);
  if (!found) return std::nullopt;
  ValidationViolation out;
  switch (found->rule.error_style) {
    case model::ErrorStyle::Stop: out.style = ValidationStyle::Stop; break;
    case model::ErrorStyle::Warning: out.style = ValidationStyle::Warning; break;
    case model::ErrorStyle::Information: out.style = ValidationStyle::Information; break;
  }
  out.title = found->rule.error_title;
  out.message = std::move(found->message);
  return out;
}

}  // namespace quorvel::ui
