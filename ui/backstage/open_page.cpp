// The recent workbooks (Home and Open) with their modification times, read on the
// "quorvel-recent-files" thread, and the Open page.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/platform/toolkit.hpp"
#include "ui/widgets/buttons.hpp"

namespace quorvel::ui::backstage {

using platform::Anchor;
using platform::CornerRadii;
using platform::Rect;
using platform::Vec2;

namespace {

// The one worker of the process: whether it runs, and the window it wakes (none once the window
// has closed), guarded by one lock.
struct RecentWorker {
  // Guards `running` and `wake`. It is never held together with the lock of the times, so the two
  // need no order between them.
  std::mutex lock;
  std::condition_variable ended;
  bool running = false;
  std::shared_ptr<platform::WakeHandle> wake;
};
RecentWorker& recent_worker() {
  static RecentWorker* const worker = new RecentWorker();  // outlives a worker still running at exit
  return *worker;
}

// A file that stat can't read, or one with a time before 1970, comes back as not available with
// time 0. Otherwise the result is seconds since 1970, the nanoseconds as their fraction.
RecentFileTime read_modification_time(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return {true, 0};
  return {false, double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9};
}

double open_page_now_seconds() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ns < 0 ? 0 : double(ns) / 1e9;
}

// Starts the worker when the list differs from the one last handed over and none runs.
void start_recent_worker(UiApp& app, platform::Context& ctx, Backstage& state) {
  const std::vector<std::string>& list = app.ui_state.recent;
  if (list == state.recent_snapshot) return;
  RecentWorker& w = recent_worker();
  {
    const std::lock_guard<std::mutex> guard(w.lock);
    // Leaves the snapshot as it was, so a later frame compares again and starts a worker once this
    // one has ended.
    if (w.running) return;
    // Set here under the lock and not by the thread itself: a second call before the thread got
    // going would otherwise start another.
    w.running = true;
    w.wake = ctx.scheduler().wake_handle();
  }
  // Recorded before the start is tried, so a thread that can't be created isn't tried again every
  // frame, but when the list next differs.
  state.recent_snapshot = list;
  try {
    // The thread gets its own copy of the list and a share in the times, so it doesn't depend on
    // the page staying alive. It is detached: its end is seen through `running` and `ended`, not
    // by a join.
    std::thread(recent_files_worker, list, state.recent_times).detach();
  } catch (const std::system_error&) {
    const std::lock_guard<std::mutex> guard(w.lock);
    w.running = false;
  }
}

}  // namespace

std::string relative_count_text(Language language, std::string_view english, double n) {
  std::string text(tr(language, english));
  // Rounded down, and zero for a negative or non-finite number, which the cast could not
  // represent: 5.9 gives 5.
  const std::uint64_t count = std::isfinite(n) && n > 0 ? std::uint64_t(std::floor(n)) : 0;
  const std::string digits = std::to_string(count);
  for (std::size_t at = text.find("{n}"); at != std::string::npos; at = text.find("{n}", at + digits.size()))
    text.replace(at, 3, digits);
  return text;
}

std::string modified_text(Language language, double age) {
  if (!std::isfinite(age) || age < 0) age = 0;
  if (age < 60) return std::string(tr(language, "Just now"));
  if (age < 3600) return relative_count_text(language, "{n} min ago", age / 60);
  if (age < 86400) return relative_count_text(language, "{n} h ago", age / 3600);
  if (age < 172800) return std::string(tr(language, "Yesterday"));
  // From here on the limits are set so that the count starts at 2, in step with the plural texts:
  // 14 days are 2 weeks, 61 days 2 months (5270400 / 2630016 is just over 2), 731 days 2 years.
  // These are elapsed times, not calendar days: an age of 30 hours is "Yesterday" whatever the
  // time of day.
  if (age < 1209600) return relative_count_text(language, "{n} days ago", age / 86400);
  if (age < 5270400) return relative_count_text(language, "{n} weeks ago", age / 604800);
  if (age < 63158400) return relative_count_text(language, "{n} months ago", age / 2630016);
  return relative_count_text(language, "{n} years ago", age / 31557600);
}

void recent_files_worker(std::vector<std::string> paths, std::shared_ptr<RecentFileTimes> times) {
  core::set_thread_name("quorvel-recent-files");
  RecentWorker& w = recent_worker();
  (void)core::run_reporting_failures([&] {
    for (const std::string& path : paths) {
      // Read with no lock held, so a slow disk doesn't hold up a frame that wants the times.
      const RecentFileTime t = read_modification_time(path);
      {
        const std::lock_guard<std::mutex> guard(times->lock);
        times->times[path] = t;
        ++times->version;
      }
      // The handle is used under the lock that stop_recent_files_worker takes to drop it, so no
      // wake can follow once it is dropped. Waking after each file lets the rows fill in one at a
      // time.
      const std::lock_guard<std::mutex> guard(w.lock);
      if (w.wake) w.wake->wake();
    }
  });
  // The list and the share in the times go before `running` is cleared, so whoever sees the worker
  // ended knows it holds neither any more.
  paths.clear();
  times.reset();
  {
    const std::lock_guard<std::mutex> guard(w.lock);
    w.running = false;
  }
  w.ended.notify_all();
}

void stop_recent_files_worker(double ms) {
  RecentWorker& w = recent_worker();
  std::unique_lock<std::mutex> guard(w.lock);
  // Dropping the handle stops the wakes, not the reading: the loop goes on through its list, and
  // `ms` limits how long this call waits for it.
  w.wake.reset();
  w.ended.wait_for(guard, std::chrono::duration<double, std::milli>(ms), [&] { return !w.running; });
}

bool recent_files_worker_running() {
  RecentWorker& w = recent_worker();
  const std::lock_guard<std::mutex> guard(w.lock);
  return w.running;
}

void show_recent_workbooks(UiApp& app, Area& page, Backstage& state, FrameRequests& out, std::size_t limit) {
  platform::Context& ctx = page.ctx();
  const std::vector<std::string>& list = app.ui_state.recent;
  if (list.empty()) {
    backstage_note(page, widgets::tr(ctx, "No recent workbooks yet."));
    return;
  }
  start_recent_worker(app, ctx, state);
  // The frame's copy of the map, taken again only when the worker changed it.
  {
    const std::lock_guard<std::mutex> guard(state.recent_times->lock);
    if (state.recent_times->version != state.recent_copy_version) {
      state.recent_copy = state.recent_times->times;
      state.recent_copy_version = state.recent_times->version;
    }
  }
  const BackstageColors c = backstage_colors(ctx);
  const Language language = app.ui_state.language;
  const float width = std::min(page.available_width(), PAGE_MAX_WIDTH);
  // Zero switches the column off: no heading, no times, and the names get the full width.
  const float modified = width >= 420 ? 150 : 0;
  const platform::FamilyId family = widgets::ui_family(ctx);
  if (modified > 0) {
    const Rect band = page.allocate({width, 20});
    page.painter().text({band.max.x - modified, band.center().y}, Anchor::LeftCenter, widgets::tr(ctx, "Modified"), family, 11.5f,
                        c.secondary);
  }
  const double now = open_page_now_seconds();
  const std::size_t count = std::min(limit, list.size());
  // Opening waits until after the loop, since it may change the recent list, whose strings the
  // loop refers to. The choice is a copy for the same reason.
  std::optional<std::string> chosen;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& path = list[i];
    const std::string_view view(path);
    const std::size_t slash = view.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? view : view.substr(slash + 1);
    if (name.empty()) name = view;
    // "/data/plan.xlsx" gives the name "plan.xlsx" and the folder "/data"; "/plan.xlsx" keeps the
    // folder "/". Without a slash the folder is empty, and a path ending in a slash is shown whole
    // as the name.
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : view.substr(0, slash == 0 ? 1 : slash);
    const Rect row = page.allocate({width, 44});
    const platform::Response r = ctx.interact(row, platform::Id::fixed("backstage_recent").with(std::uint64_t(i)),
                                              platform::SenseClick | platform::SenseFocus);
    platform::Painter p = page.painter();
    if (r.hovered || ctx.has_focus(r.id)) p.rect_filled(row, c.hover, CornerRadii::same(4));
    const float mid = row.center().y;
    icons::paint_icon(p, Rect{{row.min.x + 10, mid - 10}, {row.min.x + 30, mid + 10}}, icons::IconKind::Book, c.text);
    const float text_right = modified > 0 ? row.max.x - modified - 14 : row.max.x;
    platform::Painter clipped = p.with_clip(Rect{row.min, {text_right, row.max.y}});
    clipped.text({row.min.x + 42, mid - 8}, Anchor::LeftCenter, name, family, 13.5f, c.text);
    clipped.text({row.min.x + 42, mid + 9}, Anchor::LeftCenter, folder, family, 11.5f, c.secondary);
    if (modified > 0) {
      // No entry means the worker has not stored a time for this path yet, and the column stays
      // blank.
      const auto it = state.recent_copy.find(path);
      if (it != state.recent_copy.end()) {
        const bool missing = it->second.not_available;
        // Laid out through the text cache: the same text each frame allocates nothing new.
        const std::string text = missing ? std::string(widgets::tr(ctx, "Not available"))
                                         : modified_text(language, now - it->second.modified);
        p.text({row.max.x - modified, mid}, Anchor::LeftCenter, text, family, 12, missing ? c.faint : c.secondary);
      }
    }
    ctx.tooltip(r, path);
    ctx.accessible(r.id, "button", name, false, row);
    // The first nine rows have key tips: "recent.1" to "recent.9".
    bool tip = false;
    if (i < 9) {
      char target[16];
      const int n = std::snprintf(target, sizeof target, "recent.%zu", i + 1);
      tip = backstage_keytip(page, row, std::string_view(target, std::size_t(n)));
    }
    if (r.clicked || tip) chosen = path;
  }
  if (!chosen) return;
  open_workbook_file(app, *chosen);
  const engine::OpenWorkbook* book = app.engine.active_book();
  // Success is judged by which book is now active: if it is not the chosen one, the view stays
  // open.
  if (book && book->path && book->path->string() == *chosen) out.close = true;
  // A workbook opened from a file drops the File view's slot; the frame keeps it closed.
  if (app.engine.active_book() && !out.close && book && book->path) {
    // The same file may be spelled in two ways, through a link for instance, so the files
    // themselves are compared. With `ec` a failure counts as different instead of throwing.
    std::error_code ec;
    if (std::filesystem::equivalent(*book->path, std::filesystem::path(*chosen), ec)) out.close = true;
  }
}

void show_open_page(UiApp& app, Area& page, Backstage& state, FrameRequests& out) {
  const Response browse = backstage_tile_button(page, icons::IconKind::OpenFolder, widgets::tr(page.ctx(), "Browse\xE2\x80\xA6"));
  if (backstage_keytip(page, browse.rect, "open.browse") || browse.clicked) {
    // A book opened or closed by the dialog changes the active book's id (0: none).
    const engine::OpenWorkbook* before = app.engine.active_book();
    // Copied before the dialog runs, as the book `before` points at may be gone afterwards.
    const std::uint64_t before_id = before ? before->id : 0;
    open_dialog(app, "open", Json::object());
    const engine::OpenWorkbook* after = app.engine.active_book();
    const std::uint64_t after_id = after ? after->id : 0;
    if ((before == nullptr) != (after == nullptr) || before_id != after_id) out.close = true;
  }
  page.space(22);
  backstage_section_heading(page, "Recent");
  show_recent_workbooks(app, page, state, out, SIZE_MAX);
}

}  // namespace quorvel::ui::backstage
