// Autofilter criteria, pivot value fields and the variant names of chart, shape, table-totals and
// line-dash enumerations, read from the workbook's JSON text.

#include <string>

#include "model/autofilter.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/json_records.hpp"
#include "model/pivot.hpp"
#include "model/table.hpp"

namespace quorvel::model {

namespace {

// The pair is positional: operator text first, operand second. Both are read straight into `out`,
// so a failure at the operand can leave the operator already stored; the callers here pass parts
// of local objects that are dropped on failure.
bool read_condition_json(JsonReader& r, FilterCondition& out) {
  return read_pair(r, [&] { return r.read_string(out.op); }, [&] { return r.read_string(out.operand); });
}

// Takes a variant name already read and turns its position in the names table into the enumerator
// by a cast. This holds only while the enumerators count up from 0 in the order of the table. An
// unknown name is reported with the list of names, and `out` keeps its value.
template <class E>
bool match_variant(JsonReader& r, std::string_view name, E& out) {
  const auto i = index_of_name(variant_names<E>(), name);
  if (!i) return r.fail_unknown_variant(name, variant_names<E>());
  out = static_cast<E>(*i);
  return true;
}

}  // namespace

// The position of the variant name picks the case that reads the content. Everything is gathered
// in `result` and reaches `out` only after the whole criterion was read, so a failure leaves `out`
// as it was.
bool read_filter_criterion_json(JsonReader& r, FilterCriterion& out) {
  // Runs parallel to the variant names and to the cases below: positions 3, 4 and 5 read a bare
  // value, the others a record with named fields. A new alternative needs its entry here, in the
  // names table and in the switch, all at the same position.
  static constexpr std::string_view KINDS[] = {"struct variant",  "struct variant",  "struct variant",
                                               "newtype variant", "newtype variant", "newtype variant",
                                               "struct variant"};
  std::size_t kind = 0;
  FilterCriterion result;
  // The `field` callback gets a position in `fields`, so the order of each FIELDS table and the
  // numbers its callback tests must change together.
  auto record = [&](std::string_view type, std::span<const FieldSpec> fields, auto&& field) {
    return read_record(r, type, fields, field, "struct variant");
  };
  if (!read_content_enum(r, variant_names<FilterCriterion>(), KINDS, kind, [&](std::size_t i) {
        switch (i) {
          case 0: {
            static constexpr FieldSpec FIELDS[] = {{"values"}, {"blanks"}};
            FilterValues v;
            if (!record("FilterCriterion::Values", FIELDS, [&](std::size_t k) {
                  if (k == 1) return r.read_bool(v.blanks);
                  // Emptied first, so that reading the field again would replace the values
                  // instead of adding to them.
                  v.values.clear();
                  return read_list(r, [&] {
                    v.values.emplace_back();
                    return r.read_string(v.values.back());
                  });
                })) {
              return false;
            }
            result = std::move(v);
            return true;
          }
          case 1: {
            static constexpr FieldSpec FIELDS[] = {{"a"}, {"b", FieldKind::Optional}, {"and"}};
            FilterCustom c;
            if (!record("FilterCriterion::Custom", FIELDS, [&](std::size_t k) {
                  switch (k) {
                    case 0: return read_condition_json(r, c.a);
                    case 1: {
                      if (r.take_null()) {
                        c.b.reset();
                        return true;
                      }
                      // A false from take_null does not by itself mean that a value follows, as
                      // the reader may have failed; that is ruled out before the pair is read.
                      if (r.failed()) return false;
                      // Read aside, so that `c.b` is set only once both halves of the condition
                      // are there.
                      FilterCondition b;
                      if (!read_condition_json(r, b)) return false;
                      c.b = std::move(b);
                      return true;
                    }
                    // Position 2, the field `and`; the member has a trailing underscore because
                    // `and` is an operator token in C++.
                    default: return r.read_bool(c.and_);
                  }
                })) {
              return false;
            }
            result = std::move(c);
            return true;
          }
          case 2: {
            static constexpr FieldSpec FIELDS[] = {{"bottom"}, {"percent"}, {"count"}};
            FilterTop10 t;
            if (!record("FilterCriterion::Top10", FIELDS, [&](std::size_t k) {
                  switch (k) {
                    case 0: return r.read_bool(t.bottom);
                    case 1: return r.read_bool(t.percent);
                    default: return r.read_u32(t.count);
                  }
                })) {
              return false;
            }
            result = t;
            return true;
          }
          case 3: {
            FilterAboveAverage a;
            if (!r.read_bool(a.above)) return false;
            result = a;
            return true;
          }
          case 4:
          // Both colour filters have the same content, so only the position tells them apart: 4
          // gives a fill colour, 5 a font colour.
          case 5: {
            Color c;
            if (!read_color_json(r, c)) return false;
            if (i == 4) {
              result = FilterFillColor{c};
            } else {
              result = FilterFontColor{c};
            }
            return true;
          }
          default: {
            static constexpr FieldSpec FIELDS[] = {{"set"}, {"id", FieldKind::Optional}};
            FilterIcon icon;
            if (!record("FilterCriterion::Icon", FIELDS, [&](std::size_t k) {
                  if (k == 0) return r.read_string(icon.set);
                  if (r.take_null()) {
                    icon.id.reset();
                    return true;
                  }
                  if (r.failed()) return false;
                  std::uint32_t id = 0;
                  if (!r.read_u32(id)) return false;
                  // An id of 0 is stored as a present value, distinct from the empty id that null
                  // gives.
                  icon.id = id;
                  return true;
                })) {
              return false;
            }
            result = std::move(icon);
            return true;
          }
        }
      })) {
    return false;
  }
  out = std::move(result);
  return true;
}

bool read_pivot_func_json(JsonReader& r, PivotFunc& out) { return read_enum(r, variant_names<PivotFunc>(), out); }
bool read_show_as_json(JsonReader& r, ShowAs& out) { return read_enum(r, variant_names<ShowAs>(), out); }

bool read_pivot_value_json(JsonReader& r, PivotValue& out) {
  using K = FieldKind;
  // The callback switches on positions in this table: `func` is 1, and `number_format`, at 4,
  // falls to the default case. A field added after it would be read as a number format unless it
  // gets a case of its own.
  static constexpr FieldSpec FIELDS[] = {
      {"source_col", K::Default}, {"func", K::Default}, {"name", K::Default}, {"show_as", K::Default},
      {"number_format", K::Default}};
  PivotValue v;
  if (!read_record(r, "PivotValue", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return r.read_string(v.source_col);
          case 1: return read_pivot_func_json(r, v.func);
          case 2: return r.read_string(v.name);
          case 3: return read_show_as_json(r, v.show_as);
          default: {
            if (r.take_null()) {
              v.number_format.reset();
              return true;
            }
            if (r.failed()) return false;
            std::string code;
            if (!r.read_string(code)) return false;
            // An empty text is kept as a present format; only null clears it.
            v.number_format = std::move(code);
            return true;
          }
        }
      })) {
    return false;
  }
  out = std::move(v);
  return true;
}

// The list read replaces the contents of `out`, so an empty one empties it; if any element fails,
// `out` keeps its old values.
bool read_pivot_value_list_json(JsonReader& r, std::vector<PivotValue>& out) {
  std::vector<PivotValue> list;
  if (!read_list(r, [&] {
        list.emplace_back();
        return read_pivot_value_json(r, list.back());
      })) {
    return false;
  }
  out = std::move(list);
  return true;
}

// match_variant is local to this file, so each enumeration matched from elsewhere gets a plain
// function such as this one, with the template argument deduced from `out`.
bool match_chart_kind_variant(JsonReader& r, std::string_view name, ChartKind& out) {
  return match_variant(r, name, out);
}
bool match_shape_kind_variant(JsonReader& r, std::string_view name, ShapeKind& out) {
  return match_variant(r, name, out);
}
bool match_totals_function_variant(JsonReader& r, std::string_view name, TotalsFunction& out) {
  return match_variant(r, name, out);
}
bool match_line_dash_variant(JsonReader& r, std::string_view name, LineDash& out) {
  return match_variant(r, name, out);
}

}  // namespace quorvel::model
