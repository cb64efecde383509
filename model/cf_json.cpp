// Conditional formats and data validations in the workbook's JSON text.

#include <cmath>
#include <string>
#include <type_traits>

#include "model/json_record_helpers.hpp"
#include "model/json_records.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

namespace {

// Reads and writes conditional-format rules, their thresholds and data validations as JSON text. A
// rule is a variant: its name in the JSON gives an index, the index picks the C++ type, and a
// table of field names for that type drives both the reader and the writer. Positions tie these
// together, so the variant's order, its names, each field table and the case numbers must change
// in step. Readers return false on failure; the two list readers and the rule and threshold
// readers build a local value first and store it only on success.
template <class E>
void cf_write_enum(JsonWriter& w, E value) {
  w.string(name_of(value));
}

// True for every CfStyleRule<K>, whatever the kind, so all rules made from that template share one
// table and one reader branch.
template <class T>
inline constexpr bool is_style_rule = false;
template <CfRuleKind K>
inline constexpr bool is_style_rule<CfStyleRule<K>> = true;
template <class T>
inline constexpr bool is_text_rule = false;
template <CfRuleKind K>
inline constexpr bool is_text_rule<CfTextRule<K>> = true;

// An entry's position is its meaning: read_rule_field switches on it and write_rule_fields passes
// it to key(). Here 0 is op, 1 is a, 2 is b and 3 is style. Moving an entry without changing both
// functions would read or write a value under the wrong name.
constexpr FieldSpec CELL_IS_FIELDS[] = {{"op"}, {"a"}, {"b", FieldKind::Optional}, {"style"}};
constexpr FieldSpec EXPRESSION_FIELDS[] = {{"formula"}, {"style"}};
constexpr FieldSpec TEXT_FIELDS[] = {{"text"}, {"style"}};
constexpr FieldSpec STYLE_FIELDS[] = {{"style"}};
constexpr FieldSpec TOP10_FIELDS[] = {{"bottom"}, {"percent"}, {"rank"}, {"style"}};
constexpr FieldSpec ABOVE_AVERAGE_FIELDS[] = {{"below"}, {"equal"}, {"std_dev"}, {"style"}};
constexpr FieldSpec TIME_PERIOD_FIELDS[] = {{"period"}, {"style"}};
constexpr FieldSpec COLOR_SCALE_FIELDS[] = {{"stops"}};
constexpr FieldSpec DATA_BAR_FIELDS[] = {{"min"}, {"max"}, {"color"}, {"gradient"}, {"show_value"}};
constexpr FieldSpec ICON_SET_FIELDS[] = {{"set"}, {"thresholds"}, {"reverse"}, {"show_value"}};

// Picks the field table at compile time. The last else takes any type not named above it, so a new
// rule type needs its own branch here or it gets the icon set's fields.
template <class T>
constexpr std::span<const FieldSpec> rule_fields() {
  if constexpr (std::is_same_v<T, CfCellIs>) return CELL_IS_FIELDS;
  else if constexpr (std::is_same_v<T, CfExpression>) return EXPRESSION_FIELDS;
  else if constexpr (is_text_rule<T>) return TEXT_FIELDS;
  else if constexpr (is_style_rule<T>) return STYLE_FIELDS;
  else if constexpr (std::is_same_v<T, CfTop10>) return TOP10_FIELDS;
  else if constexpr (std::is_same_v<T, CfAboveAverage>) return ABOVE_AVERAGE_FIELDS;
  else if constexpr (std::is_same_v<T, CfTimePeriod>) return TIME_PERIOD_FIELDS;
  else if constexpr (std::is_same_v<T, CfColorScale>) return COLOR_SCALE_FIELDS;
  else if constexpr (std::is_same_v<T, CfDataBar>) return DATA_BAR_FIELDS;
  else return ICON_SET_FIELDS;
}

// Appends to `out` and does not empty it, so the caller clears the list first.
bool read_cf_value_kind_list_json(JsonReader& r, std::vector<CfValueKind>& out) {
  return read_list(r, [&] {
    // The element is added first and filled in place; when reading it fails, the unfinished
    // element stays at the end of the list.
    out.emplace_back();
    return read_cf_value_kind_json(r, out.back());
  });
}

// Reads field `i` of a rule of type T.
template <class T>
bool read_rule_field(JsonReader& r, T& rule, std::size_t i) {
  // Only the branch for T is compiled, so each one can name members the other rule types lack. In
  // the switches, default stands for the last field of the table.
  if constexpr (std::is_same_v<T, CfCellIs>) {
    switch (i) {
      case 0: return read_compare_op_json(r, rule.op);
      case 1: return r.read_string(rule.a);
      case 2: return json_detail::read_optional_string(r, rule.b);
      default: return read_boxed_style_json(r, rule.style);
    }
  } else if constexpr (std::is_same_v<T, CfExpression>) {
    return i == 0 ? r.read_string(rule.formula) : read_boxed_style_json(r, rule.style);
  } else if constexpr (is_text_rule<T>) {
    return i == 0 ? r.read_string(rule.text) : read_boxed_style_json(r, rule.style);
  } else if constexpr (is_style_rule<T>) {
    // The table has a single entry, so `i` needs no test.
    return read_boxed_style_json(r, rule.style);
  } else if constexpr (std::is_same_v<T, CfTop10>) {
    switch (i) {
      case 0: return r.read_bool(rule.bottom);
      case 1: return r.read_bool(rule.percent);
      case 2: return r.read_u32(rule.rank);
      default: return read_boxed_style_json(r, rule.style);
    }
  } else if constexpr (std::is_same_v<T, CfAboveAverage>) {
    switch (i) {
      case 0: return r.read_bool(rule.below);
      case 1: return r.read_bool(rule.equal);
      case 2: return r.read_u8(rule.std_dev);
      default: return read_boxed_style_json(r, rule.style);
    }
  } else if constexpr (std::is_same_v<T, CfTimePeriod>) {
    return i == 0 ? r.read_string(rule.period) : read_boxed_style_json(r, rule.style);
  } else if constexpr (std::is_same_v<T, CfColorScale>) {
    // The callback below only appends, so stops already in the rule must go first.
    rule.stops.clear();
    return read_list(r, [&] {
      rule.stops.emplace_back();
      // The reference stays valid because nothing is added to `stops` until this pair has been
      // read.
      CfStop& stop = rule.stops.back();
      // A stop is a pair whose order matters: the threshold, then the colour, as write_rule_fields
      // writes it.
      return read_pair(r, [&] { return read_cf_value_kind_json(r, stop.value); },
                       [&] { return read_color_json(r, stop.color); });
    });
  } else if constexpr (std::is_same_v<T, CfDataBar>) {
    switch (i) {
      case 0: return read_cf_value_kind_json(r, rule.min);
      case 1: return read_cf_value_kind_json(r, rule.max);
      case 2: return read_color_json(r, rule.color);
      case 3: return r.read_bool(rule.gradient);
      default: return r.read_bool(rule.show_value);
    }
  } else {
    // Handles the icon set, the type left over here just as in rule_fields.
    switch (i) {
      case 0: return r.read_string(rule.set);
      case 1: rule.thresholds.clear(); return read_cf_value_kind_list_json(r, rule.thresholds);
      case 2: return r.read_bool(rule.reverse);
      default: return r.read_bool(rule.show_value);
    }
  }
}

// Turns the run-time index into a compile-time type by trying I = 0, 1, 2 and so on. For kind 2
// the calls with I = 0 and I = 1 pass it on, and the one with I = 2 reads a rule of the variant's
// third type.
template <std::size_t I = 0>
bool read_rule_of_kind(JsonReader& r, std::size_t kind, CfRule& out) {
  if constexpr (I < std::variant_size_v<CfRule>) {
    if (kind != I) return read_rule_of_kind<I + 1>(r, kind, out);
    using T = std::variant_alternative_t<I, CfRule>;
    // Fields go into a fresh rule, so a failure halfway leaves `out` as it was.
    T rule{};
    const std::string type = "CfRule::" + std::string(VariantNames<CfRule>::names[I]);
    if (!read_record(
            r, type, rule_fields<T>(), [&](std::size_t i) { return read_rule_field(r, rule, i); },
            "struct variant")) {
      return false;
    }
    out = std::move(rule);
    return true;
  } else {
    // Reached when `kind` is no index of the variant. This branch also ends the recursion, as
    // asking for an alternative past the last one would not compile.
    return false;
  }
}

// An absent string becomes null, so the caller's key always has a value after it.
void cf_write_optional_string(JsonWriter& w, const std::optional<std::string>& s) {
  if (s) {
    w.string(*s);
  } else {
    w.null();
  }
}

// Writes the members of an object that write_cf_rule_json has already opened and will close. Keys
// follow the order of the field table, with the style last.
template <class T>
void write_rule_fields(JsonWriter& w, const T& rule) {
  const auto fields = rule_fields<T>();
  // Takes the key from the table the reader uses, so the two cannot differ in spelling.
  auto key = [&](std::size_t i) { w.key(fields[i].name); };
  if constexpr (std::is_same_v<T, CfCellIs>) {
    // This call writes the "op" key itself, so there is no key(0) before it.
    write_compare_op_field_json(w, rule.op);
    key(1);
    w.string(rule.a);
    key(2);
    cf_write_optional_string(w, rule.b);
  } else if constexpr (std::is_same_v<T, CfExpression>) {
    key(0);
    w.string(rule.formula);
  } else if constexpr (is_text_rule<T>) {
    key(0);
    w.string(rule.text);
  } else if constexpr (std::is_same_v<T, CfTop10>) {
    key(0);
    w.boolean(rule.bottom);
    key(1);
    w.boolean(rule.percent);
    key(2);
    w.u64(rule.rank);
  } else if constexpr (std::is_same_v<T, CfAboveAverage>) {
    key(0);
    w.boolean(rule.below);
    key(1);
    w.boolean(rule.equal);
    key(2);
    w.u64(rule.std_dev);
  } else if constexpr (std::is_same_v<T, CfTimePeriod>) {
    key(0);
    w.string(rule.period);
  } else if constexpr (std::is_same_v<T, CfColorScale>) {
    key(0);
    w.begin_array();
    for (const CfStop& stop : rule.stops) {
      w.begin_array();
      write_cf_value_kind_json(w, stop.value);
      write_color_json(w, stop.color);
      w.end_array();
    }
    w.end_array();
  } else if constexpr (std::is_same_v<T, CfDataBar>) {
    key(0);
    write_cf_value_kind_json(w, rule.min);
    key(1);
    write_cf_value_kind_json(w, rule.max);
    key(2);
    write_color_json(w, rule.color);
    key(3);
    w.boolean(rule.gradient);
    key(4);
    w.boolean(rule.show_value);
  } else if constexpr (std::is_same_v<T, CfIconSet>) {
    key(0);
    w.string(rule.set);
    key(1);
    w.begin_array();
    for (const CfValueKind& k : rule.thresholds) write_cf_value_kind_json(w, k);
    w.end_array();
    key(2);
    w.boolean(rule.reverse);
    key(3);
    w.boolean(rule.show_value);
  }
  // Asks the type whether it has a style member. Rules made of nothing but a style match no branch
  // above and get their one field here; types without the member skip it.
  if constexpr (requires { rule.style; }) {
    w.key("style");
    // A rule with no style of its own is written with the default one, so "style" is present for
    // every type that has the member.
    write_style_json(w, rule.style ? *rule.style : *default_rule_style());
  }
}

}  // namespace

// ---- Threshold kinds ----

bool read_cf_value_kind_json(JsonReader& r, CfValueKind& out) {
  // One entry for each threshold kind, in the same order as the variant's names; the last four are
  // the kinds that hold a value.
  static constexpr std::string_view KINDS[] = {"", "", "newtype variant", "newtype variant", "newtype variant",
                                               "newtype variant"};
  // The content is kept in locals and the variant is built once reading has succeeded, so `out` is
  // unchanged on failure.
  double number = 0;
  std::string formula;
  std::size_t kind = 0;
  if (!read_content_enum(r, variant_names<CfValueKind>(), KINDS, kind, [&](std::size_t i) {
        // Index 5 is the formula and takes a string; the other kinds with content take a number.
        return i == 5 ? r.read_string(formula) : r.read_f64(number);
      })) {
    return false;
  }
  // The cases follow the order of CfValueKind. For {"Percent": 50} the index is 3 and `number` is
  // 50, which gives CfPercent{50}.
  switch (kind) {
    case 0: out = CfMin{}; break;
    case 1: out = CfMax{}; break;
    case 2: out = CfNumber{number}; break;
    case 3: out = CfPercent{number}; break;
    case 4: out = CfPercentile{number}; break;
    default: out = CfFormula{std::move(formula)}; break;
  }
  return true;
}

// Min and Max are written as bare strings and the others as an object with one member, so
// CfNumber{5} gives the key "Number" with the value 5. The names are spelled out here and must
// equal those the reader looks up in variant_names.
void write_cf_value_kind_json(JsonWriter& w, const CfValueKind& kind) {
  // A threshold that is not finite is written as 0.0: the reader takes no null.
  auto number = [&](std::string_view name, double x) {
    w.begin_object();
    w.key(name);
    w.f64(std::isfinite(x) ? x : 0.0);
    w.end_object();
  };
  switch (kind.index()) {
    case 0: w.string("Min"); return;
    case 1: w.string("Max"); return;
    case 2: number("Number", std::get<CfNumber>(kind).value); return;
    case 3: number("Percent", std::get<CfPercent>(kind).value); return;
    case 4: number("Percentile", std::get<CfPercentile>(kind).value); return;
    default:
      w.begin_object();
      w.key("Formula");
      w.string(std::get<CfFormula>(kind).text);
      w.end_object();
      return;
  }
}

// ---- Rules and conditional formats ----

bool read_cf_rule_json(JsonReader& r, CfRule& out) {
  // Built from the size of the variant, so it grows with it; every rule kind is an object of named
  // fields.
  static constexpr auto KINDS = [] {
    std::array<std::string_view, std::variant_size_v<CfRule>> k{};
    for (auto& s : k) s = "struct variant";
    return k;
  }();
  std::size_t kind = 0;
  // The callback stores the finished rule in `out`, so `kind` is not needed afterwards.
  return read_content_enum(r, variant_names<CfRule>(), KINDS, kind,
                           [&](std::size_t i) { return read_rule_of_kind(r, i, out); });
}

// Writes two nested objects: the outer one has the kind's name as its only key, the inner one
// holds the fields of the type that std::visit finds.
void write_cf_rule_json(JsonWriter& w, const CfRule& rule) {
  w.begin_object();
  w.key(name_of(rule));
  w.begin_object();
  std::visit([&](const auto& r) { write_rule_fields(w, r); }, rule);
  w.end_object();
  w.end_object();
}

// Reads straight into `out`, so a failure can leave it partly filled.
bool read_cond_format_json(JsonReader& r, CondFormat& out) {
  static constexpr FieldSpec FIELDS[] = {{"ranges"}, {"rule"}, {"priority"}, {"stop_if_true"}};
  return read_record(r, "CondFormat", FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: out.ranges.clear(); return read_range_ref_list_json(r, out.ranges);
      case 1: return read_cf_rule_json(r, out.rule);
      case 2: return r.read_u32(out.priority);
      default: return r.read_bool(out.stop_if_true);
    }
  });
}

// Replaces `out` as a whole on success. On failure the half-read entries are dropped with the
// local list and `out` keeps its contents.
bool read_cond_format_list_json(JsonReader& r, std::vector<CondFormat>& out) {
  std::vector<CondFormat> list;
  if (!read_list(r, [&] {
        list.emplace_back();
        return read_cond_format_json(r, list.back());
      })) {
    return false;
  }
  out = std::move(list);
  return true;
}

void write_cond_format_list_json(JsonWriter& w, std::string_view key, const CondFormatList& list) {
  w.key(key);
  w.begin_array();
  // Loops by index because the priority is asked of the list by position.
  for (std::size_t i = 0; i < list.size(); ++i) {
    const CondFormat& cf = list[i];
    w.begin_object();
    w.key("ranges");
    write_range_ref_list_json(w, cf.ranges);
    w.key("rule");
    write_cf_rule_json(w, cf.rule);
    w.key("priority");
    // The number comes from the list for position i, not from cf.priority.
    w.u64(list.priority(i));
    w.key("stop_if_true");
    w.boolean(cf.stop_if_true);
    w.end_object();
  }
  w.end_array();
}

// ---- Data validation ----

bool read_validation_kind_json(JsonReader& r, ValidationKind& out) {
  return read_enum(r, variant_names<ValidationKind>(), out);
}
bool read_compare_op_json(JsonReader& r, CompareOp& out) { return read_enum(r, variant_names<CompareOp>(), out); }
bool read_error_style_json(JsonReader& r, ErrorStyle& out) { return read_enum(r, variant_names<ErrorStyle>(), out); }

// Shared by cell rules and validations, so both write the operator under the same key. It writes
// key and value together; callers add no key.
void write_compare_op_field_json(JsonWriter& w, CompareOp op) {
  w.key("op");
  cf_write_enum(w, op);
}

namespace {
// Positions 0 to 13 are the case numbers in read_validation_json, with show_error, the last, as
// its default. An entry put in the middle shifts every case after it.
constexpr FieldSpec VALIDATION_FIELDS[] = {
    {"ranges"},      {"kind"},          {"op"},         {"f1"},           {"f2", FieldKind::Optional},
    {"allow_blank"}, {"in_cell_dropdown"}, {"input_title"}, {"input_message"}, {"show_input"},
    {"error_title"}, {"error_message"}, {"error_style"}, {"show_error"}};
}  // namespace

// Fills `out` field by field, so after a failure it may hold a mix of old and new values;
// read_validation_list_json avoids this by reading into its own list.
bool read_validation_json(JsonReader& r, Validation& out) {
  return read_record(r, "Validation", VALIDATION_FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0: out.ranges.clear(); return read_range_ref_list_json(r, out.ranges);
      case 1: return read_validation_kind_json(r, out.kind);
      case 2: return read_compare_op_json(r, out.op);
      case 3: return r.read_string(out.f1);
      case 4: return json_detail::read_optional_string(r, out.f2);
      case 5: return r.read_bool(out.allow_blank);
      case 6: return r.read_bool(out.in_cell_dropdown);
      case 7: return r.read_string(out.input_title);
      case 8: return r.read_string(out.input_message);
      case 9: return r.read_bool(out.show_input);
      case 10: return r.read_string(out.error_title);
      case 11: return r.read_string(out.error_message);
      case 12: return read_error_style_json(r, out.error_style);
      default: return r.read_bool(out.show_error);
    }
  });
}

bool read_validation_list_json(JsonReader& r, std::vector<Validation>& out) {
  std::vector<Validation> list;
  if (!read_list(r, [&] {
        list.emplace_back();
        return read_validation_json(r, list.back());
      })) {
    return false;
  }
  out = std::move(list);
  return true;
}

// The keys are literals here, not taken from VALIDATION_FIELDS, so renaming a field means changing
// both places.
void write_validation_json(JsonWriter& w, const Validation& v) {
  w.begin_object();
  w.key("ranges");
  write_range_ref_list_json(w, v.ranges);
  w.key("kind");
  cf_write_enum(w, v.kind);
  write_compare_op_field_json(w, v.op);
  w.key("f1");
  w.string(v.f1);
  w.key("f2");
  // Without a second operand "f2" is written as null and not left out.
  cf_write_optional_string(w, v.f2);
  w.key("allow_blank");
  w.boolean(v.allow_blank);
  w.key("in_cell_dropdown");
  w.boolean(v.in_cell_dropdown);
  w.key("input_title");
  w.string(v.input_title);
  w.key("input_message");
  w.string(v.input_message);
  w.key("show_input");
  w.boolean(v.show_input);
  w.key("error_title");
  w.string(v.error_title);
  w.key("error_message");
  w.string(v.error_message);
  w.key("error_style");
  cf_write_enum(w, v.error_style);
  w.key("show_error");
  w.boolean(v.show_error);
  w.end_object();
}

// An empty list still writes its key, with an empty array.
void write_validation_list_json(JsonWriter& w, std::string_view key, const RunList<Validation>& list) {
  w.key(key);
  w.begin_array();
  for (const Validation& v : list) write_validation_json(w, v);
  w.end_array();
}

}  // namespace quorvel::model
