/*
 * Draws the print settings controls and writes the user's choices straight into the print state.
 * Worker replies are taken before the first control is laid out, so the lists and the enabled flag
 * reflect what has just arrived. A key tip's request joins the path a click takes, and both change
 * settings only while no job is submitted.
 */
#include "ui/printing/print_form.hpp"

#include <algorithm>
#include <cmath>

#include "ui/platform/toolkit.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/drag_number.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::printing {

using platform::Anchor;
using platform::CornerRadii;
using platform::Id;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;
using widgets::Area;

namespace {

// The order must match `duplex_labels` in show_print_panel: a row's index picks both its label and
// the mode stored.
constexpr plenk::Duplex DUPLEX_ROWS[] = {plenk::Duplex::PrinterDefault, plenk::Duplex::Off, plenk::Duplex::LongEdge,
                                         plenk::Duplex::ShortEdge};

}  // namespace

void show_print_panel(PrintDialogState& state, Area& area, const DiscoveryService* discover, std::string_view id,
                      const PrintPanelLabels& labels, std::string_view activate, PrintPanelPlaces* places) {
  PrintPanelPlaces unused;
  PrintPanelPlaces& at = places ? *places : unused;
  platform::Context& ctx = area.ctx();
  // refresh_printers sets `discovery_started`, so a first discovery that failed or found nothing
  // is not restarted every frame; after that this form asks again only on a refresh.
  if (!state.discovery_started && !state.discovery && !state.submission && discover && *discover) refresh_printers(state, *discover);
  if (poll_print_replies(state)) ctx.request_repaint_after(100);
  const bool enabled = !state.submission;
  const Id form = Id::fixed(id);
  const float width = std::clamp(area.available_width(), 32.0f, 230.0f);

  widgets::form_label(area, labels[0]);
  area.space(4);
  platform::Response printer = widgets::drop_down_face(area, form.with("printer"), state.printer.empty() ? labels[1] : std::string_view(state.printer), width, enabled);
  at.printer = printer.rect;
  // Must be set before begin_menu gets the response, so that a key tip opens the list as a click
  // does.
  if (activate == "printer" && enabled) printer.clicked = true;
  if (enabled) {
    // The focus test comes first, so the Down key is consumed only while this control has the
    // focus.
    const bool keyboard = ctx.has_focus(printer.id) && ctx.input().consume_key(platform::Key::ArrowDown);
    if (std::optional<Area> menu = widgets::begin_menu(ctx, printer.id.with("popup"), printer, keyboard)) {
      for (const plenk::PrinterInfo& p : state.printers)
        if (widgets::menu_row(*menu, p.name, p.name == state.printer ? std::optional(icons::IconKind::Check) : std::nullopt, {}, width)
                .clicked)
          state.printer = p.name;
      widgets::end_menu(ctx, *menu);
    }
  }
  area.space(6);
  const platform::Response refresh = widgets::push_button(area, form.with("refresh"), labels[2]);
  at.refresh = refresh.rect;
  if ((refresh.clicked || activate == "refresh") && enabled && !state.discovery && discover && *discover)
    refresh_printers(state, *discover);
  area.space(8);
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    widgets::form_label(row, labels[3]);
    if (activate == "copies" && enabled) ctx.request_focus(form.with("copies"));
    double copies = double(state.copies);
    // The field edits a double: a non-finite value is dropped, others are rounded and then
    // clamped, so 2.6 becomes 3, 0.3 becomes 1 and 1200 becomes 999.
    if (widgets::drag_number(row, form.with("copies"), copies, 80, 0.25) && enabled && std::isfinite(copies))
      state.copies = std::uint32_t(std::clamp(std::round(copies), 1.0, 999.0));
    const Rect used = row.used();
    // The number field is the last thing in the row, so it takes the rightmost 80 of the used
    // width; this 80 must match the width given to drag_number.
    at.copies = Rect{{used.max.x - 80, used.min.y}, used.max};
  });
  area.space(8);
  widgets::form_label(area, labels[5]);
  area.space(4);
  const std::string_view duplex_labels[] = {labels[4], labels[6], labels[7], labels[8]};
  std::string_view face = labels[4];
  for (std::size_t i = 0; i < std::size(DUPLEX_ROWS); ++i)
    if (DUPLEX_ROWS[i] == state.duplex) face = duplex_labels[i];
  platform::Response duplex = widgets::drop_down_face(area, form.with("duplex"), face, width, enabled);
  at.duplex = duplex.rect;
  if (activate == "duplex" && enabled) duplex.clicked = true;
  if (enabled) {
    const bool keyboard = ctx.has_focus(duplex.id) && ctx.input().consume_key(platform::Key::ArrowDown);
    if (std::optional<Area> menu = widgets::begin_menu(ctx, duplex.id.with("popup"), duplex, keyboard)) {
      for (std::size_t i = 0; i < std::size(DUPLEX_ROWS); ++i)
        if (widgets::menu_row(*menu, duplex_labels[i], DUPLEX_ROWS[i] == state.duplex ? std::optional(icons::IconKind::Check) : std::nullopt,
                              {}, width)
                .clicked)
          state.duplex = DUPLEX_ROWS[i];
      widgets::end_menu(ctx, *menu);
    }
  }
  area.space(8);
  bool grey = state.grayscale;
  // The else keeps a click and a key tip in the same frame from flipping the value twice.
  if (widgets::check_box(area, form.with("grayscale"), labels[9], grey) && enabled) state.grayscale = grey;
  else if (activate == "grayscale" && enabled) state.grayscale = !state.grayscale;
  // Measured up from the bottom of the used space, so this must come before anything else is added
  // below the check box.
  at.grayscale = Rect{{area.rect().min.x, area.used().max.y - 20}, {area.rect().min.x + 16, area.used().max.y}};
}

}  // namespace quorvel::ui::printing
