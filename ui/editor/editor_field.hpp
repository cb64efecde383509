#pragma once
// The cell editor's text widget: a text entry bound to the editor's string whose text is laid out
// as coloured sections (the references of a formula in their colours). The layout is redone only
// when the text, the font, the colour or the width changes, so an idle frame allocates nothing.
//
// It keeps the focus (Tab, arrows and Escape stay with it) and never acts on Enter, Tab or Escape:
// the editor reads those first. The caret counts characters.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/platform/context.hpp"
#include "ui/platform/text_engine.hpp"

namespace quorvel::ui::editor {

struct EditorFieldOptions;
// Builds the sections of the text (called only when the layout must be redone).
using FieldLayouter = platform::LayoutJob (*)(std::string_view text, const EditorFieldOptions& options);

struct EditorFieldOptions {
  FieldLayouter layouter = nullptr;  // none: one section in the base colour
  platform::FamilyId family = 0;
  float px = 14;
  platform::Color base = platform::Color::rgb(0, 0, 0);
  bool multiline = false;
  float wrap_width = 0;        // multi-line only
  bool accept_input = false;   // read keys and text this frame (the editor's active host)
  bool show_caret = false;
  std::optional<std::size_t> set_caret;  // put the caret here before reading input
  bool request_focus = false;
};

struct EditorFieldResponse {
  bool changed = false;       // the user changed the text
  bool clicked = false;       // a primary press on the field
  bool gained_focus = false;  // focus arrived, other than by our own request
  bool has_focus = false;
  std::size_t caret = 0;
  platform::Rect rect;
  // Where the laid-out text ends on its last row (for the AutoComplete tail), in screen pixels.
  platform::Vec2 text_end;
  float row_height = 0;
  bool has_rows = false;
};

// Margins inside the field: 4 px left and right, 2 px top and bottom.
inline constexpr float FIELD_MARGIN_X = 4, FIELD_MARGIN_Y = 2;

EditorFieldResponse editor_field(platform::Context& ctx, platform::Id id, platform::Rect rect, std::string& text,
                                 const EditorFieldOptions& options);

}  // namespace quorvel::ui::editor
