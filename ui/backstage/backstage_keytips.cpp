// The File view's key tips: Alt (or F10) shows a letter on every row of the navigation column; a
// page's letter opens that page and shows the letters of its controls, and the next letter makes
// the control act as a click would (a drop-down opens, a field takes the keys, a box flips). The
// keys are read by the ribbon's key-tip input over this table of its own.

#include <algorithm>

#include "ui/backstage/backstage.hpp"
#include "ui/ribbon/keytip_input.hpp"
#include "ui/widgets/chrome.hpp"

namespace quorvel::ui::backstage {

namespace {

using keytips::KeyTipEntry;
using K = keytips::KeyTipKind;

// Tab rows open a page (the target is its name); Activate rows name the control that acts.
constexpr KeyTipEntry BACKSTAGE_KEYTIPS[] = {
    // The navigation column.
    {"B", K::Activate, "nav.back"},
    {"H", K::Tab, "home"},
    {"N", K::Tab, "new"},
    {"O", K::Tab, "open"},
    {"I", K::Tab, "info"},
    {"S", K::Activate, "nav.save"},
    {"A", K::Tab, "saveAs"},
    {"P", K::Tab, "print"},
    {"E", K::Tab, "export"},
    {"C", K::Activate, "nav.close"},
    {"T", K::Tab, "options"},
    // Home: the new-workbook tiles, the recent workbooks and the link to the rest.
    {"HL", K::Activate, "new.blank"},
    {"HU", K::Activate, "new.budget"},
    {"HD", K::Activate, "new.sales"},
    {"HG", K::Activate, "new.grades"},
    {"H1", K::Activate, "recent.1"},
    {"H2", K::Activate, "recent.2"},
    {"H3", K::Activate, "recent.3"},
    {"H4", K::Activate, "recent.4"},
    {"H5", K::Activate, "recent.5"},
    {"H6", K::Activate, "recent.6"},
    {"H7", K::Activate, "recent.7"},
    {"H8", K::Activate, "recent.8"},
    {"HM", K::Activate, "home.more"},
    // New.
    {"NL", K::Activate, "new.blank"},
    {"NU", K::Activate, "new.budget"},
    {"ND", K::Activate, "new.sales"},
    {"NG", K::Activate, "new.grades"},
    // Open: Browse and the first nine recent workbooks.
    {"OB", K::Activate, "open.browse"},
    {"O1", K::Activate, "recent.1"},
    {"O2", K::Activate, "recent.2"},
    {"O3", K::Activate, "recent.3"},
    {"O4", K::Activate, "recent.4"},
    {"O5", K::Activate, "recent.5"},
    {"O6", K::Activate, "recent.6"},
    {"O7", K::Activate, "recent.7"},
    {"O8", K::Activate, "recent.8"},
    {"O9", K::Activate, "recent.9"},
    // Info: Protect Workbook and the six property fields.
    {"IP", K::Activate, "info.protect"},
    {"IT", K::Activate, "prop.title"},
    {"IS", K::Activate, "prop.subject"},
    {"IA", K::Activate, "prop.author"},
    {"IC", K::Activate, "prop.company"},
    {"IK", K::Activate, "prop.keywords"},
    {"ID", K::Activate, "prop.description"},
    // Save As.
    {"AY", K::Activate, "backstage_save_type"},
    {"AB", K::Activate, "saveAs.browse"},
    // Print: the printer form, the Print button, what to print and the pager.
    {"PP", K::Activate, "print.print"},
    {"PI", K::Activate, "print.printer"},
    {"PR", K::Activate, "print.refresh"},
    {"PC", K::Activate, "print.copies"},
    {"PD", K::Activate, "print.duplex"},
    {"PG", K::Activate, "print.grayscale"},
    {"PS", K::Activate, "backstage_print_scope"},
    {"PF", K::Activate, "print.fit"},
    {"PU", K::Activate, "print.pageSetup"},
    {"PV", K::Activate, "print.previous"},
    {"PN", K::Activate, "print.next"},
    // Export.
    {"EP", K::Activate, "export.pdf"},
    {"EC", K::Activate, "export.csv"},
    {"EH", K::Activate, "export.html"},
    // Options.
    {"TT", K::Activate, "backstage_theme"},
    {"TL", K::Activate, "backstage_language"},
    {"TF", K::Activate, "options.formulaBar"},
    {"TA", K::Activate, "options.autoComplete"},
    {"TS", K::Activate, "options.autoSave"},
    {"TU", K::Activate, "options.automatic"},
    {"TE", K::Activate, "options.automaticExceptTables"},
    {"TM", K::Activate, "options.manual"},
    {"TI", K::Activate, "options.iterative"},
};

// What this frame's controls read: the keys typed (none while key tips are off) and the control a
// completed key tip asks to act. Set by the frame's key-tip step, cleared when the frame ends.
struct BackstageKeyTipFrame {
  const std::optional<std::string>* typed = nullptr;
  std::string_view request;
  platform::Rect clip;  // the File view: badges may stand in a page's margins
};
BackstageKeyTipFrame& backstage_keytip_frame() {
  static BackstageKeyTipFrame frame;
  return frame;
}

}  // namespace

std::span<const keytips::KeyTipEntry> backstage_keytip_table() { return BACKSTAGE_KEYTIPS; }

std::optional<std::string_view> backstage_keytip_keys(std::string_view typed, std::string_view target) {
  for (const KeyTipEntry& row : BACKSTAGE_KEYTIPS)
    if (row.target == target && row.keys.size() == typed.size() + 1 && row.keys.starts_with(typed)) return row.keys;
  return std::nullopt;
}

bool backstage_typing(platform::Context& ctx) {
  return ctx.memory().get<bool>(platform::Id::fixed("backstage_typing")).value_or(false);
}

void remember_backstage_typing(platform::Context& ctx) {
  (void)ctx.memory().remember_changed(platform::Id::fixed("backstage_typing"), ctx.output().ime_rect.has_value());
}

void run_backstage_keytips(UiApp& app, platform::Context& ctx, platform::Rect view, FrameRequests& out) {
  BackstageKeyTipFrame& frame = backstage_keytip_frame();
  frame.typed = &app.keytips.sequence;
  frame.request = {};
  frame.clip = view;
  // The keys belong to a field being typed in, a dialog or a message; an open list keeps them too
  // until key tips are on.
  const bool idle = !app.dialog && !app.message_box && !backstage_typing(ctx) && (app.keytips.sequence || !ctx.any_popup_open());
  const bool was_on = app.keytips.sequence.has_value();
  const std::size_t before = was_on ? app.keytips.sequence->size() : 0;
  const std::vector<ribbon::KeyTipAction> actions = ribbon::handle_keytip_keys(app.keytips, ctx, idle, BACKSTAGE_KEYTIPS);
  if (was_on != app.keytips.sequence.has_value() || (was_on && app.keytips.sequence->size() != before)) {
    if (was_on) ctx.close_popups();
    ctx.request_repaint();
  }
  for (const ribbon::KeyTipAction& a : actions) {
    if (a.kind == ribbon::KeyTipActionKind::RibbonTab) {
      const auto* page = std::find(std::begin(BACKSTAGE_PAGES), std::end(BACKSTAGE_PAGES), a.target);
      if (page != std::end(BACKSTAGE_PAGES)) out.new_page = std::uint8_t(page - std::begin(BACKSTAGE_PAGES));
    } else if (a.kind == ribbon::KeyTipActionKind::Menu) {
      frame.request = a.target;
    }
    ctx.request_repaint();
  }
}

void end_backstage_keytips() { backstage_keytip_frame() = {}; }

bool backstage_keytip_at(platform::Context& ctx, platform::Vec2 at, std::string_view target) {
  BackstageKeyTipFrame& frame = backstage_keytip_frame();
  if (frame.typed && *frame.typed)
    if (const std::optional<std::string_view> keys = backstage_keytip_keys(**frame.typed, target))
      widgets::show_ribbon_keytips(ctx, frame.clip, *frame.typed, *keys, at);
  if (frame.request.empty() || frame.request != target) return false;
  frame.request = {};
  return true;
}

bool backstage_keytip(Area& area, platform::Rect control, std::string_view target) {
  return backstage_keytip_at(area.ctx(), {control.min.x - 11, control.center().y}, target);
}

std::string_view backstage_keytip_request() { return backstage_keytip_frame().request; }

}  // namespace quorvel::ui::backstage
