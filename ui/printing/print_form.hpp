#pragma once
// The print settings form: printer, refresh, copies, two-sided mode and grey scale. It edits the
// print state directly (no command runs) and starts the first discovery when first shown.

#include <array>
#include <string_view>

#include "ui/printing/print_state.hpp"
#include "ui/widgets/area.hpp"

namespace quorvel::ui::printing {

// Already translated: printer, placeholder, refresh, copies, printer default, two-sided, one-sided,
// long edge, short edge, grey scale.
using PrintPanelLabels = std::array<std::string_view, 10>;

// Where the form's controls lie in this frame, for the badges of their key tips.
struct PrintPanelPlaces {
  platform::Rect printer, refresh, copies, duplex, grayscale;
};

// Starts the first discovery, takes the replies (asking for a frame within 100 ms while one is
// awaited) and draws the form, disabled while a job is submitted. `activate` names the control a
// key tip asks to act in this frame, as a click would: "printer" or "duplex" opens its list,
// "refresh" refreshes, "copies" takes the keys for typing, "grayscale" flips the box.
void show_print_panel(PrintDialogState& state, widgets::Area& area, const DiscoveryService* discover, std::string_view id,
                      const PrintPanelLabels& labels, std::string_view activate = {}, PrintPanelPlaces* places = nullptr);

}  // namespace quorvel::ui::printing
