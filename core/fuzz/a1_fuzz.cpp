// A1 parsing accepts any bytes; whatever parses must print back to text that parses to the same
// range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/cell_ref.hpp"

using namespace quorvel::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto p = parse_cell_ref_prefix(text)) {
    // Row and column may equal MAX_ROW and MAX_COL but not exceed them.
    if (p->row > MAX_ROW || p->col > MAX_COL) std::abort();
    // The rest must be a suffix of the input itself, ending exactly where the text ends.
    if (p->rest.data() < text.data() || p->rest.data() + p->rest.size() != text.data() + text.size()) std::abort();
  }
  if (const auto c = parse_cell_ref(text)) {
    // A refused reparse gives an empty optional, which also differs from c, so refusal and change
    // both abort.
    if (parse_cell_ref(cell_ref_to_a1(*c)) != c) std::abort();
  }
  if (const auto r = parse_a1(text)) {
    if (r->start.row > r->end.row || r->start.col > r->end.col || r->end.row > MAX_ROW || r->end.col > MAX_COL) {
      std::abort();
    }
    const auto again = parse_a1(range_ref_to_a1(*r));
    if (!again || *again != *r) std::abort();
  }
  return 0;
}
