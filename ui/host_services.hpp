#pragma once
// The operations of the desktop that the UI calls instead of the system itself: file dialogs, the
// clipboard, links, printing. Start-up fills the record and hands it to the UI; an empty member
// means the desktop offers no such service, and the UI says what it does then. All members are
// called on the UI thread; the print members start threads of their own and return at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plenk-libs/ui/printing.hpp"
#include "plenk-libs/ui/reply_channel.hpp"
#include "ui/printing/print_state.hpp"

namespace quorvel::ui {

// Where a deferred picture chooser leaves its answer (ui/dialogs/dialog_state.hpp).
struct PendingPicture;

// What a print submission asks for.
struct PrintSettings {
  std::optional<std::string> printer;  // none: the system's default printer
  std::uint32_t copies = 1;
  bool grayscale = false;
  plenk::Duplex duplex = plenk::Duplex::PrinterDefault;
};

// The receipt of a submitted job, or why it failed.
using PrintReply = printing::PrintReply;

// Files the desktop hands over outside a dialog; the UI takes them out each frame.
struct OpenedFiles {
  std::mutex lock;
  std::vector<std::string> paths;
};

struct HostServices {
  std::function<plenk::ReplyReceiver<std::vector<plenk::PrinterInfo>>()> discover_printers;
  std::function<plenk::ReplyReceiver<PrintReply>(std::string pdf, PrintSettings settings)> submit_print;
  std::function<std::optional<std::string>()> pick_open_path;
  std::function<std::optional<std::string>(std::string_view suggested_name)> pick_save_path;
  std::function<std::optional<std::string>()> pick_picture_path;
  // A chooser that answers later: it pushes the chosen file's name and bytes into the slot (none
  // installed by the program's start-up).
  std::function<void(std::shared_ptr<PendingPicture>)> request_picture;
  std::function<void(std::string_view target)> open_link;
  // None on success, else one of the clipboard's failure texts.
  std::function<std::optional<std::string>(std::string_view html, std::string_view text)> write_clipboard;
  std::function<std::optional<std::string>()> read_clipboard_html;
  std::function<std::optional<std::string>()> read_clipboard_text;
  std::function<void(std::string_view name, std::string bytes)> save_bytes;
  std::function<void()> start_open_picker;
  std::function<void(std::string pdf)> print_bytes;
  std::shared_ptr<OpenedFiles> opened_files;
};

}  // namespace quorvel::ui
