#pragma once
// What the grid frame shows over the painted sheet: the input message of a validated cell, notes,
// the tip of a link, the circles of invalid data, trace arrows and the page break preview (after the cells and objects), and the
// hosts of the four grid pop-ups (after the editor box): the filter drop-down, the validation list,
// the header menu and the cell context menu.
//
// A pop-up lives as long as its request in the UI object. Its host shows it, hands its body a done
// flag, and clears the request when the body sets the flag, on Escape, or on a press outside it
// (not in the frame whose press opened it).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/cell_ref.hpp"
#include "ui/grid/grid_layout.hpp"
#include "ui/platform/context.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::model {
struct Sheet;
struct Workbook;
}  // namespace quorvel::model
namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::grid {

// ---- Painted and shown over the cells (in this order) ----

void paint_validation_input(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                            core::CellRef active);
void paint_notes(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                 core::CellRef active);
void show_link_tip(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                   core::CellRef active);
// The red circles Circle Invalid Data left on the sheet (ui/validation_circles.hpp).
void paint_validation_circles(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                              core::CellRef active);
void paint_trace_arrows(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                        core::CellRef active);
void paint_page_break_preview(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                              core::CellRef active);
// All six, as the frame runs them.
void paint_grid_overlays(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                         core::CellRef active);

// ---- The pop-up hosts (in this order) ----

void show_filter_menu(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                      core::CellRef active);
void show_validation_list(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                          core::CellRef active);
void show_header_menu(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                      core::CellRef active);
void show_cell_context_menu(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                            core::CellRef active);
// All four, as the frame runs them.
void show_grid_popups(UiApp& app, platform::Context& ctx, const GridLayout& layout, const model::Sheet& sheet,
                      core::CellRef active);

// ---- Pieces the hosts share (exposed for their tests) ----

// The text of the tip of a link: its tooltip, else the target and how to follow it.
std::string link_tip_text(const std::string& target, const std::optional<std::string>& tooltip);

// One page of the page break preview.
struct PreviewPage {
  std::uint32_t first_row = 0, first_col = 0, last_row = 0, last_col = 0;
  std::uint32_t page = 0;
};
// The pages of `sheet_name` in a `file.printPreview` result: its "pageList" elements whose "sheet"
// equals the name exactly, with a "range" in A1 text and a non-negative whole "page".
std::vector<PreviewPage> preview_pages(const nlohmann::json& result, const std::string& sheet_name);

// A cell that lies under the frozen panes although its line is not frozen is hidden by them.
bool hidden_under_frozen_panes(const GridLayout& layout, core::CellRef cell);

}  // namespace quorvel::ui::grid
