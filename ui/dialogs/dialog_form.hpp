#pragma once
// The generic form of the dialogs and the small widgets their bodies share. The form draws a
// state's fields one row each (label, then control), every control writing into `values` the moment
// it changes; the common OK and Cancel row follows. Labels, choices and notes are drawn as written.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/dialog_rows.hpp"

namespace quorvel::ui {

inline constexpr float FORM_TEXT_WIDTH = 320, FORM_CHOICE_LIST_WIDTH = 300;

// The fields of the body's state as the form grid (rows 6 apart).
void draw_form_fields(DialogBody& body);
// 8 points, then "   OK   " (white on the accent colour) and " Cancel ". OK is clicked, or Enter is
// pressed anywhere in the frame (Ctrl+Enter while a 4-line box takes Enter as a line; not while
// Cancel has the focus); Cancel clears `keep`.
void ok_cancel_row(DialogBody& body);
// The access keys of a body's own controls, given as the form gives its fields': each label takes
// its first letter or digit that no earlier label of the frame took. While Alt is held the key shows
// as a badge at the lower left of its control; Alt with the key asks for the control (the caller
// focuses, toggles or presses it). Made once a frame, before the body's controls; the Alt press is
// taken then.
class AccessKeys {
 public:
  explicit AccessKeys(DialogBody& body);
  // After the control `id` is drawn: whether this frame's Alt press is the key of `label`.
  bool asked(std::string_view label, platform::Id id);
  // The key of `label` gives the keyboard to `focus` (the control drawn as `shown`).
  void focuses(std::string_view label, platform::Id shown, platform::Id focus);
  // A check box whose key toggles it and gives it the keyboard; true when changed. The label and the
  // caption below show in the interface language; their keys are the English texts'.
  bool check_box(widgets::Area& row, platform::Id id, std::string_view label, bool& value);
  // A push button whose key presses it; true when pressed.
  bool push_button(widgets::Area& row, platform::Id id, std::string_view caption);

 private:
  platform::Context* ctx_;
  char pressed_ = 0;
  std::uint64_t taken_ = 0;
};

// The title-and-Cancel body of a dialog the build cannot draw yet.
void placeholder_body(DialogBody& body);

// A single-line text box bound to `values[key]`: a string shows its text, any other value its JSON
// text, an absent key nothing; an edit stores the whole text as a string.
void bound_text_edit(DialogBody& body, std::string_view key, float width);
// The text of a value: a string's own text, else its JSON text.
std::string value_as_text(const Json& value);

// ---- What OK's parameter steps share (`DialogSteps::params`) ----

// The text without ASCII white space (space, tab, line ends, form and line feeds) at either end.
std::string_view trim_blank(std::string_view text);
// Every text member that is blank taken out: a field left blank sends nothing.
void drop_blank_texts(Json& params);
// The last part of a path when it is valid UTF-8; none otherwise (no name, or bytes that are no text).
std::optional<std::string> file_name_of(const std::string& path);
// " Close ": clears `keep`.
void close_button(DialogBody& body);

// The texts above the active cell, walking up to the first empty cell: distinct, in byte order;
// none without a workbook window.
std::optional<std::vector<std::string>> pick_list_values(const UiApp& app);
// The host's save chooser asked for "Copy.{extension}"; none when it has none or it was cancelled.
std::optional<std::string> ask_copy_path(UiApp& app, std::string_view extension);

// The page margins (left, right, top, bottom, header, footer) as the Page Setup dialog shows them:
// each widened to double and rounded half away from zero to 4 decimals.
std::array<double, 6> round_page_margins(const std::array<float, 6>& margins);
// A column width in pixels as characters: up to 12 pixels ×100/12, else (w−5)/7, both to 2 decimals.
double column_width_chars(float width_px);

// The credits table of the About dialog: each model row, and the share of D = max(148, total).
struct CreditedModel {
  std::string_view company, model, version;
  std::uint64_t commits = 0, lines_added = 0, lines_deleted = 0;
};
std::span<const CreditedModel> credited_models();
// "74" of D 148 → "50%"; the share rounded half to even.
std::string credit_share(std::uint64_t commits, std::uint64_t total);
// "1,234,567".
std::string format_grouped_count(std::uint64_t n);

}  // namespace quorvel::ui
