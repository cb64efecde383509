// The Home tab: Clipboard, Font, Alignment, Number, Styles, Cells and Editing, with their combo boxes
// and drop-down menus. Every control sends a catalogue command through the road or opens a dialog.

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "display/display_text.hpp"
#include "engine/number_formats.hpp"
#include "model/sheet_access.hpp"
#include "numfmt/render.hpp"
#include "numfmt/text_format.hpp"
#include "ui/keytips/keytip_table.hpp"
#include "ui/ribbon/menu_items.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/ribbon/tab_controls.hpp"
#include "ui/theme/fonts.hpp"
#include "ui/widgets/buttons.hpp"
#include "ui/widgets/filter_combo.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::ribbon {

namespace {

using icons::IconKind;
using platform::Color;
using platform::Context;
using platform::Rect;
using platform::Response;
using platform::Vec2;
using widgets::Area;
using widgets::Flow;

// [SECTION] The drop-down menus' rows
std::span<const MenuItem> rows_of(std::string_view menu) {
  // The tables are built on the first call and kept until the program ends, so the spans given out
  // stay valid from one drawing to the next. Ids that begin with "dialog:" name a dialog and the
  // others name a command; rows labelled "-" carry no id.
  static const auto tables = [] {
    // A row without an argument holds a JSON null, not an empty object. text_of checks for that
    // when font_group reads the chosen row's argument back.
    auto item = [](std::string_view label, std::string_view id, Json arg = nullptr) { return MenuItem{label, id, std::move(arg)}; };
    auto preset = [](std::string_view p) {
      Json j = Json::object();
      j["preset"] = std::string(p);
      return j;
    };
    auto color = [](std::string_view c) {
      Json j = Json::object();
      j["color"] = std::string(c);
      return j;
    };
    // Each entry pairs a menu's name with its rows. The name has to equal the one the button
    // passes to drop_down, as a mismatch raises no error and just gives a menu without rows.
    std::vector<std::pair<std::string_view, std::vector<MenuItem>>> t;
    t.push_back({"underline", {item("Underline", "home.underline"), item("Double Underline", "home.doubleUnderline")}});
    // Draw Border carries no preset, so choosing it leaves app.last_borders alone and the main
    // part of the split button goes on applying the preset chosen before.
    t.push_back({"borders", {item("Bottom Border", "home.borders", preset("bottom")), item("Top Border", "home.borders", preset("top")),
                             item("Left Border", "home.borders", preset("left")), item("Right Border", "home.borders", preset("right")),
                             item("-", ""), item("No Border", "home.borders", preset("none")),
                             item("All Borders", "home.borders", preset("all")), item("Outside Borders", "home.borders", preset("outside")),
                             item("Thick Outside Borders", "home.borders", preset("thickOutside")), item("-", ""),
                             item("Draw Border", "home.drawBorder")}});
    // "none" is sent like any other colour and is remembered too: after No Fill, the main part of
    // the button sends "none" again, and parse_hex_color finds no colour for the bar.
    t.push_back({"fill", {item("No Fill", "home.fillColor", color("none")), item("Yellow", "home.fillColor", color("#FFFF00")),
                          item("Light Green", "home.fillColor", color("#C6EFCE")), item("Light Red", "home.fillColor", color("#FFC7CE")),
                          item("Light Blue", "home.fillColor", color("#DDEBF7")), item("Gray", "home.fillColor", color("#D9D9D9"))}});
    t.push_back({"font_color", {item("Automatic", "home.fontColor", color("none")), item("Dark Red", "home.fontColor", color("#C00000")),
                                item("Red", "home.fontColor", color("#FF0000")), item("Blue", "home.fontColor", color("#0070C0")),
                                item("Green", "home.fontColor", color("#00B050")), item("Black", "home.fontColor", color("#000000"))}});
    // The sign gives the direction: 45 turns the text counterclockwise and -45 clockwise. The 255
    // of Vertical Text lies outside the -90 to 90 span of the other rows and is not a further
    // turn.
    t.push_back({"orientation", {item("Angle Counterclockwise", "home.orientation", [] { Json j = Json::object(); j["rotation"] = 45; return j; }()),
                                 item("Angle Clockwise", "home.orientation", [] { Json j = Json::object(); j["rotation"] = -45; return j; }()),
                                 item("Vertical Text", "home.orientation", [] { Json j = Json::object(); j["rotation"] = 255; return j; }()),
                                 item("Rotate Text Up", "home.orientation", [] { Json j = Json::object(); j["rotation"] = 90; return j; }()),
                                 item("Rotate Text Down", "home.orientation", [] { Json j = Json::object(); j["rotation"] = -90; return j; }()),
                                 item("-", ""), item("Format Cell Alignment\xE2\x80\xA6", "dialog:formatCells")}});
    t.push_back({"merge", {item("Merge & Center", "home.mergeCenter"), item("Merge Across", "home.mergeAcross"),
                           item("Merge Cells", "home.mergeCells"), item("Unmerge Cells", "home.unmergeCells")}});
    t.push_back({"accounting", {item("Accounting", "home.accounting"), item("More Accounting Formats\xE2\x80\xA6", "dialog:formatCells")}});
    t.push_back({"insert_cells", {item("Insert Cells\xE2\x80\xA6", "dialog:insertCells"), item("Insert Sheet Rows", "home.insertRows"),
                                  item("Insert Sheet Columns", "home.insertColumns"), item("Insert Sheet", "home.insertSheet")}});
    t.push_back({"delete_cells", {item("Delete Cells\xE2\x80\xA6", "dialog:deleteCells"), item("Delete Sheet Rows", "home.deleteRows"),
                                  item("Delete Sheet Columns", "home.deleteColumns"), item("Delete Sheet", "home.deleteSheet")}});
    t.push_back({"format_cells", {item("Row Height\xE2\x80\xA6", "dialog:rowHeight"), item("AutoFit Row Height", "home.autofitRowHeight"),
                                  item("Column Width\xE2\x80\xA6", "dialog:columnWidth"), item("AutoFit Column Width", "home.autofitColumnWidth"),
                                  item("Default Width\xE2\x80\xA6", "dialog:defaultWidth"), item("-", ""),
                                  item("Hide Rows", "home.hideRows"), item("Hide Columns", "home.hideColumns"),
                                  item("Unhide Rows", "home.unhideRows"), item("Unhide Columns", "home.unhideColumns"),
                                  item("Hide Sheet", "sheet.hide"), item("Unhide Sheet", "sheet.unhide"), item("-", ""),
                                  item("Rename Sheet", "dialog:renameSheet"), item("Move or Copy Sheet\xE2\x80\xA6", "dialog:moveSheet"),
                                  item("Tab Color", "sheet.tabColor"), item("-", ""),
                                  item("Protect Sheet\xE2\x80\xA6", "dialog:protectSheet"), item("Lock Cell", "home.lockCell"),
                                  item("Format Cells\xE2\x80\xA6", "dialog:formatCells")}});
    // Sum names no function while the other rows do. The main part of the AutoSum button sends the
    // same command with an empty object.
    t.push_back({"autosum", {item("Sum", "formulas.autoSum"), item("Average", "formulas.autoSum", [] { Json j = Json::object(); j["function"] = "AVERAGE"; return j; }()),
                             item("Count Numbers", "formulas.autoSum", [] { Json j = Json::object(); j["function"] = "COUNT"; return j; }()),
                             item("Max", "formulas.autoSum", [] { Json j = Json::object(); j["function"] = "MAX"; return j; }()),
                             item("Min", "formulas.autoSum", [] { Json j = Json::object(); j["function"] = "MIN"; return j; }())}});
    // The name "fill" already belongs to the colours above. A second entry under it would never be
    // reached, since the search below stops at the first match.
    t.push_back({"fill_menu", {item("Down", "edit.fillDown"), item("Right", "edit.fillRight"), item("Up", "edit.fillUp"),
                               item("Left", "edit.fillLeft"), item("Series\xE2\x80\xA6", "dialog:series"), item("Flash Fill", "edit.flashFill")}});
    t.push_back({"clear", {item("Clear All", "edit.clearAll"), item("Clear Formats", "edit.clearFormats"),
                           item("Clear Contents", "edit.clearContents"), item("Clear Comments and Notes", "edit.clearComments"),
                           item("Clear Hyperlinks", "edit.clearHyperlinks")}});
    t.push_back({"conditional", {item("Highlight Cells Rules", "home.conditionalFormat"), item("-", ""),
                                 item("Manage Rules\xE2\x80\xA6", "home.manageRules"), item("Clear Rules", "home.clearRules")}});
    // The Home tab's gallery makes a table of the selection in the style picked.
    t.push_back({"table_style", {item("Light", "home.formatAsTable", [] { Json j = Json::object(); j["style"] = "TableStyleLight9"; return j; }()),
                                 item("Medium", "home.formatAsTable", [] { Json j = Json::object(); j["style"] = "TableStyleMedium2"; return j; }()),
                                 item("Dark", "home.formatAsTable", [] { Json j = Json::object(); j["style"] = "TableStyleDark1"; return j; }())}});
    t.push_back({"cell_styles", {item("New Cell Style\xE2\x80\xA6", "home.newCellStyle")}});
    t.push_back({"sort_filter", {item("Sort A to Z", "data.sortAscending"), item("Sort Z to A", "data.sortDescending"),
                                 item("Custom Sort\xE2\x80\xA6", "dialog:sort"), item("-", ""), item("Filter", "data.filter"),
                                 item("Clear", "data.clearFilter"), item("Reapply", "data.reapply")}});
    // Find and Replace open the same dialog; the replace flag is all that tells them apart.
    t.push_back({"find_select", {item("Find\xE2\x80\xA6", "dialog:find"), item("Replace\xE2\x80\xA6", "dialog:find", [] { Json j = Json::object(); j["replace"] = true; return j; }()),
                                 item("Go To\xE2\x80\xA6", "dialog:goTo"), item("Go To Special\xE2\x80\xA6", "dialog:goToSpecial")}});
    // paste_button draws these rows itself and does not go through drop_down, because its primary
    // click pastes instead of opening the menu.
    t.push_back({"paste", {item("Paste", "edit.paste"), item("Paste Values", "edit.pasteSpecial", [] { Json j = Json::object(); j["what"] = "values"; return j; }()),
                           item("Paste Formulas", "edit.pasteSpecial", [] { Json j = Json::object(); j["what"] = "formulas"; return j; }()),
                           item("Paste Formatting", "edit.pasteSpecial", [] { Json j = Json::object(); j["what"] = "formats"; return j; }()),
                           item("Transpose", "edit.pasteSpecial", [] { Json j = Json::object(); j["transpose"] = true; return j; }()),
                           item("Paste Link", "edit.pasteSpecial", [] { Json j = Json::object(); j["link"] = true; return j; }()),
                           item("Paste Special\xE2\x80\xA6", "dialog:pasteSpecial")}});
    return t;
  }();
  // The binding must stay a reference: the span returned points into the vector, and a copy made
  // here would be gone by the time the caller read it.
  for (const auto& [name, rows] : tables)
    if (name == menu) return rows;
  // An unknown name gives an empty span, so the caller draws no rows.
  return {};
}

// A drop-down below `button`: a click toggles it, `force` opens it. Gives the row chosen.
const MenuItem* drop_down(UiApp& app, Area& area, const Response& button, std::string_view menu, bool force = false) {
  // Stays null unless a row from the tables above is chosen during this call. An installed body
  // reports nothing back here, so callers that remember the last pick leave their value as it was.
  const MenuItem* chosen = nullptr;
  // force comes from key tips and not from the button's response, so a disabled tab has to drop it
  // separately or typing could still open the menu.
  if (area.ctx().interaction_disabled()) force = false;
  widgets::menu_popup(area.ctx(), button.id.with("popup"), button, force, [&](Area& m) {
    // A menu whose body is installed draws it (ui/ribbon/menus); the rows below stand in until then.
    if (const ViewRow* body = find_view(app, ViewKind::Menu, menu); body && body->body) (void)body->body(app, m);
    else chosen = show_menu_items(app, m, rows_of(menu));
  });
  return chosen;
}

std::string_view text_of(const Json& arg, const char* key) {
  // Rows without an argument arrive here as JSON null and give empty text, the same answer as a
  // missing key or a value that is not a string.
  if (!arg.is_object()) return {};
  const auto it = arg.find(key);
  // The view points into the string held by arg and lasts no longer than it does. font_group
  // copies the text into a std::string before keeping it.
  return it != arg.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
}

std::optional<std::uint32_t> parse_hex_color(std::string_view t) {
  // Accepts '#' with six or eight digits. Testing the length first also means that t[0] exists on
  // the next line, even for empty text; words such as "none" end here with no colour.
  if (t.size() != 7 && t.size() != 9) return std::nullopt;
  if (t[0] != '#') return std::nullopt;
  std::uint32_t v = 0;
  for (char ch : t.substr(1)) {
    const int d = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    // Each digit moves the value up by four bits, so eight digits fill the 32 bits exactly and
    // nothing overflows.
    v = v * 16 + std::uint32_t(d);
  }
  // Keeps the last six digits and drops the leading pair of the longer form: "#FF00B050" reads as
  // 0xFF00B050 and gives 0x00B050, the same as "#00B050".
  return v & 0xFFFFFF;
}

// [SECTION] What the tab shows of the active cell
struct CurrentStyle {
  const model::Style* style = nullptr;  // none without a window: Calibri 11, General
  // The view borrows the name from the style, so it holds only while that style stays in place.
  // home_tab_controls therefore looks the style up again at every drawing and does not store it.
  std::string_view font_name() const { return style ? std::string_view(style->font.name) : "Calibri"; }
  float font_size() const { return style ? style->font.size : 11.0f; }
  std::string_view num_fmt() const { return style ? std::string_view(style->num_fmt_code()) : "General"; }
};

const model::Sheet* active_sheet_of(const UiApp& app) {
  const engine::OpenWorkbook* book = app.engine.active_book();
  // Null covers three cases: no active workbook, a workbook without a model, and an active index
  // past the last sheet. The pointer is borrowed from the workbook, which keeps ownership.
  if (!book || !book->model || book->model->active_sheet >= book->model->sheets.size()) return nullptr;
  return book->model->sheets[book->model->active_sheet].get();
}

CurrentStyle current_style(const UiApp& app) {
  CurrentStyle out;
  const engine::OpenWorkbook* book = app.engine.active_book();
  const model::Sheet* sheet = active_sheet_of(app);
  if (!book || !sheet) return out;
  // Keeps the address of the style and makes no copy. The id is the effective one for the active
  // cell, so the controls follow that cell and not the whole selection.
  out.style = &model::style_by_id(*book->model->styles, model::effective_style_id(*sheet, book->active_cell.row, book->active_cell.col));
  return out;
}

// These English names act as keys: they are sent as the command's "format" and passed to
// number_format_code. Only the label shown in the list is translated.
constexpr std::string_view PRESETS[] = {"General", "Number", "Currency", "Accounting", "Short Date", "Long Date",
                                        "Time", "Percentage", "Fraction", "Scientific", "Text"};
constexpr std::string_view SIZES[] = {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"};

// The combo lists, built when what they show changed (the fonts once; the number samples when the
// book, its revision, the active cell or the language moved): an idle frame builds nothing.
struct ComboLists {
  std::vector<widgets::ComboItem> fonts, sizes, numbers;
  // Together with the cell and the language these form the key that the number samples were built
  // for; if any of them differs, the samples are rebuilt.
  std::uint64_t book = 0, revision = 0, sheet = 0;
  core::CellRef cell;
  Language language = Language::English;
  // Needed because the key's starting values are also what no workbook gives. Without this flag, a
  // first drawing in English with no workbook open would match them and leave the number list
  // empty.
  bool samples_built = false;
  // The size as text for the button, kept so that it is formatted again only when the size
  // changes, and so that the views handed to the combo have a string to point to.
  std::string size_text;
  // Starts at a value no font size has, so the first comparison in font_size_combo always formats
  // the text.
  float size_of_text = -1;
};

ComboLists& combo_lists(UiApp& app, Context& ctx) {
  // The lists live in the context's memory under one fixed id, so the three combos share a single
  // copy that lasts between drawings. Each combo calls this function, but only the first call
  // after a change pays for the rebuild.
  ComboLists& l = ctx.memory().get_or<ComboLists>(platform::Id::fixed("quorvel.ribbon.home.lists"), ComboLists{});
  // An empty font list marks the first call, and the sizes are filled under the same test. Neither
  // list depends on the workbook or the language, so they are not touched again.
  if (l.fonts.empty()) {
    for (std::string_view f : theme::FONT_NAME_CHOICES) l.fonts.push_back({std::string(f), std::string(f)});
    for (std::string_view s : SIZES) l.sizes.push_back({std::string(s), std::string(s)});
  }
  const engine::OpenWorkbook* book = app.engine.active_book();
  // With no workbook the key falls back to zeros and a default cell, so closing the last workbook
  // counts as a change and clears the old samples.
  const std::uint64_t id = book ? book->id : 0, rev = book ? book->history_version : 0;
  const std::uint64_t sheet = book && book->model ? book->model->active_sheet : 0;
  const core::CellRef cell = book ? book->active_cell : core::CellRef{};
  const Language lang = app.ui_state.language;
  // The revision catches an edit made while the active cell stays where it is; the sheet catches a
  // switch between two sheets whose active cell has the same address.
  if (l.samples_built && l.book == id && l.revision == rev && l.sheet == sheet && l.cell == cell && l.language == lang) return l;
  l.book = id;
  l.revision = rev;
  l.sheet = sheet;
  l.cell = cell;
  l.language = lang;
  l.samples_built = true;
  l.numbers.clear();
  const model::Sheet* s = active_sheet_of(app);
  for (std::string_view preset : PRESETS) {
    std::string sample;
    if (book && s) {
      // The preset's name gives a format code, and the code gives a parsed format that renders the
      // active cell's value. If the lookup finds none, the sample stays empty but the row is still
      // listed. The workbook's date system is passed along because the same serial number is a
      // different day under the 1900 and 1904 systems.
      const numfmt::SharedNumberFormat fmt = display::lookup_number_format(engine::number_format_code(preset));
      if (fmt)
        sample = numfmt::render_number_format(model::value_at(*s, cell.row, cell.col), *fmt, book->model->date1904()).text;
    }
    std::string label(tr(lang, preset));
    // Pads the name to 12 characters so that the samples start in line, as far as the font's
    // spaces allow: "Number" has 6, gets 6 spaces and then the fixed 3, so its sample starts after
    // 15. Code points are counted, not bytes, because a translated name may hold multi-byte
    // characters. A name of 12 or more gets only the 3 spaces.
    const std::size_t width = platform::count_code_points(label);
    if (width < 12) label.append(12 - width, ' ');
    label += "   ";
    label += sample;
    l.numbers.push_back({std::string(preset), std::move(label)});
  }
  // "__more" is a marker and no format; number_format_combo catches it and opens the dialog before
  // anything is sent as a format.
  l.numbers.push_back({"__more", std::string(tr(lang, "More Number Formats\xE2\x80\xA6"))});
  return l;
}

// A combo's button: its text in "ui" 12.5 on a bordered field with a chevron.
Response combo_button(Area& area, std::string_view text, float width, std::string_view tooltip) {
  Context& ctx = area.ctx();
  const theme::ThemeColors c = theme::theme_colors(ctx);
  // Draws the closed button and reports the input on it, no more. The calling combo hands the
  // response to ribbon_combo_state, which deals with the list and the choice.
  const Rect r = area.allocate({width, 24});
  const Response resp = ctx.interact(r, area.next_id(), platform::SenseClick | platform::SenseFocus);
  widgets::Painter p = area.painter();
  p.rect(r, platform::CornerRadii::same(4), resp.hovered ? c.hover_bg : c.input_bg, platform::Stroke{1, c.input_border, platform::StrokeAlign::Inside});
  // The text is clipped 16 short of the right edge so that a long name is cut off before it
  // reaches the chevron. At the size combo's width of 52, the text starts at 6 and is cut at 36,
  // which leaves 30 for it.
  p.with_clip(Rect{r.min, {r.max.x - 16, r.max.y}}).text({r.min.x + 6, r.center().y}, platform::Anchor::LeftCenter, text,
                                                       widgets::ui_family(ctx), 12.5f, c.text);
  icons::paint_icon(p, Rect{{r.max.x - 14, r.center().y - 5}, {r.max.x - 4, r.center().y + 5}}, IconKind::ChevronDown, c.text_muted);
  if (!tooltip.empty()) ctx.tooltip(resp, widgets::tr(ctx, tooltip), widgets::ui_family(ctx), 12.5f);
  ctx.accessible(resp.id, "combobox", text, false, r);
  return resp;
}

void font_name_combo(UiApp& app, Area& area, const CurrentStyle& style) {
  ComboLists& lists = combo_lists(app, area.ctx());
  const Response b = combo_button(area, style.font_name(), 150, "Font");
  badge_for_target(app, area, b.rect, "home.fontName");
  // The request is taken before the disabled test, so take_ribbon_request runs even while the tab
  // is grey; the list then stays closed.
  const bool open_now = take_ribbon_request(app, "home.fontName") && !area.ctx().interaction_disabled();
  const widgets::ComboPick pick = widgets::ribbon_combo_state(area.ctx(), b, "font", style.font_name(), lists.fonts, open_now);
  // Only a pick from the list changes the font. The size combo below is looser and accepts every
  // result except none.
  if (pick.kind == widgets::ComboPick::Kind::Picked) {
    Json p = Json::object();
    p["name"] = pick.text;
    invoke_command(app, "home.fontName", std::move(p));
  }
}

void font_size_combo(UiApp& app, Area& area, const CurrentStyle& style) {
  ComboLists& lists = combo_lists(app, area.ctx());
  // An exact comparison of floats is enough here, because the stored number is a copy of the one
  // it is compared with and not the result of a calculation.
  if (lists.size_of_text != style.font_size()) {
    lists.size_of_text = style.font_size();
    lists.size_text = font_size_text(style.font_size());
  }
  const Response b = combo_button(area, lists.size_text, 52, "Font Size");
  badge_for_target(app, area, b.rect, "home.fontSize");
  const bool open_now = take_ribbon_request(app, "home.fontSize") && !area.ctx().interaction_disabled();
  const widgets::ComboPick pick = widgets::ribbon_combo_state(area.ctx(), b, "size", lists.size_text, lists.sizes, open_now);
  // The text is passed on as it is, so apply_font_size_text is the place that has to deal with
  // text that is not a usable size.
  if (!pick.none()) apply_font_size_text(app, pick.text);
}

void number_format_combo(UiApp& app, Area& area, const CurrentStyle& style) {
  Context& ctx = area.ctx();
  ComboLists& lists = combo_lists(app, ctx);
  std::uint8_t category = 0;
  // If the format code cannot be looked up, the category stays 0 and the button shows the name of
  // that category.
  if (const numfmt::SharedNumberFormat fmt = display::lookup_number_format(style.num_fmt()))
    category = std::uint8_t(numfmt::classify_number_format(*fmt));
  // The name stays in English here because it is also the current value given to the list, whose
  // keys are English. Only the text on the button is translated.
  const std::string_view name = widgets::format_category_name(category);
  const Response b = combo_button(area, widgets::tr(ctx, name), 150, "Number Format");
  badge_for_target(app, area, b.rect, "home.numberFormat");
  const bool open_now = take_ribbon_request(app, "home.numberFormat") && !area.ctx().interaction_disabled();
  const widgets::ComboPick pick = widgets::ribbon_combo_state(ctx, b, "number", name, lists.numbers, open_now);
  if (pick.kind != widgets::ComboPick::Kind::Picked) return;
  // Opens the Format Cells dialog at its Number tab and returns, so that the marker never reaches
  // home.numberFormat.
  if (pick.text == "__more") {
    Json a = Json::object();
    a["tab"] = "Number";
    open_dialog(app, "formatCells", a);
    return;
  }
  Json p = Json::object();
  p["format"] = pick.text;
  invoke_command(app, "home.numberFormat", std::move(p));
}

// [SECTION] Controls of the group bodies
Response command_icon(UiApp& app, Area& row, IconKind icon, std::string_view tooltip, std::string_view target, float w, float h,
                      Color ink) {
  // The button comes first because the badge is placed on the rectangle it was given in the row.
  const Response r = widgets::icon_button(row, icon, ink, tooltip, w, h);
  badge_for_target(app, row, r.rect, target);
  if (r.clicked) run_target(app, target);
  return r;
}

void command_toggle(UiApp& app, Area& row, IconKind icon, std::string_view tooltip, std::string_view target, bool on,
                    std::string_view label = {}) {
  // `on` only decides how the button looks. A click runs the same target in either state and sends
  // no new value, so turning the format off is left to the command.
  const Response r = widgets::toggle_icon_button(row, icon, on, tooltip, label);
  badge_for_target(app, row, r.rect, target);
  if (r.clicked) run_target(app, target);
}

// A split button whose main part runs the command, with {key: value} when a key is given (built on
// the click only: an idle frame allocates nothing); the arrow part opens `menu`.
struct MainParam {
  // Borrowed text, often from app.last_borders or one of the last colours. It is copied into the
  // JSON on a click, before the caller replaces that string with a new pick.
  std::string_view key, value;
};
const MenuItem* command_split(UiApp& app, Area& row, IconKind icon, std::string_view tooltip, std::string_view target,
                              MainParam param, std::string_view menu, std::optional<std::uint32_t> bar = std::nullopt,
                              bool opens_on_keytip = false, std::string_view label = {}) {
  const widgets::SplitResult s = widgets::split_button(row, icon, bar, tooltip, label);
  // Joins the two parts so the badge is placed on the whole button: a main part starting at x 100
  // and an arrow ending at 140 give 100 to 140. Top and bottom come from the arrow.
  const Rect rect{{s.main_rect.min.x, s.arrow_response.rect.min.y}, s.arrow_response.rect.max};
  badge_for_target(app, row, rect, target);
  if (s.main_clicked) {
    Json params = Json::object();
    // Without a key the object stays empty but is still sent, so the command receives an object
    // and never a null.
    if (!param.key.empty()) params[std::string(param.key)] = std::string(param.value);
    invoke_command(app, target, std::move(params));
  }
  // The key tips typed up to the step that leads to the target's own rows (H, B for the borders)
  // open its menu, whose rows show the next letters.
  const bool typed_to_menu = app.keytips.sequence && !app.keytips.sequence->empty() &&
                             keytips::keytip_lookup(*app.keytips.sequence) &&
                             keytips::keytip_lookup(*app.keytips.sequence)->kind == keytips::KeyTipKind::Submenu &&
                             keytips::keytips_extending(*app.keytips.sequence, target).count > 1;
  // The request is taken only for buttons that open on their key tip, which here are the two
  // colour buttons; for the others the short circuit leaves it alone. typed_to_menu works for
  // every split button, but needs more than one key tip still to follow under the target, and it
  // checks the lookup for null before it reads the kind.
  const bool force = (opens_on_keytip && take_ribbon_request(app, target)) || typed_to_menu;
  return drop_down(app, row, s.arrow_response, menu, force);
}

Area row_in(Area& column) {
  // This is the theme's style for the interface, not the cell style that current_style finds
  // above.
  const float h = theme::current_style(column.ctx()).interact_min_height;
  // The row's slot is as wide as the column; only what the row holds tells how far it reaches.
  float* reach = column.reach;
  // Allocating the slot would otherwise record the full column width as used. The pointer is put
  // back before the child area is made, so that the row's own controls can still report how far
  // they reach.
  column.reach = nullptr;
  const Rect slot = column.allocate({column.available_width(), std::max(h, 24.0f)});
  column.reach = reach;
  Area r = column.child(slot, Flow::LeftToRight, 2);
  r.centre_cross = true;
  return r;
}


// These lists serve only the key tip badges on the buttons. The rows of the menus come from
// rows_of, so a change to a menu has to be made in both places if its key tip is to show.
constexpr std::string_view PASTE_TARGETS[] = {"edit.paste", "edit.pasteSpecial", "dialog:pasteSpecial"};
constexpr std::string_view CONDITIONAL_TARGETS[] = {"home.conditionalFormat", "home.manageRules", "home.clearRules"};
constexpr std::string_view TABLE_STYLE_TARGETS[] = {"table.style"};
constexpr std::string_view CELL_STYLE_TARGETS[] = {"home.newCellStyle"};
constexpr std::string_view SORT_TARGETS[] = {"data.sortAscending", "data.sortDescending", "dialog:sort", "data.filter", "data.clearFilter", "data.reapply"};
constexpr std::string_view FIND_TARGETS[] = {"dialog:find", "dialog:goTo", "dialog:goToSpecial", "edit.goToSpecial"};
constexpr std::string_view INSERT_TARGETS[] = {"dialog:insertCells", "home.insertRows", "home.insertColumns", "home.insertSheet"};
constexpr std::string_view DELETE_TARGETS[] = {"dialog:deleteCells", "home.deleteRows", "home.deleteColumns", "home.deleteSheet"};
constexpr std::string_view FORMAT_TARGETS[] = {"dialog:rowHeight", "home.autofitRowHeight", "dialog:columnWidth", "home.autofitColumnWidth",
                                               "dialog:defaultWidth", "home.hideRows", "home.hideColumns", "home.unhideRows",
                                               "home.unhideColumns", "sheet.hide", "sheet.unhide", "dialog:renameSheet",
                                               "dialog:moveSheet", "dialog:protectSheet", "home.lockCell", "dialog:formatCells"};
constexpr std::string_view FILL_TARGETS[] = {"edit.fillDown", "edit.fillRight", "edit.fillUp", "edit.fillLeft", "dialog:series", "edit.flashFill"};
constexpr std::string_view CLEAR_TARGETS[] = {"edit.clearAll", "edit.clearFormats", "edit.clearContents", "edit.clearComments", "edit.clearHyperlinks"};

// A large button that toggles its menu below it.
void large_menu_button(UiApp& app, Area& row, IconKind icon, std::string_view label, std::string_view tooltip,
                       std::span<const std::string_view> targets, bool one_badge, std::string_view menu) {
  // The whole button opens the menu, with no main action of its own. one_badge decides which of
  // the two badge functions receives the targets. No force is passed, so from here the menu opens
  // on a click only.
  const Response r = widgets::ribbon_button(row, icon, label, tooltip, true);
  if (one_badge) badge_for_group(app, row, r.rect, targets);
  else badges_for_steps(app, row, r.rect, targets);
  (void)drop_down(app, row, r, menu);
}

void paste_button(UiApp& app, Area& row) {
  Context& ctx = row.ctx();
  const Response r = widgets::ribbon_button(row, IconKind::Paste, "Paste", "Paste (\xE2\x8C\x98V)", true);
  badges_for_steps(app, row, r.rect, PASTE_TARGETS);
  const std::optional<std::string>& typed = app.keytips.sequence;
  // The comparison is exact: the menu is forced open while the typed keys are just "E" or "HV",
  // and typing one more letter ends that.
  const bool forced = typed && (*typed == "E" || *typed == "HV") && !ctx.interaction_disabled();
  // The same suffix that drop_down uses, applied to this button's id. Opening, closing and drawing
  // below must all use this one id to reach the same popup.
  const platform::Id popup = r.id.with("popup");
  bool& anchored = ctx.memory().get_or<bool>(r.id.with("keytip_anchor"), false);
  if (forced && !anchored) anchored = true;
  // The menu is opened by a secondary click or a long touch, since the primary click is taken by
  // pasting.
  if (r.secondary_clicked || r.long_touched) {
    anchored = false;
    ctx.open_popup(popup);
  }
  // menu_popup toggles the menu on a click in the response it is given. It gets a copy with the
  // click removed, while `r` keeps it for the test below; otherwise each paste would open the menu
  // as well.
  Response quiet = r;
  quiet.clicked = false;  // a primary click pastes and closes the menu
  if (r.clicked) {
    ctx.close_popup(popup);
    run_target(app, "edit.paste");
  }
  // Runs after the click has been handled, so a menu closed above is already closed when the popup
  // is drawn. The choice is ignored, because this button keeps no last pick.
  widgets::menu_popup(ctx, popup, quiet, forced, [&](Area& m) {
    if (const ViewRow* body = find_view(app, ViewKind::Menu, "paste"); body && body->body) (void)body->body(app, m);
    else (void)show_menu_items(app, m, rows_of("paste"));
  });
}

void clipboard_group(UiApp& app, Area& groups, Color ink) {
  stack_column(groups, 30, [&](Area& col) {
    Area r1 = row_in(col);
    Response cut = widgets::icon_button(r1, IconKind::Cut, ink, "Cut (\xE2\x8C\x98X)", 26, 23);
    badge_for_target(app, r1, cut.rect, "edit.cut");
    if (cut.clicked) run_target(app, "edit.cut");
    Area r2 = row_in(col);
    // The literal is split before the C because a hex escape takes in every hex digit that
    // follows: "\x98C" would be read as one escape. X and V are no hex digits, so Cut and Paste
    // need no split.
    Response copy = widgets::icon_button(r2, IconKind::Copy, ink, "Copy (\xE2\x8C\x98" "C)", 26, 23);
    badge_for_target(app, r2, copy.rect, "edit.copy");
    if (copy.clicked) run_target(app, "edit.copy");
    Area r3 = row_in(col);
    // Read before the button is drawn, so the picture and the click below go by the same state.
    const bool on = app.engine.picked_format.has_value();
    const Response painter = widgets::toggle_icon_button(r3, IconKind::FormatPainter, on, "Format Painter (double-click to keep it on)");
    badge_for_target(app, r3, painter.rect, "edit.formatPainter");
    // Tested before the single click, as one response may report both. By then the first click may
    // have turned the painter on, and the other order would let the formats go instead of keeping
    // them.
    if (painter.double_clicked) {
      Json p = Json::object();
      p["sticky"] = true;
      invoke_command(app, "edit.formatPainter", std::move(p));
    } else if (painter.clicked) {
      // On: the click lets the held formats go, and sends nothing.
      if (on) app.engine.picked_format.reset();
      else invoke_command(app, "edit.formatPainter", Json::object());
    }
  });
}

void font_group(UiApp& app, Area& groups, const CurrentStyle& style, Color ink) {
  stack_column(groups, 272, [&](Area& col) {
    Area r1 = row_in(col);
    font_name_combo(app, r1, style);
    font_size_combo(app, r1, style);
    command_icon(app, r1, IconKind::Plus, "Increase Font Size", "home.increaseFontSize", 22, 23, ink);
    command_icon(app, r1, IconKind::Minus, "Decrease Font Size", "home.decreaseFontSize", 22, 23, ink);
    Area r2 = row_in(col);
    // Null when there is no style to show, and each toggle below then draws as off.
    const model::Font* f = style.style ? &style.style->font : nullptr;
    command_toggle(app, r2, IconKind::Bold, "Bold (\xE2\x8C\x98" "B)", "home.bold", f && f->bold);
    command_toggle(app, r2, IconKind::Italic, "Italic (\xE2\x8C\x98I)", "home.italic", f && f->italic);
    (void)command_split(app, r2, IconKind::Underline, "Underline (\xE2\x8C\x98U)", "home.underline", {}, "underline");
    command_toggle(app, r2, IconKind::Strikethrough, "Strikethrough", "home.strikethrough", f && f->strike);
    // The main part applies the last preset again. A new pick is stored only after command_split
    // returns, so the old text it was lent stays unchanged during the call. With an installed menu
    // body nothing comes back, and this line stores nothing.
    if (const MenuItem* m = command_split(app, r2, IconKind::Borders, "Borders", "home.borders", {"preset", app.last_borders}, "borders"))
      if (std::string_view p = text_of(m->argument, "preset"); !p.empty()) app.last_borders = std::string(p);
    // The bar under the icon shows the colour that the main part would apply, and is left out when
    // the last pick was "none". The final argument lets the button's key tip open the menu.
    if (const MenuItem* m = command_split(app, r2, IconKind::FillColor, "Fill Color", "home.fillColor", {"color", app.last_fill_color}, "fill",
                                          parse_hex_color(app.last_fill_color), true))
      if (std::string_view c = text_of(m->argument, "color"); !c.empty()) app.last_fill_color = std::string(c);
    if (const MenuItem* m = command_split(app, r2, IconKind::FontColor, "Font Color", "home.fontColor", {"color", app.last_font_color}, "font_color",
                                          parse_hex_color(app.last_font_color), true))
      if (std::string_view c = text_of(m->argument, "color"); !c.empty()) app.last_font_color = std::string(c);
  });
}

void alignment_group(UiApp& app, Area& groups, const CurrentStyle& style, Color ink) {
  // A copy, so that without a style the toggles show the default alignment and no pointer needs
  // checking.
  const model::Alignment a = style.style ? style.style->align : model::Alignment{};
  stack_column(groups, 296, [&](Area& col) {
    Area r1 = row_in(col);
    command_toggle(app, r1, IconKind::AlignTop, "Top Align", "home.alignTop", a.v == model::VAlign::Top);
    command_toggle(app, r1, IconKind::AlignMiddle, "Middle Align", "home.alignMiddle", a.v == model::VAlign::Center);
    command_toggle(app, r1, IconKind::AlignBottom, "Bottom Align", "home.alignBottom", a.v == model::VAlign::Bottom);
    // There is no main part that repeats the last angle: a click anywhere on the button opens the
    // menu, and so does a key tip request for it.
    const Response orient = widgets::small_ribbon_button(r1, IconKind::Orientation, "", "Orientation", true);
    badge_for_target(app, r1, orient.rect, "home.orientation");
    (void)drop_down(app, r1, orient, "orientation", take_ribbon_request(app, "home.orientation"));
    command_toggle(app, r1, IconKind::WrapText, "Wrap Text", "home.wrapText", a.wrap, "Wrap Text");
    Area r2 = row_in(col);
    // The three buttons differ only in these four values. The cell has a single horizontal
    // alignment, so at most one of them is shown pressed, and none when it is something else.
    for (auto [icon, tip, target, value] : {std::tuple{IconKind::AlignLeft, "Align Left", "home.alignLeft", model::HAlign::Left},
                                            std::tuple{IconKind::AlignCenter, "Center", "home.alignCenter", model::HAlign::Center},
                                            std::tuple{IconKind::AlignRight, "Align Right", "home.alignRight", model::HAlign::Right}}) {
      const Response r = widgets::toggle_icon_button(r2, icon, a.h == value, tip);
      // Draws a badge for every key sequence of the target that continues what has been typed, so
      // a button that can be reached in two ways shows both.
      if (app.keytips.sequence)
        for (std::string_view keys : keytips::keytips_extending(*app.keytips.sequence, target)) badge(app, r2, r.rect, keys);
      if (r.clicked) run_target(app, target);
    }
    command_icon(app, r2, IconKind::DecreaseIndent, "Decrease Indent", "home.decreaseIndent", 24, 23, ink);
    command_icon(app, r2, IconKind::IncreaseIndent, "Increase Indent", "home.increaseIndent", 24, 23, ink);
    (void)command_split(app, r2, IconKind::MergeCenter, "Merge & Center", "home.mergeCenter", {}, "merge", std::nullopt, false,
                        "Merge & Center");
  });
}

void number_group(UiApp& app, Area& groups, const CurrentStyle& style, Color ink) {
  stack_column(groups, 184, [&](Area& col) {
    Area r1 = row_in(col);
    number_format_combo(app, r1, style);
    Area r2 = row_in(col);
    (void)command_split(app, r2, IconKind::Accounting, "Accounting Number Format", "home.accounting", {}, "accounting");
    // Plain icons and not toggles: they do not show whether the cell already has the format. The
    // combo above tells that through its category.
    command_icon(app, r2, IconKind::Percent, "Percent Style", "home.percent", 24, 23, ink);
    command_icon(app, r2, IconKind::Comma, "Comma Style", "home.comma", 24, 23, ink);
    command_icon(app, r2, IconKind::IncreaseDecimal, "Increase Decimal", "home.increaseDecimal", 26, 23, ink);
    command_icon(app, r2, IconKind::DecreaseDecimal, "Decrease Decimal", "home.decreaseDecimal", 26, 23, ink);
  });
}

void cells_group(UiApp& app, Area& groups) {
  stack_column(groups, 92, [&](Area& col) {
    Area r1 = row_in(col);
    // Insert, Delete and Format have no main action. A click only opens the menu, and the badges
    // stand for the commands inside it.
    const Response ins = widgets::small_ribbon_button(r1, IconKind::InsertCells, "Insert", "Insert", true);
    badges_for_steps(app, r1, ins.rect, INSERT_TARGETS);
    (void)drop_down(app, r1, ins, "insert_cells");
    Area r2 = row_in(col);
    const Response del = widgets::small_ribbon_button(r2, IconKind::DeleteCells, "Delete", "Delete", true);
    badges_for_steps(app, r2, del.rect, DELETE_TARGETS);
    (void)drop_down(app, r2, del, "delete_cells");
    Area r3 = row_in(col);
    const Response fmt = widgets::small_ribbon_button(r3, IconKind::FormatCells, "Format", "Format", true);
    badges_for_steps(app, r3, fmt.rect, FORMAT_TARGETS);
    // Format is the one button of this group that key tips can open from here: exactly "HO" or
    // "OC" forces its menu open, and drop_down drops that while the tab is disabled.
    const std::optional<std::string>& typed = app.keytips.sequence;
    (void)drop_down(app, r3, fmt, "format_cells", typed && (*typed == "HO" || *typed == "OC"));
  });
}

void editing_group(UiApp& app, Area& groups) {
  stack_column(groups, 44, [&](Area& col) {
    Area r1 = row_in(col);
    (void)command_split(app, r1, IconKind::Sum, "AutoSum (\xE2\x8C\x98\xE2\x87\xA7T)", "formulas.autoSum", {}, "autosum");
    Area r2 = row_in(col);
    // Fill and Clear have an empty label to fit the narrow column, so the tooltip is the only
    // place their names appear.
    const Response fill = widgets::small_ribbon_button(r2, IconKind::FillDown, "", "Fill", true);
    badges_for_steps(app, r2, fill.rect, FILL_TARGETS);
    (void)drop_down(app, r2, fill, "fill_menu");
    Area r3 = row_in(col);
    const Response clear = widgets::small_ribbon_button(r3, IconKind::Clear, "", "Clear", true);
    badges_for_steps(app, r3, clear.rect, CLEAR_TARGETS);
    (void)drop_down(app, r3, clear, "clear");
  });
}


// Shown grey: the shapes drawn since `first` keep two fifths of their opacity over the group area.
void fade_home_shapes(platform::ShapeList& shapes, std::size_t first) {
  // Adding 2 before dividing rounds to the nearest whole number: 255 gives 512 / 5 = 102, and 2
  // gives 6 / 5 = 1. The sum is made in unsigned, as twice the alpha would not fit in eight bits.
  // Zero stays zero, so what was invisible remains so.
  auto fade = [](Color& c) { c.a = std::uint8_t((unsigned(c.a) * 2 + 2) / 5); };
  // Starts at `first` so that shapes drawn before the tab's controls keep their full opacity.
  for (std::size_t i = first; i < shapes.size(); ++i) {
    platform::Shape& s = shapes.at_mut(i);
    // A text in its layout's own colour takes that colour, faded, as its override.
    if (s.kind == platform::ShapeKind::Text && s.fill.a == 0 && s.galley && !s.galley->glyphs.empty()) s.fill = s.galley->glyphs.front().color;
    fade(s.fill);
    fade(s.stroke.color);
  }
}

// Declared ahead because home_tab_body, which calls it, has to stand outside the unnamed namespace
// to be reached from other files. The definition follows when the namespace is opened again.
void home_tab_controls(UiApp& app, Area& groups);

}  // namespace

// With no workbook to act on, every control is drawn grey and takes no click, focus or key.
void home_tab_body(UiApp& app, Area& groups) {
  Context& ctx = groups.ctx();
  if (app.engine.active_book()) {
    home_tab_controls(app, groups);
    return;
  }
  // The count is taken before anything is drawn; it marks where the tab's own shapes begin for the
  // fading afterwards.
  const std::size_t first = ctx.shapes().size();
  // The old setting is put back afterwards, not simply cleared, so a surrounding area that was
  // already disabled stays disabled.
  const bool was_disabled = ctx.interaction_disabled();
  ctx.set_interaction_disabled(true);
  // The same function draws both states, so the grey tab has the same layout as the live one.
  // current_style finds no workbook and the combos show Calibri, 11 and the General format.
  home_tab_controls(app, groups);
  ctx.set_interaction_disabled(was_disabled);
  // Has to come after the drawing, since it changes shapes already in the list.
  fade_home_shapes(ctx.shapes(), first);
}

namespace {

void home_tab_controls(UiApp& app, Area& groups) {
  // One lookup serves the font, alignment and number groups, so they all describe the same cell.
  const CurrentStyle style = current_style(app);
  const Color ink = theme::theme_colors(groups.ctx()).text;
  // The order of the calls is the order on the ribbon from left to right. Paste stands directly in
  // the ribbon's area, while the smaller clipboard buttons are stacked in a column beside it.
  paste_button(app, groups);
  clipboard_group(app, groups, ink);
  widgets::ribbon_group_separator(groups);
  font_group(app, groups, style, ink);
  widgets::ribbon_group_separator(groups);
  alignment_group(app, groups, style, ink);
  widgets::ribbon_group_separator(groups);
  number_group(app, groups, style, ink);
  widgets::ribbon_group_separator(groups);
  large_menu_button(app, groups, IconKind::ConditionalFormatting, "Conditional\nFormatting", "Conditional Formatting",
                    CONDITIONAL_TARGETS, true, "conditional");
  large_menu_button(app, groups, IconKind::FormatAsTable, "Format\nas Table", "Format as Table", TABLE_STYLE_TARGETS, true, "table_style");
  large_menu_button(app, groups, IconKind::CellStyles, "Cell\nStyles", "Cell Styles", CELL_STYLE_TARGETS, true, "cell_styles");
  widgets::ribbon_group_separator(groups);
  cells_group(app, groups);
  widgets::ribbon_group_separator(groups);
  editing_group(app, groups);
  // These two pass false and so get badges through badges_for_steps, unlike the three style
  // buttons above, which treat their targets as one group.
  large_menu_button(app, groups, IconKind::SortFilter, "Sort &\nFilter", "Sort & Filter", SORT_TARGETS, false, "sort_filter");
  large_menu_button(app, groups, IconKind::FindSelect, "Find &\nSelect", "Find & Select", FIND_TARGETS, false, "find_select");
}

}  // namespace

}  // namespace quorvel::ui::ribbon
