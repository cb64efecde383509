#pragma once
// The handlers of the format module's rows, one file per family; the table in format_commands.cpp
// names each of them in its row.

#include <string>
#include <string_view>

#include "engine/command_result.hpp"
#include "engine/json.hpp"
#include "engine/number_formats.hpp"
#include "core/value.hpp"
#include "engine/restyle.hpp"

namespace quorvel::engine {
struct Engine;
}

namespace quorvel::engine::format {

// On/off formats (toggle_commands.cpp).
CommandResult run_style_toggle(Engine& engine, const Json& params, StyleToggle toggle);
CommandResult underline(Engine& engine, const Json& params);
CommandResult double_underline(Engine& engine, const Json& params);
extern const StyleToggle BOLD, ITALIC, STRIKE, SUPERSCRIPT, SUBSCRIPT, WRAP, SHRINK, LOCKED;

// Font and fill (font_fill_commands.cpp).
CommandResult font_name(Engine& engine, const Json& params);
CommandResult font_size(Engine& engine, const Json& params);
CommandResult step_font_size(Engine& engine, const Json& params, bool up);
CommandResult font_color(Engine& engine, const Json& params);
CommandResult fill_color(Engine& engine, const Json& params);
// The font size after one step up or down the ladder from the given size.
float font_size_step(float size, bool up);

// Alignment, indent and orientation (align_commands.cpp).
CommandResult set_horizontal_alignment(Engine& engine, const Json& params, model::HAlign h);
CommandResult set_vertical_alignment(Engine& engine, const Json& params, model::VAlign v);
CommandResult step_indent(Engine& engine, const Json& params, int step);
CommandResult set_orientation(Engine& engine, const Json& params);

// Number formats (number_commands.cpp); the presets by name are the engine's (number_formats.hpp).
using engine::ACCOUNTING_CODE;
using engine::COMMA_CODE;
using engine::number_format_code;
// The code with one decimal place more (+1) or fewer (-1); General counts the value's shown decimals.
std::string step_format_decimals(std::string_view code, const core::Value& value, int step);
CommandResult number_format(Engine& engine, const Json& params);
CommandResult apply_number_format(Engine& engine, const Json& params, std::string_view code);
CommandResult step_decimal_places(Engine& engine, const Json& params, int step);

// Borders (border_commands.cpp).
CommandResult set_borders(Engine& engine, const Json& params);

// Merges (merge_commands.cpp); mode "cells", "center", "across" or "unmerge".
CommandResult run_merge_command(Engine& engine, const Json& params, std::string_view mode);

// Cell styles and Format Cells (style_commands.cpp).
CommandResult cell_style(Engine& engine, const Json& params);
CommandResult format_cells(Engine& engine, const Json& params);

// Row and column sizes and hiding (size_commands.cpp).
CommandResult row_height(Engine& engine, const Json& params);
CommandResult column_width(Engine& engine, const Json& params);
CommandResult autofit_row_height(Engine& engine, const Json& params);
CommandResult autofit_column_width(Engine& engine, const Json& params);
CommandResult default_width(Engine& engine, const Json& params);
CommandResult set_lines_hidden(Engine& engine, const Json& params, bool rows, bool hide);

// Home's Draw Border, New Cell Style and Add-ins (home_extra_commands.cpp).
CommandResult home_draw_border(Engine& engine, const Json& params);
CommandResult home_new_cell_style(Engine& engine, const Json& params);
CommandResult home_add_ins(Engine& engine, const Json& params);

}  // namespace quorvel::engine::format
