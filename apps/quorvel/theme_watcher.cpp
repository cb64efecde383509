/*
 * Finds out whether the desktop prefers light or dark by running command-line tools and parsing
 * what they print, and passes each change to the UI through a shared channel. A detached thread
 * repeats the reading: the portal is asked through gdbus first, and gsettings when that gives
 * nothing usable. The thread holds the channel weakly, so dropping the last shared pointer to it
 * is how the watcher is told to end. Reports are appended under the channel's own lock.
 */
#include "apps/quorvel/theme_watcher.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/log.hpp"

extern char** environ;

namespace quorvel::app {

std::optional<std::uint8_t> parse_portal_color_scheme(std::string_view output) {
  const std::size_t at = output.find("uint32 ");
  if (at == std::string_view::npos) return std::nullopt;
  // The 7 is the length of "uint32 ". In "(<<uint32 1>>,)" the match is at 3, so the digit is read
  // at 10.
  const std::size_t digit = at + 7;
  if (digit >= output.size()) return std::nullopt;
  switch (output[digit]) {
    case '1': return 1;
    case '2': return 0;
    case '0': return 2;
    default: return std::nullopt;
  }
}

std::optional<std::uint8_t> parse_gsettings_color_scheme(std::string_view output) {
  // The quotes are part of the match, since gsettings prints a string value with them.
  if (output.find("'prefer-dark'") != std::string_view::npos) return 1;
  if (output.find("'prefer-light'") != std::string_view::npos || output.find("'default'") != std::string_view::npos)
    return 0;
  return std::nullopt;
}

namespace {

// Runs the program (found on PATH) with its arguments and gives its standard output when it ends
// with status 0 within a few seconds.
std::optional<std::string> run_output(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the read loop: while it stays open, the pipe never
  // reports its end.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buf[512];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    // Output past the cap is still read but thrown away, so a talkative child does not block on a
    // full pipe.
    if (out.size() < 4096) out.append(buf, std::size_t(n));
  }
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// A portal answer of 0 comes back as the value 2, which counts as an answer, so gsettings is not
// asked then.
std::optional<std::uint8_t> read_desktop_theme() {
  if (auto out = run_output({"gdbus", "call", "--session", "--timeout", "2", "--dest", "org.freedesktop.portal.Desktop",
                             "--object-path", "/org/freedesktop/portal/desktop", "--method",
                             "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance", "color-scheme"}))
    if (auto r = parse_portal_color_scheme(*out)) return r;
  if (auto out = run_output({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"}))
    if (auto r = parse_gsettings_color_scheme(*out)) return r;
  return std::nullopt;
}

bool send(const std::weak_ptr<ui::ThemeChannel>& to, std::uint8_t report) {
  std::shared_ptr<ui::ThemeChannel> channel = to.lock();
  if (!channel) return false;
  std::lock_guard<std::mutex> g(channel->lock);
  channel->reports.push_back(report);
  return true;
}

}  // namespace

std::shared_ptr<ui::ThemeChannel> start_theme_watcher() {
  auto channel = std::make_shared<ui::ThemeChannel>();
  try {
    std::thread([weak = std::weak_ptr<ui::ThemeChannel>(channel)] {
      core::set_thread_name("quorvel-desktop-theme");
      core::run_reporting_failures([&] {
        std::optional<std::uint8_t> last;
        bool any = false;
        for (;;) {
          std::optional<std::uint8_t> now = read_desktop_theme();
          // `last` starts empty, so the first reading is reported. A later failed reading leaves
          // `last` alone and sends nothing.
          if (now && now != last) {
            if (!send(weak, *now)) return;
            last = now;
            any = true;
          } else if (!now && !any) {
            // Nothing answers: one report of no information, then sleep for good.
            if (!send(weak, 2)) return;
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(4));
          }
          std::this_thread::sleep_for(std::chrono::seconds(4));
          if (weak.expired()) return;
        }
      });
    }).detach();
  } catch (const std::system_error&) {
    // The thread could not be started: the caller gets null instead of a channel nobody fills.
    return nullptr;
  }
  return channel;
}

}  // namespace quorvel::app
