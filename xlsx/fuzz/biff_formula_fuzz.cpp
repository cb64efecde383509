// BIFF8 formula tokens of arbitrary bytes: the first two bytes choose the base cell's offsets and
// the kind, the next two the length of rgce; the rest is rgce and then the extra data. A decoded tree
// must print, and a small link table lets names and 3-D references resolve.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "formula/printer.hpp"
#include "xlsx/xls/formula.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::xlsx;
  if (size < 4) return 0;
  static const BiffNameContext context = [] {
    BiffNameContext c;
    c.sheet_names = {"Sheet1", "Other sheet", "Chart1"};
    c.name_texts = {"Total", "", "Rates"};
    c.name_failed = {false, false, true};
    c.supbooks = {SupBook{{"ADDIN.FN", "_xlfn.IFERROR"}, false, true}, SupBook{{}, true, false},
                  SupBook{{"far"}, false, false}};
    c.externsheets = {XtiEntry{1, 0, 0}, XtiEntry{1, 0, 2}, XtiEntry{1, 0xFFFF, 0xFFFF}, XtiEntry{0, 0, 0},
                      XtiEntry{2, 0, 0}, XtiEntry{9, 0, 0}};
    return c;
  }();
  const auto kind = BiffFormulaKind(data[1] % 3);
  const std::size_t length = std::size_t(data[2]) | (std::size_t(data[3]) << 8);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  const std::string_view rgce = rest.substr(0, std::min(length, rest.size()));
  const std::string_view extra = rest.substr(rgce.size());
  const BiffDecoded decoded = decode_biff_formula(rgce, extra, std::uint32_t(data[0]) * 257, data[0], kind, context);
  if (const auto* tree = std::get_if<quorvel::formula::ExprPtr>(&decoded)) {
    if (!*tree) std::abort();
    (void)quorvel::formula::print_formula_a1(**tree);
  }
  return 0;
}
