#pragma once
// The checks a file's bytes pass before any reader sees them: whether a ZIP package may be opened at
// all (no active content, no escaping member names, sizes and metadata within fixed budgets, embedded
// workbooks examined in turn), and the scan of each small metadata part.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "xlsx/zip.hpp"

namespace quorvel::engine {

// What the declared sizes of a package and of every package nested in it may add up to.
inline constexpr std::uint64_t PACKAGE_TREE_BUDGET = 268'435'456;

// None when the package may be opened, else the refusal text. `depth` is 0 for a file; `budget` is
// the caller's expanded-tree counter, decreased by every level of the check.
std::optional<std::string> check_package(std::string_view bytes, int depth, std::uint64_t& budget);
// The same over the directory of `bytes` read already (or the archive reader's text for why they
// hold none), so that the open that follows need not read it again.
std::optional<std::string> check_package(std::string_view bytes, const core::Result<xlsx::ZipArchive, std::string>& opened,
                                         int depth, std::uint64_t& budget);

// None when the text of one metadata part (content types, relationships) may be read, else the
// refusal text.
std::optional<std::string> check_package_xml(std::string_view text);

}  // namespace quorvel::engine
