#pragma once
// The parts of a worksheet written around its cells (xlsx/write_sheet_settings.cpp), which the
// worksheet part (xlsx/write_sheet.cpp) writes in the element order of the schema.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/workbook.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {

// ---- Sheet properties, views, format and columns ----

void write_sheet_pr(std::string& out, const model::Sheet& sheet);
void write_sheet_views(std::string& out, const model::Sheet& sheet, bool is_active);
void write_sheet_format(std::string& out, const model::Sheet& sheet);
void write_cols(std::string& out, const model::Sheet& sheet, std::size_t style_count);

// ---- Merged cells, hyperlinks and print settings ----

void write_merges(std::string& out, const model::Sheet& sheet);
void write_hyperlinks(std::string& out, const model::Sheet& sheet, RelationshipList& rels);
void write_print_options(std::string& out, const model::PrintSettings& p);
void write_page_margins(std::string& out, const model::PrintSettings& p);
void write_page_setup(std::string& out, const model::PrintSettings& p, const std::optional<std::string>& printer_id);
void write_header_footer(std::string& out, const model::PrintSettings& p);
void write_breaks(std::string& out, std::string_view element, const std::vector<std::uint32_t>& breaks,
                  std::uint32_t max);

}  // namespace quorvel::xlsx
