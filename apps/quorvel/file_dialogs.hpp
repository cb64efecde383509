#pragma once
// The open, save and picture dialogs, shown by zenity. zenity is started with an argument vector
// (one element per filter and "--filename=NAME"), never through a shell; the chosen path is its
// output less one final line feed. A cancelled dialog, an empty or non-UTF-8 path give none, and so
// does a missing zenity (with one warning in the log per run).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::app {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, lower case
};

enum class DialogKind { Open, Save };

// The default file name and the filters of the save dialog for a suggested name: its stem, and
// its extension when that is csv, pdf, xlsx or html (lower-cased), else xlsx; that extension's
// filter first. The dialog starts in the folder of a suggested absolute path (the workbook's own
// file), else in `home` (empty: where zenity starts by itself).
struct SaveChoice {
  std::string default_name;
  std::vector<DialogFilter> filters;
  std::string folder;
  // What zenity's --filename gets: the name inside the folder.
  std::string start_path() const;
};
SaveChoice save_dialog_choice(std::string_view suggested_name, std::string_view home = {});

const std::vector<DialogFilter>& open_dialog_filters();
const std::vector<DialogFilter>& picture_dialog_filters();

// zenity's arguments after the program: "--file-selection", for a save "--save" and
// "--filename=NAME", then one "--file-filter=NAME | *.ext *.EXT ..." per filter.
std::vector<std::string> zenity_arguments(DialogKind kind, const std::vector<DialogFilter>& filters,
                                          std::string_view default_name);

std::optional<std::string> pick_open_path();
// `suggested_name` may be the workbook's absolute path: the dialog then starts in its folder, else
// in the home folder ($HOME).
std::optional<std::string> pick_save_path(std::string_view suggested_name);
std::optional<std::string> pick_picture_path();

namespace detail {
// The program shown as the dialog (a test puts a fake one here); "/usr/bin/zenity" by default.
std::string& zenity_program();
}  // namespace detail

}  // namespace quorvel::app
