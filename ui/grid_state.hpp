#pragma once
// The records the grid, the cell editor, the formula bar and the pop-ups share through the UI
// object: the open cell edit, the status-bar mode, the pointer gesture under way, the pop-up
// requests and the text box edit. Each is written by one part and read by the others.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/cell_ref.hpp"
#include "ui/platform/geometry.hpp"

namespace quorvel::engine {
struct PaperLayout;
}

namespace quorvel::ui {

// The open cell edit. Text positions are counts of characters, turned into byte offsets when used.
struct CellEditor {
  std::string text;
  std::size_t cursor = 0;  // in characters; past the end means the end
  // The byte range of the text that pointing inserted last; forgotten when the user types.
  std::optional<std::pair<std::size_t, std::size_t>> last_insert;
  std::vector<std::string> function_list;  // at most 12 names offered for completion
  std::size_t function_index = 0;
  std::optional<std::string> suggestion;  // the AutoComplete value, with its own capitalisation
  std::size_t sheet = 0;
  std::uint32_t row = 0, col = 0;  // the edited cell (the top-left cell of a merged area)
  std::optional<core::CellRef> pointer;  // the cell pointing marked last
  bool localized = false;  // typed in the Spanish form (";" between arguments)
  bool enter_mode = false;  // began by typing: arrow keys end the entry
  bool in_formula_bar = false;
  bool focus_pending = false;
  bool cursor_pending = false;
  // The text an edit of the cell's content opened with (not one begun by typing): committed
  // unchanged, it changes nothing.
  std::optional<std::string> opened_with;

  core::CellRef cell() const { return core::CellRef{row, col}; }
};

// The eight colours of a formula's references, by the colour index each reference gets: the editor's
// text and the grid's reference boxes use the same ones, so that a reference and its box match.
inline constexpr std::uint32_t REFERENCE_PALETTE[8] = {0x2E6FD8, 0xD03C3C, 0x7A4FC9, 0x2B9A4A,
                                                       0xC25E1E, 0x1D92A6, 0xB83B8E, 0x8A7A1F};

// The status bar's mode.
enum class EditMode : std::uint8_t { Ready = 0, Enter = 1, Edit = 2, Point = 3 };

// ---- The pointer gesture under way on the grid ----

struct DragSelectCells {};
struct DragSelectRows {
  std::uint32_t anchor_row = 0;
};
struct DragSelectColumns {
  std::uint32_t anchor_col = 0;
};
struct DragMoveColumns {
  std::uint32_t first_col = 0, last_col = 0;
  bool target_valid = false;
  std::uint32_t target_col = 0;  // the column before which the block goes
};
struct DragResizeColumn {
  std::uint32_t col = 0;
  float start_x = 0;
  double start_width = 0;  // sheet units
};
struct DragResizeRow {
  std::uint32_t row = 0;
  float start_y = 0;
  double start_height = 0;  // sheet units
};
struct DragFillHandle {
  bool moved = false;
  core::RangeRef target;
};
enum class FreezeAxis : std::uint8_t { Columns, Rows };
struct DragFreezePanes {
  FreezeAxis axis = FreezeAxis::Columns;
  bool moved = false;
  std::uint32_t count = 0;
};
struct DragMoveCells {
  std::uint32_t grab_row = 0, grab_col = 0;
  bool moved = false;
  std::uint32_t dest_row = 0, dest_col = 0;
};
struct DragMoveObject {
  bool resize = false;
  std::uint32_t id = 0;
  platform::Vec2 press;
  std::uint32_t row = 0, col = 0;  // the anchor's cell at the press
  float dx = 0, dy = 0, width = 0, height = 0;
  std::string kind;  // "chart", "image", "shape" or "slicer"
};
using GridDrag = std::variant<std::monostate, DragSelectCells, DragSelectRows, DragSelectColumns, DragMoveColumns,
                              DragResizeColumn, DragResizeRow, DragFillHandle, DragFreezePanes, DragMoveCells,
                              DragMoveObject>;

// The program's own double-click detection on cells.
struct LastCellClick {
  std::uint32_t row = 0, col = 0;
  double ms = 0;
};

// ---- Pop-up requests: made by the pointer pass, hosted by the grid frame until it closes them ----

struct FilterMenuRequest {
  std::uint32_t column = 0, row = 0;
  float x = 0, y = 0;
};
struct ValidationListRequest {
  std::uint32_t row = 0, column = 0;
};
enum class HeaderMenuKind : std::uint8_t { None, Rows, Columns };
struct HeaderMenuRequest {
  HeaderMenuKind kind = HeaderMenuKind::None;
  float x = 0, y = 0;
};
struct ContextMenuRequest {
  float x = 0, y = 0;
};

// ---- Zoom gestures: Ctrl+wheel and pinch, stepped through the presets and animated ----

struct ZoomGestureState {
  std::uint64_t window = 0;
  std::size_t sheet = 0;
  double last_event = 0;  // seconds of the input clock
  float accumulator = 0;  // gesture not yet turned into preset steps
  bool pending = false;   // the target is not reached yet
  std::uint16_t target = 100;
  std::uint16_t base = 100;  // the zoom last seen or set
};

// ---- The page layout view's header and footer editor ----

enum class HeaderFooterVariant : std::uint8_t { Default, Even, First };

struct HeaderFooterEdit {
  std::size_t sheet = 0;
  std::size_t page_row = 0, page_col = 0;
  bool footer = false;
  HeaderFooterVariant variant = HeaderFooterVariant::Default;
  std::uint8_t section = 1;  // 0 left, 1 centre, 2 right
  std::array<std::string, 3> sections, initial;  // with display codes ("&[Page]")
  std::size_t cursor = 0;                        // characters into the active section
  std::optional<std::size_t> pending_cursor;
  bool focus_requested = false;
  std::string saved_tab;
};

// ---- Margins dragged on the page layout view's rulers ----

inline constexpr std::uint8_t NO_MARGIN = 6;  // left, right, top, bottom, header, footer are 0 … 5

struct MarginDrag {
  std::size_t sheet = 0;
  std::size_t page = 0;  // page column (left, right) or page row (the others) grabbed
  std::uint8_t kind = NO_MARGIN;
  float start = 0, current = 0;  // inches
  std::shared_ptr<const engine::PaperLayout> preview;
  float preview_value = 0;
};

// ---- The in-place edit of a text box ----

struct TextBoxEdit {
  std::string text;
  std::string initial;
  std::uint64_t window = 0;
  std::size_t sheet = 0;
  std::optional<platform::Rect> editor_rect;
  std::uint32_t shape_id = 0;
  bool focus_request = false;
};

}  // namespace quorvel::ui
