#pragma once
// What a save in the .json form leaves out: the content an opened .xlsx file carried that the model
// keeps only for the .xlsx writer (chart sheets, custom XML, controls, embedded objects, links ...).

#include <string>
#include <vector>

namespace quorvel::model {
struct Workbook;
}

namespace quorvel::engine {

// One notice per kept chart sheet, then one for the workbook's other kept content and one for each
// sheet with kept content, in sheet order; none for a workbook that keeps nothing.
std::vector<std::string> json_save_notices(const model::Workbook& workbook);

}  // namespace quorvel::engine
