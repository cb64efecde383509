// The workbook theme: a preset by name, or twelve colours given with the call.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/view/handlers.hpp"
#include "engine/params.hpp"
#include "engine/cmd/view/view_bodies.hpp"
#include "core/text.hpp"

namespace quorvel::engine::view {

namespace {

// Settles the name, colours and fonts of a theme call and hands them to apply_theme_transaction,
// which does the edit. Colours given with the call win over the preset lookup, but only when
// exactly as many readable ones arrive as a theme has slots. A font that is not given stays none,
// which leaves the workbook's font as it is.
std::optional<std::string> text_param(const Json& params, std::string_view key) {
  const auto text = get_str_param(params, key);
  return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

}  // namespace

CommandResult theme(Engine& engine, const Json& params) {
  std::string name(get_str_param(params, "name").value_or("Plenk"));
  std::vector<std::uint32_t> given;
  if (const Json* colors = find_param(params, "colors"); colors != nullptr && colors->is_array()) {
    for (const Json& element : *colors) {
      // Unreadable elements are skipped rather than refused, so the count below is of readable
      // colours: twelve elements with one bad text give eleven, and the name decides.
      if (const auto color = parse_theme_color_text(element)) given.push_back(*color);
    }
  }
  ThemeColors colors{};
  if (given.size() == colors.size()) {
    std::copy(given.begin(), given.end(), colors.begin());
  } else {
    bool found = false;
    for (const ThemePreset& preset : theme_presets()) {
      if (core::equals_ascii_nocase(preset.name, name)) {
        colors = preset.colors;
        found = true;
        break;
      }
    }
    // Reached only without a full colour set; with one, any name is accepted and stored.
    if (!found) return core::Err{invalid_params("pageLayout.theme", "unknown theme `" + name + "`")};
  }
  // The name goes on in the caller's spelling: "ocean" finds Ocean but is stored as "ocean".
  return apply_theme_transaction(engine, params, std::move(name), colors, text_param(params, "majorFont"),
                                 text_param(params, "minorFont"));
}

}  // namespace quorvel::engine::view
