// `pageLayout.pageSetup`: every parameter checked first, then the given fields of the sheet's page
// setup written in one edit transaction; the answer is the sheet's whole print settings.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/print/handlers.hpp"
#include "engine/header_footer_codes.hpp"
#include "engine/open_workbook.hpp"
#include "engine/paper/pagination.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/print_settings.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

namespace page_setup {

constexpr std::string_view ID = "pageLayout.pageSetup";
// Counts accepted entries before duplicates are removed, so repeated breaks use up places too.
constexpr std::size_t BREAK_LIMIT = 1026;
constexpr std::size_t HEADER_FOOTER_LIMIT = 255;
// The position of a key here is its index in the margin arrays of both the change and the sheet's
// settings, so reordering the keys would write margins to the wrong sides.
constexpr std::array<std::string_view, 6> MARGIN_KEYS{"left", "right", "top", "bottom", "header", "footer"};

using Lines = std::pair<std::uint32_t, std::uint32_t>;
// A field left alone (none), cleared (inner none) or set.
template <class T>
using Change = std::optional<std::optional<T>>;

// The parsed request, kept apart from the sheet so that nothing is written until all parameters
// have passed. An empty field means the sheet's present value stays.
struct PageSetupChange {
  std::optional<model::Orientation> orientation;
  std::optional<std::string> paper;
  std::array<std::optional<float>, 6> margins;
  Change<Lines> title_rows, title_cols;
  Change<core::RangeRef> print_area;
  std::optional<std::vector<std::uint32_t>> row_breaks, col_breaks;
  std::optional<std::uint16_t> scale;
  std::optional<std::uint16_t> fit_width, fit_height;
  std::optional<bool> fit_to_page;
  std::optional<std::string> header, footer;
  std::optional<bool> center_h, center_v, gridlines, headings;
};

EngineError fail(std::string message) { return invalid_params_owned(std::string(ID), std::move(message)); }

// A whole number held in a JSON integer (of any sign); none for anything else.
std::optional<std::int64_t> json_integer(const Json& v) {
  // The unsigned case comes first because the library's integer test also accepts unsigned
  // numbers; values above the signed maximum are capped instead of turning negative. A number
  // written as 3.0 is a float and gives none.
  if (v.is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(v.get<std::uint64_t>(), INT64_MAX));
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// The sort has to come first, since std::unique removes only neighbouring duplicates: 90, 45, 90
// becomes 45, 90.
std::vector<std::uint32_t> sorted_unique(std::vector<std::uint32_t> v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Takes one-based row numbers, as integers or digit text, and stores them zero-based: 46 and "+46"
// both become 45. Entries that cannot be read or lie out of range are skipped without an error and
// do not count towards the limit.
std::vector<std::uint32_t> parse_row_breaks(const Json& array) {
  std::vector<std::uint32_t> out;
  for (const Json& e : array) {
    if (out.size() >= BREAK_LIMIT) break;
    std::optional<std::int64_t> n;
    if (const auto i = json_integer(e)) {
      n = *i;
    } else if (e.is_string()) {
      std::string_view t = core::trim_white_space(e.get_ref<const std::string&>());
      if (!t.empty() && t.front() == '+') t.remove_prefix(1);
      // Twelve digits at most keep the value well inside 64 bits, so std::stoll cannot throw on
      // overflow.
      if (!t.empty() && t.size() <= 12 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        n = std::stoll(std::string(t));
      }
    }
    // Row 1 is dropped because no row lies before it to break from; the upper bound is the last
    // row of a sheet.
    if (n && *n >= 2 && *n <= 1'048'576) out.push_back(static_cast<std::uint32_t>(*n - 1));
  }
  return sorted_unique(std::move(out));
}

// Takes column letters, with or without leading `$`, or one-based numbers. Unlike row breaks,
// digit text such as "11" is skipped.
std::vector<std::uint32_t> parse_column_breaks(const Json& array) {
  std::vector<std::uint32_t> out;
  for (const Json& e : array) {
    if (out.size() >= BREAK_LIMIT) break;
    std::optional<std::int64_t> n;
    if (e.is_string()) {
      std::string_view t = core::trim_white_space(e.get_ref<const std::string&>());
      while (!t.empty() && t.front() == '$') t.remove_prefix(1);
      if (!t.empty() && t.size() <= 3 &&
          std::all_of(t.begin(), t.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); })) {
        // The parsed index is zero-based, so one is added to share the range check with plain
        // numbers: "K" gives 10, becomes 11 here and is stored as 10 again.
        if (const auto col = core::parse_column_letters(t)) n = std::int64_t(*col) + 1;
      }
    } else if (const auto i = json_integer(e)) {
      n = *i;
    }
    if (n && *n >= 2 && *n <= 16'384) out.push_back(static_cast<std::uint32_t>(*n - 1));
  }
  return sorted_unique(std::move(out));
}

// A title parameter: null or blank text clears, a range text sets, anything else fails.
core::Result<std::optional<std::optional<Lines>>, EngineError> read_titles(const Json& params, std::string_view key,
                                                                         bool rows) {
  const Json* v = find_param(params, key);
  // The outer none stands for a parameter that was not given; the returns for null and blank text
  // hold an inner none, which apply_change writes as a cleared title.
  if (v == nullptr) return std::optional<std::optional<Lines>>();
  if (v->is_null()) return std::optional<std::optional<Lines>>(std::optional<Lines>());
  const std::string noun = rows ? "row" : "column";
  if (!v->is_string()) {
    return core::Err{fail(core::concat("`", key, "` must be text like \"", rows ? "1:2" : "A:B", "\""))};
  }
  const std::string& text = v->get_ref<const std::string&>();
  const std::string_view trimmed = core::trim_white_space(text);
  if (trimmed.empty()) return std::optional<std::optional<Lines>>(std::optional<Lines>());
  // A sheet name in front of the range is dropped and has no say in which sheet is changed;
  // page_setup settles that from its own sheet argument.
  const auto range = core::parse_a1(split_sheet_prefix(trimmed).rest);
  if (!range) return core::Err{fail("`" + std::string(key) + "` is not a " + noun + " range: `" + text + "`")};
  // Only one axis of the range is kept, as zero-based first and last: "1:2" for rows gives 0 and
  // 1.
  const Lines lines = rows ? Lines{range->start.row, range->end.row} : Lines{range->start.col, range->end.col};
  return std::optional<std::optional<Lines>>(std::optional<Lines>(lines));
}

// Reads and checks without touching the workbook, and the first bad value ends the call. Not every
// odd value is an error: a margin that is not a number, breaks that are not an array and a scale
// that is not finite are passed over, and the sheet keeps what it has.
core::Result<PageSetupChange, EngineError> read_change(const Json& params) {
  PageSetupChange c;
  if (const auto o = get_str_param(params, "orientation")) {
    if (*o == "portrait") {
      c.orientation = model::Orientation::Portrait;
    } else if (*o == "landscape") {
      c.orientation = model::Orientation::Landscape;
    } else {
      return core::Err{fail("orientation must be portrait or landscape, not `" + std::string(*o) + "`")};
    }
  }
  if (const auto paper = get_str_param(params, "paper")) {
    if (!paper_size_points(*paper)) return core::Err{fail("unknown paper size `" + std::string(*paper) + "`")};
    c.paper = std::string(core::trim_white_space(*paper));
  }
  const Json* margins = find_param(params, "margins");
  for (std::size_t i = 0; i < MARGIN_KEYS.size(); ++i) {
    const Json* v = nullptr;
    // The nested object wins over a top-level key of the same name: `margins: {left: 0.5}`
    // together with `left: 1` gives 0.5. A nested value that is not a number falls through to the
    // top-level one.
    if (margins != nullptr && margins->is_object()) {
      const auto it = margins->find(MARGIN_KEYS[i]);
      if (it != margins->end() && it->is_number()) v = &*it;
    }
    if (v == nullptr) {
      const Json* top = find_param(params, MARGIN_KEYS[i]);
      // `header` and `footer` are also the names of the text parameters. The number test keeps the
      // two uses apart: 0.3 is a margin here, while text is left for the header and footer fields
      // further down.
      if (top != nullptr && top->is_number()) v = top;
    }
    if (v == nullptr) continue;
    const double d = v->get<double>();
    if (!std::isfinite(d) || d < 0) {
      return core::Err{fail("margin `" + std::string(MARGIN_KEYS[i]) + "` must be a non-negative number of inches")};
    }
    // A negative zero passes the check above and is turned into plain zero here. Anything over 20
    // inches is capped, not refused.
    c.margins[i] = static_cast<float>(std::min(d == 0 ? 0.0 : d, 20.0));
  }
  auto rows = read_titles(params, "titleRows", true);
  if (!rows.ok()) return core::Err{rows.error()};
  c.title_rows = *rows;
  auto cols = read_titles(params, "titleCols", false);
  if (!cols.ok()) return core::Err{cols.error()};
  c.title_cols = *cols;
  if (const Json* area = find_param(params, "printArea")) {
    if (area->is_null()) {
      c.print_area = std::optional<core::RangeRef>();
    } else if (!area->is_string()) {
      return core::Err{fail("`printArea` must be a range like \"A1:F50\"")};
    } else {
      const std::string& text = area->get_ref<const std::string&>();
      const std::string_view trimmed = core::trim_white_space(text);
      if (trimmed.empty()) {
        c.print_area = std::optional<core::RangeRef>();
      } else {
        const auto range = core::parse_a1(split_sheet_prefix(trimmed).rest);
        if (!range) return core::Err{fail("`printArea` is not a range: `" + text + "`")};
        c.print_area = std::optional<core::RangeRef>(*range);
      }
    }
  }
  // An empty array is still an array, so it replaces the breaks with none, whereas leaving the key
  // out keeps them.
  if (const Json* v = find_param(params, "rowBreaks"); v != nullptr && v->is_array()) c.row_breaks = parse_row_breaks(*v);
  if (const Json* v = find_param(params, "colBreaks"); v != nullptr && v->is_array()) c.col_breaks = parse_column_breaks(*v);
  if (const auto scale = get_number_param(params, "scale"); scale && std::isfinite(*scale)) {
    // Clamping before rounding keeps the value within 16 bits for the cast: 5 becomes 10, 87.5
    // becomes 88 and 1000 becomes 400.
    c.scale = static_cast<std::uint16_t>(std::lround(std::clamp(*scale, 10.0, 400.0)));
  }
  // Only an absent key leaves the setting alone. A negative number, a fraction or another type
  // counts as 0, which the command's parameter text calls automatic, and large counts stop at
  // 32,767.
  auto fit_pages = [&](std::string_view key) -> std::optional<std::uint16_t> {
    const Json* v = find_param(params, key);
    if (v == nullptr) return std::nullopt;
    const auto n = json_integer(*v);
    if (!n || *n < 0) return std::uint16_t{0};
    return static_cast<std::uint16_t>(std::min<std::int64_t>(*n, 32'767));
  };
  c.fit_width = fit_pages("fitWidth");
  c.fit_height = fit_pages("fitHeight");
  c.fit_to_page = get_bool_param(params, "fitToPage");
  if (const auto h = get_str_param(params, "header")) c.header = first_characters(*h, HEADER_FOOTER_LIMIT);
  if (const auto f = get_str_param(params, "footer")) c.footer = first_characters(*f, HEADER_FOOTER_LIMIT);
  c.center_h = get_bool_param(params, "centerH");
  c.center_v = get_bool_param(params, "centerV");
  c.gridlines = get_bool_param(params, "gridlines");
  c.headings = get_bool_param(params, "headings");
  return c;
}

// The order of the scale, fit and fitToPage steps decides what happens when a request combines
// them, because all three write the same `fit_to` field and the later one wins.
void apply_change(model::PrintSettings& s, const PageSetupChange& c) {
  if (c.orientation) s.orientation = *c.orientation;
  if (c.paper) s.paper = *c.paper;
  for (std::size_t i = 0; i < c.margins.size(); ++i) {
    if (c.margins[i]) s.margins[i] = *c.margins[i];
  }
  if (c.scale) {
    s.scale = *c.scale;
    // A fixed scale ends fitting to pages. Since this runs before the fit step, a request with
    // scale 80 and fitWidth 2 still ends up fitted, at 2 by 1, with 80 stored beside it.
    s.fit_to.reset();
  }
  if (c.fit_width || c.fit_height) {
    // The side not given keeps its present count, or 1 if the sheet had no fit: a sheet at 2 by 3
    // that gets fitWidth 1 becomes 1 by 3.
    auto fit = s.fit_to.value_or(std::pair<std::uint16_t, std::uint16_t>{1, 1});
    if (c.fit_width) fit.first = *c.fit_width;
    if (c.fit_height) fit.second = *c.fit_height;
    s.fit_to = fit;
  }
  // Being last, this overrides the counts above: true gives 1 by 1 even next to fitWidth 2, and
  // false removes the fit altogether.
  if (c.fit_to_page) {
    if (*c.fit_to_page) {
      s.fit_to = std::pair<std::uint16_t, std::uint16_t>{1, 1};
    } else {
      s.fit_to.reset();
    }
  }
  if (c.center_h) s.center_h = *c.center_h;
  if (c.center_v) s.center_v = *c.center_v;
  if (c.gridlines) s.gridlines = *c.gridlines;
  if (c.headings) s.headings = *c.headings;
  if (c.header) s.header = *c.header;
  if (c.footer) s.footer = *c.footer;
  // Only the outer level is unwrapped here and for the titles, so an inner none is assigned as it
  // is and clears the setting.
  if (c.print_area) s.print_area = *c.print_area;
  if (c.title_rows) s.title_rows = *c.title_rows;
  if (c.title_cols) s.title_cols = *c.title_cols;
  if (c.row_breaks) s.row_breaks = *c.row_breaks;
  if (c.col_breaks) s.col_breaks = *c.col_breaks;
}

Json settings_json(const model::PrintSettings& settings) {
  return model::print_settings_to_value(settings);
}

}  // namespace page_setup

namespace print {

// The sheet and all parameters are settled before the transaction opens, so a refused request
// never starts an edit.
CommandResult page_setup(Engine& engine, const Json& params) {
  auto sheet = resolve_sheet_arg(engine, params);
  if (!sheet.ok()) return core::Err{sheet.error()};
  auto change = page_setup::read_change(params);
  if (!change.ok()) return core::Err{change.error()};
  const std::size_t index = *sheet;
  auto done = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    // The sheet is looked up again by index in the transaction's own workbook, as that is the one
    // to be edited.
    auto target = sheet_mut_or_error(tx.workbook, index);
    if (!target.ok()) return core::Err{target.error()};
    page_setup::apply_change((*target)->print, *change);
    // The callback has no answer of its own; the settings are read from the active workbook once
    // the transaction is done.
    return Json(nullptr);
  });
  if (!done.ok()) return done;
  const OpenWorkbook* book = engine.active_book();
  // If the active workbook or the sheet position is no longer there after the edit, the answer
  // falls back to the default settings instead of indexing past the end.
  if (book == nullptr || index >= book->model->sheets.size()) {
    return page_setup::settings_json(model::default_print_settings());
  }
  return page_setup::settings_json(book->model->sheets[index]->print);
}

}  // namespace print

}  // namespace quorvel::engine
