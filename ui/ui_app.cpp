// The UI object's frame: the pre-pass (fonts, theme, scale, control requests, host files) and the
// drawing of the window from the state, area by area through the rows of `builtin_frame_views`.
// This library draws the title bar, the notice bar, the status bar and the sheet tabs, and a bare
// ribbon panel and grid panel; the libraries above it (ribbon, formula bar, grid, panes) install the
// bodies of their own rows (`install_frame_view`).

#include "ui/ui_app.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "engine/dispatch.hpp"
#include "ui/control.hpp"
#include "ui/error_display.hpp"
#include "ui/prefs_files.hpp"
#include "ui/save_changes.hpp"
#include "ui/sheet_tabs.hpp"
#include "ui/status_bar.hpp"
#include "ui/title_bar.hpp"
#include "ui/widgets/area.hpp"
#include "ui/widgets/chrome.hpp"

namespace quorvel::ui {

using platform::Color;
using platform::Context;
using platform::Rect;
using platform::Vec2;

double now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  return ms > 0 ? ms : 0;
}

std::uint8_t drain_desktop_theme(const std::shared_ptr<ThemeChannel>& channel) {
  if (!channel) return 2;
  std::lock_guard<std::mutex> g(channel->lock);
  if (channel->reports.empty()) return 2;
  const std::uint8_t last = channel->reports.back();
  channel->reports.clear();
  return last;
}

void ControlChannel::push(ControlRequest request) {
  // Woken under the lock, so that the window cannot end (and its scheduler with it) between the look
  // and the wake.
  std::lock_guard<std::mutex> g(lock);
  requests.push_back(std::move(request));
  if (wake) wake->wake();
}

std::optional<std::uint8_t> backstage_page_from_name(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  for (std::size_t i = 0; i < std::size(BACKSTAGE_PAGES); ++i) {
    const std::string_view page = BACKSTAGE_PAGES[i];
    if (page.size() != text.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < page.size() && same; ++k) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
      same = lower(page[k]) == lower(text[k]);
    }
    if (same) return std::uint8_t(i);
  }
  return std::nullopt;
}

ThemePreference resolve_theme(bool system_theme, bool dark, std::uint8_t system_dark, std::optional<bool> toolkit_dark) {
  if (!system_theme) return dark ? ThemePreference::Dark : ThemePreference::Light;
  if (toolkit_dark) return *toolkit_dark ? ThemePreference::Dark : ThemePreference::Light;
  if (system_dark == 1) return ThemePreference::Dark;
  if (system_dark == 0) return ThemePreference::Light;
  return ThemePreference::System;
}

std::optional<std::string> window_title_for(const engine::Engine& engine) {
  const engine::OpenWorkbook* book = engine.active_book();
  if (!book) return std::nullopt;
  std::string title = engine::book_display_name(*book);
  if (book->dirty()) title += " - Edited";
  title += " - Ombrisk Dozev";
  return title;
}

bool autosave_path(std::string_view path) {
  return path.size() >= 5 && path.substr(path.size() - 5) == ".xlsx";
}

UiApp::UiApp(engine::Engine e, HostServices h) : engine(std::move(e)), host(std::move(h)) { started_ms = now_ms(); }

UiApp::~UiApp() {
  // Local AI jobs still running get a moment to end; after it they wake nothing.
  if (local_ai.hub) local_ai.hub->shut_down(std::chrono::milliseconds(200));
  quorvel::local_ai::reset_request(local_ai);
  if (!control_requests) return;
  std::lock_guard<std::mutex> g(control_requests->lock);
  control_requests->wake = nullptr;
}

// ---- Hooks ----

void UiApp::filter_raw_input(Context&, platform::RawInput& raw) {
  next_synthetic_input(*this, raw);
  std::vector<std::string> dropped;
  dropped.swap(raw.dropped_files);
  std::erase_if(raw.events, [](const platform::InputEvent& e) { return e.kind == platform::EventKind::Drop; });
  for (const std::string& path : dropped) {
    if (path.empty() || platform::sanitize_utf8(path) != path) continue;
    open_workbook_file(*this, path);
  }
}

void UiApp::frame_logic(Context& ctx) {
  // Long work asked in the frame before, which is on the screen now; what arrived meanwhile follows.
  run_work_after_drawing(*this);
  update_frame(ctx);
  // A close while a print submission awaits its answer is refused; the next one goes through. Any
  // other waits while a workbook holds unsaved changes, each asked about in turn.
  const bool close_asked = ctx.input().close_requested() || std::exchange(window_close.quit_asked, false);
  if (close_asked && (print_pending || print.submission)) ctx.output().cancel_close = true;
  else if (close_asked) begin_window_close(*this);
  step_window_close(*this, ctx);
}

void UiApp::frame_ui(Context& ctx) {
  show_frame(ctx);
  // A command of this frame (a drag's, a timer's) changed the books after they were drawn: the
  // next frame shows it.
  const engine::OpenWorkbook* book = engine.active_book();
  const std::array<std::uint64_t, 3> books{engine.books.size(), book ? book->id : 0, book ? book->history_version : 0};
  if (books != shown_books) {
    shown_books = books;
    ctx.request_repaint();
  }
  if (work_after_drawing) ctx.request_repaint();
  ctx.output().open_urls.clear();
  if (clipped_texts) collect_clipped_texts(*this, ctx);
  closed_books.after_frame(engine);
}

void UiApp::save_on_exit() {
  if (join_print_submissions) join_print_submissions();
  save_preference_files(ui_state, engine.prefs);
  if (end_of_process) end_of_process();
}

// ---- Pre-pass ----

namespace {

std::vector<std::string> workbook_font_names(const engine::Engine& engine) {
  std::vector<std::string> names;
  const engine::OpenWorkbook* book = engine.active_book();
  if (!book || !book->model) return names;
  for (const auto& style : book->model->styles->styles) names.push_back(style.font.name);
  names.push_back(book->model->theme->major_font);
  names.push_back(book->model->theme->minor_font);
  return names;
}

}  // namespace

void UiApp::update_frame(Context& ctx) {
  ui_state.ribbon_request.reset();
  if (ui_state.ribbon_request_next) ui_state.ribbon_request.swap(ui_state.ribbon_request_next);
  const bool non_japanese = ui_state.language != Language::Japanese;
  if (fonts_for_non_japanese && *fonts_for_non_japanese != non_japanese) {
    fonts_ready = false;
    base_fonts_installed = false;
  }
  if (!fonts_ready) {
    if (base_fonts_installed) {
      fonts_ready = true;
    } else {
      if (install_fonts) install_fonts(ctx, ui_state.language, {});
      theme::apply_visuals(ctx, ui_state.dark);
      base_fonts_installed = true;
      workbook_fonts.clear();
      font_source.reset();
      fonts_for_non_japanese = non_japanese;
      ctx.request_repaint();
    }
  } else if (workbook_fonts_installed) {
    workbook_fonts_installed = false;
  } else {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> source;
    if (const auto* book = engine.active_book()) source = std::pair{book->id, book->history_version};
    if (source != font_source) {
      font_source = source;
      std::vector<std::string> names = workbook_font_names(engine);
      if (names != workbook_fonts) {
        if (install_fonts) install_fonts(ctx, ui_state.language, names);
        theme::apply_visuals(ctx, ui_state.dark);
        workbook_fonts = std::move(names);
        workbook_fonts_installed = true;
        ctx.request_repaint();
      }
    }
  }

  // Theme.
  const std::uint8_t report = drain_desktop_theme(theme_watcher);
  if (report != 2) system_dark = report;
  const ThemePreference p = resolve_theme(ui_state.system_theme, ui_state.dark, system_dark, toolkit_system_dark);
  if (p != theme_preference) {
    theme_preference = p;
    ctx.request_repaint();
  }
  // The toolkit's theme follows: painters read it through theme_colors.
  theme::set_theme_preference(ctx, p);
  theme::set_system_theme(ctx, toolkit_system_dark);
  effective_dark = theme::current_style_is_dark(theme::theme_state(ctx));

  widgets::set_current_language(ctx, ui_state.language);

  // Interface scale.
  const float zoom = float(std::clamp<int>(ui_state.interface_scale, 75, 200)) / 100.0f;
  if (std::fabs(ctx.ui_zoom() - zoom) > 0.001f) {
    ctx.set_ui_zoom(zoom);
    ctx.request_repaint();
  }

  drain_control_requests(*this, ctx);
  poll_print_status(*this, ctx);

  if (host.opened_files) {
    std::vector<std::string> paths;
    {
      std::lock_guard<std::mutex> g(host.opened_files->lock);
      paths.swap(host.opened_files->paths);
    }
    for (const std::string& path : paths) open_workbook_file(*this, path);
  }

  if (!engine.has_workbook()) engine::open_blank_book(engine);
}

// ---- Drawing ----

namespace {

// What the window title is made of: the active book, its dirty flag, its path and name.
struct TitleSource {
  std::uint64_t book = 0;
  bool present = false, dirty = false;
  std::optional<std::filesystem::path> path;
  std::string name;
};
platform::Id title_source_id() { return platform::Id::fixed("quorvel.title_source"); }

bool title_source_unchanged(Context& ctx, const engine::Engine& engine) {
  const TitleSource* last = ctx.memory().find<TitleSource>(title_source_id());
  if (!last) return false;
  const engine::OpenWorkbook* book = engine.active_book();
  if (!book) return !last->present;
  return last->present && last->book == book->id && last->dirty == book->dirty() && last->path == book->path &&
         last->name == book->name;
}

void remember_title_source(Context& ctx, const engine::Engine& engine) {
  TitleSource s;
  if (const engine::OpenWorkbook* book = engine.active_book()) s = {book->id, true, book->dirty(), book->path, book->name};
  ctx.memory().set(title_source_id(), std::move(s));
}

// The chrome the program draws until the ribbon library installs its own ribbon: the ribbon's panel and
// frame, the notice bar; and the status bar and sheet tab strip.
Vec2 draw_ribbon_panel(UiApp& app, Context& ctx, Rect rest) {
  const bool collapsed = app.ui_state.ribbon_collapsed;
  const Rect ribbon{rest.min, {rest.max.x, rest.min.y + (collapsed ? widgets::RIBBON_COLLAPSED_HEIGHT : widgets::RIBBON_HEIGHT)}};
  widgets::chrome_panel(ctx, ribbon);
  const Rect content{{ribbon.min.x + 10, ribbon.min.y}, {ribbon.max.x - 10, ribbon.max.y - 6}};
  widgets::ribbon_frame(ctx, platform::Id::fixed("ribbon"), content, collapsed, [](widgets::Area&) {}, [](widgets::Area&) {});
  return ribbon.size();
}

Vec2 draw_notice_panel(UiApp& app, Context& ctx, Rect rest) {
  const auto [height, click] = widgets::show_notice_bar(ctx, rest, app.notice);
  if (click == widgets::NoticeClick::Action && app.notice && app.notice->action)
    open_dialog(app, app.notice->action->second, Json::object());
  else if (click == widgets::NoticeClick::Dismiss)
    app.notice.reset();
  return {rest.width(), height};
}

Vec2 draw_status_panel(UiApp& app, Context& ctx, Rect rest) {
  if (!app.ui_state.status_bar) return {};
  draw_status_bar(app, ctx, Rect{{rest.min.x, rest.max.y - widgets::STATUS_BAR_HEIGHT}, rest.max});
  return {rest.width(), widgets::STATUS_BAR_HEIGHT};
}

// The strip lays out before the grid: its scroll bar reads the grid's rectangle of last frame.
Vec2 draw_sheet_tabs_panel(UiApp& app, Context& ctx, Rect rest) {
  draw_sheet_tabs(app, ctx, Rect{{rest.min.x, rest.max.y - widgets::SHEET_TABS_HEIGHT}, rest.max});
  return {rest.width(), widgets::SHEET_TABS_HEIGHT};
}

// Without the grid view only `grid_rect` is recorded: the frame's clear paints the panel in the
// sheet's colour (`clear_colour`), so a full-window fill is not drawn twice.
Vec2 draw_blank_grid(UiApp& app, Context&, Rect rest) {
  app.grid_rect = rest;
  return rest.size();
}

}  // namespace

std::vector<FrameViewRow> builtin_frame_views() {
  using A = FrameArea;
  return {
      {"text_box_input", A::Input, nullptr},
      {"keytips", A::Input, nullptr},
      {"title_bar", A::Title, draw_title_bar},
      {"ribbon", A::Top, draw_ribbon_panel},
      {"notice_bar", A::Top, draw_notice_panel},
      {"formula_bar", A::Top, nullptr},
      {"status_bar", A::Bottom, draw_status_panel},
      {"sheet_tabs", A::Bottom, draw_sheet_tabs_panel},
      {"pivot_pane", A::Right, nullptr},
      {"task_pane", A::Right, nullptr},
      {"grid", A::Centre, draw_blank_grid},
      {"horizontal_scroll_bar", A::Inner, nullptr},
      {"function_help", A::Inner, nullptr},
  };
}

std::optional<std::string> commit_open_text_box(UiApp& app) {
  if (!app.text_box_edit || !app.text_box_commit) return std::nullopt;
  return app.text_box_commit(app);
}

void UiApp::show_frame(Context& ctx) {
  if (!fonts_ready || workbook_fonts_installed) {
    // Nothing reads this frame's keys (the letter typed right after an entry that brought a new
    // style, whose fonts are installed now): the next frame does.
    ctx.defer_frame_input();
    ctx.request_repaint();
    return;
  }
  const double start = clock();
  if (!file_view_enabled) backstage.reset();

  // The views by their rows: input first, the title bar, the bars from the top and the bottom, then
  // the grid (or the File view) in what is left.
  const Rect screen = ctx.screen_rect();
  Rect rest = screen;
  for (const FrameViewRow& row : frame_views) {
    if (!row.draw || row.area == FrameArea::Inner) continue;
    if (backstage && (row.area == FrameArea::Top || row.area == FrameArea::Bottom || row.area == FrameArea::Right)) continue;
    switch (row.area) {
      case FrameArea::Input: (void)row.draw(*this, ctx, rest); break;
      case FrameArea::Title:
      case FrameArea::Top: rest.min.y = std::min(rest.max.y, rest.min.y + row.draw(*this, ctx, rest).y); break;
      case FrameArea::Bottom: rest.max.y = std::max(rest.min.y, rest.max.y - row.draw(*this, ctx, rest).y); break;
      case FrameArea::Right: rest.max.x = std::max(rest.min.x, rest.max.x - row.draw(*this, ctx, rest).x); break;
      case FrameArea::Centre:
        if (backstage) {
          ctx.painter().rect_filled(rest, theme::theme_colors(ctx).window_bg);
          show_file_view(*this, ctx, rest);
        } else {
          const double grid_start = clock();
          (void)row.draw(*this, ctx, rest);
          grid_ms = clock() - grid_start;
        }
        break;
      case FrameArea::Inner: break;
    }
  }

  if (show_local_ai_window) show_local_ai_window(*this, ctx);
  show_open_dialog(*this, ctx, screen);
  widgets::show_message_box(ctx, message_box);
  widgets::show_toast(ctx, toast, grid_rect, clock());
  hand_over_copied_text(*this, ctx);
  schedule_screenshots(*this, ctx);
  collect_screenshots(*this, ctx);

  const double end = clock();
  frame_ms = end - start;
  if (last_frame_end_ms > 0) {
    const double d = end - last_frame_end_ms;
    if (d > 0) fps = 100.0 / d + 0.9 * fps;
  }
  last_frame_end_ms = end;

  if (autosave && !cell_editor && end - last_autosave_ms > 2000) {
    const engine::OpenWorkbook* book = engine.active_book();
    // Only a workbook file: a text under an .xlsx name is saved as text, which never marks the book saved.
    if (book && book->dirty() && book->path && autosave_path(book->path->string()) &&
        (!book->file || book->file->form == engine::ExtensionKind::Xlsx)) {
      last_autosave_ms = end;
      store_scroll_positions(*this);
      // What the file could not carry is said as for a save the user asked for.
      const core::Result<Json, std::string> saved = engine::run_command_for_ui(engine, "file.save", Json::object());
      if (saved.ok()) show_warnings_notice(*this, *saved);
    }
  }

  // The title is built only when what it shows may have changed: an idle frame allocates nothing.
  if (title_source_unchanged(ctx, engine)) return;
  remember_title_source(ctx, engine);
  if (std::optional<std::string> title = window_title_for(engine); title && title != window_title) {
    ctx.output().title = *title;
    window_title = std::move(title);
  }
}

}  // namespace quorvel::ui
