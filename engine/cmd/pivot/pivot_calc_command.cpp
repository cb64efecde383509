// Adding, changing and deleting a PivotTable's calculated fields, and asking for the dialog that
// writes one.

#include <utility>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/file/handlers.hpp"
#include "engine/cmd/pivot/handlers.hpp"
#include "engine/cmd/pivot/pivot_edit_ops.hpp"
#include "engine/cmd/pivot/pivot_params.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/pivot/cache.hpp"
#include "engine/pivot/calc_fields.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine::pivot_cmd {

namespace {

constexpr std::string_view PIVOT_CALC_CMD = "pivot.calculatedField";

// Ties a message to this command's id, so that the parameter errors below are all reported under
// the same command.
EngineError pivot_calc_invalid(std::string message) {
  return EngineError::invalid(std::string(PIVOT_CALC_CMD), std::move(message));
}

// Without a name: the dialog opens on the first free "Field{n}" and changes nothing.
CommandResult pivot_calc_dialog(Engine& engine, const Json& params) {
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  // The address is a pair of indexes, so both are checked against the live lists before use.
  const model::Workbook& wb = *engine.active_book()->model;
  if (address->sheet >= wb.sheets.size() || address->pivot >= wb.sheets[address->sheet]->pivots.size()) {
    return core::Err{EngineError::message("There's no such PivotTable.")};
  }
  const model::PivotTable& table = wb.sheets[address->sheet]->pivots[address->pivot];
  std::string proposed;
  // Ends after at most one try more than there are calculated fields. With Field1 and FIELD2
  // present the proposal is Field3, as case is ignored in the same way as when the command looks a
  // name up.
  for (std::uint64_t n = 1;; ++n) {
    proposed = "Field" + std::to_string(n);
    bool taken = false;
    for (const model::PivotCalcField& f : table.calculated_fields) taken = taken || core::equals_ascii_nocase(f.name, proposed);
    if (!taken) break;
  }
  Json args = Json::object();
  args["formula"] = "= 0";
  args["name"] = proposed;
  args["pivot"] = table.name;
  file::queue_dialog(engine, "pivotCalculatedField", std::move(args));
  return Json(nullptr);
}

}  // namespace

// Without `name` this asks for the dialog; with `delete` it removes the field; otherwise it adds
// the field or replaces its formula. Parameters are checked before the PivotTable is resolved, so
// a malformed request never reaches the edit.
CommandResult pivot_calculated_field(Engine& engine, const Json& params) {
  const auto given_name = get_str_param(params, "name");
  if (!given_name) return pivot_calc_dialog(engine, params);
  // Trimming comes before counting, so a name of blanks alone has length 0 and is refused. The
  // limit is in code points, so an accented letter stored as one code point counts once even
  // though it takes several bytes in UTF-8.
  const std::string name(core::trim_white_space(*given_name));
  const std::size_t chars = core::code_point_count(name);
  if (chars < 1 || chars > 255) return core::Err{pivot_calc_invalid("`name` must be 1 to 255 characters")};
  const bool remove = get_bool_param(params, "delete").value_or(false);
  std::optional<std::string> formula;
  if (const auto text = get_str_param(params, "formula")) {
    const std::string_view trimmed = core::trim_white_space(*text);
    // Formulas are kept with a leading equals sign: both `Price*2` and `=Price*2` are stored as
    // `=Price*2`.
    formula = trimmed.starts_with('=') ? std::string(trimmed) : "=" + std::string(trimmed);
  }
  const bool place = get_bool_param(params, "values").value_or(true);
  // Deleting needs no formula, and one that is given along with `delete` is ignored.
  if (!formula && !remove) return core::Err{pivot_calc_invalid("missing `formula`")};
  auto address = resolve_pivot(engine, params);
  if (!address.ok()) return core::Err{address.error()};
  // The callback captures local variables by reference, so it may run only while this call is
  // still in progress.
  return run_pivot_edit(
      engine, params, *address, replace_param(params),
      [&](model::PivotTable& table, const pivot::PivotCache& cache) -> CommandResult {
        auto& fields = table.calculated_fields;
        std::optional<std::size_t> found;
        for (std::size_t i = 0; i < fields.size() && !found; ++i) {
          if (core::equals_ascii_nocase(fields[i].name, name)) found = i;
        }
        Json out = Json::object();
        if (remove) {
          if (!found) return core::Err{pivot_calc_invalid("no calculated field `" + name + "`")};
          // The stored name is copied before the erase, which destroys or overwrites the string it
          // came from. The copy then serves to remove the field's entries from the values area, so
          // that none is left pointing to a deleted field.
          const std::string stored = fields[*found].name;
          fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(*found));
          remove_values_of_field(table.values, stored);
          out["deleted"] = true;
          out["name"] = stored;
          return out;
        }
        // Source fields and calculated fields share one set of names, so a source field's name is
        // refused here.
        if (find_source_field(cache, name)) return core::Err{EngineError::message("PivotTable field name already exists.")};
        std::string reported = name;
        if (found) {
          fields[*found].formula = *formula;
          // The field keeps its first spelling: sending `tax` when `Tax` exists changes the
          // formula of `Tax` and reports `Tax`.
          reported = fields[*found].name;
        } else {
          // The limit is tested just for new fields, so a table that is already full still accepts
          // changed formulas.
          if (fields.size() >= pivot::MAX_CALC_FIELDS) {
            return core::Err{EngineError::message("A PivotTable can have at most " + std::to_string(pivot::MAX_CALC_FIELDS) +
                                                  " calculated fields.")};
          }
          fields.push_back(model::PivotCalcField{name, *formula});
        }
        // Compiling reads the field list from the table, so the new formula has to be in place
        // before it can be judged. The whole list is compiled because a field may refer to others,
        // but only this field's result decides the outcome.
        const pivot::CalcFieldSet set = pivot::compile_calc_fields(table, cache.field_names);
        const auto slot = pivot::find_calc_field(set, reported);
        if (!slot) return core::Err{EngineError::message("There's no such calculated field.")};
        // A string in the slot is the reason the formula did not compile, and it becomes the error
        // message.
        if (const auto* failure = std::get_if<std::string>(&set.compiled[*slot])) {
          return core::Err{pivot_calc_invalid(*failure)};
        }
        // Catches loops through other fields too: with A as `=B+1`, setting B to `=A+1` is
        // refused.
        if (pivot::calc_field_refers_to_itself(set, *slot)) {
          return core::Err{pivot_calc_invalid("`" + reported + "` refers to itself through its formula")};
        }
        // Only a newly added field is placed among the values, summed, and `values` set to false
        // prevents it. Changing a formula leaves the values area as the user arranged it.
        if (!found && place) {
          bool shown = false;
          // A value that already draws on this name is enough; adding another would show the field
          // twice.
          for (const model::PivotValue& v : table.values) shown = shown || core::equals_ascii_nocase(v.source_col, reported);
          if (!shown) {
            auto added = add_pivot_field(PIVOT_CALC_CMD, table, cache, reported, "values", model::PivotFunc::Sum,
                                         std::nullopt, std::nullopt);
            if (!added.ok()) return core::Err{added.error()};
          }
        }
        // The answer lists all calculated fields after the edit, so the caller need not ask again.
        Json list = Json::array();
        for (const model::PivotCalcField& f : fields) {
          Json entry = Json::object();
          entry["formula"] = f.formula;
          entry["name"] = f.name;
          list.push_back(std::move(entry));
        }
        out["calculatedFields"] = std::move(list);
        out["formula"] = *formula;
        out["name"] = reported;
        return out;
      });
}

}  // namespace quorvel::engine::pivot_cmd
