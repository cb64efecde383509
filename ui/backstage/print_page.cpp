// The Print page: the printer settings, the Print button, what to print, and the preview of the
// pages `file.print` will send, one at a time.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/dispatch.hpp"
#include "engine/paper/page_renderer.hpp"
#include "engine/paper/pagination.hpp"
#include "model/workbook.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/command_params.hpp"
#include "ui/platform/toolkit.hpp"
#include "ui/printing/page_picture.hpp"
#include "ui/printing/print_form.hpp"
#include "ui/theme/theme.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"

namespace quorvel::ui::backstage {

using platform::Anchor;
using platform::CornerRadii;
using platform::Id;
using platform::Rect;
using platform::Stroke;
using platform::StrokeAlign;
using platform::Vec2;

namespace {

constexpr float PREVIEW_WIDTH = 440, PREVIEW_HEIGHT = 520;

// The template with its first `key` replaced by `value`, written into `out` (cut at its size).
std::string_view print_page_fill(char* out, std::size_t size, std::string_view tmpl, std::string_view key, std::string_view value) {
  // `out` gets no terminator, so use the returned view, which lasts as long as the buffer. `tmpl`
  // must not lie in `out`, or the copy would overwrite what it still has to read; that is why
  // callers filling two keys use two buffers.
  std::size_t n = 0;
  auto put = [&](std::string_view part) {
    // n never passes `size`, so the subtraction can't wrap; once the buffer is full, further parts
    // copy nothing.
    const std::size_t k = std::min(part.size(), size - n);
    std::copy_n(part.data(), k, out + n);
    n += k;
  };
  // "Page {page} of {pages}" with the key "{page}" and the value "3" gives "Page 3 of {pages}":
  // the closing brace keeps "{pages}" from matching. A template without the key is copied
  // unchanged.
  const std::size_t at = tmpl.find(key);
  if (at == std::string_view::npos) {
    put(tmpl);
  } else {
    put(tmpl.substr(0, at));
    put(value);
    put(tmpl.substr(at + key.size()));
  }
  return {out, n};
}

// The print run honours each sheet's own page setup, its fitting included: the preview, the PDF
// export, printing and the saved file all see the same scaling.
Json print_params(const Backstage& state) {
  // The one source of the scope: the preview command, the pagination for the picture and the print
  // itself all take their parameters from here, so they agree on the sheets.
  Json params = Json::object();
  params["sheets"] = state.print_all ? "all" : "active";
  return params;
}

// The active sheet's page setup fits it on one page.
bool print_page_fits(const engine::OpenWorkbook& book) {
  const model::Workbook* wb = book.model.get();
  // A book without a model, or an active index past the sheets, has no page setup to ask, so the
  // answer is no.
  if (!wb || wb->active_sheet >= wb->sheets.size()) return false;
  const auto& fit = wb->sheets[wb->active_sheet]->print.fit_to;
  return fit && fit->first == 1 && fit->second == 1;
}

// Takes the entry's number if it is finite and above 1, else the fallback, so the scale computed
// from it never divides by zero.
double print_page_number(const Json& entry, std::string_view key, double fallback) {
  const Json* v = member(entry, key);
  if (!v || !v->is_number()) return fallback;
  const double d = v->get<double>();
  return std::isfinite(d) && d > 1 ? d : fallback;
}

std::string_view print_page_text(const Json& entry, std::string_view key) {
  const Json* v = member(entry, key);
  return v && v->is_string() ? std::string_view(v->get_ref<const std::string&>()) : std::string_view();
}

// The page shown, drawn by the page renderer as the print run draws it, once per preview and page.
void prepare_preview_picture(UiApp& app, platform::Context& ctx, Backstage& state, float px_per_point) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return;
  // A reset preview_picture_page differs from any page number, which is how a new preview key
  // forces a new picture.
  if (state.preview_picture_page != state.preview_page) {
    state.preview_picture.reset();
    // Noted before the drawing is tried, so a page that can't be drawn stays blank and isn't tried
    // again in each frame.
    state.preview_picture_page = state.preview_page;
    // Shared by the pages of one preview: turning a page draws a new picture but doesn't paginate
    // the workbook again. show_print_page drops it when the key changes.
    if (!state.preview_paginations) {
      auto scope = engine::parse_print_scope(print_params(state), "file.printPreview");
      if (!scope.ok()) return;
      state.preview_paginations =
          std::make_shared<const std::vector<engine::SheetPagination>>(engine::paginate(*book->model, *scope));
    }
    const std::string path = book->path ? book->path->string() : std::string();
    std::optional<pdf::PdfPage> drawn = engine::render_pdf_page(*book->model, *state.preview_paginations,
                                                                state.preview_page, engine::book_display_name(*book), path);
    if (drawn) state.preview_picture = printing::PagePicture::read(*drawn);
  }
  if (state.preview_picture) state.preview_picture->prepare(ctx, px_per_point);
}

// The preview: the page on its shadow, its cells, the caption and the pager.
void show_print_preview(UiApp& app, Area& column, Backstage& state, const Json& pages) {
  platform::Context& ctx = column.ctx();
  if (!pages.is_array() || pages.empty()) {
    backstage_note(column, widgets::tr(ctx, "Nothing to print."));
    return;
  }
  const std::size_t count = pages.size();
  // The count may have shrunk since the page was chosen. There is at least one page here, so count
  // - 1 can't wrap.
  state.preview_page = std::min(state.preview_page, count - 1);
  const Json& entry = pages[state.preview_page];
  const double width = print_page_number(entry, "width", 612), height = print_page_number(entry, "height", 792);
  // The smaller ratio wins, so both sides fit. For a 612 x 792 page, 440 / 612 = 0.719 and 520 /
  // 792 = 0.657, so it is drawn about 402 x 520.
  double scale = std::min(PREVIEW_WIDTH / width, PREVIEW_HEIGHT / height);
  if (!std::isfinite(scale)) scale = PREVIEW_WIDTH / width;
  const Rect page = column.allocate({float(width * scale), float(height * scale)});
  const theme::ThemeColors t = theme::theme_colors(ctx);
  const BackstageColors c = backstage_colors(ctx);
  platform::Painter p = column.painter();
  p.rect_filled(Rect{{page.min.x + 2, page.min.y + 3}, {page.max.x + 2, page.max.y + 3}},
                Color::rgba(0, 0, 0, t.is_dark ? 90 : 40), CornerRadii::same(2));
  p.rect(page, CornerRadii::same(2), Color::rgb(255, 255, 255), Stroke{1, c.tile_border, StrokeAlign::Inside});
  state.preview_rect = page;
  prepare_preview_picture(app, ctx, state, float(scale));
  if (state.preview_picture) state.preview_picture->paint(p.with_clip(page), page.min);
  column.space(4);
  {
    const std::string_view sheet = print_page_text(entry, "sheet"), range = print_page_text(entry, "range");
    char caption[256];
    // Both texts are cut at 100 bytes, so with the four bytes between them at most 204 are written
    // and the caption fits in its 256.
    const int n = std::snprintf(caption, sizeof caption, "%.*s \xC2\xB7 %.*s", int(std::min<std::size_t>(sheet.size(), 100)), sheet.data(),
                                int(std::min<std::size_t>(range.size(), 100)), range.data());
    const Rect r = column.allocate({page.width(), 18});
    p.text({r.min.x, r.center().y}, Anchor::LeftCenter, std::string_view(caption, std::size_t(std::max(n, 0))), widgets::ui_family(ctx),
           12, c.secondary);
  }
  column.space(8);
  // The keys turn the pages: Page Down, Right and Down the next, Page Up, Left and Up the one before;
  // the arrows while the keyboard is on no control of its own (on the pager's buttons, or nowhere).
  const Id pager = Id::fixed("backstage_print_pager");
  {
    const std::optional<Id> f = ctx.focused();
    const bool arrows = !f || *f == pager.with("previous") || *f == pager.with("next") || *f == UiApp::grid_focus_id();
    platform::InputQueue& in = ctx.input();
    std::size_t to = state.preview_page;
    // The test for the arrows comes before consume_key, so an arrow not meant for the pager stays
    // in the queue for the control that has the focus.
    for (const platform::Key k : {platform::Key::PageDown, platform::Key::ArrowRight, platform::Key::ArrowDown})
      if ((k == platform::Key::PageDown || arrows) && in.consume_key(k)) to = std::min(to + 1, count - 1);
    for (const platform::Key k : {platform::Key::PageUp, platform::Key::ArrowLeft, platform::Key::ArrowUp})
      if ((k == platform::Key::PageUp || arrows) && in.consume_key(k)) to = to > 0 ? to - 1 : 0;
    if (to != state.preview_page) {
      state.preview_page = to;
      // The page above was drawn with the old number, so another frame is needed.
      ctx.request_repaint();
    }
  }
  // Pager: ◀ Page {page} of {pages} ▶
  widgets::control_row(column, widgets::CONTROL_HEIGHT, [&](Area& row) {
    const platform::Response prev = widgets::push_button(row, pager.with("previous"), widgets::tr(row.ctx(), "\xE2\x97\x80"));
    ctx.tooltip(prev, widgets::tr(ctx, "Previous page"));
    // The key tip is asked first so that a click can't skip it. On the first page the button does
    // nothing; preview_page is unsigned and would wrap.
    if ((backstage_keytip(row, prev.rect, "print.previous") || prev.clicked) && state.preview_page > 0) --state.preview_page;
    char number[24], total[24], buffer[256];
    std::snprintf(number, sizeof number, "%zu", state.preview_page + 1);
    std::snprintf(total, sizeof total, "%zu", count);
    std::string_view text = print_page_fill(buffer, sizeof buffer, widgets::tr(ctx, "Page {page} of {pages}"), "{page}", number);
    char again[256];
    text = print_page_fill(again, sizeof again, text, "{pages}", total);
    widgets::form_label(row, text);
    const platform::Response next = widgets::push_button(row, pager.with("next"), widgets::tr(row.ctx(), "\xE2\x96\xB6"));
    ctx.tooltip(next, widgets::tr(ctx, "Next page"));
    const bool next_tip = backstage_keytip_at(ctx, {next.rect.max.x + 11, next.rect.center().y}, "print.next");
    if ((next_tip || next.clicked) && state.preview_page + 1 < count) ++state.preview_page;
  });
}

// Returns the English text that show_printer_panel translates before it fills in the placeholder.
// Idle gives an empty text, for which no line is shown.
std::string_view print_status_line(const printing::PrintDialogState& s) {
  using printing::PrintStatus;
  switch (s.status) {
    case PrintStatus::Idle: return {};
    case PrintStatus::FindingPrinters: return "Finding printers\xE2\x80\xA6";
    case PrintStatus::NoPrinters: return "No printers found. Configure a system printer or export a PDF.";
    case PrintStatus::DiscoveryFailed: return "Printer discovery failed.";
    case PrintStatus::Submitting: return "Submitting print job\xE2\x80\xA6";
    case PrintStatus::Submitted: return "Print job submitted: {receipt}";
    case PrintStatus::Failed: return "Print failed: {error}";
    case PrintStatus::WorkerStopped: return "Print failed: the printing worker stopped.";
  }
  return {};
}

void show_printer_panel(UiApp& app, Area& column) {
  platform::Context& ctx = column.ctx();
  // The order is the form's: labels[i] takes LABELS[i], so the list needs at least labels.size()
  // entries.
  static constexpr std::string_view LABELS[] = {"Printer",    "Select a printer", "Refresh printers",     "Copies",
                                                "Printer default", "Two-sided printing", "One-sided", "Two-sided: long edge",
                                                "Two-sided: short edge", "Grayscale"};
  printing::PrintPanelLabels labels;
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = widgets::tr(ctx, LABELS[i]);
  // The form's own controls act on their key tips ("print.printer" asks the form's "printer").
  constexpr std::string_view FORM_KEYTIPS[] = {"printer", "refresh", "copies", "duplex", "grayscale"};
  std::string_view activate;
  const std::string_view request = backstage_keytip_request();
  // The requested target must be "print." (six characters) and then exactly one of the names:
  // "print.copies" has 6 + 6 characters and activates "copies". With no match `activate` stays
  // empty.
  for (std::string_view name : FORM_KEYTIPS)
    if (request.size() == name.size() + 6 && request.starts_with("print.") && request.ends_with(name)) activate = name;
  printing::PrintPanelPlaces places;
  // Drawn before the badges, since it fills `places` with where its controls stand. The badges'
  // results are ignored: the form has already been given the request through `activate`.
  printing::show_print_panel(app.print, column, &app.host.discover_printers, "quorvel_print_settings", labels, activate, &places);
  // The lists' badges stand over their arrows, the copies' right of the box, the others left.
  (void)backstage_keytip_at(ctx, {places.printer.max.x - 14, places.printer.center().y}, "print.printer");
  (void)backstage_keytip(column, places.refresh, "print.refresh");
  (void)backstage_keytip_at(ctx, {places.copies.max.x + 11, places.copies.center().y}, "print.copies");
  (void)backstage_keytip_at(ctx, {places.duplex.max.x - 14, places.duplex.center().y}, "print.duplex");
  (void)backstage_keytip(column, places.grayscale, "print.grayscale");
  const std::string_view line = print_status_line(app.print);
  if (line.empty()) return;
  column.space(6);
  // Filled in a buffer of the frame: a status shown for many frames allocates nothing.
  std::string_view text = widgets::tr(ctx, line);
  if (app.print.status == printing::PrintStatus::Submitted && core::trim_white_space(app.print.status_text).empty())
    text = widgets::tr(ctx, "Print job submitted.");
  // A longer text is cut at the 1024 bytes of the buffers. A template holds one of the two
  // placeholders or none, so at least one of the passes just copies.
  char buffer[1024], again[1024];
  text = print_page_fill(buffer, sizeof buffer, text, "{receipt}", app.print.status_text);
  text = print_page_fill(again, sizeof again, text, "{error}", app.print.status_text);
  widgets::wrapped_label(column, text, 12.5f, true, 250);
}

void print_page_controls(UiApp& app, Area& column, Backstage& state, FrameRequests& out) {
  platform::Context& ctx = column.ctx();
  if (app.host.discover_printers) show_printer_panel(app, column);
  column.space(10);
  // Without a submit function in the host the button is always on; with one it waits until the
  // form is ready.
  const bool enabled = !app.host.submit_print || printing::print_ready(app.print);
  const platform::Response print = backstage_tile_button(column, icons::IconKind::Print, widgets::tr(ctx, "Print"), enabled);
  const bool print_tip = backstage_keytip(column, print.rect, "print.print") && enabled;
  // A cell still being edited is committed first, so the print has what was typed; if the commit
  // does not go through, nothing is printed.
  if ((print.clicked || print_tip) && commit_cell_edit(app, MoveAfterEntry::None)) {
    Outcome r = print_workbook(app, print_params(state));
    if (!r) show_command_error(app, r.error());
    // With submit_print the view stays open, so the job's status line in the printer panel can be
    // read.
    if (!app.host.submit_print) out.close = true;
  }
  column.space(16);
  const std::string_view scope = state.print_all ? "Print Entire Workbook" : "Print Active Sheets";
  backstage_drop_down(column, "backstage_print_scope", widgets::tr(ctx, scope), 230, [&](Area& menu) {
    for (const bool all : {false, true})
      if (backstage_choice(menu, widgets::tr(ctx, all ? "Print Entire Workbook" : "Print Active Sheets"), all == state.print_all)) {
        // The key in show_print_page now differs, so the next frame makes the preview again; page
        // 0 is the one choice that suits any new page count.
        state.print_all = all;
        state.preview_page = 0;
      }
  });
  column.space(8);
  // The box shows the active sheet's page setup and changes it through the page setup command.
  bool fit = state.fit_to_page;
  const bool fit_changed = widgets::check_box(column, Id::fixed("backstage_print_fit"), widgets::tr(ctx, "Fit Sheet on One Page"), fit);
  const Rect fit_box{{column.rect().min.x, column.used().max.y - 20}, {column.rect().min.x + 16, column.used().max.y}};
  if (backstage_keytip(column, fit_box, "print.fit")) fit = !state.fit_to_page;
  if (fit != state.fit_to_page || fit_changed) {
    Outcome r = execute_command(app, "pageLayout.pageSetup", Json{{"fitToPage", fit}});
    // The state follows once the command went through; after a failure the box keeps its old
    // setting and the error is shown.
    if (r) state.fit_to_page = fit;
    else show_command_error(app, r.error());
    state.preview_page = 0;
  }
  column.space(8);
  const platform::Response setup = widgets::push_button(column, Id::fixed("backstage_page_setup"), widgets::tr(ctx, "Page Setup\xE2\x80\xA6"));
  if (backstage_keytip(column, setup.rect, "print.pageSetup") || setup.clicked) open_dialog(app, "pageSetup", Json::object());
}

}  // namespace

void show_print_page(UiApp& app, Area& page, Backstage& state, FrameRequests& out) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) {
    backstage_note(page, widgets::tr(page.ctx(), "No workbook is open."));
    return;
  }
  // The preview follows every change of the workbook: it is computed again when the scope, the
  // fit, the book or its revision differ from what it was made for.
  state.fit_to_page = print_page_fits(*book);
  // The book's id is needed beside its revision, as two books can have the same revision number.
  const Backstage::PreviewKey key{state.print_all, state.fit_to_page, book->id, book->history_version};
  if (state.preview_key != key) {
    Outcome r = engine::run_command_for_ui(app.engine, "file.printPreview", print_params(state));
    state.preview = r ? std::move(r.value()) : Json();
    // The key is stored after a failure too, so a command that fails isn't run again in every
    // frame, but when the key next differs.
    state.preview_key = key;
    // What was derived from the old pages goes with them; left in place, the picture would show
    // old content above the new caption.
    state.preview_paginations.reset();
    state.preview_picture.reset();
    state.preview_picture_page.reset();
  }
  // Points into state.preview, which the controls drawn in between leave alone; they change values
  // that the next frame puts in its key.
  const Json* pages = state.preview ? member(*state.preview, "pageList") : nullptr;
  static const Json NO_PAGES = Json::array();
  // Takes no height, just the top left corner for the two columns. They get 4000 of room each, and
  // the last line of this function takes the height of the taller one from the page.
  const Rect line = page.allocate({page.available_width(), 0});
  Area left = page.child(Rect{{line.min.x, line.min.y}, {line.min.x + 250, line.min.y + 4000}}, widgets::Flow::TopDown);
  print_page_controls(app, left, state, out);
  Area right = page.child(Rect{{line.min.x + 274, line.min.y}, {line.min.x + 274 + PREVIEW_WIDTH, line.min.y + 4000}},
                          widgets::Flow::TopDown);
  show_print_preview(app, right, state, pages ? *pages : NO_PAGES);
  page.allocate({page.available_width(), std::max(left.used().height(), right.used().height())});
}

}  // namespace quorvel::ui::backstage
