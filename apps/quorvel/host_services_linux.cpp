#include "apps/quorvel/host_services_linux.hpp"

#include <memory>

#include "apps/quorvel/file_dialogs.hpp"
#include "apps/quorvel/print_workers.hpp"
#include "apps/quorvel/x11_clipboard.hpp"
#include "core/log.hpp"

namespace quorvel::app {

void refuse_link(std::string_view) {
  // The target itself is not logged: it may carry a query with private data.
  QUORVEL_LOG_INFO("quorvel", "External links are disabled in Ombrisk Dozev");
}

ui::HostServices make_host_services() {
  ui::HostServices host;
  host.discover_printers = [] { return discover_printers(); };
  host.submit_print = [](std::string pdf, ui::PrintSettings settings) {
    return submit_print(std::move(pdf), std::move(settings));
  };
  host.pick_open_path = [] { return pick_open_path(); };
  host.pick_save_path = [](std::string_view name) { return pick_save_path(name); };
  host.pick_picture_path = [] { return pick_picture_path(); };
  host.open_link = [](std::string_view target) { refuse_link(target); };
  // The three clipboard members share one clipboard, released with the last of them.
  auto clipboard = std::make_shared<X11Clipboard>();
  host.write_clipboard = [clipboard](std::string_view html, std::string_view text) {
    return clipboard->write(html, text);
  };
  host.read_clipboard_html = [clipboard] { return clipboard->read_html(); };
  host.read_clipboard_text = [clipboard] { return clipboard->read_text(); };
  return host;
}

}  // namespace quorvel::app
