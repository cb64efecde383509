#pragma once
// A part read as a stream, window after window, then finished, for the package tests: its bytes, or
// its error; "absent" when the package has no such part.

#include <string>
#include <string_view>

#include "xlsx/package.hpp"

namespace quorvel::xlsx::test_support {

inline core::Result<std::string, FileError> read_streamed(Package& p, std::string_view name, const PartWindows& windows) {
  auto opened = open_part_stream(p, name, BIG_PART_LIMIT, windows);
  if (!opened) return core::Err{opened.error()};
  if (*opened == nullptr) return std::string("absent");
  std::string bytes;
  bool last = false;
  while (!last) bytes += (*opened)->more({}, last);
  auto end = (*opened)->finish();
  if (!end) return core::Err{end.error()};
  if (*end) return std::string((*end)->view());  // read again whole
  return bytes;
}

}  // namespace quorvel::xlsx::test_support
