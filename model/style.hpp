#pragma once
// Cell formats (Style) and the workbook's style table, which holds each distinct style once and hands
// out ids (positions) that cells store.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/color.hpp"
#include "model/enum_names.hpp"
#include "model/run_list.hpp"

namespace quorvel::model {

enum class HAlign : std::uint8_t { General, Left, Center, Right, Fill, Justify, CenterAcross, Distributed };
enum class VAlign : std::uint8_t { Top, Center, Bottom, Justify, Distributed };
enum class Underline : std::uint8_t { None, Single, Double, SingleAccounting, DoubleAccounting };
enum class VertAlign : std::uint8_t { Baseline, Superscript, Subscript };
enum class BorderStyle : std::uint8_t {
  None, Thin, Medium, Thick, Dashed, Dotted, Double, Hair, MediumDashed, DashDot, MediumDashDot, DashDotDot,
  MediumDashDotDot, SlantDashDot
};
enum class PatternType : std::uint8_t {
  None, Solid, Gray50, Gray75, Gray25, Gray125, Gray0625, DarkHorizontal, DarkVertical, DarkDown, DarkUp,
  DarkGrid, DarkTrellis, LightHorizontal, LightVertical, LightDown, LightUp, LightGrid, LightTrellis
};

template <>
struct VariantNames<HAlign> {
  static constexpr std::array<std::string_view, 8> names{"General", "Left",    "Center",       "Right",
                                                         "Fill",    "Justify", "CenterAcross", "Distributed"};
};
template <>
struct VariantNames<VAlign> {
  static constexpr std::array<std::string_view, 5> names{"Top", "Center", "Bottom", "Justify", "Distributed"};
};
template <>
struct VariantNames<Underline> {
  static constexpr std::array<std::string_view, 5> names{"None", "Single", "Double", "SingleAccounting",
                                                         "DoubleAccounting"};
};
template <>
struct VariantNames<VertAlign> {
  static constexpr std::array<std::string_view, 3> names{"Baseline", "Superscript", "Subscript"};
};
template <>
struct VariantNames<BorderStyle> {
  static constexpr std::array<std::string_view, 14> names{
      "None",          "Thin",    "Medium",        "Thick",      "Dashed",           "Dotted",      "Double",
      "Hair",          "MediumDashed", "DashDot", "MediumDashDot", "DashDotDot", "MediumDashDotDot", "SlantDashDot"};
};
template <>
struct VariantNames<PatternType> {
  static constexpr std::array<std::string_view, 19> names{
      "None",           "Solid",         "Gray50",    "Gray75",  "Gray25",    "Gray125",   "Gray0625",
      "DarkHorizontal", "DarkVertical",  "DarkDown",  "DarkUp",  "DarkGrid",  "DarkTrellis",
      "LightHorizontal", "LightVertical", "LightDown", "LightUp", "LightGrid", "LightTrellis"};
};

struct Font {
  std::string name = "Calibri";
  float size = 11.0f;  // points
  bool bold = false;
  bool italic = false;
  Underline underline = Underline::None;
  bool strike = false;
  Color color;  // Auto
  VertAlign vert = VertAlign::Baseline;
  friend bool operator==(const Font&, const Font&) = default;  // size compared as a number
};

struct Fill {
  PatternType pattern = PatternType::None;
  Color fg;
  Color bg;
  friend bool operator==(const Fill&, const Fill&) = default;
};

struct BorderLine {
  BorderStyle style = BorderStyle::None;
  Color color;
  friend bool operator==(const BorderLine&, const BorderLine&) = default;
};

struct Borders {
  BorderLine left;
  BorderLine right;
  BorderLine top;
  BorderLine bottom;
  BorderLine diag_down;
  BorderLine diag_up;
  friend bool operator==(const Borders&, const Borders&) = default;
};

struct Alignment {
  HAlign h = HAlign::General;
  VAlign v = VAlign::Bottom;
  bool wrap = false;
  bool shrink = false;
  std::uint8_t indent = 0;    // indent levels
  std::int16_t rotation = 0;  // degrees, -90..90, 255 for vertical text
  friend bool operator==(const Alignment&, const Alignment&) = default;
};

struct Protection {
  bool locked = true;
  bool hidden = false;
  friend bool operator==(const Protection&, const Protection&) = default;
};

using FormatText = std::shared_ptr<const std::string>;

// The shared text "General"; every default style points at it.
const FormatText& general_format_text();
FormatText make_format_text(std::string_view code);

// A cell format. Copies share the number-format text.
struct Style {
  Font font;
  Fill fill;
  Borders borders;
  Alignment align;
  FormatText num_fmt = general_format_text();  // never null; the number-format code
  Protection protection;

  const std::string& num_fmt_code() const { return *num_fmt; }
  void set_num_fmt(std::string_view code) { num_fmt = make_format_text(code); }

  friend bool operator==(const Style& a, const Style& b);
};

// Agrees with equality: a size of -0 hashes as +0, every NaN alike.
std::size_t hash_style(const Style& style);

struct StyleHash {
  std::size_t operator()(const Style& style) const { return hash_style(style); }
};

// Style hash -> ids of the entries with that hash, kept in shards that copies of the table share: a
// copy (each undo version of the workbook) costs a pointer a shard, and an entry added to one copy
// duplicates the one shard it lands in. Never serialised.
class StyleIndex {
 public:
  static constexpr std::size_t SHARDS = 256;
  using Shard = std::unordered_multimap<std::size_t, std::uint32_t>;

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  void clear() {
    shards_ = {};
    count_ = 0;
  }
  // The shard that holds the hash's entries; null when it holds none.
  const Shard* shard(std::size_t hash) const { return shards_[hash % SHARDS].get(); }
  // The shard that holds the hash's entries, made private to this index first.
  Shard& own(std::size_t hash) {
    std::shared_ptr<Shard>& s = shards_[hash % SHARDS];
    if (!s) {
      s = std::make_shared<Shard>();
    } else if (s.use_count() > 1) {
      s = std::make_shared<Shard>(*s);
    }
    return *s;
  }
  void emplace(std::size_t hash, std::uint32_t id) {
    own(hash).emplace(hash, id);
    ++count_;
  }

 private:
  std::array<std::shared_ptr<Shard>, SHARDS> shards_{};
  std::size_t count_ = 0;
};

// Style ids are positions in `styles`; id 0 is the workbook's default style. The table only grows.
// The styles sit in runs that copies of the table share, so a copy costs a reference count a run.
struct StyleTable {
  RunList<Style> styles;
  // Either empty or covering every entry of `styles`.
  StyleIndex index;

  // Tables are equal when their style lists are (the index is a cache).
  friend bool operator==(const StyleTable& a, const StyleTable& b) { return a.styles == b.styles; }
};

Style default_style();
// The process-wide default style (built once, never changed).
const Style& builtin_default_style();
StyleTable default_style_table();
StyleTable style_table_from_styles(Style first);
void rebuild_style_index(StyleTable& table);
// Entry `id`; entry 0 for an id beyond the list; the built-in default style for an empty table.
const Style& style_by_id(const StyleTable& table, std::uint32_t id);
// The id of an entry equal to `style`, appending it when there is none. A font size that is not a
// finite number never enters the table: it is replaced by the default size first.
std::uint32_t intern_style(StyleTable& table, Style style);
// The id that `intern_style` would give `style` without appending, when the table holds an equal
// entry and its index is built; none otherwise (then only `intern_style` can tell).
std::optional<std::uint32_t> find_interned_style(const StyleTable& table, Style style);

}  // namespace quorvel::model
