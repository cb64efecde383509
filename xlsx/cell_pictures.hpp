#pragma once
// Pictures placed in cells. In a package a cell picture is a rich value: the cell's `vm` names an
// entry of the value metadata, which names (through the XLRICHVALUE future metadata) a rich value of
// the structure "_localImage", whose first field is the position of an image relationship in the
// rich-value relationship part. This header holds the limits both directions apply, the recognition
// of PNG and JPEG content, and the reading of that chain into a table by `vm`.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "model/workbook.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/package.hpp"

namespace quorvel::xlsx {

inline constexpr std::uint32_t MAX_CELL_PICTURES = 100'000;
inline constexpr std::uint64_t CELL_PICTURE_BYTES_LIMIT = 16'777'216;     // one picture
inline constexpr std::uint64_t CELL_PICTURES_TOTAL_LIMIT = 134'217'728;   // all of a workbook's
inline constexpr std::uint32_t MAX_PICTURE_SIDE = 8192;                   // pixels per side
inline constexpr std::uint64_t MAX_PICTURE_PIXELS = 16'000'000;
inline constexpr std::size_t MAX_METADATA_RECORDS = 100'000;              // per container, when reading
inline constexpr std::uint64_t RICH_DATA_PART_LIMIT = 16'777'216;

struct PictureFormat {
  std::string_view mime;       // "image/png" or "image/jpeg"
  std::string_view extension;  // "png" or "jpeg"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// PNG (by its signature and header) or JPEG (by its first frame header) whose sides are 1 to 8192
// pixels and whose area is at most 16,000,000 pixels; none for anything else.
std::optional<PictureFormat> sniff_picture_format(std::string_view bytes);
std::optional<PictureFormat> sniff_picture_format(const model::Bytes& bytes);

// Entry k is the picture of the cells whose `vm` is k + 1 (null where none could be loaded).
using CellPictureTable = std::vector<model::SharedCellPicture>;

// Resolves the cell-picture chain of a package once, before the worksheets are read. What cannot be
// loaded leaves a notice and no picture (the cells keep their stored values); only an oversized
// rich-data part, too many metadata records or unreadable relationships end it with an error.
core::Result<CellPictureTable, FileError> read_cell_pictures(Package& package, ImportWarnings& warnings,
                                                             const std::vector<Relationship>& workbook_rels);

}  // namespace quorvel::xlsx
