// The spine of the .xlsx reader: the package, the workbook part and its settings, the workbook-level
// parts in a fixed order, every worksheet, the defined names, and which failures end the read.

#include "xlsx/reader.hpp"
#include "xlsx/read_slicers.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "formula/expr.hpp"
#include "formula/walk.hpp"
#include "model/chart.hpp"
#include "model/lambda_names.hpp"
#include "xlsx/dynamic_array.hpp"
#include "xlsx/ooxml_formula.hpp"
#include "xlsx/passthrough/capture.hpp"
#include "xlsx/passthrough/workbook_extras.hpp"
#include "xlsx/pivot_read.hpp"
#include "xlsx/read_sheet.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

constexpr std::string_view DEFAULT_WORKBOOK_PART = "xl/workbook.xml";

bool reader_attr_true(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(true);
}
bool reader_attr_false(const XmlElement& e, std::string_view name) {
  return xml_attr_bool(e, name) == std::optional<bool>(false);
}

// The byte length of the first `count` characters of UTF-8 text.
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) core::decode_utf8(text, pos);
  return pos;
}

std::string remove_dollars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '$') out.push_back(c);
  }
  return out;
}

std::string_view after_last_bang(std::string_view text) {
  const std::size_t bang = text.rfind('!');
  return bang == std::string_view::npos ? text : text.substr(bang + 1);
}


bool is_column_letters(std::string_view text) {
  if (text.empty() || text.size() > 3) return false;
  for (char c : text) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

// The workbook part's root, or the error that ends the read.
core::Result<XmlElement, FileError> read_workbook_part(Package& package, std::string& part_name) {
  auto root = read_xml_part(package, part_name);
  if (!root) return Err{std::move(root.error())};
  if (!*root) {
    if (!part_exists(package, DEFAULT_WORKBOOK_PART) || part_name == DEFAULT_WORKBOOK_PART) {
      if (part_exists(package, "content.xml")) {
        return Err{FileError{FileError::Invalid, "this is an OpenDocument file, not XLSX"}};
      }
      return Err{FileError{FileError::Invalid, "no workbook part"}};
    }
    part_name = std::string(DEFAULT_WORKBOOK_PART);
    root = read_xml_part(package, part_name);
    if (!root) return Err{std::move(root.error())};
    if (!*root) return Err{FileError{FileError::Invalid, "no workbook part"}};
  }
  XmlElement element = std::move(**root);
  if (element.name != "workbook") {
    return Err{FileError{FileError::Invalid, "unexpected root element <" + element.name + "> in workbook part"}};
  }
  return element;
}

void apply_styles(XlsxReadContext& context, ParsedStyles parsed, model::Workbook& workbook) {
  if (!parsed.cell_formats.empty()) {
    model::Style base = model::default_style();
    base.font = parsed.cell_formats.front().font;
    context.styles = model::style_table_from_styles(std::move(base));
    context.xf_style_ids.clear();
    context.xf_style_ids.reserve(parsed.cell_formats.size());
    context.xf_style_ids.push_back(0);
    for (std::size_t i = 1; i < parsed.cell_formats.size(); ++i) {
      context.xf_style_ids.push_back(model::intern_style(context.styles, std::move(parsed.cell_formats[i])));
    }
  }
  context.dxf_styles = std::move(parsed.differential_formats);
  context.palette = std::move(parsed.palette);
  workbook.cell_styles = std::move(parsed.named_styles);
  context.number_formats = std::move(parsed.number_formats);
}

void read_workbook_settings(const XmlElement& root, XlsxReadContext& context, model::Workbook& workbook) {
  workbook.date_system = model::DateSystem::D1900;
  if (const XmlElement* pr = xml_child(root, "workbookPr"); pr != nullptr && reader_attr_true(*pr, "date1904")) {
    workbook.date_system = model::DateSystem::D1904;
    context.date1904 = true;
  }
  if (const XmlElement* calc = xml_child(root, "calcPr")) {
    const std::string_view mode = core::trim_white_space(xml_attr(*calc, "calcMode").value_or(""));
    workbook.calc.mode = mode == "manual"        ? model::CalcMode::Manual
                         : mode == "autoNoTable" ? model::CalcMode::AutomaticExceptTables
                                                 : model::CalcMode::Automatic;
    workbook.calc.iterative = reader_attr_true(*calc, "iterate");
    if (const auto count = xml_attr_u32(*calc, "iterateCount")) {
      workbook.calc.max_iterations = std::clamp<std::uint32_t>(*count, 1, 32767);
    }
    if (const auto delta = xml_attr_f64(*calc, "iterateDelta")) workbook.calc.max_change = std::fabs(*delta);
    workbook.calc.precision_as_displayed = reader_attr_false(*calc, "fullPrecision");
  }
  if (const XmlElement* protection = xml_child(root, "workbookProtection")) {
    workbook.protected_structure = reader_attr_true(*protection, "lockStructure");
    workbook.structure_password =
        workbook.protected_structure ? read_password_hash(*protection, "workbook") : std::nullopt;
  }
}

std::uint32_t active_tab(const XmlElement& root) {
  const XmlElement* view = xml_descend(root, {"bookViews", "workbookView"});
  if (view == nullptr) return 0;
  return xml_attr_u32(*view, "activeTab").value_or(0);
}

// Sheets renamed for a clash are named one by one in this many notices, the rest in one.
constexpr std::size_t MAX_RENAME_NOTICES = 10;

// The names of the sheets read so far, for unique_sheet_name's rule without comparing each new name
// with every sheet: names by their ASCII-lower-cased form, and per base the next "(n)" to try (the
// ones below it are all taken, and names are never given back).
class SheetNames {
 public:
  std::string unique(std::string_view name, std::size_t position) {
    std::string candidate(name.substr(0, prefix_bytes(name, 31)));
    if (core::trim_white_space(candidate).empty()) candidate = "Sheet" + std::to_string(position + 1);
    clashed_ = false;
    if (taken_.insert(core::ascii_lower(candidate)).second) return candidate;
    clashed_ = true;
    const std::string base = candidate.substr(0, prefix_bytes(candidate, 25));
    std::size_t& n = next_.try_emplace(core::ascii_lower(base), 2).first->second;
    for (;; ++n) {
      std::string attempt = base + " (" + std::to_string(n) + ")";
      if (taken_.insert(core::ascii_lower(attempt)).second) {
        ++n;
        return attempt;
      }
    }
  }
  // Whether the last name given by `unique` had to take a "(n)" because the name was taken.
  bool last_clashed() const { return clashed_; }

 private:
  bool clashed_ = false;
  std::unordered_set<std::string> taken_;
  std::unordered_map<std::string, std::size_t> next_;
};

// Reads the sheets of the first `sheets` element; one index-map entry per `sheet` element.
core::Result<std::vector<std::optional<std::size_t>>, FileError> read_sheets(
    const XmlElement& root, const std::vector<Relationship>& relationships, XlsxReadContext& context,
    model::Workbook& workbook, PassthroughCapture& capture) {
  std::vector<std::optional<std::size_t>> index_map;
  const XmlElement* sheets = xml_child(root, "sheets");
  if (sheets == nullptr) return index_map;
  std::size_t position = 0;
  SheetNames names;
  std::size_t renamed = 0;  // sheets that took a "(n)"; the first few are named in notices
  context.sheet_part_uses.clear();
  for (const XmlElement& element : sheets->children) {
    const auto id = element.name == "sheet" ? xml_attr(element, "id") : std::nullopt;
    if (!id) continue;
    for (const Relationship& r : relationships) {
      if (r.id == *id) ++context.sheet_part_uses[normalize_part_name(r.target)];
    }
  }
  for (const XmlElement& element : sheets->children) {
    if (element.name != "sheet") continue;
    const std::size_t here = position++;
    index_map.emplace_back();
    const std::string name(xml_attr(element, "name").value_or(""));
    const auto id = xml_attr(element, "id");
    const Relationship* rel = nullptr;
    if (id) {
      for (const Relationship& r : relationships) {
        if (r.id == *id) {
          rel = &r;
          break;
        }
      }
    }
    if (rel == nullptr) {
      push_warning(context.warnings, "sheet \"" + name + "\" has no part; skipped");
      continue;
    }
    // Chart sheets are kept whole by the passthrough capture and written back: nothing to tell.
    if (rel->rel_type == "chartsheet") continue;
    if (rel->rel_type != "worksheet") {
      push_warning(context.warnings, "sheet \"" + name + "\" is a " + rel->rel_type + " and was skipped");
      continue;
    }
    if (workbook.sheets.size() == MAX_WORKSHEETS) {
      push_warning(context.warnings, "the workbook lists more than " + std::to_string(MAX_WORKSHEETS) +
                                         " worksheets; the others were skipped");
      continue;
    }
    std::string unique = names.unique(name, here);
    if (names.last_clashed() && ++renamed <= MAX_RENAME_NOTICES) {
      push_warning(context.warnings,
                   "sheet \"" + name + "\" was renamed \"" + unique + "\": another sheet has that name");
    }
    context.legacy_formulas.clear();
    auto read = read_worksheet(context, rel->target, unique);
    model::Sheet sheet;
    if (read) {
      sheet = std::move(*read);
      context.legacy_formulas_by_sheet.resize(workbook.sheets.size() + 1);
      context.legacy_formulas_by_sheet.back() = std::move(context.legacy_formulas);
      context.legacy_formulas.clear();
    } else {
      if (read.error().kind == FileError::TooLarge) return Err{std::move(read.error())};
      push_warning(context.warnings, "sheet \"" + unique + "\" could not be read: " + file_error_text(read.error()));
      sheet = new_sheet_named(unique);
    }
    match_sheet_slicers(context, sheet);
    sheet.passthrough = capture_sheet_passthrough(capture, context.package, context.warnings, rel->target, unique);
    const std::string_view state = xml_attr(element, "state").value_or("");
    sheet.visibility = state == "hidden"       ? model::SheetVisibility::Hidden
                       : state == "veryHidden" ? model::SheetVisibility::VeryHidden
                                               : model::SheetVisibility::Visible;
    index_map.back() = workbook.sheets.size();
    workbook.sheets.push_back(model::share_sheet(std::move(sheet)));
  }
  if (renamed > MAX_RENAME_NOTICES) {
    push_warning(context.warnings, std::to_string(renamed - MAX_RENAME_NOTICES) +
                                       " more sheets were renamed: other sheets have their names");
  }
  return index_map;
}

using ChartNames = std::vector<std::pair<std::string, std::string>>;  // lower-cased name, formula

// `slicer_caches`: the lower-case names of the slicer caches read, whose defined names ("#N/A") are
// the caches' own and are written again with them.
void read_defined_names(const XmlElement& root, const std::vector<std::optional<std::size_t>>& index_map,
                        model::Workbook& workbook, ChartNames& chart_names, ImportWarnings& warnings,
                        const std::unordered_set<std::string>& slicer_caches) {
  const XmlElement* names = xml_child(root, "definedNames");
  if (names == nullptr) return;
  for (const XmlElement& element : names->children) {
    if (element.name != "definedName") continue;
    const auto name = xml_attr(element, "name");
    if (!name) continue;
    std::optional<std::size_t> scope;
    if (const auto local = xml_attr_u32(element, "localSheetId")) {
      if (*local >= index_map.size()) {
        push_warning(warnings, "the defined name \"" + std::string(*name) + "\" is local to a sheet the workbook does not have (localSheetId " +
                                   std::to_string(*local) + ") and was dropped");
        continue;
      }
      if (!index_map[*local]) continue;
      scope = *index_map[*local];
    }
    const std::string_view text = core::trim_white_space(element.text);
    const std::string lower = core::ascii_lower(*name);
    if (!scope && slicer_caches.count(lower) != 0) continue;
    // The hidden name of a sheet's autofilter is written again from the filter; any other (the list of
    // an advanced filter, a filter the sheet no longer shows) is kept as the name it is.
    if (lower == "_xlnm._filterdatabase" && scope && *scope < workbook.sheets.size() && workbook.sheets[*scope]->autofilter)
      continue;
    if (lower.rfind("_xlchart.", 0) == 0) {
      chart_names.emplace_back(lower, formula_from_ooxml(text));
      continue;
    }
    if (lower == "_xlnm.print_area" || lower == "_xlnm.print_titles") {
      if (!scope) {
        push_warning(warnings, std::string(lower == "_xlnm.print_area" ? "a print area" : "print titles") + " of no sheet (" +
                                   std::string(text) + ") was dropped");
        continue;
      }
      model::Sheet* sheet = model::sheet_mut(workbook, *scope);
      if (sheet == nullptr) continue;
      // The page setup holds one print area and one band of title rows and of columns: what it cannot
      // hold is named.
      const std::string told = "sheet \"" + sheet->name + "\": the ";
      // One that points at deleted cells ("#REF!", as other programs leave an area they no longer
      // have) names nothing to keep, and goes without a word.
      const bool names_nothing = text.ends_with("#REF!");
      if (lower == "_xlnm.print_area") {
        sheet->print.print_area = parse_print_area(text);
        if (!sheet->print.print_area && !names_nothing)
          push_warning(warnings, told + "print area " + std::string(text) + " could not be read and was dropped");
        else if (text.find(',') != std::string_view::npos)
          push_warning(warnings, told + "print area " + std::string(text) + " has several ranges; only the first was kept");
      } else {
        PrintTitles titles = parse_print_titles(text);
        sheet->print.title_rows = titles.rows;
        sheet->print.title_cols = titles.cols;
        if (!titles.rows && !titles.cols && !text.empty() && !names_nothing)
          push_warning(warnings, told + "print titles " + std::string(text) + " could not be read and were dropped");
      }
      continue;
    }
    model::DefinedName defined;
    defined.name = std::string(*name);
    defined.scope = scope;
    defined.formula = formula_from_ooxml(text);
    defined.comment = std::string(xml_attr(element, "comment").value_or(""));
    defined.hidden = reader_attr_true(element, "hidden");
    workbook.names.push_back(std::move(defined));
  }
}

// Chart series that refer to chart data names get the names' formulas.
void resolve_chart_names(const ChartNames& chart_names, model::Workbook& workbook) {
  if (chart_names.empty()) return;
  auto lookup = [&](const std::string& text) -> const std::string* {
    for (const auto& [name, formula] : chart_names) {
      if (core::equals_ascii_nocase(name, text)) return &formula;
    }
    return nullptr;
  };
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    if (workbook.sheets[s]->charts.empty()) continue;
    model::Sheet* sheet = model::sheet_mut(workbook, s);
    sheet->charts.for_each_mut([&](model::Chart& chart) {
      for (model::Series& series : chart.series) {
        if (const std::string* f = lookup(series.values)) series.values = *f;
        if (series.name) {
          if (const std::string* f = lookup(*series.name)) series.name = *f;
        }
        if (series.categories) {
          if (const std::string* f = lookup(*series.categories)) series.categories = *f;
        }
      }
    });
  }
}

bool has_structured_reference(const formula::Expr& tree) {
  bool found = false;
  formula::visit_expr(tree, [&found](const formula::Expr& e) { found = found || e.is<formula::Expr::StructRef>(); });
  return found;
}

// What the "@" of a fill group's cells depend on besides the group's tree: which of the tree's ranges
// with one corner fixed and the other moving are one cell at the cell's displacement. `known` is
// false for a tree with a structured reference (the cell's table counts) or more than 64 such ranges.
struct MovingRanges {
  bool known = true;
  std::vector<const formula::RefArea*> ranges;
};

MovingRanges moving_ranges(const formula::Expr& tree) {
  MovingRanges out;
  formula::visit_expr(tree, [&out](const formula::Expr& e) {
    if (e.is<formula::Expr::StructRef>()) out.known = false;
    const auto* ref = e.as<formula::Expr::Ref>();
    if (ref == nullptr || ref->ref.area.kind != formula::RefArea::Kind::Range) return;
    const formula::RefArea& area = ref->ref.area;
    if (area.cell.row_abs != area.cell2.row_abs || area.cell.col_abs != area.cell2.col_abs) out.ranges.push_back(&area);
  });
  if (out.ranges.size() > 64) out.known = false;
  return out;
}

// One bit for each moving range that is one cell at the displacement.
std::uint64_t moved_range_shapes(const MovingRanges& moving, std::int64_t rows, std::int64_t cols) {
  const auto moved = [](std::uint32_t at, bool fixed, std::int64_t by) { return fixed ? std::int64_t(at) : at + by; };
  std::uint64_t shapes = 0;
  for (std::size_t i = 0; i < moving.ranges.size(); ++i) {
    const formula::CellAddress& a = moving.ranges[i]->cell;
    const formula::CellAddress& b = moving.ranges[i]->cell2;
    if (moved(a.row, a.row_abs, rows) == moved(b.row, b.row_abs, rows) &&
        moved(a.col, a.col_abs, cols) == moved(b.col, b.col_abs, cols)) {
      shapes |= std::uint64_t{1} << i;
    }
  }
  return shapes;
}

// A fill group's tree with the shapes of its moving ranges at a cell.
struct GroupShape {
  const formula::Expr* tree;
  std::uint64_t shapes;
  friend bool operator==(const GroupShape&, const GroupShape&) = default;
};
struct GroupShapeHash {
  std::size_t operator()(const GroupShape& g) const {
    return std::hash<const void*>()(g.tree) ^ (std::hash<std::uint64_t>()(g.shapes) * 0x9E3779B97F4A7C15ULL);
  }
};

// The "@" of the formulas at the listed cells of one sheet: the cells whose formulas change, with
// their marked formulas, in the list's order.
using LegacyChanges = std::vector<std::pair<core::CellRef, model::SharedFormula>>;
void mark_legacy_formulas(const model::Workbook& workbook, std::size_t s, std::span<const core::CellRef> cells,
                          LegacyChanges& changes) {
  ParsedNames names;
  // Followers of a shared formula without relative references share its formula: the answer for
  // one holds for the next unless a structured reference makes it depend on the cell's table.
  const model::Formula* last = nullptr;
  model::SharedFormula last_marked;
  bool last_reusable = false;
  // Fill groups found to need no "@" at their cells of these shapes (the cells keep the trees alive).
  std::unordered_set<GroupShape, GroupShapeHash> unmarked_groups;
  std::unordered_map<const formula::Expr*, MovingRanges> group_ranges;
  // A row's formula cells are mostly of different groups, and the rows below of the same ones: a
  // group met lately is found by its tree's address in a small table, with its moving ranges and the
  // last of its shapes found unmarked, before the maps are asked.
  struct RecentGroup {
    const formula::Expr* tree = nullptr;
    const MovingRanges* ranges = nullptr;
    std::optional<std::uint64_t> unmarked;  // shapes in unmarked_groups
  };
  std::array<RecentGroup, 64> recent{};
  // The cells come in ascending order, mostly: the band of the last one is kept.
  const model::CellStore& store = workbook.sheets[s]->cells;
  const model::Band* band = nullptr;
  std::uint32_t band_index = 0;
  bool band_known = false;
  for (const core::CellRef at : cells) {
    if (const std::uint32_t index = model::band_of_row(at.row); !band_known || index != band_index) {
      band = store.bands().lookup(index);
      band_index = index;
      band_known = true;
    }
    const model::Cell* cell = band != nullptr ? band->row(at.row).find(at.col) : nullptr;
    if (cell == nullptr || !cell->formula || cell->formula->array) continue;
    if (cell->formula.get() == last && last_reusable) {
      if (last_marked) changes.emplace_back(at, last_marked);
      continue;
    }
    // The cells of a fill group whose moving ranges have the same shapes need the same "@": the
    // group's tree moved to one of them is looked at once.
    // A cell that needs none is found so without building its tree.
    if (const model::SharedExpr& group = cell->formula->tree; group && cell->formula->shifted()) {
      std::optional<GroupShape> shape;
      RecentGroup& met = recent[(reinterpret_cast<std::uintptr_t>(group.get()) >> 4) % recent.size()];
      if (met.tree != group.get()) {
        auto [found, fresh] = group_ranges.try_emplace(group.get());
        if (fresh) found->second = moving_ranges(*group);
        met = RecentGroup{group.get(), &found->second, std::nullopt};  // a map's values stay where they are
      }
      if (met.ranges->known) {
        shape = GroupShape{group.get(),
                           moved_range_shapes(*met.ranges, cell->formula->shift_rows, cell->formula->shift_cols)};
        if (met.unmarked == shape->shapes) continue;
        if (unmarked_groups.count(*shape) != 0) {
          met.unmarked = shape->shapes;
          continue;
        }
      }
      if (!legacy_formula_needs_marks(workbook, s, at.row, at.col, group, cell->formula->shift_rows,
                                      cell->formula->shift_cols, &names)) {
        if (shape) {
          unmarked_groups.insert(*shape);
          met.unmarked = shape->shapes;
        }
        continue;
      }
    }
    const model::SharedExpr tree = model::formula_expr(*cell->formula);
    auto marked = intersect_legacy_formula(workbook, s, at.row, at.col, tree, &names);
    last = cell->formula.get();
    last_marked = marked ? model::share_formula(model::formula_from_expr(std::move(*marked))) : nullptr;
    last_reusable = tree && !has_structured_reference(*tree);
    if (last_marked) changes.emplace_back(at, last_marked);
  }
}

// Formulas stored for implicit intersection get their "@" once every name, table and sheet they may
// refer to is known. Long lists are looked through in pieces, on a few threads (each thread that
// builds a tree takes pages of its own for the nodes).
void intersect_legacy_formulas(model::Workbook& workbook, const std::vector<std::vector<core::CellRef>>& by_sheet) {
  constexpr std::size_t PIECE = 24'576;
  constexpr unsigned MAX_THREADS = 12;
  for (std::size_t s = 0; s < by_sheet.size() && s < workbook.sheets.size(); ++s) {
    const std::span<const core::CellRef> cells(by_sheet[s]);
    std::vector<LegacyChanges> found((cells.size() + PIECE - 1) / PIECE);
    const unsigned threads = found.size() > 1 ? std::min(core::usable_processors(), MAX_THREADS) : 1;
    core::run_tasks(threads, found.size(), [&](unsigned, std::size_t piece) {
      mark_legacy_formulas(workbook, s, cells.subspan(piece * PIECE, std::min(PIECE, cells.size() - piece * PIECE)),
                           found[piece]);
    });
    model::Sheet* sheet = nullptr;
    for (LegacyChanges& changes : found) {
      for (auto& change : changes) {
        if (sheet == nullptr) sheet = model::sheet_mut(workbook, s);
        model::SharedFormula& marked = change.second;
        model::cell_mut(sheet->cells, change.first.row, change.first.col,
                        [&marked](model::Cell& cell) { cell.formula = std::move(marked); });
      }
    }
  }
}

}  // namespace

std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + std::uint64_t(c - '0');
  }
  // Nineteen digits never pass the largest value; longer texts are left to from_chars.
  if (text.size() <= 19) return value;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc()) return std::nullopt;
  return value;
}

core::Result<std::optional<XmlElement>, FileError> warn_missing_part(XlsxReadContext& context, std::string_view part) {
  auto root = read_xml_part(context.package, part);
  if (!root) {
    if (root.error().kind == FileError::TooLarge) return Err{std::move(root.error())};
    push_warning(context.warnings, "skipped " + std::string(part) + ": " + file_error_text(root.error()));
    return std::optional<XmlElement>{};
  }
  if (!*root) push_warning(context.warnings, "missing part " + std::string(part));
  return std::move(*root);
}

// The styles part within the bounds of what its tables keep; errors as warn_missing_part gives them.
core::Result<std::optional<XmlElement>, FileError> read_styles_part(XlsxReadContext& context, std::string_view part) {
  const auto skipped = [&](const FileError& error) {
    push_warning(context.warnings, "skipped " + std::string(part) + ": " + file_error_text(error));
    return std::optional<XmlElement>{};
  };
  auto bytes = read_part_buffer(context.package, part, WORKBOOK_PART_LIMIT);
  if (!bytes) {
    if (bytes.error().kind == FileError::TooLarge) return Err{std::move(bytes.error())};
    return skipped(bytes.error());
  }
  if (!*bytes) {
    push_warning(context.warnings, "missing part " + std::string(part));
    return std::optional<XmlElement>{};
  }
  XmlTreeLimits limits;
  limits.children = STYLE_TABLE_LIMIT;
  limits.elements = STYLE_ELEMENT_LIMIT;
  std::uint64_t pruned = 0;
  auto root = parse_xml_tree((*bytes)->view(), limits, pruned);
  if (!root) {
    FileError e = std::move(root.error());
    if (e.kind == FileError::Xml) e.message = std::string(part) + ": " + e.message;
    if (e.kind == FileError::TooLarge) return Err{std::move(e)};
    return skipped(e);
  }
  if (pruned != 0) {
    push_warning(context.warnings, "styles: " + std::to_string(pruned) + " entries past the " +
                                       std::to_string(STYLE_TABLE_LIMIT) +
                                       " a table of formats, fonts, fills or borders can hold were dropped");
  }
  return std::optional<XmlElement>(std::move(*root));
}

const Relationship* find_relationship(const std::vector<Relationship>& relationships, std::string_view short_type) {
  for (const Relationship& r : relationships) {
    if (r.rel_type == short_type) return &r;
  }
  return nullptr;
}

std::string unique_sheet_name(const model::Workbook& workbook, std::string_view name, std::size_t position) {
  std::string candidate(name.substr(0, prefix_bytes(name, 31)));
  if (core::trim_white_space(candidate).empty()) candidate = "Sheet" + std::to_string(position + 1);
  if (!model::sheet_index(workbook.sheets, candidate)) return candidate;
  const std::string base = candidate.substr(0, prefix_bytes(candidate, 25));
  for (std::size_t n = 2;; ++n) {
    std::string attempt = base + " (" + std::to_string(n) + ")";
    if (!model::sheet_index(workbook.sheets, attempt)) return attempt;
  }
}

std::optional<core::RangeRef> parse_print_area(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma != std::string_view::npos) text = text.substr(0, comma);
  return core::parse_a1(remove_dollars(after_last_bang(text)));
}

PrintTitles parse_print_titles(std::string_view text) {
  PrintTitles titles;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string piece = remove_dollars(after_last_bang(text.substr(start, comma - start)));
    start = comma + 1;
    const std::size_t colon = piece.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view first(piece.data(), colon);
    const std::string_view last(piece.data() + colon + 1, piece.size() - colon - 1);
    const auto a = unsigned_decimal(first);
    const auto b = unsigned_decimal(last);
    if (a && b) {
      if (*a >= 1 && *a <= *b && *b <= core::ROW_COUNT) {
        titles.rows = std::make_pair(static_cast<std::uint32_t>(*a - 1), static_cast<std::uint32_t>(*b - 1));
      }
      continue;
    }
    if (is_column_letters(first) && is_column_letters(last)) {
      const auto c1 = core::parse_column_letters(first);
      const auto c2 = core::parse_column_letters(last);
      if (c1 && c2 && *c1 <= *c2) titles.cols = std::make_pair(*c1, *c2);
    }
  }
  return titles;
}

model::Sheet new_sheet_named(std::string_view name) { return model::new_sheet(name); }

core::Result<XlsxReadOutput, FileError> read_xlsx(std::string_view bytes) {
  auto opened = open_package(bytes);
  if (!opened) return Err{std::move(opened.error())};
  return read_xlsx(std::move(*opened));
}

core::Result<XlsxReadOutput, FileError> read_xlsx(Package package, const PartWindows& windows) {
  const auto read_start = std::chrono::steady_clock::now();
  XlsxReadContext context;
  context.package = std::move(package);
  context.part_windows = windows;
  context.part_windows.let_go = false;
  context.let_go_of_sheet_bytes = windows.let_go;
  context.palette = default_palette();
  context.styles = model::default_style_table();

  auto root_rels = read_part_relationships(context.package, "");
  if (!root_rels) return Err{std::move(root_rels.error())};
  std::string workbook_part(DEFAULT_WORKBOOK_PART);
  if (const Relationship* office = find_relationship(*root_rels, "officeDocument")) workbook_part = office->target;

  auto root_read = read_workbook_part(context.package, workbook_part);
  if (!root_read) return Err{std::move(root_read.error())};
  const XmlElement root = std::move(*root_read);

  auto rels_read = read_part_relationships(context.package, workbook_part);
  if (!rels_read) return Err{std::move(rels_read.error())};
  const std::vector<Relationship> rels = std::move(*rels_read);

  if (auto pictures = read_cell_pictures(context.package, context.warnings, rels)) {
    context.cell_pictures = std::move(*pictures);
  } else {
    push_warning(context.warnings, "cell-picture data could not be read (" + file_error_text(pictures.error()) +
                                       "); scalar fallbacks were retained");
  }

  model::Workbook workbook;  // the sheets come from the file

  std::vector<bool> checkbox_flags;
  if (const Relationship* bag = find_relationship(rels, "FeaturePropertyBag")) {
    auto part = warn_missing_part(context, bag->target);
    if (!part) return Err{std::move(part.error())};
    if (*part) checkbox_flags = read_feature_property_bag(**part);
  }

  if (const Relationship* styles = find_relationship(rels, "styles")) {
    auto part = read_styles_part(context, styles->target);
    if (!part) return Err{std::move(part.error())};
    if (*part) apply_styles(context, read_styles(**part, checkbox_flags), workbook);
  } else {
    push_warning(context.warnings, "no styles part");
  }

  if (const Relationship* theme = find_relationship(rels, "theme")) {
    auto part = warn_missing_part(context, theme->target);
    if (!part) return Err{std::move(part.error())};
    if (*part) workbook.theme = read_theme(**part);
  }

  if (auto strings = read_shared_strings(context, rels); !strings) return Err{std::move(strings.error())};
  read_persons(context, rels);
  read_workbook_settings(root, context, workbook);

  PassthroughCapture capture = open_passthrough_capture(context.package);
  PivotCacheIndex pivot_caches = read_pivot_cache_id(root, rels);
  context.pivot_caches = &pivot_caches;
  const auto sheets_start = std::chrono::steady_clock::now();
  auto index_map = read_sheets(root, rels, context, workbook, capture);
  const auto sheets_end = std::chrono::steady_clock::now();
  context.pivot_caches = nullptr;
  if (!index_map) return Err{std::move(index_map.error())};
  std::vector<bool> sheet_flags;
  sheet_flags.reserve(index_map->size());
  for (const auto& entry : *index_map) sheet_flags.push_back(entry.has_value());
  workbook.passthrough =
      capture_passthrough_parts(capture, context.package, context.warnings, workbook_part, root, sheet_flags);
  if (workbook.passthrough) workbook.chart_sheet_references = read_chart_sheet_references(*workbook.passthrough);

  if (workbook.sheets.empty()) {
    push_warning(context.warnings, "the workbook has no worksheets; added an empty sheet");
    workbook.sheets.push_back(model::share_sheet(new_sheet_named("Sheet1")));
  }
  const std::uint32_t tab = active_tab(root);
  workbook.active_sheet = tab < index_map->size() && (*index_map)[tab] ? *(*index_map)[tab] : 0;

  auto slicer_caches = resolve_slicers(context, root, rels, workbook);
  if (!slicer_caches) return Err{std::move(slicer_caches.error())};
  ChartNames chart_names;
  read_defined_names(root, *index_map, workbook, chart_names, context.warnings, *slicer_caches);
  resolve_chart_names(chart_names, workbook);

  read_document_properties(context, *root_rels, workbook.props);
  if (auto macros = read_macro_project(context, rels, workbook); !macros) return Err{std::move(macros.error())};

  const auto marks_start = std::chrono::steady_clock::now();
  intersect_legacy_formulas(workbook, context.legacy_formulas_by_sheet);
  const auto marks_end = std::chrono::steady_clock::now();
  model::normalize_all_formulas(workbook);
  if (std::getenv("QUORVEL_PROFILE") != nullptr) {
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::fprintf(stderr, "  workbook parts %.1f ms, sheets %.1f ms, after them %.1f ms\n", ms(sheets_start - read_start),
                 ms(sheets_end - sheets_start), ms(marks_start - sheets_end));
    std::fprintf(stderr, "  legacy marks %.1f ms, formulas normalized %.1f ms\n", ms(marks_end - marks_start),
                 ms(std::chrono::steady_clock::now() - marks_end));
  }
  workbook.styles = std::move(context.styles);
  return XlsxReadOutput{std::move(workbook), std::move(context.warnings)};
}

}  // namespace quorvel::xlsx
