#pragma once
// The id of a floating object as the object commands read it.

#include <cstdint>
#include <optional>

#include "engine/json.hpp"

namespace quorvel::engine::insert {

// `id` as a non-negative whole JSON number; from 2^32 - 1 up it is 2^32 - 1 (which then finds
// nothing). None for a missing id, a text, a negative or a fractional number.
std::optional<std::uint32_t> object_id_param(const Json& params);
// `id` as a non-negative whole JSON number below 2^32; none for anything else.
std::optional<std::uint32_t> text_box_id_param(const Json& params);

}  // namespace quorvel::engine::insert
