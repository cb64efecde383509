#pragma once
// A decoded picture reduced for a page: a box filter down to at most the target size, keeping the
// aspect ratio; a picture within the target keeps its pixels (it is never enlarged).

#include <cstdint>
#include <vector>

#include "engine/picture_codec.hpp"

namespace quorvel::engine {

std::vector<std::uint8_t> reduce_picture_raster(const DecodedPicture& pic, std::uint32_t max_w, std::uint32_t max_h,
                                                std::uint32_t& out_w, std::uint32_t& out_h);

}  // namespace quorvel::engine
