#pragma once
// Read-only JSON summaries of a workbook's parts for the inspection commands: one object per sheet
// (with its tables and charts), one per defined name, and the JSON form of an array value.

#include "core/value.hpp"
#include "engine/json.hpp"
#include "engine/value_json.hpp"  // array_to_json
#include "model/workbook.hpp"

namespace quorvel::engine {

Json sheet_summary(const model::Sheet& sheet, const model::Theme& theme);
Json table_summary(const model::Table& table);
Json chart_summary(const model::Chart& chart);
Json name_summary(const model::DefinedName& name);

}  // namespace quorvel::engine
