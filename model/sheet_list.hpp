#pragma once
// The list of a workbook's sheets: shared sheet records in runs that copies of the list share, so a
// copy (each undo version, each edit's working copy) costs a reference count and a count per run of
// sheets, nothing per sheet, and the first change to a run in one copy copies that run only.
// `mut(i)` (or `set`) gives the entry itself; the record it points to may still be shared (see
// sheet_mut).

#include <memory>

#include "model/run_list.hpp"

namespace quorvel::model {

struct Sheet;
using SharedSheet = std::shared_ptr<const Sheet>;

using SheetList = RunList<SharedSheet>;

}  // namespace quorvel::model
