// Page Layout's theme Colors and Fonts, which hand the theme command the current theme with one part
// changed, and the sheet Background: a picture at A1 with the alt text that marks it as the background.

#include <cstdio>
#include <iterator>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/cmd/view/handlers.hpp"
#include "engine/dispatch.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine::view {

namespace {

// Builds requests for other commands instead of editing the theme or inserting pictures itself.
// The colour and font handlers read the active book's theme, fill in what the call left out and
// run "pageLayout.theme"; the background handler runs "insert.picture" with a fixed alt text and
// place. Only clearing a background edits the sheet here, and it finds its pictures by that same
// alt text.
Json theme_part_params(const Json& params) { return params.is_object() ? params : Json::object(); }

std::string theme_part_color_text(std::uint32_t rgb) {
  // Exactly "#", six digits and the closing zero; the mask below keeps a value with high bits set
  // from needing more. 0x0E2841 becomes "#0E2841".
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb & 0xFFFFFFu);
  return text;
}

}  // namespace

CommandResult page_layout_theme_colors(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  Json request = theme_part_params(params);
  // A call with colours alone keeps the current theme name; a call with a name keeps its own, so
  // the theme command can look up the preset.
  if (!request.contains("name")) request["name"] = book->model->theme->name;
  return run_command(engine, "pageLayout.theme", std::move(request));
}

CommandResult page_layout_theme_fonts(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Theme& theme = *book->model->theme;
  Json request = Json::object();
  request["name"] = theme.name;
  Json colors = Json::array();
  // The colours must go along: with the name alone the theme command would look for a preset,
  // undoing custom colours or failing on a custom name.
  for (const std::uint32_t c : theme.colors) colors.push_back(theme_part_color_text(c));
  request["colors"] = std::move(colors);
  const Json* major = find_param(params, "major");
  const Json* minor = find_param(params, "minor");
  request["majorFont"] = major != nullptr ? *major : Json(nullptr);
  request["minorFont"] = minor != nullptr ? *minor : Json(nullptr);
  return run_command(engine, "pageLayout.theme", std::move(request));
}

bool background_reaches_host(const Json& params) {
  // Clearing needs no picture, so it counts as staying inside the workbook whatever else the call
  // holds.
  return !get_bool_param(params, "clear").value_or(false) && lacks_base64(params);
}

CommandResult page_layout_background(Engine& engine, const Json& params) {
  const Json* clear = find_param(params, "clear");
  // Only a boolean true clears; any other value of the key falls through to the insertion.
  if (clear != nullptr && clear->is_boolean() && clear->get<bool>()) {
    if (!engine.has_workbook()) return core::Err{EngineError::no_workbook()};
    return run_edit_transaction(engine, params, [](const Json&, EditTransaction& tx) -> CommandResult {
      auto sheet = sheet_mut_or_error(tx.workbook, tx.workbook.active_sheet);
      if (!sheet.ok()) return core::Err{sheet.error()};
      auto& images = (*sheet)->images;
      // Runs from the back because erasing shifts only the later pictures, which have been looked
      // at already. With marked pictures at 1 and 2 of four, 2 goes first and 1 keeps its index.
      // An empty list ends the loop at once.
      for (std::size_t i = images.size(); i-- > 0;) {
        const auto& kept = images;
        if (kept[i].alt == SHEET_BACKGROUND_ALT) images.erase(std::next(kept.begin(), static_cast<std::ptrdiff_t>(i)));
      }
      return Json(nullptr);
    });
  }
  Json request = theme_part_params(params);
  // Set after the caller's parameters are copied, so an alt or place in the call cannot replace
  // the mark that clearing looks for.
  request["alt"] = SHEET_BACKGROUND_ALT;
  request["at"] = "A1";
  return run_command(engine, "insert.picture", std::move(request));
}

}  // namespace quorvel::engine::view
