#pragma once
// Workbook-wide content the model does not hold, kept in the workbook's passthrough store: the
// ribbon customisation, custom properties and task panes (related from the package), custom XML,
// XML maps and connections (related from the workbook part), links to external workbooks, the
// fileVersion element, the calculation-features extension and whole chart sheets. Also the test
// whether a kept chart sheet still fits the workbook being saved.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/workbook.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/package.hpp"
#include "xlsx/passthrough/capture.hpp"
#include "xlsx/passthrough/store.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

// The calculation-features extension of the workbook part's extLst.
inline constexpr std::string_view CALC_FEATURES_URI = "{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}";
inline constexpr std::string_view CALC_FEATURES_NS = "http://schemas.microsoft.com/office/spreadsheetml/2018/calcfeatures";

// `sheet_flags`: one per sheet entry of the workbook part, set when the entry became a model sheet.
model::SharedPassthrough capture_passthrough_parts(PassthroughCapture& capture, Package& package,
                                                   ImportWarnings& warnings, std::string_view workbook_part,
                                                   const XmlElement& workbook_root,
                                                   const std::vector<bool>& sheet_flags);

// The chart sheets among the workbook's sheet entries: (model sheets before it, its entry).
std::vector<std::pair<std::size_t, const XmlElement*>> find_chart_sheets(
    const XmlElement& workbook_root, const std::vector<KeptRelationship>& workbook_relationships,
    const std::vector<bool>& sheet_flags);

// Whether a kept chart sheet is written back: no worksheet has its name, its relationship is still
// in the store, and every sheet its chart formulas name (as they stand now) exists.
bool chart_sheet_is_kept(const model::Workbook& workbook, const PassthroughStore& store,
                         const KeptChartSheet& chart_sheet);
// The references of every chart part the store's chart sheets reach, as read, in the store's part
// order; a part whose references cannot be placed is left out (it is written as read).
std::vector<model::ChartSheetReferences> read_chart_sheet_references(const PassthroughStore& store);
// The workbook's entries for the chart parts the chart sheet reaches.
std::vector<const model::ChartSheetReferences*> chart_sheet_references_of(const model::Workbook& workbook,
                                                                          const PassthroughStore& store,
                                                                          const KeptChartSheet& chart_sheet);

// Appends the trimmed, non-empty text of every element named "f" in the tree, depth first.
void formula_element_texts(const XmlElement& element, std::vector<std::string>& texts);

}  // namespace quorvel::xlsx
