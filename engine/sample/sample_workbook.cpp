// The sample driver: the table of samples, the private engine a sample is built in, and the one
// road by which a builder runs a command.

#include "engine/sample/sample_workbook.hpp"

#include <array>
#include <memory>

#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "engine/engine_error.hpp"
#include "engine/open_workbook.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine {

namespace sample_workbook {

struct SampleRow {
  std::string_view name;
  std::string_view sheet;
  std::string_view title;
  SampleBuilder builder;
};

// The names here are the accepted ones, compared letter for letter. A sheet name is also part of
// its builder's contract, since the sales pie refers to "Sales!" in its series.
constexpr std::array<SampleRow, 3> SAMPLES = {{
    {"budget", "Budget", "Household Budget", build_budget_sample},
    {"sales", "Sales", "Quarterly Sales Dashboard", build_sales_sample},
    {"grades", "Grades", "Gradebook", build_grades_sample},
}};

// The pointer leads into the constant table, so callers may keep it, and the title taken from it,
// without owning anything. Null means the name is unknown.
const SampleRow* find_sample(std::string_view name) {
  for (const SampleRow& row : SAMPLES) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace sample_workbook

bool known_sample(std::string_view name) { return sample_workbook::find_sample(name) != nullptr; }

std::string_view sample_title(std::string_view name) {
  const auto* row = sample_workbook::find_sample(name);
  return row ? row->title : std::string_view("Sample");
}

// Works in a local engine throughout, so a failed build leaves the caller's engine untouched. The
// name picks only the sheet name and title; the content comes from the builder.
std::optional<model::Workbook> build_sample_workbook_with(std::string_view name, SampleBuilder builder) {
  const auto* row = sample_workbook::find_sample(name);
  if (!row || !builder) return std::nullopt;
  Engine engine;
  engine.prefs = default_prefs();
  model::Workbook workbook = model::new_workbook();
  // The sheet gets its name before the builder runs, because references written by the builder
  // already use it.
  model::sheet_mut(workbook, 0)->name = std::string(row->sheet);
  engine.books.push_back(new_open_workbook(std::move(workbook), std::nullopt, std::string(row->title)));
  // Builders name no workbook in their commands, so the new one has to be the active one before
  // they start.
  engine.active = engine.books.size() - 1;
  if (!builder(engine)) return std::nullopt;
  // The book is looked up after the build, and its model read only now, because a builder may have
  // put another model in its place, as set_pie_series does.
  const OpenWorkbook* book = engine.active_book();
  if (!book || !book->model) return std::nullopt;
  model::Workbook out = snapshot_workbook(*book->model);
  out.active_sheet = 0;
  if (model::Sheet* first = model::sheet_mut(out, 0)) first->view_active = core::CellRef{0, 0};
  // The private engine goes with its undo steps, action log and selection.
  return out;
}

std::optional<model::Workbook> build_sample_workbook(std::string_view name) {
  const auto* row = sample_workbook::find_sample(name);
  if (!row) return std::nullopt;
  return build_sample_workbook_with(name, row->builder);
}

CommandResult open_sample_book(Engine& engine, std::string_view name, std::optional<model::Workbook> built) {
  // An unknown name also arrives without a workbook, so the name is tested first; otherwise it
  // would be reported as a failed build.
  if (!known_sample(name)) return core::Err{invalid_params("file.new", "unknown sample `" + std::string(name) + "`")};
  // A known sample whose build failed is not an unknown name: its failed commands were logged.
  if (!built) {
    return core::Err{EngineError::message("The sample workbook `" + std::string(name) + "` could not be built.")};
  }
  // The workbook is moved into the engine without a file path, and the index is taken after the
  // push, so it points at the new last entry.
  engine.books.push_back(new_open_workbook(std::move(*built), std::nullopt, std::string(sample_title(name))));
  engine.active = engine.books.size() - 1;
  Json out = Json::object();
  out["index"] = engine.active;
  out["title"] = book_display_name(engine.books[engine.active]);
  return out;
}

bool run_sample_command(Engine& engine, std::string_view id, Json params) {
  const CommandResult result = run_command(engine, id, std::move(params));
  // A successful command's value is dropped here, so builders learn only whether it worked.
  if (result.ok()) return true;
  QUORVEL_LOG_WARN(SAMPLE_LOG_TARGET, "sample: " + std::string(id) + " failed: " + result.error().text());
  return false;
}

}  // namespace quorvel::engine
