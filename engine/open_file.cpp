/*
 * Takes a file's name and bytes to a loaded workbook, or to an error text for the user. Both entry
 * points first offer the bytes to the JSON reader, which answers with nothing when the content is
 * not its own, and only then call the general reader with options drawn from the name. The full
 * load hands that reader its size and package checks as a callback, then applies the macro
 * refusal, the row fitting and the password notice in that order. A JSON workbook returns early:
 * its macro refusal is part of the JSON path and its rows are not fitted.
 */
#include "engine/open_file.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/base64.hpp"
#include "core/processors.hpp"
#include "core/run_tasks.hpp"
#include "core/text.hpp"
#include "engine/file_policy.hpp"
#include "engine/package_safety.hpp"
#include "engine/transaction.hpp"
#include "model/cell_store.hpp"
#include "model/workbook_json.hpp"
#include "xlsx/read_file.hpp"

namespace quorvel::engine {

namespace {

constexpr std::string_view MACROS = "Macro-containing workbooks are disabled in Quorvel Dozev";
// The limit is spelled out in this text while the tests use LOCAL_INPUT_LIMIT, so a change to that
// constant needs a change here too.
constexpr std::string_view TOO_LARGE = "Input exceeds the 128 MiB local limit";

std::string quoted_name_message(std::string_view before, std::string_view name, std::string_view after) {
  std::string text(before);
  text.append(name);
  text.append(after);
  return text;
}

xlsx::NamedFormat named_format(std::string_view name) {
  switch (extension_kind(name)) {
    case ExtensionKind::Xlsx:
      return xlsx::NamedFormat::Xlsx;
    case ExtensionKind::Ods:
      return xlsx::NamedFormat::Ods;
    case ExtensionKind::Xlsb:
      return xlsx::NamedFormat::Xlsb;
    case ExtensionKind::Json:
      return xlsx::NamedFormat::Json;
    case ExtensionKind::Tsv:
      return xlsx::NamedFormat::Tsv;
    // These kinds leave the switch and become Other: "a.csv" gives Other, while "a.tsv" gives Tsv.
    case ExtensionKind::Xls:
    case ExtensionKind::Csv:
    case ExtensionKind::Html:
    case ExtensionKind::None:
      break;
  }
  return xlsx::NamedFormat::Other;
}

// Only a Refused error shows the reader's own text as it stands; the other kinds get a message
// composed in this file.
std::string read_error_text(std::string_view name, const xlsx::ReadFileError& error) {
  switch (error.kind) {
    case xlsx::ReadFileError::PasswordNeeded:
      return quoted_name_message("'", name, "' is password-protected. Enter its password to open it.");
    case xlsx::ReadFileError::Decryption:
      return wrong_password_message(name, error.decryption);
    case xlsx::ReadFileError::Refused:
      break;
  }
  return error.text;
}

// What the reader made, with a text import's sheet named after the file.
LoadedWorkbook loaded_from(xlsx::WorkbookFile&& file, std::string_view name) {
  LoadedWorkbook out{std::move(file.workbook), std::move(file.warnings), file.kind, ExtensionKind::None, {}};
  // The form follows the reader that ran, not the name, so a workbook from a reader other than
  // these two keeps None.
  if (file.reader == xlsx::FileReader::Xlsx) out.form = ExtensionKind::Xlsx;
  if (file.reader == xlsx::FileReader::Csv) {
    name_imported_sheet(out.workbook, name);
    // One reader serves both text forms, so the name decides between them: "a.txt" gives Tsv and
    // "a.dat" gives Csv.
    out.form = extension_kind(name) == ExtensionKind::Tsv ? ExtensionKind::Tsv : ExtensionKind::Csv;
    out.text_encoding = std::move(file.text_encoding);
  }
  return out;
}

}  // namespace

std::optional<std::string> file_name_of(std::string_view path) {
  // Only '/' separates components, so "dir/" ends in an empty name and gives nothing.
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return std::string(name);
}

std::optional<std::string> file_stem_of(std::string_view path) {
  std::optional<std::string> name = file_name_of(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->find_last_of('.');
  // The last dot counts: "a.tar.gz" gives "a.tar", while a name whose only dot comes first is
  // returned whole.
  if (dot == std::string::npos || dot == 0) return name;
  return name->substr(0, dot);
}

ExtensionKind extension_kind(std::string_view path) {
  const std::optional<std::string> name = file_name_of(path);
  if (!name) return ExtensionKind::None;
  const std::size_t dot = name->find_last_of('.');
  // As in file_stem_of, a leading dot starts no extension, so ".xlsx" has the kind None.
  if (dot == std::string::npos || dot == 0) return ExtensionKind::None;
  const std::string_view raw = std::string_view(*name).substr(dot + 1);
  if (!core::is_valid_utf8(raw)) return ExtensionKind::None;
  const std::string ext = core::ascii_lower(raw);
  struct Entry {
    std::string_view ext;
    ExtensionKind kind;
  };
  // Macro-enabled and template extensions share the kind of their plain format, because
  // refuse_macros looks at the workbook's content and not at its name. The array size must match
  // the entries: a larger one would leave an entry with an empty extension, which a name ending in
  // a dot could match.
  static constexpr std::array<Entry, 16> table{{
      {"xlsx", ExtensionKind::Xlsx},
      {"xlsm", ExtensionKind::Xlsx},
      {"xltx", ExtensionKind::Xlsx},
      {"xltm", ExtensionKind::Xlsx},
      {"xls", ExtensionKind::Xls},
      {"xlt", ExtensionKind::Xls},
      {"xlsb", ExtensionKind::Xlsb},
      {"ods", ExtensionKind::Ods},
      {"csv", ExtensionKind::Csv},
      {"tsv", ExtensionKind::Tsv},
      {"tab", ExtensionKind::Tsv},
      {"txt", ExtensionKind::Tsv},
      {"json", ExtensionKind::Json},
      {"scjson", ExtensionKind::Json},
      {"htm", ExtensionKind::Html},
      {"html", ExtensionKind::Html},
  }};
  for (const Entry& e : table) {
    if (e.ext == ext) return e.kind;
  }
  return ExtensionKind::None;
}

std::optional<std::string> decode_base64_payload(std::string_view text) {
  if (text.starts_with("data:")) {
    // The first comma ends the header; without one the text goes to the decoder unchanged.
    if (const std::size_t comma = text.find(','); comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  return core::base64_decode(text);
}

std::string wrong_password_message(std::string_view name, const xlsx::EncryptionError& error) {
  switch (error.kind) {
    case xlsx::EncryptionError::WrongPassword:
      return "The password is incorrect. Check that Caps Lock is off and try again.";
    case xlsx::EncryptionError::Unsupported:
      return quoted_name_message(
          "'", name,
          "' uses " + error.text +
              " encryption, which Quorvel can't open yet. Remove the password in Excel and try again.");
    // Damaged leaves the switch for the last message, which gives error.text as the cause, whereas
    // Unsupported uses it as the name of the encryption.
    case xlsx::EncryptionError::Damaged:
      break;
  }
  return quoted_name_message("We can't open '", name, "': the encrypted file is damaged (" + error.text + ").");
}

std::optional<std::string> open_warning_text(const std::vector<std::string>& warnings) {
  constexpr std::size_t shown_at_most = 5;
  std::string text;
  std::size_t shown = 0;
  std::size_t more = 0;
  for (const std::string& w : warnings) {
    // The notice counts neither as shown nor as more: with it and seven other warnings, five are
    // shown and the closing line counts 2.
    if (w == PASSWORD_NOTICE) continue;
    if (shown == shown_at_most) {
      ++more;
      continue;
    }
    if (shown > 0) text += "\n\n";
    text += w;
    ++shown;
  }
  // The count of further warnings rises only after five are shown, so zero shown means that
  // nothing but the notice was there.
  if (shown == 0) return std::nullopt;
  if (more > 0) text += "\n\n" + std::to_string(more) + " additional import warnings.";
  return text;
}

std::optional<std::string> refuse_macros(const model::Workbook& workbook) {
  if (workbook.vba_project) return std::string(MACROS);
  return std::nullopt;
}

void name_imported_sheet(model::Workbook& workbook, std::string_view name) {
  std::optional<std::string> stem = file_stem_of(name);
  // The walk below trusts the lead byte for the length of a character, so a stem that is not valid
  // UTF-8 has to be replaced before it starts.
  if (!stem || !core::is_valid_utf8(*stem)) stem = "Sheet1";
  std::string copied;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < stem->size() && characters < 31;) {
    const unsigned char lead = static_cast<unsigned char>((*stem)[i]);
    // The lead byte gives the length of the sequence, for instance two bytes for 0xC3. Whole
    // characters are copied, so the limit of 31 counts characters, not bytes, and does not cut one
    // in half.
    const std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view ch = std::string_view(*stem).substr(i, len);
    i += len;
    // A dropped character does not use up the limit: "a/b" becomes "ab" and counts as two.
    if (ch.size() == 1 && std::string_view("*/:?[\\]").find(ch[0]) != std::string_view::npos) continue;
    copied.append(ch);
    ++characters;
  }
  // Trimming comes after the cut to 31, and the places it frees are not filled again. When nothing
  // but apostrophes is left, the sheet keeps the name it has.
  const std::size_t first = copied.find_first_not_of('\'');
  if (first == std::string::npos) return;
  copied = copied.substr(first, copied.find_last_not_of('\'') - first + 1);
  if (copied.empty() || core::ascii_lower(copied) == "history" || workbook.sheets.empty()) return;
  if (model::Sheet* sheet = model::sheet_mut(workbook, 0)) sheet->name = std::move(copied);
}

namespace {

// Whether the rows of a workbook whose texts are all of one line keep the height they have: no style
// raises or wraps its cells and no row has a record of its own.
bool rows_fit_by_styles(const model::Workbook& workbook) {
  // The loop goes one past the last style, so that what style_by_id gives for an id outside the
  // table is tested as well.
  for (std::size_t id = 0; id <= workbook.styles->styles.size(); ++id) {
    if (style_needs_fitting(model::style_by_id(workbook.styles, static_cast<std::uint32_t>(id)))) return false;
  }
  // A row record may hold a stored height that fit_rows_after_load has to weigh against the fit,
  // so a single record on any sheet answers no.
  for (const auto& sheet : workbook.sheets) {
    if (!sheet->rows.empty()) return false;
  }
  return true;
}

}  // namespace

// Handles each sheet in two phases. The first only reads, and lists the rows that could change;
// the second fits those rows one after another on the calling thread, since fitting modifies the
// workbook.
void fit_rows_after_load(model::Workbook& workbook) {
  // Whether each style needs more height; the last slot for ids outside the table.
  std::vector<std::uint8_t> style_fits(workbook.styles->styles.size() + 1, 0);
  // Each style is judged once here, so the test of a cell's style is a plain lookup that several
  // threads can share.
  for (std::size_t id = 0; id < style_fits.size(); ++id) {
    style_fits[id] = style_needs_fitting(model::style_by_id(workbook.styles, static_cast<std::uint32_t>(id))) ? 1 : 0;
  }
  const auto needs_fitting = [&](const model::Cell& cell) {
    // Ids past the table are clamped to the extra slot: with 10 styles there are 11 slots, and id
    // 42 reads slot 10.
    return style_fits[std::min<std::size_t>(cell.style, style_fits.size() - 1)] != 0 || value_needs_fitting(cell.value);
  };
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    // Only rows with a cell that may need more height, or a record of their own, can change. The
    // bands are looked through in pieces, on several threads for sheets of many cells.
    const model::Sheet& read = *workbook.sheets[s];
    // The lines below take the first and last band, which an empty store does not have.
    if (read.cells.empty()) continue;
    constexpr std::uint32_t PIECE_BANDS = 64;
    // Pieces are counted from the first band in use: bands 130 to 300 fall in pieces 2 to 4, so
    // found gets three lists.
    const std::uint32_t first_piece = read.cells.bands().front().first / PIECE_BANDS;
    const std::uint32_t last_piece = read.cells.bands().back().first / PIECE_BANDS;
    std::vector<std::vector<std::uint32_t>> found(last_piece - first_piece + 1);
    // One thread serves up to 199,999 cells, and 350,000 cells ask for three, capped by the usable
    // processors.
    const unsigned threads =
        static_cast<unsigned>(std::clamp<std::uint64_t>(read.cells.len() / 100'000, 1, core::usable_processors()));
    core::run_tasks(threads, found.size(), [&](unsigned, std::size_t piece) {
      // A task appends only to its own list in found, so the threads need no lock. The 64-bit type
      // keeps the end of the piece from wrapping round.
      const std::uint64_t first = std::uint64_t(first_piece + piece) * PIECE_BANDS;
      const model::BandMap& bands = read.cells.bands();
      for (auto it = bands.lower_bound(static_cast<std::uint32_t>(first));
           it != bands.end() && it->first < first + PIECE_BANDS; ++it) {
        for (std::uint32_t r = 0; r < model::BAND_ROWS; ++r) {
          const model::RowCells& cells = it->second->rows[r];
          if (cells.empty()) continue;
          const std::uint32_t row = it->first * model::BAND_ROWS + r;
          // A row with a record is listed whatever its cells hold; otherwise the scan stops at the
          // first cell that needs fitting.
          bool listed = read.rows.lookup(row) != nullptr;
          for (auto cell = cells.begin(); !listed && cell != cells.end(); ++cell) listed = needs_fitting(cell->second);
          if (listed) found[piece].push_back(row);
        }
      }
    });
    std::vector<std::uint32_t> rows;
    // Joining the lists in piece order gives ascending rows, whichever thread finished first.
    for (const std::vector<std::uint32_t>& piece : found) rows.insert(rows.end(), piece.begin(), piece.end());
    for (const std::uint32_t row : rows) {
      const model::LineInfo* before = workbook.sheets[s]->rows.lookup(row);
      // With no stored height there is nothing to put back, so the fitted result stands.
      if (before == nullptr || !before->size) {
        fit_row_height(workbook, s, row);
        continue;
      }
      // The height is copied out first because the fit may change the row's record, after which
      // `before` must not be read.
      const float stored = *before->size;
      fit_row_height(workbook, s, row);
      const model::LineInfo* after = workbook.sheets[s]->rows.lookup(row);
      // With a fit of 15, a stored 20 is put back, while a stored 15.4 gives way to the fit. A fit
      // that leaves no height also brings the stored one back.
      if (after == nullptr || !after->size || stored > *after->size + 0.5f) {
        if (model::Sheet* sheet = model::sheet_mut(workbook, s)) {
          // Starting from the record as the fit left it changes the size alone and keeps its other
          // fields.
          model::LineInfo line = after != nullptr ? *after : model::LineInfo{};
          line.size = stored;
          sheet->rows.insert_or_assign(row, line);
        }
      }
    }
  }
}

namespace {

// Whether text begins, after a UTF-8 mark and white space, with the "{" of a JSON object.
bool open_file_begins_object(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  // Empty text, or text of white space alone, begins no object.
  return first != std::string_view::npos && bytes[first] == '{';
}

// A .json file whose bytes are no package or compound file is read as the workbook's JSON text
// (none for any other file). So is a text of another name that is a whole workbook's JSON text
// (the form is known by its content, as a package is): a text that is not stays for the other
// readers. Its rows keep the heights the text gives.
std::optional<core::Result<LoadedWorkbook, std::string>> read_json_workbook(std::string_view name,
                                                                             std::string_view bytes) {
  const bool named = extension_kind(name) == ExtensionKind::Json;
  // This test of the first visible character spares other files the parse below.
  if (!named && !open_file_begins_object(bytes)) return std::nullopt;
  const xlsx::FileKind kind = xlsx::sniff_format(bytes);
  // Content recognised as some other format goes to the general reader, even under a .json name.
  if (kind != xlsx::FileKind::Text && kind != xlsx::FileKind::Unknown) return std::nullopt;
  // Content of unknown kind is tried as JSON only when the name asks for it.
  if (!named && kind != xlsx::FileKind::Text) return std::nullopt;
  // An editor may put a UTF-8 byte-order mark before the text; it is no part of the JSON.
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto read = model::read_workbook_json(text);
  // A failed parse is an error only under a JSON name; under another name it returns nothing, and
  // the caller goes on to the general reader.
  if (!read && !named) return std::nullopt;
  if (!read) return core::Result<LoadedWorkbook, std::string>(core::Err{std::move(read.error())});
  LoadedWorkbook loaded{std::move(*read), {}, kind, ExtensionKind::Json, {}};
  // The refusal belongs here because both callers return this result at once and reach no later
  // check.
  if (auto refusal = refuse_macros(loaded.workbook)) {
    return core::Result<LoadedWorkbook, std::string>(core::Err{std::move(*refusal)});
  }
  return core::Result<LoadedWorkbook, std::string>(std::move(loaded));
}

}  // namespace

core::Result<LoadedWorkbook, std::string> read_workbook_of_kind(std::string_view name, std::string_view bytes,
                                                                bool csv_as_text) {
  // A workbook or an error ends the read here; only an empty answer lets the general reader try.
  if (auto json = read_json_workbook(name, bytes)) return std::move(*json);
  xlsx::ReadFileOptions options;
  options.named = named_format(name);
  options.csv_as_text = csv_as_text;
  options.decrypt = false;
  auto read = xlsx::read_workbook_file(name, bytes, options);
  if (!read) return core::Err{read_error_text(name, read.error())};
  return loaded_from(std::move(*read), name);
}

core::Result<LoadedWorkbook, std::string> load_workbook_bytes(std::string_view name, std::string_view bytes,
                                                              std::optional<std::string_view> password,
                                                              bool csv_as_text, bool let_go_of_input) {
  // This comes before the JSON reader, which the check callback below does not cover. An input of
  // exactly the limit passes.
  if (bytes.size() > LOCAL_INPUT_LIMIT) return core::Err{std::string(TOO_LARGE)};
  if (auto json = read_json_workbook(name, bytes)) return std::move(*json);
  xlsx::ReadFileOptions options;
  options.named = named_format(name);
  options.csv_as_text = csv_as_text;
  options.password = password;  // lent to the decryption, which wipes every copy it makes
  options.let_go_of_input = let_go_of_input;
  // The file's bytes, and a decrypted package again, pass the size limit and the package check.
  options.check = [](xlsx::FileContent& content) -> std::optional<std::string> {
    if (content.bytes().size() > LOCAL_INPUT_LIMIT) return std::string(TOO_LARGE);
    // Each call of the check starts with the full budget, so a decrypted package is not charged
    // for the outer bytes.
    std::uint64_t budget = PACKAGE_TREE_BUDGET;
    return check_package(content.bytes(), content.archive(), 0, budget);
  };
  const auto read_start = std::chrono::steady_clock::now();
  auto read = xlsx::read_workbook_file(name, bytes, options);
  if (!read) return core::Err{read_error_text(name, read.error())};
  // Both flags are copied before loaded_from takes the file over by move.
  const bool decrypted = read->decrypted;
  const bool single_line_texts = read->single_line_texts;
  LoadedWorkbook loaded = loaded_from(std::move(*read), name);
  // Refusing before the fit spares a rejected workbook that work.
  if (auto refusal = refuse_macros(loaded.workbook)) return core::Err{std::move(*refusal)};
  const auto fit_start = std::chrono::steady_clock::now();
  // Fitting is skipped only when both conditions hold: the reader reports single-line texts, and
  // neither styles nor row records can alter a height.
  if (!single_line_texts || !rows_fit_by_styles(loaded.workbook)) fit_rows_after_load(loaded.workbook);
  // The variable only has to exist, even with an empty value. A JSON workbook has returned by now
  // and prints no times.
  if (std::getenv("QUORVEL_PROFILE") != nullptr) {
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::fprintf(stderr, "  read %.1f ms, rows fitted %.1f ms\n", ms(fit_start - read_start),
                 ms(std::chrono::steady_clock::now() - fit_start));
  }
  // open_warning_text finds this entry by comparing it with the same constant, so it must go in
  // unchanged.
  if (decrypted) loaded.warnings.insert(loaded.warnings.begin(), std::string(PASSWORD_NOTICE));
  return loaded;
}

}  // namespace quorvel::engine
