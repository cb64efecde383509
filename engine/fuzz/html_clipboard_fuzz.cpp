// Clipboard HTML as a paste would read it: the grid, then each cell's number format and CSS applied
// to a style table. Whatever the bytes, the reader gives a grid (possibly empty) within its budgets.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/fuzz/fuzz_flags.hpp"
#include "engine/cmd/edit/html_clipboard.hpp"
#include "model/style.hpp"

// The corpus holds half a megabyte of table rows for its replay; fuzzing stays at 4 KiB, a table of a
// few dozen styled cells. A few wide spans made each input a grid of the whole cell budget, most of
// the time of a run: here the budget is of 4,096 cells, which one span of the widest still passes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::engine::set_html_clipboard_cell_budget(4'096);
  quorvel::core::fuzz_input_cap(argc, argv, 4096);
  quorvel::core::fuzz_few_rare_features(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  const engine::HtmlGrid grid = engine::parse_html_clipboard(html);
  std::size_t cells = 0;
  model::StyleTable styles = model::default_style_table();
  for (const auto& row : grid) {
    for (const engine::HtmlCell& cell : row) {
      ++cells;
      if (cell.style.size() > 2'048) std::abort();
      if (cells > 64) continue;  // a few cells exercise the helpers; the budget check covers the rest
      if (cell.is_number) (void)engine::infer_number_format(cell.text, cell.number);
      model::Cell pasted{};
      engine::apply_html_cell_style(cell, cell.text, pasted, styles);
    }
  }
  if (cells > engine::html_clipboard_cell_budget()) std::abort();
  return 0;
}
