#pragma once
// ui.json and prefs.json: read once at start-up, written once at exit, both in the profile
// directory. A file is taken whole or not at all: a byte-order mark, trailing text, a repeated key,
// a value of the wrong kind (null included) or an over-long array form refuses it, silently.
// Members outside the table are skipped without being built, whatever their depth.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "engine/open_workbook.hpp"
#include "ui/ui_state.hpp"

namespace quorvel::ui {

// An accepted ui.json, with the language its "language" member names when the file is an object
// and the member a recognised text (what start-up takes over the system language).
struct UiStateFile {
  UiState state;
  std::optional<Language> saved_language;
};

std::optional<UiStateFile> read_ui_state_file(std::string_view bytes);
std::optional<UiState> read_ui_state(std::string_view bytes);
std::optional<engine::Prefs> read_prefs(std::string_view bytes);

// A number rounded (halves away from zero) and limited to 75..200; anything else 100.
std::uint16_t read_interface_scale(const nlohmann::json& value);
// A locale text's language; anything else English.
Language read_language_value(const nlohmann::json& value);

// The file forms: "{", one member a line indented by two, "}" with no line break after it.
std::string write_ui_state(const UiState& state);
std::string write_prefs(const engine::Prefs& prefs);

// The eleven members as a JSON object (ordered by key), the language as its code.
nlohmann::json ui_state_to_json(const UiState& state);

// The start-up step. With `no_prefs` (QUORVEL_NO_PREFS present) nothing changes. Otherwise the
// language becomes `system` and systemTheme goes on; then an acceptable ui.json replaces the state
// (its language: the saved one, else `system`) and an acceptable prefs.json replaces the options.
void load_preference_files(const std::optional<std::filesystem::path>& profile, bool no_prefs, Language system,
                           UiState& ui, engine::Prefs& prefs);
// The same from the environment: QUORVEL_NO_PREFS, profile_dir() and system_language().
void load_preference_files(UiState& ui, engine::Prefs& prefs);

// The exit step: the profile directory is made (0700) and both files are written, each through a
// temporary file that is flushed and renamed over the old one. Failures are ignored; the second
// file is written even when the first failed.
void save_preference_files(const std::optional<std::filesystem::path>& profile, bool no_prefs,
                           const UiState& ui, const engine::Prefs& prefs);
void save_preference_files(const UiState& ui, const engine::Prefs& prefs);

// The bytes of a regular file, opened without blocking (a FIFO or device is refused); none when it
// cannot be read.
std::optional<std::string> read_profile_file(const std::filesystem::path& path);
// Writes the file through "{name}.{pid}.{n}.tmp" beside it (0600), fsync and rename; false on failure.
bool write_profile_file(const std::filesystem::path& path, std::string_view text);

namespace detail {
// Test seam: called after the temporary file is flushed, before the rename; returning false stops
// the write there, as a killed process would.
extern bool (*before_profile_rename)(const std::filesystem::path& temporary);
}  // namespace detail

}  // namespace quorvel::ui
