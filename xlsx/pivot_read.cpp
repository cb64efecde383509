// Pivot parts read: the workbook's cache list, each cache definition once (two tables sharing it
// read it once, and an unusable one is reported once), and each table definition over its cache's
// fields.

#include "xlsx/pivot_read.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/cell_ref.hpp"
#include "core/coerce.hpp"
#include "core/dates.hpp"
#include "core/text.hpp"
#include "formula/printer.hpp"
#include "model/pivot.hpp"
#include "xlsx/pivot_parts.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/write_parts.hpp"

namespace quorvel::xlsx {

namespace pivot_read {

// Strips the absolute marks so that core::parse_a1 sees plain references: "$A$1:$C$9" becomes
// "A1:C9". Both the cache's source range and the table's location pass through here.
std::string remove_dollars(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c != '$') out.push_back(c);
  }
  return out;
}

// `unset` is the answer when xml_attr_bool gives no value, so each caller states the default of
// its own attribute.
bool attr_true(const XmlElement& e, std::string_view name, bool unset) { return xml_attr_bool(e, name).value_or(unset); }

// A null parent gives an empty list, so callers can pass the result of xml_child straight in. The
// pointers refer into the parent's own children, so the tree must outlive the list.
std::vector<const XmlElement*> children_named(const XmlElement* parent, std::string_view name) {
  std::vector<const XmlElement*> out;
  if (parent == nullptr) return out;
  for (const XmlElement& c : parent->children) {
    if (c.name == name) out.push_back(&c);
  }
  return out;
}

// Turns one cache definition part into a source text and a field list. None means that no table
// can be built on it. A read error is only a warning here, unlike for the table definition itself,
// where read_pivots returns the error. `sheet_name` fills in for a source range that names no
// sheet.
std::optional<LoadedPivotCache> load_cache(XlsxReadContext& context, const std::string& part, std::string_view sheet_name) {
  auto read = warn_missing_part(context, part);
  if (!read) {
    push_warning(context.warnings, "skipped " + part + ": " + file_error_text(read.error()));
    return std::nullopt;
  }
  // No error and yet no tree: the cache is given up without a further warning from this function.
  if (!*read) return std::nullopt;
  const XmlElement& root = **read;
  if (root.name != "pivotCacheDefinition") {
    push_warning(context.warnings, part + " is not a pivot cache definition; its PivotTable was kept as plain cells");
    return std::nullopt;
  }
  const XmlElement* source = xml_child(root, "cacheSource");
  // Only a type that is present and differs from "worksheet" is refused; a cacheSource without a
  // type goes on to the worksheetSource test below.
  if (source != nullptr) {
    if (const auto type = xml_attr(*source, "type"); type && *type != "worksheet") {
      push_warning(context.warnings,
                   "PivotTables with a " + std::string(*type) + " data source are not supported; kept as plain cells");
      return std::nullopt;
    }
  }
  const XmlElement* sheet_source = source == nullptr ? nullptr : xml_child(*source, "worksheetSource");
  if (sheet_source == nullptr) {
    push_warning(context.warnings, "a PivotTable's cache has no worksheet source; kept as plain cells");
    return std::nullopt;
  }
  LoadedPivotCache cache;
  const std::string_view name = core::trim_white_space(xml_attr(*sheet_source, "name").value_or(""));
  // A name takes precedence: it becomes the source as it stands, and the `ref`, `sheet` and `id`
  // attributes are not looked at. Without one, the source is put together from the sheet name and
  // the range, and the range has to parse.
  if (!name.empty()) {
    cache.source = std::string(name);
  } else {
    if (xml_attr(*sheet_source, "id")) {
      push_warning(context.warnings,
                   "a PivotTable's source is in another workbook; its source reference may not resolve");
    }
    const auto range = core::parse_a1(remove_dollars(xml_attr(*sheet_source, "ref").value_or("")));
    if (!range) {
      push_warning(context.warnings, "a PivotTable's source reference is missing or invalid; kept as plain cells");
      return std::nullopt;
    }
    std::string sheet(xml_attr(*sheet_source, "sheet").value_or(""));
    if (sheet.empty()) sheet = std::string(sheet_name);
    cache.source = formula::quote_sheet_name(sheet) + "!" + absolute_range_text(*range);
  }
  const auto fields = children_named(xml_child(root, "cacheFields"), "cacheField");
  if (fields.empty()) {
    push_warning(context.warnings, "a PivotTable's cache has no fields; kept as plain cells");
    return std::nullopt;
  }
  // Fields keep their position in the file, because table definitions refer to them by index.
  // Those past the limit are dropped from the end, so the indexes of the kept ones do not shift,
  // and a reference to a dropped one fails the range checks of the users.
  for (std::size_t k = 0; k < fields.size() && k < PIVOT_READ_FIELD_LIMIT; ++k) {
    const XmlElement& f = *fields[k];
    LoadedCacheField field;
    field.name = std::string(xml_attr(f, "name").value_or(""));
    if (const XmlElement* shared = xml_child(f, "sharedItems")) {
      // Every child adds one text, whatever its element name, so that position k in the list stays
      // item k of the file. Skipping an odd element would shift each later item reference.
      for (const XmlElement& item : shared->children) field.shared_items.push_back(pivot_item_text(item, context.date1904));
    }
    if (const XmlElement* group = xml_child(f, "fieldGroup")) {
      LoadedCacheField::Group g;
      g.base = xml_attr_u32(*group, "base");
      const XmlElement* range = xml_child(*group, "rangePr");
      // A group without rangePr, or without groupBy, leaves `by` empty and so ends as unsupported.
      // The group is still stored, since its base and its items are needed even when its kind is
      // not.
      const std::string_view by = range == nullptr ? "" : xml_attr(*range, "groupBy").value_or("");
      g.supported = true;
      if (by == "years") {
        g.kind = model::DateGroup::Years;
      } else if (by == "quarters") {
        g.kind = model::DateGroup::Quarters;
      } else if (by == "months") {
        g.kind = model::DateGroup::Months;
      } else if (by == "days") {
        g.kind = model::DateGroup::Days;
      } else {
        g.supported = false;
      }
      if (const XmlElement* items = xml_child(*group, "groupItems")) {
        for (const XmlElement& item : items->children) g.group_items.push_back(pivot_item_text(item, context.date1904));
      }
      field.group = std::move(g);
    }
    // False marks a field without a source column of its own; resolve_pivot_field then looks for
    // the column through the group's base.
    field.database_field = xml_attr_bool(f, "databaseField").value_or(true);
    if (const auto formula = xml_attr(f, "formula")) field.formula = std::string(*formula);
    cache.fields.push_back(std::move(field));
  }
  return cache;
}

// The list that an item's `x` counts into: the group's items when there are some, else the shared
// items. The reference points into the field, so the cache must stay alive while it is used.
const std::vector<std::string>& item_texts(const LoadedCacheField& field) {
  if (field.group && !field.group->group_items.empty()) return field.group->group_items;
  return field.shared_items;
}

struct ResolvedField {
  std::string name;
  model::DateGroup group = model::DateGroup::None;
};

// Maps a cache field index to the source column and date grouping that the model uses. With field
// 0 named "Date" and field 4 a years group that is no database field and has base 0, index 4 gives
// "Date" with Years. None means the reference is to be dropped. A successful call also tells the
// caller that the index is within cache.fields.
std::optional<ResolvedField> resolve_pivot_field(XlsxReadContext& context, const LoadedPivotCache& cache,
                                                 std::int64_t index) {
  if (index < 0 || std::uint64_t(index) >= cache.fields.size()) return std::nullopt;
  const LoadedCacheField& field = cache.fields[std::size_t(index)];
  // Calculated fields are refused for the page, row and column lists, which come through here.
  // Data fields do not: read_definition takes their name directly from the cache field.
  if (field.formula) {
    push_warning(context.warnings, "calculated PivotTable fields are not supported");
    return std::nullopt;
  }
  model::DateGroup grouping = model::DateGroup::None;
  if (field.group) {
    // An unsupported kind does not lose the field: it goes on with grouping None and still
    // resolves to a column below.
    if (field.group->supported) {
      grouping = field.group->kind;
    } else {
      push_warning(context.warnings,
                   "PivotTable grouping of \"" + field.name + "\" is not supported; the field is ungrouped");
    }
    if (field.database_field) return ResolvedField{field.name, grouping};
    // The base comes from the file, so it is checked before it is used as an index; a group field
    // with no usable base cannot be tied to a column.
    if (field.group->base && *field.group->base < cache.fields.size()) {
      return ResolvedField{cache.fields[*field.group->base].name, grouping};
    }
    return std::nullopt;
  }
  if (field.database_field) return ResolvedField{field.name, model::DateGroup::None};
  push_warning(context.warnings, "PivotTable field \"" + field.name + "\" (grouped items) is not supported");
  return std::nullopt;
}

// The texts of the field's items that are not hidden and name an item, in order.
std::vector<std::string> visible_items(const XmlElement* pivot_field, const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const XmlElement* item : children_named(pivot_field == nullptr ? nullptr : xml_child(*pivot_field, "items"), "item")) {
    // Entries without an `x`, such as the subtotal entry at the end of an item list, name no item
    // and are passed over, as are numbers beyond the texts.
    if (attr_true(*item, "h", false)) continue;
    const auto x = xml_attr_u32(*item, "x");
    if (x && *x < texts.size()) out.push_back(texts[*x]);
  }
  return out;
}

// Asked separately from visible_items because an empty visible list is ambiguous: it can mean that
// everything is hidden or that the field lists no items. Only a field with a hidden item gets a
// filter.
bool has_hidden_item(const XmlElement* pivot_field) {
  for (const XmlElement* item : children_named(pivot_field == nullptr ? nullptr : xml_child(*pivot_field, "items"), "item")) {
    if (attr_true(*item, "h", false)) return true;
  }
  return false;
}

// A missing attribute means Sum and gives no warning. The match is exact and case-sensitive, and
// an unknown word also falls back to Sum, but with a warning.
model::PivotFunc function_of(XlsxReadContext& context, std::optional<std::string_view> subtotal) {
  if (!subtotal) return model::PivotFunc::Sum;
  static constexpr std::pair<std::string_view, model::PivotFunc> TABLE[] = {
      {"sum", model::PivotFunc::Sum},         {"count", model::PivotFunc::Count},
      {"average", model::PivotFunc::Average}, {"max", model::PivotFunc::Max},
      {"min", model::PivotFunc::Min},         {"product", model::PivotFunc::Product},
      {"countNums", model::PivotFunc::CountNumbers}, {"stdDev", model::PivotFunc::StdDev},
      {"stdDevp", model::PivotFunc::StdDevP}, {"var", model::PivotFunc::Var},
      {"varp", model::PivotFunc::VarP},
  };
  for (const auto& [text, func] : TABLE) {
    if (text == *subtotal) return func;
  }
  push_warning(context.warnings, "PivotTable function " + std::string(*subtotal) + " is not supported; using Sum");
  return model::PivotFunc::Sum;
}

// The extension list is asked first, as it can hold modes that `showDataAs` has no word for. The
// first extension that carries pivotShowAs decides alone: if its mode is unsupported the result is
// Normal, without a look at `showDataAs`.
model::ShowAs show_as_of(XlsxReadContext& context, const XmlElement& data_field) {
  if (const XmlElement* ext_list = xml_child(data_field, "extLst")) {
    for (const XmlElement& ext : ext_list->children) {
      if (ext.name != "ext") continue;
      const XmlElement* x14 = xml_child(ext, "dataField");
      if (x14 == nullptr) continue;
      const auto value = xml_attr(*x14, "pivotShowAs");
      if (!value) continue;
      if (*value == "rankDescending") return model::ShowAs::Rank;
      push_warning(context.warnings, "PivotTable show-values-as " + std::string(*value) + " is not supported");
      return model::ShowAs::Normal;
    }
  }
  const auto value = xml_attr(data_field, "showDataAs");
  if (!value || *value == "normal") return model::ShowAs::Normal;
  if (*value == "percentOfTotal") return model::ShowAs::PercentOfGrandTotal;
  if (*value == "percentOfCol") return model::ShowAs::PercentOfColumnTotal;
  if (*value == "percentOfRow") return model::ShowAs::PercentOfRowTotal;
  if (*value == "runTotal") return model::ShowAs::RunningTotal;
  push_warning(context.warnings, "PivotTable show-values-as " + std::string(*value) + " is not supported");
  return model::ShowAs::Normal;
}

// Builds the model's table from the definition tree and its cache. None comes back only for a
// missing or invalid location. It uses index.next_id but does not advance it; read_pivots does
// that once the table is accepted.
std::optional<model::PivotTable> read_definition(XlsxReadContext& context, PivotCacheIndex& index,
                                                 const XmlElement& root, const LoadedPivotCache& cache) {
  model::PivotTable pivot = model::default_pivot_table();
  pivot.id = index.next_id;
  const std::string_view written = xml_attr(root, "name").value_or("");
  // The name is settled before anything can fail, because the warnings below quote it. A blank one
  // becomes, with id 7, "PivotTable7"; any other is kept with its spaces.
  pivot.name = core::trim_white_space(written).empty() ? "PivotTable" + std::to_string(pivot.id) : std::string(written);
  pivot.source = cache.source;

  const XmlElement* location = xml_child(root, "location");
  const auto place = location == nullptr ? std::nullopt
                                         : core::parse_a1(remove_dollars(xml_attr(*location, "ref").value_or("")));
  if (!place) {
    push_warning(context.warnings, "PivotTable \"" + pivot.name + "\" has no valid location; kept as plain cells");
    return std::nullopt;
  }

  const std::vector<const XmlElement*> pivot_fields = children_named(xml_child(root, "pivotFields"), "pivotField");
  // The numbers are signed because -2 is a legal entry here, standing for the place of the values
  // rather than for a field.
  const auto x_list = [](const XmlElement* parent) {
    std::vector<std::int64_t> xs;
    if (parent == nullptr) return xs;
    for (const XmlElement& c : parent->children) {
      if (const auto x = xml_attr_i64(c, "x")) xs.push_back(*x);
    }
    return xs;
  };
  const std::vector<std::int64_t> row_xs = x_list(xml_child(root, "rowFields"));
  const std::vector<std::int64_t> col_xs = x_list(xml_child(root, "colFields"));
  const std::vector<const XmlElement*> page_fields = children_named(xml_child(root, "pageFields"), "pageField");
  // Null for an index outside the pivotFields list, which may be shorter than the cache's field
  // list. Users of the result must allow for that.
  const auto field_at = [&](std::int64_t x) -> const XmlElement* {
    return x >= 0 && std::uint64_t(x) < pivot_fields.size() ? pivot_fields[std::size_t(x)] : nullptr;
  };

  // Layout and subtotals from the first axis field, else from the root.
  std::optional<std::int64_t> first_axis;
  // The file keeps layout per field, the model once per table, so one field has to speak for all:
  // the first real one on the rows, else on the columns. Row entries -2, 3 make field 3 the one;
  // the negative entry is passed over.
  for (const std::int64_t x : row_xs) {
    if (x >= 0 && !first_axis) first_axis = x;
  }
  for (const std::int64_t x : col_xs) {
    if (x >= 0 && !first_axis) first_axis = x;
  }
  // `compact` is tested before `outline`, so it wins when both are on. The defaults differ: an
  // absent `outline` counts as true on a field but as false on the root. Without an axis field,
  // the subtotal settings stay as default_pivot_table gave them.
  if (const XmlElement* f = first_axis ? field_at(*first_axis) : nullptr) {
    pivot.layout = attr_true(*f, "compact", true)   ? model::PivotLayout::Compact
                   : attr_true(*f, "outline", true) ? model::PivotLayout::Outline
                                                    : model::PivotLayout::Tabular;
    pivot.subtotals = attr_true(*f, "defaultSubtotal", true);
    pivot.subtotals_top = attr_true(*f, "subtotalTop", true);
  } else {
    pivot.layout = attr_true(root, "compact", true)    ? model::PivotLayout::Compact
                   : attr_true(root, "outline", false) ? model::PivotLayout::Outline
                                                       : model::PivotLayout::Tabular;
  }
  // The names cross: the model's rows flag is read from colGrandTotals and its cols flag from
  // rowGrandTotals. Both count as on when absent.
  pivot.grand_totals_rows = attr_true(root, "colGrandTotals", true);
  pivot.grand_totals_cols = attr_true(root, "rowGrandTotals", true);
  pivot.show_headers = attr_true(root, "showHeaders", true);
  const XmlElement* style = xml_child(root, "pivotTableStyleInfo");
  pivot.style = std::string(style == nullptr ? "" : xml_attr(*style, "name").value_or(""));

  const XmlElement* filters = xml_child(root, "filters");
  // These features only cause a warning; the rest of the table is read as usual.
  if (xml_child(root, "calculatedItems") != nullptr || (filters != nullptr && xml_child(*filters, "filter") != nullptr)) {
    push_warning(context.warnings,
                 "PivotTable \"" + pivot.name + "\": calculated items and label/value filters are not supported");
  }

  // What each pivotField's items say, worked out once per field however often the lists name it.
  struct ItemSummary {
    bool hidden = false;
    std::vector<std::string> visible;
    std::vector<std::string> collapsed;
  };
  std::unordered_map<std::int64_t, ItemSummary> summaries;
  // `x` must already have passed resolve_pivot_field, as cache.fields is indexed here without a
  // check. The returned reference stays good while further summaries are added, since an
  // unordered_map does not move its elements when it grows.
  const auto summary_of = [&](std::int64_t x) -> const ItemSummary& {
    auto [at, fresh] = summaries.try_emplace(x);
    if (!fresh) return at->second;
    const XmlElement* pf = field_at(x);
    const std::vector<std::string>& texts = item_texts(cache.fields[std::size_t(x)]);
    at->second.hidden = has_hidden_item(pf);
    if (at->second.hidden) at->second.visible = visible_items(pf, texts);
    for (const XmlElement* item : children_named(pf == nullptr ? nullptr : xml_child(*pf, "items"), "item")) {
      const auto sd = xml_attr_bool(*item, "sd");
      const auto ix = xml_attr_u32(*item, "x");
      // Only an explicit false `sd` counts as collapsed; an item without the attribute is taken as
      // expanded.
      if (sd && !*sd && ix && *ix < texts.size()) at->second.collapsed.push_back(texts[*ix]);
    }
    return at->second;
  };

  std::vector<model::PivotFilter> page_filters;
  for (const XmlElement* page : page_fields) {
    const auto fld = xml_attr_i64(*page, "fld");
    if (!fld || *fld < 0) continue;
    const auto resolved = resolve_pivot_field(context, cache, *fld);
    if (!resolved) continue;
    model::PivotFilter filter;
    filter.source_col = resolved->name;
    const std::vector<std::string>& texts = item_texts(cache.fields[std::size_t(*fld)]);
    // An `item` attribute settles the matter even when its number is out of range: no selection is
    // set then, and the hidden flags are not consulted. Without the attribute, a field with hidden
    // items selects its visible ones, which may be an empty list, and a field with none hidden is
    // left without a selection.
    if (const auto item = xml_attr_u32(*page, "item")) {
      if (*item < texts.size()) filter.selected = std::vector<std::string>{texts[*item]};
    } else if (const ItemSummary& items = summary_of(*fld); items.hidden) {
      filter.selected = items.visible;
    }
    page_filters.push_back(std::move(filter));
  }

  std::vector<model::PivotFilter> axis_filters;
  std::unordered_set<std::string> axis_filter_names;  // lower-cased
  std::unordered_set<std::int64_t> placed;            // cache fields already on an axis
  std::optional<std::size_t> values_at_rows;
  bool values_in_columns = false;
  // Reads one axis list into `out`. The captured sets are shared by both calls, so a field or a
  // filter column met on the rows is already known when the columns are read.
  const auto read_axis_fields = [&](const std::vector<std::int64_t>& xs, std::vector<model::PivotField>& out,
                                    bool rows) {
    for (const std::int64_t x : xs) {
      if (x == -2) {
        if (rows) {
          // The place is counted in fields kept so far, not in list entries, so an entry dropped
          // earlier does not shift it. Entries 0, -2, 1 give 1 when field 0 was kept. Only the
          // first -2 on the rows counts.
          if (!values_at_rows) values_at_rows = out.size();
        } else {
          values_in_columns = true;
        }
        continue;
      }
      // A field stands on the axes once; a list that names it again (only a damaged or hostile part
      // does) would copy its items once per mention.
      if (x < 0 || !placed.insert(x).second) continue;
      const auto resolved = resolve_pivot_field(context, cache, x);
      if (!resolved) continue;
      model::PivotField field;
      field.source_col = resolved->name;
      field.date_group = resolved->group;
      field.sort = model::PivotSort::None;
      if (const XmlElement* pf = field_at(x)) {
        const std::string_view sort = xml_attr(*pf, "sortType").value_or("");
        field.sort = sort == "ascending" ? model::PivotSort::Asc
                     : sort == "descending" ? model::PivotSort::Desc
                                            : model::PivotSort::None;
        const ItemSummary& items = summary_of(x);
        field.collapsed_items = items.collapsed;
        // Several axis fields can share a source column, such as years and months of one date. The
        // column, compared without regard to case, gets one axis filter, from the first of them
        // that has a hidden item.
        if (items.hidden && axis_filter_names.insert(core::fold_case(field.source_col)).second) {
          axis_filters.push_back(model::PivotFilter{field.source_col, items.visible});
        }
      }
      out.push_back(std::move(field));
    }
  };
  // Rows go first: a field named in both lists stays on the rows, and the place of the values
  // refers to the rows.
  read_axis_fields(row_xs, pivot.rows, true);
  read_axis_fields(col_xs, pivot.columns, false);

  // A -2 entry outranks the root attributes, and one on the rows outranks one in the columns. No
  // position means after all row fields: entries 0, 1, -2 give place 2 with two rows, so none is
  // stored, while 0, -2, 1 give place 1, which is kept.
  if (values_at_rows) {
    pivot.values_on_rows = true;
    pivot.values_position =
        *values_at_rows < pivot.rows.size() ? std::optional<std::uint64_t>(*values_at_rows) : std::nullopt;
  } else if (values_in_columns) {
    pivot.values_on_rows = false;
    pivot.values_position.reset();
  } else {
    pivot.values_on_rows = attr_true(root, "dataOnRows", false);
    pivot.values_position.reset();
    if (pivot.values_on_rows) {
      if (const auto p = xml_attr_u32(root, "dataPosition"); p && *p < pivot.rows.size()) pivot.values_position = *p;
    }
  }
  // Page filters come first, in file order, and those derived from hidden axis items follow.
  pivot.filters = std::move(page_filters);
  for (model::PivotFilter& f : axis_filters) pivot.filters.push_back(std::move(f));

  for (const XmlElement* data : children_named(xml_child(root, "dataFields"), "dataField")) {
    const auto fld = xml_attr_u32(*data, "fld");
    // A data field that points at no cache field is dropped, as it would have no source column.
    if (!fld || *fld >= cache.fields.size()) continue;
    model::PivotValue value;
    value.source_col = cache.fields[*fld].name;
    value.func = function_of(context, xml_attr(*data, "subtotal"));
    value.show_as = show_as_of(context, *data);
    // Id 0 leaves the format unset. Built-in ids are tried before the workbook's custom formats,
    // and an id found in neither leaves it unset too.
    if (const auto id = xml_attr_u32(*data, "numFmtId"); id && *id != 0) {
      if (const auto builtin = builtin_number_format(*id)) {
        value.number_format = std::string(*builtin);
      } else if (const auto custom = context.number_formats.find(*id); custom != context.number_formats.end()) {
        value.number_format = custom->second;
      }
    }
    if (const auto name = xml_attr(*data, "name")) {
      value.name = std::string(*name);
    } else {
      // The function has to be known by now, because the default caption is made from it: Sum over
      // "Amount" gives "Sum of Amount".
      value.name = std::string(pivot_function_caption(value.func)) + " of " + value.source_col;
    }
    pivot.values.push_back(std::move(value));
  }

  std::unordered_set<std::string> calculated;  // lower-cased names
  // Calculated fields are taken from the cache, whether or not a data field uses them. Of names
  // that differ only in case the first stays. The model's formula starts with "=", so "Price*Qty"
  // becomes "=Price*Qty"; the empty() test has to come before front().
  for (const LoadedCacheField& field : cache.fields) {
    if (!field.formula || core::trim_white_space(field.name).empty()) continue;
    if (!calculated.insert(core::fold_case(field.name)).second) continue;
    std::string formula(core::trim_white_space(*field.formula));
    if (formula.empty() || formula.front() != '=') formula.insert(formula.begin(), '=');
    pivot.calculated_fields.push_back(model::PivotCalcField{field.name, std::move(formula)});
  }

  pivot.anchor = place->start;
  core::RangeRef last = *place;
  // The location leaves out the page fields, which stand above the table with an empty row
  // between. The range is stretched upwards to take them in: two page fields and start row 5 give
  // 5 - 3 = 2. A start row not greater than that distance becomes 0, as the unsigned row must not
  // wrap. The anchor stays at the location's own start.
  if (!page_fields.empty()) {
    const std::uint64_t up = page_fields.size() + 1;
    last.start.row = last.start.row > up ? std::uint32_t(last.start.row - up) : 0;
  }
  pivot.last_range = last;
  return pivot;
}

}  // namespace pivot_read

// Gives an item the text that filters and collapsed lists hold. Numbers and dates both go through
// number_to_text, so "1" and "1.0" yield the same text, and a date becomes the text of its serial
// under the workbook's date system. A value that does not parse keeps its written text, as do
// strings and any other element.
std::string pivot_item_text(const XmlElement& item, bool date1904) {
  const std::string_view v = xml_attr(item, "v").value_or("");
  if (item.name == "b") {
    const std::string_view t = core::trim_white_space(v);
    return t == "1" || t == "true" ? "TRUE" : "FALSE";
  }
  if (item.name == "d") {
    if (const auto serial = parse_iso_datetime(v, date1904)) return core::number_to_text(*serial);
    return std::string(v);
  }
  if (item.name == "m") return "(blank)";
  if (item.name == "n") {
    const auto x = core::read_decimal(core::trim_white_space(v));
    if (x && std::isfinite(*x)) return core::number_to_text(*x);
    return std::string(v);
  }
  return std::string(v);
}

// Ties each cacheId to the target of its workbook relationship. An entry without both attributes,
// or whose relationship is not found, is left out. A repeated cacheId takes the later entry, while
// among relationships with one id the first counts.
PivotCacheIndex read_pivot_cache_id(const XmlElement& workbook_root,
                                    const std::vector<Relationship>& workbook_relationships) {
  PivotCacheIndex index;
  const XmlElement* caches = xml_child(workbook_root, "pivotCaches");
  if (caches == nullptr) return index;
  for (const XmlElement& cache : caches->children) {
    if (cache.name != "pivotCache") continue;
    const auto id = xml_attr_u32(cache, "cacheId");
    const auto rel = xml_attr(cache, "id");
    if (!id || !rel) continue;
    for (const Relationship& r : workbook_relationships) {
      if (r.id == *rel) {
        index.caches_by_id[*id] = r.target;
        break;
      }
    }
  }
  return index;
}

// Reads the pivot tables of one sheet. Read failures of a definition or of relationships end the
// call with an error; content that cannot be used only skips that table. `index` carries loaded
// caches and the next id from call to call, so sheets must share one for ids to stay distinct and
// caches to be read once.
core::Result<std::vector<model::PivotTable>, FileError> read_pivots(XlsxReadContext& context, PivotCacheIndex& index,
                                                                    std::string_view sheet_part,
                                                                    std::string_view sheet_name,
                                                                    const std::vector<Relationship>& sheet_relationships,
                                                                    std::uint64_t counted) {
  using namespace pivot_read;
  std::vector<model::PivotTable> pivots;
  auto rels = reread_part_relationships(context.package, sheet_part, sheet_relationships, counted);
  if (!rels) return core::Err{std::move(rels.error())};
  // A definition part that several relationships name is parsed once: each later one counts its
  // bytes and its relationships' again, as reading them again would, and takes the same tree. The
  // pivot table read from it is kept too, for the later ones to take with their own id, when reading
  // it again could only give the notices it gave (they name the table by a name of its own, or it
  // gave none).
  struct ReadDefinition {
    std::shared_ptr<const XmlElement> root;
    std::uint64_t size = 0;
    std::vector<Relationship> own;
    std::uint64_t own_counted = 0;
    // Needed beside `made`, because a definition that gave no table is also a finished result.
    bool read = false;   // `made` holds what read_definition gave
    bool named = false;  // the definition names its table
    std::optional<model::PivotTable> made{};
  };
  std::unordered_map<std::string, ReadDefinition> definitions;
  for (const Relationship& rel : *rels) {
    if (rel.external || rel.rel_type != "pivotTable") continue;
    const auto known = definitions.find(rel.target);
    std::shared_ptr<const XmlElement> tree;
    const std::vector<Relationship>* own = nullptr;
    // When take_part_ahead refuses, the part goes the ordinary way through warn_missing_part, and
    // its entry is then replaced.
    if (known != definitions.end() && take_part_ahead(context.package, rel.target, PART_LIMIT, known->second.size)) {
      tree = known->second.root;
      // Called for its counting and its possible error; the list used afterwards is the one kept
      // from the first read.
      auto again = reread_part_relationships(context.package, rel.target, known->second.own, known->second.own_counted);
      if (!again) return core::Err{std::move(again.error())};
      own = &known->second.own;
    } else {
      const std::uint64_t read_before = context.package.bytes_read();
      auto read = warn_missing_part(context, rel.target);
      if (!read) return core::Err{std::move(read.error())};
      if (!*read) continue;
      // Taken before the part's relationships are read, so that it covers the bytes of the
      // definition alone.
      const std::uint64_t size = context.package.bytes_read() - read_before;
      tree = std::make_shared<const XmlElement>(std::move(**read));
      // Only a real definition is kept. For any other root `own` stays null, which is why the
      // root's name is tested again before the loop over `*own`.
      if (tree->name == "pivotTableDefinition") {
        std::uint64_t own_counted = 0;
        auto read_own = read_part_relationships(context.package, rel.target, own_counted);
        if (!read_own) return core::Err{std::move(read_own.error())};
        ReadDefinition& kept = definitions[rel.target];
        // Replacing the whole entry also clears `read`, so a result made from an earlier tree is
        // not used with the new one. `tree` shares ownership and keeps `root` valid.
        kept = ReadDefinition{tree, size, std::move(*read_own), own_counted};
        own = &kept.own;
      }
    }
    const XmlElement& root = *tree;
    if (root.name != "pivotTableDefinition") {
      push_warning(context.warnings, rel.target + " is not a PivotTable definition; skipped");
      continue;
    }
    std::optional<std::string> cache_part;
    for (const Relationship& r : *own) {
      if (!r.external && r.rel_type == "pivotCacheDefinition") {
        cache_part = r.target;
        break;
      }
    }
    // The definition's own relationship is preferred; the workbook's cacheId list is only the
    // fallback.
    if (!cache_part) {
      if (const auto id = xml_attr_u32(root, "cacheId")) {
        if (const auto found = index.caches_by_id.find(*id); found != index.caches_by_id.end()) cache_part = found->second;
      }
    }
    if (!cache_part) {
      push_warning(context.warnings, "PivotTable in " + rel.target + " has no cache; kept as plain cells");
      continue;
    }
    auto loaded = index.loaded.find(*cache_part);
    if (loaded == index.loaded.end()) {
      // A failed load is stored too, as none. Later tables on that cache then skip quietly, since
      // the warning was given on the first attempt.
      loaded = index.loaded.emplace(*cache_part, load_cache(context, *cache_part, sheet_name)).first;
    }
    if (!loaded->second) continue;
    ReadDefinition* memo = nullptr;
    // The entry is used only if it holds this very tree. The same tree and relationships lead to
    // the same cache, so a stored result fits here without comparing caches.
    if (const auto at = definitions.find(rel.target); at != definitions.end() && at->second.root == tree) memo = &at->second;
    std::optional<model::PivotTable> pivot;
    if (memo != nullptr && memo->read) {
      // A copy, so the stored table can serve further relationships. Its id has to be new, and so
      // does a name that was derived from the id.
      pivot = memo->made;
      if (pivot) {
        pivot->id = index.next_id;
        if (!memo->named) pivot->name = "PivotTable" + std::to_string(pivot->id);
      }
    } else {
      const std::size_t notices = context.warnings.size();
      pivot = read_definition(context, index, root, *loaded->second);
      const bool named = !core::trim_white_space(xml_attr(root, "name").value_or("")).empty();
      // An unchanged count shows that nothing was reported only while the list was below its
      // maximum; at the limit it would prove nothing. An unnamed table with warnings is read again
      // each time, because its warnings may quote the name made from its id.
      const bool quiet = context.warnings.size() == notices && notices < ImportWarnings::max_entries;
      if (memo != nullptr && (named || quiet)) {
        memo->read = true;
        memo->named = named;
        memo->made = pivot;
      }
    }
    if (pivot) {
      pivots.push_back(std::move(*pivot));
      // Ids are used up only by tables that are returned. At the largest value the counter stays
      // put instead of wrapping to 0.
      if (index.next_id < UINT32_MAX) ++index.next_id;
    }
  }
  return pivots;
}

}  // namespace quorvel::xlsx
