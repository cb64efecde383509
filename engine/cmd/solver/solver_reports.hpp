#pragma once
// The Answer and Limits report sheets of a solve: built completely in memory on trial calculations,
// then inserted before the model's sheet inside the calling command's edit transaction.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/value.hpp"
#include "engine/cmd/solver/solve_driver.hpp"
#include "engine/cmd/solver/solver_model.hpp"
#include "engine/command_result.hpp"
#include "engine/json.hpp"

namespace quorvel::engine {
struct Engine;
struct EditTransaction;
struct OpenWorkbook;
}  // namespace quorvel::engine

namespace quorvel::engine::solver {

enum class ReportKind : std::uint8_t { Answer = 0, Limits = 1 };

struct ReportCell {
  core::Value value;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  bool bold = false;
};

struct ReportSheet {
  std::string name;
  std::vector<ReportCell> cells;
};

struct SolverReportInput {
  std::vector<double> original;
  std::vector<double> values;
  std::string message;
  SolverModel model;
  VariableBounds bounds;
  std::uint64_t max_evaluations = 20'000;
};

// The `reports` parameter: none when absent; errors name `command`.
core::Result<std::optional<std::vector<ReportKind>>, EngineError> parse_report_kinds(const Json& params,
                                                                                    std::string_view command);

// Every requested report, named, ready to be written; nothing of the workbook changes.
core::Result<std::vector<ReportSheet>, EngineError> build_solver_reports(const Engine& engine,
                                                                         const std::vector<ReportKind>& kinds,
                                                                         const SolverReportInput& input);
// The transaction body's part: the sheets inserted before the model's sheet, the records that name
// sheets by index moved along.
void write_report_sheets(EditTransaction& tx, const std::vector<ReportSheet>& sheets, std::size_t model_sheet);
// After the commit: a default saved selection for each new sheet.
void insert_report_selections(OpenWorkbook& book, std::size_t count, std::size_t model_sheet);
// Builds, writes in one transaction and gives the sheet names.
core::Result<std::vector<std::string>, EngineError> write_solver_reports(Engine& engine, const Json& params,
                                                                         const std::vector<ReportKind>& kinds,
                                                                         const SolverReportInput& input);

}  // namespace quorvel::engine::solver
