#pragma once
// What the file system says of a file when it is read or saved, so that a later save can tell
// whether another program changed the file in between.

#include <cstdint>

namespace quorvel::engine {

struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // the content's last change
  std::int64_t changed_ns = 0;   // the file record's last change (content, mode, links); never set back
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace quorvel::engine
