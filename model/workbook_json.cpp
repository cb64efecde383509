// The workbook document of the JSON text: its record of fourteen keys and the two whole-text entries.

#include "model/workbook_json.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "model/drawing.hpp"
#include "model/json_records.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

namespace {

// The row order is the contract with read_workbook_record_json: its switch takes the row's index,
// so adding or moving a name here means renumbering the cases there. The writer leaves out
// structure_password and csv_delimiter when they are unset, and both are marked Default.
constexpr FieldSpec WORKBOOK_FIELDS[] = {
    {"sheets"},
    {"names"},
    {"styles"},
    {"theme"},
    {"date_system"},
    {"calc"},
    {"active_sheet"},
    {"props"},
    {"protected_structure"},
    {"structure_password", FieldKind::Default},
    {"custom_lists"},
    {"cell_styles"},
    {"vba_project", FieldKind::Default},
    {"csv_delimiter", FieldKind::Default},
};

// Deeper than this the text could not be opened again (the reader's budget).
constexpr std::size_t MAX_WRITTEN_DEPTH = JsonReader::DEPTH_BUDGET - 1;

}  // namespace

// read_record hands the lambda the index of the matched row in WORKBOOK_FIELDS; the default branch
// serves row 13, csv_delimiter. A failure can leave wb partly filled, so the caller has to discard
// it, as read_workbook_json_raw does.
bool read_workbook_record_json(JsonReader& r, Workbook& wb) {
  return read_record(r, "Workbook", WORKBOOK_FIELDS, [&](std::size_t i) {
    switch (i) {
      case 0:
        return read_list(r, [&] {
          // The limit is tested before the next sheet is parsed, so sheet 10001 fails without
          // being built. Sheets are appended straight to wb.sheets, which therefore has to be
          // empty when the record starts.
          if (wb.sheets.size() == MAX_JSON_SHEETS) {
            return r.fail("invalid length " + std::to_string(MAX_JSON_SHEETS + 1) + ", expected at most " +
                          std::to_string(MAX_JSON_SHEETS) + " sheets");
          }
          Sheet sheet;
          if (!read_sheet_json(r, sheet)) return false;
          wb.sheets.push_back(share_sheet(std::move(sheet)));
          return true;
        });
      case 1: {
        // The list is collected in a local and moved in only once it has been read to its end, so
        // a failure halfway leaves wb.names as it was. The other list fields below work the same
        // way.
        std::vector<DefinedName> names;
        if (!read_list(r, [&] {
              names.emplace_back();
              return read_defined_name_json(r, names.back());
            })) {
          return false;
        }
        wb.names = std::move(names);
        return true;
      }
      case 2: {
        StyleTable table;
        if (!read_style_table_json(r, table)) return false;
        wb.styles = std::move(table);
        return true;
      }
      case 3: {
        Theme theme;
        if (!read_theme_json(r, theme)) return false;
        wb.theme = std::move(theme);
        return true;
      }
      case 4: return read_enum(r, variant_names<DateSystem>(), wb.date_system);
      case 5: return read_calc_settings_json(r, wb.calc);
      case 6: return r.read_usize(wb.active_sheet);
      case 7: return read_doc_props_json(r, wb.props);
      case 8: return r.read_bool(wb.protected_structure);
      case 9: return read_optional_password_hash_json(r, wb.structure_password);
      case 10: {
        // Both levels add an empty element first and then read into it: [["a","b"],["c"]] gives
        // two lists, of two items and one.
        std::vector<std::vector<std::string>> lists;
        if (!read_list(r, [&] {
              lists.emplace_back();
              return read_list(r, [&] {
                lists.back().emplace_back();
                return r.read_string(lists.back().back());
              });
            })) {
          return false;
        }
        wb.custom_lists = std::move(lists);
        return true;
      }
      case 11: {
        std::vector<std::pair<std::string, Style>> styles;
        if (!read_list(r, [&] {
              styles.emplace_back();
              // The reference stays valid because styles does not grow again until both halves of
              // this pair are read.
              auto& entry = styles.back();
              return read_pair(r, [&] { return r.read_string(entry.first); },
                               [&] { return read_style_json(r, entry.second); });
            })) {
          return false;
        }
        wb.cell_styles = std::move(styles);
        return true;
      }
      case 12: {
        if (r.take_null()) {
          wb.vba_project.reset();
          return true;
        }
        // A false take_null covers both another value and a reader that has failed, so the error
        // state is tested before reading on.
        if (r.failed()) return false;
        Bytes bytes;
        if (!read_base64_data_json(r, bytes)) return false;
        wb.vba_project = std::move(bytes);
        return true;
      }
      default: {
        if (r.take_null()) {
          wb.csv_delimiter.reset();
          return true;
        }
        if (r.failed()) return false;
        std::uint8_t d = 0;
        if (!r.read_u8(d)) return false;
        wb.csv_delimiter = d;
        return true;
      }
    }
  });
}

// Keys go out in the order of WORKBOOK_FIELDS. Nothing is checked here for size or depth;
// write_workbook_json does that on the finished text.
void write_workbook_record_json(JsonWriter& w, const Workbook& wb) {
  w.begin_object();
  w.key("sheets");
  w.begin_array();
  for (const auto& sheet : wb.sheets) write_sheet_json(w, *sheet);
  w.end_array();
  w.key("names");
  w.begin_array();
  for (const auto& name : wb.names) write_defined_name_json(w, name);
  w.end_array();
  w.key("styles");
  write_style_table_json(w, wb.styles);
  w.key("theme");
  write_theme_json(w, wb.theme);
  w.key("date_system");
  w.string(name_of(wb.date_system));
  w.key("calc");
  write_calc_settings_json(w, wb.calc);
  w.key("active_sheet");
  w.u64(wb.active_sheet);
  w.key("props");
  write_doc_props_json(w, wb.props);
  w.key("protected_structure");
  w.boolean(wb.protected_structure);
  // An unset password or delimiter gets no key at all, whereas an unset vba_project is written as
  // an explicit null.
  if (wb.structure_password) {
    w.key("structure_password");
    write_password_hash_json(w, *wb.structure_password);
  }
  w.key("custom_lists");
  w.begin_array();
  for (const auto& list : wb.custom_lists.get()) {
    w.begin_array();
    for (const auto& item : list) w.string(item);
    w.end_array();
  }
  w.end_array();
  w.key("cell_styles");
  w.begin_array();
  for (const auto& [name, style] : wb.cell_styles.get()) {
    // Each named style is a two-element array, name first, which is the order read_pair expects on
    // the way back.
    w.begin_array();
    w.string(name);
    write_style_json(w, style);
    w.end_array();
  }
  w.end_array();
  w.key("vba_project");
  if (wb.vba_project) {
    w.string(base64_encode(*wb.vba_project));
  } else {
    w.null();
  }
  if (wb.csv_delimiter) {
    w.key("csv_delimiter");
    w.u64(*wb.csv_delimiter);
  }
  w.end_object();
}

core::Result<Workbook, std::string> read_workbook_json_raw(std::string_view text) {
  JsonReader r(text);
  Workbook wb;
  // The record reader appends sheets, so the list must start empty whatever a default Workbook
  // holds.
  wb.sheets.clear();
  if (!read_workbook_record_json(r, wb) || !r.finish()) return core::Err{r.error().text()};
  return wb;
}

core::Result<Workbook, std::string> read_workbook_json(std::string_view text) {
  auto read = read_workbook_json_raw(text);
  if (!read) return core::Err{"not a Quorvel JSON workbook: " + read.error()};
  Workbook wb = std::move(read.value());
  // With no sheets, everything else that was read, such as names and styles, is dropped too. This
  // test also comes before the active sheet is checked against the sheet count.
  if (wb.sheets.empty()) return new_workbook();
  rebuild_style_index(wb.styles.mut());
  // Indexes count from zero: with three sheets, 2 is kept and 3 becomes 0.
  if (wb.active_sheet >= wb.sheets.size()) wb.active_sheet = 0;
  return wb;
}

core::Result<std::string, std::string> write_workbook_json(const Workbook& workbook) {
  // The sheet count is known up front, so this refusal comes before any text is built. Depth and
  // size are known only after writing.
  if (workbook.sheets.size() > MAX_JSON_SHEETS) {
    return core::Err{"the workbook has " + std::to_string(workbook.sheets.size()) + " sheets, more than the " +
                     std::to_string(MAX_JSON_SHEETS) + " that can be opened again; save it as .xlsx instead"};
  }
  JsonWriter w;
  // This only sizes the first reservation; the limits below use the real figures. A sheet with 100
  // cells and no pictures adds 8192 + 28000 = 36192 bytes.
  std::size_t estimate = 16384;
  for (const auto& sheet : workbook.sheets) {
    estimate += 8192 + sheet->cells.len() * 280;
    // Pictures are written as base64 text, four characters for every three bytes.
    for (const auto& image : sheet->images) estimate += 1024 + image.data_size() / 3 * 4;
    for (const auto& [cell, picture] : sheet->cell_pictures) estimate += 256 + picture->data.size() / 3 * 4;
  }
  // The division rounds down, so 10 bytes count as 12 characters although padded base64 takes 16;
  // the fixed allowances absorb the difference.
  if (workbook.vba_project) estimate += workbook.vba_project->size() / 3 * 4;
  // The cap keeps a huge workbook from reserving far more than the largest text that would be
  // accepted.
  w.reserve(std::min(estimate, MAX_JSON_WORKBOOK_BYTES + 4096));
  write_workbook_record_json(w, workbook);
  if (w.max_depth() > MAX_WRITTEN_DEPTH) {
    return core::Err{"the workbook would nest " + std::to_string(w.max_depth()) + " levels deep as JSON, more than the " +
                     std::to_string(MAX_WRITTEN_DEPTH) + " that can be opened again; save it as .xlsx instead"};
  }
  if (w.size() > MAX_JSON_WORKBOOK_BYTES) {
    return core::Err{"the workbook would be " + std::to_string(w.size()) + " bytes as JSON, more than the " +
                     std::to_string(MAX_JSON_WORKBOOK_BYTES) +
                     " bytes that can be opened again; save it as .xlsx instead"};
  }
  return w.take();
}

JsonValue doc_props_to_value(const DocProps& props) {
  JsonValue out = JsonValue::object();
  out["title"] = props.title;
  out["subject"] = props.subject;
  out["author"] = props.author;
  out["company"] = props.company;
  out["keywords"] = props.keywords;
  out["description"] = props.description;
  return out;
}

}  // namespace quorvel::model
