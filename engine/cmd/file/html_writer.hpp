#pragma once
// The HTML the program produces: a whole sheet as a web page (saving as .html, file.exportHtml) and a
// copied range as a bare table fragment for the clipboard's HTML flavour. Neither touches a file or
// the workbook.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "engine/engine_error.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

// The whole sheet as one page, or the message error for a sheet taller than a page may be.
core::Result<std::string, EngineError> html_table_page(const model::Workbook& workbook, std::size_t sheet);

// The range as a table fragment; none when the range or the fragment is over the clipboard's limits.
// `plain_text_length` is the length of the tab-separated text copied with it.
std::optional<std::string> range_to_html_table(const model::Workbook& workbook, std::size_t sheet,
                                               const core::RangeRef& range, std::size_t plain_text_length);

// "&", "<", ">" and the double quote as entities, in that order of replacement.
std::string escape_html(std::string_view text);

}  // namespace quorvel::engine
