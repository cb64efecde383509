// Any bytes as a classic or an extended chart part. Nothing may crash or hang; a chart that was
// read is written again over a small workbook and read back with the same kind and series count,
// a classic part kept as read also with its references replaced, and as the record alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "model/chart.hpp"
#include "model/workbook.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/xml.hpp"

using namespace quorvel;
using namespace quorvel::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto root = parse_xml_tree(bytes);
  if (!root) return 0;
  static const model::Workbook workbook = model::new_workbook();
  if (auto chart = read_chart_keeping(*root, bytes)) {
    auto again = parse_xml_tree(write_chart(workbook, 0, *chart));
    if (!again) std::abort();
    const auto back = read_chart(*again);
    if (!back || back->series.size() != chart->series.size()) std::abort();
    // A kept part with moved references is still a part.
    if (chart->kept != nullptr) {
      for (std::string& reference : chart->kept_references) reference = "'<&>'!$A$1";
      auto moved = parse_xml_tree(write_chart(workbook, 0, *chart));
      if (!moved || !read_chart(*moved)) std::abort();
      chart->kept.reset();
      auto held = parse_xml_tree(write_chart(workbook, 0, *chart));
      if (!held || !read_chart(*held)) std::abort();
    }
  }
  if (auto chart = read_chartex(*root)) {
    std::vector<std::string> formulas;
    auto again = parse_xml_tree(write_chartex(workbook, 0, *chart, formulas));
    if (!again) std::abort();
    const auto back = read_chartex(*again);
    if (!back || back->kind != chart->kind || back->series.size() != chart->series.size()) std::abort();
  }
  return 0;
}
