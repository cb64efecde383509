/*
 * Reads and writes the two settings files, and carries them between the profile directory and the
 * in-memory records at start-up and exit. Reading is driven by a table per file: the JSON parser
 * sends events to SettingsReader, which finds the row for each value, checks its kind and lets the
 * row's setter store it. Writing builds the text with FileWriter from hand-listed members, which
 * must stay in step with the tables. The load and save functions join these halves to the file
 * access and decide which language wins.
 */
#include "ui/prefs_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/file_policy.hpp"
#include "model/json_writer.hpp"

namespace quorvel::ui {

namespace detail {
// Null by default, and then write_profile_file goes from the flush straight to the rename.
bool (*before_profile_rename)(const std::filesystem::path& temporary) = nullptr;
}  // namespace detail

namespace {

using nlohmann::json;

// What a member of a file's table holds.
enum class Kind : std::uint8_t { Bool, Text, TextList, FontSize, Count, Scale, Language };

// One row of a file's table: its key, kind and where the value goes in the record.
template <class Record>
struct Field {
  std::string_view key;
  // Checked by SettingsReader::accepts before the setter runs, so a setter may call get<T>()
  // without a test of its own.
  Kind kind;
  std::function<void(Record&, const json&)> set;  // given the value read, of the kind's JSON form
};

template <class Record>
using Table = std::vector<Field<Record>>;

// The order of the rows is part of the format: in the array form the first value is "dark", the
// second "systemTheme" and so on. Moving or inserting a row changes what such a file means; a new
// row belongs at the end.
const Table<UiState>& ui_table() {
  static const Table<UiState> table = {
      {"dark", Kind::Bool, [](UiState& s, const json& v) { s.dark = v.get<bool>(); }},
      {"systemTheme", Kind::Bool, [](UiState& s, const json& v) { s.system_theme = v.get<bool>(); }},
      {"ribbonTab", Kind::Text, [](UiState& s, const json& v) { s.ribbon_tab = v.get<std::string>(); }},
      {"ribbonCollapsed", Kind::Bool, [](UiState& s, const json& v) { s.ribbon_collapsed = v.get<bool>(); }},
      {"formulaBarExpanded", Kind::Bool, [](UiState& s, const json& v) { s.formula_bar_expanded = v.get<bool>(); }},
      {"statusBar", Kind::Bool, [](UiState& s, const json& v) { s.status_bar = v.get<bool>(); }},
      {"animations", Kind::Bool, [](UiState& s, const json& v) { s.animations = v.get<bool>(); }},
      {"autocomplete", Kind::Bool, [](UiState& s, const json& v) { s.autocomplete = v.get<bool>(); }},
      {"recent", Kind::TextList, [](UiState& s, const json& v) { s.recent = v.get<std::vector<std::string>>(); }},
      {"language", Kind::Language, [](UiState& s, const json& v) { s.language = read_language_value(v); }},
      {"interfaceScale", Kind::Scale, [](UiState& s, const json& v) { s.interface_scale = read_interface_scale(v); }},
  };
  return table;
}

// Row order matters here as in ui_table, since the array form is matched by position.
const Table<engine::Prefs>& prefs_table() {
  using engine::Prefs;
  static const Table<Prefs> table = {
      {"enterDirection", Kind::Text, [](Prefs& p, const json& v) { p.enter_direction = v.get<std::string>(); }},
      {"autocomplete", Kind::Bool, [](Prefs& p, const json& v) { p.autocomplete = v.get<bool>(); }},
      {"userName", Kind::Text, [](Prefs& p, const json& v) { p.user_name = v.get<std::string>(); }},
      {"defaultFont", Kind::Text, [](Prefs& p, const json& v) { p.default_font = v.get<std::string>(); }},
      {"defaultFontSize", Kind::FontSize, [](Prefs& p, const json& v) { p.default_font_size = v.get<float>(); }},
      {"sheetsInNewWorkbook", Kind::Count,
       [](Prefs& p, const json& v) { p.sheets_in_new_workbook = v.get<std::uint64_t>(); }},
      {"r1c1", Kind::Bool, [](Prefs& p, const json& v) { p.r1c1 = v.get<bool>(); }},
      {"userDictionary", Kind::TextList,
       [](Prefs& p, const json& v) { p.user_dictionary = v.get<std::vector<std::string>>(); }},
      {"formulaBar", Kind::Bool, [](Prefs& p, const json& v) { p.formula_bar = v.get<bool>(); }},
  };
  return table;
}

// Reads a settings file in one pass over the parser's events, building only the values of the
// table's members: every other value is counted past, so no depth of nesting costs memory beyond
// the parser's own bit per level.
template <class Record>
class SettingsReader {
 public:
  using string_t = json::string_t;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using binary_t = json::binary_t;

  // Keeps references to both arguments, so they must outlive the reader. Values go into the record
  // as they arrive, which means a file refused halfway leaves it partly filled.
  SettingsReader(const Table<Record>& table, Record& record)
      : table_(table), record_(record), seen_(table.size(), false) {}

  bool object_form() const { return form_ == Form::Object; }
  // The text of the "language" member, when the file is an object and the member a text.
  const std::optional<std::string>& language_text() const { return language_text_; }

  bool null() { return scalar(json(nullptr)); }
  bool boolean(bool v) { return scalar(json(v)); }
  bool number_integer(number_integer_t v) { return scalar(json(v)); }
  bool number_unsigned(number_unsigned_t v) { return scalar(json(v)); }
  bool number_float(number_float_t v, const string_t&) { return scalar(json(v)); }
  bool string(string_t& v) {
    // Texts inside a skipped value are dropped before any json value is made of them.
    if (skip_ > 0) return true;
    if (in_list_) {
      list_.push_back(std::move(v));
      return true;
    }
    return scalar(json(std::move(v)));
  }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) {
    // Every object or array opened inside a skipped value adds a level and its end takes one away.
    // For an unknown member {"a": [1]}, skip_ goes 1, 2, 1, 0, and at 0 the next key counts again.
    if (skip_ > 0) return ++skip_, true;
    if (form_ == Form::None) {
      form_ = Form::Object;
      return true;
    }
    return container();
  }
  bool end_object() {
    if (skip_ > 0) return --skip_, true;
    return true;  // the file's own object
  }
  bool key(string_t& k) {
    // Keys inside a skipped value are not compared, so a nested "dark" neither sets the member nor
    // counts as a repeat.
    if (skip_ > 0) return true;
    // Stays null for a key outside the table, which tells scalar and container_selected to drop
    // the value.
    current_ = nullptr;
    for (std::size_t i = 0; i < table_.size(); ++i) {
      if (table_[i].key == k) {
        if (seen_[i]) return false;  // a key given twice refuses the file
        seen_[i] = true;
        current_ = &table_[i];
      }
    }
    return true;
  }
  bool start_array(std::size_t) {
    if (skip_ > 0) return ++skip_, true;
    if (form_ == Form::None) {
      form_ = Form::Array;
      return true;
    }
    if (in_list_) return false;  // a list of texts holds texts only
    // Has to come before the kind is looked at: in the array form this call is what sets current_,
    // while in the object form key() has done so already.
    if (!select_element()) return false;
    if (current_ != nullptr && current_->kind == Kind::TextList) {
      in_list_ = true;
      list_.clear();
      return true;
    }
    // Not container(), which would select a second time and so use up two rows for one value.
    return container_selected();
  }
  bool end_array() {
    if (skip_ > 0) return --skip_, true;
    if (in_list_) {
      in_list_ = false;
      // The list reaches its setter as one JSON array once it is complete; accepts is not needed,
      // because string() was the only event that could add to it.
      current_->set(record_, json(std::move(list_)));
      list_ = {};
      current_ = nullptr;
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Form : std::uint8_t { None, Object, Array };

  // In the array form every value at the top is the next member of the table.
  bool select_element() {
    // In the object form key() has chosen the row.
    if (form_ != Form::Array) return true;
    if (next_element_ >= table_.size()) return false;  // longer than the table
    current_ = &table_[next_element_++];
    return true;
  }

  bool container() {
    if (in_list_) return false;
    if (!select_element()) return false;
    return container_selected();
  }

  // An object or array as a member's value: skipped for unknown members and for the two members
  // that take any value (which then read it as their default); a refusal for every other member.
  bool container_selected() {
    if (current_ != nullptr && current_->kind != Kind::Scale && current_->kind != Kind::Language) return false;
    // An empty array is neither a number nor a text, so the two setters store their fallbacks, 100
    // and English.
    if (current_ != nullptr) current_->set(record_, json::array());
    current_ = nullptr;
    // Counts the container whose start event is being handled; its own end event brings this back
    // to 0.
    skip_ = 1;
    return true;
  }

  bool scalar(json v) {
    if (skip_ > 0) return true;
    if (form_ == Form::None) return false;  // the file is one bare value
    if (in_list_) return false;
    if (!select_element()) return false;
    const Field<Record>* field = current_;
    // A row is used for one value only; the next key or array element selects again.
    current_ = nullptr;
    if (field == nullptr) return true;  // a member outside the table
    if (!accepts(field->kind, v)) return false;
    // Kept beside the record because the setter turns an unrecognised text into English, which
    // hides whether the file named a language. The array form never gets here, so start-up then
    // uses the system language.
    if (field->kind == Kind::Language && form_ == Form::Object && v.is_string()) {
      language_text_ = v.get<std::string>();
    }
    field->set(record_, v);
    return true;
  }

  // Takes the value by reference because two kinds rewrite it into the form their setter reads.
  static bool accepts(Kind kind, json& v) {
    switch (kind) {
      case Kind::Bool:
        return v.is_boolean();
      case Kind::Text:
        return v.is_string();
      case Kind::TextList:
        return false;  // only an array gets here through start_array
      case Kind::FontSize: {
        if (!v.is_number()) return false;
        // Rounded to single precision; a size that overflows it is refused (it would be written
        // back as a text no JSON reader takes).
        const float size = static_cast<float>(v.get<double>());
        // 1e39, for instance, is a valid double but becomes infinity as a float.
        if (!std::isfinite(size)) return false;
        v = size;
        return true;
      }
      // A whole number too large for 64 bits arrives from the parser as a floating-point value and
      // is refused as well.
      case Kind::Count:
        // Digits only: a fraction, an exponent or a minus sign refuses the file ("-0" is zero).
        if (v.is_number_unsigned()) return true;
        // The parser reports "-0" as a signed integer, so it misses the unsigned test above.
        if (v.is_number_integer() && v.get<std::int64_t>() == 0) {
          v = std::uint64_t{0};
          return true;
        }
        return false;
      case Kind::Scale:
      case Kind::Language:
        return true;
    }
    return false;
  }

  const Table<Record>& table_;
  Record& record_;
  std::vector<bool> seen_;
  Form form_ = Form::None;
  // The row waiting for its value, or null when there is none or the key is unknown.
  const Field<Record>* current_ = nullptr;
  std::size_t next_element_ = 0;
  std::size_t skip_ = 0;  // levels of a skipped value still open
  bool in_list_ = false;
  std::vector<std::string> list_;
  std::optional<std::string> language_text_;
};

// Returns false at the first event the reader refuses. The record may then hold some of the file's
// values, so callers pass a local one and throw it away on failure; that is how a file is taken
// whole or not at all.
template <class Record>
bool read_settings(std::string_view bytes, const Table<Record>& table, Record& record,
                   std::optional<std::string>* language_text = nullptr) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return false;  // the parser would skip a byte-order mark
  SettingsReader<Record> reader(table, record);
  // The last argument makes anything but white space after the JSON value an error. A handler that
  // returns false also ends the parse with false.
  const bool ok = json::sax_parse(bytes.begin(), bytes.end(), &reader, json::input_format_t::json, true);
  if (!ok) return false;
  if (language_text != nullptr) *language_text = reader.language_text();
  return true;
}

// Writes the members of a record in table order, in the files' layout.
class FileWriter {
 public:
  // Separators are written in front of each member but the first, so no comma is left over when
  // finish() closes the object.
  FileWriter() { out_ = "{\n"; }
  // The value goes in without quotes or escapes and must already be JSON, such as a number or
  // "true".
  void member(std::string_view key, std::string_view raw_value) {
    begin(key);
    out_ += raw_value;
  }
  void text(std::string_view key, std::string_view value) {
    begin(key);
    model::append_json_string(out_, value);
  }
  void flag(std::string_view key, bool value) { member(key, value ? "true" : "false"); }
  void list(std::string_view key, const std::vector<std::string>& values) {
    begin(key);
    if (values.empty()) {
      out_ += "[]";
      return;
    }
    out_ += "[\n";
    for (std::size_t i = 0; i < values.size(); ++i) {
      out_ += "    ";
      model::append_json_string(out_, values[i]);
      out_ += i + 1 < values.size() ? ",\n" : "\n";
    }
    out_ += "  ]";
  }
  // Moves the text out, so a writer serves for one file.
  std::string finish() {
    out_ += "\n}";
    return std::move(out_);
  }

 private:
  void begin(std::string_view key) {
    if (!first_) out_ += ",\n";
    first_ = false;
    out_ += "  ";
    model::append_json_string(out_, key);
    out_ += ": ";
  }
  std::string out_;
  bool first_ = true;
};

// The shortest decimal that reads back as the same float, a whole value as "11.0"; a size that is
// not finite is written as the default, so the file stays JSON.
std::string float_text(float value) {
  if (!std::isfinite(value)) value = engine::default_prefs().default_font_size;
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  // 11 prints as "11" and becomes "11.0"; 1e+20 has an exponent already and stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Only the presence of the variable counts: an empty value or "0" switches the files off too.
bool no_prefs_set() { return std::getenv("QUORVEL_NO_PREFS") != nullptr; }

std::optional<std::filesystem::path> profile_from_environment() {
  const auto dir = engine::profile_dir();
  if (!dir) return std::nullopt;
  return std::filesystem::path(*dir);
}

// Makes missing parents first, each with mode 0700. The recursion ends at an existing directory,
// at a relative name without a parent, or at the root, whose parent is itself.
bool make_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  if (folder.has_parent_path() && folder.parent_path() != folder && !make_folders(folder.parent_path())) {
    return false;
  }
  // EEXIST counts as success because another process may have made the folder since the test
  // above.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

std::optional<UiStateFile> read_ui_state_file(std::string_view bytes) {
  UiStateFile file;
  std::optional<std::string> language_text;
  if (!read_settings(bytes, ui_table(), file.state, &language_text)) return std::nullopt;
  // An unrecognised text leaves saved_language empty although state.language is English by now;
  // load_preference_files relies on that difference.
  if (language_text) file.saved_language = language_from_locale(*language_text);
  return file;
}

std::optional<UiState> read_ui_state(std::string_view bytes) {
  auto file = read_ui_state_file(bytes);
  if (!file) return std::nullopt;
  return std::move(file->state);
}

std::optional<engine::Prefs> read_prefs(std::string_view bytes) {
  // Members absent from the file therefore get the defaults, not the options in force before.
  engine::Prefs prefs = engine::default_prefs();
  if (!read_settings(bytes, prefs_table(), prefs)) return std::nullopt;
  return prefs;
}

std::uint16_t read_interface_scale(const json& value) {
  if (!value.is_number()) return 100;
  const double rounded = std::round(value.get<double>());  // halves away from zero
  // Written as a negation so that NaN, which fails every comparison, ends at 75 too. Both limits
  // are applied before the cast: 74.5 gives 75, 149.5 gives 150 and 250 gives 200.
  if (!(rounded >= 75)) return 75;
  if (rounded > 200) return 200;
  return static_cast<std::uint16_t>(rounded);
}

Language read_language_value(const json& value) {
  if (!value.is_string()) return Language::English;
  return language_from_locale(value.get_ref<const std::string&>()).value_or(Language::English);
}

// The keys repeat those of ui_table. A key spelt differently here would be skipped as unknown on
// the next read, and the setting would be lost without a message.
std::string write_ui_state(const UiState& s) {
  FileWriter w;
  w.flag("dark", s.dark);
  w.flag("systemTheme", s.system_theme);
  w.text("ribbonTab", s.ribbon_tab);
  w.flag("ribbonCollapsed", s.ribbon_collapsed);
  w.flag("formulaBarExpanded", s.formula_bar_expanded);
  w.flag("statusBar", s.status_bar);
  w.flag("animations", s.animations);
  w.flag("autocomplete", s.autocomplete);
  w.list("recent", s.recent);
  w.text("language", language_code(s.language));
  w.member("interfaceScale", std::to_string(s.interface_scale));
  return w.finish();
}

// Keys and order follow prefs_table, under the same rule as write_ui_state.
std::string write_prefs(const engine::Prefs& p) {
  FileWriter w;
  w.text("enterDirection", p.enter_direction);
  w.flag("autocomplete", p.autocomplete);
  w.text("userName", p.user_name);
  w.text("defaultFont", p.default_font);
  w.member("defaultFontSize", float_text(p.default_font_size));
  w.member("sheetsInNewWorkbook", std::to_string(p.sheets_in_new_workbook));
  w.flag("r1c1", p.r1c1);
  w.list("userDictionary", p.user_dictionary);
  w.flag("formulaBar", p.formula_bar);
  return w.finish();
}

json ui_state_to_json(const UiState& s) {
  json out = json::object();
  out["dark"] = s.dark;
  out["systemTheme"] = s.system_theme;
  out["ribbonTab"] = s.ribbon_tab;
  out["ribbonCollapsed"] = s.ribbon_collapsed;
  out["formulaBarExpanded"] = s.formula_bar_expanded;
  out["statusBar"] = s.status_bar;
  out["animations"] = s.animations;
  out["autocomplete"] = s.autocomplete;
  out["recent"] = s.recent;
  out["language"] = language_code_value(s.language);
  out["interfaceScale"] = s.interface_scale;
  return out;
}

std::optional<std::string> read_profile_file(const std::filesystem::path& path) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang start-up before the type
  // could be checked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> bytes;
  // The check is made on the open descriptor, so the file tested is the file read.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string content;
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      if (n == 0) {
        // Only end of file hands the content over. A read error leaves the result empty, so a
        // truncated text is never parsed as settings.
        bytes = std::move(content);
        break;
      }
      content.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return bytes;
}

bool write_profile_file(const std::filesystem::path& path, std::string_view text) {
  // Shared by all threads, while the process id keeps processes apart; process 4321 may use
  // "ui.json.4321.0.tmp".
  static std::atomic<unsigned> sequence{0};
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path temporary = path;
    temporary += "." + std::to_string(::getpid()) + "." + std::to_string(sequence++) + ".tmp";
    // O_EXCL refuses a name that exists, so a leftover temporary file is never written into; the
    // loop then tries the next number, sixteen times at most.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < text.size()) {
      // A write may take fewer bytes than offered; the loop goes on from where it stopped.
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (ok && ::fsync(fd) != 0) ok = false;
    // Closed on failure as well, to release the descriptor; an error here can report a write that
    // failed late.
    if (::close(fd) != 0) ok = false;
    if (ok && detail::before_profile_rename != nullptr && !detail::before_profile_rename(temporary)) {
      return false;  // stopped as if killed: the temporary file stays, the old file too
    }
    // Both names are in the same folder, so the rename replaces the old file in one step and a
    // reader sees either the old text or the new one.
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
      ::unlink(temporary.c_str());
      return false;
    }
    // The rename itself is made durable with the folder.
    const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a folder that cannot be opened or flushed does not make
    // the call fail.
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }
  return false;
}

void load_preference_files(const std::optional<std::filesystem::path>& profile, bool no_prefs, Language system,
                           UiState& ui, engine::Prefs& prefs) {
  if (no_prefs) return;
  ui.language = system;
  ui.system_theme = true;
  if (!profile) return;
  if (const auto bytes = read_profile_file(*profile / "ui.json")) {
    if (auto file = read_ui_state_file(*bytes)) {
      // Replaces the whole state, including the system_theme set above: a file without that member
      // gets the value UiState starts with.
      ui = std::move(file->state);
      // Overrides the English that stands in for a missing or unrecognised language.
      ui.language = file->saved_language.value_or(system);
    }
  }
  // Read whether or not ui.json was accepted.
  if (const auto bytes = read_profile_file(*profile / "prefs.json")) {
    if (auto read = read_prefs(*bytes)) prefs = std::move(*read);
  }
}

void load_preference_files(UiState& ui, engine::Prefs& prefs) {
  load_preference_files(profile_from_environment(), no_prefs_set(), system_language(), ui, prefs);
}

void save_preference_files(const std::optional<std::filesystem::path>& profile, bool no_prefs,
                           const UiState& ui, const engine::Prefs& prefs) {
  if (no_prefs || !profile) return;
  // The result is not needed: without the folder both writes fail on their own.
  make_folders(*profile);
  write_profile_file(*profile / "ui.json", write_ui_state(ui));
  write_profile_file(*profile / "prefs.json", write_prefs(prefs));
}

void save_preference_files(const UiState& ui, const engine::Prefs& prefs) {
  save_preference_files(profile_from_environment(), no_prefs_set(), ui, prefs);
}

}  // namespace quorvel::ui
