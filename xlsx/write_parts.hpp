#pragma once
// The state of one .xlsx save: every part produced so far with its content type, the relationship
// lists from which the .rels parts are written, the shared strings, differential formats, persons
// and cell pictures collected while the sheets are written, and the counters that number parts
// across the whole package. Also the entry points of the part writers that the workbook writer
// calls in turn (worksheets, styles, the workbook-level parts).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "core/value.hpp"
#include "model/drawing.hpp"
#include "model/password_hash.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/zip_writer.hpp"

namespace quorvel::xlsx {

enum class XlsxKind : std::uint8_t;
struct KeptSheetContext;

// ---- Relationship lists ----

struct RelationshipEntry {
  std::string id;        // "rId" + 1-based position in its list
  std::string type_uri;  // ready to be written
  std::string target;    // unescaped
  bool external = false;
};

struct RelationshipList {
  std::vector<RelationshipEntry> entries;
  bool empty() const { return entries.empty(); }
  std::size_t size() const { return entries.size(); }
};

// A short type ("worksheet", "styles", ...) becomes {REL}/type, except "vbaProject" and
// "core-properties", which have their own type URIs.
std::string add_relationship(RelationshipList& list, std::string_view short_type, std::string_view target);
// Always {REL}/short_type, with TargetMode="External".
std::string add_relationship_external(RelationshipList& list, std::string_view short_type, std::string_view target);
std::string add_relationship_with_type(RelationshipList& list, std::string_view type_uri, std::string_view target);
// For relationships carried over from a file that was read: the URI is escaped for the attribute.
std::string add_relationship_uri(RelationshipList& list, std::string_view type_uri, std::string_view target,
                                 bool external);
std::string write_part_relationships(const RelationshipList& list);

// ---- Shared strings ----

// A slot of the shared strings' index by content: a string's hash, its number plus one (0: a free
// slot), and a short string's bytes themselves, so that finding it reads no more than the slot.
struct SharedStringSlot {
  static constexpr std::size_t SHORT = 19;
  static constexpr std::uint8_t LONG = 0xFF;  // `size` of a string longer than SHORT
  std::size_t hash = 0;
  std::uint32_t number = 0;
  std::uint8_t size = 0;
  char head[SHORT] = {};
};

struct SharedStringTable {
  std::vector<std::string> strings;
  // The strings by content: open addressing over their hashes; a power of two in size, at most half
  // full. A string is held once, in `strings` (and a short one in its slot too), and a lookup
  // allocates nothing.
  std::vector<SharedStringSlot> index;
  std::uint64_t count = 0;  // references made, repeats included
  // The numbers of texts that several values share, by the address of the shared text: such a text
  // is looked up without hashing its bytes. Open addressing as `index`, keyed by the address mixed;
  // the texts are kept in `held`, so that an address stands for its text while the table lives.
  std::vector<std::pair<std::size_t, std::uint32_t>> by_address;
  std::vector<core::SharedText> held;
  // The last texts of `held` met, by their key's low bits: the texts a sheet repeats most (a
  // category, a status) are found here without reaching into the larger index. Empty until the
  // first text is held.
  std::vector<std::pair<const std::string*, std::uint32_t>> recent;
};

std::uint32_t intern_shared_string(SharedStringTable& table, std::string_view text);
// The number of a text whose std::hash is `hash`, given it when it is new, without counting a
// reference (the caller adds its references to `count`).
std::uint32_t shared_string_number(SharedStringTable& table, std::string_view text, std::size_t hash);
// The same for the text of a value.
std::uint32_t intern_shared_text(SharedStringTable& table, const core::SharedText& text);

// ---- The package being built ----

// A package-level relationship of kept content, added to "_rels/.rels" after the writer's own.
struct KeptRootRelationship {
  std::string type;  // the full type URI as read
  std::string target;
  bool external = false;
};

class ChartTextsAhead;

struct PackageParts {
  std::vector<std::pair<std::string, std::string>> parts;      // (name, bytes) in order of addition
  // The classic chart parts of the sheets, being written on threads of their own (none: written
  // with their sheet's drawing).
  std::shared_ptr<ChartTextsAhead> charts_ahead;
  // Parts of `charts_ahead` named in the package but not yet there (their bytes stay empty): the
  // position in `parts`, the sheet, and the chart's place among the sheet's classic charts.
  struct PendingChart {
    std::size_t part;
    std::size_t sheet;
    std::size_t position;
  };
  std::vector<PendingChart> charts_pending;
  // Parts whose bytes went to the archive entry as they were written, by position in `parts` (where
  // their bytes stay empty).
  std::map<std::size_t, EntryStream> streamed;
  // Parts whose bytes are shared with the workbook (kept parts of the file read), by position in
  // `parts` (where their bytes stay empty).
  std::map<std::size_t, std::shared_ptr<const std::string>> shared;
  // Parts compressed ahead, by position in `parts` (where their bytes stay empty).
  std::map<std::size_t, DeflatedEntry> deflated;
  std::vector<std::pair<std::string, std::string>> overrides;  // ("/" + name, content type)
  std::vector<model::Style> dxfs;
  SharedStringTable shared_strings;
  std::vector<std::string> chart_ex_formulas;
  std::vector<std::string> persons;
  // Pictures placed in cells, in order of registration; the map gives a record's 1-based position,
  // by identity of the shared record.
  std::vector<model::SharedCellPicture> cell_pictures;
  std::unordered_map<const model::CellPicture*, std::uint32_t> cell_picture_index;
  // Kept content of the workbook read: the lower-cased names given to kept parts, the counter of
  // generated names, and the package relationships to add.
  std::unordered_set<std::string> used_kept_names;
  std::uint32_t kept_name_counter = 0;
  std::vector<KeptRootRelationship> kept_root_relationships;
  std::map<std::string, std::string> default_types;  // extension -> content type, by extension bytes
  std::uint32_t image_count = 0;
  std::uint32_t chart_count = 0;
  std::uint32_t drawing_count = 0;
  std::uint32_t table_count = 0;
  std::uint32_t comment_count = 0;
  std::uint32_t table_id_count = 0;
  std::vector<std::string> table_names;  // lower-case names of the tables written so far in the save
  // The slicers written so far: their caches, for the workbook part, and the names given to slicers
  // and caches (lower-case; one namespace over the workbook); the slicers that could not be written
  // ("sheet": "caption"), for the save's notices.
  struct SlicerCache {
    std::string name, source;  // the cache's name and the column's name
    std::uint32_t table_id = 0, column = 0;  // the table's id as written, the column's 1-based place
  };
  std::vector<SlicerCache> slicer_caches;
  std::unordered_set<std::string> slicer_names;
  std::vector<std::string> dropped_slicers;
  std::uint32_t slicer_part_count = 0;
  bool dynamic_arrays = false;     // a cell refers to the dynamic-array cell metadata (cm="1")
  bool full_calc_on_load = false;  // a formula cell was written without a cached value
};

// Appends an Override first when a content type is given; names are taken as they are.
void add_part(PackageParts& parts, std::string name, std::optional<std::string_view> content_type,
              std::string bytes);
// add_part for bytes that are in `entry`.
void add_streamed_part(PackageParts& parts, std::string name, std::optional<std::string_view> content_type,
                       EntryStream&& entry);
// add_part for bytes compressed ahead.
void add_deflated_part(PackageParts& parts, std::string name, std::optional<std::string_view> content_type,
                       DeflatedEntry entry);
// add_part for bytes the workbook holds, shared instead of copied.
void add_shared_part(PackageParts& parts, std::string name, std::optional<std::string_view> content_type,
                     std::shared_ptr<const std::string> bytes);
// The bytes of part `index`, whether held, shared or streamed.
std::uint64_t part_size(const PackageParts& parts, std::size_t index);
// The first registration of an extension stays.
void add_default_content_type(PackageParts& parts, std::string_view extension, std::string_view content_type);
// The 1-based position of the picture record in the package's list, registering it when new.
std::uint32_t register_cell_picture(PackageParts& parts, const model::SharedCellPicture& picture);

// What the package reader of this program accepts: at most 10,000 entries (the content types
// included), worksheets and shared strings of at most 4 GiB each, other parts of at most 64 MiB and
// 256 MiB together, 8 GiB in all. A save beyond that could not be opened again, so it is refused
// with a TooLarge error before the archive is made.
std::optional<FileError> check_package_limits(const PackageParts& parts, std::string_view content_types);
// The writer's worksheet parts ("xl/worksheets/{file}.xml") and its shared strings.
bool is_large_part_name(std::string_view name);
// The largest file the open path takes; a larger archive is refused before it is written.
inline constexpr std::uint64_t SAVED_FILE_LIMIT = 134'217'728;

// "$1:$3", "$A:$C", "$B$2", "$A$1:$C$9".
std::string absolute_range_text(const core::RangeRef& range);

// ---- Part writers ----

struct WorksheetOutput {
  std::string text;
  RelationshipList relationships;
};

// The worksheet part of sheet `sheet_index`; an index beyond the sheets gives an empty text and list.
// With a `stream` the text goes there as it is written, a chunk at a time, and `text` stays empty.
WorksheetOutput write_worksheet(const model::Workbook& workbook, std::size_t sheet_index, bool is_active,
                                PackageParts& parts, EntryStream* stream = nullptr);

struct StylesOutput {
  std::string text;
  std::map<std::string, std::uint32_t> custom_number_formats;  // code -> numFmtId (164 and up)
};

StylesOutput write_styles(const model::Workbook& workbook, const std::vector<model::Style>& dxfs,
                          const std::vector<std::string>& pivot_number_formats);
// The position of an equal style in the list, appending a copy when there is none.
std::uint32_t intern_dxf(std::vector<model::Style>& dxfs, const model::Style& style);
// `auto="1"`, `rgb="FFRRGGBB"`, `theme="n"` or `theme="n" tint="t"`.
std::string color_attributes(const model::Color& color);
// The built-in code of a numFmtId (0-22, 37-49), or none.
std::optional<std::string_view> builtin_number_format(std::uint32_t id);

// Workbook-level parts, in the order the workbook writer adds them.
bool workbook_uses_checkbox(const model::Workbook& workbook);
std::string write_feature_property_bag();
std::string write_theme(const model::Theme& theme);
std::string write_shared_strings(const SharedStringTable& table);
// The media, rich-value and metadata parts of the registered cell pictures, with their
// relationships in `workbook_rels`; the picture limits end the save with an error.
core::Result<core::Unit, FileError> write_cell_picture_parts(PackageParts& parts, RelationshipList& workbook_rels);
std::string write_dynamic_array_metadata();
std::string write_persons(const std::vector<std::string>& persons);
std::string write_core_properties(const model::DocProps& props);
std::string write_extended_properties(const model::DocProps& props);
// The package root's relationships, followed by the queued relationships of kept parts.
std::string write_root_relationships(PackageParts& parts);

// ---- Pieces of the sheet writer that other writers use ----

// One name per column of the table's range, blank names replaced by "ColumnN", made unique
// without regard to case.
std::vector<std::string> unique_table_column_names(const model::Table& table);
// Appends one `col` element for the columns first..last (0-based) sharing `info`.
void write_col(std::string& out, std::uint32_t first, std::uint32_t last, const model::LineInfo& info,
               std::size_t style_count, float default_col_width);
// The width in the file's character units of a width in pixels (the `col` and default rule).
double column_width_chars(double pixels);
// The hash attributes of a stored password; `prefix` is empty or "workbook".
void write_password_hash_attrs(std::string& out, const model::PasswordHash& hash, std::string_view prefix);
// Row heights in points, two decimals, from pixels.
double row_height_points(float pixels);
void write_sheet_protection(std::string& out, const model::SheetProtection& protection);
// Nothing when no edit range has a range.
void write_protected_ranges(std::string& out, const std::vector<model::EditRange>& edit_ranges);
// Colour criteria intern their differential formats in `dxfs`.
void write_auto_filter(std::string& out, const core::RangeRef& range, const std::vector<model::FilterEntry>& criteria,
                       std::vector<model::Style>& dxfs);
// Nothing when no validation has a range. The workbook and the sheet's index decide how list
// sources and the bounds of date and time rules read.
void write_data_validations(std::string& out, const model::RunList<model::Validation>& validations,
                            const model::Workbook& workbook, std::size_t sheet_index);
// The content of `formula1` or `formula2`, escaped.
std::string write_dv_formula(std::string_view text);

// ---- Conditional formats ----

// One written priority per format: 1 + its place when the formats are ordered by priority (stably).
std::vector<std::uint32_t> cf_written_priorities(const model::CondFormatList& cond_formats);
// One conditionalFormatting per format that has a range; styles intern in `dxfs`.
void write_conditional_formats(std::string& out, const model::Sheet& sheet, const std::vector<std::uint32_t>& priorities,
                               std::vector<model::Style>& dxfs);
void write_cf_rule(std::string& out, const model::CondFormat& format, std::uint32_t priority,
                   std::vector<model::Style>& dxfs);
void write_cfvo(std::string& out, const model::CfValueKind& value);
void write_x14_cfvo(std::string& out, const model::CfValueKind& value);
void write_cf_formula(std::string& out, std::string_view text);
// A formula string literal: quotes doubled, the whole in quotes.
std::string quote_formula_text(std::string_view text);
// "{00000000-0000-0000-0000-000000000003}" for priority 3.
std::string x14_rule_guid(std::uint32_t priority);
// Whether the sheet has a flat-filled data bar with a range, the content of the extension below.
bool has_cf_extension(const model::Sheet& sheet);
// The conditional-format ext element of the worksheet's extLst; nothing without a flat data bar.
void write_cf_extension(std::string& out, const model::Sheet& sheet, const std::vector<std::uint32_t>& priorities);

// ---- Parts that hang from a worksheet ----

// The drawing, legacyDrawing, kept picture / oleObjects / controls, tableParts and extLst elements of
// a worksheet, adding the drawing, media, notes and table parts to the package and their
// relationships to `rels`; a kept VML drawing is merged with the notes' one.
void write_sheet_related(std::string& out, const model::Workbook& workbook, std::size_t sheet_index,
                         const std::vector<std::uint32_t>& cf_priorities, PackageParts& parts,
                         RelationshipList& rels, const KeptSheetContext& kept);
// The name a table is written under: characters other than letters, digits and "." become "_" (a
// leading "\" stays); an unusable name becomes "Table{id}"; a clash with `used` (lower-case names of
// the sheet's tables so far) gets a number appended from 2.
std::string table_part_name(std::string_view name, std::uint32_t table_id, const std::vector<std::string>& used);

// ---- The drawing part ----

// One object of a drawing part: kind 0 a picture, 1 a chart, 2 a shape, 3 a slicer, with the one
// matching pointer set (borrowed) and the relationship id of its media or chart part (empty for
// shapes); a slicer's frame carries its name in the slicers part.
struct DrawingItem {
  int kind = 0;
  const model::Image* image = nullptr;
  const model::Chart* chart = nullptr;
  const model::Shape* shape = nullptr;
  const model::Slicer* slicer = nullptr;
  std::string relationship_id;
  std::string slicer_name;
};

// ---- Slicers ----

// A slicer of a sheet as it is written: its name, its cache's name, its table's id as the save
// writes it and its column's 1-based place in the table.
struct SheetSlicer {
  const model::Slicer* slicer = nullptr;
  std::string name, cache;
  std::uint32_t table_id = 0, column = 0;
};
// The sheet's slicers whose table and column are on the sheet and whose table is written (called
// before the sheet's tables are, whose ids it foresees), named apart from every name of the save so
// far and from the workbook's defined names; the others go to `parts.dropped_slicers`.
std::vector<SheetSlicer> plan_sheet_slicers(const model::Workbook& workbook, std::size_t sheet_index,
                                            PackageParts& parts);
// The slicers part of the sheet with its relationship in `rels`, the caches queued for the workbook;
// the relationship's id, empty without slicers.
std::string write_sheet_slicers(const std::vector<SheetSlicer>& slicers, PackageParts& parts, RelationshipList& rels);
// The worksheet's extLst element that lists its slicers part.
void write_slicer_list_extension(std::string& out, std::string_view relationship_id);
// The slicer-cache parts with their relationships in `workbook_rels`: the workbook's ext element
// that lists them, empty without slicers.
std::string write_slicer_caches(PackageParts& parts, RelationshipList& workbook_rels);
// The defined names every slicer cache has ("#N/A"), as other producers write them.
std::string slicer_cache_defined_names(const PackageParts& parts);

// The whole drawing part; the object at 1-based position p has drawing id p + 1.
std::string write_drawing(const model::Sheet& sheet, const model::Theme& theme, const std::vector<DrawingItem>& items);
// The start tag with its from and to markers, and the end tag, of an object's twoCellAnchor.
std::pair<std::string, std::string> write_cell_anchor(const model::Sheet& sheet, const model::Anchor& anchor);
// `<X><a:off x="0" y="0"/><a:ext cx=".." cy=".."/></X>` with the anchor's size in EMU.
std::string write_xfrm(std::string_view element, const model::Anchor& anchor);
// An ink stroke as a custom-geometry path, or none when the shape cannot be written as ink.
std::optional<std::string> write_ink_shape(const model::Shape& shape, const model::Theme& theme, std::size_t id);
// The media part's extension by mime type, else by the content's signature; "bin" for content of no
// known picture format.
std::string image_extension(std::string_view mime, const std::vector<std::uint8_t>& content);
std::string_view image_content_type(std::string_view extension);
// Starts writing the classic chart parts of every sheet on threads of their own, while the sheets
// are written (each part reads the workbook only, which must outlive the result); none for a
// workbook without them.
std::shared_ptr<ChartTextsAhead> start_chart_texts(const model::Workbook& workbook);
// Puts the chart parts written ahead in their places in the package, once they are all done; nothing
// without them. Called after the sheets, before the parts' sizes are needed.
void place_chart_texts(PackageParts& parts);
// The sheet's drawing element, storing the media and drawing parts; nothing without objects.
void write_sheet_drawing(std::string& out, const model::Workbook& workbook, std::size_t sheet_index,
                         PackageParts& parts, RelationshipList& rels, const std::vector<SheetSlicer>& slicers);

}  // namespace quorvel::xlsx
