#pragma once
// The keyboard side of key tips: Alt or F10 turns the mode on, typed letters walk the key-tip table,
// and a completed sequence becomes an action the frame runs. The keys it takes (and the text they
// type) are removed from the frame's input, so the grid and the editors never see them.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "ui/keytip_state.hpp"
#include "ui/platform/input.hpp"
#include "ui/keytips/keytip_table.hpp"

namespace quorvel::ui {
class UiApp;
}
namespace quorvel::ui::platform {
class Context;
}

namespace quorvel::ui::ribbon {

using keytips::KeyTipEntry;
using keytips::KeyTipKind;

enum class KeyTipActionKind : std::uint8_t { RibbonTab, Command, Dialog, CommandIfPresent, Menu };
// The File button's letter: the start of the File view's rows ("FA" Save As ...).
inline constexpr std::string_view FILE_KEYS = "F";

struct KeyTipAction {
  KeyTipActionKind kind;
  std::string_view target;  // a view into the key-tip table
  std::string_view param_key = {}, param_value = {};  // the row's one parameter, when it has one
};

void toggle_keytips(KeyTipState& state);
void reset_keytips(KeyTipState& state);
// Switches the mode off and appends the action of a completed row of kind 1 to 4.
void finish_keytip(KeyTipState& state, const KeyTipEntry& row, std::vector<KeyTipAction>& actions);

// Once a frame: walks the frame's input, takes the events key tips use and returns the actions. With
// `idle` false (an editor, dialog, message box or focused field) or without the window's focus the
// state is reset and nothing is taken.
std::vector<KeyTipAction> handle_keytip_keys(KeyTipState& state, platform::Context& ctx, bool idle);
// The same over another table of key tips (the File view's): its Tab rows give RibbonTab actions.
std::vector<KeyTipAction> handle_keytip_keys(KeyTipState& state, platform::Context& ctx, bool idle,
                                             std::span<const KeyTipEntry> table);

// The events whose position is not among the consumed ones, in order.
std::vector<platform::InputEvent> drop_consumed_events(std::span<const platform::InputEvent> events,
                                                       std::span<const std::size_t> consumed);

// The frame's key-tip step: the idle test, the handler, closing the open popup when the sequence
// changed, and the actions run (the tab; a command, a dialog, or a command the catalogue has, each
// as any control runs its target, `run_target`; the ribbon request).
void run_keytip_step(UiApp& app, platform::Context& ctx);
// Whether the keyboard is free for key tips this frame.
bool keytips_idle(const UiApp& app, const platform::Context& ctx);

}  // namespace quorvel::ui::ribbon
