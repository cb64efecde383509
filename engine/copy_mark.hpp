#pragma once
// The marked copy or cut: the engine clipboard's record while the grid draws its marquee around the
// source cells, Enter pastes it and a cut may still move those cells. The record finds its source
// sheet by the sheet's identity, wherever the sheet list has put it since. The mark ends when a
// command edits a workbook (a cell entry, a clear, an undo, any change of cells or records) other than
// a paste of the record itself, a change of the view or of the sheet list alone (a sheet moved,
// inserted or copied, and the undo and redo of such steps), when its source sheet goes and when its
// workbook closes. A copy whose mark ended stays to be pasted; a cut whose mark ended is gone, so nothing is
// moved by it any more.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/open_workbook.hpp"

namespace quorvel::engine {

// A serial no record took before (thread-safe).
std::uint64_t next_clipboard_serial();

// The place of the record's source sheet in its open workbook as that book now stands; none when the
// book is closed or no sheet of it is the source sheet any more.
std::optional<std::size_t> clipboard_source_sheet(const Engine& engine, const EngineClipboard& clip);

// Whether a copy or cut is marked.
bool copy_marked(const Engine& engine);

// Ends the mark: a cut record goes, a copy stays unmarked.
void end_copy_mark(Engine& engine);

// What the dispatcher notes before a top-level command, to tell afterwards whether it ended the mark.
struct CopyMarkWatch {
  struct Book {
    std::uint64_t id = 0;
    std::uint64_t history_version = 0;
    SharedWorkbook model;  // for an undo or a redo only
  };
  std::vector<Book> books;  // empty while nothing is marked
  std::uint64_t serial = 0;
};
CopyMarkWatch watch_copy_mark(const Engine& engine, std::string_view id);
// After the command `id` succeeded: ends the mark it had when it began where the command ended it.
void settle_copy_mark(Engine& engine, std::string_view id, const CopyMarkWatch& watch);

}  // namespace quorvel::engine
