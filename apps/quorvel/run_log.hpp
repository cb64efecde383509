#pragma once
// The log file of a run: quorvel.log in the profile directory's "logs" folder, unless there is no
// profile directory or QUORVEL_NO_PREFS is set (then the lines held back for it are dropped).

namespace quorvel::app {

inline constexpr const char* PRODUCT_VERSION = "0.9.6";

// Opens or disables the log file and logs the outcome ("Ombrisk 0.9.6, log file {path}" or the
// warning "no log file: {reason}"). Call once, after the logger is installed.
void open_run_log();

}  // namespace quorvel::app
