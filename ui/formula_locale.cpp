#include "ui/formula_locale.hpp"

#include "formula/parser.hpp"
#include "model/workbook.hpp"

namespace quorvel::ui {

NameClashes name_clashes(const model::Workbook&, std::size_t) { return {}; }

std::string localize_formula_text(std::string_view text, bool, const model::Workbook&, std::size_t) {
  return std::string(text);
}
std::string localize_formula_text(std::string_view text, bool, NameClashes) { return std::string(text); }
std::string localize_initial_edit_text(std::string_view text, bool, const model::Workbook&, std::size_t) {
  return std::string(text);
}
core::Result<core::Unit, formula::ParseError> localize_expr_names(formula::ExprPtr&, const model::Workbook&,
                                                                  std::size_t, std::vector<std::string>&,
                                                                  std::size_t) {
  return core::Unit{};
}
std::string strip_xludf_prefixes(std::string_view text, bool) { return std::string(text); }
bool contains_xludf_prefix(std::string_view) { return false; }

std::size_t FormulaDisplayCache::Hash::operator()(std::string_view s) const noexcept {
  return std::hash<std::string_view>{}(s);
}
std::string_view FormulaDisplayCache::display(std::string_view formula_text, bool, NameClashes) {
  scratch_.assign("=");
  scratch_.append(formula_text);
  return scratch_;
}
void FormulaDisplayCache::clear() { contexts_.clear(); }
std::size_t FormulaDisplayCache::size() const { return 0; }

core::Result<std::string, formula::ParseError> delocalize_formula_input(std::string_view typed, bool,
                                                                        const model::Workbook&, std::size_t,
                                                                        std::uint32_t, std::uint32_t) {
  return std::string(typed);
}
core::Result<formula::ExprPtr, formula::ParseError> parse_localized_formula(std::string_view text,
                                                                           const model::Workbook&,
                                                                           std::size_t) {
  return formula::parse_formula(text, true);
}
core::Result<core::Unit, formula::ParseError> delocalize_expr_names(formula::ExprPtr&, const model::Workbook&,
                                                                    std::size_t, std::vector<std::string>&,
                                                                    std::size_t) {
  return core::Unit{};
}

std::vector<ReferenceSpan> formula_text_references(std::string_view) { return {}; }

}  // namespace quorvel::ui
