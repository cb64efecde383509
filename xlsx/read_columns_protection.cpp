// Column records, sheet protection and the ranges that stay editable on a protected sheet.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "xlsx/read_sheet.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

namespace {

// Turns three parts of a worksheet's XML into the sheet model: column records become runs in
// `sheet.cols`, protection flags become permissions, and ranges that stay editable are appended to
// `sheet.edit_ranges`. Records that cannot be used are skipped without a notice. read_cols
// compares widths with `sheet.default_col_width` and maps styles through `context.xf_style_ids`,
// so both must be filled before it runs. The reach set through set_column_record_reach is one
// process-wide value that bounds the columns read_cols writes.
bool attr_true(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(true);
}
// An absent attribute makes this false just as it does attr_true, so the two are not opposites of
// each other.
bool attr_false(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(false);
}

std::atomic<std::uint32_t> column_reach{core::COL_COUNT};

}  // namespace

std::uint32_t column_record_reach() { return column_reach.load(std::memory_order_relaxed); }

void set_column_record_reach(std::uint32_t columns) {
  // The lower bound of 1 keeps `column_record_reach() - 1` in read_cols from wrapping round to a
  // huge column when 0 is passed.
  column_reach.store(std::clamp<std::uint32_t>(columns, 1, core::COL_COUNT), std::memory_order_relaxed);
}

void read_cols(const XmlElement& cols, XlsxReadContext& context, model::Sheet& sheet) {
  struct Record {
    std::uint32_t first = 0;  // 0-based columns
    std::uint32_t last = 0;
    model::LineInfo info;
  };
  std::vector<Record> records;
  for (const XmlElement& col : cols.children) {
    if (col.name != "col") continue;
    const auto min = xml_attr_u32(col, "min");
    const auto max_attr = xml_attr_u32(col, "max");
    // Columns count from 1 here. A record that starts past the last column is dropped, while one
    // that only ends past it is cut to fit.
    if (!min || !max_attr || *min < 1 || *min > core::COL_COUNT || *max_attr < *min) continue;
    const std::uint32_t max = std::min<std::uint32_t>(*max_attr, core::COL_COUNT);

    std::optional<float> size;
    if (const auto width = xml_attr_f64(col, "width")) {
      // Character widths become whole pixels at 7 pixels a character: a width of 10 gives 2578 /
      // 256 * 7 = 70.49, cut to 70. Widths above 255 count as 255.
      const float px =
          *width <= 0 ? 0.0f : static_cast<float>(std::trunc(((std::min(*width, 255.0) * 256.0 + 18.0) / 256.0) * 7.0));
      // A width equal to the default is kept only when marked custom; otherwise the column goes on
      // following the sheet's default.
      if (attr_true(col, "customWidth") || px != sheet.default_col_width) size = px;
    }
    const bool hidden = attr_true(col, "hidden");
    const auto outline =
        static_cast<std::uint8_t>(std::min<std::uint32_t>(xml_attr_u32(col, "outlineLevel").value_or(0), 7));
    const bool collapsed = attr_true(col, "collapsed");
    std::optional<std::uint32_t> style;
    if (const auto s = xml_attr_u32(col, "style"); s && *s < context.xf_style_ids.size()) {
      // Style id 0 is treated as no style, so it alone does not keep a record alive.
      if (const std::uint32_t id = context.xf_style_ids[*s]; id != 0) style = id;
    }
    if (!hidden && outline == 0 && !collapsed && !style && !size) continue;

    Record r;
    r.first = *min - 1;
    r.last = max - 1;
    r.info.size = size;
    r.info.style = style;
    r.info.hidden = hidden;
    r.info.collapsed = collapsed;
    r.info.custom = false;
    r.info.outline = outline;
    records.push_back(std::move(r));
  }
  if (records.empty()) return;

  // A later record of a column replaces an earlier one. Going from the last record back, each takes
  // the columns no later record took, so every column is written once however many records overlap.
  std::map<std::uint32_t, std::uint32_t> untaken{{0, column_record_reach() - 1}};  // first -> last of free runs
  auto& map = sheet.cols.edit();
  for (auto r = records.rbegin(); r != records.rend() && !untaken.empty(); ++r) {
    // Start at the last run beginning at or before the record, since that run may reach into it;
    // the test below passes over it when it ends too early.
    auto it = untaken.upper_bound(r->first);
    if (it != untaken.begin()) --it;
    while (it != untaken.end() && it->first <= r->last) {
      const std::uint32_t run_first = it->first;
      const std::uint32_t run_last = it->second;
      if (run_last < r->first) {
        ++it;
        continue;
      }
      const std::uint32_t a = std::max(run_first, r->first);
      const std::uint32_t b = std::min(run_last, r->last);
      it = untaken.erase(it);
      // Put back what the record leaves of the run. With columns 3-5 taken first, a record of 0-9
      // then gets 0-2 and 6-9.
      if (run_first < a) untaken.emplace(run_first, a - 1);
      if (b < run_last) it = untaken.emplace(b + 1, run_last).first;
      map.assign_run(a, b, r->info);
    }
  }
}

void read_sheet_protection(const XmlElement& element, XlsxReadContext&, model::Sheet& sheet) {
  if (!attr_true(element, "sheet")) return;
  model::SheetProtection p;
  p.password = read_password_hash(element, "");
  // Selecting is allowed unless the attribute is true, whereas the actions below are allowed only
  // by an explicit false, so an absent attribute forbids them.
  p.select_locked = !attr_true(element, "selectLockedCells");
  p.select_unlocked = !attr_true(element, "selectUnlockedCells");
  p.format_cells = attr_false(element, "formatCells");
  p.format_columns = attr_false(element, "formatColumns");
  p.format_rows = attr_false(element, "formatRows");
  p.insert_columns = attr_false(element, "insertColumns");
  p.insert_rows = attr_false(element, "insertRows");
  p.delete_columns = attr_false(element, "deleteColumns");
  p.delete_rows = attr_false(element, "deleteRows");
  p.sort = attr_false(element, "sort");
  p.autofilter = attr_false(element, "autoFilter");
  sheet.protection = std::move(p);
}

void read_protected_ranges(const XmlElement& element, model::Sheet& sheet) {
  for (const XmlElement& child : element.children) {
    if (child.name != "protectedRange") continue;
    model::EditRange range;
    range.ranges = read_range_list(xml_attr(child, "sqref").value_or(""));
    if (range.ranges.empty()) continue;
    range.title = std::string(xml_attr(child, "name").value_or(""));
    range.password = read_password_hash(child, "");
    if (const auto sd = xml_attr(child, "securityDescriptor")) range.security_descriptor = std::string(*sd);
    sheet.edit_ranges.push_back(std::move(range));
  }
}

}  // namespace quorvel::xlsx
