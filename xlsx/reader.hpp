#pragma once
// The .xlsx reader: a whole package in memory to a Workbook and the notices of what was dropped or
// changed on the way, or the FileError that ends the read. Also the reader context that every part
// reader is lent, and the pieces of the reader that other readers reuse (the styles part, colours,
// the theme, sheet names, print areas and titles).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/result.hpp"
#include "core/value.hpp"
#include "model/drawing.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "xlsx/cell_pictures.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/package.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

// Every workbook-level part is read within this many bytes.
inline constexpr std::uint64_t WORKBOOK_PART_LIMIT = 67'108'864;
// Each table of the styles part (cell formats, fonts, fills, borders, differential formats, number
// formats) keeps at most this many entries, and the part at most STYLE_ELEMENT_LIMIT elements in all;
// the rest is dropped with a notice.
inline constexpr std::size_t STYLE_TABLE_LIMIT = 65'536;
inline constexpr std::size_t STYLE_ELEMENT_LIMIT = 500'000;
// The shared strings, like the worksheets, may be large (see read_part).
inline constexpr std::uint64_t SHARED_STRINGS_PART_LIMIT = BIG_PART_LIMIT;
// A shared-string item that the reader builds as a tree (one of unusual markup) keeps this many
// children, and each of its runs as many.
inline constexpr std::size_t MAX_STRING_ITEM_CHILDREN = 65'536;
// At most this many worksheets are read (a package holds at most 10,000 parts, but any number of
// sheet entries may name the same one).
inline constexpr std::size_t MAX_WORKSHEETS = 10'000;
// The feature property bag names at most this many cell-format complements.
inline constexpr std::size_t MAX_CHECKBOX_FLAGS = 100'000;

// The shared strings of a package by number. Equal short texts are held once, so a part of many
// empty or repeated items costs a few bytes an item.
class SharedStrings {
 public:
  std::size_t size() const { return ids_.size(); }
  const core::SharedText& operator[](std::size_t i) const { return (*texts_)[ids_[i]]; }
  // What keeps every text of the table alive. A text handed out as a view of the table's own
  // (`core::SharedText(holder, text.get())`, through a holder of that owner) takes a count of that
  // holder, not of the text: threads reading cells side by side each hold their own, so millions of
  // cells of a few texts never pass one count's cache line between them.
  std::shared_ptr<const void> owner() const { return texts_; }
  // The next number for a text of its own.
  void push_back(core::SharedText text);
  // The next number for `text`, held once with the earlier items of the same short text.
  void add(std::string&& text);
  // Keeps the first `count` numbers.
  void resize(std::size_t count);

 private:
  static constexpr std::size_t REMEMBERED = 16'384;    // distinct short texts looked up
  static constexpr std::size_t SHORT_TEXT = 64;        // bytes of a text looked up at most
  std::vector<std::uint32_t> ids_;                     // by number, into texts_
  // Shared, so that the texts handed out as views of it keep it (see owner()).
  std::shared_ptr<std::vector<core::SharedText>> texts_ = std::make_shared<std::vector<core::SharedText>>();
  std::unordered_map<std::string_view, std::uint32_t> short_;  // views of texts_
  static constexpr std::uint32_t NO_TEXT = UINT32_MAX;
  std::uint32_t empty_ = NO_TEXT;  // the empty text's index in texts_
};

// The state of one read, lent to every part reader. Only the notices and the style table leave it.
struct PivotCacheIndex;

struct XlsxReadContext {
  ImportWarnings warnings;
  PivotCacheIndex* pivot_caches = nullptr;  // the workbook's pivot cache list, while the sheets are read
  SharedStrings shared_strings;                              // by shared-string number
  std::vector<std::uint32_t> xf_style_ids;                   // style id by cell-format (`s`) index
  std::vector<model::Style> dxf_styles;                      // differential formats by dxfId
  std::vector<std::uint32_t> palette;                        // indexed colours, 0xRRGGBB
  model::StyleTable styles;                                  // becomes the workbook's style table
  CellPictureTable cell_pictures;                            // pictures in cells by `vm` - 1
  std::vector<std::pair<std::string, unsigned>> cf_ext_ids;  // per sheet: x14 conditional-format ids
  Package package;
  std::map<std::string, std::string> persons;           // person id -> display name
  std::map<std::uint32_t, std::string> number_formats;  // custom numFmtId -> format code
  std::uint32_t next_object_id = 1;                     // ids of tables, pictures, shapes, charts
  std::map<std::string, model::ImageData> drawing_pictures;  // bytes of the drawings' pictures by part
  std::vector<core::CellRef> legacy_formulas;           // formula cells without a dynamic-array mark
                                                        // in the worksheet being read
  std::vector<std::vector<core::CellRef>> legacy_formulas_by_sheet;  // the same, by sheet index
  // Slicers while the sheets are read (read_slicers.hpp): the name of each slicer frame of the
  // drawings by the slicer's id, the entries of the sheet's slicers parts, the cache each slicer of
  // the sheets read names by its id, and the tables' names by their id in the file.
  struct SlicerEntry {
    std::string name, cache, caption;
    std::uint32_t columns = 1;
  };
  std::map<std::uint32_t, std::string> slicer_frames;
  std::vector<SlicerEntry> slicer_entries;
  std::map<std::uint32_t, std::string> slicer_caches_named;
  std::map<std::uint32_t, std::string> table_names_by_file_id;
  bool date1904 = false;
  PartWindows part_windows;  // how the worksheet and shared-string parts are read (tests shrink them)
  // A worksheet part that only one sheet reads and that has no relationships (nothing reads it again)
  // gives its compressed bytes back as it is decoded (PartWindows::let_go); the parts of the sheets,
  // by normalised name, with the number of sheets that read each.
  bool let_go_of_sheet_bytes = false;
  std::unordered_map<std::string, std::size_t> sheet_part_uses;
};

struct XlsxReadOutput {
  model::Workbook workbook;
  ImportWarnings warnings;
};

// Reads a whole package held in memory; `bytes` must stay alive for the call only.
core::Result<XlsxReadOutput, FileError> read_xlsx(std::string_view bytes);
// The same over a package opened already; its bytes must stay alive for the call. `windows` sets
// how its large parts are read (the result never depends on it).
core::Result<XlsxReadOutput, FileError> read_xlsx(Package package, const PartWindows& windows = {});

// An optional XML part: absent gives the notice "missing part {part}" and nothing; a part over its
// size limit gives the error (the caller ends the read with it); any other failure gives the notice
// "skipped {part}: {error}" and nothing.
core::Result<std::optional<XmlElement>, FileError> warn_missing_part(XlsxReadContext& context, std::string_view part);

// The first relationship of the short type, in document order; nullptr when there is none.
const Relationship* find_relationship(const std::vector<Relationship>& relationships, std::string_view short_type);

// The name a sheet read at `position` (counting every `sheet` element from 0) gets in `workbook`:
// cut to 31 characters, "Sheet{n}" when blank, "{first 25 characters} ({n})" when taken.
std::string unique_sheet_name(const model::Workbook& workbook, std::string_view name, std::size_t position);

// "Sheet1!$A$1:$D$20,..." -> A1:D20 (the first area only).
std::optional<core::RangeRef> parse_print_area(std::string_view text);

struct PrintTitles {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> rows;  // 0-based first and last
  std::optional<std::pair<std::uint32_t, std::uint32_t>> cols;
};
// "Sheet1!$A:$B,Sheet1!$1:$2" -> columns 0-1 and rows 0-1.
PrintTitles parse_print_titles(std::string_view text);

// A sheet with the model's defaults.
model::Sheet new_sheet_named(std::string_view name);

// ---- Workbook-level parts ------------------------------------------------------------------------

// The theme part's colour scheme and fonts over the default theme; never fails.
model::Theme read_theme(const XmlElement& root);
// One flag per XF complement of the feature property bag: whether it shows a checkbox.
std::vector<bool> read_feature_property_bag(const XmlElement& root);

// Steps of read_xlsx for the other workbook-level parts; `relationships` are the workbook part's,
// except for the document properties, which hang off the package root.
core::Result<core::Unit, FileError> read_shared_strings(XlsxReadContext& context,
                                                        const std::vector<Relationship>& relationships);
void read_persons(XlsxReadContext& context, const std::vector<Relationship>& relationships);
void read_document_properties(XlsxReadContext& context, const std::vector<Relationship>& root_relationships,
                              model::DocProps& props);
core::Result<core::Unit, FileError> read_macro_project(XlsxReadContext& context,
                                                       const std::vector<Relationship>& relationships,
                                                       model::Workbook& workbook);

// ---- The styles part -----------------------------------------------------------------------------

struct ParsedStyles {
  std::vector<model::Style> cell_formats;          // one per `cellXfs` `xf`
  std::vector<model::Style> differential_formats;  // one per `dxfs` `dxf`
  std::vector<std::uint32_t> palette;              // indexed colours, 0xRRGGBB
  std::vector<std::pair<std::string, model::Style>> named_styles;
  std::map<std::uint32_t, std::string> number_formats;  // custom numFmtId -> code
};

// The 64 default indexed colours.
std::vector<std::uint32_t> default_palette();

ParsedStyles read_styles(const XmlElement& style_sheet, const std::vector<bool>& checkbox_flags);
// A SpreadsheetML colour element (`color`, `fgColor`, `tabColor`, ...).
model::Color read_color(const XmlElement& element, const std::vector<std::uint32_t>& palette);
model::Font read_font(const XmlElement& element, const std::vector<std::uint32_t>& palette);
// The custom code of the id, else its built-in code, else "General".
model::FormatText number_format_for_id(std::uint32_t id, const std::map<std::uint32_t, std::string>& number_formats);

// The `s` index of a cell or row mapped to a style id (0 when out of range).
inline std::uint32_t style_for_xf(const XlsxReadContext& context, std::uint32_t xf) {
  return xf < context.xf_style_ids.size() ? context.xf_style_ids[xf] : 0;
}

// A plain unsigned decimal with an optional "+" (an index or count in a part), or none.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text);

}  // namespace quorvel::xlsx
