#pragma once
// Margins dragged on the page layout view's rulers: the left and right margins on the horizontal
// ruler, top, bottom, header and footer on the vertical one. While a drag runs the pages show a
// preview laid out on a private copy of the sheet; the release sends one `pageLayout.pageSetup`.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/language.hpp"
#include "ui/page_layout/paper_view.hpp"
#include "ui/platform/context.hpp"

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::page_layout {

// "left", "right", "top", "bottom", "header", "footer"; empty for no margin.
std::string_view margin_key(std::uint8_t kind);

// The margin a drag gives, in inches rounded to hundredths: the offset (points from the page's
// leading edge) held between its bounds (half an inch short of the paired margin; the top not above
// the header, the header not below the top, and alike at the bottom). None for offsets or sizes
// that are not finite.
std::optional<float> margin_from_drag(std::uint8_t kind, double offset_pt, double page_width_pt, double page_height_pt,
                                      const std::array<float, 6>& margins);

// "Left Margin: 0.70 in", or in centimetres "… 1.78 cm", the label in the window's language.
std::string margin_tip_text(std::uint8_t kind, float inches, bool centimetres, Language language);

// The preview while a drag runs on this sheet, else `layout`.
std::shared_ptr<const engine::PaperLayout> paper_layout_of_copy(UiApp& app,
                                                                const std::shared_ptr<const model::Workbook>& workbook,
                                                                std::size_t sheet_index,
                                                                std::shared_ptr<const engine::PaperLayout> layout);

// The rulers' two drag areas, registered before the grid's own area so that they take the presses
// on them: across the top of `outer` over the cells' width, and down its left (right) side.
struct RulerResponses {
  platform::Response horizontal, vertical;
  bool present = false;
};
RulerResponses ruler_drag_areas(platform::Context& ctx, platform::Rect outer, platform::Rect cells, bool right_to_left);

// The ruler half of the view's interaction, once a frame after painting: hover tips, drag start,
// drag and release. `outer` is the grid's whole rectangle, `rulers` whether the rulers are shown.
// True while the pointer belongs to a ruler drag.
bool margin_ruler_interact(UiApp& app, platform::Context& ctx, platform::Rect outer, bool rulers,
                           const RulerResponses& areas, const engine::PaperLayout& layout, const PaperScreen& screen, std::size_t sheet_index,
                           bool right_to_left);

}  // namespace quorvel::ui::page_layout
