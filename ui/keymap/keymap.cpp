/*
 * Turns key presses on the grid into commands, dialogs and selection or editing actions. Stage 1
 * matches a key by its position with an exact modifier set, stage 3 matches it by its meaning
 * while Ctrl or Command is held. In both stages a fixed table is asked first, then the chords
 * parsed once from the commands' own rows. apply_keymap runs stage 1 and reports whether it took
 * the key, grid_shortcut runs stage 3, and chord_target gives the answer of both without running
 * anything. Stage 1 has to be offered the key first, since some chords appear in both tables with
 * different results.
 */
#include "ui/keymap/keymap.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/cell_ref.hpp"
#include "display/display_text.hpp"
#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "model/sheet_access.hpp"
#include "numfmt/render.hpp"
#include "ui/formula_locale.hpp"
#include "ui/platform/context.hpp"
#include "ui/platform/utf8.hpp"
#include "ui/ui_app.hpp"
#include "ui/ui_commands.hpp"

namespace quorvel::ui::keymap {

namespace {

using K = Key;
using A = KeyActionKind;

// Modifier sets of the chord tables.
constexpr std::uint8_t ALT = 1, CTRL = 2, SHIFT = 4;

// Command counts as Ctrl, so one table serves both keys. Masks are compared for equality: a chord
// listed with CTRL does not match when Shift is held too.
std::uint8_t mask_of(Modifiers m) {
  return std::uint8_t((m.alt ? ALT : 0) | (m.ctrl || m.command ? CTRL : 0) | (m.shift ? SHIFT : 0));
}

struct Chord {
  Key key;
  std::uint8_t mods;
  KeyAction action;
};

// The action only views its texts, so they must outlive it. Literals do, and so must the command
// ids that shortcut_for_key passes in from the rows.
constexpr KeyAction cmd(std::string_view id, std::string_view params = "{}") { return {A::Command, id, params, 0}; }
constexpr KeyAction dialog(std::string_view name, std::string_view params = "{}") { return {A::Dialog, name, params, 0}; }
constexpr KeyAction act(A kind, std::int32_t delta = 0) { return {kind, {}, "{}", delta}; }

// [SECTION] Stage 1: chords by key position that run no command with {} (those come from the
// commands' rows: catalogue.hpp's `keys`)
constexpr Chord CHORDS[] = {
    // Selection, navigation and editing.
    {K::ArrowDown, ALT, act(A::OpenDropDown)},
    {K::Home, SHIFT, act(A::ExtendToRowStart)},
    {K::Home, CTRL | SHIFT, act(A::ExtendToSheetStart)},
    {K::End, CTRL | SHIFT, act(A::ExtendToUsedEnd)},
    {K::PageUp, ALT, act(A::PageLeft)},
    {K::PageUp, ALT | SHIFT, act(A::PageLeft)},
    {K::PageDown, ALT, act(A::PageRight)},
    {K::PageDown, ALT | SHIFT, act(A::PageRight)},
    {K::Semicolon, CTRL | SHIFT, act(A::InsertTime)},
    {K::Quote, CTRL, act(A::FormulaFromAbove)},
    {K::Quote, CTRL | SHIFT, act(A::ValueFromAbove)},
    {K::Minus, CTRL | ALT, act(A::Zoom, -10)},
    {K::Minus, CTRL | ALT | SHIFT, act(A::Zoom, -10)},
    {K::Plus, CTRL | ALT, act(A::Zoom, 10)},
    {K::Plus, CTRL | ALT | SHIFT, act(A::Zoom, 10)},
    {K::Equals, CTRL | ALT, act(A::Zoom, 10)},
    {K::Equals, CTRL | ALT | SHIFT, act(A::Zoom, 10)},
    // Formatting.
    {K::Num1, CTRL | SHIFT, cmd("home.numberFormat", R"({"code":"#,##0.00"})")},
    {K::Num2, CTRL | SHIFT, cmd("home.numberFormat", R"({"code":"h:mm AM/PM"})")},
    {K::Num3, CTRL | SHIFT, cmd("home.numberFormat", R"({"code":"d-mmm-yy"})")},
    {K::Num4, CTRL | SHIFT, cmd("home.numberFormat", R"j({"code":"$#,##0.00_);($#,##0.00)"})j")},
    {K::Num5, CTRL | SHIFT, cmd("home.numberFormat", R"({"code":"0%"})")},
    {K::Num6, CTRL | SHIFT, cmd("home.numberFormat", R"({"code":"0.00E+00"})")},
    {K::Backquote, CTRL | SHIFT, cmd("home.numberFormat", R"({"format":"General"})")},
    {K::Num7, CTRL | SHIFT, cmd("home.borders", R"({"preset":"outside"})")},
    {K::Minus, CTRL | SHIFT, cmd("home.borders", R"({"preset":"none"})")},
    {K::F, CTRL | SHIFT, dialog("formatCells", R"({"tab":"Font"})")},
    // Letters and function keys.
    {K::G, CTRL | SHIFT, dialog("statistics")},
    {K::V, CTRL | ALT, dialog("pasteSpecial")},
    {K::V, CTRL | ALT | SHIFT, dialog("pasteSpecial")},
    {K::F2, SHIFT, dialog("comment", R"({"threaded":false})")},
    {K::F2, CTRL | SHIFT, dialog("comment", R"({"threaded":true})")},
    {K::F3, SHIFT, dialog("insertFunction")},
    {K::F3, CTRL, dialog("nameManager")},
    {K::F5, 0, dialog("goTo")},
    {K::F5, SHIFT, dialog("find")},
    {K::F7, 0, dialog("spelling")},
    {K::F10, SHIFT, act(A::ContextMenuAtActiveCell)},
    {K::F10, ALT | SHIFT, dialog("errorChecking")},
};

// [SECTION] Stage 3: Ctrl shortcuts by key meaning that run no command with {} (those come from the
// commands' rows)
enum class Shortcut : std::uint8_t { Nothing, Command, Dialog, DeleteLines, InsertLines, TodayDate, Print };
struct ShortcutAction {
  Shortcut kind = Shortcut::Nothing;
  std::string_view name;
  std::string_view params = "{}";
};
// The modifier is part of the row here: Ctrl alone picks plain, Ctrl with Shift picks shifted, and
// Alt is not looked at.
struct ShortcutRow {
  Key key;
  ShortcutAction plain, shifted;
};
constexpr ShortcutAction sd(std::string_view name, std::string_view params = "{}") { return {Shortcut::Dialog, name, params}; }
constexpr ShortcutAction sk(Shortcut kind) { return {kind, {}, "{}"}; }

// Nothing does not block the key: the lookup goes on to the commands' rows. Any other entry hides
// a row chord on the same key. Keep one row per key, as the lookups scan to the end and would take
// the last duplicate.
constexpr ShortcutRow SHORTCUTS[] = {
    {K::Minus, sk(Shortcut::DeleteLines), sk(Shortcut::DeleteLines)},
    {K::Equals, sk(Shortcut::Nothing), sk(Shortcut::InsertLines)},
    {K::Plus, sk(Shortcut::Nothing), sk(Shortcut::InsertLines)},
    {K::Semicolon, sk(Shortcut::TodayDate), sk(Shortcut::TodayDate)},
    {K::Num1, sd("formatCells"), sd("formatCells")},
    {K::F, sd("find"), sk(Shortcut::Nothing)},
    {K::G, sd("goTo"), sd("goTo")},
    {K::H, sd("find", R"({"replace":true})"), sd("find", R"({"replace":true})")},
    {K::K, sd("insertLink"), sd("insertLink")},
    {K::P, sk(Shortcut::Print), sk(Shortcut::Print)},
};

// [SECTION] The chords of the commands' rows: the catalogue's, the UI commands' and the pending ones'
struct RowChord {
  // A view into the command's row, kept in a static list, so the rows' texts must live as long as
  // the program uses the keymap.
  std::string_view command;
  Key key;
  std::uint8_t mods;
  std::uint8_t stage;  // 1: by the key's position, 3: by its meaning (the command key)
};

// Splits each row's space-separated chord list and keeps what parse_row_chord accepts. Example:
// "Ctrl+B Shift+F5" yields two entries with the same command, with masks CTRL and SHIFT, both of
// stage 1.
std::vector<RowChord> build_row_chords() {
  std::vector<RowChord> out;
  auto add = [&](std::string_view id, std::string_view keys) {
    while (!keys.empty()) {
      const std::size_t space = keys.find(' ');
      const std::string_view text = keys.substr(0, space);
      keys = space == std::string_view::npos ? std::string_view() : keys.substr(space + 1);
      // Doubled or leading spaces give empty pieces, which are skipped.
      if (text.empty()) continue;
      // A chord that doesn't parse is dropped without a message, so a typing mistake in a row
      // shows up only as a key that does nothing.
      if (const std::optional<RowKeyChord> c = parse_row_chord(text))
        out.push_back(RowChord{id, c->key, std::uint8_t((c->alt ? ALT : 0) | (c->ctrl ? CTRL : 0) | (c->shift ? SHIFT : 0)),
                               std::uint8_t(c->by_meaning ? 3 : 1)});
    }
  };
  // The order decides conflicts: row_chord returns the first match, so an engine command wins over
  // a UI command with the same chord.
  for (const engine::CommandSpec& c : engine::command_registry()) add(c.id, c.keys);
  for (const UiCommandSpec& c : ui_command_rows()) add(c.id, c.keys);
  return out;
}

// Built once, on the first key.
const std::vector<RowChord>& row_chords() {
  static const std::vector<RowChord> chords = build_row_chords();
  return chords;
}

// The pointer stays valid because the list is never changed after it is built. Null means no row
// has this key, modifier set and stage.
const RowChord* row_chord(Key key, std::uint8_t mods, std::uint8_t stage) {
  for (const RowChord& c : row_chords())
    if (c.stage == stage && c.key == key && c.mods == mods) return &c;
  return nullptr;
}

Json params_of(std::string_view text) {
  // The false turns exceptions off: malformed text yields a discarded value, which is no object
  // and so becomes {}. Callers can therefore rely on an object.
  Json j = Json::parse(text, nullptr, false);
  return j.is_object() ? j : Json::object();
}

// The active window's workbook and sheet, or none.
struct Active {
  // Not owned, and null when no workbook is active. The cells then keep their default values, so
  // actions that need the workbook test the pointer first.
  engine::OpenWorkbook* book = nullptr;
  const model::Workbook* workbook = nullptr;
  core::CellRef cell, anchor;
};
Active active_of(UiApp& app) {
  Active a;
  a.book = app.engine.active_book();
  if (a.book) {
    a.workbook = a.book->model.get();
    a.cell = a.book->active_cell;
    a.anchor = a.book->anchor_cell;
  }
  return a;
}

// Opens the editor on the active cell with the text and the caret after its last character.
void edit_with_text(UiApp& app, std::string text) {
  begin_cell_edit(app, std::move(text));
  // The caret counts code points, not bytes: after "año" it stands at 3, though the UTF-8 text has
  // 4 bytes. The test covers the case where no editor was opened.
  if (app.cell_editor) app.cell_editor->cursor = platform::count_code_points(app.cell_editor->text);
}

// Returns an empty text when the format code can't be looked up. The serial must already be in the
// date system that date1904 names.
std::string render_with(std::string_view code, double serial, bool date1904) {
  const numfmt::SharedNumberFormat fmt = display::lookup_number_format(code);
  if (!fmt) return {};
  return numfmt::render_number_format(core::Value::number(serial), *fmt, date1904).text;
}

// A range may store its corners in either order, hence min and max. The whole sheet passes both
// this test and whole_cols, so callers that want only rows or only columns must exclude the other.
bool whole_rows(const core::RangeRef& r) {
  return std::min(r.start.col, r.end.col) == 0 && std::max(r.start.col, r.end.col) == core::MAX_COL;
}
bool whole_cols(const core::RangeRef& r) {
  return std::min(r.start.row, r.end.row) == 0 && std::max(r.start.row, r.end.row) == core::MAX_ROW;
}

void shortcut_command(UiApp& app, std::string_view id, std::string_view params) {
  invoke_command(app, id, params_of(params));
  app.reveal_active_cell = true;
}

}  // namespace

// Navigation keys go by what they mean, whatever position is reported. The rest go by position, so
// Ctrl+Shift+1 still matches Num1 on a layout where Shift turns that key into "!". Without a known
// position the logical key is used.
Key effective_key(Key logical, std::optional<Key> physical) {
  switch (logical) {
    case K::ArrowUp: case K::ArrowDown: case K::ArrowLeft: case K::ArrowRight: case K::Insert: case K::Delete:
    case K::Home: case K::End: case K::PageUp: case K::PageDown:
      return logical;
    default:
      return physical && *physical != K::Unknown ? *physical : logical;
  }
}

std::optional<KeyAction> shortcut_for_key(Key logical, std::optional<Key> physical, Modifiers mods) {
  const Key key = effective_key(logical, physical);
  const std::uint8_t mask = mask_of(mods);
  // The fixed table comes before the rows, so a chord here hides the same stage 1 chord of a
  // command's row.
  for (const Chord& c : CHORDS)
    if (c.key == key && c.mods == mask) return c.action;
  if (const RowChord* c = row_chord(key, mask, 1)) return cmd(c->command);
  return std::nullopt;
}

// Reads modifiers joined by "+" and then one key, as in "Ctrl+Shift+F5". Names are case-sensitive,
// and the whole text is refused at the first part it doesn't know.
std::optional<RowKeyChord> parse_row_chord(std::string_view text) {
  static constexpr std::pair<std::string_view, Key> NAMES[] = {
      {"Space", K::Space}, {"Tab", K::Tab}, {"Enter", K::Enter}, {"Escape", K::Escape}, {"Delete", K::Delete},
      {"Insert", K::Insert}, {"Home", K::Home}, {"End", K::End}, {"PageUp", K::PageUp}, {"PageDown", K::PageDown},
      {"ArrowLeft", K::ArrowLeft}, {"ArrowRight", K::ArrowRight}, {"ArrowUp", K::ArrowUp}, {"ArrowDown", K::ArrowDown},
      {"Minus", K::Minus}, {"Equals", K::Equals}, {"Plus", K::Plus}, {"Comma", K::Comma}, {"Period", K::Period},
      {"Semicolon", K::Semicolon}, {"Quote", K::Quote}, {"Backquote", K::Backquote}, {"Slash", K::Slash}};
  RowKeyChord c;
  bool key_seen = false;
  while (!text.empty()) {
    const std::size_t plus = text.find('+');
    const std::string_view part = text.substr(0, plus);
    text = plus == std::string_view::npos ? std::string_view() : text.substr(plus + 1);
    if (key_seen) return std::nullopt;  // the key comes last
    // A part followed by "+" can only be a modifier, so "A+B" is refused. The plus key itself is
    // therefore written "Plus".
    if (plus != std::string_view::npos) {
      // "Cmd" also sets ctrl, because stage 3 lookups always carry the CTRL bit; by_meaning is
      // what sends the chord to that stage.
      if (part == "Cmd") c.by_meaning = c.ctrl = true;
      else if (part == "Ctrl") c.ctrl = true;
      else if (part == "Alt") c.alt = true;
      else if (part == "Shift") c.shift = true;
      else return std::nullopt;
      continue;
    }
    key_seen = true;
    // Relies on Key listing A to Z without gaps, as the next branch does for Num0 to Num9: "C"
    // becomes A + 2.
    if (part.size() == 1 && part[0] >= 'A' && part[0] <= 'Z') c.key = Key(int(K::A) + (part[0] - 'A'));
    else if (part.size() == 1 && part[0] >= '0' && part[0] <= '9') c.key = Key(int(K::Num0) + (part[0] - '0'));
    else if (part.size() >= 2 && part.size() <= 3 && part[0] == 'F' && part.substr(1).find_first_not_of("0123456789") == std::string_view::npos) {
      // "F5" gives 5 and "F12" gives 1 x 10 + 2 = 12; "F0" and "F13" fall outside the range and
      // are refused. A lone "F" was already taken as the letter.
      const int n = part.size() == 2 ? part[1] - '0' : (part[1] - '0') * 10 + (part[2] - '0');
      if (n < 1 || n > 12) return std::nullopt;
      c.key = Key(int(K::F1) + n - 1);
    } else {
      const auto* it = std::find_if(std::begin(NAMES), std::end(NAMES), [&](const auto& n) { return n.first == part; });
      if (it == std::end(NAMES)) return std::nullopt;
      c.key = it->second;
    }
  }
  // Reached with no key for an empty text or for modifiers only, such as "Ctrl+".
  if (!key_seen) return std::nullopt;
  return c;
}

// Lists the chords that run commands, in lookup order: stage 1 before stage 3 and, within each,
// the fixed table before the rows. Dialogs and the keymap's own actions are left out. A chord
// hidden by an earlier one can still be listed.
std::vector<CommandChord> command_chords() {
  std::vector<CommandChord> out;
  auto add = [&](std::string_view id, std::string_view params, Key key, std::uint8_t mods, std::uint8_t stage) {
    out.push_back(CommandChord{id, params, key, (mods & CTRL) != 0, (mods & ALT) != 0, (mods & SHIFT) != 0, stage});
  };
  for (const Chord& c : CHORDS)
    if (c.action.kind == A::Command) add(c.action.name, c.action.params, c.key, c.mods, 1);
  for (const RowChord& c : row_chords())
    if (c.stage == 1) add(c.command, "{}", c.key, c.mods, 1);
  for (const ShortcutRow& r : SHORTCUTS) {
    // The table stores no modifiers, so Ctrl, which stage 3 requires, is added here.
    if (r.plain.kind == Shortcut::Command) add(r.plain.name, r.plain.params, r.key, CTRL, 3);
    if (r.shifted.kind == Shortcut::Command) add(r.shifted.name, r.shifted.params, r.key, CTRL | SHIFT, 3);
  }
  for (const RowChord& c : row_chords())
    if (c.stage == 3) add(c.command, "{}", c.key, c.mods, 3);
  return out;
}

double now_serial(double unix_ms, bool date1904) {
  // Days since 1970-01-01 plus that day's serial: 86,400,000 ms is one day and gives 25,570. A
  // clock value that is zero, negative or not finite gives a fixed serial instead. No time zone is
  // applied, so the result is in whatever zone the clock counts in.
  double serial = std::isfinite(unix_ms) && unix_ms > 0 ? unix_ms / 1000.0 / 86'400.0 + 25'569.0 : 46'302.5;
  // The 1904 system counts from 1,462 days later, so the 25,570 above becomes 24,108.
  if (date1904) serial -= 1'462.0;
  return serial;
}

std::string serial_time_text(double serial, bool date1904) {
  // Only the part of the day is rendered: 25,570.75 leaves 0.75, which reads 6:00 PM.
  return render_with("h:mm AM/PM", serial - std::trunc(serial), date1904);
}

std::string serial_date_text(double serial, bool date1904) {
  // Drops the time of day: 25,570.75 becomes 25,570, which reads 1/2/1970 in the 1900 system.
  return render_with("m/d/yyyy", std::floor(serial), date1904);
}

std::optional<std::string> value_text_above(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col,
                                            const model::Workbook& workbook) {
  // The row is that of the cell to read, so the caller has already gone up by one. The lookup also
  // covers values spilled into the cell, which a plain cell lookup would not be asked for.
  const core::Value* v = model::cell_or_spill_value(sheet, row, col);
  if (!v) return std::nullopt;
  const numfmt::SharedNumberFormat general = display::lookup_number_format("General");
  if (!general) return std::nullopt;
  // Rendered as General and not in the cell's own format, so 0.5 shown as 50% gives 0.5.
  return numfmt::render_number_format(*v, *general, workbook.date1904()).text;
}

// The text that Ctrl+' puts in the editor of (row, col) for the cell above it, in the interface's
// language: the formula as the user reads it, or the entry form that the commit reads back as the
// value above (a Spanish decimal comma, an apostrophe before a text the Spanish reading would take
// for a number).
static std::string keymap_text_from_above(const UiApp& app, const model::Workbook& workbook, const model::Sheet& sheet,
                                          std::uint32_t row, std::uint32_t col, const model::Cell& above) {
  const bool spanish = app.ui_state.language == Language::Spanish;
  if (above.formula) return localize_formula_text(model::cell_input_text(above), spanish, workbook,
                                                  std::size_t(workbook.active_sheet));
  return localize_entry_text(display::cell_entry_text(workbook, above), spanish, workbook, sheet, row, col);
}

// Places the button 2z inside the cell's right and bottom edges. With z 1, zoom 100 and a height
// of 20, the height allows 16 and the width cap 16.67 - 2 = 14.67, so the side is 14.67. A cell
// without a filter button gets side 0, an empty rectangle.
Rect filter_button_rect(Rect L, float z, const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const float zoom = float(sheet.zoom) / 100.0f;
  // Below 100% the cap is divided by the zoom, so multiplying by z later does not shrink it along
  // with the cells. The floor of 0.1 keeps the divisor away from zero.
  const float k = model::is_filter_button_cell(sheet, row, col) ? 16.666666f / std::min(1.0f, std::max(0.1f, zoom)) : 0.0f;
  const float s = std::min(std::clamp(L.height() - 4, 10.0f, 18.0f), std::max(0.0f, k * z - 2 * z));
  const float right = L.max.x - 2 * z, bottom = L.max.y - 2 * z;
  return Rect{{right - s, bottom - s}, {right, bottom}};
}

void select_from_anchor(UiApp& app, std::uint32_t anchor_row, std::uint32_t anchor_col, std::uint32_t active_row,
                        std::uint32_t active_col, std::uint32_t corner_row, std::uint32_t corner_col) {
  // The corner may lie on any side of the anchor, so each axis is sorted: anchor C5 with corner A1
  // gives A1:C5.
  const core::RangeRef range{core::CellRef{std::min(anchor_row, corner_row), std::min(anchor_col, corner_col)},
                             core::CellRef{std::max(anchor_row, corner_row), std::max(anchor_col, corner_col)}};
  Json p = Json::object();
  p["range"] = core::range_ref_to_a1(range);
  p["active"] = core::cell_ref_to_a1(core::CellRef{active_row, active_col});
  (void)engine::run_command_for_ui(app.engine, "selection.set", std::move(p));
  // The command gets only the sorted range and the active cell, which do not tell which corner was
  // the anchor. It is written after the command so that the next extension starts from the same
  // cell.
  if (engine::OpenWorkbook* book = app.engine.active_book()) book->anchor_cell = core::CellRef{anchor_row, anchor_col};
  app.reveal_active_cell = true;
  app.reveal_extend = true;
}

// Runs the stage 1 action for the key. True means the chord was recognised, even when there was
// nothing to do, such as copying from above in the first row; false leaves the key to the caller.
bool apply_keymap(UiApp& app, platform::Context& ctx, Key logical, std::optional<Key> physical, Modifiers mods,
                  const KeyGeometry& g, const model::Sheet& sheet) {
  // AltGr can arrive as Ctrl+Alt, so a typed character could otherwise fire a chord such as
  // Ctrl+Alt+V. A text event in the same input shows that the press was typing.
  if (mods.alt && (mods.ctrl || mods.command)) {
    for (const platform::InputEvent& e : ctx.input().events())
      if (e.kind == platform::EventKind::Text) return false;  // AltGr typed a character
  }
  const std::optional<KeyAction> action = shortcut_for_key(logical, physical, mods);
  if (!action) return false;
  Active a = active_of(app);
  const std::uint32_t r = a.cell.row, c = a.cell.col;
  // The geometry is laid out left to right, so x is reflected in the area for right-to-left
  // sheets: in an area from 100 to 500, 150 becomes 450.
  auto mirrored_x = [&](float x) { return sheet.right_to_left ? g.area.min.x + g.area.max.x - x : x; };
  switch (action->kind) {
    case A::Command:
      invoke_command(app, action->name, params_of(action->params));
      app.reveal_active_cell = true;
      break;
    case A::Dialog:
      open_dialog(app, action->name, params_of(action->params));
      break;
    case A::InsertTime: {
      std::string text;
      // Both calls need the same date1904 flag, or the serial would be read in the wrong system.
      // Without a workbook the editor opens empty.
      if (a.workbook) text = serial_time_text(now_serial(app.clock(), a.workbook->date1904()), a.workbook->date1904());
      edit_with_text(app, std::move(text));
      break;
    }
    case A::FormulaFromAbove: {
      // Row 0 has nothing above it, and r - 1 would wrap round to a huge unsigned row.
      if (r == 0 || !a.workbook) break;
      const model::Cell* above = model::get_cell(sheet.cells, r - 1, c);
      edit_with_text(app, above ? keymap_text_from_above(app, *a.workbook, sheet, r, c, *above) : std::string());
      break;
    }
    case A::ValueFromAbove: {
      if (r == 0 || !a.workbook) break;
      const std::optional<std::string> value = value_text_above(sheet, r - 1, c, *a.workbook);
      edit_with_text(app, value ? localize_entry_text(*value, app.ui_state.language == Language::Spanish, *a.workbook,
                                                      sheet, r, c)
                                : std::string());
      break;
    }
    case A::ExtendToSheetStart:
      select_from_anchor(app, a.anchor.row, a.anchor.col, r, c, 0, 0);
      break;
    case A::ExtendToUsedEnd: {
      const std::optional<core::RangeRef> used = model::used_range(sheet);
      // The far corner of the used range, whichever way it is stored; a sheet with nothing in it
      // extends to A1.
      const std::uint32_t er = used ? std::max(used->start.row, used->end.row) : 0;
      const std::uint32_t ec = used ? std::max(used->start.col, used->end.col) : 0;
      select_from_anchor(app, a.anchor.row, a.anchor.col, r, c, er, ec);
      break;
    }
    case A::ExtendToRowStart:
      select_from_anchor(app, a.anchor.row, a.anchor.col, r, c, r, 0);
      break;
    case A::PageRight:
    case A::PageLeft: {
      // A zero, negative or non-finite scale would spoil the division below, so it counts as 1.
      const float scale = g.scale > 0 && std::isfinite(g.scale) ? g.scale : 1.0f;
      const double w = std::max(1.0, double(g.cells.width() - g.frozen_width) / scale);
      // Whole default-width columns in the scrolling part, at least one: cells 1000 wide with 40
      // frozen at scale 1 leave 960, and a column width of 64 gives 15.
      const double n = std::max(1.0, std::floor(w / std::max(1.0, double(sheet.default_col_width))));
      // Capped before the cast, because converting a double too large for the integer type is
      // undefined.
      const std::int64_t cols = std::isfinite(n) ? std::int64_t(std::min(n, 16384.0)) : 1;
      Json p = Json::object();
      p["dr"] = 0;
      p["dc"] = action->kind == A::PageRight ? cols : -cols;
      p["extend"] = mods.shift;
      (void)engine::run_command_for_ui(app.engine, "selection.move", std::move(p));
      app.reveal_active_cell = true;
      app.reveal_extend = mods.shift;
      break;
    }
    case A::ContextMenuAtActiveCell:
      open_context_menu(app, mirrored_x(g.active_cell.center().x), g.active_cell.center().y);
      break;
    case A::OpenDropDown: {
      // A validation list takes precedence over a filter button in the same cell, hence the early
      // return. With neither, the chord is still taken and nothing opens.
      for (const model::Validation& v : sheet.validations) {
        if (!v.in_cell_dropdown) continue;
        if (std::any_of(v.ranges.begin(), v.ranges.end(), [&](const core::RangeRef& range) { return range.contains(a.cell); })) {
          app.validation_list_request = ValidationListRequest{r, c};
          return true;
        }
      }
      if (model::is_filter_button_cell(sheet, r, c)) {
        // The button is located in left-to-right coordinates first; only its centre is mirrored
        // for the menu.
        const Rect b = filter_button_rect(g.active_cell, g.scale, sheet, r, c);
        app.filter_menu_request = FilterMenuRequest{c, r, mirrored_x(b.center().x), b.center().y};
      }
      break;
    }
    case A::Zoom: {
      // Widened to a signed type before adding, so a negative delta works: 15 - 10 gives 5, raised
      // to 10, and 395 + 10 is held at 400.
      const std::int64_t p = std::clamp<std::int64_t>(std::int64_t(sheet.zoom) + action->delta, 10, 400);
      Json params = Json::object();
      params["percent"] = p;
      invoke_command(app, "view.zoom", std::move(params));
      break;
    }
  }
  return true;
}

// Tells what a key would do, following the order of apply_keymap and then grid_shortcut. It
// doesn't see the input events, so it can't tell AltGr typing from Ctrl+Alt. A new Shortcut kind
// must be handled both here and in grid_shortcut.
std::optional<ChordTarget> chord_target(Key logical, std::optional<Key> physical, Modifiers mods) {
  using TK = ChordTarget::Kind;
  if (const std::optional<KeyAction> a = shortcut_for_key(logical, physical, mods)) {
    if (a->kind == A::Command) return ChordTarget{TK::Command, a->name, a->params, a->kind};
    if (a->kind == A::Dialog) return ChordTarget{TK::Dialog, a->name, a->params, a->kind};
    return ChordTarget{TK::Own, {}, "{}", a->kind};
  }
  if (!(mods.ctrl || mods.command)) return std::nullopt;
  const ShortcutRow* row = nullptr;
  for (const ShortcutRow& r : SHORTCUTS)
    if (r.key == logical) row = &r;
  if (row) {
    const ShortcutAction& s = mods.shift ? row->shifted : row->plain;
    switch (s.kind) {
      // Leaves the switch, so the key goes on to the rows' stage 3 chords below.
      case Shortcut::Nothing: break;
      case Shortcut::Command: return ChordTarget{TK::Command, s.name, s.params};
      case Shortcut::Dialog: return ChordTarget{TK::Dialog, s.name, s.params};
      case Shortcut::Print: return ChordTarget{TK::Command, "file.print", "{}"};
      case Shortcut::TodayDate:
      case Shortcut::DeleteLines:
      case Shortcut::InsertLines: return ChordTarget{TK::Own, {}, "{}"};
    }
  }
  // The mask is built without Alt, so holding Alt doesn't prevent a match at this stage.
  if (const RowChord* c = row_chord(logical, std::uint8_t(CTRL | (mods.shift ? SHIFT : 0)), 3))
    return ChordTarget{TK::Command, c->command, "{}"};
  return std::nullopt;
}

// Call this only for keys that apply_keymap did not take. Ctrl+Shift+Minus, for example, removes
// borders in stage 1 but would delete cells, rows or columns here.
void grid_shortcut(UiApp& app, Key logical, Modifiers mods) {
  if (!(mods.ctrl || mods.command)) return;
  const ShortcutRow* row = nullptr;
  for (const ShortcutRow& r : SHORTCUTS)
    if (r.key == logical) row = &r;
  // A named local, since s is a reference and needs an object that lives to the end of the
  // function.
  const ShortcutAction nothing = sk(Shortcut::Nothing);
  const ShortcutAction& s = !row ? nothing : mods.shift ? row->shifted : row->plain;
  if (s.kind == Shortcut::Nothing) {
    // A command's own chord (Alt may be held too).
    if (const RowChord* c = row_chord(logical, std::uint8_t(CTRL | (mods.shift ? SHIFT : 0)), 3)) shortcut_command(app, c->command, "{}");
    return;
  }
  const engine::OpenWorkbook* book = app.engine.active_book();
  switch (s.kind) {
    case Shortcut::Nothing: break;
    case Shortcut::Command: shortcut_command(app, s.name, s.params); break;
    case Shortcut::Dialog: open_dialog(app, s.name, params_of(s.params)); break;
    case Shortcut::Print: invoke_command(app, "file.print", Json::object()); break;
    case Shortcut::TodayDate: {
      std::string text;
      if (book && book->model) {
        const bool d1904 = book->model->date1904();
        text = serial_date_text(now_serial(app.clock(), d1904), d1904);
      }
      edit_with_text(app, std::move(text));
      break;
    }
    case Shortcut::DeleteLines: {
      // The empty test matters: std::all_of is true for an empty list, which would run the
      // delete-columns command with nothing selected.
      if (book && !book->selection.empty()) {
        const auto& sel = book->selection;
        // The whole sheet counts as neither columns nor rows, so selecting it leads to the dialog,
        // as does a mix of whole columns and other ranges.
        const auto is_cols = [](const core::RangeRef& r) { return whole_cols(r) && !whole_rows(r); };
        const auto is_rows = [](const core::RangeRef& r) { return whole_rows(r) && !whole_cols(r); };
        if (std::all_of(sel.begin(), sel.end(), is_cols)) {
          shortcut_command(app, "home.deleteColumns", "{}");
          break;
        }
        if (std::all_of(sel.begin(), sel.end(), is_rows)) {
          shortcut_command(app, "home.deleteRows", "{}");
          break;
        }
      }
      open_dialog(app, "deleteCells", Json::object());
      break;
    }
    case Shortcut::InsertLines: {
      // Inserting without the dialog needs exactly one range, unlike deleting, which accepts
      // several of the same sort.
      if (book && book->selection.size() == 1) {
        const core::RangeRef& r = book->selection.front();
        if (whole_cols(r) && !whole_rows(r)) {
          shortcut_command(app, "home.insertColumns", "{}");
          break;
        }
        if (whole_rows(r) && !whole_cols(r)) {
          shortcut_command(app, "home.insertRows", "{}");
          break;
        }
      }
      open_dialog(app, "insertCells", Json::object());
      break;
    }
  }
}

}  // namespace quorvel::ui::keymap
