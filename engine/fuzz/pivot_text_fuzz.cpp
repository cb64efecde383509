// A pivot source text and a calculated-field formula (split at the first NUL byte) through source
// resolution and the snapshot on a small workbook, the reference-text routines, the formula compiler
// and one report that uses the formula: any bytes must give a result or a message, never a crash.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/value.hpp"
#include "engine/pivot/builder.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/calc_fields.hpp"
#include "engine/pivot/source_text.hpp"
#include "model/pivot.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"

namespace {

const quorvel::model::Workbook& pivot_fuzz_book() {
  static const quorvel::model::Workbook book = [] {
    using namespace quorvel;
    model::Workbook wb = model::new_workbook();
    model::Sheet& sheet = *model::sheet_mut(wb, 0);
    const char* headers[] = {"Region", "Sales", "Qty"};
    for (std::uint32_t c = 0; c < 3; ++c) model::set_cell_value(sheet, 0, c, core::text_value(headers[c]));
    for (std::uint32_t r = 1; r < 6; ++r) {
      model::set_cell_value(sheet, r, 0, core::text_value(r % 2 ? "East" : "West"));
      model::set_cell_value(sheet, r, 1, core::Value::number(r * 10.0));
      model::set_cell_value(sheet, r, 2, core::Value::number(r));
    }
    wb.names.push_back(model::DefinedName{"Loop", std::nullopt, "Loop", "", false});
    return wb;
  }();
  return book;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  if (size > 16384) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = all.find('\0');
  const std::string_view source = all.substr(0, nul);
  const std::string_view formula = nul == std::string_view::npos ? all : all.substr(nul + 1);
  const model::Workbook& wb = pivot_fuzz_book();
  (void)engine::pivot::split_qualified_ref(source);
  (void)engine::pivot::quote_formula_name(source);
  if (engine::pivot::resolve_pivot_source(wb, source, 0)) {
    auto cache = engine::pivot::build_pivot_cache(wb, source, 0);
    (void)cache;
  }
  model::PivotTable table;
  table.source = "A1:C6";
  table.rows = {{"Region"}};
  table.calculated_fields = {{"F", std::string(formula)}};
  table.values = {{"F", model::PivotFunc::Sum, "F"}, {"Sales", model::PivotFunc::Sum, "S", model::ShowAs::Rank}};
  (void)engine::pivot::build_pivot_report(wb, table, 0);
  return 0;
}
