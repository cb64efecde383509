// Create from Selection: the labels along the edges of a block become workbook names of the rows and
// columns of data beside them.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/coerce.hpp"
#include "core/text.hpp"
#include "engine/cmd/formulas/handlers.hpp"
#include "engine/named_store.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "formula/printer.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine {

namespace names_from_selection_cpp {

// Labels on up to four edges of the selected block are cleaned into valid names, each paired with
// an absolute reference to the data in its column or row. The candidates are gathered from the
// active sheet and split into names to create and names to skip before the edit transaction
// starts. The transaction then swaps in a new name list and asks for a full recalculation. Edges
// are read top, bottom, left, right, and a later candidate replaces an earlier one of the same
// name.
struct Candidate {
  std::string name;
  std::string formula;
};

// Indexes count from zero and the text from one: row 4, column 1 gives $B$5. The row is widened
// first so that adding one cannot wrap.
std::string absolute_corner(std::uint32_t row, std::uint32_t col) {
  return "$" + core::column_letters(col) + "$" + std::to_string(std::uint64_t(row) + 1);
}

// Both corners always, also for one cell.
std::string absolute_range_text(const std::string& quoted_sheet, std::uint32_t r1, std::uint32_t c1, std::uint32_t r2,
                                 std::uint32_t c2) {
  return quoted_sheet + "!" + absolute_corner(r1, c1) + ":" + absolute_corner(r2, c2);
}

// An error cell still gives a label, its literal: "#N/A" later becomes the name "_N_A". A value
// that has no text gives an empty label, which makes no name.
std::string label_text(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::Value value = model::value_at(sheet, row, col);
  if (value.is_error()) return std::string(core::error_literal(value.as_error()));
  auto text = core::value_to_text(value);
  return text.ok() ? std::move(text.value()) : std::string();
}

bool flag(const Json& params, std::string_view key, bool fallback) {
  return get_bool_param(params, key).value_or(fallback);
}

}  // namespace names_from_selection_cpp

using namespace names_from_selection_cpp;

// "Unit price (2024)" becomes "Unit_price__2024_": the space and each bracket turn into one
// underscore apiece, and neighbouring ones are not merged.
std::optional<std::string> label_to_defined_name(std::string_view label) {
  const std::string_view trimmed = core::trim_white_space(label);
  std::string cleaned;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const std::size_t start = pos;
    const char32_t c = core::decode_utf8(trimmed, pos);
    if (c == '.' || is_name_letter_or_digit(c)) {
      // Decoding moved `pos` past the whole character, so all of its UTF-8 bytes are copied
      // together.
      cleaned.append(trimmed.substr(start, pos - start));
    } else {
      cleaned += '_';
    }
  }
  if (cleaned.empty()) return std::nullopt;
  // The underscore rescues labels that start with a digit or read as a cell address: "2024"
  // becomes "_2024" and "A1" becomes "_A1". It cannot help a text that is too long, so validity is
  // tested again.
  if (!is_valid_defined_name(cleaned)) cleaned.insert(cleaned.begin(), '_');
  if (!is_valid_defined_name(cleaned)) return std::nullopt;
  return cleaned;
}

namespace formulas {

CommandResult create_from_selection(Engine& engine, const Json& params) {
  // The names are made from the active sheet's cells: a range or sheet given that names another is refused.
  if (const OpenWorkbook* book = engine.active_book()) {
    if (auto refused = refuse_other_sheet(engine, params, book->model->active_sheet, {"range", "cell"})) {
      return core::Err{std::move(*refused)};
    }
  }
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  // Only the first range counts, and with none the block is A1. Under the default flags A1 alone
  // has no data row below its label, so nothing is created.
  const core::RangeRef block = ranges->empty() ? core::RangeRef::single({0, 0}) : ranges->front();
  const bool top = flag(params, "top", true);
  const bool left = flag(params, "left", false);
  const bool bottom = flag(params, "bottom", false);
  const bool right = flag(params, "right", false);
  const bool replace = flag(params, "replace", false);
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
  const model::Sheet& sheet = *wb.sheets[wb.active_sheet];
  const std::string quoted = formula::quote_sheet_name(sheet.name);

  // Signed 64-bit values let an edge at row or column 0 be moved inward without wrapping; the ends
  // are then held at 0 or more.
  const std::int64_t r1 = block.start.row, c1 = block.start.col, r2 = block.end.row, c2 = block.end.col;
  const std::int64_t first_row = top ? r1 + 1 : r1;
  const std::int64_t last_row = std::max<std::int64_t>(bottom ? r2 - 1 : r2, 0);
  const std::int64_t first_col = left ? c1 + 1 : c1;
  const std::int64_t last_col = std::max<std::int64_t>(right ? c2 - 1 : c2, 0);
  std::vector<Candidate> candidates;
  // For A1:C5 with `top` and `left` the data is B2:C5, so the label in B1 names $B$2:$B$5 and the
  // one in A2 names $B$2:$C$2. The corner A1 is never read as a label. Flags that leave no data
  // give no candidates.
  if (last_col >= first_col && last_row >= first_row) {
    const auto I = static_cast<std::uint32_t>(first_row), G = static_cast<std::uint32_t>(last_row);
    const auto W = static_cast<std::uint32_t>(first_col), K = static_cast<std::uint32_t>(last_col);
    auto column_labels = [&](std::uint32_t row) {
      for (std::uint32_t c = W; c <= K; ++c) {
        if (auto name = label_to_defined_name(label_text(sheet, row, c))) {
          candidates.push_back({std::move(*name), absolute_range_text(quoted, I, c, G, c)});
        }
      }
    };
    auto row_labels = [&](std::uint32_t col) {
      for (std::uint32_t r = I; r <= G; ++r) {
        if (auto name = label_to_defined_name(label_text(sheet, r, col))) {
          candidates.push_back({std::move(*name), absolute_range_text(quoted, r, W, r, K)});
        }
      }
    };
    if (top) column_labels(static_cast<std::uint32_t>(r1));
    if (bottom) column_labels(static_cast<std::uint32_t>(r2));
    if (left) row_labels(static_cast<std::uint32_t>(c1));
    if (right) row_labels(static_cast<std::uint32_t>(c2));
  }
  std::vector<Candidate> create;
  Json skipped = Json::array();
  for (Candidate& c : candidates) {
    // A label that spells a feature's store is never made a name, even with `replace`.
    const bool exists = is_named_store_key(c.name) || (!replace && std::any_of(wb.names->begin(), wb.names->end(), [&](const model::DefinedName& n) {
      // Only workbook names count as taken, compared without regard to ASCII case; a sheet's own
      // name with the same text does not block a new one.
      return !n.scope && core::equals_ascii_nocase(n.name, c.name);
    }));
    if (exists) {
      skipped.push_back(c.name);
    } else {
      create.push_back(std::move(c));
    }
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    std::vector<model::DefinedName> names = tx.workbook.names.get();
    for (const Candidate& c : create) {
      // Removes the name being replaced, and also an earlier candidate of the same text, so the
      // list never gains two workbook names that differ only in case.
      std::erase_if(names, [&](const model::DefinedName& n) { return !n.scope && core::equals_ascii_nocase(n.name, c.name); });
      names.push_back(model::DefinedName{c.name, std::nullopt, c.formula, "", false});
    }
    tx.workbook.names = std::move(names);
    // A new or redefined name can change the result of formulas anywhere in the workbook.
    tx.full_recalc = true;
    Json out = Json::object();
    out["created"] = create.size();
    out["skipped"] = skipped;
    return out;
  });
}

}  // namespace formulas

}  // namespace quorvel::engine
