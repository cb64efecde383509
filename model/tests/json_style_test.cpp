// Styles, colours, the theme and the style table on both roads: JSON text (with a position) and
// in-memory values (without), and partial styles laid over styles.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include <nlohmann/json.hpp>

#include "model/json_records.hpp"
#include "model/json_value_reader.hpp"
#include "model/style_value.hpp"
#include "model/workbook.hpp"

namespace quorvel::model::json_style_test {
namespace {

// Checks that styles, colours and themes read from JSON text and from parsed values agree on
// results and on error messages. Most style cases start from the default style as a value, take a
// patch over it, and then go to the text reader as dumped text and to the value reader directly.
// Text errors must end in the place matched by this pattern, which is dropped before messages are
// compared. Later tests cover the writers, the ranges numbers are brought into, patches applied
// straight to a style, and the theme and style table, which are read from text alone.
const std::regex PLACE(".* at line [0-9]+ column [0-9]+");

// The message of reading `text` with `read` (empty on success); checks that a text-road error
// carries its place.
template <class T, class F>
std::string text_error(std::string_view text, T& out, F&& read) {
  JsonReader r(text);
  // The finish call runs after a successful read and turns leftover input into an error, so a
  // reader that stops too early does not pass as a success.
  if (read(r, out) && r.finish()) return "";
  EXPECT_TRUE(std::regex_match(r.error().text(), PLACE)) << r.error().text();
  return r.error().message;
}

std::string style_text(const Style& s) {
  JsonWriter w;
  write_style_json(w, s);
  return w.take();
}

// The default style's value with `patch` laid over it.
JsonValue patched_default(std::string_view patch) {
  // The readers require every field, so a patch alone would fail on missing ones. Starting from a
  // complete value leaves the patch as the sole source of a fault, and merging does not validate,
  // so a bad entry survives to reach the reader.
  JsonValue v = style_to_value(default_style());
  merge_json_value(v, JsonValue::parse(patch));
  return v;
}

// An empty text_error means the patched style must read. The two messages are kept apart because
// the text reader meets a fault token by token, while the value reader already knows the whole
// array or object.
struct StyleCase {
  std::string patch;
  std::string text_error;   // reading the patched style as JSON text
  std::string value_error;  // reading it as a value; "=" for the same message
};

TEST(JsonStyle, EdgeCasesOnBothRoads) {
  // Variant names are case-sensitive, so `center` is refused although `Center` is valid.
  const std::string halign_list =
      "unknown variant `center`, expected one of `General`, `Left`, `Center`, `Right`, `Fill`, `Justify`, "
      "`CenterAcross`, `Distributed`";
  // Where the roads differ, the text reader reports the syntax it stumbled on: a third item in a
  // two-item record is "trailing characters" there, but "invalid length 3" for a value. In the
  // case with both wrap and h wrong, h is reported although the patch names wrap first, because
  // the JSON object holds its keys sorted and both roads see h before wrap.
  const StyleCase cases[] = {
      {R"({})", "", "="},
      {R"({"font": {"bold": null}})", "invalid type: null, expected a boolean", "="},
      {R"({"borders": {"left": null}})", "invalid type: null, expected struct BorderLine", "="},
      {R"(null)", "invalid type: null, expected struct Style", "="},
      {R"({"align": {"h": "center"}})", halign_list, "="},
      {R"({"align": {"h": {"Center": null}}})", "", "="},
      {R"({"align": {"h": {"Center": 1}}})", "invalid type: integer `1`, expected unit", "="},
      {R"({"align": {"h": {}}})", "expected value", "invalid value: map, expected map with a single key"},
      {R"({"align": {"h": 3}})", "expected value", "invalid type: integer `3`, expected string or map"},
      {R"({"align": {"indent": 300}})", "invalid value: integer `300`, expected u8", "="},
      {R"({"align": {"indent": 2.0}})", "invalid type: floating point `2.0`, expected u8", "="},
      {R"({"align": {"rotation": -90}})", "", "="},
      {R"({"align": {"rotation": 40000}})", "invalid value: integer `40000`, expected i16", "="},
      {R"({"protection": [true]})", "invalid length 1, expected struct Protection with 2 elements", "="},
      {R"({"protection": [true, false, true]})", "trailing characters",
       "invalid length 3, expected fewer elements in array"},
      {R"({"protection": [1, false, true]})", "invalid type: integer `1`, expected a boolean", "="},
      {R"({"protection": [false, true]})", "", "="},
      {R"({"align": {"wrap": 1, "h": "middle"}})",
       "unknown variant `middle`, expected one of `General`, `Left`, `Center`, `Right`, `Fill`, `Justify`, "
       "`CenterAcross`, `Distributed`",
       "="},
      {R"({"font": {"size": 12}})", "", "="},
      {R"({"font": {"size": "12"}})", "invalid type: string \"12\", expected f32", "="},
      {R"({"font": {"name": 5}})", "invalid type: integer `5`, expected a string", "="},
      {R"({"num_fmt": true})", "invalid type: boolean `true`, expected a string", "="},
      {R"({"font": {"color": "Rgb"}})", "invalid type: unit variant, expected newtype variant", "="},
      {R"({"font": {"color": "Theme"}})", "invalid type: unit variant, expected tuple variant", "="},
      {R"({"font": {"color": {"Theme": [4, 0.5]}}})", "invalid type: floating point `0.5`, expected i16", "="},
      {R"({"font": {"color": {"Theme": [4, 1, 2]}}})", "trailing characters",
       "invalid length 3, expected fewer elements in array"},
      {R"({"font": {"color": {"Theme": [4]}}})",
       "invalid length 1, expected tuple variant Color::Theme with 2 elements", "="},
      {R"({"font": {"color": {"Theme": []}}})",
       "invalid length 0, expected tuple variant Color::Theme with 2 elements", "="},
      {R"({"font": {"color": {"Theme": [256, 0]}}})", "invalid value: integer `256`, expected u8", "="},
      {R"({"font": {"color": {"Rgb": -1}}})", "invalid value: integer `-1`, expected u32", "="},
      {R"({"font": {"color": {"Auto": 0}}})", "invalid type: integer `0`, expected unit", "="},
      {R"({"font": {"color": {"Auto": null, "Rgb": 1}}})", "expected value",
       "invalid value: map, expected map with a single key"},
      {R"({"font": {"color": 3}})", "expected value", "invalid type: integer `3`, expected string or map"},
      {R"({"font": {"color": "Blue"}})", "unknown variant `Blue`, expected one of `Auto`, `Rgb`, `Theme`", "="},
      {R"({"fill": {"pattern": "Dots"}})",
       "unknown variant `Dots`, expected one of `None`, `Solid`, `Gray50`, `Gray75`, `Gray25`, `Gray125`, "
       "`Gray0625`, `DarkHorizontal`, `DarkVertical`, `DarkDown`, `DarkUp`, `DarkGrid`, `DarkTrellis`, "
       "`LightHorizontal`, `LightVertical`, `LightDown`, `LightUp`, `LightGrid`, `LightTrellis`",
       "="},
      {R"({"font": {"vert": "Super"}})",
       "unknown variant `Super`, expected one of `Baseline`, `Superscript`, `Subscript`", "="},
      {R"({"font": {"underline": "None"}, "fill": {"fg": {"Rgb": 255}}})", "", "="},
      {R"({"font": ["Arial", 10, true, false, "None", false, "Auto"]})",
       "invalid length 7, expected struct Font with 8 elements", "="},
      {R"({"font": ["Arial", 10, true, false, "None", false, "Auto", "Baseline"]})", "", "="},
      {R"({"font": {"extra": [1, {"deep": null}]}})", "", "="},
  };
  for (const StyleCase& c : cases) {
    const JsonValue v = patched_default(c.patch);
    Style from_text;
    EXPECT_EQ(text_error(v.dump(), from_text, read_style_json), c.text_error) << c.patch;
    Style from_value;
    const std::string value_error = read_style_value(v, from_value).value_or("");
    EXPECT_EQ(value_error, c.value_error == "=" ? c.text_error : c.value_error) << c.patch;
    // Equal messages do not prove equal results, so a successful case also compares the two styles
    // that were read.
    if (c.text_error.empty()) EXPECT_EQ(from_text, from_value) << c.patch;
  }
}

// Pins which fault is reported when there are several: a bad key that is present beats an absent
// one, and among absent ones the first declared field is named.
TEST(JsonStyle, MissingFieldsComeAfterPresentKeysAndInDeclarationOrder) {
  Protection p;
  EXPECT_EQ(read_protection_value(JsonValue::parse(R"({"locked": true})"), p).value_or(""),
            "missing field `hidden`");
  // Font, num_fmt and others are absent here too; font is named because it is declared first.
  Style s;
  EXPECT_EQ(read_style_value(JsonValue::parse(R"({"protection": {"locked": true, "hidden": false}})"), s)
                .value_or(""),
            "missing field `font`");
  // A faulty present key is reported before any missing one.
  EXPECT_EQ(read_style_value(JsonValue::parse(R"({"protection": {"locked": 1}})"), s).value_or(""),
            "invalid type: integer `1`, expected a boolean");
  // Font is of the wrong type and num_fmt is missing, and the wrong type is what gets reported.
  std::string text = R"({"protection": {"locked": true, "hidden": false}, "font": 1})";
  EXPECT_EQ(text_error(text, s, read_style_json), "invalid type: integer `1`, expected struct Font");
  // A repeated key can be tested from text alone, since a parsed JSON object holds one value per
  // key.
  text = R"({"num_fmt": "0", "num_fmt": "0"})";
  EXPECT_EQ(text_error(text, s, read_style_json), "duplicate field `num_fmt`");
}

TEST(JsonStyle, TextErrorsCarryTheirPlace) {
  Color c;
  JsonReader r("{\"Theme\": [4,\n 0.5]}");
  ASSERT_FALSE(read_color_json(r, c));
  EXPECT_EQ(r.error().text(), "invalid type: floating point `0.5`, expected i16 at line 2 column 4");
  JsonReader bare("\"Rgb\"");
  ASSERT_FALSE(read_color_json(bare, c));
  // The closing quote is column 5: the fault is known once the whole name is read and no content
  // follows it.
  EXPECT_EQ(bare.error().text(), "invalid type: unit variant, expected newtype variant at line 1 column 5");
}

TEST(JsonStyle, ColoursReadOnBothRoads) {
  struct Case {
    std::string json;
    Color color;
  };
  // 4294967295 is the largest 32-bit unsigned value, so the upper bound of an Rgb number is
  // accepted. The unit variant Auto reads both as a plain string and as an object holding null.
  const Case cases[] = {
      {R"("Auto")", Color::automatic()},
      {R"({"Auto": null})", Color::automatic()},
      {R"({"Rgb": 16711680})", Color::from_rgb(0xFF0000)},
      {R"({"Rgb": 4294967295})", Color::from_rgb(0xFFFFFFFF)},
      {R"({"Theme": [4, -250]})", Color::from_theme(4, -250)},
      {R"({"Theme": [200, 0]})", Color::from_theme(200, 0)},  // beyond the twelve slots: kept
  };
  for (const Case& c : cases) {
    Color t, v;
    EXPECT_EQ(text_error(c.json, t, read_color_json), "") << c.json;
    EXPECT_EQ(read_color_value(JsonValue::parse(c.json), v).value_or(""), "") << c.json;
    EXPECT_EQ(t, c.color) << c.json;
    EXPECT_EQ(v, c.color) << c.json;
  }
}

// ---- Value writer ----

TEST(JsonStyle, ValueOfAStyleReadsBackAndSizesAreTheirFloats) {
  Style s = default_style();
  // 8.1 has no exact single-precision form. The value road widens the float to a double, so its
  // dump shows the digits 8.100000381469727, while the text writer prints 8.1 for the same float.
  s.font.size = 8.1f;
  s.font.color = Color::from_theme(3, -400);
  s.align.rotation = 255;
  const JsonValue v = style_to_value(s);
  EXPECT_EQ(v["font"]["size"].dump(), "8.100000381469727");
  std::string keys;
  for (auto it = v.begin(); it != v.end(); ++it) keys += it.key() + " ";
  // The keys come out in alphabetical order, not in the order of declaration; the trailing space
  // comes from the loop above.
  EXPECT_EQ(keys, "align borders fill font num_fmt protection ");
  Style back;
  ASSERT_EQ(read_style_value(v, back).value_or(""), "");
  // The widened size narrows back to the very same float, so exact equality holds.
  EXPECT_EQ(back, s);
  // The text writer gives the shortest single-precision text.
  EXPECT_NE(style_text(s).find("\"size\": 8.1,"), std::string::npos);
}

// ---- Normalising ----

TEST(JsonStyle, NumbersAreBroughtIntoRangeOnBothRoadsAndByPatches) {
  // The four numbers are what the style must hold after reading; those a patch does not touch are
  // the defaults 11, 0, 0 and 0.
  struct Case {
    std::string patch;
    float size;
    std::int16_t rotation;
    std::uint8_t indent;
    std::int16_t tint;
  };
  // Values that fit the field's type but lie outside its range are moved to the nearest limit,
  // unlike the 40000 rotation above, which does not fit an i16 and is an error. Size is held to 1
  // to 409, so 1e39, too large for a float, ends at 409. Rotation is held to -90 to 90, so 300
  // becomes 90, but 255 is a value of its own and stays. Indent stops at 250, and tint at 1000
  // either way.
  const Case cases[] = {
      {R"({"font": {"size": 1e39}})", 409, 0, 0, 0},
      {R"({"font": {"size": 0.5}})", 1, 0, 0, 0},
      {R"({"font": {"size": -3}})", 1, 0, 0, 0},
      {R"({"align": {"rotation": 300}})", 11, 90, 0, 0},
      {R"({"align": {"rotation": -91}})", 11, -90, 0, 0},
      {R"({"align": {"rotation": 255}})", 11, 255, 0, 0},
      {R"({"align": {"indent": 255}})", 11, 0, 250, 0},
      {R"({"font": {"color": {"Theme": [2, 5000]}}})", 11, 0, 0, 1000},
      {R"({"font": {"color": {"Theme": [2, -32768]}}})", 11, 0, 0, -1000},
  };
  for (const Case& c : cases) {
    const JsonValue v = patched_default(c.patch);
    Style from_text, from_value, patched = default_style();
    ASSERT_EQ(text_error(v.dump(), from_text, read_style_json), "") << c.patch;
    ASSERT_EQ(read_style_value(v, from_value).value_or(""), "") << c.patch;
    ASSERT_TRUE(patch_style_json(patched, JsonValue::parse(c.patch))) << c.patch;
    // All three ways in must end in the same numbers, so a patch cannot bring in a value that a
    // full read would have changed.
    for (const Style* s : {&from_text, &from_value, &patched}) {
      EXPECT_EQ(s->font.size, c.size) << c.patch;
      EXPECT_EQ(s->align.rotation, c.rotation) << c.patch;
      EXPECT_EQ(s->align.indent, c.indent) << c.patch;
      EXPECT_EQ(s->font.color.tint, c.tint) << c.patch;
    }
  }
  Style s = default_style();
  // NaN has no nearest limit, so it becomes the default size 11 instead of 1 or 409.
  s.font.size = std::numeric_limits<float>::quiet_NaN();
  normalise_style(s);
  EXPECT_EQ(s.font.size, 11.0f);
  // Theme slots above eleven stay as they are.
  s.fill.fg = Color::from_theme(40, 0);
  normalise_style(s);
  EXPECT_EQ(s.fill.fg.theme, 40);
}

// JSON has no way to write NaN or infinity, so both writers put 11.0 in their place. Infinity is
// therefore saved as the default, whereas an oversized number being read is brought down to 409.
TEST(JsonStyle, NonFiniteSizeIsSavedAsTheDefaultSize) {
  Style s = default_style();
  s.font.size = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(style_text(s).find("\"size\": 11.0,"), std::string::npos);
  EXPECT_EQ(style_to_value(s)["font"]["size"].dump(), "11.0");
  s.font.size = std::numeric_limits<float>::infinity();
  EXPECT_NE(style_text(s).find("\"size\": 11.0,"), std::string::npos);
}

// ---- Partial styles ----

TEST(JsonStyle, PartialStylesMergeObjectsAndReplaceTheRest) {
  // The base differs from the default in several fields, so a patch that rebuilt a record from
  // defaults would be caught.
  Style base = default_style();
  base.font.italic = true;
  base.font.name = "Arial";
  base.font.color = Color::from_theme(4, 200);
  base.protection.hidden = true;

  Style s = base;
  ASSERT_TRUE(patch_style_json(s, JsonValue::parse(R"({"font": {"bold": true}})")));
  EXPECT_TRUE(s.font.bold);
  EXPECT_TRUE(s.font.italic);
  EXPECT_EQ(s.font.name, "Arial");
  EXPECT_EQ(s.font.color, Color::from_theme(4, 200));

  // The base colour is a Theme. Merging Rgb into it key by key would leave an object with two
  // variants, which the reader refuses, so a colour is replaced whole.
  s = base;
  ASSERT_TRUE(patch_style_json(s, JsonValue::parse(R"({"font": {"color": {"Rgb": 255}}})")));
  EXPECT_EQ(s.font.color, Color::from_rgb(255));
  ASSERT_TRUE(patch_style_json(s, JsonValue::parse(R"({"font": {"color": {"Theme": [1, 0]}}})")));
  EXPECT_EQ(s.font.color, Color::from_theme(1, 0));
  ASSERT_TRUE(patch_style_json(s, JsonValue::parse(R"({"fill": {"fg": {"Rgb": 9}, "bg": "Auto"}})")));
  EXPECT_EQ(s.fill.fg, Color::from_rgb(9));

  s = base;
  // The key is numFmt, not num_fmt: an unknown key is ignored, so the patch succeeds and changes
  // nothing.
  ASSERT_TRUE(patch_style_json(s, JsonValue::parse(R"({"numFmt": "0.00"})")));
  EXPECT_EQ(s, base);
  ASSERT_TRUE(patch_style_json(s, JsonValue::parse(R"({})")));
  EXPECT_EQ(s, base);
  ASSERT_TRUE(patch_style_json(s, JsonValue::parse(R"({"num_fmt": "0.00"})")));
  EXPECT_EQ(s.num_fmt_code(), "0.00");
  // Putting the number format back makes the style equal to the base again, which shows that the
  // patch changed nothing else.
  s.set_num_fmt("General");
  EXPECT_EQ(s, base);

  // An array replaces the whole record.
  ASSERT_TRUE(patch_style_json(s, JsonValue::parse(R"({"protection": [false, false]})")));
  // The base had hidden set, so finding it false shows that the array's values took over instead
  // of being merged in.
  EXPECT_FALSE(s.protection.locked);
  EXPECT_FALSE(s.protection.hidden);

  // Null anywhere fails and leaves the style as it was.
  for (std::string_view bad : {R"({"font": {"bold": null}})", R"({"borders": {"left": null}})", R"(null)",
                               R"({"font": null})", R"({"protection": [true]})", R"({"align": {"h": "middle"}})"}) {
    // A fresh copy for each bad patch keeps one failure from hiding another, and comparing it with
    // the base catches a style left half patched.
    Style t = base;
    EXPECT_FALSE(patch_style_json(t, JsonValue::parse(bad))) << bad;
    EXPECT_EQ(t, base) << bad;
  }
}

TEST(JsonStyle, DeepPartialsAreRefusedWithoutRecursing) {
  Style s = default_style();
  // The object counts as one level and the brackets add 126, which makes 127, the deepest patch
  // accepted. One more bracket below makes 128, which is refused although its key would be
  // ignored.
  const std::string unknown_deep = R"({"x": )" + std::string(126, '[') + std::string(126, ']') + "}";
  EXPECT_TRUE(patch_style_json(s, JsonValue::parse(unknown_deep)));  // 127 levels: ignored key
  const std::string too_deep = R"({"x": )" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_FALSE(patch_style_json(s, JsonValue::parse(too_deep)));
  // A check that called itself once per level could run out of stack here, so the depth has to be
  // measured without recursion before any merging starts.
  const std::string very_deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(patch_style_json(s, JsonValue::parse(very_deep)));
  EXPECT_EQ(s, default_style());
}

// Two objects merge key by key, and anything else in the patch replaces the target. A null is
// stored as null and does not delete the key, as it would in a JSON merge patch.
TEST(JsonStyle, MergeRules) {
  struct Case {
    std::string target, patch, result;
  };
  // The keys color and fg are exceptions, since they hold a colour with a single variant: under fg
  // the old k disappears, while the same data under other keeps k and changes Rgb alone.
  const Case cases[] = {
      {R"({"a": {"x": 1, "y": 2}})", R"({"a": {"y": 3, "z": 4}})", R"({"a":{"x":1,"y":3,"z":4}})"},
      {R"({"a": [1, 2]})", R"({"a": [3]})", R"({"a":[3]})"},
      {R"({"a": 1})", R"({"a": null})", R"({"a":null})"},
      {R"({"a": 1})", R"({"b": {"c": 1}})", R"({"a":1,"b":{"c":1}})"},
      {R"({"color": {"Theme": [1, 2]}})", R"({"color": {"Rgb": 5}})", R"({"color":{"Rgb":5}})"},
      {R"({"x": {"fg": {"Rgb": 1, "k": 2}}})", R"({"x": {"fg": {"Rgb": 5}}})", R"({"x":{"fg":{"Rgb":5}}})"},
      {R"({"x": {"other": {"Rgb": 1, "k": 2}}})", R"({"x": {"other": {"Rgb": 5}}})",
       R"({"x":{"other":{"Rgb":5,"k":2}}})"},
      {R"(3)", R"({"a": 1})", R"({"a":1})"},
      {R"({"a": 1})", R"("s")", R"("s")"},
  };
  for (const Case& c : cases) {
    JsonValue t = JsonValue::parse(c.target);
    merge_json_value(t, JsonValue::parse(c.patch));
    EXPECT_EQ(t.dump(), c.result) << c.target << " <- " << c.patch;
  }
}

// ---- Theme and style table ----

TEST(JsonTheme, ReadsItsFormsAndRefusesWrongLengths) {
  // These twelve numbers have to equal the default theme's colours, because the successful cases
  // compare the two; a change to either list has to be made in both.
  const std::string twelve = "[16777215, 0, 15263976, 927809, 1400962, 15298866, 1665828, 1023701, 10496915, "
                             "5154606, 4618374, 9855101]";
  const std::string eleven = "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]";
  const std::string thirteen = "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]";
  auto obj = [](const std::string& colors) {
    return R"({"name": "Slate", "colors": )" + colors + R"(, "major_font": "A", "minor_font": "B"})";
  };
  struct Case {
    std::string json, error;
  };
  // A short colour list is reported by its length, but thirteen entries give "trailing
  // characters", since the text reader stops after the twelfth. The repeated name is reported
  // although colors is missing too, because missing fields are checked last.
  const Case cases[] = {
      {obj(twelve), ""},
      {R"(["Slate", )" + twelve + R"(, "A", "B"])", ""},
      {obj(eleven), "invalid length 11, expected an array of length 12"},
      {obj(thirteen), "trailing characters"},
      {obj("[-1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]"), "invalid value: integer `-1`, expected u32"},
      {obj(R"({"0": 1})"), "invalid type: map, expected an array of length 12"},
      {R"({"colors": )" + twelve + "}", "missing field `name`"},
      {R"({"name": "x", "colors": )" + twelve + R"(, "minor_font": "B"})", "missing field `major_font`"},
      {R"(["Slate"])", "invalid length 1, expected struct Theme with 4 elements"},
      {R"({"name": "", "name": ""})", "duplicate field `name`"},
      {R"(5)", "invalid type: integer `5`, expected struct Theme"},
  };
  for (const Case& c : cases) {
    Theme t;
    EXPECT_EQ(text_error(c.json, t, read_theme_json), c.error) << c.json;
    if (c.error.empty()) {
      EXPECT_EQ(t.name, "Slate");
      EXPECT_EQ(t.colors, default_theme().colors);
      EXPECT_EQ(t.minor_font, "B");
    }
  }
}

// The first and third styles are equal, and both must stay: merging duplicates would shift the
// positions of the styles after them. The unknown key x is skipped.
TEST(JsonStyleTable, KeepsEveryStyleInOrder) {
  StyleTable table;
  const std::string s0 = style_text(default_style());
  Style bold = default_style();
  bold.font.bold = true;
  const std::string s1 = style_text(bold);
  ASSERT_EQ(text_error("{\"styles\": [" + s0 + "," + s1 + "," + s0 + "], \"x\": [1]}", table,
                       read_style_table_json),
            "");
  ASSERT_EQ(table.styles.size(), 3u);
  EXPECT_EQ(table.styles[0], table.styles[2]);
  EXPECT_TRUE(table.styles[1].font.bold);
  // The table still holds three styles from the read above, so this shows that reading replaces
  // the list and does not append to it.
  EXPECT_EQ(text_error(R"({"styles": []})", table, read_style_table_json), "");
  EXPECT_TRUE(table.styles.empty());
  EXPECT_EQ(text_error(R"({})", table, read_style_table_json), "missing field `styles`");
  EXPECT_EQ(text_error(R"([])", table, read_style_table_json),
            "invalid length 0, expected struct StyleTable with 1 element");
  // A fault in a later entry fails the whole read, even though the first style is valid.
  EXPECT_EQ(text_error("{\"styles\": [" + s0 + ", 1]}", table, read_style_table_json),
            "invalid type: integer `1`, expected struct Style");
}

}  // namespace
}  // namespace quorvel::model::json_style_test
