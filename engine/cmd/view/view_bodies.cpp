/*
 * Carries out the view, page setup and theme edits, each as a change made inside
 * run_edit_transaction. Most go through on_active_sheet, which finds the active sheet and passes
 * it to the change; headers and footers take a sheet index, and the theme belongs to the workbook.
 * The changes clamp or cap numbers before storing them and return either null or the settings now
 * in force. The preset list and the colour reader at the end serve the theme command and need no
 * transaction.
 */
#include "engine/cmd/view/view_bodies.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

#include "engine/header_footer_codes.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine {

namespace {

// Holds for a whole header or footer text, with its codes and all three sections together.
constexpr std::size_t HEADER_FOOTER_STORED_LIMIT = 255;
// Fits in 16 bits, so the casts in fit_pages cannot wrap once the cap has been applied.
constexpr std::uint32_t MAX_FIT_PAGES = 32'767;

// Runs the change on the transaction's copy of the active sheet's print settings; result null.
CommandResult on_active_sheet(Engine& engine, const Json& params,
                              const std::function<CommandResult(model::Sheet&)>& change) {
  // The change and the arguments it uses are captured by reference, so they must run before this
  // call returns and must not be kept.
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, tx.workbook.active_sheet);
    if (!sheet.ok()) return core::Err{sheet.error()};
    return change(**sheet);
  });
}

Json freeze_json(const FreezePanes& panes) {
  Json out = Json::object();
  out["freeze"] = panes ? Json::array({panes->first, panes->second}) : Json(nullptr);
  return out;
}

// A page count of a fit-to key: a non-negative whole number, capped; 0 for anything else.
std::uint16_t fit_pages(const Json& params, std::string_view key) {
  const Json* v = find_param(params, key);
  if (v == nullptr || !v->is_number()) return 0;
  // Tested before the signed case because the library's is_number_integer is true for unsigned
  // values too. A value above the signed 64-bit range read as signed could turn negative and end
  // as 0 instead of the cap. 40000 gives 32767.
  if (v->is_number_unsigned()) return static_cast<std::uint16_t>(std::min<std::uint64_t>(v->get<std::uint64_t>(), MAX_FIT_PAGES));
  if (v->is_number_integer()) {
    const std::int64_t n = v->get<std::int64_t>();
    return n < 0 ? 0 : static_cast<std::uint16_t>(std::min<std::int64_t>(n, MAX_FIT_PAGES));
  }
  const double d = v->get<double>();
  // Written as a negated comparison so that NaN fails as well. 2.0 passes as 2, while 2.5 and -1.0
  // give 0.
  if (!(d >= 0) || d != std::floor(d)) return 0;
  // Capped while still a double, since converting a double outside the target's range is
  // undefined.
  return static_cast<std::uint16_t>(std::min<double>(d, MAX_FIT_PAGES));
}

void add_break(std::vector<std::uint32_t>& breaks, std::uint32_t at) {
  // Zero stands for no break on this axis, so a call can add a row break without a column break.
  // The list stays sorted and free of duplicates: 8 added to 5, 12 gives 5, 8, 12, and adding 8
  // again changes nothing.
  if (at == 0 || std::find(breaks.begin(), breaks.end(), at) != breaks.end()) return;
  breaks.push_back(at);
  std::sort(breaks.begin(), breaks.end());
}

// Returns a reference into the settings so that the caller can read the text and write it back in
// place. Odd pages use the plain header and footer, which have no field of their own for that page
// kind.
std::string& header_footer_field(model::PrintSettings& print, HeaderFooterPage page, HeaderFooterPart part) {
  const bool header = part == HeaderFooterPart::Header;
  switch (page) {
    case HeaderFooterPage::Even: return header ? print.even_header : print.even_footer;
    case HeaderFooterPage::First: return header ? print.first_header : print.first_footer;
    case HeaderFooterPage::Odd: break;
  }
  return header ? print.header : print.footer;
}

Json header_footer_json(const model::PrintSettings& print) {
  Json out = Json::object();
  out["header"] = print.header;
  out["footer"] = print.footer;
  out["differentFirst"] = print.different_first;
  out["differentOddEven"] = print.different_odd_even;
  out["firstHeader"] = print.first_header;
  out["firstFooter"] = print.first_footer;
  out["evenHeader"] = print.even_header;
  out["evenFooter"] = print.even_footer;
  return out;
}

}  // namespace

CommandResult set_freeze_panes_transaction(Engine& engine, const Json& params, FreezePanes panes) {
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) -> CommandResult {
    sheet.freeze = panes;
    return freeze_json(panes);
  });
}

CommandResult set_sheet_view_flag_transaction(Engine& engine, const Json& params, std::string_view flag) {
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) -> CommandResult {
    // One pointer serves both the sheet's own switches and those in its print settings, so
    // setting, turning over and reporting are written once.
    bool* field = nullptr;
    if (flag == "gridlines") field = &sheet.show_gridlines;
    else if (flag == "headings") field = &sheet.show_headings;
    else if (flag == "zeros") field = &sheet.show_zeros;
    else if (flag == "rtl") field = &sheet.right_to_left;
    else if (flag == "printGridlines") field = &sheet.print.gridlines;
    else if (flag == "printHeadings") field = &sheet.print.headings;
    // The flag is chosen by the calling code and not read from the parameters, so an unknown one
    // is reported as an internal error.
    if (field == nullptr) return core::Err{EngineError::internal("view", "unknown sheet flag " + std::string(flag))};
    *field = get_bool_param(params, "on").value_or(!*field);
    Json out = Json::object();
    out["on"] = *field;
    return out;
  });
}

CommandResult set_page_orientation_transaction(Engine& engine, const Json& params, bool landscape) {
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) -> CommandResult {
    sheet.print.orientation = landscape ? model::Orientation::Landscape : model::Orientation::Portrait;
    return Json(nullptr);
  });
}

CommandResult set_paper_size_transaction(Engine& engine, const Json& params, std::string paper) {
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) -> CommandResult {
    // Stored as given; no list of paper names is consulted here.
    sheet.print.paper = paper;
    return Json(nullptr);
  });
}

CommandResult set_margins_transaction(Engine& engine, const Json& params, std::optional<MarginSet> preset) {
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) -> CommandResult {
    // The preset goes in first so that single keys can override parts of it. Without a preset,
    // margins whose key is missing keep their values.
    if (preset) sheet.print.margins = *preset;
    // The order must match MarginSet, because the same index picks the key and the slot. A "top"
    // of 25 puts 20 in slot 2, and a "left" of -1 puts 0 in slot 0.
    static constexpr std::array<std::string_view, 6> KEYS{"left", "right", "top", "bottom", "header", "footer"};
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
      if (const auto v = get_number_param(params, KEYS[i])) {
        sheet.print.margins[i] = static_cast<float>(std::min(std::max(*v, 0.0), 20.0));
      }
    }
    return Json(nullptr);
  });
}

CommandResult set_print_area_transaction(Engine& engine, const Json& params, bool clear, core::RangeRef range) {
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) -> CommandResult {
    // Clearing wins: the range is then ignored.
    if (clear) {
      sheet.print.print_area.reset();
    } else {
      sheet.print.print_area = range;
    }
    return Json(nullptr);
  });
}

CommandResult set_print_titles_transaction(Engine& engine, const Json& params, LinePair rows, LinePair cols) {
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) -> CommandResult {
    // Both pairs are replaced on each call, so passing none for one of them removes those titles
    // rather than keeping them.
    sheet.print.title_rows = rows;
    sheet.print.title_cols = cols;
    return Json(nullptr);
  });
}

CommandResult set_scale_to_fit_transaction(Engine& engine, const Json& params) {
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) -> CommandResult {
    if (!params.is_object()) return Json(nullptr);
    if (const auto scale = get_number_param(params, "scale")) {
      // Clamped before the cast, so the value fits in 16 bits: 87.9 becomes 87, 5 becomes 10 and
      // 1000 becomes 400.
      sheet.print.scale = static_cast<std::uint16_t>(std::trunc(std::clamp(*scale, 10.0, 400.0)));
      // Must come before the width and height step, so that a call with both a scale and a page
      // count ends with fitting on.
      sheet.print.fit_to.reset();
    }
    // The presence of either key is enough, whatever its value, and the pair is replaced as a
    // whole. A width of 1 alone stores (1, 0), even if a height was set before.
    if (params.contains("width") || params.contains("height")) {
      sheet.print.fit_to = std::make_pair(fit_pages(params, "width"), fit_pages(params, "height"));
    }
    return Json(nullptr);
  });
}

CommandResult set_page_breaks_transaction(Engine& engine, const Json& params, bool reset, bool insert, bool remove,
                                          std::uint32_t row, std::uint32_t col) {
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) -> CommandResult {
    model::PrintSettings& print = sheet.print;
    // Reset comes first and ignores the position. Insertion is the default and also wins when both
    // flags are set, so breaks are removed only when remove is given without insert.
    if (reset) {
      print.row_breaks.clear();
      print.col_breaks.clear();
    } else if (insert || !remove) {
      add_break(print.row_breaks, row);
      add_break(print.col_breaks, col);
    } else {
      // Erasing a position that has no break does nothing, and the remaining breaks keep their
      // order.
      std::erase(print.row_breaks, row);
      std::erase(print.col_breaks, col);
    }
    return Json(nullptr);
  });
}

CommandResult set_header_footer_transaction(Engine& engine, const Json& params, std::size_t sheet_index,
                                            std::optional<HeaderFooterEdit> edit) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto sheet = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!sheet.ok()) return core::Err{sheet.error()};
    model::PrintSettings& print = (*sheet)->print;
    // The pointers lead into this transaction's sheet and are valid only within this change.
    const std::array<std::pair<std::string_view, std::string*>, 6> texts{{
        {"header", &print.header},
        {"footer", &print.footer},
        {"firstHeader", &print.first_header},
        {"firstFooter", &print.first_footer},
        {"evenHeader", &print.even_header},
        {"evenFooter", &print.even_footer},
    }};
    for (const auto& [key, field] : texts) {
      // A key without a text leaves its field alone, while an empty text clears it.
      if (const auto text = get_str_param(params, key)) *field = first_characters(*text, HEADER_FOOTER_STORED_LIMIT);
    }
    if (const auto flag = get_bool_param(params, "differentFirst")) print.different_first = *flag;
    if (const auto flag = get_bool_param(params, "differentOddEven")) print.different_odd_even = *flag;
    // Runs after the whole texts, so the section is set within a text that the same call may just
    // have replaced.
    if (edit) {
      std::string& field = header_footer_field(print, edit->page, edit->part);
      // Splitting and joining again keeps the other two sections: setting the centre leaves left
      // and right as they were.
      HeaderFooterSections sections = split_header_footer_sections(field);
      switch (edit->section) {
        case HeaderFooterSection::Left: sections.left = edit->text; break;
        case HeaderFooterSection::Centre: sections.centre = edit->text; break;
        case HeaderFooterSection::Right: sections.right = edit->text; break;
      }
      // The limit is applied again to the joined text, since a section that is short by itself can
      // still push the whole over it.
      field = first_characters(join_header_footer_sections(sections), HEADER_FOOTER_STORED_LIMIT);
    }
    return header_footer_json(print);
  });
}

CommandResult apply_theme_transaction(Engine& engine, const Json& params, std::string name, ThemeColors colors,
                                      std::optional<std::string> major_font, std::optional<std::string> minor_font) {
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    model::Theme& theme = tx.workbook.theme.mut();
    theme.name = name;
    theme.colors = colors;
    // Name and colours are replaced each time, but a font only when given, so a change of colours
    // keeps the current fonts.
    if (major_font) theme.major_font = *major_font;
    if (minor_font) theme.minor_font = *minor_font;
    return Json(nullptr);
  });
}

// Builds a new list on each call; the theme command copies the colours out while its loop still
// holds the list. The names must agree with the command's parameter text, and the default name
// used there has to stay among them.
std::vector<ThemePreset> theme_presets() {
  return {
      {"Plenk", {0xFFFFFF, 0x000000, 0xE8E8E8, 0x0E2841, 0x156082, 0xE97132, 0x196B24, 0x0F9ED5, 0xA02B93, 0x4EA72E,
                 0x467886, 0x96607D}},
      {"Slate", {0xFFFFFF, 0x1F2328, 0xEEF1F4, 0x3B4652, 0x4F6D8A, 0x8AA1B8, 0xC27C4C, 0x6F9A72, 0x9D6C9B, 0xD3B25A,
                 0x2F6FB0, 0x7A5C8F}},
      {"Meadow", {0xFFFFFF, 0x16241A, 0xEEF4EA, 0x2E4A33, 0x4D8B3F, 0x9BC53D, 0xE4B33A, 0x2E8C83, 0xC4643C, 0x7B6A9E,
                  0x2B7A57, 0x6E7F3A}},
      {"Ember", {0xFFFFFF, 0x2A1A14, 0xF6EEE8, 0x5A2E1E, 0xD9532B, 0xF2994A, 0xF2C94C, 0x8C3B2E, 0x4A6FA5, 0x6F8F4E,
                 0xB5472A, 0x8C6A5A}},
      {"Ocean", {0xFFFFFF, 0x0B1E2D, 0xE8F1F7, 0x123A5A, 0x1F78B4, 0x33A6CC, 0x52C7B8, 0x3B5BA5, 0xF2A65A, 0x8E6CB8,
                 0x1A6FA8, 0x6A7FB0}},
      {"Orchid", {0xFFFFFF, 0x24152B, 0xF3EDF6, 0x4B2C5E, 0x8E44AD, 0xC56CF0, 0xF78FB3, 0x3DC1D3, 0xF5CD79, 0x63CDDA,
                  0x7E3FA0, 0xB066B0}},
      {"Graphite", {0xFFFFFF, 0x111111, 0xEDEDED, 0x333333, 0x595959, 0x7F7F7F, 0xA5A5A5, 0x3C78D8, 0xCC4125,
                    0x6AA84F, 0x3C78D8, 0x8E7CC3}},
  };
}

std::optional<std::uint32_t> parse_theme_color_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  // Only a view into the value's own text, so the prefixes are dropped without a copy.
  std::string_view text = value.get_ref<const std::string&>();
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // The plus is taken once and only after the "#" signs: "#+1F" is read, but "+#1F" fails at the
  // "#".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Prefixes alone, such as "##", are no colour; without this check they would come out as 0,
  // which is black.
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // Each digit moves the earlier ones up by one hexadecimal place: "1F" gives 1, then 1 * 16 +
    // 15 = 31. Short forms are not widened, so "FFF" is 0x000FFF.
    n = n * 16 + static_cast<std::uint64_t>(digit);
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    // Leading zeros cost nothing: "000000001" has nine digits and passes, while "1FFFFFFFF" fails
    // at its ninth.
    if (n > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

}  // namespace quorvel::engine
