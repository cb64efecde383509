// Pasted text reaches every text rule of the editor: the first byte places the cursor, the rest is
// the text. None of them may fail, and what they leave must stay a well-formed edit. And whatever the
// text reads as, the form F2 shows of it in the Spanish interface, committed there, reads back as
// the same value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/coerce.hpp"
#include "core/entry_text.hpp"
#include "core/typed_input.hpp"
#include "model/sheet_access.hpp"
#include "model/workbook.hpp"
#include "ui/editor/cell_editor.hpp"
#include "ui/formula_locale.hpp"
#include "ui/platform/utf8.hpp"

// Runs one input through the editor's text rules and then through a Spanish display and read-back
// round trip, trapping when a checked property fails. The editing rules work on copies of the same
// starting editor, so one rule's edit cannot hide or cause a failure in another. The bytes are
// taken as they come and need not be valid UTF-8.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel::ui;
  // The first byte is read below, so an input without one is passed over.
  if (size == 0) return 0;
  CellEditor ed;
  ed.text.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
  // The cursor ranges from 0 to 255 and often lies past the end of a short text; cursor_byte must
  // still land inside it.
  ed.cursor = data[0];
  ed.localized = (data[0] & 1) != 0;
  const std::size_t byte = editor::cursor_byte(ed);
  if (byte > ed.text.size()) __builtin_trap();

  (void)editor::is_formula_entry(ed.text);
  (void)editor::can_insert_reference(ed);
  (void)editor::function_context(ed);
  for (const editor::EditorReference& r : editor::editor_references(ed.text))
    if (r.start > r.end || r.end > ed.text.size() || r.colour > 7) __builtin_trap();
  const quorvel::ui::platform::LayoutJob job = editor::layout_reference_colours(ed.text, 0, 12, {}, 100);
  // The coloured sections together must account for each byte of the text, none dropped or
  // doubled.
  std::size_t total = 0;
  for (const auto& s : job.sections) total += s.text.size();
  if (total != ed.text.size()) __builtin_trap();

  CellEditor f4 = ed;
  if (editor::cycle_reference_at_cursor(f4) && editor::cursor_byte(f4) > f4.text.size()) __builtin_trap();
  (void)editor::cycle_reference_part(ed.text);

  CellEditor list = ed;
  editor::update_function_list(list, editor::catalogue_function_names());
  if (list.function_list.size() > 12) __builtin_trap();
  // A list that is offered must also be acceptable, so its index has to be in range.
  if (!list.function_list.empty() && !editor::accept_function(list)) __builtin_trap();

  CellEditor pointed = ed;
  editor::insert_editor_text(pointed, "B1");
  editor::insert_editor_text(pointed, "C1:D1");
  // The second insertion replaces "B1", so the text grows by the 5 bytes of "C1:D1" and not by 7.
  if (pointed.text.size() != ed.text.size() + 5) __builtin_trap();

  quorvel::model::Sheet sheet = quorvel::model::new_sheet("Sheet1");
  // The extra "x" makes the cell above longer than the typed text, a candidate for completion from
  // row 1.
  quorvel::model::set_cell_value(sheet, 0, 0, quorvel::core::Value::text(std::make_shared<const std::string>(ed.text + "x")));
  (void)editor::autocomplete_from_column(sheet, 1, 0, ed.text);
  (void)editor::autocomplete_tail(ed.text, "ab");

  // Built once and shared by all inputs, which is why it is const.
  static const quorvel::model::Workbook book = quorvel::model::new_workbook();
  using quorvel::core::EntryShape;
  const quorvel::core::Value value = quorvel::core::parse_input(ed.text, false).value;
  for (const EntryShape shape :
       {EntryShape::General, EntryShape::Percent, EntryShape::Date, EntryShape::Time, EntryShape::Elapsed}) {
    const std::string shown = localize_entry_text(quorvel::core::entry_text(value, shape, false), true, book,
                                                  *book.sheets[0], 0, 0);
    const auto stored = delocalize_formula_input(shown, true, book, 0, 0, 0);
    if (!stored) __builtin_trap();
    const quorvel::core::Value back = quorvel::core::parse_input(stored.value(), false).value;
    if (back.type() != value.type()) __builtin_trap();
    // Numbers that differ slightly still pass when both print as the same text.
    if (back.is_number() && back.as_number() != value.as_number() &&
        quorvel::core::number_to_text(back.as_number()) != quorvel::core::number_to_text(value.as_number()))
      __builtin_trap();
    if (!back.is_number() && !(back == value)) __builtin_trap();
  }
  return 0;
}
