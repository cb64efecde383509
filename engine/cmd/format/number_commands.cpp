// Number formats: codes, the one-click formats, and stepping the decimal places (the presets by name
// are engine/number_formats.hpp).

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "engine/cmd/format/format_common.hpp"
#include "engine/cmd/format/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::format {

namespace {

// Finds the section's last digit placeholder and first point outside quotes and brackets, then
// adds or removes one decimal there. "0.00" stepped down gives "0.0", and "#,##0" stepped up gives
// "#,##0.0".
std::string step_section(std::string_view section, int step) {
  bool quoted = false;
  bool bracketed = false;
  std::optional<std::size_t> last_placeholder;
  std::optional<std::size_t> point;
  for (std::size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '[') {
      bracketed = true;
      continue;
    }
    if (c == ']') {
      bracketed = false;
      continue;
    }
    if (bracketed) continue;
    // Stopping at the exponent keeps its digits out of the count: "0.00E+00" stepped up becomes
    // "0.000E+00".
    if (c == 'E' || c == 'e') break;
    if (c == '#' || c == '0' || c == '?') {
      last_placeholder = i;
    } else if (c == '.' && !point) {
      point = i;
    }
  }
  std::string out(section);
  // A section without digit placeholders, such as "@", comes back unchanged.
  if (!last_placeholder) return out;
  const bool has_decimals = point && *point < *last_placeholder;
  if (step > 0) {
    out.insert(*last_placeholder + 1, has_decimals || point ? "0" : ".0");
    return out;
  }
  if (!has_decimals) return out;
  // The placeholder goes first; it lies after the point, so the point's index stays valid. When it
  // was the only decimal the point goes too, turning "0.0" into "0" rather than "0.".
  out.erase(*last_placeholder, 1);
  if (*point + 1 == *last_placeholder) out.erase(*point, 1);
  return out;
}

}  // namespace

std::string step_format_decimals(std::string_view code, const core::Value& value, int step) {
  // General has no placeholders to step, so decimals are counted in the number's text: 3.14
  // stepped up gives "0.000", 3.5 stepped down gives "0". A value that is not a number counts as
  // having none.
  if (code == "General") {
    int decimals = 0;
    if (value.is_number()) {
      const std::string text = core::number_to_text(value.as_number());
      const auto dot = text.find('.');
      if (dot != std::string::npos) decimals = static_cast<int>(text.size() - dot - 1);
    }
    const int n = decimals + step;
    if (n < 1) return "0";
    return "0." + std::string(static_cast<std::size_t>(n), '0');
  }
  std::string out;
  std::size_t start = 0;
  // Sections are stepped one by one, so "0.0;(0.0)" stepped up becomes "0.00;(0.00)".
  while (true) {
    const std::size_t semi = code.find(';', start);
    out += step_section(code.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start),
                        step);
    if (semi == std::string_view::npos) break;
    out += ';';
    start = semi + 1;
  }
  return out;
}

CommandResult apply_number_format(Engine& engine, const Json& params, std::string_view code) {
  // Built once and captured by value, so all styles derived by this command are given the same
  // format text.
  const model::FormatText shared = model::make_format_text(code);
  return run_restyle(engine, params, [shared](model::StyleTable& t, std::uint32_t id) {
    return restyle_number_format_code(t, id, shared);
  });
}

CommandResult number_format(Engine& engine, const Json& params) {
  // `code` wins when both parameters are present.
  if (const auto code = get_str_param(params, "code")) return apply_number_format(engine, params, *code);
  if (const auto name = get_str_param(params, "format")) {
    return apply_number_format(engine, params, number_format_code(*name));
  }
  return core::Err{invalid_params("home.numberFormat", "missing `format` or `code`")};
}

CommandResult step_decimal_places(Engine& engine, const Json& params, int step) {
  // Success here also proves that a workbook is open and its active sheet index is valid, which
  // the dereferences below rely on.
  auto style = active_cell_style(engine);
  if (!style.ok()) return core::Err{style.error()};
  const OpenWorkbook& book = *engine.active_book();
  const model::Workbook& wb = *book.model;
  const core::Value value =
      model::value_at(*wb.sheets[wb.active_sheet], book.active_cell.row, book.active_cell.col);
  // The new code comes from the active cell alone and is then applied to the whole target, so
  // cells with other formats all end up with this one.
  const std::string code = step_format_decimals(style->num_fmt_code(), value, step);
  return apply_number_format(engine, params, code);
}

}  // namespace quorvel::engine::format
