// Page setup of the active sheet: orientation, paper, margins, print area and titles, scaling, page
// breaks, and the headers and footers of a sheet.

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/view/handlers.hpp"
#include "engine/header_footer_codes.hpp"
#include "engine/open_workbook.hpp"
#include "engine/paper/pagination.hpp"
#include "engine/params.hpp"
#include "engine/cmd/view/view_bodies.hpp"

namespace quorvel::engine::view {

namespace {

// Reads the loosely typed parameters of each page setup command, fills in defaults, and hands the
// typed values to a `set_..._transaction` function that makes the change. What is refused here is
// refused before the transaction starts, so nothing has been changed by then. Print area and print
// titles first turn away a reference to another sheet; headers and footers instead take the sheet
// from the parameters.
constexpr std::string_view HEADER_FOOTER_ID = "pageLayout.headerFooter";

// Names match exactly, case included. An absent name equals none of them, so it gives the same
// empty result as an unknown one.
std::optional<MarginSet> margin_preset(std::optional<std::string_view> name) {
  if (name == "normal") return MarginSet{0.7f, 0.7f, 0.75f, 0.75f, 0.3f, 0.3f};
  if (name == "wide") return MarginSet{1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f};
  if (name == "narrow") return MarginSet{0.25f, 0.25f, 0.75f, 0.75f, 0.3f, 0.3f};
  return std::nullopt;
}

// The rows (or columns) of the rectangle a title key names; none when it holds no range text.
LinePair title_lines(const Json& params, std::string_view key, bool rows) {
  const auto text = get_str_param(params, key);
  if (!text) return std::nullopt;
  // The sheet prefix is dropped without a look, so the caller has to have refused other sheets
  // already.
  const auto range = core::parse_a1(split_sheet_prefix(*text).rest);
  if (!range) return std::nullopt;
  // Just one axis of the rectangle is kept: B2:D5 gives the rows of 2 and 5, or the columns of B
  // and D.
  return rows ? std::make_pair(range->start.row, range->end.row) : std::make_pair(range->start.col, range->end.col);
}

// For `page` given as "last" the message reads: `page` must be odd, even or first, not `last`.
EngineError header_footer_error(std::string_view key, std::string_view allowed, std::string_view given) {
  return invalid_params(HEADER_FOOTER_ID,
                        core::concat("`", key, "` must be ", allowed, ", not `", given, "`"));
}

// The section edit the parameters ask for: none without a `part` or `section` text.
core::Result<std::optional<HeaderFooterEdit>, EngineError> read_section_edit(const Json& params) {
  const auto part = get_str_param(params, "part");
  const auto section = get_str_param(params, "section");
  // A `text` or `page` on its own does not make an edit; one of these two keys has to be there.
  if (!part && !section) return std::optional<HeaderFooterEdit>();
  HeaderFooterEdit edit;
  // Whichever of the two keys is missing gets a default: a `section` alone edits the header, a
  // `part` alone its center section.
  const std::string_view part_text = part.value_or("header");
  if (part_text == "header") {
    edit.part = HeaderFooterPart::Header;
  } else if (part_text == "footer") {
    edit.part = HeaderFooterPart::Footer;
  } else {
    return core::Err{header_footer_error("part", "header or footer", part_text)};
  }
  const std::string_view section_text = section.value_or("center");
  if (section_text == "left") {
    edit.section = HeaderFooterSection::Left;
  } else if (section_text == "center" || section_text == "centre") {
    edit.section = HeaderFooterSection::Centre;
  } else if (section_text == "right") {
    edit.section = HeaderFooterSection::Right;
  } else {
    return core::Err{header_footer_error("section", "left, center or right", section_text)};
  }
  const std::string_view page_text = get_str_param(params, "page").value_or("odd");
  // "all" is the same as "odd": it sets the odd page text and leaves the even and first page
  // choices alone.
  if (page_text == "odd" || page_text == "all") {
    edit.page = HeaderFooterPage::Odd;
  } else if (page_text == "even") {
    edit.page = HeaderFooterPage::Even;
  } else if (page_text == "first") {
    edit.page = HeaderFooterPage::First;
  } else {
    return core::Err{header_footer_error("page", "odd, even or first", page_text)};
  }
  // A missing `text` is encoded as empty text, so the edit is still made, with nothing as its
  // content.
  edit.text = encode_header_footer_codes(get_str_param(params, "text").value_or(""));
  return std::optional<HeaderFooterEdit>(std::move(edit));
}

}  // namespace

CommandResult orientation(Engine& engine, const Json& params) {
  // Just the exact text "landscape" gives true; a missing or different value passes false and is
  // not an error.
  return set_page_orientation_transaction(engine, params, get_str_param(params, "orientation") == "landscape");
}

CommandResult paper_size(Engine& engine, const Json& params) {
  const std::string_view paper = get_str_param(params, "paper").value_or("Letter");
  // The name is looked up as given, and trimmed only when it is passed on below.
  if (!paper_size_points(paper)) {
    return core::Err{invalid_params_owned("pageLayout.size", "unknown paper size `" + std::string(paper) + "`")};
  }
  return set_paper_size_transaction(engine, params, std::string(core::trim_white_space(paper)));
}

CommandResult margins(Engine& engine, const Json& params) {
  // Without a known preset the transaction gets none, along with the parameters themselves.
  return set_margins_transaction(engine, params, margin_preset(get_str_param(params, "preset")));
}

namespace {

// The page setup commands work on the active sheet: a range or sheet given that names another is refused.
std::optional<EngineError> page_setup_other_sheet(const Engine& engine, const Json& params,
                                                  std::initializer_list<std::string_view> keys) {
  // The active sheet's index is what the references are compared with, so an open workbook is
  // needed first.
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return EngineError::no_workbook();
  return refuse_other_sheet(engine, params, book->model->active_sheet, keys);
}

}  // namespace

CommandResult print_area(Engine& engine, const Json& params) {
  if (auto refused = page_setup_other_sheet(engine, params, {"range", "cell"})) return core::Err{std::move(*refused)};
  const bool clear = get_bool_param(params, "clear").value_or(false);
  auto ranges = resolve_ranges_arg(engine, params);
  // Ranges are resolved even when `clear` is set, so a bad range fails a clearing call too.
  if (!ranges.ok()) return core::Err{ranges.error()};
  // One rectangle is passed on: the first of several, or a default one when there are none.
  const core::RangeRef first = ranges->empty() ? core::RangeRef{} : ranges->front();
  return set_print_area_transaction(engine, params, clear, first);
}

CommandResult print_titles(Engine& engine, const Json& params) {
  // Has to run before `title_lines`, which drops the sheet prefix; a title range on another sheet
  // would otherwise be applied to the active one.
  if (auto refused = page_setup_other_sheet(engine, params, {"rows", "cols"})) return core::Err{std::move(*refused)};
  return set_print_titles_transaction(engine, params, title_lines(params, "rows", true),
                                      title_lines(params, "cols", false));
}

CommandResult scale_to_fit(Engine& engine, const Json& params) { return set_scale_to_fit_transaction(engine, params); }

CommandResult page_breaks(Engine& engine, const Json& params) {
  // Must stay ahead of the `active_book()` dereference below, which runs even when a cell is
  // given, because `value_or` evaluates its argument either way.
  if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
  auto cell = resolve_cell_on_active_sheet(engine, params, "cell");
  if (!cell.ok()) return core::Err{cell.error()};
  const core::CellRef at = cell->value_or(engine.active_book()->active_cell);
  // The three flags are read independently, so more than one can be true in a call.
  const bool insert = get_bool_param(params, "insert").value_or(false);
  const bool remove = get_bool_param(params, "remove").value_or(false);
  const bool reset = get_bool_param(params, "reset").value_or(false);
  // `reset` goes first here, unlike the order of reading above. All three are bools, so a swapped
  // pair would still compile.
  return set_page_breaks_transaction(engine, params, reset, insert, remove, at.row, at.col);
}

CommandResult header_footer(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto edit = read_section_edit(params);
  if (!edit.ok()) return core::Err{edit.error()};
  // The edit may be empty, when neither `part` nor `section` was given; the transaction runs all
  // the same and has the parameters to read.
  return set_header_footer_transaction(engine, params, *sheet, std::move(*edit));
}

}  // namespace quorvel::engine::view
