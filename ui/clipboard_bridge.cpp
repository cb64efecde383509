/*
 * Links the system clipboard with the engine's own copied block. Copying runs the engine command,
 * then writes HTML and text through the host or leaves plain text waiting for the frame's output.
 * Pasting compares the system clipboard with `clipboard_memo` and the engine's block to decide
 * between an internal paste and one that carries outside content. The memo holds the last copied
 * text, the HTML hash and the cut text, and these must change together with the clipboard for that
 * decision to hold.
 */
#include "ui/clipboard_bridge.hpp"

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "core/log.hpp"
#include "engine/dispatch.hpp"
#include "ui/command_params.hpp"
#include "ui/platform/context.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui {

namespace {

std::string_view trimmed_line_ends(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// With HTML present, its hash must match the remembered one. Without HTML, the content counts as
// ours only if no hash was remembered. This says nothing about the text, which callers compare
// themselves.
bool looks_like_own_copy(const UiApp& app, const std::optional<std::string>& html) {
  const std::optional<std::uint64_t>& hash = app.clipboard_memo.copy_html_hash;
  if (html) return hash && *hash == html_hash(*html);
  return !hash;
}

void paste_with(UiApp& app, std::string text, const std::optional<std::string>& html) {
  Json p = Json::object();
  p["text"] = std::move(text);
  if (html) p["html"] = *html;
  invoke_when_drawn(app, "edit.paste", std::move(p));
}

}  // namespace

std::uint64_t html_hash(std::string_view text) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  // Reading bytes as unsigned matters: a negative char from 0x80 up would be sign-extended and
  // flip the upper bits of the hash.
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

// Removes only a carriage return directly before a line feed, so "a\r\nb\rc" becomes "a\nb\rc".
std::string crlf_to_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out.push_back(text[i]);
  return out;
}

// Line ends at the tail and carriage returns anywhere are ignored, so "a\r\nb\r\n" equals "a\nb".
bool same_clipboard_text(std::string_view a, std::string_view b) {
  a = trimmed_line_ends(a);
  b = trimmed_line_ends(b);
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == '\r') ++i;
    while (j < b.size() && b[j] == '\r') ++j;
    // Once one side runs out, the texts are equal only if the other has run out too.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
}

std::optional<std::string> clipboard_text(UiApp& app) {
  // The host callback may be unset; that, a failed read and empty text all mean there is nothing
  // to paste.
  if (!app.host.read_clipboard_text) return std::nullopt;
  std::optional<std::string> text = app.host.read_clipboard_text();
  if (!text || text->empty()) return std::nullopt;
  return crlf_to_lf(*text);
}

std::optional<std::string> clipboard_html(UiApp& app, bool limit) {
  if (!app.host.read_clipboard_html) return std::nullopt;
  std::optional<std::string> html = app.host.read_clipboard_html();
  // HTML over the limit is treated as absent. `remember_own_copy` turns the limit off, since it
  // keeps only the hash.
  if (html && limit && html->size() > CLIPBOARD_HTML_LIMIT) return std::nullopt;
  return html;
}

void copy_to_clipboard(UiApp& app, platform::Context& ctx, std::string_view id) {
  copy_to_clipboard(app, id);
  hand_over_copied_text(app, ctx);
}

void hand_over_copied_text(UiApp& app, platform::Context& ctx) {
  std::optional<std::string>& waiting = app.clipboard_memo.copied_text;
  if (!waiting) return;
  ctx.output().copied_text = std::move(*waiting);
  // Clearing the slot means a later frame does not hand over the same text again.
  waiting.reset();
}

void copy_to_clipboard(UiApp& app, std::string_view id) {
  const bool can_write_html = static_cast<bool>(app.host.write_clipboard);
  Json params = Json::object();
  params["html"] = can_write_html;
  Outcome r = run_ui_command(app, id, std::move(params));
  // On failure the memo stays as it was, still describing the previous copy.
  if (!r) {
    show_command_error(app, r.error());
    return;
  }
  const Json* text = member(r.value(), "text");
  if (!text || !text->is_string()) return;
  const std::string& plain = text->get_ref<const std::string&>();
  ClipboardMemo& memo = app.clipboard_memo;
  // Everything about the earlier copy is dropped before the clipboard is written, so an old hash
  // cannot be paired with new text.
  memo.last_copy_text.reset();
  memo.copy_html_hash.reset();
  memo.copied_text.reset();
  if (id == "edit.cut") memo.cut_text = crlf_to_lf(plain);
  else memo.cut_text.reset();
  const Json* html = member(r.value(), "html");
  if (html && html->is_string() && can_write_html) {
    const std::optional<std::string> failed = app.host.write_clipboard(html->get_ref<const std::string&>(), plain);
    if (!failed) {
      // The hash is taken from the HTML read back, not from what was sent, because later pastes
      // compare it with what the clipboard returns.
      if (std::optional<std::string> back = clipboard_html(app)) memo.copy_html_hash = html_hash(*back);
      return;
    }
    QUORVEL_LOG_WARN("quorvel::ui", "HTML clipboard unavailable; copying plain text: " + *failed);
  }
  // Reached when there is no HTML to write or the write failed; `hand_over_copied_text` then
  // delivers the text.
  memo.copied_text = plain;
}

// Fills the memo from what the clipboard holds now, so it has to run after the copied content has
// arrived there.
void remember_own_copy(UiApp& app, std::string_view id) {
  ClipboardMemo& memo = app.clipboard_memo;
  memo.last_copy_text = clipboard_text(app);
  const std::optional<std::string> html = clipboard_html(app, false);
  memo.copy_html_hash = html ? std::optional<std::uint64_t>(html_hash(*html)) : std::nullopt;
  memo.cut_text = id == "edit.cut" ? memo.last_copy_text : std::nullopt;
}

void paste_clipboard(UiApp& app) {
  const std::optional<std::string> text = clipboard_text(app);
  if (!text) {
    invoke_when_drawn(app, "edit.paste", Json::object());
    return;
  }
  const std::optional<std::string>& last = app.clipboard_memo.last_copy_text;
  // An exact match with our last copy settles the matter without reading the HTML.
  if (app.engine.clipboard && last && *last == *text) {
    invoke_when_drawn(app, "edit.paste", Json::object());
    return;
  }
  // Our own copy still there: the engine would paste its block for this text anyway, so the
  // internal paste says so directly.
  if (app.engine.clipboard && same_clipboard_text(*text, app.engine.clipboard->text) &&
      looks_like_own_copy(app, clipboard_html(app))) {
    invoke_when_drawn(app, "edit.paste", Json::object());
    return;
  }
  paste_clipboard_text(app, *text);
}

void paste_clipboard_text(UiApp& app, std::string text) {
  const std::optional<std::string> html = clipboard_html(app);
  const bool own = looks_like_own_copy(app, html);
  ClipboardMemo& memo = app.clipboard_memo;
  // The clipboard still holds our cut. If the engine's block is gone, the paste is sent without
  // content, so the cut text does not come back as outside text.
  if (own && memo.cut_text && same_clipboard_text(*memo.cut_text, text)) {
    if (!app.engine.clipboard) {
      invoke_when_drawn(app, "edit.paste", Json::object());
      return;
    }
  } else {
    // Different content on the clipboard ends the remembered cut.
    memo.cut_text.reset();
  }
  if (!own && app.engine.clipboard && same_clipboard_text(text, app.engine.clipboard->text)) {
    if (!html) {
      // Another program put the same text there: our block (and its formulas) is not what is pasted.
      app.engine.clipboard.reset();
      paste_with(app, std::move(text), std::nullopt);
      return;
    }
    // `own` keeps its value of false after the import, so control goes on to the last
    // `paste_with`, carrying both text and HTML.
    if (std::optional<std::string> error = import_system_clipboard(app)) {
      show_command_error(app, std::move(*error));
      return;
    }
  }
  // Our own copy: the engine pastes its block for this text, from its cells; the clipboard's text and
  // HTML (megabytes for a large block) are not carried through the command and its log.
  if (own && app.engine.clipboard && same_clipboard_text(text, app.engine.clipboard->text)) {
    invoke_when_drawn(app, "edit.paste", Json::object());
    return;
  }
  paste_with(app, std::move(text), html);
}

// Makes the engine's block match the system clipboard. An empty result means success or nothing to
// do; a string is the error to show.
std::optional<std::string> import_system_clipboard(UiApp& app) {
  const std::optional<std::string> text = clipboard_text(app);
  if (!text) return std::nullopt;
  const std::optional<std::string> html = clipboard_html(app);
  ClipboardMemo& memo = app.clipboard_memo;
  if (looks_like_own_copy(app, html)) {
    if (memo.last_copy_text && *memo.last_copy_text == *text && app.engine.clipboard) return std::nullopt;
    if (memo.cut_text && same_clipboard_text(*memo.cut_text, *text)) {
      // The cut text is still on the clipboard, but its block is gone, so it is not imported as
      // new content.
      if (!app.engine.clipboard) return std::string("Nothing to paste.");
      return std::nullopt;
    }
    if (app.engine.clipboard && same_clipboard_text(app.engine.clipboard->text, *text)) return std::nullopt;
  }
  // Checked after the tests for our own copy, so a large block of our own is not refused for its
  // size.
  if (text->size() > CLIPBOARD_TEXT_LIMIT) return std::string(CLIPBOARD_TOO_LARGE);
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return std::string("Open a workbook first.");
  core::CellRef anchor = book->active_cell;
  if (!book->selection.empty()) {
    const core::RangeRef& last = book->selection.back();
    // A range may have been selected backwards, so the smaller row and column give its top left
    // corner: rows 5 to 2 anchor at row 2.
    anchor = core::CellRef{std::min(last.start.row, last.end.row), std::min(last.start.col, last.end.col)};
  }
  // A scratch engine turns the outside content into a block; the real engine is not touched.
  engine::Engine scratch;
  engine::open_blank_book(scratch);
  Json paste = Json::object();
  paste["at"] = core::cell_ref_to_a1(anchor);
  paste["text"] = *text;
  if (html) paste["html"] = *html;
  if (auto r = engine::run_command_for_ui(scratch, "edit.paste", std::move(paste)); !r) return r.error();
  // No range is given, so the copy depends on the state the paste left in the scratch engine.
  if (auto r = engine::run_command_for_ui(scratch, "edit.copy", Json::object()); !r) return r.error();
  // Replaced only after both commands succeed, so a failure leaves the previous block in place.
  app.engine.clipboard = std::move(scratch.clipboard);
  // Another program's cells: nothing of this program is marked, and their formulas were written for
  // the book they are pasted into.
  if (app.engine.clipboard) {
    app.engine.clipboard->marked = false;
    app.engine.clipboard->outside_text = true;
  }
  memo.cut_text.reset();
  memo.last_copy_text.reset();
  // With the new hash stored, a repeated call recognises this HTML and can stop at the text
  // comparison instead of importing again.
  memo.copy_html_hash = html ? std::optional<std::uint64_t>(html_hash(*html)) : std::nullopt;
  return std::nullopt;
}

}  // namespace quorvel::ui
