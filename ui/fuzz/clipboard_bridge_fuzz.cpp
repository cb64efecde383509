// The system clipboard holds outside bytes: its text and HTML flavour go through the paste, the own-
// copy test and the Paste Special import. Input: one byte of choices, then the text, a NUL and the HTML.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/fuzz/fuzz_flags.hpp"
#include "engine/clipboard_budgets.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "ui/clipboard_bridge.hpp"
#include "ui/ui_app.hpp"

namespace {
constexpr std::size_t CLIPBOARD_FUZZ_CELLS = 64;
}  // namespace

// The corpus holds clipboards of many cells and deep tags for its replay. Every cell of a clipboard
// is pasted, recalculated and copied again (a Paste Special three times over: into a scratch book,
// out of it, into the workbook), so fuzzing stays at half a kilobyte, and both grids at 64 cells:
// the text's fields and the HTML reader's cells (a wide span would otherwise paste a hundred
// thousand empty cells). Half a kilobyte of "1\t" pasted all 256 of its cells, a few times slower
// than the rest of an input, and more cells of the same kind reach nothing new.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  quorvel::engine::set_html_clipboard_cell_budget(CLIPBOARD_FUZZ_CELLS);
  quorvel::engine::set_clipboard_text_field_budget(CLIPBOARD_FUZZ_CELLS);
  quorvel::core::fuzz_input_cap(argc, argv, 512);
  quorvel::core::fuzz_few_rare_features(argc, argv, 1);
  return 0;
}

namespace {

// An engine with a blank workbook, built once: each input starts from a copy of it (opening a book
// was a tenth of each input's time). The inputs stay independent: none changes the copied one. Its
// code now runs once, in the fuzzer's first call, whose coverage libFuzzer does not count.
const quorvel::engine::Engine& clipboard_blank_engine() {
  static const quorvel::engine::Engine blank = [] {
    quorvel::engine::Engine e;
    quorvel::engine::open_blank_book(e);
    return e;
  }();
  return blank;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  if (size == 0) return 0;
  const std::uint8_t choices = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t nul = rest.find('\0');
  const std::optional<std::string> text = std::string(rest.substr(0, nul));
  const std::optional<std::string> html =
      nul == std::string_view::npos ? std::nullopt : std::optional<std::string>(std::string(rest.substr(nul + 1)));
  engine::Engine e = clipboard_blank_engine();
  ui::HostServices host;
  host.read_clipboard_text = [&] { return text; };
  host.read_clipboard_html = [&] { return html; };
  ui::UiApp app(std::move(e), std::move(host));
  if (choices & 1) {
    // An own copy first, so that the comparisons with the engine's block run.
    engine::Json p = engine::Json::object();
    p["cell"] = "A1";
    p["input"] = "=1+1";
    (void)engine::run_command_for_ui(app.engine, "cell.set", p);
    (void)ui::execute_command(app, choices & 2 ? "edit.cut" : "edit.copy", engine::Json::object());
  }
  if (choices & 4) (void)ui::execute_command(app, "edit.pasteSpecial", engine::Json{{"what", "values"}});
  else if (choices & 8) ui::paste_clipboard(app);
  else ui::paste_clipboard_text(app, text.value_or(""));
  // The comparison is symmetric.
  if (ui::same_clipboard_text(*text, html.value_or("")) != ui::same_clipboard_text(html.value_or(""), *text))
    __builtin_trap();
  return 0;
}
