#pragma once
// Differential styles laid on a style: a conditional format's over the cell's own style (the grid
// and the printed page), and a further matching rule's under the style already merged. Both read
// one list of the parts a differential style sets; a part is unset when its font colour is Auto,
// its underline None, a border line's style None, its fill pattern None, its format "General".

#include "model/style.hpp"

namespace quorvel::display {

// The differential style over the style: each set part of `dxf` replaces the style's own; bold,
// italic and strike are switched on, never off. The diagonal lines keep the style's own.
void apply_differential_style(model::Style& style, const model::Style& dxf);

// A further rule's style under the one held: each part the held style leaves unset is taken from
// `next`, the two diagonal lines among them; bold, italic and strike are on when either sets them.
// The font name and size, the alignment and the protection stay the held style's.
void merge_differential_style(model::Style& held, const model::Style& next);

}  // namespace quorvel::display
