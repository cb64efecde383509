#pragma once
// The host services of the Linux desktop: zenity dialogs, the X11 clipboard, CUPS printing; links
// are never opened. Nine of the thirteen members are filled.

#include "ui/host_services.hpp"

namespace quorvel::app {

ui::HostServices make_host_services();

// What open_link does with every target: one information record, and nothing is opened.
void refuse_link(std::string_view target);

}  // namespace quorvel::app
