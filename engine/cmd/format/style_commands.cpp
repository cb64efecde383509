// Named cell styles (the workbook's own, then the presets) and Format Cells (a partial style laid over
// each cell's style).

#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/format/cell_styles.hpp"
#include "engine/cmd/format/format_common.hpp"
#include "engine/cmd/format/handlers.hpp"
#include "engine/engine_records.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "model/style_value.hpp"

namespace quorvel::engine::format {

namespace {

model::Style base_style() { return model::Style{}; }

// A solid pattern takes its visible colour from `fg`; `bg` is reset so that nothing from an
// earlier fill remains.
void solid_fill(model::Style& s, model::Color c) {
  s.fill.pattern = model::PatternType::Solid;
  s.fill.fg = c;
  s.fill.bg = model::Color::automatic();
}

void four_sides(model::Style& s, model::BorderStyle style, model::Color c) {
  s.borders.left = s.borders.right = s.borders.top = s.borders.bottom = model::BorderLine{style, c};
}

model::Color rgb(std::uint32_t v) { return model::Color::from_rgb(v); }
model::Color theme(std::uint8_t slot, std::int16_t tint = 0) { return model::Color::from_theme(slot, tint); }

// Reads a whole text as a decimal number: one optional sign, then digits only. The sign is removed
// once and the rest parsed with minus disallowed. With minus allowed, "-40" gives -40 and "+7"
// gives 7, while "--7", "7 " and "" give nothing.
template <class T>
std::optional<T> parse_decimal(std::string_view text, bool allow_minus) {
  if (!text.empty() && (text[0] == '+' || (allow_minus && text[0] == '-'))) {
    const bool negative = text[0] == '-';
    text.remove_prefix(1);
    if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
    auto v = parse_decimal<T>(text, false);
    if (!v) return std::nullopt;
    if (negative) return static_cast<T>(-*v);
    return v;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so a long run of digits stops before the next multiplication could
    // overflow the 64-bit value.
    if (value > std::numeric_limits<T>::max() + std::int64_t{allow_minus ? 1 : 0}) return std::nullopt;
  }
  if (value > std::numeric_limits<T>::max()) {
    return std::nullopt;
  }
  return static_cast<T>(value);
}

// Builds "Accent1" to "Accent6", with or without a leading percentage. "40% - Accent2" splits into
// 40 and "Accent2", giving slot 5, tint 1000 - 400 = 600 and font theme 1. Plain "Accent2" gives
// slot 5, tint 0 and font theme 0. Other names give nothing, and case matters.
std::optional<model::Style> accent_preset(std::string_view name) {
  std::optional<std::int16_t> percent;
  std::string_view rest = name;
  if (const auto at = name.find("% - "); at != std::string_view::npos) {
    percent = parse_decimal<std::int16_t>(name.substr(0, at), true);
    rest = name.substr(at + 4);
  }
  // At least one character must follow the six letters of "Accent", so the number parsed next is
  // not empty.
  if (rest.size() <= 6 || rest.substr(0, 6) != "Accent") return std::nullopt;
  const auto n = parse_decimal<std::uint8_t>(rest.substr(6), false);
  if (!n || *n < 1 || *n > 6) return std::nullopt;
  model::Style s = base_style();
  const auto slot = static_cast<std::uint8_t>(*n + 3);
  if (!percent) {
    solid_fill(s, theme(slot, 0));
    s.font.color = theme(0);
    return s;
  }
  // Percentages outside 0 to 100 are held at the ends: 120 gives tint 0 and -10 gives 1000.
  const std::int32_t tint = std::clamp<std::int32_t>(1000 - 10 * std::int32_t{*percent}, 0, 1000);
  solid_fill(s, theme(slot, static_cast<std::int16_t>(tint)));
  // The font slot changes at 60: 20% and 40% fills take theme slot 1, 60% fills take slot 0.
  s.font.color = theme(*percent < 60 ? 1 : 0);
  return s;
}

// These names change just the number format of a cell; cell_style turns the answer into the
// `number_only` flag that apply_cell_style obeys.
bool number_only_name(std::string_view name) {
  return name == "Comma" || name == "Comma [0]" || name == "Currency" || name == "Currency [0]" || name == "Percent";
}

}  // namespace

// Every preset starts from a default style, so whatever a branch does not set is a default value
// and not the cell's own. Names are matched exactly, and one that no branch knows goes on to
// accent_preset, the only source of an empty result.
std::optional<model::Style> cell_style_presets(std::string_view name, const model::Theme& workbook_theme) {
  using B = model::BorderStyle;
  model::Style s = base_style();
  auto font = [&](std::uint32_t color, bool bold = false, bool italic = false) {
    s.font.color = rgb(color);
    s.font.bold = bold;
    s.font.italic = italic;
  };
  if (name == "Normal") return s;
  if (name == "Good") { font(0x006100); solid_fill(s, rgb(0xC6EFCE)); return s; }
  if (name == "Bad") { font(0x9C0006); solid_fill(s, rgb(0xFFC7CE)); return s; }
  if (name == "Neutral") { font(0x9C5700); solid_fill(s, rgb(0xFFEB9C)); return s; }
  if (name == "Calculation") {
    font(0xFA7D00, true); solid_fill(s, rgb(0xF2F2F2)); four_sides(s, B::Thin, rgb(0x7F7F7F)); return s;
  }
  if (name == "Check Cell") {
    font(0xFFFFFF, true); solid_fill(s, rgb(0xA5A5A5)); four_sides(s, B::Double, rgb(0x3F3F3F)); return s;
  }
  if (name == "Explanatory Text") { font(0x7F7F7F, false, true); return s; }
  if (name == "Input") { font(0x3F3F76); solid_fill(s, rgb(0xFFCC99)); four_sides(s, B::Thin, rgb(0x7F7F7F)); return s; }
  if (name == "Linked Cell") { font(0xFA7D00); s.borders.bottom = {B::Double, rgb(0xFF8001)}; return s; }
  if (name == "Note") { solid_fill(s, rgb(0xFFFFCC)); four_sides(s, B::Thin, rgb(0xB2B2B2)); return s; }
  if (name == "Output") { font(0x3F3F3F, true); solid_fill(s, rgb(0xF2F2F2)); four_sides(s, B::Thin, rgb(0x3F3F3F)); return s; }
  if (name == "Warning Text") { font(0xFF0000); return s; }
  if (name == "Title") {
    // The font name is copied as text from the given theme, while the colour is stored as a theme
    // slot.
    s.font.name = workbook_theme.major_font;
    s.font.size = 18;
    s.font.color = theme(3);
    return s;
  }
  // Headings share size, bold and colour and differ in the bottom line; an empty `bottom` leaves
  // the default border, as for "Heading 4". The tints use the scale of accent_preset, so 400 is
  // the tint of "60% - Accent1".
  auto heading = [&](float size, std::optional<model::BorderLine> bottom) {
    s.font.size = size;
    s.font.bold = true;
    s.font.color = theme(3);
    if (bottom) s.borders.bottom = *bottom;
    return s;
  };
  if (name == "Heading 1") return heading(15, model::BorderLine{B::Thick, theme(4, 0)});
  if (name == "Heading 2") return heading(13, model::BorderLine{B::Thick, theme(4, 500)});
  if (name == "Heading 3") return heading(11, model::BorderLine{B::Medium, theme(4, 400)});
  if (name == "Heading 4") return heading(11, std::nullopt);
  if (name == "Total") {
    s.font.bold = true;
    s.borders.top = {B::Thin, theme(4, 0)};
    s.borders.bottom = {B::Double, theme(4, 0)};
    return s;
  }
  if (name == "Comma") { s.set_num_fmt(COMMA_CODE); return s; }
  if (name == "Comma [0]") { s.set_num_fmt(R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))"); return s; }
  if (name == "Currency") { s.set_num_fmt(ACCOUNTING_CODE); return s; }
  if (name == "Currency [0]") { s.set_num_fmt(R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))"); return s; }
  if (name == "Percent") { s.set_num_fmt("0%"); return s; }
  return accent_preset(name);
}

// Lays a named style over a cell's style. A number-only style replaces the number format and
// nothing else; any other replaces everything, direct formatting included. Its "General" format
// counts as no opinion: a cell formatted "0%" keeps that under "Good", but a named style with
// "0.00" overwrites it.
void apply_cell_style(const NamedCellStyle& named, model::Style& style) {
  if (named.number_only) {
    style.num_fmt = named.style.num_fmt;
    return;
  }
  // The cell's format must be saved first, because the assignment below overwrites it.
  model::FormatText own = style.num_fmt;
  style = named.style;
  if (named.style.num_fmt_code() == "General") style.num_fmt = std::move(own);
}

// A missing name means "Normal". The workbook's own styles are searched first, ignoring ASCII
// case, so they can replace a preset of the same name; the presets come after. An unknown name
// fails before any cell is restyled.
CommandResult cell_style(Engine& engine, const Json& params) {
  const std::string name(get_str_param(params, "name").value_or("Normal"));
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  std::optional<model::Style> found;
  for (const auto& [own_name, style] : wb.cell_styles.get()) {
    if (core::equals_ascii_nocase(own_name, name)) {
      found = style;
      break;
    }
  }
  if (!found) found = cell_style_presets(name, wb.theme);
  if (!found) return core::Err{invalid_params("home.cellStyle", "unknown cell style `" + name + "`")};
  // The callback holds the style by shared ownership, so its copies share one object and do not
  // depend on this function's locals.
  auto named = std::make_shared<const NamedCellStyle>(NamedCellStyle{std::move(*found), number_only_name(name)});
  return run_restyle(engine, params, [named](model::StyleTable& t, std::uint32_t id) {
    return derive_style(t, id, [&](model::Style& s) { apply_cell_style(*named, s); });
  });
}

// Without `style` this changes no cell and only queues a request to open the dialog. With it, the
// patch is tested once on the active cell's style and then laid over each style that run_restyle
// passes in.
CommandResult format_cells(Engine& engine, const Json& params) {
  const Json* given = find_param(params, "style");
  if (given == nullptr) {
    UiEffect effect;
    effect.kind = UiEffect::Kind::OpenDialog;
    effect.name = "formatCells";
    effect.args = Json::object();
    engine.ui_effects.push_back(std::move(effect));
    return Json(nullptr);
  }
  auto patch = std::make_shared<const Json>(*given);
  auto active = active_cell_style(engine);
  if (!active.ok()) return core::Err{active.error()};
  // A trial run: the patch is merged into the active cell's style and read back, and `probe` is
  // then thrown away. A value that cannot be read is reported here, before restyling starts.
  Json merged = model::style_to_value(*active);
  model::merge_json_value(merged, *patch);
  model::Style probe;
  if (const model::ValueError error = model::read_style_value(merged, probe)) {
    return core::Err{invalid_params("home.formatCells", *error)};
  }
  // The patch is passed on, not `merged`, since the merged form would spread the active cell's
  // other properties over the whole target.
  return run_restyle(engine, params, [patch](model::StyleTable& t, std::uint32_t id) {
    return restyle_style_patch(t, id, *patch);
  });
}

}  // namespace quorvel::engine::format
