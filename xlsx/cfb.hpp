#pragma once
// Read-only access to compound files (the structured-storage container that binary workbooks and
// password-encrypted packages arrive in), over bytes the caller keeps in memory. Only streams
// directly under the root storage are reachable. Bytes are held in std::string_view / std::string,
// as everywhere in the package code.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quorvel::xlsx {

// Sector numbers at or above CFB_FIRST_MARKER are markers, not sectors.
inline constexpr std::uint32_t CFB_FIRST_MARKER = 0xFFFFFFFAu;
inline constexpr std::uint32_t CFB_ENDOFCHAIN = 0xFFFFFFFEu;
inline constexpr std::uint32_t CFB_FREESECT = 0xFFFFFFFFu;
inline constexpr std::uint32_t CFB_NOSTREAM = 0xFFFFFFFFu;
// Upper bound of any chain read and of any stream.
inline constexpr std::uint64_t CFB_READ_LIMIT = 1073741824u;

// One directory entry as held.
struct DirEntry {
  std::string name;  // UTF-8
  std::uint64_t size = 0;
  std::uint32_t left = CFB_NOSTREAM;
  std::uint32_t right = CFB_NOSTREAM;
  std::uint32_t child = CFB_NOSTREAM;
  std::uint32_t start = CFB_ENDOFCHAIN;
  std::uint8_t object_type = 0;  // 0 empty, 1 storage, 2 stream, 5 root storage
};

// A compound file parsed from borrowed bytes; it must not outlive them.
struct CompoundFile {
  std::vector<std::uint32_t> fat;
  std::vector<std::uint32_t> mini_fat;
  std::vector<DirEntry> entries;  // entry 0 is the root storage
  std::string_view bytes;
  std::uint32_t sector_size = 512;
  std::uint32_t mini_sector_size = 64;
  std::uint32_t mini_stream_cutoff = 4096;
};

using CfbError = std::string;

// Checks the header, gathers the FAT, the directory and the mini FAT.
core::Result<CompoundFile, CfbError> read_cfb(std::string_view bytes);

// The bytes of the regular-sector chain from `start`, stopping at the end of the chain or once
// min(limit, 1 GiB) bytes are gathered (the last sector is not cut).
core::Result<std::string, CfbError> read_sector_chain(const CompoundFile& file, std::uint32_t start,
                                                     std::uint64_t limit);

// The stream of the given name (ASCII letters folded) directly under the root storage.
core::Result<std::optional<DirEntry>, CfbError> find_stream(const std::vector<DirEntry>& entries,
                                                            std::string_view wanted);

// The bytes of a stream (exactly its declared size), none when there is no such stream.
core::Result<std::optional<std::string>, CfbError> read_stream(const CompoundFile& file, std::string_view wanted);

// Quick tests of the file-kind sniffer; they never fail.
bool detect_encrypted_package(std::string_view bytes);
bool has_workbook_stream(std::string_view bytes);

}  // namespace quorvel::xlsx
