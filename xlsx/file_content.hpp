#pragma once
// A file's bytes with the ZIP directory read at most once: the package check, the sniffing and the
// reader of one open all work from the same directory and the same package index.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/package.hpp"
#include "xlsx/zip.hpp"

namespace quorvel::xlsx {

class FileContent {
 public:
  // Borrows `bytes`, which must outlive the content; nothing is read yet.
  explicit FileContent(std::string_view bytes) : bytes_(bytes) {}

  std::string_view bytes() const { return bytes_; }
  // The ZIP directory, read on first use, or the archive reader's text for why there is none.
  const core::Result<ZipArchive, std::string>& archive();
  // The package indexed over that directory, built on first use. A reader may move it out; what is
  // left behind then must not be used again.
  core::Result<Package, FileError>& package();

 private:
  std::string_view bytes_;
  std::optional<core::Result<ZipArchive, std::string>> archive_;
  std::optional<core::Result<Package, FileError>> package_;
};

}  // namespace quorvel::xlsx
