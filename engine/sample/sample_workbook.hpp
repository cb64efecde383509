#pragma once
// The sample workbooks "budget", "sales" and "grades": built on demand by running ordinary catalogue
// commands against a private engine, so their formulas, tables, charts and rules come from the same
// paths a user's do. A build either succeeds whole or gives nothing; every command that failed is
// logged under quorvel_engine::sample.

#include <optional>
#include <string_view>

#include "engine/command_result.hpp"
#include "engine/json.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

struct Engine;

inline constexpr std::string_view SAMPLE_LOG_TARGET = "quorvel_engine::sample";

// Whether the name is one of the three samples (compared exactly).
bool known_sample(std::string_view name);
// "Household Budget", "Quarterly Sales Dashboard", "Gradebook"; "Sample" for any other name.
std::string_view sample_title(std::string_view name);

// The sample's workbook: one sheet, the first active, its view at A1, no history. Nothing for an
// unknown name or when any command of the build failed.
std::optional<model::Workbook> build_sample_workbook(std::string_view name);

// A builder fills the sample's sheet through commands; true when every command succeeded.
using SampleBuilder = bool (*)(Engine& engine);
// The build of a known name's sheet and title with another builder (tests use it to make one fail).
std::optional<model::Workbook> build_sample_workbook_with(std::string_view name, SampleBuilder builder);

// What `file.new` {"sample": name} answers for a build's outcome: the workbook added to the engine as
// a new open workbook (made active) with {"index", "title"}; an unknown name is invalid parameters
// ("unknown sample `name`"), a known one without a workbook the message that it could not be built.
CommandResult open_sample_book(Engine& engine, std::string_view name, std::optional<model::Workbook> built);

// Runs one command for a builder and drops its result; a failure is logged as
// "sample: {id} failed: {error}" at warning level and gives false.
bool run_sample_command(Engine& engine, std::string_view id, Json params);

bool build_budget_sample(Engine& engine);
bool build_sales_sample(Engine& engine);
bool build_grades_sample(Engine& engine);

}  // namespace quorvel::engine
