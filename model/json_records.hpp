#pragma once
// Readers and writers of the model's records in the workbook's JSON text, one pair per record, for
// the workbook and sheet readers and for the readers of further records (styles, rules, tables,
// charts, pivots) that build on them.
//
// Every reader takes the pull reader positioned before the value and returns false after an error
// (kept in the reader); every writer appends the value at the writer's position. A record reader is a
// key table and a switch over the field positions:
//
//   bool read_anchor_json(JsonReader& r, Anchor& out) {
//     static constexpr FieldSpec FIELDS[] = {{"cell"}, {"dx"}, {"dy"}, {"width"}, {"height"}, {"mode"}};
//     return read_record(r, "Anchor", FIELDS, [&](std::size_t i) {
//       switch (i) {
//         case 0: return read_cell_ref_json(r, out.cell);
//         ...
//         default: return read_enum(r, variant_names<AnchorMode>(), out.mode);
//       }
//     });
//   }
//
// read_record handles both forms, unknown keys, duplicates, missing keys and array lengths with the
// form's messages; read_list, read_pair, read_index_map, read_enum and read_content_enum
// (json_reader.hpp) do the same for lists, pairs, index-keyed maps and enumerations.
//
// A list writer (write_*_list_json) writes the member: its key and the array.

#include <cstdint>
#include <memory>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/json_reader.hpp"
#include "model/json_writer.hpp"
#include "model/run_list.hpp"
#include "model/autofilter.hpp"
#include "model/chart.hpp"
#include "model/cond_format_list.hpp"
#include "model/conditional_format.hpp"
#include "model/password_hash.hpp"
#include "model/validation.hpp"

namespace quorvel::model {

struct Array;
struct CellPicture;
struct Color;
struct Style;
struct Theme;
struct StyleTable;
struct CalcSettings;
struct DocProps;
struct DefinedName;
struct SheetProtection;
struct EditRange;
struct Comment;
struct Hyperlink;
struct PrintSettings;
struct Sheet;
struct Workbook;
struct PivotValue;
struct PivotField;
struct PivotFilter;
struct PivotCalcField;
struct PivotTable;
struct Anchor;
struct Image;
struct Shape;
struct ShapeFormat;
struct Slicer;
struct Sparkline;
struct Table;
struct TableColumn;
struct XmlColumnPr;
struct Chart;
struct Series;
struct Trendline;
struct ErrorBars;
enum class AnchorMode : std::uint8_t;
enum class LegendPosition : std::uint8_t;
enum class PivotSort : std::uint8_t;
enum class DateGroup : std::uint8_t;
enum class PivotLayout : std::uint8_t;
enum class PivotFunc : std::uint8_t;
enum class ShowAs : std::uint8_t;
enum class ChartKind : std::uint8_t;
enum class ShapeKind : std::uint8_t;
enum class TotalsFunction : std::uint8_t;
enum class LineDash : std::uint8_t;
class CellStore;

// ---- Cell values ----

bool read_value_json(JsonReader& r, core::Value& out);
// A non-finite number is written as the error Num, which is how a workbook package carries it.
void write_value_json(JsonWriter& w, const core::Value& value);
void write_error_kind_json(JsonWriter& w, core::ErrorKind kind);

// ---- References and pictures ----

bool read_cell_ref_json(JsonReader& r, core::CellRef& out);
// Corners given the other way round are put in order.
bool read_range_ref_json(JsonReader& r, core::RangeRef& out);
bool read_optional_range_ref_json(JsonReader& r, std::optional<core::RangeRef>& out);
bool read_range_ref_list_json(JsonReader& r, std::vector<core::RangeRef>& out);
void write_cell_ref_json(JsonWriter& w, const core::CellRef& cell);
void write_range_ref_json(JsonWriter& w, const core::RangeRef& range);
void write_range_ref_list_json(JsonWriter& w, const std::vector<core::RangeRef>& ranges);
// A JSON string holding base64 text; "invalid base64" for any other character.
bool read_base64_data_json(JsonReader& r, Bytes& out);
// The bytes as a JSON string of base64 text ("=" completing the last group, no line breaks).
void write_base64_data_json(JsonWriter& w, const std::uint8_t* data, std::size_t size);
bool read_cell_picture_json(JsonReader& r, CellPicture& out);
void write_cell_picture_json(JsonWriter& w, const CellPicture& picture);

// ---- Styles and colours ----

bool read_color_json(JsonReader& r, Color& out);
bool read_optional_color_json(JsonReader& r, std::optional<Color>& out);
void write_color_json(JsonWriter& w, const Color& color);
// A style's numbers are brought into range as it is read (normalise_style, style_value.hpp).
bool read_style_json(JsonReader& r, Style& out);
// The same into a separately owned, shared style (a conditional-format rule's).
bool read_boxed_style_json(JsonReader& r, std::shared_ptr<const Style>& out);
// The elements of an array of styles, appended in order.
bool read_style_list_json(JsonReader& r, std::vector<Style>& out);
void write_style_json(JsonWriter& w, const Style& style);
bool read_style_table_json(JsonReader& r, StyleTable& out);
void write_style_table_json(JsonWriter& w, const StyleTable& table);
bool read_theme_json(JsonReader& r, Theme& out);
void write_theme_json(JsonWriter& w, const Theme& theme);

// ---- Conditional formats and data validation ----

bool read_cf_value_kind_json(JsonReader& r, CfValueKind& out);
// A threshold that is not finite is written as 0.0.
void write_cf_value_kind_json(JsonWriter& w, const CfValueKind& kind);
bool read_cf_rule_json(JsonReader& r, CfRule& out);
void write_cf_rule_json(JsonWriter& w, const CfRule& rule);
bool read_cond_format_json(JsonReader& r, CondFormat& out);
// On failure `out` is left as it was.
bool read_cond_format_list_json(JsonReader& r, std::vector<CondFormat>& out);
// `key` and the array of records.
void write_cond_format_list_json(JsonWriter& w, std::string_view key, const CondFormatList& list);
bool read_validation_kind_json(JsonReader& r, ValidationKind& out);
bool read_compare_op_json(JsonReader& r, CompareOp& out);
bool read_error_style_json(JsonReader& r, ErrorStyle& out);
// The key "op" and the operator's name.
void write_compare_op_field_json(JsonWriter& w, CompareOp op);
bool read_validation_json(JsonReader& r, Validation& out);
void write_validation_json(JsonWriter& w, const Validation& validation);
// On failure `out` is left as it was.
bool read_validation_list_json(JsonReader& r, std::vector<Validation>& out);
void write_validation_list_json(JsonWriter& w, std::string_view key, const RunList<Validation>& list);

// ---- Autofilter criteria, pivot value fields and further variant names ----

bool read_filter_criterion_json(JsonReader& r, FilterCriterion& out);
bool read_pivot_func_json(JsonReader& r, PivotFunc& out);
bool read_show_as_json(JsonReader& r, ShowAs& out);
// Every field defaulted: {} and [] read as the empty value field.
bool read_pivot_value_json(JsonReader& r, PivotValue& out);
// On failure `out` is left as it was.
bool read_pivot_value_list_json(JsonReader& r, std::vector<PivotValue>& out);
// A variant name, matched exactly, or the unknown-variant error listing every name.
bool match_chart_kind_variant(JsonReader& r, std::string_view name, ChartKind& out);
bool match_shape_kind_variant(JsonReader& r, std::string_view name, ShapeKind& out);
bool match_totals_function_variant(JsonReader& r, std::string_view name, TotalsFunction& out);
bool match_line_dash_variant(JsonReader& r, std::string_view name, LineDash& out);

// ---- Sheet objects ----

// Lengths are brought into range as they are read (clamp_anchor); the writer writes the member
// "anchor", a length that is not finite as 0.0.
bool read_anchor_mode_json(JsonReader& r, AnchorMode& out);
bool read_anchor_json(JsonReader& r, Anchor& out);
void write_anchor_json(JsonWriter& w, const Anchor& anchor);
bool read_image_json(JsonReader& r, Image& out);
bool read_image_list_json(JsonReader& r, RunList<Image>& out);
void write_image_list_json(JsonWriter& w, std::string_view key, const RunList<Image>& images);
bool read_shape_kind_json(JsonReader& r, ShapeKind& out);
bool read_shape_format_json(JsonReader& r, ShapeFormat& out);
void write_shape_format_json(JsonWriter& w, const ShapeFormat& format);
bool read_shape_json(JsonReader& r, Shape& out);
bool read_shape_list_json(JsonReader& r, std::vector<Shape>& out);
void write_shape_list_json(JsonWriter& w, std::string_view key, const RunList<Shape>& shapes);
// A `columns` of 0 reads as 1.
bool read_slicer_json(JsonReader& r, Slicer& out);
bool read_slicer_list_json(JsonReader& r, std::vector<Slicer>& out);
void write_slicer_list_json(JsonWriter& w, std::string_view key, const std::vector<Slicer>& slicers);
// The member "selected": null for none, else the array of the texts.
void write_selected_items_json(JsonWriter& w, const std::optional<std::vector<std::string>>& selected);
bool read_sparkline_json(JsonReader& r, Sparkline& out);
bool read_sparkline_list_json(JsonReader& r, std::vector<Sparkline>& out);
void write_sparkline_list_json(JsonWriter& w, std::string_view key, const RunList<Sparkline>& sparklines);

// ---- Column filters and tables ----

void write_filter_criterion_json(JsonWriter& w, const FilterCriterion& criterion);
// [offset, criterion] pairs; on failure `out` is left as it was.
bool read_filter_list_json(JsonReader& r, std::vector<FilterEntry>& out);
void write_filter_list_json(JsonWriter& w, std::string_view key, const std::vector<FilterEntry>& entries);
bool read_auto_filter_json(JsonReader& r, AutoFilter& out);
bool read_optional_auto_filter_json(JsonReader& r, std::optional<AutoFilter>& out);
void write_auto_filter_json(JsonWriter& w, std::string_view key, const std::optional<AutoFilter>& filter);
bool read_totals_function_json(JsonReader& r, TotalsFunction& out);
bool read_xml_column_pr_json(JsonReader& r, XmlColumnPr& out);
bool read_optional_xml_column_pr_json(JsonReader& r, std::optional<XmlColumnPr>& out);
bool read_table_column_json(JsonReader& r, TableColumn& out);
bool read_table_column_list_json(JsonReader& r, std::vector<TableColumn>& out);
// One column record per column of the range: missing ones are added as "Column{n}" (the first free
// n from the column's position on), surplus ones dropped.
void fit_table_columns(Table& table);
// The columns are fitted to the range's width (fit_table_columns).
bool read_table_json(JsonReader& r, Table& out);
bool read_table_list_json(JsonReader& r, RunList<Table>& out);
void write_table_list_json(JsonWriter& w, std::string_view key, const RunList<Table>& tables);

// ---- Charts ----

bool read_chart_kind_json(JsonReader& r, ChartKind& out);
bool read_optional_chart_kind_json(JsonReader& r, std::optional<ChartKind>& out);
bool read_legend_position_json(JsonReader& r, LegendPosition& out);
bool read_line_dash_json(JsonReader& r, LineDash& out);
bool read_optional_line_dash_json(JsonReader& r, std::optional<LineDash>& out);
bool read_trendline_kind_json(JsonReader& r, TrendlineKind& out);
bool read_trendline_json(JsonReader& r, Trendline& out);
bool read_trendline_list_json(JsonReader& r, std::vector<Trendline>& out);
// A `forward` or `backward` that is not finite is written as 0.0 (null is refused there).
void write_trendline_json(JsonWriter& w, const Trendline& trendline);
bool read_error_bars_json(JsonReader& r, ErrorBars& out);
void write_error_bars_json(JsonWriter& w, const ErrorBars& bars);
bool read_series_json(JsonReader& r, Series& out);
bool read_series_list_json(JsonReader& r, std::vector<Series>& out);
void write_series_json(JsonWriter& w, const Series& series);
bool read_chart_json(JsonReader& r, Chart& out);
bool read_chart_list_json(JsonReader& r, std::vector<Chart>& out);
bool read_chart_list_json(JsonReader& r, RunList<Chart>& out);
void write_chart_list_json(JsonWriter& w, std::string_view key, const RunList<Chart>& charts);

// ---- Pivot tables ----

bool read_pivot_sort_json(JsonReader& r, PivotSort& out);
bool read_date_group_json(JsonReader& r, DateGroup& out);
bool read_pivot_field_json(JsonReader& r, PivotField& out);
bool read_pivot_field_list_json(JsonReader& r, std::vector<PivotField>& out);
void write_pivot_field_list_json(JsonWriter& w, std::string_view key, const std::vector<PivotField>& fields);
bool read_pivot_filter_json(JsonReader& r, PivotFilter& out);
bool read_pivot_filter_list_json(JsonReader& r, std::vector<PivotFilter>& out);
bool read_pivot_calc_field_json(JsonReader& r, PivotCalcField& out);
bool read_pivot_calc_field_list_json(JsonReader& r, std::vector<PivotCalcField>& out);
bool read_pivot_layout_json(JsonReader& r, PivotLayout& out);
bool read_pivot_table_json(JsonReader& r, PivotTable& out);
bool read_pivot_table_list_json(JsonReader& r, std::vector<PivotTable>& out);
void write_pivot_table_list_json(JsonWriter& w, std::string_view key, const std::vector<PivotTable>& pivots);

// ---- Workbook records ----

bool read_doc_props_json(JsonReader& r, DocProps& out);
void write_doc_props_json(JsonWriter& w, const DocProps& props);
bool read_calc_settings_json(JsonReader& r, CalcSettings& out);
void write_calc_settings_json(JsonWriter& w, const CalcSettings& calc);
bool read_defined_name_json(JsonReader& r, DefinedName& out);
void write_defined_name_json(JsonWriter& w, const DefinedName& name);
bool read_optional_password_hash_json(JsonReader& r, std::optional<PasswordHash>& out);
bool read_password_hash_json(JsonReader& r, PasswordHash& out);
void write_password_hash_json(JsonWriter& w, const PasswordHash& hash);

// ---- Sheet records ----

bool read_cell_store_json(JsonReader& r, CellStore& out);
void write_cell_store_json(JsonWriter& w, const CellStore& store);
bool read_sheet_protection_json(JsonReader& r, SheetProtection& out);
void write_sheet_protection_json(JsonWriter& w, const SheetProtection& protection);
bool read_edit_range_json(JsonReader& r, EditRange& out);
void write_edit_range_json(JsonWriter& w, const EditRange& range);
bool read_comment_json(JsonReader& r, Comment& out);
void write_comment_json(JsonWriter& w, const Comment& comment);
bool read_hyperlink_json(JsonReader& r, Hyperlink& out);
void write_hyperlink_json(JsonWriter& w, const Hyperlink& link);
// Page breaks in the order given, neither sorted nor deduplicated; on failure `out` is left as it was.
bool read_page_break_list_json(JsonReader& r, std::vector<std::uint32_t>& out);
bool read_print_settings_json(JsonReader& r, PrintSettings& out);
void write_print_settings_json(JsonWriter& w, const PrintSettings& print);
bool read_sheet_json(JsonReader& r, Sheet& out);
void write_sheet_json(JsonWriter& w, const Sheet& sheet);

bool read_workbook_record_json(JsonReader& r, Workbook& out);
void write_workbook_record_json(JsonWriter& w, const Workbook& workbook);

}  // namespace quorvel::model
