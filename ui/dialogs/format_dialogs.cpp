// The dialogs of formats: cell formats, row and column sizes and conditional formatting.

#include "ui/dialogs/dialog_rows.hpp"

#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "display/display_text.hpp"
#include "engine/number_formats.hpp"
#include "engine/sheet_reads.hpp"
#include "engine/dispatch.hpp"
#include "model/color.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"
#include "model/style_value.hpp"
#include "numfmt/render.hpp"
#include "ui/dialogs/dialog_form.hpp"
#include "ui/platform/context.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/theme/theme.hpp"
#include "ui/ui_app.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/form_controls.hpp"
#include "ui/widgets/palette.hpp"
#include "ui/widgets/text_box.hpp"

namespace quorvel::ui {

namespace {

using platform::Id;
using widgets::Area;
using widgets::Context;
using widgets::Color;
using widgets::Rect;
using widgets::Vec2;

// [SECTION] Row height, column width and the standard width

const model::Sheet* active_sheet(const UiApp& app) {
  // Null stands both for no open workbook and for an active index past the last sheet. The
  // builders below test for it and keep their default number, so the dialog still opens with a
  // value in its field.
  const engine::OpenWorkbook* book = app.engine.active_book();
  if (!book || book->model->active_sheet >= book->model->sheets.size()) return nullptr;
  return book->model->sheets[book->model->active_sheet].get();
}

std::optional<DialogState> build_row_height(UiApp& app, const Json&, const DialogPreamble&) {
  double height = 20;
  // A sheet is returned only when there is an active book, so active_book() can be dereferenced
  // here without a second test. With no sheet the field opens at 20.
  if (const model::Sheet* sheet = active_sheet(app)) height = model::row_height(*sheet, app.engine.active_book()->active_cell.row);
  return new_form_dialog_state("rowHeight", "Row Height", "home.rowHeight", {FormField::number("height", "Row height (pixels):")},
                               Json{{"height", height}});
}

std::optional<DialogState> build_column_width(UiApp& app, const Json&, const DialogPreamble&) {
  double chars = 8.43;
  // The sheet's width goes through column_width_chars, because the field and the command work in
  // characters while the model's width is in another unit. The 8.43 above is already in characters
  // and is not converted.
  if (const model::Sheet* sheet = active_sheet(app))
    chars = column_width_chars(model::column_width(*sheet, app.engine.active_book()->active_cell.col));
  return new_form_dialog_state("columnWidth", "Column Width", "home.columnWidth",
                               {FormField::number("chars", "Column width (characters):")}, Json{{"chars", chars}});
}

std::optional<DialogState> build_default_width(UiApp&, const Json&, const DialogPreamble&) {
  // Unlike the two builders above, this one reads nothing from the sheet: the field opens at 64
  // whatever the present standard width is.
  return new_form_dialog_state("defaultWidth", "Standard Width", "home.defaultWidth",
                               {FormField::number("width", "Standard column width (pixels):")}, Json{{"width", 64}});
}

// [SECTION] Format Cells

constexpr std::string_view CATEGORIES[] = {"General",    "Number", "Currency",   "Accounting", "Short Date", "Long Date",
                                           "Time",       "Percentage", "Fraction", "Scientific", "Text"};
constexpr std::string_view CUSTOM_CODES[] = {"0",        "0.00",        "#,##0",      "#,##0.00", "#,##0;[Red]-#,##0", "0%",
                                             "0.00%",    "0.00E+00",    "# ?/?",      "m/d/yyyy", "d-mmm-yy",          "mmmm d, yyyy",
                                             "h:mm AM/PM", "h:mm:ss",   "[h]:mm:ss",  "@"};
// The position of a label is the number of its model::HAlign value, as alignment_page casts in
// both directions: choosing "Center", at index 2, stores HAlign(2). Reordering the labels without
// the enum would apply the wrong alignment. The vertical, underline, script and border labels
// below depend on their enums in the same way.
constexpr std::string_view H_LABELS[] = {"General", "Left",    "Center", "Right",
                                         "Fill",    "Justify", "Center Across Selection", "Distributed"};
constexpr std::string_view V_LABELS[] = {"Top", "Center", "Bottom", "Justify", "Distributed"};
constexpr std::string_view UNDERLINE_LABELS[] = {"None", "Single", "Double", "Single Accounting", "Double Accounting"};
constexpr std::string_view SCRIPT_LABELS[] = {"Normal", "Superscript", "Subscript"};
// A line may hold a style numbered past this list. No name is then shown chosen in its row, and
// the style stays as it is until the user picks one of these seven.
constexpr std::string_view BORDER_LABELS[] = {"none", "thin", "medium", "thick", "dashed", "dotted", "double"};
// This order is shared with side() and with the segments and lines of border_preview. All of them
// must change together, or a row would edit one side while its name says another.
constexpr std::string_view SIDE_LABELS[] = {"Top", "Bottom", "Left", "Right", "Diagonal \xE2\x86\x98", "Diagonal \xE2\x86\x97"};

// The codes of the category presets, worked out once.
const std::array<std::string, std::size(CATEGORIES)>& category_codes() {
  // Built on the first call and kept for the life of the program. Entry i belongs to
  // CATEGORIES[i], so number_page can use one index for the label and for the code.
  static const std::array<std::string, std::size(CATEGORIES)> codes = [] {
    std::array<std::string, std::size(CATEGORIES)> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = engine::number_format_code(CATEGORIES[i]);
    return out;
  }();
  return codes;
}

std::optional<DialogState> build_format_cells(UiApp& app, const Json& args, const DialogPreamble&) {
  DialogState s = new_dialog_state("formatCells", "Format Cells", Json::object());
  const Json tab = dialog_arg(args, "tab");
  // A missing or non-text `tab` opens the Number page. A name that is not in PAGES is kept as it
  // is, and then no page is drawn until the user chooses one.
  s.tab = tab.is_string() ? tab.get<std::string>() : "Number";
  // The style comes from the same command that others use to read a cell. If it fails, the dialog
  // still opens: neither "style" nor the kept original is set, and the pages start from a plain
  // style.
  const Outcome r = engine::run_command_for_ui(app.engine, "cell.get", Json::object());
  if (r) {
    const Json style = r.value().is_object() ? r.value().value("style", Json(nullptr)) : Json(nullptr);
    (void)s.values.set("style", style);
    // The style as it was, so that OK sends only what the user changed.
    s.list = style;
  }
  return s;
}

// The working style of the frame, read again only when the value "style" changed.
struct WorkingStyle {
  // The value `style` was read from. working_style compares it with the dialog's "style" in every
  // frame and reads again when they differ, which is also how a record left by an earlier opening
  // is replaced.
  Json source;
  model::Style style;
  // Tells a record that was never filled from one read from a null value: a new `source` is null
  // too, so the comparison alone could not.
  bool read = false;
  // The Number page's sample for (code, value), laid out when either changes.
  std::string sample_code;
  core::Value sample_value;
  std::string sample;
  // The text being edited in the code field. number_page copies the style's code into it whenever
  // the two differ, so a preset chosen in one frame appears in the field in the next.
  std::string code_buffer;
};
// A fixed id, not one made from an area, so every page and every frame reaches the same record
// wherever it is drawn.
Id working_style_id() { return Id::fixed("quorvel.dialog.format_cells.style"); }

WorkingStyle& working_style(Context& ctx, const DialogState& state) {
  // Found in place on every frame but the first: no working record is made to be thrown away.
  WorkingStyle* kept = ctx.memory().find_mut<WorkingStyle>(working_style_id());
  WorkingStyle& w = kept ? *kept : ctx.memory().get_or<WorkingStyle>(working_style_id(), {});
  // Gives the reference `value` something lasting to refer to when the dialog holds no "style".
  static const Json none = nullptr;
  const Json* style = state.values.compound("style");
  const Json& value = style ? *style : none;
  if (!w.read || w.source != value) {
    static const model::Style plain;
    w.source = value;
    // The read fills the style in place, so it starts from a plain one; otherwise members of the
    // former style could show through where the new value says nothing.
    w.style = plain;
    // A true result from read_style_value is taken as a failure. The style then goes back to
    // plain, so that a half-read one is not shown or edited.
    if (value.is_null() || model::read_style_value(value, w.style)) w.style = plain;
    w.read = true;
  }
  return w;
}

// What differs between two style values: the changed members only, colours whole.
Json changed_members(const Json& before, const Json& after) {
  // Ends the recursion and also serves a missing original: with null as `before`, the whole of
  // `after` counts as changed.
  if (!before.is_object() || !after.is_object()) return after;
  Json out = Json::object();
  // The walk is over `after`, so a key held by `before` alone leaves nothing in the result. For
  // example, {"a":1,"f":{"x":1,"y":2}} against {"a":1,"f":{"x":1,"y":3}} gives {"f":{"y":3}}: "a"
  // is equal and left out, and "f" is entered because both sides are objects.
  for (auto it = after.begin(); it != after.end(); ++it) {
    const auto was = before.find(it.key());
    if (was == before.end()) {
      out[it.key()] = *it;
    } else if (*was != *it) {
      // The members of a colour describe it together. If just the part that differs were laid over
      // another cell's colour, the result could mix two colours, so these three keys are copied
      // entire, as is anything that is not an object.
      const bool whole = it.key() == "color" || it.key() == "fg" || it.key() == "bg" || !it->is_object();
      out[it.key()] = whole ? *it : changed_members(*was, *it);
    }
  }
  return out;
}

std::array<std::uint32_t, 12> theme_colours(const UiApp& app) {
  // Slots the theme does not fill stay 0, and colours past the twelfth are left out, so the
  // palette gets twelve entries with or without a workbook.
  std::array<std::uint32_t, 12> out{};
  if (const engine::OpenWorkbook* book = app.engine.active_book()) {
    const model::Theme& theme = *book->model->theme;
    for (std::size_t i = 0; i < out.size() && i < theme.colors.size(); ++i) out[i] = theme.colors[i];
  }
  return out;
}

model::Color picked_colour(const std::string& pick) {
  // Both "none" and a text that does not parse as a hex colour end as the automatic colour, so a
  // pick cannot leave the style without a valid one.
  if (pick == "none") return model::Color::automatic();
  const std::optional<std::uint32_t> rgb = model::parse_hex_color(pick);
  return rgb ? model::Color::from_rgb(*rgb) : model::Color::automatic();
}

template <std::size_t N>
std::optional<std::size_t> choices(Area& area, Id id, const std::string_view (&labels)[N], std::size_t selected) {
  // The translated labels live in this local array for the length of the call, so the widget must
  // be done with the span when it returns. The result is an index into `labels`, or nothing when
  // no choice was made in this frame.
  std::array<std::string_view, N> shown;
  for (std::size_t i = 0; i < N; ++i) shown[i] = widgets::tr(area.ctx(), labels[i]);
  return widgets::radio_choices(area, id, std::span<const std::string_view>(shown.data(), N), selected);
}

void number_page(DialogBody& body, WorkingStyle& w, AccessKeys& keys) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  const auto& codes = category_codes();
  // Choices are written to the style at the end of this function and reach the buffer here one
  // frame later. Typed text is already in both by then, so this copy does not disturb the typing.
  if (w.code_buffer != w.style.num_fmt_code()) w.code_buffer = w.style.num_fmt_code();
  // Two columns from the cursor down; the page then takes the taller of the two.
  const Rect top = area.allocate({area.rect().width(), 0});
  // Runs from the cursor to the bottom of the area. The max keeps the height from going negative
  // when the cursor is already below that bottom.
  const Rect rect{top.min, {top.max.x, std::max(top.min.y, area.rect().max.y)}};
  const float half = rect.width() / 2;
  // Each column gives up 6 to the gap: with a width of 400, the left one is 194 wide and the right
  // one starts 206 from the left edge.
  Area left = area.child({rect.min, {rect.min.x + half - 6, rect.max.y}}, widgets::Flow::TopDown, 1);
  Area right = area.child({{rect.min.x + half + 6, rect.min.y}, rect.max}, widgets::Flow::TopDown, 6);
  widgets::form_label(left, widgets::tr(left.ctx(), "Category:"), true);
  std::optional<std::size_t> preset;
  // Stays 0 when the code matches no preset, as with a custom code. No row is then drawn chosen,
  // but the keyboard still has the first row to land on.
  std::size_t shown_category = 0;
  // Up and Down in the list choose the category above or below.
  preset = widgets::arrow_step(ctx, left.id(), std::size(CATEGORIES));
  // A click is handled after the arrow keys and replaces their choice if both come in one frame.
  // The rows compare with the buffer, which does not change during the loop, so the row shown
  // chosen moves in the next frame.
  for (std::size_t i = 0; i < std::size(CATEGORIES); ++i) {
    if (codes[i] == w.code_buffer) shown_category = i;
    if (widgets::selectable(left, left.id().with(i), widgets::tr(ctx, CATEGORIES[i]), codes[i] == w.code_buffer, {half - 12, 18}))
      preset = i;
  }
  keys.focuses(widgets::tr(ctx, "Category:"), left.id().with(std::size_t(0)), left.id().with(shown_category));
  // As the page appears the keyboard is on the category shown, where the arrows choose another.
  std::uint64_t& drawn = ctx.memory().get_or<std::uint64_t>(left.id().with("last_frame"), 0);
  // `drawn` holds the last frame in which this page was shown, and 0 means it was not shown yet.
  // If it was 10 and this is frame 11, the page has stayed up and the focus is left alone; if this
  // is frame 15, the page has come back and takes the focus. An open message box keeps the
  // keyboard.
  if ((drawn == 0 || drawn + 1 < ctx.frame_number()) && !body.app.message_box) ctx.request_focus(left.id().with(shown_category));
  drawn = ctx.frame_number();
  widgets::form_label(right, widgets::tr(right.ctx(), "Sample"), true);
  // The sample: the active cell's value under the working code.
  core::Value value;
  bool date1904 = false;
  const engine::OpenWorkbook* book = body.app.engine.active_book();
  if (book) {
    date1904 = book->model->date1904();
    if (const model::Sheet* sheet = active_sheet(body.app)) value = model::value_at(*sheet, book->active_cell.row, book->active_cell.col);
  }
  // Rendering is skipped while both code and value are the same as last time, since this runs in
  // every frame.
  if (w.sample_code != w.code_buffer || !(w.sample_value == value)) {
    w.sample_code = w.code_buffer;
    w.sample_value = value;
    // Cleared first, so the sample is blank for an empty cell, without a workbook, or for a code
    // that gives no format, instead of showing the previous result.
    w.sample.clear();
    if (book && !value.is_empty())
      if (const numfmt::SharedNumberFormat format = display::lookup_number_format(w.code_buffer))
        w.sample = numfmt::render_number_format(value, *format, date1904).text;
  }
  widgets::form_label(right, w.sample, false, 15);
  right.space(8);
  widgets::form_label(right, widgets::tr(right.ctx(), "Type (custom format code):"));
  const bool typed = widgets::text_box(right, right.id().with("code"), w.code_buffer, right.rect().width()).changed;
  // The category list is one stop of Tab: Tab from the category shown goes on to the Type field, and
  // Shift+Tab from the field comes back to the category shown, not to the list's last row.
  platform::Modifiers shift;
  shift.shift = true;
  // The focus is tested before the key is consumed, so Tab pressed anywhere else on the page is
  // left for the ordinary walk.
  if (ctx.has_focus(left.id().with(shown_category)) && ctx.input().consume_key(platform::Key::Tab))
    ctx.walk_focus_to(right.id().with("code"));
  else if (ctx.has_focus(right.id().with("code")) && ctx.input().consume_key(platform::Key::Tab, shift))
    ctx.walk_focus_to(left.id().with(shown_category));
  keys.focuses(widgets::tr(ctx, "Type (custom format code):"), right.id().with("code"), right.id().with("code"));
  std::optional<std::string_view> custom;
  if (const auto k = widgets::button_choices(right, right.id().with("codes"), std::span<const std::string_view>(CUSTOM_CODES)))
    custom = CUSTOM_CODES[*k];
  // The child areas do not move the parent's cursor, so their height is claimed here. If the
  // columns start at 100 and end at 320 and 410, 310 is taken, and what follows begins below the
  // longer one.
  area.allocate({rect.width(), std::max(left.used().max.y, right.used().max.y) - rect.min.y});
  // One source is applied in a frame: a category first, then a code button, then typing. Waiting
  // until everything is drawn keeps the whole frame on the one code.
  if (preset) w.style.num_fmt = model::make_format_text(codes[*preset]);
  else if (custom) w.style.num_fmt = model::make_format_text(*custom);
  else if (typed) w.style.num_fmt = model::make_format_text(w.code_buffer);
}

void alignment_page(DialogBody& body, WorkingStyle& w, AccessKeys& keys) {
  Area& area = body.area;
  // A reference into the working style: the controls edit it in place, and draw_format_cells finds
  // the change by comparing the style before and after the page.
  model::Alignment& a = w.style.align;
  Context& ctx = area.ctx();
  widgets::form_label(area, widgets::tr(area.ctx(), "Horizontal"), true);
  const Id h = area.id().with("h"), v = area.id().with("v");
  if (const auto k = choices(area, h, H_LABELS, std::size_t(a.h))) a.h = model::HAlign(*k);
  // The min keeps the focus target on a row that exists when the stored alignment is numbered past
  // the last label.
  keys.focuses(widgets::tr(ctx, "Horizontal"), h.with(std::size_t(0)), h.with(std::min<std::size_t>(std::size_t(a.h), std::size(H_LABELS) - 1)));
  widgets::form_label(area, widgets::tr(area.ctx(), "Vertical"), true);
  if (const auto k = choices(area, v, V_LABELS, std::size_t(a.v))) a.v = model::VAlign(*k);
  keys.focuses(widgets::tr(ctx, "Vertical"), v.with(std::size_t(0)), v.with(std::min<std::size_t>(std::size_t(a.v), std::size(V_LABELS) - 1)));
  // The slider works on an int copy that is written back only when it moves, so an indent above 15
  // survives a visit to this page. The clamp keeps the narrowing to eight bits in range.
  int indent = a.indent;
  if (widgets::int_slider(area, area.id().with("indent"), "Indent", indent, 0, 15)) a.indent = std::uint8_t(std::clamp(indent, 0, 255));
  keys.focuses(widgets::tr(ctx, "Indent"), area.id().with("indent"), area.id().with("indent"));
  // Stacked text shows as 0 and stays stacked until the slider moves.
  int rotation = a.rotation == 255 ? 0 : a.rotation;
  if (widgets::int_slider(area, area.id().with("rotation"), "Orientation (degrees)", rotation, -90, 90))
    a.rotation = std::int16_t(std::clamp(rotation, -32768, 32767));
  keys.focuses(widgets::tr(ctx, "Orientation (degrees)"), area.id().with("rotation"), area.id().with("rotation"));
  widgets::control_row(area, 22, [&](Area& row) {
    keys.check_box(row, row.id().with("wrap"), "Wrap text", a.wrap);
    keys.check_box(row, row.id().with("shrink"), "Shrink to fit", a.shrink);
  });
}

const std::vector<std::string>& font_names() {
  // The installed fonts are listed once, on first use, and the same list serves every later frame.
  // A font installed afterwards is not in it until the program is started again.
  static const std::vector<std::string> names = theme::installed_font_list();
  return names;
}

void font_page(DialogBody& body, WorkingStyle& w, AccessKeys& keys) {
  Area& area = body.area;
  model::Font& f = w.style.font;
  widgets::form_label(area, widgets::tr(area.ctx(), "Font"), true);
  const std::vector<std::string>& names = font_names();
  // SIZE_MAX means the cell's font is not in the list. No row is shown chosen then, and the name
  // is kept unless the user picks another.
  std::size_t current = SIZE_MAX;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == f.name) current = i;
  std::optional<std::size_t> picked;
  Id fonts;
  std::size_t first_font = SIZE_MAX;
  widgets::scroll_rows(area, area.id().with("fonts"), 260, 110, names.size(), 20,
                       [&](Area& list, std::size_t i, Rect r) {
                         Area cell = list.child(r, widgets::Flow::TopDown);
                         // The list's id is known only inside this callback, so it is carried out
                         // for the access key below, together with the first row that was drawn.
                         fonts = list.id();
                         if (first_font == SIZE_MAX) first_font = i;
                         if (widgets::selectable(cell, list.id().with(i), names[i], i == current, {r.width(), r.height()})) picked = i;
                       },
                       current);
  if (picked) f.name = names[*picked];
  // The key of the list gives the keyboard to the font shown chosen (else the first row drawn).
  const std::size_t font_row = current < names.size() ? current : first_font;
  keys.focuses(widgets::tr(area.ctx(), "Font"), fonts.with(font_row), fonts.with(font_row));
  // The slider takes whole sizes, and a size that is not finite shows as 11. A size of 10.5 shows
  // as 11 too, but stays 10.5 in the style until the slider is moved.
  int size = int(std::lround(std::isfinite(f.size) ? f.size : 11.0f));
  if (widgets::int_slider(area, area.id().with("size"), "Size", size, 6, 72)) f.size = float(size);
  keys.focuses(widgets::tr(area.ctx(), "Size"), area.id().with("size"), area.id().with("size"));
  widgets::control_row(area, 22, [&](Area& row) {
    keys.check_box(row, row.id().with("bold"), "Bold", f.bold);
    keys.check_box(row, row.id().with("italic"), "Italic", f.italic);
    keys.check_box(row, row.id().with("strike"), "Strikethrough", f.strike);
  });
  if (const auto k = choices(area, area.id().with("underline"), UNDERLINE_LABELS, std::size_t(f.underline)))
    f.underline = model::Underline(*k);
  if (const auto k = choices(area, area.id().with("script"), SCRIPT_LABELS, std::size_t(f.vert))) f.vert = model::VertAlign(*k);
  widgets::form_label(area, widgets::tr(area.ctx(), "Color:"));
  const std::array<std::uint32_t, 12> colours = theme_colours(body.app);
  if (const std::optional<std::string> pick = widgets::color_palette(area, colours, "Automatic")) f.color = picked_colour(*pick);
}

// AccessKeys is not used here, but the parameter is needed for the function to fit the `draw`
// pointer of PAGES.
void fill_page(DialogBody& body, WorkingStyle& w, AccessKeys&) {
  Area& area = body.area;
  widgets::form_label(area, widgets::tr(area.ctx(), "Background Color:"));
  const std::array<std::uint32_t, 12> colours = theme_colours(body.app);
  if (const std::optional<std::string> pick = widgets::color_palette(area, colours, "No Color")) {
    model::Fill& fill = w.style.fill;
    if (*pick == "none") {
      fill = model::Fill{};
    } else {
      // The pick becomes the foreground of a solid pattern, and the background goes back to
      // automatic, so no second colour of an earlier pattern stays behind.
      fill.pattern = model::PatternType::Solid;
      fill.fg = picked_colour(*pick);
      fill.bg = model::Color::automatic();
    }
  }
}

model::BorderLine* side(model::Borders& b, std::size_t i) {
  // The pointers lead into `b`, so writing through the result changes the caller's borders. The
  // index is not checked: it must be below 6, which the loop over SIDE_LABELS keeps.
  model::BorderLine* sides[] = {&b.top, &b.bottom, &b.left, &b.right, &b.diag_down, &b.diag_up};
  return sides[i];
}

Color border_colour(const UiApp& app, const model::Color& c) {
  // Automatic lines are drawn black, as are colours that cannot be resolved. Without a workbook,
  // theme colours are looked up in the default theme, which is built once.
  if (c.is_auto()) return Color::rgb(0, 0, 0);
  const engine::OpenWorkbook* book = app.engine.active_book();
  static const model::Theme fallback = model::default_theme();
  const std::optional<model::RgbTriple> rgb = model::resolve_color(c, book ? *book->model->theme : fallback);
  return rgb ? Color::rgb(rgb->r, rgb->g, rgb->b) : Color::rgb(0, 0, 0);
}

// One segment of the preview in its style.
void preview_line(widgets::Painter& p, Vec2 a, Vec2 b, model::BorderStyle style, Color colour) {
  using S = model::BorderStyle;
  const Vec2 d{b.x - a.x, b.y - a.y};
  const float len = std::sqrt(d.x * d.x + d.y * d.y);
  // The unit vector at right angles to the line, used to set the two strokes of a double line
  // apart. From (0,0) to (10,0) it is (0,1), so they run at y -1.5 and 1.5. A line of no length
  // gets (0,0), which avoids a division by zero.
  const Vec2 n = len > 0 ? Vec2{-d.y / len, d.x / len} : Vec2{0, 0};
  switch (style) {
    case S::None: break;
    case S::Double:
      for (float o : {-1.5f, 1.5f}) p.line({a.x + n.x * o, a.y + n.y * o}, {b.x + n.x * o, b.y + n.y * o}, platform::Stroke{1, colour});
      break;
    case S::Dashed: case S::MediumDashed: p.line(a, b, platform::Stroke{style == S::Dashed ? 1.0f : 2.0f, colour}, platform::Dash{4, 2}); break;
    case S::Dotted: case S::Hair: p.line(a, b, platform::Stroke{1, colour}, platform::Dash{1, 2}); break;
    default: {
      // Styles without a case of their own come here and are drawn as solid strokes. The dash-dot
      // ones therefore look unbroken in the preview and differ by width alone.
      const float width = style == S::Thick ? 3.0f : style == S::Medium || style == S::MediumDashDot || style == S::MediumDashDotDot ? 2.0f : 1.0f;
      p.line(a, b, platform::Stroke{width, colour});
    }
  }
}

void border_preview(DialogBody& body, const model::Borders& b) {
  Area& area = body.area;
  area.space(8);
  widgets::form_label(area, widgets::tr(area.ctx(), "Preview"));
  const Rect box = area.allocate({248, 104});
  const theme::ThemeColors c = theme::theme_colors(area.ctx());
  widgets::Painter p = area.painter();
  p.rect(box, platform::CornerRadii::same(4), Color::rgb(255, 255, 255), platform::Stroke{1, c.input_border, platform::StrokeAlign::Inside});
  // The sample cell is inset in the box so that thick and double lines stay inside the frame: a
  // box of 248 by 104 leaves a cell of 188 by 64.
  const Rect cell{{box.min.x + 30, box.min.y + 20}, {box.max.x - 30, box.max.y - 20}};
  const Vec2 tl = cell.min, tr{cell.max.x, cell.min.y}, bl{cell.min.x, cell.max.y}, br = cell.max;
  const std::pair<Vec2, Vec2> segments[] = {{tl, tr}, {bl, br}, {tl, bl}, {tr, br}, {tl, br}, {bl, tr}};
  const model::BorderLine* lines[] = {&b.top, &b.bottom, &b.left, &b.right, &b.diag_down, &b.diag_up};
  // Just the four sides get a dotted guide where no border is set; a missing diagonal is left out
  // altogether. With a dot every 4 units, a top side 188 long gets 48, both ends included.
  for (std::size_t i = 0; i < 4; ++i) {
    if (lines[i]->style != model::BorderStyle::None) continue;
    const auto [from, to] = segments[i];
    const float len = std::hypot(to.x - from.x, to.y - from.y);
    for (float t = 0; t <= len; t += 4)
      p.circle({from.x + (to.x - from.x) * t / len, from.y + (to.y - from.y) * t / len}, 0.5f, Color::rgb(190, 190, 190));
  }
  // A second pass after all the guides, so that the real lines lie over the dots at the corners
  // they share.
  for (std::size_t i = 0; i < 6; ++i)
    if (lines[i]->style != model::BorderStyle::None)
      preview_line(p, segments[i].first, segments[i].second, lines[i]->style, border_colour(body.app, lines[i]->color));
}

void border_page(DialogBody& body, WorkingStyle& w, AccessKeys& keys) {
  Area& area = body.area;
  model::Borders& b = w.style.borders;
  widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](Area& row) {
    // "None" clears the diagonals too, while "Outline" sets the four outer sides to thin automatic
    // lines and leaves the diagonals as they are.
    if (keys.push_button(row, row.id().with("none"), widgets::tr(area.ctx(), "None"))) b = model::Borders{};
    if (keys.push_button(row, row.id().with("outline"), widgets::tr(area.ctx(), "Outline")))
      for (model::BorderLine* l : {&b.left, &b.right, &b.top, &b.bottom}) *l = model::BorderLine{model::BorderStyle::Thin, model::Color::automatic()};
  });
  for (std::size_t s = 0; s < std::size(SIDE_LABELS); ++s) {
    model::BorderLine& line = *side(b, s);
    widgets::control_row(area, 20, [&](Area& row) {
      const Rect l = row.allocate({86, 20});
      char label[64];
      const std::string_view text = widgets::tr(area.ctx(), SIDE_LABELS[s]);
      // The translated text is a view that need not end in a zero byte, so its length is passed
      // along. A label too long for the buffer is cut short, not written past its end.
      std::snprintf(label, sizeof label, "%.*s:", int(text.size()), text.data());
      row.painter().text({l.min.x, l.center().y}, platform::Anchor::LeftCenter, label, widgets::ui_family(area.ctx()), 13,
                         theme::theme_colors(area.ctx()).text);
      // Picking a name changes the style of the line and keeps its colour.
      for (std::size_t k = 0; k < std::size(BORDER_LABELS); ++k)
        if (widgets::selectable(row, row.id().with(k), widgets::tr(area.ctx(), BORDER_LABELS[k]), std::size_t(line.style) == k))
          line.style = model::BorderStyle(k);
      const std::size_t shown = std::min<std::size_t>(std::size_t(line.style), std::size(BORDER_LABELS) - 1);
      keys.focuses(text, row.id().with(std::size_t(0)), row.id().with(shown));
    }, 2);
  }
  // Drawn after the buttons and rows, so the preview already shows a choice made in this frame.
  border_preview(body, b);
}

void protection_page(DialogBody& body, WorkingStyle& w, AccessKeys& keys) {
  Area& area = body.area;
  widgets::control_row(area, 22, [&](Area& row) {
    keys.check_box(row, row.id().with("locked"), "Locked", w.style.protection.locked);
    keys.check_box(row, row.id().with("hidden"), "Hidden", w.style.protection.hidden);
  });
  widgets::wrapped_label(area, "Locking cells or hiding formulas has no effect until you protect the worksheet (Review \xE2\x80\xBA Protect Sheet).",
                         12, true);
}

// The pages in the order they are shown: the name `tab` holds, the button's label (English) and the
// page's body.
struct FormatCellsPage {
  // Compared with DialogState::tab, so it must stay the same in every language; only `label` goes
  // through the translation.
  std::string_view name;
  std::string_view label;
  void (*draw)(DialogBody&, WorkingStyle&, AccessKeys&);
};
// This table drives the row of names, the arrow keys, the drawing and the names for Ctrl+Tab. A
// new page needs an entry here and a function of the same signature, and its position is where it
// appears in all of them.
constexpr FormatCellsPage PAGES[] = {
    {"Number", "Number", number_page},
    {"Alignment", "Alignment", alignment_page},
    {"Font", "Font", font_page},
    {"Border", "Border", border_page},
    {"Fill", "Format Cells|Fill", fill_page},
    {"Protection", "Protection", protection_page},
};
// The names alone, as the host walks them with Ctrl+Tab.
constexpr std::array<std::string_view, std::size(PAGES)> PAGE_NAMES = [] {
  std::array<std::string_view, std::size(PAGES)> names{};
  // Taken from PAGES at compile time, so the two lists cannot drift apart.
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = PAGES[i].name;
  return names;
}();

void draw_format_cells(DialogBody& body) {
  Area& area = body.area;
  Context& ctx = area.ctx();
  DialogState& state = body.state;
  AccessKeys keys(body);
  widgets::control_row(area, 24, [&](Area& row) {
    // Left and Right on a page's name show the page beside it.
    if (const std::optional<std::size_t> k = widgets::arrow_step(ctx, row.id(), std::size(PAGES))) state.tab = std::string(PAGES[*k].name);
    for (std::size_t i = 0; i < std::size(PAGES); ++i) {
      const std::string_view label = widgets::tr(ctx, PAGES[i].label);
      // The single | is deliberate: both sides run in every frame, so the access key of a page is
      // still handled when its name has just been clicked. With || that call would be skipped.
      if (widgets::selectable(row, row.id().with(i), label, state.tab == PAGES[i].name) | keys.asked(label, row.id().with(i)))
        state.tab = std::string(PAGES[i].name);
    }
  }, 2);
  widgets::separator(area);
  WorkingStyle& w = working_style(ctx, state);
  // A copy taken before the page runs. The pages do not report their edits; the comparison below
  // is the one place where they are noticed.
  const model::Style before = w.style;
  for (const FormatCellsPage& page : PAGES) {
    if (state.tab == page.name) page.draw(body, w, keys);
  }
  // Only an edit writes the style back: showing a page changes nothing.
  if (!(w.style == before)) {
    (void)state.values.set_compound("style", model::style_to_value(w.style));
    // The record is marked as read from the value just stored. Otherwise the next frame would find
    // a difference and read back the style that was written here.
    w.source = state.values.get("style");
  }
  ok_cancel_row(body);
  if (!body.ok) return;
  // Only the members the user changed go to the cells, each laid over the cell's own style.
  if (!state.values.contains("style")) return;
  // With no original kept, this is null, and changed_members returns the whole style.
  const Json original = state.list ? *state.list : Json(nullptr);
  Json changed = changed_members(original, state.values.get("style"));
  // An OK without changes runs no command, and body.ok stays true.
  if (changed.is_object() && changed.empty()) return;
  // The command runs here and not through the dialog's row, whose OK command is empty, because its
  // parameters are a difference and not the dialog's values.
  const Outcome r = execute_command(body.app, "home.formatCells", Json{{"style", std::move(changed)}});
  if (!r) {
    show_error_box(body.app, state.title, r.error());
    // A refused command takes the OK back, so the dialog is not treated as accepted and the edits
    // are still there to correct.
    body.ok = false;
  }
}

// [SECTION] Quick conditional-format rule

// The one or two inputs of the rule kind chosen by the arguments, then the preset format; OK sends
// every value as the rule (the unused `operator` and `period` travel along).
std::optional<DialogState> build_cf_quick(UiApp&, const Json& args, const DialogPreamble&) {
  const Json type_arg = dialog_arg(args, "type");
  // Without a type the dialog asks for a cell comparison. A type not named in the branches below
  // falls to the last one and is asked for a formula.
  const std::string type = type_arg.is_string() ? type_arg.get<std::string>() : "cellIs";
  const Json title_arg = dialog_arg(args, "title");
  const std::string title = title_arg.is_string() ? title_arg.get<std::string>() : "Conditional Formatting";
  Json op = dialog_arg(args, "operator");
  std::vector<FormField> fields;
  if (type == "cellIs") {
    fields.push_back(FormField::text("value", "Format cells that are (value):"));
    // Only "between" gets a second bound here: its fields are value, value2 and preset, while any
    // other operator has value and preset. The comparison must come before `op` is moved into the
    // values below.
    if (op == "between") fields.push_back(FormField::text("value2", "and:"));
  } else if (type == "containsText") {
    fields.push_back(FormField::text("text", "Format cells that contain the text:"));
  } else if (type == "timePeriod") {
    fields.push_back(FormField::choice("period", "Format cells that contain a date occurring:",
                                       {{"yesterday", "Yesterday"},
                                        {"today", "Today"},
                                        {"tomorrow", "Tomorrow"},
                                        {"last7Days", "In the last 7 days"},
                                        {"lastWeek", "Last week"},
                                        {"thisWeek", "This week"},
                                        {"nextWeek", "Next week"},
                                        {"lastMonth", "Last month"},
                                        {"thisMonth", "This month"},
                                        {"nextMonth", "Next month"}}));
  } else {
    fields.push_back(FormField::text("formula", "Format values where this formula is true:"));
  }
  fields.push_back(FormField::choice("preset", "with",
                                     {{"lightRedFillDarkRedText", "Light Red Fill with Dark Red Text"},
                                      {"yellowFillDarkYellowText", "Yellow Fill with Dark Yellow Text"},
                                      {"greenFillDarkGreenText", "Green Fill with Dark Green Text"},
                                      {"lightRedFill", "Light Red Fill"},
                                      {"redText", "Red Text"},
                                      {"redBorder", "Red Border"}}));
  Json values = Json::object();
  values["preset"] = "lightRedFillDarkRedText";
  // Set for every type, though just "timePeriod" shows a field for it, where it is the choice
  // first selected.
  values["period"] = "today";
  values["type"] = type;
  values["operator"] = std::move(op);
  return new_form_dialog_state("cfQuick", title, "home.conditionalFormat", std::move(fields), std::move(values));
}

// [SECTION] Conditional Formatting Rules Manager

// The rows as drawn, read from the active sheet once per workbook revision (and again after a row
// button): the list is the sheet's own, not a command run every frame.
struct RulesManagerListing {
  // Book, revision and sheet together say what the lines were read from; a change in any of them
  // makes the listing stale.
  std::uint64_t book = 0, revision = 0;
  std::size_t sheet = 0;
  // Set false to force a new listing, even when the revision has not changed.
  bool built = false;
  std::vector<std::string> lines;
};

std::vector<std::string> rules_manager_lines(const Json& listing) {
  std::vector<std::string> out;
  const auto rules = listing.is_object() ? listing.find("rules") : listing.end();
  // The object test comes first and guards the others: for anything else `rules` is just the end
  // iterator and must not be followed.
  if (!listing.is_object() || rules == listing.end() || !rules->is_array()) return out;
  for (const Json& entry : *rules) {
    std::string kind, ranges;
    // An entry of an unexpected shape still gets its line, with the kind or ranges left blank. The
    // lines must match the rules one for one, because the manager sends a line's index as the rule
    // to act on.
    if (entry.is_object()) {
      // The kind is the name of the rule object's first member.
      if (const auto r = entry.find("rule"); r != entry.end() && r->is_object() && !r->empty()) kind = r->begin().key();
      if (const auto g = entry.find("ranges"); g != entry.end() && g->is_array())
        for (const Json& t : *g) {
          if (!ranges.empty()) ranges += ',';
          if (t.is_string()) ranges += t.get<std::string>();
        }
    }
    // The number shown counts from 1. A first rule with the member "cellIs" on A1:A5 and C1 reads
    // "1. cellIs  applies to A1:A5,C1".
    out.push_back(std::to_string(out.size() + 1) + ". " + kind + "  applies to " + ranges);
  }
  return out;
}

void draw_manage_rules(DialogBody& body) {
  widgets::Area& area = body.area;
  platform::Context& ctx = area.ctx();
  RulesManagerListing& memo = ctx.memory().get_or<RulesManagerListing>(area.id().with("rules_listing"), RulesManagerListing{});
  const engine::OpenWorkbook* book = body.app.engine.active_book();
  const std::size_t sheet = book && book->model ? book->model->active_sheet : 0;
  // With no workbook this holds in every frame, which costs little: the record is emptied and
  // nothing is read.
  if (!memo.built || !book || memo.book != book->id || memo.revision != book->history_version || memo.sheet != sheet) {
    memo = RulesManagerListing{};
    memo.built = true;
    if (book && book->model && sheet < book->model->sheets.size()) {
      memo.book = book->id;
      memo.revision = book->history_version;
      memo.sheet = sheet;
      Json listing = Json::object();
      listing["rules"] = engine::conditional_format_listing(*book->model, sheet);
      memo.lines = rules_manager_lines(listing);
    }
  }
  if (memo.lines.empty()) {
    widgets::form_label(area, widgets::tr(area.ctx(), "There are no conditional formatting rules on this sheet."));
    return;
  }
  // A click is noted here and acted on after the loop, so all rows are drawn from one listing
  // before the command changes the rules.
  std::optional<std::pair<const char*, std::size_t>> act;
  for (std::size_t i = 0; i < memo.lines.size(); ++i) {
    widgets::control_row(area, widgets::CONTROL_HEIGHT, [&](widgets::Area& row) {
      widgets::form_label(row, memo.lines[i]);
      const platform::Id id = row.id().with("rule_buttons").with(std::uint64_t(i));
      if (widgets::push_button(row, id.with("up"), widgets::tr(row.ctx(), "\xE2\x96\xB2")).clicked) act = std::pair{"moveUp", i};
      if (widgets::push_button(row, id.with("down"), widgets::tr(row.ctx(), "\xE2\x96\xBC")).clicked) act = std::pair{"moveDown", i};
      if (widgets::push_button(row, id.with("delete"), widgets::tr(row.ctx(), "Delete")).clicked) act = std::pair{"delete", i};
    });
  }
  if (!act) return;
  Json params = Json::object();
  // The button's name is the key and the index from 0 is the value: the up arrow on the line
  // numbered 3 sends {"moveUp": 2}.
  params[act->first] = act->second;
  invoke_command(body.app, "home.manageRules", std::move(params));
  memo.built = false;  // listed again on the next frame, whatever the command answered
}

}  // namespace

// Rows: name, title, open, build, draw, OK command.
namespace {

// [SECTION] New Cell Style

// "Style 1", "Style 2", ...: the first such name the workbook's cell styles do not hold.
std::string next_style_name(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  for (int n = 1;; ++n) {
    std::string name = "Style " + std::to_string(n);
    bool taken = false;
    // Case is ignored, so a style named "style 1" also rules out "Style 1". Without a workbook
    // nothing is taken, and the first name is returned.
    if (book && book->model)
      for (const auto& style : *book->model->cell_styles) taken = taken || core::equals_ascii_nocase(style.first, name);
    // The search gives up after 10000 names and returns "Style 10001" without regard to whether it
    // is taken, so the loop has an end.
    if (!taken || n > 10000) return name;
  }
}

std::optional<DialogState> build_new_cell_style(UiApp& app, const Json& args, const DialogPreamble& p) {
  Json values{{"name", next_style_name(app)}};
  // A name given in the arguments replaces the proposed one; a value that is not text is ignored.
  if (const Json v = dialog_arg(args, "name"); v.is_string()) values["name"] = v;
  return new_form_dialog_state(
      "newCellStyle", "Style", "home.newCellStyle",
      {FormField::text("name", "Style name:"),
       FormField::note("The style takes the format of cell " + p.active_cell + ". Format\xE2\x80\xA6 changes that format first.")},
      std::move(values));
}

// The form, then Format… (Format Cells on the active cell, over this dialog), then OK and Cancel.
void draw_new_cell_style(DialogBody& body) {
  draw_form_fields(body);
  AccessKeys keys(body);
  Area& area = body.area;
  // Enter on Format… opens Format Cells, not the style: the OK row waits for the next frame.
  if (keys.push_button(area, area.id().with("format"), "Format\xE2\x80\xA6")) {
    // Format Cells works on the active cell, and the new style is taken from that cell, so a
    // format applied there becomes part of the style.
    open_dialog(body.app, "formatCells", Json::object());
    return;
  }
  ok_cancel_row(body);
}

// Quick conditional formatting sends its values as the one rule it adds.
void cf_quick_params(Json& params) { params = Json{{"rule", std::move(params)}}; }

}  // namespace

// Rows: name, title, open, build, draw, OK command, the host's steps.
std::vector<DialogRow> format_dialogs() {
  // Rows without a draw function show the form fields their builder declared. formatCells has no
  // OK command because its draw function runs the command itself, and manageRules has no builder
  // because it reads the sheet while drawing.
  return {
      {"formatCells", "Format Cells", nullptr, build_format_cells, draw_format_cells, {}, {.width = 560, .pages = PAGE_NAMES}},
      {"rowHeight", "Row Height", nullptr, build_row_height, nullptr, "home.rowHeight"},
      {"columnWidth", "Column Width", nullptr, build_column_width, nullptr, "home.columnWidth"},
      {"defaultWidth", "Standard Width", nullptr, build_default_width, nullptr, "home.defaultWidth"},
      {"cfQuick", "Conditional Formatting", nullptr, build_cf_quick, nullptr, "home.conditionalFormat", {.params = cf_quick_params}},
      {"manageRules", "Conditional Formatting Rules Manager", nullptr, nullptr, draw_manage_rules, {}, {.width = 520}},
      {"newCellStyle", "Style", nullptr, build_new_cell_style, draw_new_cell_style, "home.newCellStyle"},
  };
}

}  // namespace quorvel::ui
