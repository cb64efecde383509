#pragma once
// Key chords as this platform writes them. The program's texts name chords in one form ("Bold (⌘B)",
// "AutoSum (⌘⇧T)", "Cmd+S"); on Linux and Windows a user reads "Ctrl+B", "Ctrl+Shift+T", "Ctrl+S".

#include <string>
#include <string_view>

namespace quorvel::ui::platform {

// Whether the chords of texts are shown with the command key's own signs (macOS).
bool chords_use_symbols();

// `text` with its chords in this platform's form: the text itself when it holds none (or the
// platform writes them as they are), else the rewritten text in `scratch` (its capacity reused, so a
// text shown every frame allocates once). A run of the signs ⌃ ⌥ ⇧ ⌘ before a key becomes
// "Ctrl+", "Alt+", "Shift+" in that order; "Cmd+" becomes "Ctrl+".
std::string_view platform_chords(std::string_view text, std::string& scratch);
std::string_view platform_chords(std::string_view text, std::string& scratch, bool symbols);

}  // namespace quorvel::ui::platform
