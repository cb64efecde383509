#pragma once
// The answer of an engine command that only reads, kept until the workbook record it was asked of
// (or the active cell, or the key the pane adds) changes: the panes ask once per change, never once
// a frame. The entry holds the record it came from, as the status bar's figures do.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/cell_ref.hpp"
#include <nlohmann/json.hpp>

#include "engine/json.hpp"
#include "ui/platform/toolkit.hpp"

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::ui {
class UiApp;
}

namespace quorvel::ui::panes {

using engine::Json;

struct PaneCacheKey {
  std::uint64_t book = 0;
  std::shared_ptr<const model::Workbook> model;
  core::CellRef cell;
  std::string extra;
  bool operator==(const PaneCacheKey&) const = default;
};

struct PaneCache {
  std::optional<PaneCacheKey> key;
  bool ok = false;
  Json result;  // the command's answer when `ok`
  std::uint64_t fetches = 0;  // how often the command ran (tests, benchmarks)
};

// The key of the active workbook's record (and the active cell when `with_cell`); none without one.
std::optional<PaneCacheKey> pane_cache_key(const UiApp& app, bool with_cell, std::string_view extra = {});
// The cache kept under `id`, asked again through the road (`run_engine_command`) when `key` is another
// than the one it holds; true when it ran the command in this call.
bool refresh_pane_cache(UiApp& app, PaneCache& cache, const std::optional<PaneCacheKey>& key, std::string_view command,
                        const Json& params);
PaneCache& pane_cache(platform::Context& ctx, platform::Id id);

}  // namespace quorvel::ui::panes
