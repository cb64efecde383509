/*
 * Runs a read command only when its key differs from the one the cache holds. Two empty keys count
 * as equal, so with no workbook open nothing is cleared or run again.
 */
#include "ui/panes/pane_cache.hpp"

#include "ui/ui_app.hpp"

namespace quorvel::ui::panes {

std::optional<PaneCacheKey> pane_cache_key(const UiApp& app, bool with_cell, std::string_view extra) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !book->model) return std::nullopt;
  // Only a change of key allocates: comparing in place first keeps an idle frame free of copies.
  return PaneCacheKey{book->id, book->model, with_cell ? book->active_cell : core::CellRef{}, std::string(extra)};
}

bool refresh_pane_cache(UiApp& app, PaneCache& cache, const std::optional<PaneCacheKey>& key, std::string_view command,
                        const Json& params) {
  if (cache.key == key) return false;
  // Stored before the command runs: a failed command is then not repeated every frame but waits
  // for the next change of key.
  cache.key = key;
  cache.result = nullptr;
  cache.ok = false;
  if (!key) return false;
  ++cache.fetches;
  if (Outcome r = run_engine_command(app, command, params)) {
    cache.ok = true;
    cache.result = std::move(*r);
  }
  return true;
}

PaneCache& pane_cache(platform::Context& ctx, platform::Id id) { return ctx.memory().get_or<PaneCache>(id, PaneCache{}); }

}  // namespace quorvel::ui::panes
