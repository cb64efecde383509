/*
 * Remembers a scroll offset for each workbook id and sheet index, and converts between such
 * offsets and the top-left cell the sheet itself stores. Reading falls back to an offset computed
 * from the stored cell, the mutable accessor puts that same default into the map, and storing
 * walks the map to turn offsets back into cells. Both directions measure from the edge of the
 * frozen panes, so they must change together. The remaining functions keep no state: they
 * normalise, hash and compare text, and build JSON values.
 */
#include "ui/view_state.hpp"

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/geometry.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui {

namespace {

// Null when the active index is past the last sheet, as in a workbook without sheets, so callers
// test the result before using it.
const model::Sheet* active_sheet(const engine::OpenWorkbook& book) {
  const model::Workbook& wb = *book.model;
  return wb.active_sheet < wb.sheets.size() ? wb.sheets[wb.active_sheet].get() : nullptr;
}

ScrollOffset default_offset_of(const model::Sheet& sheet) {
  if (sheet.view != model::SheetView::normal) return {};
  const std::uint32_t fr = sheet.freeze ? sheet.freeze->first : 0, fc = sheet.freeze ? sheet.freeze->second : 0;
  const core::CellRef t = sheet.view_top_left;
  // A stored cell inside the frozen rows counts as the first row below them, which gives offset 0.
  // With two rows frozen and row index 5 stored, the offset is the distance from the top of row 2
  // to the top of row 5.
  const double y = model::row_offset(sheet, std::max(t.row, fr)) - model::row_offset(sheet, fr);
  const double x = model::column_offset(sheet, std::max(t.col, fc)) - model::column_offset(sheet, fc);
  return ScrollOffset{float(std::max(x, 0.0)), float(std::max(y, 0.0))};
}

}  // namespace

ScrollOffset default_scroll_offset(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return {};
  const model::Sheet* sheet = active_sheet(*book);
  return sheet ? default_offset_of(*sheet) : ScrollOffset{};
}

ScrollOffset sheet_scroll_offset(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !active_sheet(*book)) return {};
  // Looked up with find, so that merely reading an offset adds no entry; store_scroll_positions
  // writes back just the sheets that have one.
  if (auto it = app.scroll_offsets.find(ScrollKey{book->id, book->model->active_sheet}); it != app.scroll_offsets.end())
    return it->second;
  return default_scroll_offset(app);
}

ScrollOffset* sheet_scroll_offset_mut(UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || !active_sheet(*book)) return nullptr;
  const ScrollKey key{book->id, book->model->active_sheet};
  auto it = app.scroll_offsets.find(key);
  // The returned pointer survives later insertions, since an unordered_map does not move its
  // elements on a rehash; erasing the entry ends its life.
  if (it == app.scroll_offsets.end()) it = app.scroll_offsets.emplace(key, default_scroll_offset(app)).first;
  return &it->second;
}

void store_scroll_positions(UiApp& app) {
  engine::OpenWorkbook* book = app.engine.active_book();
  if (!book) return;
  const model::Workbook& wb = *book->model;
  std::vector<engine::SheetView> views;
  for (const auto& [key, offset] : app.scroll_offsets) {
    // Entries are keyed by sheet index, so one at or past the present sheet count is skipped
    // before it is used to index the sheets.
    if (key.workbook != book->id || key.sheet >= wb.sheets.size()) continue;
    const model::Sheet& sheet = *wb.sheets[key.sheet];
    if (sheet.view != model::SheetView::normal) continue;
    const std::uint32_t fr = sheet.freeze ? sheet.freeze->first : 0, fc = sheet.freeze ? sheet.freeze->second : 0;
    // The 0.01 keeps float rounding from landing just short of a line. Without frozen rows and
    // with rows 20 high, 39.995 becomes 40.005 and so falls in the row that starts at 40.
    const double y = model::row_offset(sheet, fr) + std::max(double(offset.y), 0.0) + 0.01;
    const double x = model::column_offset(sheet, fc) + std::max(double(offset.x), 0.0) + 0.01;
    // std::max passes a NaN offset through, so the finite test is what turns NaN or infinity into
    // position 0 before the lookup.
    const std::uint32_t row = model::index_at_offset(std::isfinite(y) ? y : 0, sheet.default_row_height, sheet.rows,
                                                     model::ROW_LINE_COUNT);
    const std::uint32_t col = model::index_at_offset(std::isfinite(x) ? x : 0, sheet.default_col_width, sheet.cols,
                                                     model::COL_LINE_COUNT);
    views.push_back(engine::SheetView{key.sheet, core::CellRef{row, col}});
  }
  engine::store_view_state(*book, views);
}

std::optional<std::string> system_clipboard_text(const std::function<std::optional<std::string>()>& read) {
  if (!read) return std::nullopt;
  std::optional<std::string> text = read();
  if (!text || text->empty()) return std::nullopt;
  std::string out;
  out.reserve(text->size());
  for (std::size_t i = 0; i < text->size(); ++i) {
    // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc". The last
    // character is always kept, so non-empty input never gives an empty result.
    if ((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') continue;
    out += (*text)[i];
  }
  return out;
}

std::uint64_t text_fingerprint(std::string_view text) {
  std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
  // Bytes are read as unsigned, because a sign-extended byte above 0x7F would change the upper
  // bits of the hash. The multiplication is meant to wrap at 64 bits.
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

bool same_text_ignoring_cr(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (true) {
    while (i < a.size() && a[i] == '\r') ++i;
    while (j < b.size() && b[j] == '\r') ++j;
    // CRs are skipped on both sides before this end test, so "a\r" equals "a". When one text ends
    // first, the answer is false.
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i] != b[j]) return false;
    ++i;
    ++j;
  }
}

std::shared_ptr<SharedTimeMap> new_shared_time_map() { return std::make_shared<SharedTimeMap>(); }

nlohmann::json optional_text_value(const std::optional<std::string>& text) {
  // Null stands for an absent text, which keeps it apart from an empty string.
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json text_pair_value(const std::optional<std::pair<std::string, std::string>>& pair) {
  return pair ? nlohmann::json::array({pair->first, pair->second}) : nlohmann::json(nullptr);
}

nlohmann::json point_value(std::pair<float, float> point) {
  // JSON has no NaN or infinity, so such a coordinate becomes null while the array keeps its two
  // places.
  const auto number = [](float v) { return std::isfinite(v) ? nlohmann::json(double(v)) : nlohmann::json(nullptr); };
  return nlohmann::json::array({number(point.first), number(point.second)});
}

}  // namespace quorvel::ui
