#pragma once
// The workbook and its sheets, with their companion records, defaults, sheet-name rules and lookups.
//
// A workbook holds its sheets through shared pointers: a copy of the workbook (an undo version)
// copies the list of sheet pointers (shared in runs, see sheet_list.hpp), and the first change to a
// sheet in one version replaces it by a private copy in that version only (`sheet_mut`). Inside a
// sheet the cells live in shared bands and the cell-keyed maps and line records in shared maps, all
// copied on first write, so an edit copies one sheet record and what it touches.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/autofilter.hpp"
#include "model/cell_store.hpp"
#include "model/color.hpp"
#include "model/cond_format_list.hpp"
#include "model/conditional_format.hpp"
#include "model/enum_names.hpp"
#include "model/name_list.hpp"
#include "model/geometry.hpp"
#include "model/hyperlink.hpp"
#include "model/password_hash.hpp"
#include "model/print_settings.hpp"
#include "model/run_list.hpp"
#include "model/run_map.hpp"
#include "model/shared_map.hpp"
#include "model/shared_value.hpp"
#include "model/sheet_list.hpp"
#include "model/sparkline.hpp"
#include "model/spill_store.hpp"
#include "model/style.hpp"
#include "model/table.hpp"
#include "model/validation.hpp"

namespace quorvel::xlsx {
// Package content of a workbook file that the model does not hold; the model never looks inside.
struct PassthroughStore;
}  // namespace quorvel::xlsx

namespace quorvel::model {

// The records of the drawing layer and of pivots, each in a header of its own that a file using them
// includes. The sheet's special members are defined where they are complete (workbook.cpp), so a
// change to one of these headers rebuilds only the files that use it.
struct Chart;       // chart.hpp
struct Image;       // drawing.hpp
struct PivotTable;  // pivot.hpp
struct Shape;       // drawing.hpp
struct Slicer;      // slicer.hpp

using PassthroughStore = xlsx::PassthroughStore;
using SharedPassthrough = std::shared_ptr<const PassthroughStore>;

enum class DateSystem : std::uint8_t { D1900 = 0, D1904 = 1 };
enum class CalcMode : std::uint8_t { Automatic = 0, AutomaticExceptTables = 1, Manual = 2 };
enum class SheetVisibility : std::uint8_t { Visible = 0, Hidden = 1, VeryHidden = 2 };
enum class SheetView : std::uint8_t { normal = 0, pageLayout = 1, pageBreakPreview = 2 };

template <>
struct VariantNames<DateSystem> {
  static constexpr std::array<std::string_view, 2> names{"D1900", "D1904"};
};
template <>
struct VariantNames<CalcMode> {
  static constexpr std::array<std::string_view, 3> names{"Automatic", "AutomaticExceptTables", "Manual"};
};
template <>
struct VariantNames<SheetVisibility> {
  static constexpr std::array<std::string_view, 3> names{"Visible", "Hidden", "VeryHidden"};
};
template <>
struct VariantNames<SheetView> {
  static constexpr std::array<std::string_view, 3> names{"normal", "pageLayout", "pageBreakPreview"};
};

struct CalcSettings {
  CalcMode mode = CalcMode::Automatic;
  bool iterative = false;  // iterative calculation of circular references
  std::uint32_t max_iterations = 100;
  double max_change = 0.001;
  bool precision_as_displayed = false;
  friend bool operator==(const CalcSettings&, const CalcSettings&) = default;
};

// Document properties; each text is empty when unset.
struct DocProps {
  std::string title;
  std::string subject;
  std::string author;
  std::string company;
  std::string keywords;
  std::string description;
  friend bool operator==(const DocProps&, const DocProps&) = default;
};

// A picture placed in a cell; shared by the copies of the sheets that hold it.
struct CellPicture {
  Bytes data;        // the encoded picture file
  std::string mime;  // its media type
  std::string alt;   // alternative text
  friend bool operator==(const CellPicture&, const CellPicture&) = default;
};
using SharedCellPicture = std::shared_ptr<const CellPicture>;

// A note (threaded false) or a comment thread (threaded true) on one cell.
struct Comment {
  std::string author;  // of the note, or of the first entry of the thread
  std::string text;
  std::vector<std::pair<std::string, std::string>> replies;  // (author, text), oldest first
  bool threaded = false;
  bool resolved = false;
  bool visible = false;            // the note is shown on the sheet
  std::vector<std::string> dates;  // date-and-time texts of the entries, as a workbook file gave them
  friend bool operator==(const Comment&, const Comment&) = default;
};

// The protection of one sheet: each flag is true when users may do that while the sheet is protected.
struct SheetProtection {
  std::optional<PasswordHash> password;
  std::optional<std::uint64_t> password_hash;  // an older verifier form, kept as read
  bool select_locked = true;
  bool select_unlocked = true;
  bool format_cells = false;
  bool format_columns = false;
  bool format_rows = false;
  bool insert_columns = false;
  bool insert_rows = false;
  bool delete_columns = false;
  bool delete_rows = false;
  bool sort = false;
  bool autofilter = false;

  bool has_password() const { return password.has_value() || password_hash.has_value(); }
  friend bool operator==(const SheetProtection&, const SheetProtection&) = default;
};

// Ranges that stay editable on a protected sheet, optionally behind their own password.
struct EditRange {
  std::string title;
  std::vector<core::RangeRef> ranges;
  std::optional<PasswordHash> password;             // none: anybody may edit
  std::optional<std::string> security_descriptor;   // carried from and to workbook files
  friend bool operator==(const EditRange&, const EditRange&) = default;
};

// A sheet identity no record took before (thread-safe).
std::uint64_t next_sheet_identity();

struct Sheet {
  Sheet();
  Sheet(const Sheet&);
  Sheet(Sheet&&) noexcept;
  Sheet& operator=(const Sheet&);
  Sheet& operator=(Sheet&&) noexcept;
  ~Sheet();

  std::string name;
  // Which sheet this record is a version of, for as long as the program runs: every new record takes
  // a number no other record took, and the copies that edits make keep it, so a sheet is found again
  // after it moved or other sheets came and went, whatever its place, name or cells (a copy of the
  // sheet made a sheet of its own takes a new one). Never saved.
  std::uint64_t identity = next_sheet_identity();
  CellStore cells;
  RunMap<core::CellRef, SharedCellPicture> cell_pictures;
  LineMap cols;
  LineMap rows;
  float default_col_width = 64.0f;   // pixels at 100 % zoom
  float default_row_height = 20.0f;  // pixels at 100 % zoom
  std::vector<core::RangeRef> merges;  // in creation order
  // The first cell of the scrolling pane (row, column): the rows above and columns left of it are frozen.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> freeze;
  std::optional<Color> tab_color;
  SheetVisibility visibility = SheetVisibility::Visible;
  bool show_gridlines = true;
  bool show_headings = true;
  bool show_formulas = false;
  bool show_zeros = true;
  bool right_to_left = false;
  std::uint16_t zoom = 100;  // percent
  CondFormatList cond_formats;    // in list order, shared in runs between copies (cond_format_list.hpp)
  RunList<Validation> validations;  // shared in runs between copies
  RunList<Table> tables;  // in creation order, shared in runs between copies
  std::optional<AutoFilter> autofilter;
  RunMap<core::CellRef, Comment> comments;      // shared run by run between copies of the sheet
  RunMap<core::CellRef, Hyperlink> hyperlinks;  // the same
  RunList<Chart> charts;  // shared run by run between copies of the sheet
  RunList<Image> images;  // shared in runs between copies
  RunList<Shape> shapes;          // shared in runs between copies
  RunList<Sparkline> sparklines;  // shared in runs between copies, found by cell
  std::vector<Slicer> slicers;
  std::vector<PivotTable> pivots;
  std::optional<SheetProtection> protection;
  std::vector<EditRange> edit_ranges;
  PrintSettings print = default_print_settings();
  core::CellRef view_active;    // the sheet's active cell
  core::CellRef view_top_left;  // the top-left visible cell of the view
  SheetView view = SheetView::normal;

  // Not serialised. Written by recalculation only: values that array results place into cells other
  // than their own, and the range each spilling formula's result covers, by its anchor cell.
  SpillStore spill_values;
  SharedMap<core::CellRef, core::RangeRef> spill_areas;
  SharedPassthrough passthrough;
};


// Where the references of a kept part stand in its bytes (offset, length; raw, entities unresolved),
// in order, and each one's text as read (entities resolved). Shared, never changed.
struct KeptReferenceSpans {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::vector<std::string> references;
};

// The chart of a chart sheet, whose parts the passthrough store keeps as read: its references'
// present texts, which follow structural edits, sheet renames and deletes as every chart reference
// does. A save writes the part's bytes with each reference's present text in its place.
struct ChartSheetReferences {
  std::string part;  // the chart part's name in the store, normalised
  std::shared_ptr<const KeptReferenceSpans> read;
  std::vector<std::string> references;  // the present texts, one a span
};

// The tables (names, styles, theme, custom lists, cell styles) are shared between copies of the
// workbook like the sheets are; write them through `mut()` (see shared_value.hpp).
struct Workbook {
  SheetList sheets;
  NameList names;  // in creation order (name_list.hpp)
  SharedValue<StyleTable> styles = default_style_table();
  SharedValue<Theme> theme = default_theme();
  DateSystem date_system = DateSystem::D1900;
  CalcSettings calc;
  std::uint64_t active_sheet = 0;  // index into `sheets` of the sheet shown
  DocProps props;
  bool protected_structure = false;  // sheets may not be added, moved, renamed or deleted
  std::optional<PasswordHash> structure_password;
  SharedValue<std::vector<std::vector<std::string>>> custom_lists;
  // Named cell styles, in the order they were made; shared run by run between copies.
  SharedValue<RunList<std::pair<std::string, Style>>> cell_styles;
  std::optional<Bytes> vba_project;                        // a macro project held as bytes, never run
  std::optional<std::uint8_t> csv_delimiter;
  SharedPassthrough passthrough;  // not serialised
  // The references of the chart sheets' charts kept in `passthrough`; not serialised.
  std::vector<ChartSheetReferences> chart_sheet_references;

  bool date1904() const { return date_system == DateSystem::D1904; }
};

// ---- Defaults ----

Workbook new_workbook();  // one sheet, "Sheet1"
Sheet new_sheet(std::string_view name);

// Places a sheet record in a shared allocation of its own. Sheet records that a workbook holds are
// made with this (or clone_sheet), never as const objects, so `sheet_mut` may write a record in place
// once nobody else holds it.
std::shared_ptr<Sheet> share_sheet(Sheet sheet);
// A field-by-field copy in a new allocation. Bands, the shared maps, formulas, texts, arrays, pictures
// and the passthrough store are shared with the original, not duplicated.
std::shared_ptr<Sheet> clone_sheet(const Sheet& sheet);

// The index of the sheet whose record is a version of the one with this identity; none when no sheet is.
std::optional<std::size_t> sheet_with_identity(const SheetList& sheets, std::uint64_t identity);

// Mutable access to the sheet at the index, private to this workbook (copied while another version
// holds it); nullptr when the index is out of range.
Sheet* sheet_mut(Workbook& workbook, std::size_t index);

// ---- Names and lookups ----

// The first sheet whose name equals `name` ASCII-case-insensitively.
std::optional<std::size_t> sheet_index(const SheetList& sheets, std::string_view name);
// None when the name is acceptable, else the message for the user. `renamed` is the index of the sheet
// being renamed (its own name does not count as taken). The name is checked as given, untrimmed.
std::optional<std::string> validate_sheet_name(const SheetList& sheets, std::string_view name,
                                               std::optional<std::size_t> renamed);
// "Sheet" + the smallest n >= 1 that no sheet's name equals.
std::string next_free_sheet_name(const SheetList& sheets);
// The number n when `name` is `stem` + n + `tail` (ASCII case ignored), n written in decimal digits
// without a leading zero, as std::to_string writes it; none otherwise.
std::optional<std::uint64_t> numbered_name(std::string_view name, std::string_view stem, std::string_view tail);
// The smallest number from `first` on that `taken` does not hold, found in one pass.
std::uint64_t first_free_number(const std::vector<std::uint64_t>& taken, std::uint64_t first);
// An id that no chart, image, shape, table or slicer of the workbook carries: one more than the
// largest of them, 1 when there is none.
std::uint32_t next_object_id(const Workbook& workbook);
// The largest id of the workbook's charts, images, shapes, tables and slicers; 0 when there is none.
std::uint32_t largest_object_id(const Workbook& workbook);

struct TableLocation {
  std::size_t sheet = 0;
  std::size_t table = 0;
  friend bool operator==(const TableLocation&, const TableLocation&) = default;
};
// The first table, in sheet order and then table order, named `name` ASCII-case-insensitively.
std::optional<TableLocation> find_table(const Workbook& workbook, std::string_view name);
// A name scoped to the sheet, else a workbook-wide one; names scoped to other sheets are never found.
const DefinedName* find_defined_name(const std::vector<DefinedName>& names, std::string_view name,
                                     std::size_t sheet_index);

}  // namespace quorvel::model
