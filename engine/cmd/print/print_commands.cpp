// The print module's table (export to PDF, print, print preview, page setup) and the handlers that
// turn the active workbook into pages: the print run, the PDF written to a file or handed back as
// base64 text, and the page list of the preview.

#include <cmath>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/cmd/file/save.hpp"
#include "engine/cmd/print/handlers.hpp"
#include "engine/file_policy.hpp"
#include "engine/open_workbook.hpp"
#include "engine/paper/page_renderer.hpp"
#include "engine/paper/pagination.hpp"
#include "engine/params.hpp"

namespace quorvel::engine {

namespace print_commands_cpp {

constexpr std::string_view EXPORT_ID = "file.exportPdf";
constexpr std::string_view PRINT_ID = "file.print";
constexpr std::string_view PREVIEW_ID = "file.printPreview";
constexpr std::string_view TOO_LARGE = "The PDF would be larger than 1 GiB; print a smaller range.";

// Describes one page. `entry` holds two positions, the first into the row bands and the second
// into the column bands, and `number` is the one-based page number over all sheets of the run.
Json page_json(const model::Workbook& workbook, const SheetPagination& p, std::size_t number,
               std::pair<std::uint32_t, std::uint32_t> entry) {
  const PageBand& rows = p.row_bands[entry.first];
  const PageBand& cols = p.col_bands[entry.second];
  Json out = Json::object();
  out["page"] = number;
  out["sheet"] = workbook.sheets[p.sheet_position]->name;
  out["range"] = core::range_ref_to_a1(core::RangeRef{{rows.first, cols.first}, {rows.last, cols.last}});
  // Bands are zero-based, so rows 0 to 45 read "1:46". Widening to 64 bits keeps the added one
  // from wrapping.
  out["rows"] = std::to_string(std::uint64_t(rows.first) + 1) + ":" + std::to_string(std::uint64_t(rows.last) + 1);
  out["columns"] = core::column_letters(cols.first) + ":" + core::column_letters(cols.last);
  // Turns the fraction into a percentage with one decimal: 0.8567 becomes 856.7, rounds to 857 and
  // gives 85.7.
  out["scale"] = std::round(double(p.scale) * 1000.0) / 10.0;
  out["paper"] = p.settings.paper;
  out["orientation"] = p.settings.orientation == model::Orientation::Landscape ? "landscape" : "portrait";
  out["width"] = double(p.page_width);
  out["height"] = double(p.page_height);
  return out;
}

// The result of a run with its PDF: written to a non-empty `path`, else (or also, for printing)
// handed back as base64 text.
CommandResult pdf_result(const Json& params, const PrintRun& run, bool always_base64) {
  const auto path = get_str_param(params, "path");
  const bool to_file = path && !path->empty();
  if (to_file) {
    // The file is written before the answer is built, so a failed save returns its error and no
    // base64 text.
    auto saved = save_file_atomically(*path, run.pdf);
    if (!saved.ok()) return core::Err{EngineError::message(saved.error())};
  }
  Json out = Json::object();
  out["pages"] = run.pages;
  out["bytes"] = run.pdf.size();
  if (!to_file || always_base64) out["base64"] = encode_base64(run.pdf);
  if (to_file) out["path"] = std::string(*path);
  return out;
}

}  // namespace print_commands_cpp

namespace print_commands_cpp {

// What a print run draws: the active workbook's pages for the scope `params` give, with the title
// and path its pages' headers may show.
struct PrintSource {
  // Borrowed from the engine's active book, not owned: a PrintSource may be used only while that
  // book stays open and its model in place.
  const model::Workbook* workbook = nullptr;
  std::vector<SheetPagination> paginations;
  std::string title;
  std::string path;
};

core::Result<PrintSource, EngineError> print_source(const Engine& engine, const Json& params, std::string_view command) {
  // The scope is parsed before the workbook is looked for, so bad parameters are reported even
  // when nothing is open.
  auto scope = parse_print_scope(params, command);
  if (!scope.ok()) return core::Err{scope.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  PrintSource source;
  source.workbook = book->model.get();
  source.paginations = paginate(*source.workbook, *scope);
  source.title = book_display_name(*book);
  // A book without a path, such as one not yet saved, passes empty text on to the pages.
  source.path = book->path ? book->path->string() : std::string();
  return source;
}

}  // namespace print_commands_cpp

// Draws the whole PDF in memory, which suits callers that need its bytes. Past the size limit the
// drawn bytes are dropped and the caller gets only the error.
core::Result<PrintRun, EngineError> render_print_run(const Engine& engine, const Json& params, std::string_view command) {
  auto source = print_commands_cpp::print_source(engine, params, command);
  if (!source.ok()) return core::Err{source.error()};
  RenderedPdf rendered = render_pdf_pages(*source->workbook, source->paginations, source->title, source->path);
  if (rendered.over_limit) return core::Err{EngineError::message(std::string(print_commands_cpp::TOO_LARGE))};
  return PrintRun{std::move(rendered.bytes), rendered.pages};
}

namespace print {

// Without a path the PDF is made in memory and returned as base64 text. With one it goes through a
// stream to the file, so the whole document need not be held as a single string, and the answer
// names the path instead.
CommandResult export_pdf(Engine& engine, const Json& params) {
  const auto path = get_str_param(params, "path");
  if (!path || path->empty()) {
    auto run = render_print_run(engine, params, print_commands_cpp::EXPORT_ID);
    if (!run.ok()) return core::Err{run.error()};
    return print_commands_cpp::pdf_result(params, *run, false);
  }
  // To a file: the pages are written as they are drawn.
  auto source = print_commands_cpp::print_source(engine, params, print_commands_cpp::EXPORT_ID);
  if (!source.ok()) return core::Err{source.error()};
  const model::Workbook& workbook = *source->workbook;
  const std::vector<SheetPagination>& paginations = source->paginations;
  const std::string& title = source->title;
  const std::string& book_path = source->path;
  // These two live outside the callback because its return value carries only an error text; the
  // page count, the size and the fact that it ran are read after the save.
  RenderedPdf rendered;
  bool made = false;
  auto saved = save_file_streamed(*path, [&](SaveStream& stream) -> std::optional<std::string> {
    made = true;
    // Both functions hold the stream by reference, so the output may be used only inside this
    // callback. The second lets the renderer throw away what it has written and begin again.
    const PdfOutput output{[&stream](std::string_view bytes) { stream.write(bytes); }, [&stream] { stream.restart(); }};
    rendered = render_pdf_pages_to(workbook, paginations, title, book_path, output);
    // Returning a text reports failure to the save, while none means the content is complete.
    if (rendered.over_limit) return std::string(print_commands_cpp::TOO_LARGE);
    return std::nullopt;
  });
  if (!saved.ok()) {
    // A PDF too large is the answer before anything the file system says, as when the file is made
    // whole before it is written.
    if (!made && render_pdf_pages(workbook, paginations, title, book_path).over_limit) {
      return core::Err{EngineError::message(std::string(print_commands_cpp::TOO_LARGE))};
    }
    return core::Err{EngineError::message(saved.error())};
  }
  Json out = Json::object();
  out["pages"] = rendered.pages;
  // The size comes from the renderer's own count, as there is no finished string here to measure.
  out["bytes"] = rendered.size;
  out["path"] = std::string(*path);
  return out;
}

// Returns the base64 text even when a path was given and the file written, unlike export_pdf.
CommandResult print_pdf(Engine& engine, const Json& params) {
  auto run = render_print_run(engine, params, print_commands_cpp::PRINT_ID);
  if (!run.ok()) return core::Err{run.error()};
  return print_commands_cpp::pdf_result(params, *run, true);
}

// Only paginates and draws nothing, so it costs far less than a print run. With a usable `page` it
// describes that one page, otherwise all of them; `pages` is the total in both cases.
CommandResult print_preview(Engine& engine, const Json& params) {
  auto scope = parse_print_scope(params, print_commands_cpp::PREVIEW_ID);
  if (!scope.ok()) return core::Err{scope.error()};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& workbook = *book->model;
  const std::vector<SheetPagination> paginations = paginate(workbook, *scope);
  std::size_t total = 0;
  for (const SheetPagination& p : paginations) total += p.pages.size();

  std::optional<std::uint64_t> wanted;
  // A negative number, a fraction or text leaves `wanted` empty, which leads to the full list and
  // not to an error.
  if (const Json* page = find_param(params, "page")) {
    if (page->is_number_unsigned()) {
      wanted = page->get<std::uint64_t>();
    } else if (page->is_number_integer() && page->get<std::int64_t>() >= 0) {
      wanted = static_cast<std::uint64_t>(page->get<std::int64_t>());
    }
  }
  Json out = Json::object();
  out["pages"] = total;
  if (wanted) {
    // Page numbers start at 1 and the index at 0: page 7 gives 6, and page 0 is treated as page 1.
    const std::uint64_t index = std::clamp<std::uint64_t>(*wanted, 1, 4'294'967'295ull) - 1;
    // With no pages at all, any requested number ends here.
    if (index >= total) {
      return core::Err{invalid_params(print_commands_cpp::PREVIEW_ID, "there are only " + std::to_string(total) + " pages")};
    }
    // Steps over whole sheets until the index falls inside one. With sheets of 3 and 4 pages, page
    // 5 starts with skip 4, which drops to 1 after the first sheet and picks the second page of
    // the second. The check above guarantees a match.
    std::uint64_t skip = index;
    for (const SheetPagination& p : paginations) {
      if (skip < p.pages.size()) {
        out["page"] = print_commands_cpp::page_json(workbook, p, index + 1, p.pages[skip]);
        break;
      }
      skip -= p.pages.size();
    }
    return out;
  }
  Json list = Json::array();
  // The count runs on across sheets and does not restart, so a number from this list can be sent
  // back as `page` to get the same page.
  std::size_t number = 0;
  for (const SheetPagination& p : paginations) {
    for (const auto& entry : p.pages) list.push_back(print_commands_cpp::page_json(workbook, p, ++number, entry));
  }
  out["pageList"] = std::move(list);
  return out;
}

}  // namespace print

// Rows: shortcut, id, label, menu path; parameter documentation; enable check, handler, changes_state,
// undoable.
std::vector<CommandSpec> print_commands() {
  // clang-format off
  return {
    {std::nullopt, "file.exportPdf", "Export as PDF", {"File", "Export"},
     "{path?, sheets?: active|all, range?: \"A1:F40\" (active sheet), fitToPage?: bool} \xE2\x86\x92 {pages, bytes, path} "
     "or {pages, bytes, base64} when no path. Honours each sheet's Page Setup.",
     requires_open_workbook, print::export_pdf, true, false, {}, HostReach::host_when(names_a_path)},
    {"Cmd+P", "file.print", "Print\xE2\x80\xA6", {"File"},
     "{path?, sheets?: active|all, range?, fitToPage?: bool} \xE2\x86\x92 {pages, bytes, base64} - the PDF the UI "
     "hands to the system print dialog",
     requires_open_workbook, print::print_pdf, true, false, "Ctrl+P", REACHES_HOST},
    {std::nullopt, "file.printPreview", "Print Preview", {"File"},
     "{page? (1-based), sheets?: active|all, range?, fitToPage?} \xE2\x86\x92 {pages, pageList: [{page, sheet, range, "
     "rows, columns, scale, paper, orientation, width, height}]}",
     requires_open_workbook, print::print_preview, false, false, {}, IN_WORKBOOK},
    {std::nullopt, "pageLayout.pageSetup", "Page Setup\xE2\x80\xA6", {"Page Layout", "Page Setup"},
     "{sheet?, orientation?: portrait|landscape, paper?: Letter|Legal|A4|A3|A5|Tabloid|Executive|Ledger|B5, "
     "margins?: {left,right,top,bottom,header,footer} (inches; also accepted as top-level keys), scale?: 10..400, "
     "fitWidth?, fitHeight? (pages; 0 = automatic), fitToPage?: bool, centerH?, centerV?, gridlines?, headings?, "
     "header?: \"&L&A&RPage &P of &N\", footer?, printArea?: \"A1:F50\" (\"\" clears), titleRows?: \"1:2\", "
     "titleCols?: \"A:A\", rowBreaks?: [46, 91], colBreaks?: [\"K\"]} \xE2\x86\x92 the sheet's print settings",
     requires_open_workbook, print::page_setup, true, true, {}, IN_WORKBOOK},
  };
  // clang-format on
}

}  // namespace quorvel::engine
