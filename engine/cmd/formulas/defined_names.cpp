// Defined names: the name rule, defining and editing a name (carrying a new text into the formulas
// that use it), deleting names and listing them with their values.

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include "calc/context.hpp"
#include "core/cell_ref.hpp"
#include "core/text.hpp"
#include "engine/cmd/formulas/handlers.hpp"
#include "engine/engine_records.hpp"
#include "engine/formula_cells.hpp"
#include "engine/named_store.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "engine/value_json.hpp"
#include "formula/expr.hpp"
#include "formula/parser.hpp"
#include "formula/printer.hpp"
#include "formula/walk.hpp"
#include "model/formula.hpp"

namespace quorvel::engine {

namespace defined_names_cpp {

// Validates, stores, renames, removes and lists the entries of the workbook's name list.
// define_name checks its input against the current model before it opens a transaction; inside, it
// erases the old entry, lets rename_defined_name carry the new text into cells and other names,
// and adds the new entry last. An entry is identified by its text, ASCII case ignored, plus its
// scope, where an empty scope is the workbook and a number is a sheet index. Relative references
// are stored as seen from row 0, column 0, which is where name_manager evaluates them.
constexpr std::string_view DEFINE_ID = "formulas.defineName";
constexpr std::string_view DELETE_ID = "formulas.deleteName";
// Counted in code points, not in UTF-8 bytes.
constexpr std::size_t MAX_NAME_CHARS = 255;

bool ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
// Below 0xAA the only alphabetic characters are the ASCII letters, which ascii_letter covers, so
// the ICU lookup is left to the rest.
bool alphabetic_from_aa(char32_t c) {
  return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}
bool numeric_from_b2(char32_t c) {
  if (c < 0xB2) return false;
  const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  // Letter numbers and other numbers count beside decimal digits, so a superscript two may stand
  // inside a name, though not at its start.
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The whole text one A1 cell address: "$"? letters (to XFD) "$"? digits (1 to 1,048,576).
bool is_a1_address(std::string_view text) {
  // An address followed by more text is not a match. "TAX2024" is one, since column TAX comes
  // before XFD, and so cannot be a name.
  const std::optional<core::CellRefPrefix> prefix = core::parse_cell_ref_prefix(text);
  return prefix && prefix->rest.empty();
}

// "R" digits?, "C" digits?, or both in that order, ASCII case ignored.
bool is_r1c1_reference(std::string_view text) {
  std::size_t i = 0;
  // May consume nothing, which is why a bare "R", "C" or "RC" also counts as a reference.
  auto digits = [&] {
    while (i < text.size() && ascii_digit(static_cast<unsigned char>(text[i]))) ++i;
  };
  bool any = false;
  if (i < text.size() && (text[i] == 'R' || text[i] == 'r')) {
    ++i;
    digits();
    any = true;
  }
  if (i < text.size() && (text[i] == 'C' || text[i] == 'c')) {
    ++i;
    digits();
    any = true;
  }
  // Both tests are needed: `any` refuses the empty text, and the end check lets "Rate" through as
  // a name because scanning stops after its "R".
  return any && i == text.size();
}

std::string absolute_cell_text(core::CellRef cell) {
  // Rows are zero-based here, so row 9 prints as 10; widening before the addition keeps the
  // largest row from wrapping to 0.
  return "$" + core::column_letters(cell.col) + "$" + std::to_string(std::uint64_t(cell.row) + 1);
}

// The scopes must agree exactly: an empty one equals only another empty one, so a workbook name
// never matches the same text on sheet 0.
bool same_scope(const model::DefinedName& name, std::string_view text, std::optional<std::size_t> scope) {
  return name.scope == scope && core::equals_ascii_nocase(name.name, text);
}

// "Workbook", else a sheet by name (ASCII case ignored); a value that is not a text is the workbook.
core::Result<std::optional<std::size_t>, EngineError> scope_param(const model::Workbook& wb, const Json& params,
                                                                  std::string_view key, std::string_view command) {
  const std::optional<std::string_view> text = get_str_param(params, key);
  // An empty optional inside a successful result means the workbook; an unknown sheet is an error
  // instead, so the two cannot be confused.
  if (!text || *text == "Workbook") return std::optional<std::size_t>{};
  if (const std::optional<std::size_t> sheet = model::sheet_index(wb.sheets, *text)) return sheet;
  return core::Err{invalid_params(command, "no such sheet")};
}

// A name reference of exactly the old text (ASCII case ignored) takes the new one.
formula::ExprPtr rename_name_node(const formula::ExprPtr& node, std::string_view old_name, std::string_view new_name) {
  const auto* name = node->as<formula::Expr::Name>();
  // Returning the very same pointer for an untouched node matters: rename_defined_name compares
  // tree pointers to learn whether anything was renamed.
  if (name == nullptr || !core::equals_ascii_nocase(name->name, old_name)) return node;
  return formula::make_name(std::string(new_name));
}

// Where the text mentions the old name at all (ASCII case ignored): only those formulas are parsed.
bool mentions_name(std::string_view text, std::string_view name) {
  // An empty name would match at the first position of any text, so it is ruled out here. A hit is
  // only a hint: "Rate" is also found inside "RateTax", and the parsed tree then decides.
  if (name.empty() || text.size() < name.size()) return false;
  for (std::size_t i = 0; i + name.size() <= text.size(); ++i) {
    if (core::equals_ascii_nocase(text.substr(i, name.size()), name)) return true;
  }
  return false;
}

}  // namespace defined_names_cpp

using namespace defined_names_cpp;

// Length, first character, likeness to a cell reference and the remaining characters are checked
// in turn. The empty text must be refused first because chars.front() needs an element.
bool is_valid_defined_name(std::string_view text) {
  if (text.empty()) return false;
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < text.size();) {
    chars.push_back(core::decode_utf8(text, pos));
    // Tested while decoding, so an overlong text is given up at its 256th character.
    if (chars.size() > MAX_NAME_CHARS) return false;
  }
  const char32_t first = chars.front();
  if (!(ascii_letter(first) || first == '_' || first == '\\' || alphabetic_from_aa(first))) return false;
  // These spellings would read as cells in a formula: "Q1" fails the first test, "R" and "R1C1"
  // the second.
  if (is_a1_address(text) || is_r1c1_reference(text)) return false;
  return std::all_of(chars.begin(), chars.end(), [](char32_t c) {
    return ascii_letter(c) || ascii_digit(c) || c == '.' || c == '?' || c == '\\' || c == '_' ||
           alphabetic_from_aa(c) || numeric_from_b2(c);
  });
}

// Narrower than what a name may contain: the period, question mark, backslash and underscore are
// not included.
bool is_name_letter_or_digit(char32_t c) {
  return ascii_letter(c) || ascii_digit(c) || alphabetic_from_aa(c) || numeric_from_b2(c);
}

void rename_defined_name(model::Workbook& workbook, std::string_view old_name, std::optional<std::size_t> old_scope,
                         std::string_view new_name) {
  const std::size_t sheet_count = workbook.sheets.size();
  // Marks the sheets on which the bare old text means the renamed name. For a sheet name that is
  // its own sheet. For a workbook name it is each sheet without a local name of the same text:
  // with three sheets and a local "Rate" on sheet 1, sheets 0 and 2 are marked.
  std::vector<bool> affected(sheet_count, false);
  if (old_scope) {
    if (*old_scope < sheet_count) affected[*old_scope] = true;
  } else {
    std::fill(affected.begin(), affected.end(), true);
    for (const model::DefinedName& name : workbook.names) {
      if (name.scope && *name.scope < sheet_count && core::equals_ascii_nocase(name.name, old_name)) {
        affected[*name.scope] = false;
      }
    }
  }
  const formula::RewriteStep step = [&](const formula::ExprPtr& node) {
    return rename_name_node(node, old_name, new_name);
  };
  for (std::size_t s = 0; s < sheet_count; ++s) {
    if (!affected[s]) continue;
    // Changes are collected and stored after the walk, so the cells are not altered while the
    // walker is going through them.
    std::vector<FormulaCellRef> changed;
    // A column filled with one formula holds one text many times: it is rewritten once, and the cells
    // share the result.
    std::unordered_map<std::string, model::SharedFormula> rewritten_texts;
    FormulaCellWalker walker(workbook.sheets[s]->cells);
    while (std::optional<FormulaCellRef> next = walker.next_formula_cell()) {
      // This refers into next->formula, so `old` must not be used once that member has been given
      // its new value.
      const model::Formula& old = *next->formula;
      if (!mentions_name(old.text, old_name)) continue;
      // Array and shifted formulas are rewritten one by one, because their text alone does not
      // settle the result; the array part, for one, is carried over from each old formula.
      const bool by_text = !old.array && !old.shifted();
      if (by_text) {
        if (auto known = rewritten_texts.find(old.text); known != rewritten_texts.end()) {
          // An empty entry records that this text was already examined and needs no change, which
          // spares parsing it again.
          if (!known->second) continue;
          next->formula = known->second;
          changed.push_back(std::move(*next));
          continue;
        }
      }
      model::SharedFormula result;
      if (const model::SharedExpr tree = model::formula_expr(old)) {
        formula::ExprPtr rewritten = formula::rewrite_expr(tree, step);
        // A different pointer means that at least one node was replaced. Otherwise, or when no
        // tree could be had, `result` stays empty and the cell is left alone.
        if (rewritten != tree) {
          model::Formula formula = model::formula_from_expr(std::move(rewritten));
          formula.array = old.array;
          result = model::share_formula(std::move(formula));
        }
      }
      // Recorded before the empty check below, so that texts without a real use are remembered
      // too.
      if (by_text) rewritten_texts.emplace(old.text, result);
      if (!result) continue;
      next->formula = std::move(result);
      changed.push_back(std::move(*next));
    }
    store_formula_cells(workbook, s, changed);
  }
  for (std::size_t i = 0; i < workbook.names.size(); ++i) {
    const model::DefinedName& name = workbook.names[i];
    // A sheet-scoped name follows the marking of its sheet, and one whose sheet index is out of
    // range is passed over.
    if (name.scope && (*name.scope >= sheet_count || !affected[*name.scope])) continue;
    if (!mentions_name(name.formula, old_name)) continue;
    // Names hold their formula as text, so unlike cells they are parsed here and printed back; a
    // text that does not parse stays as it is.
    auto parsed = formula::parse_formula(name.formula);
    if (!parsed.ok()) continue;
    formula::ExprPtr rewritten = formula::rewrite_expr(parsed.value(), step);
    if (rewritten == parsed.value()) continue;
    // `name` refers into the list, so the change is made on a copy and handed to set(), which puts
    // it at the same index.
    model::DefinedName changed = name;
    changed.formula = formula::print_formula_a1(*rewritten);
    workbook.names.set(i, std::move(changed));
  }
}

namespace formulas {

CommandResult define_name(Engine& engine, const Json& params) {
  const std::optional<std::string_view> name_param = get_str_param(params, "name");
  // Without a name there is nothing to define, so the dialog is requested and the workbook is not
  // touched.
  if (!name_param) {
    UiEffect effect;
    effect.kind = UiEffect::Kind::OpenDialog;
    effect.name = "defineName";
    engine.ui_effects.push_back(std::move(effect));
    return Json(nullptr);
  }
  const std::string name(*name_param);
  if (!is_valid_defined_name(name)) return core::Err{EngineError::message("The name that you entered is not valid.")};
  // The stores that features keep as hidden names (the scripts among them) are theirs alone.
  if (is_named_store_key(name)) return core::Err{EngineError::message(reserved_name_message(name))};
  if (const std::optional<std::string_view> old = get_str_param(params, "oldName"); old && is_named_store_key(*old)) {
    return core::Err{EngineError::message(reserved_name_message(*old))};
  }
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;

  auto scope = scope_param(wb, params, "scope", DEFINE_ID);
  if (!scope.ok()) return core::Err{scope.error()};
  const std::optional<std::size_t> new_scope = scope.value();

  std::string formula_text;
  if (const std::optional<std::string_view> refers = get_str_param(params, "refersTo")) {
    std::string_view rest = *refers;
    while (!rest.empty() && rest.front() == '=') rest.remove_prefix(1);
    formula_text = std::string(rest);
    auto parsed = formula::parse_formula(rest);
    // Only a text with relative references is shifted and reprinted; others keep the wording
    // given. With C5 active, D6 is stored as B2: row 5 minus 4 and column 3 minus 2. The casts to
    // a signed type come before the minus so that the offsets are truly negative.
    if (parsed.ok() && formula::has_relative_reference(*parsed.value())) {
      const auto shifted = formula::offset_references(parsed.value(), -static_cast<std::int32_t>(book->active_cell.row),
                                                      -static_cast<std::int32_t>(book->active_cell.col));
      formula_text = formula::print_formula_a1(*shifted);
    }
  } else {
    const std::string sheet_name = wb.active_sheet < wb.sheets.size() ? wb.sheets[wb.active_sheet]->name : "";
    // Of several selected ranges the last one is used, and the active cell stands in for an empty
    // selection.
    const core::RangeRef range =
        book->selection.empty() ? core::RangeRef::single(book->active_cell) : book->selection.back();
    formula_text = formula::quote_sheet_name(sheet_name) + "!" + absolute_cell_text(range.start);
    // A single cell is written without a colon; rows 0 to 9 of the first column give $A$1:$A$10.
    if (range.start != range.end) formula_text += ":" + absolute_cell_text(range.end);
  }
  // Covers both branches above, including a refersTo that failed to parse there and was kept as
  // typed.
  if (!formula::parse_formula(formula_text).ok()) {
    return core::Err{EngineError::message("There's a problem with this formula.")};
  }
  const std::string comment(get_str_param(params, "comment").value_or(""));

  std::optional<std::string> old_name;
  std::optional<std::size_t> old_scope;
  if (const std::optional<std::string_view> old = get_str_param(params, "oldName")) {
    old_name = std::string(*old);
    auto found_scope = scope_param(wb, params, "oldScope", DEFINE_ID);
    if (!found_scope.ok()) return core::Err{found_scope.error()};
    old_scope = found_scope.value();
    if (wb.names.find(*old_name, old_scope) == model::NameList::npos) {
      return core::Err{invalid_params(DEFINE_ID, "no such name to edit")};
    }
    // Keeping the scope and changing only letter case, "Rate" to "RATE", is still the same entry
    // and no clash. Any other change of text or scope must land on a free place.
    if (!(core::equals_ascii_nocase(name, *old_name) && new_scope == old_scope)) {
      if (wb.names.find(name, new_scope) != model::NameList::npos) {
        return core::Err{EngineError::message("The name entered already exists. Enter a unique name.")};
      }
    }
  }

  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::NameList& names = tx.workbook.names;
    if (old_name) {
      // The old entry goes first, and the new one is added only after the rename, so the new
      // definition's own text is not rewritten. A change of letter case alone skips the rename, as
      // uses match without regard to it.
      names.erase_if([&](const model::DefinedName& n) { return same_scope(n, *old_name, old_scope); });
      if (!core::equals_ascii_nocase(*old_name, name)) rename_defined_name(tx.workbook, *old_name, old_scope, name);
    }
    // A new name is added at the end, found through the list's index; one of the same text and scope
    // is replaced by it there (removed, so the new one comes last).
    model::DefinedName defined{name, new_scope, formula_text, comment, false};
    if (names.find(name, new_scope) != model::NameList::npos) {
      names.erase_if([&](const model::DefinedName& n) { return same_scope(n, name, new_scope); });
    }
    names.push_back(std::move(defined));
    // The renamed uses keep their references: the graph still holds.
    tx.recompute_all = true;
    Json out = Json::object();
    out["name"] = name;
    out["refersTo"] = "=" + formula_text;
    return out;
  });
}

CommandResult delete_name(Engine& engine, const Json& params) {
  const std::optional<std::string_view> name_param = get_str_param(params, "name");
  if (!name_param) return core::Err{invalid_params(DELETE_ID, "missing `name`")};
  const std::string name(*name_param);
  if (is_named_store_key(name)) return core::Err{EngineError::message(reserved_name_message(name))};
  const OpenWorkbook* book = engine.active_book();
  // Two levels: the outer one tells whether a scope was given, the inner one which. "Workbook"
  // sets the outer and leaves the inner empty, which removes the workbook's name and keeps sheet
  // names of the same text.
  std::optional<std::optional<std::size_t>> scope;  // none: every scope
  if (get_str_param(params, "scope")) {
    if (book == nullptr) return core::Err{EngineError::no_workbook()};
    auto found = scope_param(*book->model, params, "scope", DELETE_ID);
    if (!found.ok()) return core::Err{found.error()};
    scope = found.value();
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    const std::size_t removed = tx.workbook.names.erase_if([&](const model::DefinedName& n) {
      return core::equals_ascii_nocase(n.name, name) && (!scope || n.scope == *scope);
    });
    if (removed == 0) return core::Err{invalid_params(DELETE_ID, "no such name")};
    // Formulas that use the name are not rewritten, so they have to be evaluated again without it.
    tx.full_recalc = true;
    return Json(nullptr);
  });
}

CommandResult name_manager(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  Json out = Json::array();
  for (const model::DefinedName& name : wb.names) {
    if (name.hidden) continue;
    // A workbook name has no sheet of its own, so its value is worked out on the active sheet and
    // can differ from one active sheet to another.
    const std::size_t sheet = name.scope.value_or(wb.active_sheet);
    Json row = Json::object();
    row["name"] = name.name;
    row["refersTo"] = "=" + name.formula;
    row["scope"] = name.scope && *name.scope < wb.sheets.size() ? wb.sheets[*name.scope]->name : "Workbook";
    // Row 0, column 0 matches the base define_name shifts relative references to; another position
    // would move them.
    row["value"] = cell_value_to_json(calc::evaluate_formula_text(wb, sheet, 0, 0, name.formula));
    row["comment"] = name.comment;
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace formulas

}  // namespace quorvel::engine
