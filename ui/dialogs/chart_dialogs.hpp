#pragma once
// The chart choices of the Insert Chart dialog: the fixed list of its All Charts tab, the list of
// the tab showing, and the glyph of a chart type.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog_state.hpp"
#include "ui/icons/icons.hpp"
#include "ui/platform/context.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui {

struct ChartChoiceRow {
  std::string_view type, subtype, label;  // subtype "" for the plain variant
};
struct ChartChoice {
  std::string type, subtype, label;
};
// One entry as the list shows it, read in place (valid while the state is unchanged).
struct ChartChoiceView {
  std::string_view type, subtype, label;
};
std::size_t chart_choice_count(const DialogState& state);
ChartChoiceView chart_choice_at(const DialogState& state, std::size_t i);
// The 20 entries of All Charts, in order.
std::span<const ChartChoiceRow> all_chart_choices();
// The list of the tab showing: All Charts' entries, else one per element of the recommendations
// (`list`), each text taken from the element's string member of that name, else empty.
std::vector<ChartChoice> chart_choices(const DialogState& state);
// Makes entry n of that list the chosen one (`selected`, values `type` and `subtype`); nothing
// when n is past its end.
void select_chart_choice(DialogState& state, std::size_t n);
// One entry of the Insert Chart list, in a row of its own: the kind's icon in `icon`, then a button
// with the label as stored, drawn selected when `index` is `selected`. Gives the button's response.
platform::Response chart_choice_tile(widgets::Area& row, const ChartChoiceView& choice, platform::Color icon,
                                     std::size_t index, std::size_t selected);
// Column, line, pie or scatter glyph by the exact type text; the generic chart for any other.
icons::IconKind chart_kind_icon(std::string_view type);

}  // namespace quorvel::ui
