// Moving, deleting and re-anchoring the floating objects of the active sheet (charts, images, shapes
// and slicers), each found by its kind word and id.

#include <algorithm>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/cmd/insert/handlers.hpp"
#include "engine/cmd/insert/object_params.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/slicer.hpp"

namespace quorvel::engine::insert {

namespace {

// Lower limit for the width only. A height may go down to 0, and both share the upper limit below.
constexpr double MOVE_MIN_WIDTH = 1;
constexpr double MOVE_MAX_LENGTH = 10'000;

// The whole, non-negative number of the member; none for anything else.
std::optional<double> whole_id_value(const Json& params) {
  const Json* v = find_param(params, "id");
  if (v == nullptr) return std::nullopt;
  // The unsigned case must come first, since is_number_integer is true for unsigned values too,
  // and a very large one read as a signed 64-bit number would turn negative.
  if (v->is_number_unsigned()) return double(v->get<std::uint64_t>());
  if (v->is_number_integer()) {
    const std::int64_t n = v->get<std::int64_t>();
    if (n < 0) return std::nullopt;
    return double(n);
  }
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // A float counts when it has no fraction: 3.0 is taken as id 3, while 3.5, negative and
    // non-finite values give none.
    if (!std::isfinite(d) || d < 0 || std::floor(d) != d) return std::nullopt;
    return d;
  }
  return std::nullopt;
}

EngineError missing_id(std::string_view command) { return invalid_params(command, "missing `id`"); }

// The anchor of the first object of the kind with the id on the sheet, for writing; null when the
// kind word names no list or no object has the id.
model::Anchor* find_anchor(model::Sheet& sheet, std::string_view kind, std::uint32_t id, bool slicers) {
  // Ids are compared through a const view, and mut is called only for the entry that matches, so
  // the search itself asks for no writable access to the others. The same pattern serves images
  // and shapes.
  if (kind == "chart") {
    for (std::size_t k = 0; k < sheet.charts.size(); ++k) {
      if (std::as_const(sheet.charts)[k].id == id) return &sheet.charts.mut(k).anchor;
    }
    return nullptr;
  }
  if (kind == "image") {
    for (std::size_t k = 0; k < sheet.images.size(); ++k) {
      if (std::as_const(sheet.images)[k].id == id) return &sheet.images.mut(k).anchor;
    }
    return nullptr;
  }
  if (kind == "shape") {
    for (std::size_t k = 0; k < sheet.shapes.size(); ++k) {
      if (std::as_const(sheet.shapes)[k].id == id) return &sheet.shapes.mut(k).anchor;
    }
    return nullptr;
  }
  // The slicers flag lets a caller leave slicers out: moving passes true, setting the anchor mode
  // passes false.
  if (kind == "slicer" && slicers) {
    for (model::Slicer& s : sheet.slicers) {
      if (s.id == id) return &s.anchor;
    }
  }
  return nullptr;
}

// Whether the sheet holds an object of the kind with the id, read without copying anything.
bool has_object(const model::Sheet& sheet, std::string_view kind, std::uint32_t id, bool slicers) {
  // Must accept the same kind words and flag as find_anchor, because the transactions below
  // dereference that function's result without a null check once this one has said yes.
  auto has = [&](const auto& list) {
    return std::any_of(list.begin(), list.end(), [&](const auto& o) { return o.id == id; });
  };
  if (kind == "chart") return has(sheet.charts);
  if (kind == "image") return has(sheet.images);
  if (kind == "shape") return has(sheet.shapes);
  if (kind == "slicer" && slicers) return has(sheet.slicers);
  return false;
}

std::string_view anchor_mode_text(model::AnchorMode mode) {
  switch (mode) {
    case model::AnchorMode::MoveOnly: return "moveOnly";
    case model::AnchorMode::Absolute: return "absolute";
    case model::AnchorMode::MoveAndSize: break;
  }
  // Reached for MoveAndSize and for any value outside the listed ones, so a word is always
  // returned.
  return "moveAndSize";
}

}  // namespace

// Ids too large for 32 bits are pinned to the highest value: 5000000000 becomes 4294967295. The
// comparison comes before the cast, because casting a double outside the target's range is
// undefined. A missing or unusable id gives none.
std::optional<std::uint32_t> object_id_param(const Json& params) {
  const std::optional<double> id = whole_id_value(params);
  if (!id) return std::nullopt;
  return *id >= double(UINT32_MAX) ? UINT32_MAX : std::uint32_t(*id);
}

// Unlike object_id_param, an id above 4294967295 is refused instead of pinned; that value itself
// still passes.
std::optional<std::uint32_t> text_box_id_param(const Json& params) {
  const std::optional<double> id = whole_id_value(params);
  if (!id || *id > double(UINT32_MAX)) return std::nullopt;
  return std::uint32_t(*id);
}

CommandResult move_object_transaction(EditTransaction& tx, std::size_t sheet_index, std::string_view kind,
                                      std::uint32_t id, std::optional<core::CellRef> cell, const Json& params) {
  if (sheet_index >= tx.workbook.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  // Looks through the read-only sheet first, so an unknown object returns its error before a
  // writable sheet is requested.
  if (!has_object(*tx.workbook.sheets[sheet_index], kind, id, true)) {
    return core::Err{invalid_params("object.move", "no such object")};
  }
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  model::Anchor* anchor = find_anchor(**s, kind, id, true);
  // The cell is set before the copy is taken, so the copy written back at the end carries it too.
  // Without a cell the anchor stays at its present one.
  if (cell) anchor->cell = *cell;
  model::Anchor moved = *anchor;
  // The offsets replace the old ones and are not added to them; a param left out keeps its present
  // value.
  if (const std::optional<double> dx = get_number_param(params, "dx")) moved.dx = float(*dx);
  if (const std::optional<double> dy = get_number_param(params, "dy")) moved.dy = float(*dy);
  if (const std::optional<double> w = get_number_param(params, "width")) {
    // A width of 0 becomes 1 and one of 25000 becomes 10000.
    moved.width = float(std::clamp(*w, MOVE_MIN_WIDTH, MOVE_MAX_LENGTH));
  }
  if (const std::optional<double> h = get_number_param(params, "height")) {
    // A negative height becomes 0, so an object may be flat but not inverted.
    moved.height = float(std::clamp(*h, 0.0, MOVE_MAX_LENGTH));
  }
  // Offsets are not limited, but one beyond what an anchor holds (1e39 is no float) is brought into
  // its range, as a file's is.
  *anchor = model::clamp_anchor(moved);
  return Json(nullptr);
}

CommandResult delete_object_transaction(EditTransaction& tx, std::size_t sheet_index, std::string_view kind,
                                        std::uint32_t id) {
  if (sheet_index >= tx.workbook.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  // Any kind word other than chart, image or slicer is looked up among the shapes, an empty one
  // included. Moving and re-anchoring are stricter and find nothing for an unknown word.
  const std::string_view list = kind == "chart" || kind == "image" || kind == "slicer" ? kind : "shape";
  // Deleting an object that isn't there succeeds and leaves the sheet untouched.
  if (!has_object(*tx.workbook.sheets[sheet_index], list, id, true)) return Json(nullptr);
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  model::Sheet& sheet = **s;
  // One generic test serves all four lists. Every entry of the chosen list with this id is
  // removed, while moving touches only the first.
  auto same_id = [&](const auto& o) { return o.id == id; };
  if (list == "chart") {
    sheet.charts.erase_if(same_id);
  } else if (list == "image") {
    sheet.images.erase_if(same_id);
  } else if (list == "slicer") {
    std::erase_if(sheet.slicers, same_id);
  } else {
    sheet.shapes.erase_if(same_id);
  }
  return Json(nullptr);
}

// Changes only the mode, leaving the anchor's cell, offsets and size alone. Slicers are left out
// by the false flag, so the kind slicer ends in the error for no such object.
CommandResult set_anchor_mode_transaction(EditTransaction& tx, std::size_t sheet_index, std::string_view kind,
                                          std::uint32_t id, model::AnchorMode mode) {
  if (sheet_index >= tx.workbook.sheets.size()) return core::Err{EngineError::message("no such sheet")};
  if (!has_object(*tx.workbook.sheets[sheet_index], kind, id, false)) {
    return core::Err{invalid_params("object.setAnchorMode", "no such object")};
  }
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  // The pointer can't be null here, because has_object was asked with the same kind, id and flag
  // above.
  find_anchor(**s, kind, id, false)->mode = mode;
  Json out = Json::object();
  out["mode"] = anchor_mode_text(mode);
  return out;
}

// Checks the id, then the active sheet, then the cell argument, and opens the transaction only
// when all three hold. The kind word isn't checked here; an unknown one fails inside as no such
// object.
CommandResult object_move(Engine& engine, const Json& params) {
  const std::optional<std::uint32_t> id = object_id_param(params);
  if (!id) return core::Err{missing_id("object.move")};
  const std::string kind(get_str_param(params, "kind").value_or(""));
  const OpenWorkbook* book = engine.active_book();
  // A workbook whose active sheet index lies past its sheets is treated like having no workbook at
  // all.
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const std::size_t sheet_index = book->model->active_sheet;
  auto cell = resolve_cell_arg(engine, params, "at", sheet_index);
  if (!cell.ok()) return core::Err{cell.error()};
  // An absent cell argument stays empty here, and the object then keeps its anchor cell.
  const std::optional<core::CellRef> at = *cell;
  // Offsets and size are read inside the transaction from the params handed to the body, while
  // kind, id and cell come from the values captured here.
  return run_edit_transaction(engine, params, [&](const Json& p, EditTransaction& tx) {
    return move_object_transaction(tx, sheet_index, kind, *id, at, p);
  });
}

// A missing or malformed id is an error, but a well-formed id that matches nothing counts as
// success in the transaction.
CommandResult object_delete(Engine& engine, const Json& params) {
  const std::optional<std::uint32_t> id = object_id_param(params);
  if (!id) return core::Err{missing_id("object.delete")};
  const std::string kind(get_str_param(params, "kind").value_or(""));
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const std::size_t sheet_index = book->model->active_sheet;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return delete_object_transaction(tx, sheet_index, kind, *id);
  });
}

CommandResult object_set_anchor_mode(Engine& engine, const Json& params) {
  const std::optional<std::uint32_t> id = object_id_param(params);
  if (!id) return core::Err{missing_id("object.setAnchorMode")};
  const std::string kind(get_str_param(params, "kind").value_or(""));
  // Kind and mode are checked before the workbook is looked at, so a wrong word gets its own
  // message even with no workbook open.
  if (kind != "chart" && kind != "image" && kind != "shape") {
    return core::Err{invalid_params("object.setAnchorMode", "kind must be chart, image or shape")};
  }
  const std::optional<model::AnchorMode> mode = parse_anchor_mode_param(params);
  if (!mode) return core::Err{invalid_params("object.setAnchorMode", "mode must be moveAndSize, moveOnly or absolute")};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  const std::size_t sheet_index = book->model->active_sheet;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return set_anchor_mode_transaction(tx, sheet_index, kind, *id, *mode);
  });
}

}  // namespace quorvel::engine::insert
