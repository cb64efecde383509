#pragma once
// Table slicers of an .xlsx package, read in three steps as the package holds them: a slicer's
// frame in a sheet's drawing (where it is), the sheet's slicers part named by its extLst (its name,
// caption, columns and cache), and the workbook's slicer caches (its table and column). A slicer
// whose pieces do not meet is skipped with a notice.

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/result.hpp"
#include "model/drawing.hpp"
#include "model/workbook.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/package.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

struct XlsxReadContext;

// A sheet keeps at most this many slicers, and a sheet's slicers parts this many entries.
inline constexpr std::size_t MAX_SHEET_SLICERS = 1'000;

// A graphic frame's `graphicData` that shows a slicer: the slicer joins the sheet at `anchor`,
// waiting for its name to be matched (true). False for any other frame.
bool read_slicer_frame(XlsxReadContext& context, model::Sheet& sheet, const XmlElement& data,
                       const model::Anchor& anchor);
// A worksheet extLst's `slicerList`: the entries of the slicers parts it names.
core::Result<core::Unit, FileError> read_slicer_list(XlsxReadContext& context, const XmlElement& list,
                                                     const std::vector<Relationship>& relationships);
// Once a sheet is read: its slicer frames take their entries' captions and columns; a frame
// without an entry is dropped with a notice.
void match_sheet_slicers(XlsxReadContext& context, model::Sheet& sheet);
// Once every sheet is read: each slicer takes its table and column from its cache, and its chosen
// items from the table's filter on that column (else the sheet's); one that does not resolve is dropped with a
// notice. The lower-case names of the caches read (their defined names are not the user's).
core::Result<std::unordered_set<std::string>, FileError> resolve_slicers(XlsxReadContext& context,
                                                                          const XmlElement& workbook_root,
                                                                          const std::vector<Relationship>& relationships,
                                                                          model::Workbook& workbook);

}  // namespace quorvel::xlsx
