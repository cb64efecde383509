#pragma once
// The clipboard on X11, with its HTML flavour. Copying makes us the owner of the CLIPBOARD
// selection on a connection and thread of our own, which serves TARGETS, UTF8_STRING and
// text/html (INCR for data above the basic request size) from memory until another program takes
// the selection. Pasting asks the owner on a second connection; while we own the selection
// ourselves the data comes straight from memory (asking ourselves over X would deadlock).
//
// Reads give none for data over 64 MiB, text that is not UTF-8 and an owner silent for 1 s.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace quorvel::app {

inline constexpr std::size_t CLIPBOARD_READ_LIMIT = 64u * 1024 * 1024;

// The failure texts of a clipboard write.
inline constexpr std::string_view CLIPBOARD_EMPTY =
    "The clipboard contents were not available in the requested format or the clipboard is empty.";
inline constexpr std::string_view CLIPBOARD_UNSUPPORTED =
    "The selected clipboard is not supported with the current system configuration.";
inline constexpr std::string_view CLIPBOARD_HELD =
    "The native clipboard is not accessible due to being held by another party.";
inline constexpr std::string_view CLIPBOARD_CONVERSION =
    "The image or the text that was about the be transferred to/from the clipboard could not be converted to the "
    "appropriate format.";
inline constexpr std::string_view CLIPBOARD_UNKNOWN = "Unknown error while interacting with the clipboard: ";

// The page offered as text/html: the HTML clipboard page without its offset lines ("<html>",
// "<body>", "<!--StartFragment-->", the HTML, "<!--EndFragment-->", "</body>", "</html>", CR LF
// between lines).
std::string html_clipboard_page(std::string_view html);
// text/html bytes as text: UTF-16 with a byte-order mark converted, else UTF-8 as it is; none when
// neither decodes cleanly.
std::optional<std::string> html_bytes_as_text(std::string_view bytes);

class X11Clipboard {
 public:
  // `display`: the X display to use; none takes DISPLAY. Nothing is opened before the first use.
  explicit X11Clipboard(std::optional<std::string> display = std::nullopt);
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;
  ~X11Clipboard();

  // None on success, else one of the failure texts above.
  std::optional<std::string> write(std::string_view html, std::string_view text);
  std::optional<std::string> read_html();
  std::optional<std::string> read_text();

  struct Owner;
  struct Reader;

 private:
  std::optional<std::string> read(bool html);

  std::optional<std::string> display_;
  std::unique_ptr<Owner> owner_;
  std::unique_ptr<Reader> reader_;
  bool in_use_ = false;
};

}  // namespace quorvel::app
