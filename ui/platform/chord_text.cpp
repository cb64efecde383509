#include "ui/platform/chord_text.hpp"

namespace quorvel::ui::platform {

namespace {

constexpr std::string_view CONTROL = "\xE2\x8C\x83", OPTION = "\xE2\x8C\xA5";
constexpr std::string_view SHIFT = "\xE2\x87\xA7", COMMAND = "\xE2\x8C\x98";
constexpr std::string_view CMD_PLUS = "Cmd+";

// The modifier sign at the start of `s`: 1 Ctrl (⌃ or ⌘), 2 Alt, 3 Shift; 0 for none.
int sign_at(std::string_view s) {
  if (s.starts_with(COMMAND) || s.starts_with(CONTROL)) return 1;
  if (s.starts_with(OPTION)) return 2;
  if (s.starts_with(SHIFT)) return 3;
  return 0;
}

}  // namespace

bool chords_use_symbols() {
#if defined(__APPLE__)
  return true;
#else
  return false;
#endif
}

std::string_view platform_chords(std::string_view text, std::string& scratch) {
  return platform_chords(text, scratch, chords_use_symbols());
}

std::string_view platform_chords(std::string_view text, std::string& scratch, bool symbols) {
  if (symbols) return text;
  bool any = text.find(CMD_PLUS) != std::string_view::npos;
  for (std::size_t i = 0; !any && i < text.size(); ++i) any = sign_at(text.substr(i)) != 0;
  if (!any) return text;
  scratch.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    if (rest.starts_with(CMD_PLUS)) {
      scratch += "Ctrl+";
      i += CMD_PLUS.size();
      continue;
    }
    if (sign_at(rest) == 0) {
      scratch += text[i++];
      continue;
    }
    bool ctrl = false, alt = false, shift = false;
    while (i < text.size()) {
      const int s = sign_at(text.substr(i));
      if (s == 0) break;
      (s == 1 ? ctrl : s == 2 ? alt : shift) = true;
      i += 3;  // every sign is three bytes of UTF-8
    }
    if (ctrl) scratch += "Ctrl+";
    if (alt) scratch += "Alt+";
    if (shift) scratch += "Shift+";
  }
  return scratch;
}

}  // namespace quorvel::ui::platform
