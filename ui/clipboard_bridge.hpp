#pragma once
// The system clipboard and the engine's own clipboard kept in step. Copying puts the engine's text
// and HTML table on the system clipboard and remembers what was put there; pasting decides whether
// the system clipboard still holds our own copy (the engine pastes its block, formulas included) or
// something from another program (the text, or the HTML table when there is one, is pasted).
// Paste Special works only from the engine clipboard, so outside content is imported first.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::ui {

class UiApp;
namespace platform {
class Context;
}

// What the program remembers of the system clipboard after its own copies (all empty at start).
struct ClipboardMemo {
  std::optional<std::string> last_copy_text;   // the clipboard text read back after a copy or cut
  std::optional<std::uint64_t> copy_html_hash; // hash of the HTML flavour read back after our copy
  std::optional<std::string> cut_text;         // after a cut: its text with CR LF as LF
  // A copy's text for the toolkit's clipboard output, made where no frame was at hand (a control's
  // target); the frame hands it over at its end (`hand_over_copied_text`).
  std::optional<std::string> copied_text;
};

// Outside text longer than this is not imported for Paste Special.
inline constexpr std::size_t CLIPBOARD_TEXT_LIMIT = 4'194'304;
// A HTML flavour longer than this counts as none.
inline constexpr std::size_t CLIPBOARD_HTML_LIMIT = 16'777'216;
inline constexpr std::string_view CLIPBOARD_TOO_LARGE = "Clipboard text is too large. Paste a smaller selection.";

// A stable 64-bit hash of a text (FNV-1a).
std::uint64_t html_hash(std::string_view text);
// Every CR LF pair as LF.
std::string crlf_to_lf(std::string_view text);
// Equal after trailing CR and LF are dropped from each and the remaining CRs ignored.
bool same_clipboard_text(std::string_view a, std::string_view b);

// The system clipboard's text (CR LF as LF; empty counts as none) and its HTML flavour (none over
// 16 MiB, unless `limit` is false).
std::optional<std::string> clipboard_text(UiApp& app);
std::optional<std::string> clipboard_html(UiApp& app, bool limit = true);

// Copy and Cut ("edit.copy" or "edit.cut"): both flavours in one write when the host can write HTML,
// else the text through the toolkit's clipboard output.
void copy_to_clipboard(UiApp& app, platform::Context& ctx, std::string_view id);
// The same where no frame is at hand: the text for the toolkit waits in the memo for the frame's end.
void copy_to_clipboard(UiApp& app, std::string_view id);
// The frame's end: a copy's waiting text goes to the toolkit's clipboard output.
void hand_over_copied_text(UiApp& app, platform::Context& ctx);
// Paste from the ribbon and menus.
void paste_clipboard(UiApp& app);
// Paste of a text the toolkit delivered with its paste event (Ctrl+V in the grid).
void paste_clipboard_text(UiApp& app, std::string text);
// Turns outside clipboard content into an engine clipboard block before Paste Special; none, or the
// error text.
std::optional<std::string> import_system_clipboard(UiApp& app);
// After a successful edit.copy or edit.cut run through execute_command.
void remember_own_copy(UiApp& app, std::string_view id);

}  // namespace quorvel::ui
