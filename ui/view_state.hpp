#pragma once
// Per-sheet view state and small services of the UI object: the scroll map that remembers where each
// sheet of each open workbook was scrolled to (and writes the top-left cells back before a save),
// text helpers of the clipboard bridge, and converters from UI values to JSON for replies.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace quorvel::ui {

class UiApp;

struct ScrollKey {
  std::uint64_t workbook = 0;
  std::uint64_t sheet = 0;
  friend bool operator==(const ScrollKey&, const ScrollKey&) = default;
};
struct ScrollKeyHash {
  std::size_t operator()(const ScrollKey& k) const {
    return std::hash<std::uint64_t>()(k.workbook * 0x9E3779B97F4A7C15ull ^ k.sheet);
  }
};
struct ScrollOffset {
  float x = 0, y = 0;  // sheet units from the edge of the frozen panes
  friend bool operator==(const ScrollOffset&, const ScrollOffset&) = default;
};
using ScrollOffsets = std::unordered_map<ScrollKey, ScrollOffset, ScrollKeyHash>;

// The active sheet's offset, else its default; (0, 0) without an active workbook or sheet.
ScrollOffset sheet_scroll_offset(const UiApp& app);
// The active sheet's entry, made with the default offset on first use; null without an active sheet.
ScrollOffset* sheet_scroll_offset_mut(UiApp& app);
// The offset that shows the active sheet's stored top-left cell ((0, 0) outside the normal view).
ScrollOffset default_scroll_offset(const UiApp& app);
// Writes the top-left cell of every scrolled sheet of the active workbook into the workbook.
void store_scroll_positions(UiApp& app);

// The host clipboard's text with CR LF turned into LF; none when empty or unreadable.
std::optional<std::string> system_clipboard_text(const std::function<std::optional<std::string>()>& read);
std::uint64_t text_fingerprint(std::string_view text);
bool same_text_ignoring_cr(std::string_view a, std::string_view b);

// A lock-guarded map from a recent file's path to its modification time.
struct SharedTimeMap {
  std::mutex lock;
  std::unordered_map<std::string, double> times;
};
std::shared_ptr<SharedTimeMap> new_shared_time_map();

nlohmann::json optional_text_value(const std::optional<std::string>& text);
nlohmann::json text_pair_value(const std::optional<std::pair<std::string, std::string>>& pair);
nlohmann::json point_value(std::pair<float, float> point);

}  // namespace quorvel::ui
