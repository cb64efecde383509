// Pivot cache parts of an .xlsx save: the source resolved to a range, cache fields from its header
// row with statistics and shared items, date grouping, calculated fields, the records part within
// its size limit, and the parts and relationships that tie cache N to pivot table N.

#include <algorithm>
#include <array>
#include <cstdio>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_set>

#include <unicode/uchar.h>

#include "core/cell_ref.hpp"
#include "core/coerce.hpp"
#include "core/dates.hpp"
#include "core/text.hpp"
#include "model/cell_store.hpp"
#include "model/sheet_access.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/pivot_parts.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace pivot_cache_write {

// Starts the two XML bodies assembled by hand below, the definition and the records; the
// relationship parts take their whole text from write_part_relationships instead.
constexpr std::string_view DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Cuts at 31 decoded characters, not bytes. Each decode_utf8 call moves pos past one whole
// character, so the cut cannot fall inside a multi-byte sequence. Shorter text comes back whole.
// The result is a view into the argument and lives only as long as it does.
std::string_view first_31(std::string_view text) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < 31 && pos < text.size(); ++n) core::decode_utf8(text, pos);
  return text.substr(0, pos);
}

// Builds the source element for a source that has no name to point at, as an A1 range plus a sheet
// name. The sheet name passes through first_31 before it is escaped, so a longer name is written
// shortened.
std::string by_reference(const core::RangeRef& range, std::string_view sheet) {
  std::string out = "<worksheetSource ref=\"";
  append_escaped_xml_attr(out, core::range_ref_to_a1(range));
  out += "\" sheet=\"";
  append_escaped_xml_attr(out, first_31(sheet));
  out += "\"/>";
  return out;
}

std::string by_name(std::string_view name) {
  std::string out = "<worksheetSource name=\"";
  append_escaped_xml_attr(out, name);
  out += "\"/>";
  return out;
}

// Decides whether a table can be written by its name. The first character must be a letter or
// underscore; later ones may also be digits or dots. Non-ASCII characters are judged by ICU. A
// false result makes resolve_pivot_source write the range instead.
bool is_plain_identifier(std::string_view name) {
  if (name.empty()) return false;
  std::size_t pos = 0;
  bool first = true;
  while (pos < name.size()) {
    const char32_t c = core::decode_utf8(name, pos);
    // Setting bit 0x20 folds ASCII capitals onto small letters, so one range test covers both
    // cases: 'Q' (0x51) becomes 'q' (0x71).
    const bool letter = c < 0x80 ? ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') : u_isUAlphabetic(UChar32(c));
    const bool digit = c < 0x80 ? (c >= '0' && c <= '9') : u_isdigit(UChar32(c));
    if (first ? !(letter || c == '_') : !(letter || digit || c == '.' || c == '_')) return false;
    first = false;
  }
  // A name such as AB12 passes every character test yet reads as a cell address, so it is refused
  // here.
  return !core::parse_cell_ref(name).has_value();
}

// The value a cache reads at a cell: the shown value, the first element of an array.
const core::Value& cell_value(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  // The static empty value gives blank cells and empty arrays something with a permanent address.
  // Callers can therefore hold the returned reference or pointer without a null check.
  static const core::Value empty;
  const core::Value* v = model::cell_or_spill_value(sheet, row, col);
  if (v == nullptr) return empty;
  if (!v->is_array()) return *v;
  const core::Array& array = v->as_array();
  return array.data.empty() ? empty : array.data.front();
}

// The values of one row's cells in the source's columns, a pointer each, read in one walk over the
// row's stored cells (or cell by cell when the sheet holds spilled values).
void read_source_row(const model::Sheet& sheet, std::uint32_t row, std::uint32_t first, std::uint32_t width,
                     std::vector<const core::Value*>& out) {
  // Fills out with width pointers, none of them null. Those for stored cells point into the sheet
  // itself, so they hold only while the sheet is unchanged and until the next call reuses the
  // vector.
  static const core::Value empty;
  out.assign(width, &empty);
  // Spilled values are not among the row's stored cells, so a sheet that has any must be read
  // through cell_value, which looks in both places. The walk further down would report those cells
  // as blank.
  if (!sheet.spill_values.empty()) {
    for (std::uint32_t k = 0; k < width; ++k) out[k] = &cell_value(sheet, row, first + k);
    return;
  }
  const model::Band* band = sheet.cells.bands().lookup(model::band_of_row(row));
  if (band == nullptr) return;
  const model::RowCells& cells = band->row(row);
  // Computed in 64 bits so that first + width cannot wrap for columns near the top of the 32-bit
  // range.
  const std::uint64_t end = std::uint64_t(first) + width;
  for (auto it = cells.lower_bound(first); it != cells.end() && it->first < end; ++it) {
    const core::Value& v = it->second.value;
    if (v.is_array()) {
      // Arrays are reduced to their first element exactly as in cell_value, so both ways of
      // reading a row give the same result.
      const core::Array& array = v.as_array();
      out[it->first - first] = array.data.empty() ? &empty : &array.data.front();
    } else {
      out[it->first - first] = &v;
    }
  }
}

std::string value_text(const core::Value& v) {
  if (v.is_number()) return core::number_to_text(v.as_number());
  if (v.is_text()) return v.as_text();
  if (v.is_bool()) return v.as_bool() ? "TRUE" : "FALSE";
  if (v.is_error()) return std::string(core::error_literal(v.as_error()));
  return std::string();
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) core::decode_utf8(text, pos);
  return n;
}

// Folds one cell into its field's running statistics. These later decide whether the field may be
// grouped by date, whether it needs shared items, and which attributes its sharedItems element
// carries.
void update_stats(FieldStats& s, const core::Value& v) {
  if (v.is_number()) {
    const double x = v.as_number();
    s.has_number = true;
    // A NaN held as minimum or maximum is replaced by the next number, while a NaN arriving later
    // loses the std::min and std::max comparisons. The sequence NaN, 3, NaN therefore ends with
    // both at 3; only a column whose numbers are all NaN keeps NaN.
    if (!s.has_min_max || std::isnan(s.min)) s.min = x;
    if (!s.has_min_max || std::isnan(s.max)) s.max = x;
    s.has_min_max = true;
    s.min = std::min(s.min, x);
    s.max = std::max(s.max, x);
    // NaN is tested separately so that it counts as a non-integer and containsInteger is not
    // claimed for the field.
    if (std::isnan(x) || x - std::trunc(x) != 0) s.has_non_integer = true;
  } else if (v.is_text()) {
    s.has_text = true;
    // Text never has more characters than bytes, so the cheap size test spares most cells the
    // decoding. The flag itself depends on characters: 200 two-byte letters make 400 bytes but do
    // not set it.
    if (v.as_text().size() > 255 && char_count(v.as_text()) > 255) s.has_long_text = true;
  } else if (v.is_bool()) {
    s.has_bool = true;
  } else if (v.is_error()) {
    s.has_error = true;
  } else {
    s.has_blank = true;
  }
}

bool converts_to_date(bool date1904, double serial) { return core::serial_to_datetime(date1904, serial).has_value(); }

// Gives month/day/year without leading zeros, such as 1/5/2024. A serial that is no valid date
// falls back to its plain number text, so the boundary items of a group still have a label.
std::string date_text(bool date1904, double serial) {
  if (const auto d = core::serial_to_datetime(date1904, serial)) {
    return std::to_string(d->month) + "/" + std::to_string(d->day) + "/" + std::to_string(d->year);
  }
  return core::number_to_text(serial);
}

constexpr std::array<std::string_view, 12> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// February has 29 days because day groups carry no year: the list must have a place for 29
// February whichever years the data covers.
constexpr std::array<int, 12> MONTH_DAYS = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Lists a group's items in order, framed by one item for values before start and one for values
// from end on. Months give 14 items, quarters 6 and days 368. Apart from the two outer labels,
// only the year list depends on the data.
std::vector<std::string> group_items(bool date1904, model::DateGroup kind, double start, double end) {
  std::vector<std::string> items;
  items.push_back("<" + date_text(date1904, start));
  switch (kind) {
    case model::DateGroup::Years: {
      const auto first_date = core::serial_to_datetime(date1904, start);
      const std::int64_t first = first_date ? first_date->year : 1900;
      // The end is exclusive, one day past the last date, so the last year is read from the day
      // before it. With data from 45292 to 45657 in the 1900 system, end is 45658 (1 January
      // 2025), and the items are "<1/1/2024", "2024" and ">1/1/2025".
      const auto last_date = core::serial_to_datetime(date1904, end - 1);
      std::int64_t last = last_date ? last_date->year : first;
      // Bounds the list to 10,001 years however far apart the two dates lie.
      last = std::min(last, first + 10'000);
      for (std::int64_t y = first; y <= last; ++y) items.push_back(std::to_string(y));
      break;
    }
    case model::DateGroup::Quarters:
      for (int q = 1; q <= 4; ++q) items.push_back("Qtr" + std::to_string(q));
      break;
    case model::DateGroup::Months:
      for (const std::string_view m : MONTHS) items.emplace_back(m);
      break;
    case model::DateGroup::Days:
      for (std::size_t m = 0; m < 12; ++m) {
        for (int d = 1; d <= MONTH_DAYS[m]; ++d) items.push_back(std::to_string(d) + "-" + std::string(MONTHS[m]));
      }
      break;
    case model::DateGroup::None:
      break;
  }
  items.push_back(">" + date_text(date1904, end));
  return items;
}

std::string_view group_by_text(model::DateGroup kind) {
  switch (kind) {
    case model::DateGroup::Years: return "years";
    case model::DateGroup::Quarters: return "quarters";
    case model::DateGroup::Months: return "months";
    case model::DateGroup::Days: return "days";
    case model::DateGroup::None: break;
  }
  return "range";
}

std::string_view group_field_name(model::DateGroup kind) {
  switch (kind) {
    case model::DateGroup::Years: return "Years";
    case model::DateGroup::Quarters: return "Quarters";
    case model::DateGroup::Months: return "Months";
    case model::DateGroup::Days: return "Days";
    case model::DateGroup::None: break;
  }
  return "";
}

// Ranks the groupings from finest to coarsest. apply_date_grouping sorts by it, so the finest
// lands on the source column's own field and the coarser ones follow as its parents.
int fineness(model::DateGroup kind) {
  switch (kind) {
    case model::DateGroup::Days: return 0;
    case model::DateGroup::Months: return 1;
    case model::DateGroup::Quarters: return 2;
    case model::DateGroup::Years: return 3;
    case model::DateGroup::None: break;
  }
  return 4;
}

// The lower-cased names of the cache fields: every field's, and the first database field of each.
struct FieldNames {
  std::unordered_map<std::string, std::uint32_t> database;
  std::unordered_set<std::string> all;

  void add(const CacheField& field, std::uint32_t index) {
    std::string folded = core::fold_case(field.name);
    // Only fields backed by a source column go into database, so an axis that asks for "Years" can
    // match a real column of that name but never a field added by date grouping. try_emplace keeps
    // the first field when names repeat.
    if (field.source_column) database.try_emplace(folded, index);
    all.insert(std::move(folded));
  }
  std::optional<std::uint32_t> database_field(const std::string& folded) const {
    const auto found = database.find(folded);
    if (found == database.end()) return std::nullopt;
    return found->second;
  }
  bool taken(const std::string& folded) const { return all.count(folded) != 0; }
};

// Works in two passes: it gathers the wanted groupings per source field from rows and columns,
// then attaches the finest to the field itself and appends one new field for each coarser one.
// Statistics must be complete beforehand. Appending can move the vector's storage, so fields are
// reached by index throughout.
void apply_date_grouping(std::vector<CacheField>& fields, FieldNames& names, const model::PivotTable& pivot,
                         bool date1904) {
  std::vector<std::pair<std::uint32_t, std::vector<model::DateGroup>>> requests;
  const auto ask = [&](const model::PivotField& axis) {
    if (axis.date_group == model::DateGroup::None) return;
    const auto index = names.database_field(core::fold_case(axis.source_col));
    if (!index) return;
    const FieldStats& s = fields[*index].stats;
    // Blanks are tolerated, but one text, boolean or error value anywhere in the column rules out
    // grouping. The axis then falls back to the ungrouped field in write_pivot_cache.
    if (!s.has_number || s.has_text || s.has_bool || s.has_error || !s.has_min_max) return;
    if (!converts_to_date(date1904, s.min) || !converts_to_date(date1904, s.max)) return;
    auto found = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return r.first == *index; });
    if (found == requests.end()) {
      requests.emplace_back(*index, std::vector<model::DateGroup>{});
      found = requests.end() - 1;
    }
    // Rows and columns may ask for the same grouping of the same field; it is recorded once, so no
    // duplicate field is appended.
    if (std::find(found->second.begin(), found->second.end(), axis.date_group) == found->second.end()) {
      found->second.push_back(axis.date_group);
    }
  };
  for (const model::PivotField& f : pivot.rows) ask(f);
  for (const model::PivotField& f : pivot.columns) ask(f);
  for (auto& [index, kinds] : requests) {
    std::sort(kinds.begin(), kinds.end(),
              [](model::DateGroup a, model::DateGroup b) { return fineness(a) < fineness(b); });
    // The range is widened to whole days: a minimum of 45292.75 starts at 45292, and a maximum of
    // 45657.5 ends at 45658, so times on the last day still fall inside.
    const double start = std::floor(fields[index].stats.min);
    const double end = std::floor(fields[index].stats.max) + 1;
    fields[index].group = FieldGroup{std::nullopt, group_items(date1904, kinds[0], start, end), index, start, end, kinds[0]};
    // Links the chain from fine to coarse. With five fields and column 2 grouped by months and
    // years, field 2 takes the months and gets parent 5, while the appended field 5 holds the
    // years. Both keep 2 as their base.
    std::uint32_t previous = index;
    for (std::size_t k = 1; k < kinds.size(); ++k) {
      CacheField extra;
      const std::string base(group_field_name(kinds[k]));
      std::string name = base;
      // Added fields must not clash with a column or with each other, ignoring case. If the data
      // already has a "years" column, the new field becomes "Years2".
      for (std::uint64_t n = 2; names.taken(core::fold_case(name)); ++n) name = base + std::to_string(n);
      extra.name = std::move(name);
      extra.group = FieldGroup{std::nullopt, group_items(date1904, kinds[k], start, end), index, start, end, kinds[k]};
      fields.push_back(std::move(extra));
      const std::uint32_t added = std::uint32_t(fields.size() - 1);
      names.add(fields.back(), added);
      fields[previous].group->parent = added;
      previous = added;
    }
  }
}

// Describes the content of a source column and, when needs_items is set, lists its distinct
// values. Without items the element still carries the type flags and the range of the numbers. The
// order of the listed items is what the index in each record refers to.
void append_shared_items(std::string& out, const CacheField& field, bool date1904) {
  const FieldStats& s = field.stats;
  out += "<sharedItems";
  // A grouped field passed the test for numbers and blanks only, and its records are written as
  // dates, so it is described as dates rather than numbers.
  if (field.group) {
    out += " containsSemiMixedTypes=\"0\" containsNonDate=\"0\" containsDate=\"1\" containsString=\"0\"";
    if (s.has_blank) out += " containsBlank=\"1\"";
    const auto min = pivot_date_time_text(date1904, s.min);
    const auto max = pivot_date_time_text(date1904, s.max);
    if (s.has_min_max && min && max) out += " minDate=\"" + *min + "\" maxDate=\"" + *max + "\"";
  } else {
    const bool other = s.has_text || s.has_bool || s.has_error;
    if (!other && !s.has_blank) out += " containsSemiMixedTypes=\"0\"";
    if (!other) out += " containsString=\"0\"";
    if (s.has_blank) out += " containsBlank=\"1\"";
    // Blanks do not make a field mixed; it takes numbers together with text, booleans or errors. A
    // column of 1, 2 and an empty cell gets containsBlank but not containsMixedTypes.
    if (s.has_number && other) out += " containsMixedTypes=\"1\"";
    if (s.has_number) out += " containsNumber=\"1\"";
    if (s.has_number && !s.has_non_integer) out += " containsInteger=\"1\"";
    if (s.has_number) {
      out += " minValue=\"" + format_xml_number(s.min) + "\" maxValue=\"" + format_xml_number(s.max) + "\"";
    }
    if (s.has_long_text) out += " longText=\"1\"";
  }
  if (!field.needs_items) {
    out += "/>";
    return;
  }
  out += " count=\"" + std::to_string(field.items.size()) + "\">";
  for (const core::Value& item : field.items) append_pivot_item(out, item);
  out += "</sharedItems>";
}

// Both par and base are positions in the cacheFields list. Fields may therefore be appended after
// grouping, but not reordered or removed.
void append_field_group(std::string& out, const FieldGroup& group, bool date1904) {
  out += "<fieldGroup";
  if (group.parent) out += " par=\"" + std::to_string(*group.parent) + "\"";
  out += " base=\"" + std::to_string(group.base) + "\"><rangePr groupBy=\"";
  out += group_by_text(group.kind);
  out += "\"";
  const auto start = pivot_date_time_text(date1904, group.start);
  const auto end = pivot_date_time_text(date1904, group.end);
  // Written as a pair or not at all, so a range with one unconvertible end does not leave half a
  // boundary behind.
  if (start && end) out += " startDate=\"" + *start + "\" endDate=\"" + *end + "\"";
  out += "/><groupItems count=\"" + std::to_string(group.items.size()) + "\">";
  for (const std::string& item : group.items) {
    out += "<s v=\"";
    append_escaped_xml_attr(out, item);
    out += "\"/>";
  }
  out += "</groupItems></fieldGroup>";
}

// A blank name is replaced by the pivot's position on its own sheet, counted from one: index 0
// reads "PivotTable1". It serves the warnings only.
std::string pivot_name_for_notice(const model::PivotTable& pivot, std::size_t index) {
  if (!core::trim_white_space(pivot.name).empty()) return pivot.name;
  return "PivotTable" + std::to_string(index + 1);
}

}  // namespace pivot_cache_write

std::size_t ItemKeyHash::operator()(const ItemKey& key) const {
  // Text hashes its folded characters and the other kinds hash bits. Mixing in the kind keeps, for
  // instance, the number and boolean keys apart where their bits agree.
  const std::size_t h = key.kind == core::ValueType::Text ? std::hash<std::string>{}(key.text)
                                                          : std::hash<std::uint64_t>{}(key.bits);
  return h * 31 + std::size_t(key.kind);
}

// Decides when two cells count as the same shared item. Text is compared without regard to case,
// so "East" and "EAST" share an item that keeps the spelling met first. The kind is part of the
// key, which keeps the number 1, the text "1" and TRUE apart.
ItemKey item_key(const core::Value& value) {
  ItemKey key;
  if (value.is_number()) {
    key.kind = core::ValueType::Number;
    // Negative zero equals zero but has different bits, so both are turned into 0.0 before the bit
    // pattern becomes the key.
    const double x = value.as_number() == 0 ? 0.0 : value.as_number();
    key.bits = std::bit_cast<std::uint64_t>(x);
  } else if (value.is_text()) {
    key.kind = core::ValueType::Text;
    key.text = core::fold_case(value.as_text());
  } else if (value.is_bool()) {
    key.kind = core::ValueType::Bool;
    key.bits = value.as_bool() ? 1 : 0;
  } else if (value.is_error()) {
    key.kind = core::ValueType::Error;
    key.text = std::string(core::error_literal(value.as_error()));
  }
  return key;
}

// Writes a value out in full, for shared items and for record cells that have no shared index.
// Whatever is not a number, text, boolean or error ends up as the missing-value element.
void append_pivot_item(std::string& out, const core::Value& value) {
  if (value.is_number()) {
    out += "<n v=\"" + format_xml_number(value.as_number()) + "\"/>";
  } else if (value.is_text()) {
    out += "<s v=\"";
    append_escaped_xml_attr(out, value.as_text());
    out += "\"/>";
  } else if (value.is_bool()) {
    out += value.as_bool() ? "<b v=\"1\"/>" : "<b v=\"0\"/>";
  } else if (value.is_error()) {
    out += "<e v=\"";
    append_escaped_xml_attr(out, core::error_literal(value.as_error()));
    out += "\"/>";
  } else {
    out += "<m/>";
  }
}

// Gives the date form used in attributes and records, or nothing if the serial does not convert.
// In the 1900 system 45292.5 becomes 2024-01-01T12:00:00. Callers must handle the empty result,
// and here they either omit the attributes or write the plain number.
std::optional<std::string> pivot_date_time_text(bool date1904, double serial) {
  const auto d = core::serial_to_datetime(date1904, serial);
  if (!d) return std::nullopt;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", d->year, d->month, d->day, d->hour, d->minute,
                d->second);
  return std::string(buffer);
}

// An array is shown by its first element, found by recursion, and both an empty array and an empty
// cell read "(blank)".
std::string shared_item_text(const core::Value& value) {
  if (value.is_array()) {
    const core::Array& a = value.as_array();
    return a.data.empty() ? std::string("(blank)") : shared_item_text(a.data.front());
  }
  if (value.is_empty()) return "(blank)";
  return pivot_cache_write::value_text(value);
}

// Tries the text as a table name, then as a range, then as a defined name, whose formula is
// resolved by the same function. The result carries both the cell range to read and the XML that
// names the source. Nothing is returned when no reading fits.
std::optional<PivotSource> resolve_pivot_source(std::string_view text, const model::Workbook& workbook,
                                                std::size_t default_sheet, unsigned depth) {
  using namespace pivot_cache_write;
  std::string_view t = core::trim_white_space(text);
  while (!t.empty() && t.front() == '=') t.remove_prefix(1);
  t = core::trim_white_space(t);
  // The depth test is what ends a chain of names that refer to each other in a circle.
  if (t.empty() || depth > PIVOT_NAME_CHAIN_LIMIT) return std::nullopt;

  if (const auto location = model::find_table(workbook, t)) {
    const model::Sheet& sheet = *workbook.sheets[location->sheet];
    const model::Table& table = sheet.tables[location->table];
    // The field names come from the header row, so a table without one cannot serve as a source.
    if (!table.header_row) return std::nullopt;
    PivotSource source;
    source.sheet_index = location->sheet;
    source.first_row = table.range.start.row;
    source.first_column = table.range.start.col;
    source.last_column = table.range.end.col;
    std::int64_t last = table.range.end.row;
    // The totals row is not data and is left out: a table over A1:C10 with totals is read as
    // A1:C9. The next line keeps the last row from rising above the header.
    if (table.totals_row) last = std::max<std::int64_t>(last - 1, 0);
    source.last_row = std::uint32_t(std::max<std::int64_t>(last, source.first_row));
    const core::RangeRef range{{source.first_row, source.first_column}, {source.last_row, source.last_column}};
    source.element = is_plain_identifier(table.name) ? by_name(table.name) : by_reference(range, sheet.name);
    return source;
  }

  // The last exclamation mark is the separator, so a sheet name that contains one itself is still
  // split at the right place.
  const std::size_t bang = t.rfind('!');
  std::optional<std::string> sheet_name;
  std::string_view address = t;
  if (bang != std::string_view::npos) {
    std::string_view quoted = t.substr(0, bang);
    while (!quoted.empty() && quoted.front() == '\'') quoted.remove_prefix(1);
    while (!quoted.empty() && quoted.back() == '\'') quoted.remove_suffix(1);
    std::string name;
    // Undoes the doubling of apostrophes in a quoted sheet name: after the outer quotes are gone,
    // It''s becomes It's.
    for (std::size_t i = 0; i < quoted.size(); ++i) {
      name.push_back(quoted[i]);
      if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'') ++i;
    }
    sheet_name = std::move(name);
    address = t.substr(bang + 1);
  }
  if (const auto range = core::parse_a1(address)) {
    std::optional<std::size_t> sheet_index;
    if (sheet_name) {
      sheet_index = model::sheet_index(workbook.sheets, *sheet_name);
    } else if (default_sheet < workbook.sheets.size()) {
      sheet_index = default_sheet;
    }
    if (!sheet_index) return std::nullopt;
    const model::Sheet& sheet = *workbook.sheets[*sheet_index];
    core::RangeRef r = *range;
    const bool all_rows = r.start.row == 0 && r.end.row == core::MAX_ROW;
    const bool all_cols = r.start.col == 0 && r.end.col == core::MAX_COL;
    // Whole columns or rows are cut down to the used range, which keeps the source from spanning
    // the full grid and exceeding the cell limit. A:C on a sheet used over B2:D9 becomes B2:C9. If
    // the two do not overlap there is no source.
    if (all_rows || all_cols) {
      const auto used = model::used_range(sheet);
      if (!used || !used->overlaps(r)) return std::nullopt;
      r = core::RangeRef{{std::max(r.start.row, used->start.row), std::max(r.start.col, used->start.col)},
                         {std::min(r.end.row, used->end.row), std::min(r.end.col, used->end.col)}};
    }
    PivotSource source{r.start.row, r.start.col, r.end.row, r.end.col, *sheet_index, by_reference(r, sheet.name)};
    return source;
  }
  // Text with a sheet prefix that is not a range is not looked up as a defined name.
  if (sheet_name) return std::nullopt;
  const model::DefinedName* name = model::find_defined_name(*workbook.names, t, default_sheet);
  if (name == nullptr) return std::nullopt;
  auto inner = resolve_pivot_source(name->formula, workbook, default_sheet, depth + 1);
  if (!inner) return std::nullopt;
  // The element is replaced on the way back out of the recursion, so the outermost name decides
  // how the source is written. A name without a scope is written by name; a scoped one is written
  // as the range it resolved to.
  if (!name->scope) {
    inner->element = by_name(name->name);
  } else {
    const core::RangeRef r{{inner->first_row, inner->first_column}, {inner->last_row, inner->last_column}};
    inner->element = by_reference(r, workbook.sheets[inner->sheet_index]->name);
  }
  return inner;
}

// Writes the cache of each pivot on one sheet and queues the data its table part will need. A
// pivot skipped early has used no number and added no part or relationship, so cache and table
// numbers stay free of gaps. The queued entries hold indexes into the workbook, which must not
// change before they are used.
void write_pivot_cache(PivotWriteState& state, const model::Workbook& workbook, std::size_t sheet_index,
                       PackageParts& package, RelationshipList& sheet_relationships,
                       std::vector<std::string>* warnings) {
  using namespace pivot_cache_write;
  if (sheet_index >= workbook.sheets.size()) return;
  const model::Sheet& own = *workbook.sheets[sheet_index];
  const bool date1904 = workbook.date1904();
  for (std::size_t p = 0; p < own.pivots.size(); ++p) {
    const model::PivotTable& pivot = own.pivots[p];
    const auto source = resolve_pivot_source(pivot.source, workbook, sheet_index, 0);
    if (!source || source->sheet_index >= workbook.sheets.size()) {
      if (warnings != nullptr) {
        warnings->push_back("PivotTable " + pivot_name_for_notice(pivot, p) +
                            " was saved as plain cells: its source no longer resolves.");
      }
      continue;
    }
    // The first factor is widened before the arithmetic, so even a source over the full grid
    // cannot overflow. A1:C4 gives 4 rows times 3 columns, or 12 cells, header included.
    const std::uint64_t cells = (std::uint64_t(source->last_row) - source->first_row + 1) *
                                (std::uint64_t(source->last_column) - source->first_column + 1);
    if (cells > PIVOT_SOURCE_CELL_LIMIT) {
      if (warnings != nullptr) {
        warnings->push_back("PivotTable " + pivot_name_for_notice(pivot, p) +
                            " was saved as plain cells: its source has more than 10,000,000 cells.");
      }
      continue;
    }
    const model::Sheet& sheet = *workbook.sheets[source->sheet_index];
    const std::uint32_t width = source->last_column - source->first_column + 1;

    // Fields from the header row, named uniquely without regard to case.
    std::vector<CacheField> fields(width);
    // Remembers per folded name which suffix to try next, so many equal headers do not restart the
    // search at 2. "Sales", "Sales2", "Sales" become "Sales", "Sales2", "Sales3": the third column
    // finds both earlier names taken.
    std::unordered_map<std::string, std::uint64_t> counters;
    std::unordered_set<std::string> given;
    for (std::uint32_t k = 0; k < width; ++k) {
      const core::Value head = cell_value(sheet, source->first_row, source->first_column + k);
      std::string base(core::trim_white_space(head.is_empty() ? std::string() : value_text(head)));
      if (base.empty()) base = "Column" + std::to_string(k + 1);
      const std::string folded_base = core::fold_case(base);
      std::string name = base;
      std::uint64_t j = counters.count(folded_base) != 0 ? counters[folded_base] : 2;
      while (given.count(core::fold_case(name)) != 0) name = base + std::to_string(j++);
      counters[folded_base] = j;
      given.insert(core::fold_case(name));
      fields[k].name = std::move(name);
      fields[k].source_column = k;
    }

    // Data rows and statistics.
    std::vector<std::uint32_t> rows;
    std::vector<const core::Value*> row_values(width);
    // The row counter is 64 bits wide so that it can pass any 32-bit last row and end the loop.
    // The first source row is the header and is not read as data.
    for (std::uint64_t r = std::uint64_t(source->first_row) + 1; r <= source->last_row; ++r) {
      read_source_row(sheet, std::uint32_t(r), source->first_column, width, row_values);
      bool any = false;
      for (std::uint32_t k = 0; k < width && !any; ++k) any = !row_values[k]->is_empty();
      // Fully empty rows are left out of the statistics, the shared items and the records alike.
      // The record count is therefore the size of rows, not the height of the source.
      if (!any) continue;
      rows.push_back(std::uint32_t(r));
      for (std::uint32_t k = 0; k < width; ++k) update_stats(fields[k].stats, *row_values[k]);
    }

    FieldNames names;
    for (std::uint32_t k = 0; k < fields.size(); ++k) names.add(fields[k], k);
    // Must follow the statistics, which decide what can be grouped, and precede the axis mapping,
    // which looks for the fields added here.
    apply_date_grouping(fields, names, pivot, date1904);

    // Axis mapping and which fields collect items.
    std::vector<std::optional<std::uint32_t>> axis_fields;
    std::map<std::pair<std::uint32_t, int>, std::uint32_t> groups;  // (base, kind) -> first such field
    for (std::uint32_t i = 0; i < fields.size(); ++i) {
      if (fields[i].group) groups.try_emplace({fields[i].group->base, int(fields[i].group->kind)}, i);
    }
    std::unordered_set<std::string> axis_names;
    // Adds exactly one entry to axis_fields per axis, rows first and then columns, so entries
    // match axes by position. An axis whose column is not found gets an empty entry rather than
    // none.
    const auto map_axis = [&](const model::PivotField& axis) {
      const std::string folded = core::fold_case(axis.source_col);
      axis_names.insert(folded);
      const auto matched = names.database_field(folded);
      if (axis.date_group != model::DateGroup::None && matched) {
        // Finds the field that carries the requested grouping: years on column 2 may lead to the
        // appended field 5. When grouping was refused there is no such entry, and the code below
        // maps the axis to the plain field.
        const auto group = groups.find({*matched, int(axis.date_group)});
        if (group != groups.end()) {
          axis_fields.emplace_back(group->second);
          return;
        }
      }
      if (matched) {
        axis_fields.emplace_back(*matched);
        if (!fields[*matched].group) fields[*matched].needs_items = true;
        return;
      }
      axis_fields.emplace_back();
    };
    for (const model::PivotField& f : pivot.rows) map_axis(f);
    for (const model::PivotField& f : pivot.columns) map_axis(f);
    for (const model::PivotFilter& filter : pivot.filters) {
      const std::string folded = core::fold_case(filter.source_col);
      if (axis_names.count(folded) != 0) continue;
      if (const auto matched = names.database_field(folded)) fields[*matched].needs_items = true;
    }
    // Runs last because it overrides earlier choices: grouped fields never list items, and source
    // fields with text, booleans or errors always do. A column of numbers and blanks that no axis
    // or filter uses has its values written straight into the records.
    for (CacheField& f : fields) {
      if (f.group) {
        f.needs_items = false;
      } else if (f.source_column && (f.stats.has_text || f.stats.has_bool || f.stats.has_error)) {
        f.needs_items = true;
      }
    }

    // Shared items, in the order first met.
    const bool any_items = std::any_of(fields.begin(), fields.end(), [](const CacheField& f) { return f.needs_items; });
    // Cells that share one text record (as the shared strings of a file read do) are looked up by
    // the record's address, without lower-casing the text again.
    std::vector<std::unordered_map<const std::string*, std::uint32_t>> by_record(width);
    if (any_items) {
      for (const std::uint32_t r : rows) {
        read_source_row(sheet, r, source->first_column, width, row_values);
        for (std::uint32_t k = 0; k < width; ++k) {
          CacheField& f = fields[k];
          // A field stops collecting at the limit. Values first met afterwards have no index, and
          // the records write them out in full.
          if (!f.needs_items || f.items.size() >= PIVOT_FIELD_ITEM_LIMIT) continue;
          const core::Value& v = *row_values[k];
          // The address is only a shortcut: equal texts stored separately miss here but still meet
          // under the same item_key. It relies on the sheet staying unchanged, since the same
          // addresses are looked up again while the records are written.
          if (v.is_text() && by_record[k].count(&v.as_text()) != 0) continue;
          const auto [at, fresh] = f.item_index.try_emplace(item_key(v), std::uint32_t(f.items.size()));
          if (fresh) f.items.push_back(v);
          if (v.is_text()) by_record[k].emplace(&v.as_text(), at->second);
        }
      }
    }

    // Records, when small enough.
    const std::uint64_t record_values = std::uint64_t(rows.size()) * width;
    const bool records = record_values <= PIVOT_RECORD_VALUE_LIMIT;

    // Calculated fields.
    for (const model::PivotCalcField& calc : pivot.calculated_fields) {
      std::string_view formula = core::trim_white_space(calc.formula);
      if (!formula.empty() && formula.front() == '=') formula = core::trim_white_space(formula.substr(1));
      if (core::trim_white_space(calc.name).empty() || formula.empty()) continue;
      // A calculated field whose name repeats an earlier field's, ignoring case, is dropped. As
      // they are appended last, the positions that grouping and axes already refer to do not
      // shift.
      if (names.taken(core::fold_case(calc.name))) continue;
      CacheField f;
      f.name = calc.name;
      f.formula = std::string(formula);
      fields.push_back(std::move(f));
      names.add(fields.back(), std::uint32_t(fields.size() - 1));
    }

    const std::uint32_t n = std::uint32_t(state.caches.size() + 1);
    const std::uint32_t m = state.table_counter + 1;
    const std::string number = std::to_string(n);
    std::string definition(DECLARATION);
    definition += "<pivotCacheDefinition xmlns=\"";
    definition += ns::MAIN;
    definition += "\" xmlns:r=\"";
    definition += ns::REL;
    definition += "\"";
    if (records) {
      RelationshipList definition_rels;
      // The id given to the records relationship is repeated in the definition's r:id below, which
      // is how a reader finds the records.
      const std::string id = add_relationship(definition_rels, "pivotCacheRecords", "pivotCacheRecords" + number + ".xml");
      add_part(package, "xl/pivotCache/_rels/pivotCacheDefinition" + number + ".xml.rels", std::nullopt,
               write_part_relationships(definition_rels));
      std::string body(DECLARATION);
      body += "<pivotCacheRecords xmlns=\"";
      body += ns::MAIN;
      body += "\" xmlns:r=\"";
      body += ns::REL;
      body += "\" count=\"" + std::to_string(rows.size()) + "\">";
      for (const std::uint32_t r : rows) {
        body += "<r>";
        read_source_row(sheet, r, source->first_column, width, row_values);
        // Writes one value per source column in field order. A value with a shared index is
        // written as that index; otherwise a date in a grouped field is written as date text, and
        // anything else as the value itself.
        for (std::uint32_t k = 0; k < width; ++k) {
          const CacheField& f = fields[k];
          const core::Value& v = *row_values[k];
          if (f.needs_items) {
            if (v.is_text()) {
              if (const auto known = by_record[k].find(&v.as_text()); known != by_record[k].end()) {
                body += "<x v=\"" + std::to_string(known->second) + "\"/>";
                continue;
              }
            }
            const auto found = f.item_index.find(item_key(v));
            if (found != f.item_index.end()) {
              body += "<x v=\"" + std::to_string(found->second) + "\"/>";
              continue;
            }
          }
          // A number that does not convert to a date falls through to the plain form below.
          if (f.group && v.is_number()) {
            if (const auto when = pivot_date_time_text(date1904, v.as_number())) {
              body += "<d v=\"" + *when + "\"/>";
              continue;
            }
          }
          append_pivot_item(body, v);
        }
        body += "</r>";
      }
      body += "</pivotCacheRecords>";
      add_part(package, "xl/pivotCache/pivotCacheRecords" + number + ".xml",
               "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheRecords+xml", std::move(body));
      definition += " r:id=\"" + id + "\" recordCount=\"" + std::to_string(rows.size()) + "\"";
    } else {
      definition += " saveData=\"0\"";
    }
    definition += " refreshOnLoad=\"1\" refreshedBy=\"Quorvel\" createdVersion=\"6\" refreshedVersion=\"6\" "
                  "minRefreshableVersion=\"3\"><cacheSource type=\"worksheet\">";
    definition += source->element;
    definition += "</cacheSource><cacheFields count=\"" + std::to_string(fields.size()) + "\">";
    for (const CacheField& f : fields) {
      definition += "<cacheField name=\"";
      append_escaped_xml_attr(definition, f.name);
      // Both literals begin with the quote that closes the name attribute opened above.
      definition += f.group ? "\" numFmtId=\"14\"" : "\" numFmtId=\"0\"";
      if (f.formula) {
        definition += " formula=\"";
        append_escaped_xml_attr(definition, *f.formula);
        definition += "\"";
      }
      // Marks fields that do not come from a source column, meaning the appended date groups and
      // the calculated fields. They also get no sharedItems.
      if (!f.source_column) definition += " databaseField=\"0\"";
      definition += ">";
      if (f.source_column) append_shared_items(definition, f, date1904);
      if (f.group) append_field_group(definition, *f.group, date1904);
      definition += "</cacheField>";
    }
    definition += "</cacheFields></pivotCacheDefinition>";
    add_part(package, "xl/pivotCache/pivotCacheDefinition" + number + ".xml",
             "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml",
             std::move(definition));
    // This target is relative to the workbook part, while those in the sheet and table
    // relationships climb out of their own folder first.
    state.caches.push_back(PivotWriteState::Cache{n, "pivotCache/pivotCacheDefinition" + number + ".xml"});
    state.table_counter = m;
    const std::string table_number = std::to_string(m);
    add_relationship(sheet_relationships, "pivotTable", "../pivotTables/pivotTable" + table_number + ".xml");
    RelationshipList table_rels;
    add_relationship(table_rels, "pivotCacheDefinition", "../pivotCache/pivotCacheDefinition" + number + ".xml");
    add_part(package, "xl/pivotTables/_rels/pivotTable" + table_number + ".xml.rels", std::nullopt,
             write_part_relationships(table_rels));

    // Only the table's relationship part exists so far. Everything needed to write the table
    // itself is queued here, and fields and axis_fields are moved because the definition no longer
    // needs them.
    PendingPivotTable pending;
    pending.part_name = "xl/pivotTables/pivotTable" + table_number + ".xml";
    pending.fields = std::move(fields);
    pending.axis_fields = std::move(axis_fields);
    pending.worksheet_source = source->element;
    pending.record_count = rows.size();
    pending.sheet_index = sheet_index;
    pending.pivot_index = p;
    pending.cache_id = n;
    state.pending.push_back(std::move(pending));
  }
}

// Call this after the caches of all sheets are written, since it lists only those already in
// state. It adds one workbook relationship per cache and uses the returned id in the element; with
// no caches it adds nothing and returns empty text.
std::string pivot_caches_element(const PivotWriteState& state, RelationshipList& workbook_relationships) {
  if (state.caches.empty()) return std::string();
  std::string out = "<pivotCaches>";
  for (const PivotWriteState::Cache& cache : state.caches) {
    const std::string id = add_relationship(workbook_relationships, "pivotCacheDefinition", cache.target);
    out += "<pivotCache cacheId=\"" + std::to_string(cache.id) + "\" r:id=\"" + id + "\"/>";
  }
  out += "</pivotCaches>";
  return out;
}

// Walks the queued pivots, so the formats of skipped ones are not collected. Each code appears
// once, in the order first met. The workbook must be the one the caches were written from, as the
// stored indexes refer to it.
std::vector<std::string> pivot_number_formats(const PivotWriteState& state, const model::Workbook& workbook) {
  std::vector<std::string> formats;
  std::unordered_set<std::string> seen;
  for (const PendingPivotTable& pending : state.pending) {
    if (pending.sheet_index >= workbook.sheets.size()) continue;
    const model::Sheet& sheet = *workbook.sheets[pending.sheet_index];
    if (pending.pivot_index >= sheet.pivots.size()) continue;
    for (const model::PivotValue& value : sheet.pivots[pending.pivot_index].values) {
      if (value.number_format && seen.insert(*value.number_format).second) formats.push_back(*value.number_format);
    }
  }
  return formats;
}

// Looks for the code among the built-in formats first, so a built-in id wins over a custom one
// with the same text. Ids 5 to 8 are passed over: a code that matches only one of those is found
// through the custom map or not at all.
std::optional<std::uint32_t> styles_number_format_id(const std::map<std::string, std::uint32_t>& custom,
                                                     std::string_view code) {
  for (std::uint32_t id = 0; id <= 49; ++id) {
    if (id >= 5 && id <= 8) continue;
    if (const auto builtin = builtin_number_format(id); builtin && *builtin == code) return id;
  }
  const auto found = custom.find(std::string(code));
  if (found != custom.end()) return found->second;
  return std::nullopt;
}

}  // namespace quorvel::xlsx
