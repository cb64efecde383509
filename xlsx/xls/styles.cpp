// XF records as styles, and the storing of .xls values and formulas.

#include "xlsx/xls/styles.hpp"

#include <algorithm>

#include "formula/printer.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {

using core::Err;

// Turns number formats into interned style ids and puts decoded .xls values and formulas into the
// sheet of an XlsSheetBuilder. The ids worked out per XF record are what style_of later hands to
// store_xls_value. A formula goes from tokens to a tree, from the tree to A1 text, and from the
// text to a shared model formula hung on a cell that may already hold its value. Formulas that
// fail to decode or parse leave a reason, listed once each, while limit errors end the import.
void XlsSheetBuilder::add_reason(std::string_view reason) {
  if (std::find(formula_reasons.begin(), formula_reasons.end(), reason) == formula_reasons.end()) {
    formula_reasons.emplace_back(reason);
  }
}

// A format given by the workbook wins over the built-in one with the same id, and an id known to
// neither becomes General.
std::uint32_t style_for_number_format(std::uint16_t id, const std::map<std::uint16_t, std::string>& formats,
                                      model::StyleTable& styles) {
  std::string code;
  if (auto it = formats.find(id); it != formats.end()) {
    code = it->second;
  } else if (auto builtin = builtin_number_format(id)) {
    code = std::string(*builtin);
  } else {
    code = "General";
  }
  // Only a seven-character code can be "General", so other lengths skip the copy; any letter case
  // of it gives style 0 and interns nothing.
  if (code.size() == 7) {
    std::string lower = code;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    if (lower == "general") return 0;
  }
  model::Style style = model::default_style();
  style.set_num_fmt(code);
  return model::intern_style(styles, std::move(style));
}

std::vector<std::uint32_t> xf_style_ids(const std::vector<std::uint16_t>& xf_formats,
                                        const std::map<std::uint16_t, std::string>& formats,
                                        model::StyleTable& styles) {
  std::vector<std::uint32_t> out;
  out.reserve(xf_formats.size());
  std::map<std::uint16_t, std::uint32_t> seen;  // format id -> style, so each id is looked up once
  for (const std::uint16_t id : xf_formats) {
    // For formats 5, 9, 9 the second 9 finds the entry of the first, but still adds its own
    // element: style_of indexes the result by XF number.
    auto [it, fresh] = seen.try_emplace(id, 0);
    if (fresh) it->second = style_for_number_format(id, formats, styles);
    out.push_back(it->second);
  }
  return out;
}

core::Result<std::optional<XlsCellKey>, FileError> store_xls_value(XlsSheetBuilder& builder, XlsLimits& limits,
                                                                   std::uint16_t row, std::uint16_t col,
                                                                   std::uint16_t xf, core::Value value) {
  if (col > 255) {
    ++builder.outside;
    return std::optional<XlsCellKey>();
  }
  const std::uint32_t style = builder.style_of(xf);
  // An unstyled blank stores nothing and is not charged to the cell limit, yet its position is
  // still reported to the caller.
  if (value.is_empty() && style == 0) return std::optional<XlsCellKey>(XlsCellKey{row, col});
  auto counted = count_xls_cell(limits);
  if (!counted) return Err{std::move(counted.error())};
  model::store_set_cell(builder.sheet.cells, row, col, model::Cell{std::move(value), nullptr, style});
  return std::optional<XlsCellKey>(XlsCellKey{row, col});
}

bool store_xls_formula(XlsSheetBuilder& builder, std::uint32_t row, std::uint32_t col, const FormulaBytes& bytes,
                       BiffFormulaKind kind, std::optional<XlsArrayRange> array) {
  // After a limit error nothing more is stored; true keeps the caller from taking this for tokens
  // that do not decode.
  if (builder.failure) return true;
  BiffDecoded decoded = decode_biff_formula(bytes.rgce, bytes.extra, row, col, kind, builder.globals->name_context);
  if (const auto* reason = std::get_if<std::string_view>(&decoded)) {
    builder.add_reason(*reason);
    return false;
  }
  const std::string text = formula::print_formula_a1(*std::get<formula::ExprPtr>(decoded));
  if (builder.limits != nullptr) {
    // Charged before the text is parsed, so a formula past the limit costs no parse and leaves the
    // cell untouched.
    auto charged = charge_xls_formula_text(*builder.limits, text.size());
    if (!charged) {
      builder.failure = std::move(charged.error());
      return true;
    }
  }
  std::optional<model::Formula> filled = builder.filled.filled_at(text, row, col);
  model::Formula f = filled ? std::move(*filled) : model::formula_from_text(text);
  if (!f.tree) {
    builder.add_reason("syntax Quorvel can't parse yet");
    // The tokens did decode, so the result is true even though no formula is attached.
    return true;
  }
  builder.filled.remember(f, row, col);
  // A range of one cell, such as row 2 column 1 to itself, leaves the array field unset.
  if (array && (array->first_row != array->last_row || array->first_col != array->last_col)) {
    f.array = core::RangeRef{core::CellRef{array->first_row, array->first_col},
                             core::CellRef{array->last_row, array->last_col}};
  }
  model::SharedFormula shared = model::share_formula(std::move(f));
  // Changing the cell in place keeps its saved value and style; only where no cell exists is an
  // empty one with style 0 created.
  const bool existed = model::cell_mut(builder.sheet.cells, row, col,
                                       [&](model::Cell& cell) { cell.formula = shared; });
  if (!existed) model::store_set_cell(builder.sheet.cells, row, col, model::Cell{core::Value(), shared, 0});
  return true;
}

}  // namespace quorvel::xlsx
