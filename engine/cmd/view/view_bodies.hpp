#pragma once
// The edit-transaction bodies of the view and page-layout commands: frozen panes, the sheet's view and
// print switches, page setup, print area and titles, page breaks, headers and footers, and the
// workbook theme, with the theme presets and the colour reader of the theme command.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "engine/command_result.hpp"
#include "engine/json.hpp"
#include "engine/theme_presets.hpp"
#include "model/color.hpp"

namespace quorvel::engine {

struct Engine;

// (rows, columns) frozen at the top and the left; none unfreezes.
using FreezePanes = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
using MarginSet = std::array<float, 6>;  // left, right, top, bottom, header, footer
using LinePair = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

// Each body works on the active sheet of the active workbook ("no such sheet" when its index names
// none), unless it takes a sheet index.

// → {"freeze": [rows, columns]} or {"freeze": null}.
CommandResult set_freeze_panes_transaction(Engine& engine, const Json& params, FreezePanes panes);
// flag: "gridlines", "headings", "zeros", "rtl", "printGridlines" or "printHeadings"; the flag takes
// `on` when it is a boolean, else turns over. → {"on": value}.
CommandResult set_sheet_view_flag_transaction(Engine& engine, const Json& params, std::string_view flag);
CommandResult set_page_orientation_transaction(Engine& engine, const Json& params, bool landscape);
CommandResult set_paper_size_transaction(Engine& engine, const Json& params, std::string paper);
// The preset's six values when given, then each numeric margin key clamped to 0..20.
CommandResult set_margins_transaction(Engine& engine, const Json& params, std::optional<MarginSet> preset);
CommandResult set_print_area_transaction(Engine& engine, const Json& params, bool clear, core::RangeRef range);
CommandResult set_print_titles_transaction(Engine& engine, const Json& params, LinePair rows, LinePair cols);
// `scale` clamped to 10..400 and truncated clears fitting; a `width` or `height` key then turns it on.
CommandResult set_scale_to_fit_transaction(Engine& engine, const Json& params);
CommandResult set_page_breaks_transaction(Engine& engine, const Json& params, bool reset, bool insert, bool remove,
                                          std::uint32_t row, std::uint32_t col);

enum class HeaderFooterPart : std::uint8_t { Header, Footer };
enum class HeaderFooterSection : std::uint8_t { Left, Centre, Right };
enum class HeaderFooterPage : std::uint8_t { Odd, Even, First };
struct HeaderFooterEdit {
  HeaderFooterPart part = HeaderFooterPart::Header;
  HeaderFooterSection section = HeaderFooterSection::Centre;
  HeaderFooterPage page = HeaderFooterPage::Odd;
  std::string text;  // stored-code form
};
// Whole texts and flags of the parameters first, then the section edit. → the eight settings.
CommandResult set_header_footer_transaction(Engine& engine, const Json& params, std::size_t sheet,
                                            std::optional<HeaderFooterEdit> edit);

CommandResult apply_theme_transaction(Engine& engine, const Json& params, std::string name, ThemeColors colors,
                                      std::optional<std::string> major_font, std::optional<std::string> minor_font);

// A colour text: any number of leading "#", an optional "+", then hexadecimal digits whose value fits in
// 32 bits (kept unmasked). None for anything else, also for a value that is not a text.
std::optional<std::uint32_t> parse_theme_color_text(const Json& value);

}  // namespace quorvel::engine
