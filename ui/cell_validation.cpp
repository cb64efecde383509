#include "ui/cell_validation.hpp"

namespace quorvel::ui {

std::optional<ValidationViolation> check_cell_validation(const model::Workbook&, std::size_t, std::uint32_t,
                                                         std::uint32_t, std::string_view) {
  return std::nullopt;
}

}  // namespace quorvel::ui
