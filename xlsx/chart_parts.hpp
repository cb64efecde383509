#pragma once
// Chart parts of a package: the classic DrawingML chart part (c:chartSpace) and the extended chart
// part (cx:chartSpace) with its fixed style and colour parts, written from the model's charts and
// read back into them. Only the worksheet writer, the drawing reader and their tests include this.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.hpp"
#include "model/chart.hpp"
#include "model/workbook.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

// The preset dash names of a DrawingML line (`a:prstDash val`), for the writer and the reader.
inline constexpr std::pair<std::string_view, model::LineDash> LINE_DASH_NAMES[] = {
    {"solid", model::LineDash::Solid},
    {"dot", model::LineDash::Dot},
    {"dash", model::LineDash::Dash},
    {"lgDash", model::LineDash::LgDash},
    {"dashDot", model::LineDash::DashDot},
    {"lgDashDot", model::LineDash::LgDashDot},
    {"lgDashDotDot", model::LineDash::LgDashDotDot},
    {"sysDash", model::LineDash::SysDash},
    {"sysDot", model::LineDash::SysDot},
    {"sysDashDot", model::LineDash::SysDashDot},
    {"sysDashDotDot", model::LineDash::SysDashDotDot},
};

// ---- Writing classic chart parts ----------------------------------------------------------------

enum class PlotFamily : std::uint8_t { Bar, Line, Pie, Doughnut, Area, Scatter, Bubble, Radar, Stock };

// One plot group as it is written. `variant`: drawn horizontally (Bar), stacked (Line, Area), joined
// by lines (Scatter), with a 3-D view (Pie). `markers`: the series show markers (Line). `grouping`:
// of a Bar group; "percentStacked" for a stacked Line or Area group that stacks to 100%.
struct PlotGroup {
  PlotFamily family = PlotFamily::Bar;
  bool variant = false;
  bool markers = false;
  std::string_view grouping = "clustered";
};

struct ChartAxis {
  std::optional<std::string> title;
  std::optional<std::string> title_ref;  // the cell the title text comes from
  char position = 'b';  // 'b', 'l' or 'r'
  std::uint32_t id = 1;
  std::uint32_t cross_id = 2;
  bool category = true;
  bool deleted = false;
  bool major_gridlines = false;
  bool crosses_max = false;
};

// A series of a plot group with its place in the chart's series list (from 0).
using PlacedSeries = std::pair<std::size_t, const model::Series*>;

// The used range of each sheet of a workbook, each found once when first asked for: the chart
// parts of one save share it, from several threads.
class ChartSheetRanges {
 public:
  explicit ChartSheetRanges(const model::Workbook& workbook);
  ~ChartSheetRanges();
  ChartSheetRanges(const ChartSheetRanges&) = delete;
  ChartSheetRanges& operator=(const ChartSheetRanges&) = delete;
  const model::Workbook& workbook() const { return workbook_; }
  // None for a sheet without cells (or a position past the last sheet).
  std::optional<core::RangeRef> used(std::size_t sheet) const;

 private:
  struct Memo;
  const model::Workbook& workbook_;
  std::unique_ptr<Memo> memo_;
};

// The DEFLATE level of the classic chart parts a save writes: the archive's own (ZipWriter's
// DEFAULT_LEVEL), whether a part is compressed ahead on a helper or beside the others.
inline constexpr int CHART_PART_LEVEL = 6;

// The whole chart part of a chart on sheet `sheet_index`; never fails. `ranges`, when given, must be
// of the same workbook.
std::string write_chart(const model::Workbook& workbook, std::size_t sheet_index, const model::Chart& chart,
                        const ChartSheetRanges* ranges = nullptr);
// The same part in `out`, whose earlier content goes and whose room is reused; of the workbook of
// `ranges`.
void write_chart_into(std::string& out, std::size_t sheet_index, const model::Chart& chart,
                      const ChartSheetRanges& ranges);
// The writers below append to `out`.
void write_plot_group(std::string& out, const PlotGroup& group, const std::vector<PlacedSeries>& series,
                      bool data_labels, std::pair<std::uint32_t, std::uint32_t> axis_ids,
                      const ChartSheetRanges& ranges, std::size_t sheet_index);
std::string write_chart_axis(const ChartAxis& axis);
// `c:title` holding one paragraph per line of `text`.
std::string write_chart_title(std::string_view text);
// `c:title` whose text comes from the cells of `reference`, with `text` as what they show.
std::string write_chart_title_reference(std::string_view reference, std::string_view text);
// The text a title reference shows now: the texts of its cells that are not empty, joined by spaces;
// none when it reaches no cells.
std::optional<std::string> chart_title_reference_text(const ChartSheetRanges& ranges, std::size_t sheet_index,
                                                      std::string_view reference);
void write_chart_series(std::string& out, std::size_t position, const model::Series& series, const PlotGroup& group,
                        const ChartSheetRanges& ranges, std::size_t sheet_index);
// `element` is "val", "xVal", "yVal", "bubbleSize", "plus" or "minus"; a reference, a literal in
// braces or nothing. A reference that reaches no cells is written with `kept` as its cache, when given.
void write_number_data(std::string& out, std::string_view element, std::string_view source,
                       const ChartSheetRanges& ranges, std::size_t sheet_index,
                       const std::optional<model::CachedPoints>& kept = std::nullopt);
// `element` is "tx" or "cat".
void write_text_data(std::string& out, std::string_view element, std::string_view source,
                     const ChartSheetRanges& ranges, std::size_t sheet_index,
                     const std::optional<model::CachedPoints>& kept = std::nullopt);
// `c:errBars` of one set of error bars.
void write_error_bars(std::string& out, const model::ErrorBars& bars, const ChartSheetRanges& ranges,
                      std::size_t sheet_index);
// The values a reference text shows, row by row, cut to the sheet's used range; none for anything
// but a reference into one existing sheet, or a rectangle of more than CHART_CACHE_CELLS cells.
std::optional<std::vector<core::Value>> chart_reference_values(const model::Workbook& workbook,
                                                               std::size_t sheet_index, std::string_view reference);
inline constexpr std::uint64_t CHART_CACHE_CELLS = 100'000;
// `<a:srgbClr val="RRGGBB"/>`, or nothing for no colour and the automatic one.
std::string chart_color_text(const std::optional<model::Color>& color, const model::Theme& theme);

std::string write_trendline(const model::Trendline& trendline, const model::Workbook& workbook);

// ---- Reading classic chart parts ----------------------------------------------------------------

// A chart part's root to a chart (id 0, empty anchor), or none when it has no plot group the model
// holds.
std::optional<model::Chart> read_chart(const XmlElement& root);
// The `val` texts of a plot group's `axId` children, in order.
std::vector<std::string> plot_group_axis_ids(const XmlElement& group);
// The kind of a child of `plotArea`, or none when it is no plot group the model holds.
std::optional<model::ChartKind> plot_group_kind(const XmlElement& element);
// The lines of a rich text body (`c:rich` or `cx:rich`): the runs of each paragraph joined, the
// paragraphs one a line; none when it holds no text.
std::optional<std::string> read_rich_text(const XmlElement& rich);
// The text of a `title` element (rich text lines, or a cached or formula text).
std::optional<std::string> read_chart_text(const XmlElement& title);
// The reference a `title` element's text comes from (`tx` › `strRef` › `f`, without "="), when it has one.
std::optional<std::string> read_title_reference(const XmlElement& title);
// A series data element (`cat`, `val`, ...) as formula or literal text.
std::optional<std::string> read_data_reference(const XmlElement* element);
// None for a trendline type the model lacks.
std::optional<model::Trendline> read_trendline(const XmlElement& element);

// ---- Chart parts kept as read -------------------------------------------------------------------

// What the chart record loses of a chart part, each a short phrase ("the secondary axis"), in the
// order found; empty when the record holds the part's plot groups, axes and labels whole.
std::vector<std::string> chart_part_losses(const XmlElement& root);
// read_chart of the part's tree, and when the record would lose something of it, the part's text
// (`bytes`) kept beside it with its references (without the elements that name the embedded
// workbook or drawn shapes, which are not written with it). A part that names other neighbours by
// relationship id, is not UTF-8 or is not of the transitional chart namespace, is not kept.
std::optional<model::Chart> read_chart_keeping(const XmlElement& root, std::string_view bytes);
// Whether a save writes the chart's kept part rather than the record.
bool writes_kept_part(const model::Chart& chart);
// Appends the kept part with the chart's present reference texts.
void write_kept_chart_part(std::string& out, const model::Chart& chart);
// Where the references (the text of every element named `f`, any prefix) stand in a chart part's
// bytes, with their texts; none when the bytes are not UTF-8 or well formed, or an `f` holds anything
// but text.
std::optional<model::KeptReferenceSpans> chart_reference_spans(std::string_view bytes);
// Appends `text` with each reference in its span: the bytes as read where the present text is the
// one read, else the present text escaped. `present` holds one text a span.
void write_with_references(std::string& out, std::string_view text, const model::KeptReferenceSpans& read,
                           const std::vector<std::string>& present);

// ---- Extended chart parts -----------------------------------------------------------------------

// Histogram, Waterfall, Funnel, Treemap, Sunburst and BoxWhisker.
bool is_extended_chart_kind(model::ChartKind kind);

// The part text; every reference the chart uses is appended to `formulas` (the save's list, entry i
// written as the hidden name "_xlchart.v1.{i}").
std::string write_chartex(const model::Workbook& workbook, std::size_t sheet_index, const model::Chart& chart,
                          std::vector<std::string>& formulas);
// Appends `text` to `formulas` and gives the `cx:f` naming it.
std::string chartex_formula(const model::Workbook& workbook, std::size_t sheet_index, std::string_view text,
                            std::vector<std::string>& formulas);

struct SheetRefBounds {
  std::size_t sheet = 0;
  std::uint32_t first_row = 0;
  std::uint32_t first_col = 0;
  std::uint32_t last_row = 0;
  std::uint32_t last_col = 0;
  friend bool operator==(const SheetRefBounds&, const SheetRefBounds&) = default;
};
// The sheet and rectangle of a reference into one sheet; none otherwise.
std::optional<SheetRefBounds> sheet_ref_bounds(const model::SheetList& sheets, std::size_t sheet_index,
                                               std::string_view text);

std::optional<model::Chart> read_chartex(const XmlElement& root);

struct ChartexData {
  std::string id;
  std::optional<std::string> categories;
  std::optional<std::string> values;
};
ChartexData read_chartex_data(const XmlElement& data);
// Over a `tx` element's children.
std::optional<std::string> read_chartex_text(const XmlElement& tx);
std::optional<std::string> read_dim_formula(const XmlElement& dimension);

// The fixed chart style and colour style parts beside every extended chart part.
std::string write_chart_style();
std::string write_chart_color_style();

}  // namespace quorvel::xlsx
