// The Conditional Formatting drop-down and its six sub-menus: ready-made rules applied at once, the
// comparison, text and date rules through the quick rule dialog, and the clearing of rules.

#include <iterator>

#include <nlohmann/json.hpp>

#include "ui/ribbon/menus/menu_rows.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/widgets/menu_frame.hpp"

namespace quorvel::ui::menus {

namespace {

using ribbon::MenuItem;

// `label` is the text of the row and `title` the heading handed to the dialog; they differ for the
// text and date rules, whose titles have no ellipsis. `op` is empty for the rules that have no
// comparison.
struct QuickRule {
  std::string_view label, type, op, title;
};
constexpr QuickRule HIGHLIGHT_RULES[] = {
    {"Greater Than\xE2\x80\xA6", "cellIs", "greater", "Greater Than\xE2\x80\xA6"},
    {"Less Than\xE2\x80\xA6", "cellIs", "less", "Less Than\xE2\x80\xA6"},
    {"Between\xE2\x80\xA6", "cellIs", "between", "Between\xE2\x80\xA6"},
    {"Equal To\xE2\x80\xA6", "cellIs", "equal", "Equal To\xE2\x80\xA6"},
    {"Text that Contains\xE2\x80\xA6", "containsText", "", "Text that Contains"},
    {"A Date Occurring\xE2\x80\xA6", "timePeriod", "", "A Date Occurring"},
};

struct NamedColor {
  std::string_view label, color;
};
constexpr NamedColor DATA_BARS[] = {
    {"Blue", "#638EC6"},  {"Green", "#63BE7B"},      {"Red", "#F8696B"},
    {"Orange", "#FFB628"}, {"Light Blue", "#008AEF"}, {"Purple", "#D6007B"},
};

// The array has room for three colours and `count` tells how many are in use. A scale of two
// colours leaves the last place empty.
struct ColorScale {
  std::string_view label;
  std::string_view colors[3];
  std::size_t count;
};
constexpr ColorScale COLOR_SCALES[] = {
    {"Green - Yellow - Red", {"#63BE7B", "#FFEB84", "#F8696B"}, 3},
    {"Red - Yellow - Green", {"#F8696B", "#FFEB84", "#63BE7B"}, 3},
    {"Green - White - Red", {"#63BE7B", "#FCFCFF", "#F8696B"}, 3},
    {"Blue - White - Red", {"#5A8AC6", "#FCFCFF", "#F8696B"}, 3},
    {"White - Green", {"#FCFCFF", "#63BE7B", ""}, 2},
    {"White - Red", {"#FCFCFF", "#F8696B", ""}, 2},
};

// `set` is the name sent with the rule and can differ from the label by more than spaces: "3
// Traffic Lights" sends "3TrafficLights1".
struct IconSet {
  std::string_view label, set;
};
constexpr IconSet ICON_SETS[] = {
    {"3 Arrows", "3Arrows"}, {"3 Traffic Lights", "3TrafficLights1"}, {"3 Symbols", "3Symbols"},
    {"4 Ratings", "4Rating"}, {"5 Arrows", "5Arrows"},                {"5 Quarters", "5Quarters"},
};

// Puts the rule under the key "rule", the same shape the static rows of `top_bottom_rows` carry,
// so the command gets one form of parameters from both paths.
void cf_menus_apply(UiApp& app, Json rule) {
  Json params = Json::object();
  params["rule"] = std::move(rule);
  invoke_command(app, "home.conditionalFormat", std::move(params));
}

// The start of every ready-made rule: an object with just its type, to which the caller adds its
// own keys.
Json cf_menus_rule(std::string_view type) {
  Json rule = Json::object();
  rule["type"] = std::string(type);
  return rule;
}

// Unlike `cf_menus_rule` this returns the whole parameters, with the "rule" wrapper, ready to be a
// row's argument. The flags are added only when true: `(false, true)` gives {"rule": {"type":
// "top10", "rank": 10, "percent": true}}, where the rank of 10 is read as a percentage.
Json cf_menus_top10(bool bottom, bool percent) {
  Json rule = cf_menus_rule("top10");
  rule["rank"] = 10;
  if (bottom) rule["bottom"] = true;
  if (percent) rule["percent"] = true;
  return Json{{"rule", std::move(rule)}};
}

}  // namespace

// The rows of the table need a value or a choice from the user, so a click opens the quick rule
// dialog with the rule's type filled in. No rule is applied here except by the duplicates row.
void highlight_cells_rules_menu(UiApp& app, widgets::Area& area) {
  for (const QuickRule& q : HIGHLIGHT_RULES) {
    if (!menu_row_button(area, q.label).clicked) continue;
    Json args = Json::object();
    args["type"] = std::string(q.type);
    // The key is left out, not sent empty, for "Text that Contains…" and "A Date Occurring…".
    if (!q.op.empty()) args["operator"] = std::string(q.op);
    args["title"] = std::string(q.title);
    open_dialog(app, "cfQuick", args);
  }
  // A duplicates rule needs no further input, so it goes straight to the command in spite of the
  // ellipsis in its label.
  if (menu_row_button(area, "Duplicate Values\xE2\x80\xA6").clicked) cf_menus_apply(app, cf_menus_rule("duplicate"));
}

// The table is built on the first call and kept, because its arguments are Json objects and cannot
// be constants. The span, and the row pointer `show_menu_items` gives back, therefore stay valid
// after the call.
std::span<const MenuItem> top_bottom_rows() {
  static const MenuItem rows[] = {
      {"Top 10 Items", "home.conditionalFormat", cf_menus_top10(false, false)},
      {"Top 10%", "home.conditionalFormat", cf_menus_top10(false, true)},
      {"Bottom 10 Items", "home.conditionalFormat", cf_menus_top10(true, false)},
      {"Bottom 10%", "home.conditionalFormat", cf_menus_top10(true, true)},
      {"Above Average", "home.conditionalFormat", Json{{"rule", cf_menus_rule("aboveAverage")}}},
      {"Below Average", "home.conditionalFormat", [] {
         // There is no separate type for this rule: it is "aboveAverage" with "below" set. The
         // lambda is called on the spot, since the extra key needs a statement of its own.
         Json rule = cf_menus_rule("aboveAverage");
         rule["below"] = true;
         return Json{{"rule", std::move(rule)}};
       }()},
  };
  return rows;
}

void data_bars_menu(UiApp& app, widgets::Area& area) {
  for (const NamedColor& bar : DATA_BARS) {
    if (!menu_row_button(area, bar.label).clicked) continue;
    Json rule = cf_menus_rule("dataBar");
    rule["color"] = std::string(bar.color);
    cf_menus_apply(app, std::move(rule));
  }
}

void color_scales_menu(UiApp& app, widgets::Area& area) {
  for (const ColorScale& scale : COLOR_SCALES) {
    if (!menu_row_button(area, scale.label).clicked) continue;
    Json rule = cf_menus_rule("colorScale");
    Json colors = Json::array();
    // Only the first `count` colours are sent: "White - Green" gives ["#FCFCFF", "#63BE7B"] and
    // its empty third entry never reaches the command.
    for (std::size_t i = 0; i < scale.count; ++i) colors.push_back(std::string(scale.colors[i]));
    rule["colors"] = std::move(colors);
    cf_menus_apply(app, std::move(rule));
  }
}

void icon_sets_menu(UiApp& app, widgets::Area& area) {
  for (const IconSet& set : ICON_SETS) {
    if (!menu_row_button(area, set.label).clicked) continue;
    Json rule = cf_menus_rule("iconSet");
    rule["set"] = std::string(set.set);
    cf_menus_apply(app, std::move(rule));
  }
}

// Both rows run one command and differ in the argument. The empty object of the first counts as
// plain in `show_menu_items`, so that row may show a command's key tip; the second, with "sheet"
// set, may not.
std::span<const MenuItem> clear_rules_rows() {
  static const MenuItem rows[] = {
      {"Clear Rules from Selected Cells", "home.clearRules", Json::object()},
      {"Clear Rules from Entire Sheet", "home.clearRules", Json{{"sheet", true}}},
  };
  return rows;
}

// Two of the sub-menus are plain tables drawn by `show_menu_items`, which runs the clicked row
// itself, so its result is dropped. The others draw their own rows and build the rule on the
// click.
void conditional_format_menu(UiApp& app, widgets::Area& area) {
  widgets::sub_menu(area, "Highlight Cells Rules", [&](widgets::Area& sub) { highlight_cells_rules_menu(app, sub); });
  widgets::sub_menu(area, "Top/Bottom Rules", [&](widgets::Area& sub) { (void)ribbon::show_menu_items(app, sub, top_bottom_rows()); });
  widgets::sub_menu(area, "Data Bars", [&](widgets::Area& sub) { data_bars_menu(app, sub); });
  widgets::sub_menu(area, "Color Scales", [&](widgets::Area& sub) { color_scales_menu(app, sub); });
  widgets::sub_menu(area, "Icon Sets", [&](widgets::Area& sub) { icon_sets_menu(app, sub); });
  menu_row_separator(area);
  // A formula rule uses the same dialog as the highlight rules, told apart by the type
  // "expression" and sent without an operator.
  if (menu_row_button(area, "New Rule\xE2\x80\xA6").clicked) {
    Json args = Json::object();
    args["type"] = "expression";
    args["title"] = "New Formatting Rule";
    open_dialog(app, "cfQuick", args);
  }
  widgets::sub_menu(area, "Clear Rules", [&](widgets::Area& sub) { (void)ribbon::show_menu_items(app, sub, clear_rules_rows()); });
  if (menu_row_button(area, "Manage Rules\xE2\x80\xA6").clicked) open_dialog(app, "manageRules", Json::object());
}

}  // namespace quorvel::ui::menus
