#pragma once
// The scenario list of a workbook, kept as compact JSON text in one hidden workbook-level defined
// name ("_sc_scenarios"): the text cut into literals of at most 250 characters joined by "&".

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "model/scenario.hpp"

namespace quorvel::model {

struct Workbook;
struct DefinedName;
class NameList;

inline constexpr std::string_view SCENARIO_STORE_COMMENT = "Quorvel Scenario Manager data";
inline constexpr std::size_t SCENARIO_PIECE_CHARS = 250;

// "[" scenarios "]" in the compact form: no spaces or line breaks, the five keys always.
std::string write_scenario_list_json(const std::vector<Scenario>& scenarios);
// A whole text holding one array of scenarios (object or array form each); only white space may
// follow. The error is "{message} at line L column C".
core::Result<std::vector<Scenario>, std::string> read_scenario_list_json(std::string_view text);

// The formula of the store for a JSON text, and the text back from such a formula.
std::string encode_scenario_store(std::string_view json);
std::string decode_scenario_store(std::string_view formula);

// The scenarios of the first workbook-level store name (ASCII case ignored); none when there is no
// store or its text does not read.
std::vector<Scenario> load_scenarios(const NameList& names);
// Removes every workbook-level store name and, for a non-empty list, appends a new hidden one.
void store_scenarios(Workbook& workbook, const std::vector<Scenario>& scenarios);

}  // namespace quorvel::model
