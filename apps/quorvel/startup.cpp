#include "apps/quorvel/startup.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "apps/quorvel/graphics.hpp"
#include "apps/quorvel/host_services_linux.hpp"
#include "apps/quorvel/print_workers.hpp"
#include "apps/quorvel/run_log.hpp"
#include "apps/quorvel/theme_watcher.hpp"
#include "core/log.hpp"
#include "core/process_exit.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/control.hpp"
#include "ui/engine_open.hpp"
#include "ui/local_ai/window.hpp"
#include "ui/formula_bar/formula_bar.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/icons/icon_picture.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/panes/panes.hpp"
#include "ui/platform/backend_sdl_gl.hpp"
#include "ui/prefs_files.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "xlsx/writer.hpp"

#ifndef QUORVEL_BUILD_ID
#define QUORVEL_BUILD_ID "0000000000000000000000000000000000000000"
#endif

namespace quorvel::app {

const char* build_id() { return QUORVEL_BUILD_ID; }

std::string version_line() { return std::string(PRODUCT_NAME) + " " + PRODUCT_VERSION + " (" + build_id() + ")"; }

std::variant<CommandLine, EarlyExit> parse_command_line(std::span<const std::string> args) {
  for (const std::string& a : args)
    if (a == "-V" || a == "--version") return EarlyExit::Version;
  for (const std::string& a : args)
    if (a == "-h" || a == "--help") return EarlyExit::Help;
  CommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--sample") {
      if (i + 1 < args.size()) line.sample = args[++i];
      else line.sample = "sales";
    } else if (a == "--control") {
      return EarlyExit::Control;
    } else if (a.size() >= 5 && a.compare(0, 5, "-psn_") == 0) {
      continue;
    } else {
      line.files.push_back(a);
    }
  }
  return line;
}

namespace {

// The window icon: a green sheet with a white grid, drawn once.
std::vector<std::uint8_t> window_icon(int size) {
  std::vector<std::uint8_t> px(std::size_t(size) * std::size_t(size) * 4, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint8_t* p = &px[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4];
      const int m = size / 16;
      if (x < m || y < m || x >= size - m || y >= size - m) continue;  // transparent margin
      const bool line = (x - m) % (size / 4) < m / 2 || (y - m) % (size / 5) < m / 2;
      p[0] = line ? 255 : 0x1E;
      p[1] = line ? 255 : 0x7A;
      p[2] = line ? 255 : 0x4C;
      p[3] = 255;
    }
  }
  return px;
}

// The font families the interface draws with, for the language and the workbook's fonts.
void install_fonts(ui::platform::Context& ctx, ui::Language language, const std::vector<std::string>& workbook) {
  ui::theme::install_font_definitions(ctx, ui::theme::build_fonts(language, workbook));
}

// Holds the UI object until the frame driver asks for it.
struct AppSlot {
  std::unique_ptr<ui::UiApp> app;
};

// The files named on the command line, opened in their order by the engine on a thread of its own
// while the window is made, then taken into the UI in the same order before its first frame. The
// thread starts only once the window system has started (see run_app); until the UI takes the
// books in, nothing but that thread touches the engine. Files it never opened (no thread to spare,
// or a road where the window system starts again) are opened where they are taken in, one after
// the other. Either way their graphs left for later are not begun here but once the first frame
// is on screen.
class CommandLineOpens {
 public:
  CommandLineOpens(engine::Engine& engine, std::vector<std::string> files) : engine_(engine), files_(std::move(files)) {}
  CommandLineOpens(const CommandLineOpens&) = delete;
  CommandLineOpens& operator=(const CommandLineOpens&) = delete;
  ~CommandLineOpens() { wait(); }

  void begin() {
    if (files_.empty() || begun_) return;
    begun_ = true;
    try {
      opened_ = std::async(std::launch::async, [&engine = engine_, files = files_] {
        core::set_thread_name("quorvel-open");
        std::vector<ui::EngineOpen> out;
        for (const std::string& file : files) out.push_back(ui::open_in_engine(engine, file));
        return out;
      });
    } catch (const std::system_error&) {
      // No thread to spare: opened where they are taken in.
    }
  }
  // The thread has ended (its books wait to be taken in).
  void wait() {
    if (opened_.valid()) opened_.wait();
  }
  // The UI takes in, in order, the books the thread opened, then opens the others itself. Once only.
  void take(ui::UiApp& app) {
    std::vector<ui::EngineOpen> opened;
    if (opened_.valid()) opened = opened_.get();
    for (ui::EngineOpen& one : opened) ui::take_engine_open(app, std::move(one));
    for (std::size_t i = opened.size(); i < files_.size(); ++i)
      ui::take_engine_open(app, ui::open_in_engine(app.engine, files_[i]));
    files_.clear();
  }

 private:
  engine::Engine& engine_;
  std::vector<std::string> files_;
  bool begun_ = false;
  std::future<std::vector<ui::EngineOpen>> opened_;
};

// With QUORVEL_PROFILE set, the start-up's stages are timed, and once the first frame that shows the
// window's content is on screen one line on standard error tells them:
// "startup: first frame shown after 280 ms (engine 0, ui object 0, graphics probe 130, ...; frame 2)".
class StartupClock {
 public:
  StartupClock() : on_(std::getenv("QUORVEL_PROFILE") != nullptr), last_(std::chrono::steady_clock::now()), start_(last_) {}
  bool on() const { return on_; }
  void mark(const char* stage) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    stages_ += std::string(stages_.empty() ? "" : ", ") + stage + " " + std::to_string(ms(last_, now));
    last_ = now;
  }
  // The line, for the first frame that shows the window's content.
  void first_frame_shown(std::uint64_t frame) {
    if (!on_) return;
    mark("frames");
    std::fprintf(stderr, "startup: first frame shown after %lld ms (%s; frame %llu)\n",
                 ms(start_, std::chrono::steady_clock::now()), stages_.c_str(), static_cast<unsigned long long>(frame));
    std::fflush(stderr);
  }

 private:
  static long long ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
  }
  bool on_ = false;
  std::chrono::steady_clock::time_point last_, start_;
  std::string stages_;
};

}  // namespace

int run_app(std::span<const std::string> args, std::shared_ptr<ui::ControlChannel> control, bool draw_screenshot_frames_only) {
  StartupClock clock;
  core::LogState* logger = core::init_logging();
  core::install_internal_error_hook();

  const auto parsed = parse_command_line(args);
  if (const auto* early = std::get_if<EarlyExit>(&parsed)) {
    switch (*early) {
      case EarlyExit::Version:
        std::printf("%s\n", version_line().c_str());
        std::fflush(stdout);
        return 0;
      case EarlyExit::Help:
        std::printf("Ombrisk Dozev\nUsage: OmbriskLocal [--sample NAME] [FILE...]\n"
                    "Automation listeners and external links are disabled.\n");
        std::fflush(stdout);
        return 0;
      case EarlyExit::Control:
        std::fputs("Automation listeners are disabled in Ombrisk Dozev\n", stderr);
        std::fflush(stderr);
        std::_Exit(2);
    }
  }
  const CommandLine& line = std::get<CommandLine>(parsed);

  if (logger) open_run_log();

  // A save writes each icon object as the picture the window draws of it.
  xlsx::set_icon_picture_maker(&ui::icons::icon_picture_png);
  engine::Engine engine;
  engine.prefs = engine::default_prefs();
  if (line.sample) {
    engine::Json params = engine::Json::object();
    params["sample"] = *line.sample;
    if (auto r = engine::run_command_for_ui(engine, "file.new", std::move(params)); !r)
      QUORVEL_LOG_WARN("quorvel", "sample " + *line.sample + ": " + r.error());
  }
  if (!engine.has_workbook()) engine::open_blank_book(engine);
  clock.mark("engine");

  AppSlot slot;
  slot.app = std::make_unique<ui::UiApp>(std::move(engine), make_host_services());
  ui::UiApp& app = *slot.app;
  app.join_print_submissions = [] {
    app::join_print_submissions();
    ui::backstage::stop_recent_files_worker(200);
  };
  // The desktop program's process ends with its window: once the settings are written it ends there,
  // and the books, however large, are not taken down record by record (the window's close has asked
  // about every unsaved one already). A window run under a control channel returns as usual.
  if (!control && !core::frees_memory_at_exit()) app.end_of_process = [] { core::exit_leaving_memory(0); };
  app.install_fonts = install_fonts;
  ui::grid::install_grid_view(app);
  ui::formula_bar::install_formula_bar(app);
  ui::ribbon::install_ribbon(app);
  ui::menus::install_menus(app);
  ui::panes::install_panes(app);
  ui::backstage::install_backstage(app);
  ui::local_ai::install_local_ai_window(app);
  app.theme_watcher = start_theme_watcher();
  app.control_requests = control;
  // Long work asked in a frame starts once that frame is on the screen.
  app.draws_before_long_work = true;
  ui::apply_ui_effects(app);
  ui::load_preference_files(app.ui_state, app.engine.prefs);
  CommandLineOpens opens(app.engine, line.files);
  clock.mark("ui object");

  ui::platform::WindowOptions options;
  options.title = PRODUCT_NAME;
  options.inner_size = {1440, 900};
  options.min_inner_size = {640, 420};
  options.app_id = "local.community.quorvel";
  options.borderless = true;
  options.icon_size = 256;
  options.icon_rgba = window_icon(256);
  options.draw_screenshot_frames_only = draw_screenshot_frames_only;
  // Ctrl+V reads the clipboard as Paste Special does.
  options.read_clipboard_text = app.host.read_clipboard_text;

  // The font set of the window's creation is built, and the files named on the command line are
  // opened, while the window and its GL context are made, from the moment the probe has started the
  // window system (the probe's own window and context take about as long as the real ones). Not
  // before: the window system's start may fork (D-Bus autolaunch), and a fork while another thread
  // allocates can leave the child stuck (seen under AddressSanitizer, whose allocator has no fork
  // handlers), and the start with it. The GLES road starts the window system again in the window's
  // making, so there both are waited for first (and the files not begun are opened then, before the
  // window, on this thread); a probe that found nothing has stopped it, and without a probe (the
  // override) both are begun once the probe's place is passed, as long as the window system runs.
  std::future<ui::theme::FontDefinitions> first_fonts;
  auto begin_first_fonts = [&first_fonts, language = app.ui_state.language] {
    if (first_fonts.valid()) return;
    try {
      first_fonts = std::async(std::launch::async, [language] { return ui::theme::build_fonts(language, {}); });
    } catch (const std::system_error&) {
      // No thread to spare: built in the factory instead.
    }
  };
  options.window_system_ready = [&] {
    begin_first_fonts();
    opens.begin();
  };

  const char* override_env = std::getenv(GRAPHICS_OVERRIDE_VAR);
  std::optional<std::string> override_text;
  if (override_env) override_text = override_env;
  BackendSet set = choose_graphics_backends(override_text, &options);
  options.window_system_ready = nullptr;
  options.gles = !set.gl && set.gles;
  clock.mark("graphics probe");
  if (options.gles || !ui::platform::window_system_started()) {
    if (first_fonts.valid()) first_fonts.wait();
    opens.take(app);
  } else {
    begin_first_fonts();
    opens.begin();
  }

  ui::platform::TextEngine text;
  const std::string sans[] = {"DejaVu Sans"};
  const auto family = text.define_family("imgui", sans);
  if (auto files = text.family_files(family); !files.empty()) options.context.imgui_font_file = files.front();
  clock.mark("toolkit font");
  options.frame_shown = [&clock, &app, shown = false](std::uint64_t frame) mutable {
    if (shown || !app.fonts_ready || app.workbook_fonts_installed) return;
    shown = true;
    clock.first_frame_shown(frame);
    // The books named on the command line are in the window and its first frame is on screen: work
    // that must not delay that frame starts from here, such as their graphs left for later.
    engine::build_graphs_in_background(app.engine);
  };

  auto factory = [&](ui::platform::Context& ctx) -> core::Result<std::unique_ptr<ui::platform::App>, std::string> {
    if (!slot.app) return core::Err{std::string("the app was already created")};
    clock.mark("window");
    std::unique_ptr<ui::UiApp> made = std::move(slot.app);
    if (first_fonts.valid()) ui::theme::install_font_definitions(ctx, first_fonts.get());
    else install_fonts(ctx, made->ui_state.language, {});
    ui::theme::apply_visuals(ctx, made->ui_state.dark);
    // The base fonts are in: the first frame draws the window's content instead of building them again.
    made->base_fonts_installed = true;
    made->fonts_for_non_japanese = made->ui_state.language != ui::Language::Japanese;
    clock.mark("fonts");
    opens.take(*made);
    clock.mark("files");
    if (made->control_requests) {
      std::lock_guard<std::mutex> g(made->control_requests->lock);
      made->control_requests->wake = &ctx.scheduler();
    }
    return std::unique_ptr<ui::platform::App>(std::move(made));
  };
  std::optional<std::string> error = ui::platform::run_native(options, text, factory);
  if (error && slot.app) {
    // No thread of its own runs while the window system starts again.
    if (first_fonts.valid()) first_fonts.wait();
    opens.wait();
    if (std::optional<BackendSet> other = retry_backends(set, override_text.has_value())) {
      QUORVEL_LOG_ERROR("quorvel", "graphics: the renderer didn't start on " + backend_set_text(set) + " (" + *error +
                                       "); trying " + backend_set_text(*other));
      set = *other;
      options.gles = !set.gl && set.gles;
      error = ui::platform::run_native(options, text, factory);
    }
  }
  if (control) {
    std::lock_guard<std::mutex> g(control->lock);
    control->wake = nullptr;
  }
  if (error) {
    std::fprintf(stderr, "Error: %s\n", error->c_str());
    return 1;
  }
  return 0;
}

}  // namespace quorvel::app
