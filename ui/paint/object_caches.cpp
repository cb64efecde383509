/*
 * Looks up prepared drawing data for floating objects and builds it on a miss. Picture entries are
 * checked under a lock against the shared data record. Chart scenes and slicer items belong to one
 * workbook record and sheet, which begin() has to set before scene() or items() is asked. Both
 * hold the workbook weakly, so the caller keeps it alive meanwhile. The references they return
 * point into a vector and can be relied on only until the next miss or begin().
 */
#include "ui/paint/object_caches.hpp"

#include <cmath>
#include <span>

#include "chart/chart_data.hpp"
#include "chart/scene_builder.hpp"
#include "engine/sheet_reads.hpp"
#include "model/chart.hpp"
#include "model/slicer.hpp"
#include "model/workbook.hpp"

namespace quorvel::ui::paint {

std::optional<platform::TextureId> PictureTextures::texture(const model::ImageData& data, PictureTextureLoader& loader) {
  if (!data || data->empty()) return std::nullopt;
  std::lock_guard<std::mutex> guard(lock_);
  const std::vector<std::uint8_t>* key = data.get();
  if (auto it = entries_.find(key); it != entries_.end()) {
    if (it->second.source.lock().get() == key) {
      if (!it->second.texture.valid()) return std::nullopt;
      return it->second.texture;
    }
    if (it->second.texture.valid()) loader.release(it->second.texture);
    entries_.erase(it);
  }
  // Runs only on a miss, so hits never walk the map. The texture goes back to the loader before
  // the erase, because its id is lost with the entry.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.source.expired()) {
      if (it->second.texture.valid()) loader.release(it->second.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  Entry entry;
  entry.source = data;
  const std::span<const std::uint8_t> bytes(data->data(), data->size());
  if (engine::check_picture(bytes)) {
    ++decodes_;
    if (const std::optional<engine::DecodedPicture> decoded = engine::decode_picture(bytes))
      entry.texture = loader.load(*decoded);
  }
  // Stored even when the check or the decode failed: the invalid texture is what marks the failure
  // for later requests.
  const auto [it, inserted] = entries_.insert_or_assign(key, std::move(entry));
  if (!it->second.texture.valid()) return std::nullopt;
  return it->second.texture;
}

void PictureTextures::clear(PictureTextureLoader& loader) {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& [key, e] : entries_)
    if (e.texture.valid()) loader.release(e.texture);
  entries_.clear();
}

void ChartScenes::begin(const std::shared_ptr<const model::Workbook>& workbook, std::size_t sheet_index) {
  if (workbook.get() == key_ && workbook_.lock() == workbook && sheet_index == sheet_) return;
  entries_.clear();
  workbook_ = workbook;
  key_ = workbook.get();
  sheet_ = sheet_index;
}

const chart::ChartScene& ChartScenes::scene(const model::Chart& chart, float zoom, const chart::TextMeasure& measure) {
  // Zoom and size are compared exactly, so going from zoom 1 to 1.25 is a miss and lays the chart
  // out again.
  for (const Entry& e : entries_)
    if (e.id == chart.id && e.zoom == zoom && e.width == chart.anchor.width && e.height == chart.anchor.height)
      return e.scene;
  Entry e;
  e.id = chart.id;
  e.zoom = zoom;
  e.width = chart.anchor.width;
  e.height = chart.anchor.height;
  // Without a live workbook the empty scene is still stored, and layouts_ does not count it.
  if (const std::shared_ptr<const model::Workbook> wb = workbook_.lock()) {
    const chart::ChartData data = chart::resolve_chart_data(*wb, sheet_, chart);
    e.scene = chart::build_chart_scene(chart, data, chart.anchor.width, chart.anchor.height, measure);
    ++layouts_;
  }
  // One entry per chart: a zoom or size change replaces the chart's earlier scene.
  for (Entry& old : entries_)
    if (old.id == chart.id) {
      old = std::move(e);
      return old.scene;
    }
  entries_.push_back(std::move(e));
  return entries_.back().scene;
}

void SlicerItemLists::begin(const std::shared_ptr<const model::Workbook>& workbook, std::size_t sheet_index) {
  if (workbook.get() == key_ && workbook_.lock() == workbook && sheet_index == sheet_) return;
  entries_.clear();
  workbook_ = workbook;
  key_ = workbook.get();
  sheet_ = sheet_index;
}

const std::vector<SlicerItem>& SlicerItemLists::items(const model::Slicer& slicer) {
  // The id alone decides a hit; a changed table or column shows up only after begin() has seen a
  // new workbook record.
  for (const Entry& e : entries_)
    if (e.id == slicer.id) return e.items;
  Entry e;
  e.id = slicer.id;
  if (const std::shared_ptr<const model::Workbook> wb = workbook_.lock())
    slicer_items(slicer, engine::slicer_values(*wb, sheet_, slicer.table, slicer.column), e.items);
  entries_.push_back(std::move(e));
  return entries_.back().items;
}

}  // namespace quorvel::ui::paint
