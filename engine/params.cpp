/*
 * Turns the JSON parameters of a command into checked values, sheets, cells and ranges, with error
 * messages that quote what was sent. ParamReader is the strict way: its readers return nothing for
 * a bad value and keep the first complaint. The free get_ functions are the lenient way and treat
 * a wrong type as absent. The resolve_ functions add the active workbook: they split a sheet
 * prefix off A1 text, look the sheet up and fall back on the active sheet or the selection. Texts
 * are returned as views into the JSON, which must outlive them.
 */
#include "engine/params.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "formula/printer.hpp"
#include "core/text.hpp"
#include "engine/open_workbook.hpp"

namespace quorvel::engine {

namespace {

std::string backticked(std::string_view text) {
  std::string out = "`";
  out += text;
  out += "`";
  return out;
}

// The active workbook's model, or none.
const model::Workbook* active_model(const Engine& engine) {
  // Both steps can come up empty: there may be no active book, or its model pointer may be null.
  // Callers test the one result for both.
  const OpenWorkbook* book = engine.active_book();
  return book == nullptr ? nullptr : book->model.get();
}

// A parameter value as a message quotes it: compact JSON, cut after 40 bytes at a character boundary.
std::string quoted_value(const Json& value) {
  std::string text = compact_json_text(value);
  constexpr std::size_t LIMIT = 40;
  if (text.size() > LIMIT) {
    // Steps back over UTF-8 continuation bytes so that no character is split: if byte 40 is the
    // second byte of a character, the cut falls at 39. Reading text[cut] is in range because the
    // text is longer than LIMIT.
    std::size_t cut = LIMIT;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text += "\xE2\x80\xA6";
  }
  return backticked(text);
}

}  // namespace

// An explicit null counts as absent for all the readers, so {"bold": null} and {} read alike.
const Json* ParamReader::present(std::string_view key) {
  const Json* v = find_param(params_, key);
  return v == nullptr || v->is_null() ? nullptr : v;
}

// Only the first refusal is kept, so a command can read all its parameters in a row and look at
// the error once. It has to look, because an empty result alone may mean absent or refused.
void ParamReader::refuse(std::string_view key, std::string message) {
  if (!error_) error_ = invalid_params_owned(std::string(key), std::move(message));
}

void ParamReader::refuse_type(std::string_view key, std::string_view expected, const Json& got) {
  refuse(key, backticked(key) + " must be " + std::string(expected) + ", not " + quoted_value(got));
}

// No conversion is made: 1 and the text "true" are both refused.
std::optional<bool> ParamReader::boolean(std::string_view key) {
  const Json* v = present(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) {
    refuse_type(key, "true or false", *v);
    return std::nullopt;
  }
  return v->get<bool>();
}

std::optional<double> ParamReader::number(std::string_view key) {
  const Json* v = present(key);
  if (v == nullptr) return std::nullopt;
  // The type test must come first, since get<double>() throws on a value such as a text or an
  // array.
  if (!v->is_number() || !std::isfinite(v->get<double>())) {
    refuse_type(key, "a number", *v);
    return std::nullopt;
  }
  return v->get<double>();
}

// Accepts any JSON number with a whole value, so 3.0 passes as 3 and 2.5 is refused. Values beyond
// the signed 64-bit range are clamped to its ends before the range test: with a max of 100, 1e19
// becomes INT64_MAX and is refused, while with no upper bound it is returned as INT64_MAX.
std::optional<std::int64_t> ParamReader::whole(std::string_view key, std::int64_t min, std::int64_t max) {
  const Json* v = present(key);
  if (v == nullptr) return std::nullopt;
  std::optional<std::int64_t> n;
  // Must come before the integer test, which is true for unsigned values too; reading a huge one
  // as signed would turn it negative.
  if (v->is_number_unsigned()) {
    const std::uint64_t u = v->get<std::uint64_t>();
    n = u > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(u);
  } else if (v->is_number_integer()) {
    n = v->get<std::int64_t>();
  } else if (v->is_number_float()) {
    const double d = v->get<double>();
    // Infinity equals its own trunc, so only the finite test keeps it out.
    if (std::isfinite(d) && d == std::trunc(d)) {
      // 2^63 is the first double beyond the signed range.
      n = d >= 9223372036854775808.0 ? INT64_MAX : d < -9223372036854775808.0 ? INT64_MIN : std::int64_t(d);
    }
  }
  std::string expected = "a whole number";
  // INT64_MIN and INT64_MAX stand for no bound and are left out of the message: a min of 1 with no
  // max reads "a whole number of at least 1".
  if (min != INT64_MIN && max != INT64_MAX) {
    expected += " from " + std::to_string(min) + " to " + std::to_string(max);
  } else if (min != INT64_MIN) {
    expected += " of at least " + std::to_string(min);
  } else if (max != INT64_MAX) {
    expected += " of at most " + std::to_string(max);
  }
  if (!n || *n < min || *n > max) {
    refuse_type(key, expected, *v);
    return std::nullopt;
  }
  return n;
}

std::optional<std::string_view> ParamReader::text(std::string_view key) {
  const Json* v = present(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) {
    refuse_type(key, "a text", *v);
    return std::nullopt;
  }
  return std::string_view(v->get_ref<const std::string&>());
}

// The match is exact, including case. A value that is not a text gets the same refusal as an
// unknown word, with the allowed words listed.
std::optional<std::string_view> ParamReader::choice(std::string_view key,
                                                    std::initializer_list<std::string_view> allowed) {
  const Json* v = present(key);
  if (v == nullptr) return std::nullopt;
  if (v->is_string()) {
    const std::string& got = v->get_ref<const std::string&>();
    for (std::string_view a : allowed) {
      // The view returned is of the parameter's own text, not of the entry in the allowed list.
      if (a == got) return std::string_view(got);
    }
  }
  std::string expected = "one of ";
  bool first = true;
  for (std::string_view a : allowed) {
    if (!first) expected += ", ";
    expected += a;
    first = false;
  }
  refuse(key, backticked(key) + " must be " + expected + "; not " + quoted_value(*v));
  return std::nullopt;
}

// The pointer leads into the parameters; the types of the elements are left for the caller to
// check.
const Json* ParamReader::array(std::string_view key) {
  const Json* v = present(key);
  if (v == nullptr) return nullptr;
  if (!v->is_array()) {
    refuse_type(key, "an array", *v);
    return nullptr;
  }
  return v;
}

// Takes a value of any type except null and never records an error.
const Json* ParamReader::any(std::string_view key) { return present(key); }

// Parameters that are not an object hold nothing to find. Unlike ParamReader::present, a null
// value is returned as found, and callers that treat null as absent test for it themselves.
const Json* find_param(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

// Ids too large for 32 bits are clamped rather than wrapped: 4294967297 becomes 4294967295, where
// a plain cast would give 1 and so name another object.
std::optional<std::uint32_t> id_value(const Json& value) {
  if (value.is_number_unsigned()) return std::uint32_t(std::min<std::uint64_t>(value.get<std::uint64_t>(), UINT32_MAX));
  if (value.is_number_integer()) {
    const std::int64_t n = value.get<std::int64_t>();
    if (n < 0) return std::nullopt;
    return std::uint32_t(std::min<std::int64_t>(n, UINT32_MAX));
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    // Written as !(v >= 0) so that NaN is refused along with negatives. Infinity passes both tests
    // and is clamped below.
    if (!(v >= 0) || std::floor(v) != v) return std::nullopt;
    // The limit is tested before the cast, because converting a double that is out of range is
    // undefined behaviour.
    return v >= double(UINT32_MAX) ? UINT32_MAX : std::uint32_t(v);
  }
  return std::nullopt;
}

// Absent and malformed ids look the same here; target_id_param tells them apart.
std::optional<std::uint32_t> id_param(const Json& params, std::string_view key) {
  const Json* v = find_param(params, key);
  return v == nullptr ? std::nullopt : id_value(*v);
}

std::optional<bool> get_bool_param(const Json& params, std::string_view key) {
  const Json* v = find_param(params, key);
  if (v == nullptr || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

// Unlike ParamReader::number, this makes no test for a finite value.
std::optional<double> get_number_param(const Json& params, std::string_view key) {
  const Json* v = find_param(params, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string_view> get_str_param(const Json& params, std::string_view key) {
  const Json* v = find_param(params, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return std::string_view(v->get_ref<const std::string&>());
}

// Splits at the first "!": 'My Sheet'!B2 gives the sheet My Sheet and the rest B2. Without a "!"
// the sheet is empty and the whole text is the rest, which is a view into the argument.
SheetPrefix split_sheet_prefix(std::string_view text) {
  const std::size_t bang = text.find('!');
  if (bang == std::string_view::npos) return SheetPrefix{std::nullopt, text};
  std::string_view prefix = text.substr(0, bang);
  while (!prefix.empty() && prefix.front() == '\'') prefix.remove_prefix(1);
  while (!prefix.empty() && prefix.back() == '\'') prefix.remove_suffix(1);
  return SheetPrefix{formula::unquote_sheet_name(prefix), text.substr(bang + 1)};
}

// Looks in a fixed order: the "sheet" parameter, then a prefix in "range" or "cell", then the
// active sheet. A null "sheet" counts as absent.
core::Result<std::size_t, EngineError> resolve_sheet_arg(const Engine& engine, const Json& params) {
  const model::Workbook* wb = active_model(engine);
  if (wb == nullptr) return core::Err{EngineError::no_workbook()};
  if (const Json* sheet = find_param(params, "sheet")) {
    if (sheet->is_string()) {
      const std::string& name = sheet->get_ref<const std::string&>();
      if (auto index = model::sheet_index(wb->sheets, name)) return *index;
      return core::Err{invalid_params("sheet", "no sheet named " + backticked(name))};
    }
    // A negative number fails this test and gets the message about the type, while an index past
    // the end is told that there is no such sheet.
    const bool non_negative_integer =
        sheet->is_number_unsigned() || (sheet->is_number_integer() && sheet->get<std::int64_t>() >= 0);
    if (non_negative_integer) {
      // Compared as 64 bits before it is narrowed, so a huge index cannot wrap round to a real
      // sheet.
      const std::uint64_t index = sheet->get<std::uint64_t>();
      if (index < wb->sheets.size()) return static_cast<std::size_t>(index);
      return core::Err{invalid_params("sheet", "no such sheet")};
    }
    if (!sheet->is_null()) {
      return core::Err{invalid_params_owned("sheet", "`sheet` must be a sheet name or index, not " + quoted_value(*sheet))};
    }
  }
  // The first of the two that is a text decides alone: a "range" without a prefix means the active
  // sheet, even if "cell" names another.
  for (std::string_view key : {std::string_view("range"), std::string_view("cell")}) {
    const Json* v = find_param(params, key);
    if (v == nullptr || !v->is_string()) continue;
    SheetPrefix split = split_sheet_prefix(v->get_ref<const std::string&>());
    if (!split.sheet) return static_cast<std::size_t>(wb->active_sheet);
    if (auto index = model::sheet_index(wb->sheets, *split.sheet)) return *index;
    return core::Err{invalid_params("range", "no sheet named " + backticked(*split.sheet))};
  }
  return static_cast<std::size_t>(wb->active_sheet);
}

// An absent or null parameter is a success with an empty value, so callers must test both the
// result and the optional inside it.
core::Result<std::optional<core::CellRef>, EngineError> resolve_cell_arg(const Engine& engine, const Json& params,
                                                                         std::string_view key,
                                                                         std::size_t sheet_index) {
  const Json* v = find_param(params, key);
  if (v == nullptr || v->is_null()) return std::optional<core::CellRef>();
  if (!v->is_string()) {
    return core::Err{invalid_params("cell", "invalid cell reference " + backticked(compact_json_text(*v)) + " for " +
                                                backticked(key))};
  }
  const std::string& text = v->get_ref<const std::string&>();
  const SheetPrefix split = split_sheet_prefix(text);
  const auto cell = core::parse_cell_ref_prefix(split.rest);
  // Text left over after the reference is refused, so B2:C3 does not pass as B2.
  if (!cell || !cell->rest.empty()) {
    return core::Err{
        invalid_params("cell", "invalid cell reference " + backticked(text) + " for " + backticked(key))};
  }
  // A prefix may only repeat the sheet already chosen. The result carries no sheet, so a prefix
  // naming another one would otherwise be lost and the command would act on the wrong cell.
  if (split.sheet) {
    const model::Workbook* wb = active_model(engine);
    if (wb == nullptr) return core::Err{EngineError::no_workbook()};
    const auto index = model::sheet_index(wb->sheets, *split.sheet);
    if (!index || *index != sheet_index) {
      return core::Err{invalid_params("cell", backticked(text) + " for " + backticked(key) +
                                                  " names a sheet other than the one this command works on")};
    }
  }
  return std::optional<core::CellRef>(core::CellRef{cell->row, cell->col});
}

core::Result<std::optional<core::CellRef>, EngineError> resolve_cell_on_active_sheet(const Engine& engine,
                                                                                     const Json& params,
                                                                                     std::string_view key) {
  const model::Workbook* wb = active_model(engine);
  if (wb == nullptr) return core::Err{EngineError::no_workbook()};
  return resolve_cell_arg(engine, params, key, static_cast<std::size_t>(wb->active_sheet));
}

// Reads "range", or "cell" when that is absent or null, as a comma-separated list: Data!A1:B2,C3
// gives two ranges. The prefix is split off once and not returned, so the sheet has to be resolved
// separately. One bad piece refuses the whole list.
core::Result<std::vector<core::RangeRef>, EngineError> resolve_ranges_arg(const Engine& engine, const Json& params) {
  for (std::string_view key : {std::string_view("range"), std::string_view("cell")}) {
    const Json* v = find_param(params, key);
    if (v == nullptr || v->is_null()) continue;
    if (!v->is_string()) {
      return core::Err{invalid_params_owned(std::string(key), backticked(key) + " must be A1 text, not " + quoted_value(*v))};
    }
    const SheetPrefix split = split_sheet_prefix(v->get_ref<const std::string&>());
    std::vector<core::RangeRef> ranges;
    std::string_view rest = split.rest;
    while (true) {
      const std::size_t comma = rest.find(',');
      // Without a comma, substr takes all that is left, so the last piece needs no case of its
      // own. An empty text still goes through once, as one empty piece.
      const std::string_view piece = rest.substr(0, comma);
      const auto range = core::parse_a1(piece);
      if (!range) return core::Err{invalid_params("range", "not a range: " + backticked(piece))};
      ranges.push_back(*range);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return ranges;
  }
  // Only this fallback to the selection needs an open workbook; explicit ranges are parsed without
  // one.
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  return book->selection;
}

// "anchorMode" is read only when "mode" is missing or not a text. An unknown word gives the same
// empty result as no word.
std::optional<model::AnchorMode> parse_anchor_mode_param(const Json& params) {
  std::optional<std::string_view> text = get_str_param(params, "mode");
  if (!text) text = get_str_param(params, "anchorMode");
  if (!text) return std::nullopt;
  std::string norm;
  for (char c : *text) {
    // Dropping separators and case lets several spellings meet in one form: "Don't move or size"
    // and "dont_move_or_size" both become dontmoveorsize.
    if (c == ' ' || c == '\'' || c == '-' || c == '_') continue;
    norm.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
  }
  if (norm == "twocell" || norm == "moveandsize" || norm == "moveandsizewithcells") {
    return model::AnchorMode::MoveAndSize;
  }
  if (norm == "onecell" || norm == "moveonly" || norm == "movebutdontsize" || norm == "movebutdontsizewithcells") {
    return model::AnchorMode::MoveOnly;
  }
  if (norm == "absolute" || norm == "none" || norm == "dontmoveorsize" || norm == "dontmoveorsizewithcells") {
    return model::AnchorMode::Absolute;
  }
  return std::nullopt;
}

// Stricter than resolve_sheet_arg, which lets a null "sheet" fall through to the active sheet. The
// null is refused only while a workbook is active, so that without one the error is still that of
// no workbook.
core::Result<std::size_t, EngineError> resolve_target_sheet(const Engine& engine, const Json& params) {
  if (const Json* sheet = find_param(params, "sheet"); sheet != nullptr && sheet->is_null() && active_model(engine)) {
    return core::Err{invalid_params_owned("sheet", "`sheet` must be a sheet name or index, not " + quoted_value(*sheet))};
  }
  return resolve_sheet_arg(engine, params);
}

// Returns an error when a parameter names a sheet other than sheet_index, and nothing when all
// agree.
std::optional<EngineError> refuse_other_sheet(const Engine& engine, const Json& params, std::size_t sheet_index,
                                              std::initializer_list<std::string_view> keys) {
  const model::Workbook* wb = active_model(engine);
  if (wb == nullptr) return EngineError::no_workbook();
  if (const Json* sheet = find_param(params, "sheet")) {
    // A copy with just this entry keeps "range" and "cell" out of the answer; the loop below
    // checks the prefixes in the given keys.
    Json only = Json::object();
    only["sheet"] = *sheet;
    auto index = resolve_target_sheet(engine, only);
    if (!index.ok()) return index.error();
    if (*index != sheet_index) {
      const std::string named = sheet->is_string() ? backticked(sheet->get_ref<const std::string&>()) : quoted_value(*sheet);
      return invalid_params_owned("sheet", named + " names a sheet other than the one this command works on");
    }
  }
  // Values that are not texts and texts without a prefix name no sheet and are passed over. The
  // first conflict ends the search.
  for (std::string_view key : keys) {
    const std::optional<std::string_view> text = get_str_param(params, key);
    if (!text) continue;
    const SheetPrefix split = split_sheet_prefix(*text);
    if (!split.sheet) continue;
    const std::optional<std::size_t> index = model::sheet_index(wb->sheets, *split.sheet);
    if (!index) return invalid_params_owned(std::string(key), "no sheet named " + backticked(*split.sheet));
    if (*index != sheet_index) {
      return invalid_params_owned(std::string(key), backticked(*text) + " for " + backticked(key) +
                                                        " names a sheet other than the one this command works on");
    }
  }
  return std::nullopt;
}

// Only a missing key gives an empty success. A null is refused, because id_value takes nothing but
// numbers.
core::Result<std::optional<std::uint32_t>, EngineError> target_id_param(const Json& params, std::string_view key) {
  const Json* v = find_param(params, key);
  if (v == nullptr) return std::optional<std::uint32_t>();
  if (const std::optional<std::uint32_t> id = id_value(*v)) return id;
  return core::Err{invalid_params_owned(std::string(key), backticked(key) + " must be an id (a whole number of at least 0), not " +
                                                              quoted_value(*v))};
}

// Turns a null pointer into an error, so a successful result always holds a usable sheet. The
// sheet still belongs to the workbook.
core::Result<model::Sheet*, EngineError> sheet_mut_or_error(model::Workbook& workbook, std::size_t sheet_index) {
  model::Sheet* sheet = model::sheet_mut(workbook, sheet_index);
  if (sheet == nullptr) return core::Err{EngineError::message("no such sheet")};
  return sheet;
}

// Gives the text as if typed into a cell: null clears to an empty text, true becomes TRUE, and a
// string comes without its JSON quotes. Numbers, arrays and objects keep their compact JSON form.
std::string input_text_from_json(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return std::string();
    case Json::value_t::boolean: return value.get<bool>() ? "TRUE" : "FALSE";
    case Json::value_t::string: return value.get<std::string>();
    default: return compact_json_text(value);
  }
}

}  // namespace quorvel::engine
