#pragma once
// The rules of the data dialogs that their OK and their opening share with tests: the column list
// typed as letters, the validation form by kind and operator, and the target of a what-if seek.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog_state.hpp"

namespace quorvel::ui {

class UiApp;

// " a, c " → ["A", "C"]: the text split at every comma (empty pieces kept), each piece trimmed of
// white space and its ASCII letters upper-cased. None for a text that is blank once trimmed.
std::optional<Json> columns_from_text(std::string_view text);

// The fields of the Data Validation form for a kind ("list", "whole", …) and an operator
// ("between", …), in drawing order.
std::vector<FormField> validation_form_fields(std::string_view kind, std::string_view op);
// The values the Data Validation dialog opens with: the first rule of the active sheet covering the
// active cell, else a list rule that ignores blanks, shows its drop-down and stops.
Json validation_dialog_values(const UiApp& app);
// The string with its first character lower-cased ("TextLength" → "textLength"); empty for a value
// that is no string or an empty one.
std::string lower_first_letter(const Json& value);

// A typed number as Goal Seek and Fill Series send it: the text read once trimmed, a finite number as
// itself, infinity or not-a-number as null; none when the trimmed text is no number.
std::optional<Json> typed_number(std::string_view text);

// A sort a control starts (`then`: "data.sortAscending", "data.sortDescending" or "dialog:sort") on a
// selection that is part of a list asks first whether to expand it: true when the question opened.
// The sort goes by the `column` of `args` (letters), else by the active cell's.
bool ask_sort_extent(UiApp& app, std::string_view then, const Json& args);

}  // namespace quorvel::ui
