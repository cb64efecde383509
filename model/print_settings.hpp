#pragma once
// A sheet's page setup.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "model/enum_names.hpp"
#include "model/json_value.hpp"

namespace quorvel::model {

enum class Orientation : std::uint8_t { Portrait, Landscape };

template <>
struct VariantNames<Orientation> {
  static constexpr std::array<std::string_view, 2> names{"Portrait", "Landscape"};
};

// Positions in PrintSettings::margins.
enum class Margin : std::uint8_t { Left, Right, Top, Bottom, Header, Footer };

// Defaults are those of default_print_settings (a new sheet).
struct PrintSettings {
  Orientation orientation = Orientation::Portrait;
  std::string paper = "Letter";
  std::array<float, 6> margins{0.7f, 0.7f, 0.75f, 0.75f, 0.3f, 0.3f};  // inches: left, right, top, bottom, header, footer
  std::optional<core::RangeRef> print_area;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> title_rows;  // first and last row repeated at the top
  std::optional<std::pair<std::uint32_t, std::uint32_t>> title_cols;  // first and last column repeated at the left
  std::uint16_t scale = 100;                                          // percent
  std::optional<std::pair<std::uint16_t, std::uint16_t>> fit_to;      // pages wide, pages tall; 0: automatic
  bool gridlines = false;
  bool headings = false;
  bool center_h = false;
  bool center_v = false;
  std::string header;  // with its section and field codes, verbatim
  std::string footer;
  std::vector<std::uint32_t> row_breaks;  // rows that begin a new page, in stored order
  std::vector<std::uint32_t> col_breaks;  // columns that begin a new page
  bool different_first = false;
  bool different_odd_even = false;
  std::string first_header;
  std::string first_footer;
  std::string even_header;
  std::string even_footer;
  bool hf_scale_with_doc = true;
  bool hf_align_with_margins = true;

  float margin(Margin m) const { return margins[static_cast<std::size_t>(m)]; }
  friend bool operator==(const PrintSettings&, const PrintSettings&) = default;
};

PrintSettings default_print_settings();

// Whether every margin is a finite number: a margin that is not has no form in which a saved workbook
// can be read back, so the code that sets margins refuses such values.
bool margins_are_finite(const PrintSettings& settings);

// The record as a JSON value (the result of the page-setup command): the 24 members of the file form,
// ordered by key, each margin the double that holds the stored single-precision value exactly (0.7
// gives 0.699999988079071), a margin that is not finite as null.
JsonValue print_settings_to_value(const PrintSettings& settings);

// {"start": {"row", "col"}, "end": {"row", "col"}}, 0-based.
JsonValue range_ref_to_value(const core::RangeRef& range);

}  // namespace quorvel::model
