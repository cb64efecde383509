#pragma once
// The engine's state: the open workbooks with their selection and undo history, the action log, the
// engine clipboard and the application options.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "calc/recalc.hpp"
#include "core/cell_ref.hpp"
#include "engine/file_stamp.hpp"
#include "engine/json.hpp"
#include "engine/user_words.hpp"
#include "model/workbook.hpp"

namespace quorvel::engine {

using SharedWorkbook = std::shared_ptr<const model::Workbook>;

// The selection of one sheet: the ranges (the last one is the range the keyboard extends), the active
// cell and the anchor from which Shift-extended moves grow the last range.
struct Selection {
  std::vector<core::RangeRef> ranges;
  core::CellRef active_cell;
  core::CellRef anchor_cell;

  // One range at the cell, active and anchored there.
  static Selection at(core::CellRef cell) { return Selection{{core::RangeRef::single(cell)}, cell, cell}; }
  friend bool operator==(const Selection&, const Selection&) = default;
};

// One step of an undo or redo stack.
struct UndoStep {
  std::string label;  // the command's label without trailing "…"
  std::vector<core::RangeRef> selection;
  core::CellRef active_cell;
  core::CellRef anchor_cell;
  SharedWorkbook model;  // the model as it was before the command
  // The dependency graph of `model` (or its build, when left for later), kept by the newest few steps
  // so that stepping back to them swaps graphs instead of rebuilding one over the whole workbook;
  // none means rebuild.
  std::shared_ptr<calc::GraphSlot> graph;
};

// How many steps of the undo and redo stacks together keep their graph.
inline constexpr std::size_t KEPT_UNDO_GRAPHS = 4;

inline constexpr std::size_t MAX_UNDO_STEPS = 100;

// One entry of the action log and one effect left for the user interface: both carry JSON, so they
// are defined in engine_records.hpp; the Engine's members that hold them are built in open_workbook.cpp.
struct CommandRequest;
struct UiEffect;

inline constexpr std::size_t ACTION_LOG_LIMIT = 10'000;
inline constexpr std::size_t ACTION_LOG_TRIM = 5'000;

// The engine's own record of the last copy or cut.
struct EngineClipboard {
  std::string text;                          // the tab-separated text of the copied block
  std::vector<core::RangeRef> source_ranges;  // several copied ranges; empty for one
  SharedWorkbook workbook;                   // what a paste reads from
  std::uint64_t sheet = 0;                   // the source sheet in `workbook`
  core::RangeRef range;                      // the copied block on that sheet
  core::RangeRef requested_range;            // the first range as requested, before whole lines were cut
  std::uint64_t book_id = 0;                 // the open workbook that was active at copy time
  bool cut = false;
  // The source sheet as its open workbook holds it now, wherever the sheet list has put it
  // (model::Sheet::identity): `sheet` is its place in `workbook`, the version copied.
  std::uint64_t sheet_identity = 0;
  // The copy is marked (its marquee is drawn, Enter pastes it) until an edit ends the mark; a cut
  // ends with its mark (copy_mark.hpp).
  bool marked = true;
  std::uint64_t serial = 0;  // which copy or cut made the record (unique in the process)
  // Made from another program's text (for Paste Special): its formulas were written for the book
  // they land in, so a paste keeps every name they hold.
  bool outside_text = false;
};

// The formats the format painter picked up: the workbook version of the pick-up with its sheet and the
// source block; a sticky pick-up stays after painting.
struct PickedFormat {
  SharedWorkbook workbook;
  std::uint64_t sheet = 0;
  core::RangeRef range;
  bool sticky = false;
};

// The kind of a file name's extension, shared by opening and saving.
enum class ExtensionKind : std::uint8_t { Xlsx, Xls, Xlsb, Ods, Csv, Tsv, Json, Html, None };

// An allow-edit range unlocked with its password: (sheet name, range title).
using UnlockedRange = std::pair<std::string, std::string>;

// Drops the graphs of all but the KEPT_UNDO_GRAPHS steps nearest the present.
struct OpenWorkbook;
void trim_kept_graphs(OpenWorkbook& book);
// The kept graph's contents: moved out when nothing else holds it (a copied engine may), else copied
// (a graph left for later then shares its build).
calc::GraphSlot take_kept_graph(std::shared_ptr<calc::GraphSlot> graph);

struct OpenWorkbook {
  calc::CalcState calc;  // the calculation state of `model`, with its dependency graph
  std::vector<core::RangeRef> selection;
  core::CellRef active_cell;
  core::CellRef anchor_cell;
  std::vector<UndoStep> undo;  // oldest first
  std::vector<UndoStep> redo;  // the next step to redo last
  std::string name;            // "Book1", or the name the opener gave
  std::vector<Selection> sheet_selections;  // each sheet's selection while another sheet is active
  std::vector<UnlockedRange> unlocked_ranges;
  std::optional<std::filesystem::path> path;
  SharedWorkbook model;
  SharedWorkbook saved_model;  // the model as last read or saved; dirty while `model` is another object
  std::uint64_t history_version = 1;
  std::uint64_t id = 0;  // unique for the life of the process
  // The graph a command replaced by rebuilding it, with the model it belonged to; the command's undo
  // step takes it when that model is the one the step restores. Emptied after every command.
  struct ReplacedGraph {
    SharedWorkbook model;
    std::shared_ptr<calc::GraphSlot> graph;
  } replaced_graph;
  // The format a save to the book's own path writes when the path's extension does not tell.
  ExtensionKind save_format = ExtensionKind::None;
  // What the book's file held when it was read or last saved here: a save in place writes the form
  // it was read as (whatever the name says) and refuses to replace a file another program changed.
  struct FileRecord {
    ExtensionKind form = ExtensionKind::None;  // Xlsx, Json, Csv or Tsv
    FileStamp stamp;
    std::optional<std::uint64_t> digest;  // of the bytes read; none after a save (they are not read back)
    // Of a text form: the identity of the sheet that holds the file's rows (a save in place writes that
    // sheet, whatever its name and place now) and its name when read or saved, and the encoding the
    // text was read in when it was not UTF-8 ("UTF-16", "Windows-1252"; a save writes UTF-8).
    std::uint64_t sheet_identity = 0;
    std::string sheet_name;
    std::string encoding;
  };
  std::optional<FileRecord> file;
  // The index of the sheet that holds a text file's rows; none when the model no longer has it (the
  // sheet was deleted) or the book has no text file.
  std::optional<std::size_t> text_file_sheet() const;
  // The numbers that the names of `model`'s sheets take in the series of names the sheet commands
  // give ("Sheet" + n; "Name (n)" for a copy of the sheet "Name"), and the largest object id of its
  // sheets, kept by those commands for the model they install, so that adding sheet after sheet
  // reads no other sheet (see kept_numbers.hpp). Counted again whenever the book's model is another one than `model`.
  struct NameSeries {
    bool copies = false;  // a copy's series, else the "Sheet" series
    std::string source;   // the copied sheet's name
    std::unordered_set<std::uint64_t> taken;
    std::uint64_t first_free = 0;  // the smallest number of the series that `taken` does not hold
  };
  // The names of the tables (ASCII-lowered) and the numbers n of those named "Table" + n.
  struct TableNames {
    std::unordered_set<std::string> folded;
    std::unordered_set<std::uint64_t> numbers;
    std::uint64_t first_free;  // the smallest n >= 1 that `numbers` does not hold
  };
  struct KeptNumbers {
    SharedWorkbook model;
    std::vector<NameSeries> series;                  // the few asked for last
    std::optional<std::uint32_t> largest_object_id;  // of the charts, pictures, shapes, tables, slicers
    std::optional<TableNames> tables;
  } kept_numbers;

  bool dirty() const { return model != saved_model; }
  Selection current_selection() const { return Selection{selection, active_cell, anchor_cell}; }
  void set_selection(Selection s) {
    selection = std::move(s.ranges);
    active_cell = s.active_cell;
    anchor_cell = s.anchor_cell;
  }
};

enum class EngineMode : std::uint8_t { Ready, Enter, Edit, Point };

// The application options, stored in prefs.json.
struct Prefs {
  std::string enter_direction = "down";
  bool autocomplete = true;
  std::string user_name = "Quorvel User";
  std::string default_font = "Calibri";
  float default_font_size = 11.0f;
  std::uint64_t sheets_in_new_workbook = 1;  // prefs.json allows any 64-bit count
  bool r1c1 = false;
  UserWords user_dictionary;
  bool formula_bar = true;
  friend bool operator==(const Prefs&, const Prefs&) = default;
};

Prefs default_prefs();

struct Engine;

namespace detail {
// What the dispatcher keeps while handlers run, so that a failed command can take back what the
// commands it ran recorded. Only the dispatcher touches it.
struct DispatchJournal {
  std::size_t depth = 0;                 // commands running, nested ones included
  std::vector<CommandRequest> trimmed;   // log entries trimmed away while a command ran (oldest first)
  // A book's undo and redo stacks as they were when a running command began, kept only once
  // something changes them before that command ends (a command rarely does: edit.undo run by a
  // script, a step of its own recorded by a nested command).
  struct KeptHistory {
    std::vector<UndoStep> undo;
    std::vector<UndoStep> redo;
    std::uint64_t history_version = 0;
  };
  // One per running command, outermost first: the book that was active when it began and, once
  // taken, the history it would go back to if it failed.
  struct Frame {
    std::optional<std::uint64_t> book_id;
    bool may_fail = true;  // false once its handler has returned: it no longer takes anything back
    std::shared_ptr<const KeptHistory> kept;
  };
  std::vector<Frame> frames;
  // Commands run at this depth record undo steps of their own, as outer ones do: a script's steps,
  // which then act on the run's own history (0: none).
  std::size_t own_steps_depth = 0;
};
}  // namespace detail

// A script run's own undo and redo stacks, kept between the calls of a run spread over several.
struct ScriptHistory {
  std::uint64_t book_id = 0;
  std::vector<UndoStep> undo;
  std::vector<UndoStep> redo;
};

// The positions of a workbook's named cell styles by their names with ASCII letters lowered, for the
// version of the list they were read from (held, so that no other list takes its place while it is).
struct CellStyleNames {
  model::SharedValue<model::RunList<std::pair<std::string, model::Style>>> of;
  std::unordered_map<std::string, std::vector<std::size_t>> positions;
};

// The "Book" numbers that unsaved books' names take, kept by open_blank_book so that opening book
// after book reads no other book. Counted again when the books are not the ones it left (their
// count or the last one's id differ); a save that gives a book a path forgets them.
struct BookNumbers {
  bool known = false;
  std::size_t count = 0;
  std::uint64_t last_id = 0;
  std::unordered_set<std::uint64_t> taken;
  std::uint64_t first_free = 1;
};

// A request to stop the running script, which it answers between its steps: the step that runs when
// the request comes finishes, and the run stops there; the request ends with the run. Set from any
// thread (an interrupt, a window's Cancel); a copied engine starts without a request.
class ScriptCancel {
 public:
  ScriptCancel() = default;
  ScriptCancel(const ScriptCancel&) noexcept {}
  ScriptCancel& operator=(const ScriptCancel&) noexcept { return *this; }
  ~ScriptCancel() = default;
  void request() { requested_.store(true, std::memory_order_relaxed); }
  // Whether a request came, which this takes away.
  bool take() { return requested_.exchange(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> requested_{false};
};

struct Engine {
  std::vector<OpenWorkbook> books;  // in the order they were opened
  BookNumbers book_numbers;
  std::size_t active = 0;           // no workbook is open while this is not below books.size()
  Prefs prefs = default_prefs();
  std::vector<CommandRequest> action_log;  // oldest first
  std::optional<EngineClipboard> clipboard;
  std::optional<PickedFormat> picked_format;  // emptied by a non-sticky paint and by Cancel Copy
  std::vector<UiEffect> ui_effects;  // oldest first
  EngineMode mode = EngineMode::Ready;
  // Run-time display switches of the review commands, shared by every open workbook and never saved.
  bool comments_pane_open = false;  // the task-pane host shows the Comments pane
  bool show_all_notes = false;      // the grid draws every note
  // Window and ink state of the view and draw commands, for as long as the program runs; never saved.
  std::vector<std::size_t> hidden_windows;  // window indexes in the order they were hidden (repeats allowed)
  bool rulers_hidden = false;               // the page layout view's rulers
  std::string ink_tool;                     // "pen", "eraser", or empty for none
  std::string pen_color;                    // colour text of new strokes; empty: the default
  float pen_width = 0;                      // width of new strokes; 0 or less: the default
  // While actions are recorded, the length of the action log when recording began.
  std::optional<std::size_t> recording_start;
  // While above zero a script's steps are running: the dispatcher refuses every command that would
  // reach outside its workbook, the commands those steps run in turn included.
  std::size_t scripts_running = 0;
  ScriptCancel script_cancel;
  // The steps of the script a run read last, with the store text they came from: a run that goes on
  // over several calls reads its workbook's store once.
  struct ScriptStepsRead {
    std::uint64_t book_id = 0;
    std::string name;
    std::string store_formula;
    std::shared_ptr<const Json> steps;
    bool steps_history = false;  // a step is an undo or a redo
  } script_steps_read;
  // The history a run spread over several calls hands to its next call (set only for that call).
  std::shared_ptr<ScriptHistory> script_history;
  detail::DispatchJournal journal;
  CellStyleNames cell_style_names;  // of the list the last New Cell Style made or read

  // Defined where the log and effect records are complete (open_workbook.cpp).
  Engine();
  Engine(const Engine&);
  Engine(Engine&&) noexcept;
  Engine& operator=(const Engine&);
  Engine& operator=(Engine&&) noexcept;
  ~Engine();

  bool has_workbook() const { return active < books.size(); }
  OpenWorkbook* active_book() { return has_workbook() ? &books[active] : nullptr; }
  const OpenWorkbook* active_book() const { return has_workbook() ? &books[active] : nullptr; }
  OpenWorkbook* find_book(std::uint64_t id);
};

// Called before anything changes the book's undo or redo stacks (or its history version) while
// commands run: each running command of that book that may still fail keeps the stacks as they are,
// unless it kept them already, so that its failure can give them back.
void keep_history_before_change(Engine& engine, const OpenWorkbook& book);

// A record for the model: calculated in full, selection at the active sheet's active cell, not dirty,
// empty histories, the next workbook id. Its dependency graph is left for later unless the
// recalculation needed it (see calc::recalculate_all_graph_later).
OpenWorkbook new_open_workbook(model::Workbook model, std::optional<std::filesystem::path> path, std::string name);
// Starts building, each on a thread of its own, the graphs of the open books that were left for later:
// a window does so once a book opens, so that the first edit finds the graph ready. Closing a book
// waits for its thread.
void build_graphs_in_background(Engine& engine);
// A second window on the source's workbook (New Window): the same version shared sheet by sheet, its
// computed values and calculation state, path, save format and selection, under the given name; not
// dirty, empty histories, the next workbook id. Nothing is recalculated.
OpenWorkbook linked_open_workbook(const OpenWorkbook& source, std::string name);
// Adds a blank workbook named by the first free "Book" number and makes it active; gives its index.
std::size_t open_blank_book(Engine& engine);
// Removes the workbook at the index (nothing when there is none) and keeps `active` in range.
void close_book(Engine& engine, std::size_t index);
// The file name of the path when there is one, else the workbook's own name.
std::string book_display_name(const OpenWorkbook& book);

// One window's view of a sheet: the sheet index and the first visible cell.
struct SheetView {
  std::uint64_t sheet = 0;
  core::CellRef top_left;
};
// Writes the scroll positions and the active cell into the model when they differ; a clean workbook
// stays clean.
void store_view_state(OpenWorkbook& book, const std::vector<SheetView>& views);
// Makes the sheet at the index the active one: the current selection is kept as the leaving sheet's
// saved selection and the target's saved selection (A1 when it has none) becomes current. Nothing
// happens for the active sheet or an index past the last sheet. A workbook that was unchanged since it
// was opened or saved stays unchanged.
void switch_active_sheet(OpenWorkbook& book, std::size_t index);
// A fresh sheet with every default.
model::Sheet new_sheet(std::string_view name);

}  // namespace quorvel::engine
