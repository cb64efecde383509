#pragma once
// The key-tip table: every key sequence the ribbon answers, with what it reaches, and the lookups
// the controls use to pick the badge they show. Pure functions over a constant table; the answers
// are views into the table's own texts, so asking allocates nothing.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvel::ui::keytips {

enum class KeyTipKind : std::uint8_t {
  Command = 1,      // runs a catalogue command with {}
  Dialog = 2,       // opens a dialog; controls name it "dialog:" + the target
  Unavailable = 3,  // runs the command only when the catalogue has it
  Activate = 4,     // asks the ribbon control with the target's id to act (open its drop-down)
  Tab = 5,          // switches to the tab named by the target
  Submenu = 6,      // a step towards longer sequences; no target
};

struct KeyTipEntry {
  std::string_view keys;  // upper-case letters and digits, 1 to 5
  KeyTipKind kind;
  std::string_view target;
  // The one parameter a command row passes (the Borders menu's rows: "preset" and its key), the
  // parameter its menu row carries; none for most rows.
  std::string_view param_key = {}, param_value = {};
};

// The 364 rows, the tab rows first.
std::span<const KeyTipEntry> keytip_table();

// The first row whose keys equal the text, else none.
const KeyTipEntry* keytip_lookup(std::string_view keys);
// The first sequence, in table order, longer than the prefix and beginning with it.
std::optional<std::string_view> find_longer_keytip(std::string_view prefix);
inline bool keytip_prefix_exists(std::string_view keys) { return find_longer_keytip(keys).has_value(); }
// The same lookups in another table of the same form (the File view's own key tips).
const KeyTipEntry* keytip_lookup(std::span<const KeyTipEntry> table, std::string_view keys);
std::optional<std::string_view> find_longer_keytip(std::span<const KeyTipEntry> table, std::string_view prefix);
// Whether the row belongs to the target: command, unavailable and activate rows by their target,
// dialog rows as "dialog:" + their target, tab and submenu rows never. Gives the row's keys.
std::optional<std::string_view> keytip_row_matches(const KeyTipEntry& row, std::string_view target);
// The rows keytip_row_matches gives to the target, in table order (built on the first call; no
// allocation after it).
std::span<const KeyTipEntry* const> keytip_rows_of(std::string_view target);
// Whether a sequence is still incomplete: it is a submenu row, or no row equals it and a longer one
// begins with it.
bool keytip_expects_more(std::string_view keys);

// The badge of a control that runs one target: the one sequence that extends what was typed, or
// the longest start several share when it is longer than what was typed; none with nothing typed.
std::optional<std::string_view> keytip_for_target(std::string_view typed, std::string_view target);
// The badge of a drop-down standing for several targets: the next step most of their sequences
// share, preferring whole sequences one key longer than what was typed.
std::optional<std::string_view> keytip_for_group(std::string_view typed, std::span<const std::string_view> targets);

// Up to sixteen badges drawn at one anchor.
struct KeyTipSteps {
  std::array<std::string_view, 16> items{};
  std::uint8_t count = 0;
  const std::string_view* begin() const { return items.data(); }
  const std::string_view* end() const { return items.data() + count; }
  bool contains(std::string_view s) const;
  void add(std::string_view s);
};
// The next steps towards targets that lie at least two keys deeper than what was typed.
KeyTipSteps keytip_prefixes_for_targets(std::string_view typed, std::span<const std::string_view> targets);
// Every sequence of the target that extends what was typed (the alignment toggles show them all).
KeyTipSteps keytips_extending(std::string_view typed, std::string_view target);

// The badge of a menu row that runs `target` with {key: value}: the sequence of the row passing
// that parameter that is one key longer than what was typed; none with nothing typed.
std::optional<std::string_view> keytip_for_param(std::string_view typed, std::string_view target, std::string_view key,
                                                 std::string_view value);
// The tab row's badge: the keys of the first tab row naming the tab.
std::optional<std::string_view> keytip_for_tab(std::string_view tab);

}  // namespace quorvel::ui::keytips
