#pragma once
// What the painting of floating objects keeps between frames: picture textures keyed by the picture
// data record the model shares, chart scenes keyed by the workbook record they were laid out from,
// and slicer item lists. A steady frame finds everything here and allocates nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "chart/scene.hpp"
#include "engine/picture_codec.hpp"
#include "model/drawing.hpp"
#include "ui/paint/slicer_panel.hpp"
#include "ui/platform/texture.hpp"

namespace quorvel::model {
struct Workbook;
struct Chart;
struct Slicer;
}

namespace quorvel::ui::paint {

// Where picture textures come from and go back to (the window's textures, or a test's counter).
class PictureTextureLoader {
 public:
  virtual ~PictureTextureLoader() = default;
  virtual platform::TextureId load(const engine::DecodedPicture& picture) = 0;
  virtual void release(platform::TextureId id) = 0;
};

// Textures of floating pictures. An entry is keyed by the shared data record and holds a weak
// reference to it: a hit counts only while that record lives, so new bytes at a freed record's
// address never show the old texture. Pictures outside the decoders' limits (16 MiB, a side above
// 8,192 px, more than 16,000,000 px) and pictures that fail to decode are remembered as failures and
// not decoded again; entries whose record has gone are dropped at the next miss.
class PictureTextures {
 public:
  // The texture for the picture's data, decoding it on the first request; none for no data, data
  // outside the limits, or a failed decode.
  std::optional<platform::TextureId> texture(const model::ImageData& data, PictureTextureLoader& loader);
  // Every texture given back.
  void clear(PictureTextureLoader& loader);
  std::size_t size() const { return entries_.size(); }
  std::uint64_t decodes() const { return decodes_; }

 private:
  struct Entry {
    std::weak_ptr<const std::vector<std::uint8_t>> source;
    platform::TextureId texture;
  };
  std::mutex lock_;
  std::unordered_map<const std::vector<std::uint8_t>*, Entry> entries_;
  std::uint64_t decodes_ = 0;
};

// Chart scenes of one workbook record and sheet: a chart is laid out again only when the record, its
// size or the zoom changes.
class ChartScenes {
 public:
  // Starts a frame over this record; scenes of another record are dropped.
  void begin(const std::shared_ptr<const model::Workbook>& workbook, std::size_t sheet_index);
  // The scene of the chart at this zoom, laid out on a miss with `measure`.
  const chart::ChartScene& scene(const model::Chart& chart, float zoom, const chart::TextMeasure& measure);
  std::size_t size() const { return entries_.size(); }
  std::uint64_t layouts() const { return layouts_; }

 private:
  struct Entry {
    std::uint32_t id = 0;
    float zoom = 0, width = 0, height = 0;
    chart::ChartScene scene;
  };
  std::weak_ptr<const model::Workbook> workbook_;
  const model::Workbook* key_ = nullptr;
  std::size_t sheet_ = 0;
  std::vector<Entry> entries_;
  std::uint64_t layouts_ = 0;
};

// Slicer items of one workbook record and sheet, read again only when the record changes.
class SlicerItemLists {
 public:
  void begin(const std::shared_ptr<const model::Workbook>& workbook, std::size_t sheet_index);
  const std::vector<SlicerItem>& items(const model::Slicer& slicer);

 private:
  struct Entry {
    std::uint32_t id = 0;
    std::vector<SlicerItem> items;
  };
  std::weak_ptr<const model::Workbook> workbook_;
  const model::Workbook* key_ = nullptr;
  std::size_t sheet_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace quorvel::ui::paint
