// Conditional Formatting, Clear Rules and Manage Rules: a new rule goes in front of a sheet's rules,
// rules are dropped from the cells they overlap or from the whole sheet, and one rule is deleted or
// moved, the priorities renumbered in list order.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/cmd/insert/rule_listing.hpp"
#include "engine/references.hpp"
#include "engine/color_param.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/conditional_format.hpp"
#include "model/json_reader.hpp"
#include "model/json_records.hpp"
#include "model/style_value.hpp"

namespace quorvel::engine::insert {

namespace {

constexpr std::string_view RULE_COMMAND = "home.conditionalFormat";

// Colours are 0xRRGGBB; an empty one leaves that part of the style at its default.
struct PresetLook {
  std::string_view name;
  std::optional<std::uint32_t> fill;
  std::optional<std::uint32_t> font;
  std::optional<std::uint32_t> border;
};

// The first row is also the fallback in preset_style, so its place matters.
constexpr PresetLook PRESETS[] = {
    {"lightRedFillDarkRedText", 0xFFC7CE, 0x9C0006, std::nullopt},
    {"lightRedFill", 0xFFC7CE, std::nullopt, std::nullopt},
    {"redText", std::nullopt, 0x9C0006, std::nullopt},
    {"yellowFill", 0xFFEB9C, 0x9C5700, std::nullopt},
    {"yellowFillDarkYellowText", 0xFFEB9C, 0x9C5700, std::nullopt},
    {"greenFill", 0xC6EFCE, 0x006100, std::nullopt},
    {"greenFillDarkGreenText", 0xC6EFCE, 0x006100, std::nullopt},
    {"redBorder", std::nullopt, std::nullopt, 0xC00000},
};

// Starts from the first row and replaces it on a match, so an unknown name gives light red fill
// with dark red text, not an error.
model::Style preset_style(std::string_view name) {
  const PresetLook* look = &PRESETS[0];
  for (const PresetLook& p : PRESETS) {
    if (p.name == name) look = &p;
  }
  model::Style style;
  if (look->fill) {
    style.fill.pattern = model::PatternType::Solid;
    style.fill.fg = model::Color::from_rgb(*look->fill);
  }
  if (look->font) style.font.color = model::Color::from_rgb(*look->font);
  if (look->border) {
    const model::BorderLine line{model::BorderStyle::Thin, model::Color::from_rgb(*look->border)};
    style.borders.left = style.borders.right = style.borders.top = style.borders.bottom = line;
  }
  return style;
}

// A `style` object wins over `preset`. A `style` of another JSON type is passed over, and the
// preset, or its default name, is used.
core::Result<model::Style, EngineError> rule_format(const Json& rule) {
  const Json* given = find_param(rule, "style");
  if (given == nullptr || !given->is_object()) {
    return preset_style(get_str_param(rule, "preset").value_or("lightRedFillDarkRedText"));
  }
  static const model::Style plain;
  // The given object is laid over a complete default style, so it may name only the parts it
  // changes. The merge goes through text because the style reader works on a JsonReader, whose
  // error then becomes the command's error.
  Json merged = model::style_to_value(plain);
  model::merge_json_value(merged, *given);
  const std::string text = merged.dump();
  model::JsonReader reader(text);
  model::Style style;
  if (!model::read_style_json(reader, style)) return core::Err{invalid_params(RULE_COMMAND, reader.error().text())};
  model::normalise_style(style);
  return style;
}

// Names match exactly, with case; none makes build_rule refuse the rule, not fall back to a
// default kind.
std::optional<model::CfRuleKind> rule_kind(std::string_view type) {
  using K = model::CfRuleKind;
  struct Row {
    std::string_view name;
    K kind;
  };
  static constexpr Row ROWS[] = {
      {"cellIs", K::CellIs},           {"expression", K::Expression},     {"containsText", K::ContainsText},
      {"notContainsText", K::NotContainsText}, {"beginsWith", K::BeginsWith}, {"endsWith", K::EndsWith},
      {"blanks", K::Blanks},           {"noBlanks", K::NoBlanks},         {"errors", K::Errors},
      {"noErrors", K::NoErrors},       {"duplicate", K::Duplicate},       {"unique", K::Unique},
      {"top10", K::Top10},             {"aboveAverage", K::AboveAverage}, {"timePeriod", K::TimePeriod},
      {"colorScale", K::ColorScale},   {"dataBar", K::DataBar},           {"iconSet", K::IconSet},
  };
  for (const Row& row : ROWS) {
    if (row.name == type) return row.kind;
  }
  return std::nullopt;
}

// Accepts a short and a long spelling for the four ordering operators, such as "less" and
// "lessThan".
std::optional<model::CompareOp> rule_compare_op(std::string_view name) {
  using O = model::CompareOp;
  struct Row {
    std::string_view name;
    O op;
  };
  static constexpr Row ROWS[] = {
      {"greater", O::Greater},
      {"greaterThan", O::Greater},
      {"less", O::Less},
      {"lessThan", O::Less},
      {"greaterOrEqual", O::GreaterOrEqual},
      {"greaterThanOrEqual", O::GreaterOrEqual},
      {"lessOrEqual", O::LessOrEqual},
      {"lessThanOrEqual", O::LessOrEqual},
      {"equal", O::Equal},
      {"notEqual", O::NotEqual},
      {"between", O::Between},
      {"notBetween", O::NotBetween},
  };
  for (const Row& row : ROWS) {
    if (row.name == name) return row.op;
  }
  return std::nullopt;
}

// Takes off every leading equals sign, so "==A1" becomes "A1"; formulas in rules are stored
// without it.
std::string rule_strip_equals(std::string_view text) {
  while (!text.empty() && text.front() == '=') text.remove_prefix(1);
  return std::string(text);
}

// A missing text reads as empty, so a rule without its text or formula is still built.
std::string rule_text(const Json& rule, std::string_view key) {
  return std::string(get_str_param(rule, key).value_or(""));
}

// A non-negative JSON integer kept to its low 32 bits.
std::optional<std::uint32_t> rule_low_bits(const Json* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_number_unsigned()) return std::uint32_t(v->get<std::uint64_t>());
  // nlohmann/json keeps a signed integer put in by code as signed even when it is positive, so
  // that case is taken here; negatives and fractions give none.
  if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return std::uint32_t(v->get<std::int64_t>());
  return std::nullopt;
}

// Exactly two usable colours make a minimum to maximum scale; any other count makes three stops
// with the 50th percentile in the middle. The red, yellow and green defaults apply only when
// `colors` is missing or not an array.
model::CfColorScale rule_color_scale(const Json& rule) {
  std::vector<model::Color> colors;
  if (const Json* given = find_param(rule, "colors"); given != nullptr && given->is_array()) {
    for (const Json& element : *given) {
      // Colours that cannot be read are skipped, which changes the count: three entries with one
      // unreadable give a two-stop scale.
      if (std::optional<model::Color> c = parse_color_param(&element)) colors.push_back(*c);
    }
  } else {
    colors = {model::Color::from_rgb(0xF8696B), model::Color::from_rgb(0xFFEB84), model::Color::from_rgb(0x63BE7B)};
  }
  model::CfColorScale scale;
  if (colors.size() == 2) {
    scale.stops = {{model::CfMin{}, colors[0]}, {model::CfMax{}, colors[1]}};
    return scale;
  }
  // Brings the list to three: one colour is followed by two automatic ones, and a fourth colour is
  // dropped.
  colors.resize(3, model::Color::automatic());
  scale.stops = {{model::CfMin{}, colors[0]}, {model::CfPercentile{50}, colors[1]}, {model::CfMax{}, colors[2]}};
  return scale;
}

// Turns the JSON of one rule into a model rule in three steps: read the format, settle the kind,
// then fill in that kind's fields. The format is read for each kind, so a bad `style` refuses even
// a colour scale. An empty object gives a "greater" comparison with the default preset.
core::Result<model::CfRule, EngineError> build_rule(const Json& rule) {
  auto format = rule_format(rule);
  if (!format.ok()) return core::Err{format.error()};
  const model::RuleStyle style = model::make_rule_style(std::move(*format));
  model::CfRuleKind kind = model::CfRuleKind::CellIs;
  if (const std::optional<std::string_view> type = get_str_param(rule, "type")) {
    const std::optional<model::CfRuleKind> known = rule_kind(*type);
    if (!known) return core::Err{invalid_params(RULE_COMMAND, "unknown rule type `" + std::string(*type) + "`")};
    kind = *known;
  }
  model::CfRule out = model::make_cf_rule(kind);
  // Some kinds may carry no style, for which rule_style returns null; the format read above is
  // then left unused.
  if (model::RuleStyle* own = model::rule_style(out)) *own = style;
  switch (kind) {
    case model::CfRuleKind::CellIs: {
      // The std::get calls in this switch rely on make_cf_rule returning the alternative that
      // belongs to `kind`; a mismatch would throw std::bad_variant_access.
      auto& r = std::get<model::CfCellIs>(out);
      const std::string op_name(get_str_param(rule, "operator").value_or("greater"));
      const std::optional<model::CompareOp> op = rule_compare_op(op_name);
      if (!op) return core::Err{invalid_params(RULE_COMMAND, "unknown operator `" + op_name + "`")};
      r.op = *op;
      const Json* a = find_param(rule, "value");
      // A missing `value` is handled as empty text. The second operand is set only when `value2`
      // is there, whatever the operator.
      r.a = cf_operand_formula(a == nullptr ? std::string() : input_text_from_json(*a));
      if (const Json* b = find_param(rule, "value2")) r.b = cf_operand_formula(input_text_from_json(*b));
      break;
    }
    case model::CfRuleKind::Expression:
      std::get<model::CfExpression>(out).formula = rule_strip_equals(rule_text(rule, "formula"));
      break;
    case model::CfRuleKind::ContainsText: std::get<model::CfContainsText>(out).text = rule_text(rule, "text"); break;
    case model::CfRuleKind::NotContainsText: std::get<model::CfNotContainsText>(out).text = rule_text(rule, "text"); break;
    case model::CfRuleKind::BeginsWith: std::get<model::CfBeginsWith>(out).text = rule_text(rule, "text"); break;
    case model::CfRuleKind::EndsWith: std::get<model::CfEndsWith>(out).text = rule_text(rule, "text"); break;
    case model::CfRuleKind::Top10: {
      auto& r = std::get<model::CfTop10>(out);
      r.bottom = get_bool_param(rule, "bottom").value_or(false);
      r.percent = get_bool_param(rule, "percent").value_or(false);
      r.rank = rule_low_bits(find_param(rule, "rank")).value_or(10);
      break;
    }
    case model::CfRuleKind::AboveAverage: {
      auto& r = std::get<model::CfAboveAverage>(out);
      // Only the side can be chosen; equality and the deviation count are fixed here.
      r.below = get_bool_param(rule, "below").value_or(false);
      r.equal = false;
      r.std_dev = 0;
      break;
    }
    case model::CfRuleKind::TimePeriod:
      std::get<model::CfTimePeriod>(out).period = std::string(get_str_param(rule, "period").value_or("today"));
      break;
    // Colour scales, data bars and icon sets are built separately and replace the whole rule from
    // make_cf_rule, so nothing set on it earlier remains.
    case model::CfRuleKind::ColorScale: out = rule_color_scale(rule); break;
    case model::CfRuleKind::DataBar: {
      model::CfDataBar bar;
      // Without a usable threshold object, the bar runs from the lowest to the highest value.
      bar.min = read_cf_threshold_param(find_param(rule, "min"), model::CfMin{});
      bar.max = read_cf_threshold_param(find_param(rule, "max"), model::CfMax{});
      bar.color = parse_color_param(find_param(rule, "color")).value_or(model::Color::from_rgb(model::DEFAULT_DATA_BAR_RGB));
      bar.gradient = get_bool_param(rule, "gradient").value_or(true);
      bar.show_value = true;
      out = bar;
      break;
    }
    case model::CfRuleKind::IconSet: {
      model::CfIconSet icons;
      icons.set = std::string(get_str_param(rule, "set").value_or("3TrafficLights1"));
      icons.reverse = get_bool_param(rule, "reverse").value_or(false);
      icons.thresholds.clear();
      icons.show_value = true;
      out = icons;
      break;
    }
    // Blanks, errors, duplicates and their opposites need no fields beyond the style, so they stay
    // as make_cf_rule made them.
    default: break;
  }
  return out;
}

// Every range that meets one of `cut` is dropped whole.
void drop_overlapping_ranges(std::vector<core::RangeRef>& ranges, const std::vector<core::RangeRef>& cut) {
  std::erase_if(ranges, [&](const core::RangeRef& r) {
    return std::any_of(cut.begin(), cut.end(), [&](const core::RangeRef& c) { return r.overlaps(c); });
  });
}

}  // namespace

// Numbers and texts that start with '=' become formulas without the sign; other text becomes a
// quoted formula string with its inner quotes doubled. So =A1 turns into A1, and say "hi" turns
// into "say ""hi""". White space is trimmed only for the number test, not in the result.
std::string cf_operand_formula(std::string_view text) {
  const std::string_view trimmed = core::trim_white_space(text);
  if (core::parse_number_input(trimmed, false) || (!text.empty() && text.front() == '=')) {
    return rule_strip_equals(text);
  }
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// The fallback is used only when there is no object at all. Inside an object, a missing or unknown
// `type` means a plain number, and a `value` that is not a number counts as 0, so a percent of
// "50" given as text becomes 0 percent.
model::CfValueKind read_cf_threshold_param(const Json* value, model::CfValueKind fallback) {
  if (value == nullptr || !value->is_object()) return fallback;
  const Json* v = find_param(*value, "value");
  const double number = v != nullptr && v->is_number() ? v->get<double>() : 0;
  const std::optional<std::string_view> type = get_str_param(*value, "type");
  if (type == "min") return model::CfMin{};
  if (type == "max") return model::CfMax{};
  if (type == "percent") return model::CfPercent{number};
  if (type == "percentile") return model::CfPercentile{number};
  // Here `value` has to be text; a number gives an empty formula.
  if (type == "formula") return model::CfFormula{v != nullptr && v->is_string() ? v->get<std::string>() : std::string()};
  return model::CfNumber{number};
}

// Runs inside a transaction the caller has opened. The `rules` it returns is the count with the
// new rule included, unlike the listing home_manage_rules returns under the same name.
CommandResult add_cond_format_transaction(EditTransaction& tx, std::size_t sheet_index,
                                          std::vector<core::RangeRef> ranges, model::CfRule rule) {
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  model::CondFormatList& rules = (*s)->cond_formats;
  model::CondFormat entry;
  entry.ranges = std::move(ranges);
  entry.rule = std::move(rule);
  entry.stop_if_true = false;
  rules.push_front_first(std::move(entry));
  Json result = Json::object();
  result["rules"] = rules.size();
  return result;
}

// Applies delete, moveUp and moveDown in that order, each index counted from zero in the list the
// step before left. With rules A, B, C, delete 0 and moveUp 1 first leave B, C and then give C, B.
// An index out of range, or a move past either end, changes nothing and is no error.
CommandResult manage_cond_formats_transaction(EditTransaction& tx, std::size_t sheet_index, const Json& params) {
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  model::CondFormatList& rules = (*s)->cond_formats;
  auto index = [&](std::string_view key) -> std::optional<std::uint64_t> {
    const Json* v = find_param(params, key);
    if (v == nullptr) return std::nullopt;
    // The cap keeps *i + 1 below from wrapping: the largest 64-bit value would become 0 there and
    // pass the size test. The capped value lies beyond the end of any list of ordinary size.
    if (v->is_number_unsigned()) return std::min<std::uint64_t>(v->get<std::uint64_t>(), UINT32_MAX);
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return v->get<std::uint64_t>();
    return std::nullopt;
  };
  if (const auto i = index("delete"); i && *i < rules.size()) rules.erase(rules.begin() + std::ptrdiff_t(*i));
  if (const auto i = index("moveUp"); i && *i != 0 && *i < rules.size()) rules.swap_places(*i - 1, *i);
  if (const auto i = index("moveDown"); i && *i + 1 < rules.size()) rules.swap_places(*i, *i + 1);
  // Runs after the delete and the moves, so priorities are 1 to n in list order whichever of them
  // took effect. A priority that already fits is not written again.
  for (std::size_t p = 0; p < rules.size(); ++p) {
    if (rules.priority(p) != std::uint32_t(p + 1)) rules.set_priority(p, std::uint32_t(p + 1));
  }
  return Json(nullptr);
}

// Ranges and sheet are resolved first, so a bad target is refused even when the call would only
// open the dialog. Without `rule` the dialog is queued and nothing is edited; with it, the rule is
// fully built before the transaction starts.
CommandResult home_conditional_format(Engine& engine, const Json& params) {
  auto ranges = resolve_ranges_arg(engine, params);
  if (!ranges.ok()) return core::Err{ranges.error()};
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const Json* given = find_param(params, "rule");
  if (given == nullptr) {
    UiEffect effect;
    effect.kind = UiEffect::Kind::OpenDialog;
    effect.name = "newFormattingRule";
    effect.args = Json::object();
    engine.ui_effects.push_back(std::move(effect));
    return Json(nullptr);
  }
  // A `rule` that is not an object is built as an empty one, so it gets all the defaults.
  auto rule = build_rule(given->is_object() ? *given : Json::object());
  if (!rule.ok()) return core::Err{rule.error()};
  const std::size_t sheet = *sheet_index;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    // Moves the ranges and the rule out of the enclosing function, so this callback can deliver
    // them only once.
    return add_cond_format_transaction(tx, sheet, std::move(*ranges), std::move(*rule));
  });
}

// `sheet` has two uses here: true clears the rules of the whole sheet, false clears only those on
// the ranges, and a value that is not a boolean is left for resolve_sheet_arg to choose the sheet.
CommandResult home_clear_rules(Engine& engine, const Json& params) {
  const Json* sheet_given = find_param(params, "sheet");
  const bool whole_sheet = sheet_given != nullptr && sheet_given->is_boolean() && sheet_given->get<bool>();
  Json without_flag = params;
  // The flag is taken out of a copy so that the resolvers don't meet a boolean where they look for
  // a sheet; the transaction still gets the parameters as sent.
  if (sheet_given != nullptr && sheet_given->is_boolean()) without_flag.erase("sheet");
  auto sheet_index = resolve_sheet_arg(engine, without_flag);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  // Also resolved when the whole sheet is cleared, so ranges that fail to resolve stop that form
  // too.
  auto ranges = resolve_ranges_arg(engine, without_flag);
  if (!ranges.ok()) return core::Err{ranges.error()};
  const std::size_t sheet = *sheet_index;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    if (sheet >= tx.workbook.sheets.size()) return core::Err{EngineError::message("no such sheet")};
    model::Sheet* s = model::sheet_mut(tx.workbook, sheet);
    if (whole_sheet) {
      s->cond_formats.clear();
    } else {
      // Each rule is first tested through read access, and mut(i) is called only for rules that
      // lose a range, so the others are not opened for writing.
      for (std::size_t i = 0; i < s->cond_formats.size(); ++i) {
        const std::vector<core::RangeRef>& kept = s->cond_formats[i].ranges;
        const bool meets = std::any_of(kept.begin(), kept.end(), [&](const core::RangeRef& r) {
          return std::any_of(ranges->begin(), ranges->end(), [&](const core::RangeRef& c) { return r.overlaps(c); });
        });
        if (meets) drop_overlapping_ranges(s->cond_formats.mut(i).ranges, *ranges);
      }
      // Done after the loop so that indexes stay steady during it. Clearing A1 leaves a rule on
      // A1:A5 and C1:C5 with C1:C5, while a rule on A1:A5 alone has no range left and goes here.
      drop_empty_cond_formats(*s);
    }
    return Json(nullptr);
  });
}

// The mere presence of `delete`, `moveUp` or `moveDown`, even with an unusable value, starts an
// edit; otherwise the rules are only listed. The listing is in list order, so a rule's position in
// it is the index those three take.
CommandResult home_manage_rules(Engine& engine, const Json& params) {
  auto sheet_index = resolve_sheet_arg(engine, params);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const bool acts = params.is_object() && (params.contains("delete") || params.contains("moveUp") || params.contains("moveDown"));
  const std::size_t sheet = *sheet_index;
  if (acts) {
    return run_edit_transaction(engine, params,
                                [&](const Json& p, EditTransaction& tx) { return manage_cond_formats_transaction(tx, sheet, p); });
  }
  const model::Workbook& wb = *engine.active_book()->model;
  Json out = Json::object();
  // A sheet index past the end gives an empty list, not an error.
  out["rules"] = sheet < wb.sheets.size() ? cf_entries_to_json(wb.sheets[sheet]->cond_formats) : Json::array();
  return out;
}

}  // namespace quorvel::engine::insert
