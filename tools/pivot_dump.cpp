// pivot-dump: builds one pivot report over a workbook file and prints its grid and the build's time in
// milliseconds (`buildMs`, the file's loading not counted) as JSON, for the tests
// that compare our reports with another program's pivot tables. Arguments: the workbook file, the
// layout as JSON ({"source", "rows", "columns", "values": [{"field", "func", "showAs"}], "layout",
// "subtotals", "style", "commands"}) and, optionally, a .xlsx path: the report is then also written on
// a new sheet "Report" from A1 and the workbook saved there. With "commands": true the same PivotTable
// is also made by `insert.pivotTable` on a new sheet and rewritten by `pivot.refresh`, through the
// command road of an engine holding the loaded book, and the times of the two are printed as
// `insertMs` and `refreshMs`.

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "calc/recalc.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_file.hpp"
#include "engine/open_workbook.hpp"
#include "engine/pivot/builder.hpp"
#include "engine/pivot/refresh.hpp"
#include "model/enum_names.hpp"
#include "model/pivot.hpp"
#include "model/workbook.hpp"
#include "xlsx/writer.hpp"

namespace {

using Json = nlohmann::json;
namespace model = quorvel::model;
namespace pivot = quorvel::engine::pivot;

template <class E>
E pivot_dump_enum(const Json& layout_request, const char* key, E fallback) {
  if (!layout_request.contains(key) || !layout_request[key].is_string()) return fallback;
  const auto parsed = model::enum_from_name<E>(layout_request[key].get<std::string>());
  return parsed ? *parsed : fallback;
}

Json pivot_dump_value(const quorvel::core::Value& v) {
  using quorvel::core::ValueType;
  switch (v.type()) {
    case ValueType::Number: return v.as_number();
    case ValueType::Text: return v.as_text();
    case ValueType::Bool: return v.as_bool();
    case ValueType::Error: return Json{{"error", std::string(quorvel::core::error_literal(v.as_error()))}};
    default: return nullptr;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: pivot-dump BOOK LAYOUT_JSON [OUT.xlsx]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto loaded = quorvel::engine::load_workbook_bytes(argv[1], bytes, std::nullopt, false);
  if (!loaded) {
    std::cerr << loaded.error() << "\n";
    return 1;
  }
  model::Workbook wb = std::move(loaded->workbook);
  const Json layout_request = Json::parse(argv[2]);
  model::PivotTable table;
  table.name = "PivotTable1";
  table.source = layout_request.value("source", "");
  for (const auto& f : layout_request.value("rows", Json::array())) table.rows.push_back(model::PivotField{f.get<std::string>()});
  for (const auto& f : layout_request.value("columns", Json::array())) table.columns.push_back(model::PivotField{f.get<std::string>()});
  for (const auto& v : layout_request.value("values", Json::array())) {
    model::PivotValue value;
    value.source_col = v.value("field", "");
    value.func = pivot_dump_enum(v, "func", model::PivotFunc::Sum);
    value.show_as = pivot_dump_enum(v, "showAs", model::ShowAs::Normal);
    value.name = v.value("name", std::string(model::name_of(value.func)) + " of " + value.source_col);
    table.values.push_back(std::move(value));
  }
  table.layout = pivot_dump_enum(layout_request, "layout", model::PivotLayout::Compact);
  table.subtotals = layout_request.value("subtotals", true);
  table.style = layout_request.value("style", std::string(model::DEFAULT_PIVOT_STYLE));
  const auto started = std::chrono::steady_clock::now();
  auto report = pivot::build_pivot_report(wb, table, 0);
  const double build_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  if (!report) {
    std::cerr << report.error() << "\n";
    return 1;
  }
  Json grid = Json::array();
  for (const auto& row : report->report_rows) {
    Json cells = Json::array();
    for (const auto& cell : row) cells.push_back(pivot_dump_value(cell.value));
    grid.push_back(std::move(cells));
  }
  Json kinds = Json::array();
  for (const auto k : report->row_kinds) kinds.push_back(static_cast<int>(k));
  Json printed{{"buildMs", build_ms}, {"grid", grid}, {"kinds", kinds}};
  if (layout_request.value("commands", false)) {
    quorvel::engine::Engine engine;
    quorvel::engine::open_blank_book(engine);
    quorvel::engine::OpenWorkbook& open = engine.books[0];
    model::Workbook copy = wb;
    quorvel::calc::recalculate_all(open.calc, copy);
    open.model = std::make_shared<const model::Workbook>(std::move(copy));
    Json params{{"source", table.source}, {"destination", "new"}, {"name", "Timed"}};
    params["rows"] = layout_request.value("rows", Json::array());
    params["columns"] = layout_request.value("columns", Json::array());
    params["values"] = Json::array();
    for (const model::PivotValue& v : table.values) {
      params["values"].push_back(Json{{"field", v.source_col}, {"func", std::string(model::name_of(v.func))}});
    }
    const auto timed = [&](const char* id, const Json& p) {
      const auto t0 = std::chrono::steady_clock::now();
      const auto r = quorvel::engine::run_command(engine, id, p);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (!r.ok()) {
        std::cerr << id << ": " << r.error().text() << "\n";
        std::exit(1);
      }
      return ms;
    };
    printed["insertMs"] = timed("insert.pivotTable", params);
    printed["refreshMs"] = timed("pivot.refresh", Json{{"pivot", "Timed"}});
  }
  std::cout << printed.dump() << "\n";
  if (argc > 3) {
    wb.sheets.push_back(model::share_sheet(model::new_sheet("Report")));
    model::sheet_mut(wb, wb.sheets.size() - 1)->pivots.push_back(table);
    auto written = pivot::refresh_pivot_table(wb, wb.sheets.size() - 1, 0, false);
    if (!written) {
      std::cerr << written.error() << "\n";
      return 1;
    }
    model::sheet_mut(wb, wb.sheets.size() - 1)->pivots.clear();
    auto out = quorvel::xlsx::write_xlsx(wb, quorvel::xlsx::XlsxKind::Xlsx);
    if (!out) {
      std::cerr << "the workbook could not be written\n";
      return 1;
    }
    std::ofstream(argv[3], std::ios::binary) << *out;
  }
  return 0;
}
