#pragma once
// The program's start-up: the command line, the engine with its first workbook, the host services,
// the UI object, the preference files, the graphics choice and the window, which then owns the main
// thread until it closes; the files named on the command line open beside the window's making.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quorvel::ui {
struct ControlChannel;
}

namespace quorvel::app {

inline constexpr const char* PRODUCT_NAME = "Ombrisk Dozev";

// The 40 hexadecimal digits of the source revision the program was built from.
const char* build_id();
// "Ombrisk Dozev 0.9.6 ({build id})".
std::string version_line();

struct CommandLine {
  std::optional<std::string> sample;
  std::vector<std::string> files;
  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};
enum class EarlyExit { Version, Help, Control };

// Version and help anywhere win (version first); then left to right: "--sample" takes the next
// argument whatever it is ("sales" when it is last), "--control" ends the run, "-psn_…" is skipped,
// everything else is a file.
std::variant<CommandLine, EarlyExit> parse_command_line(std::span<const std::string> args);

// The main routine: the process exit status (0, 1 when the window did not start, 2 for --control).
// `control` is for the test tool only: the program itself attaches no request source. So is
// `draw_screenshot_frames_only`: the tool's window draws only the frames its screenshots are taken
// of, as nobody looks at the others.
int run_app(std::span<const std::string> args, std::shared_ptr<ui::ControlChannel> control = nullptr,
            bool draw_screenshot_frames_only = false);

}  // namespace quorvel::app
