#pragma once
// The block structure of a raw DEFLATE stream, read without producing its bytes: where its final
// block begins and where the stream ends. The chunked compressor uses it to turn a chunk's final
// block into an ordinary one.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace quorvel::xlsx {

struct DeflateFinalBlock {
  std::uint64_t header_bit = 0;  // the bit of the stream (from its first byte's lowest) where the final block's header starts
  unsigned spare_bits = 0;       // bits of the last byte past the stream's end, 0..7
};

// Walks the blocks of `stream`: the final block's place, or nothing when the bytes are not one
// complete, well-formed stream ending in their last byte.
std::optional<DeflateFinalBlock> deflate_final_block(std::string_view stream);

// deflate_final_block of each of two streams, walked side by side: each walk mostly waits on its
// table reads, which the other's steps fill, so the two take less time than one after the other.
std::pair<std::optional<DeflateFinalBlock>, std::optional<DeflateFinalBlock>> deflate_final_blocks(
    std::string_view first, std::string_view second);

}  // namespace quorvel::xlsx
