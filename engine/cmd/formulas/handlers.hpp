#pragma once
// The formulas module's handlers: defined names, the function list, evaluation and calculation.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::model {
struct Workbook;
}  // namespace quorvel::model

namespace quorvel::engine {

struct Engine;

// Whether the text may name a range: a letter, "_" or "\" first, name characters after, at most 255
// characters, and neither an A1 cell address nor an R1C1 reference.
bool is_valid_defined_name(std::string_view text);
// An ASCII letter or digit, a letter from U+00AA up or a numeric character from U+00B2 up.
bool is_name_letter_or_digit(char32_t c);
// A label cleaned into a name (every character but letters, digits and "." made "_", "_" put in front
// when that alone makes it valid), or none.
std::optional<std::string> label_to_defined_name(std::string_view label);
// Carries a name's new text into the formulas of cells and names that use the old one unqualified;
// `old_scope` none for a workbook name (sheets holding a name of their own with that text are left
// alone), else the sheet whose formulas alone are rewritten.
void rename_defined_name(model::Workbook& workbook, std::string_view old_name, std::optional<std::size_t> old_scope,
                         std::string_view new_name);

}  // namespace quorvel::engine

namespace quorvel::engine::formulas {

CommandResult define_name(Engine& engine, const Json& params);
CommandResult delete_name(Engine& engine, const Json& params);
CommandResult name_manager(Engine& engine, const Json& params);
CommandResult create_from_selection(Engine& engine, const Json& params);

CommandResult autosum(Engine& engine, const Json& params);
CommandResult list_functions(Engine& engine, const Json& params);
CommandResult insert_function(Engine& engine, const Json& params);

CommandResult trace_precedents(Engine& engine, const Json& params);
CommandResult trace_dependents(Engine& engine, const Json& params);
CommandResult remove_arrows(Engine& engine, const Json& params);
CommandResult show_formulas(Engine& engine, const Json& params);
CommandResult error_checking(Engine& engine, const Json& params);

CommandResult evaluate_formula(Engine& engine, const Json& params);
CommandResult evaluate(Engine& engine, const Json& params);
CommandResult calculate_now(Engine& engine, const Json& params);
CommandResult calculation_options(Engine& engine, const Json& params);

// The Function Library's menus and Use in Formula (function_menus.cpp).
CommandResult formulas_recently_used(Engine& engine, const Json& params);
CommandResult formulas_financial(Engine& engine, const Json& params);
CommandResult formulas_logical(Engine& engine, const Json& params);
CommandResult formulas_text(Engine& engine, const Json& params);
CommandResult formulas_date_time(Engine& engine, const Json& params);
CommandResult formulas_lookup_reference(Engine& engine, const Json& params);
CommandResult formulas_math_trig(Engine& engine, const Json& params);
CommandResult formulas_more_functions(Engine& engine, const Json& params);
CommandResult formulas_use_in_formula(Engine& engine, const Json& params);

// The Watch Window (watch_window.cpp).
CommandResult formulas_watch_window(Engine& engine, const Json& params);

}  // namespace quorvel::engine::formulas
