// The Arrange group: stacking order within each kind's list, the Selection Pane's listing, aligning
// objects by an edge or a centre line, and quarter turns of shapes. Every changing command works on the
// active sheet in an edit transaction.

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/cmd/insert/handlers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/enum_names.hpp"
#include "model/geometry.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

namespace {

// Charts, images and shapes sit in three separate lists, and the commands choose one by kind
// before they change anything. Stacking and aligning pass a body to a shared helper that opens an
// edit transaction on the active sheet, with templates letting one algorithm serve the different
// list types. Rotation opens its own transaction because its body must be able to fail. The pane
// listing only reads the current model.
enum class ObjectKind : std::uint8_t { Chart, Image, Shape };

// "chart" and "image" exactly; anything else, or nothing, is the shapes.
ObjectKind kind_param(const Json& params) {
  const std::optional<std::string_view> kind = get_str_param(params, "kind");
  if (kind == std::optional<std::string_view>("chart")) return ObjectKind::Chart;
  if (kind == std::optional<std::string_view>("image")) return ObjectKind::Image;
  return ObjectKind::Shape;
}

// Calls `f` with the sheet's list of that kind.
template <class F>
decltype(auto) with_list(model::Sheet& sheet, ObjectKind kind, F&& f) {
  switch (kind) {
    case ObjectKind::Chart: return f(sheet.charts);
    case ObjectKind::Image: return f(sheet.images);
    // Shapes leave the switch for the return below, so every path returns a value.
    case ObjectKind::Shape: break;
  }
  return f(sheet.shapes);
}

// Moves one entry within its list, where a later position is further forward. An unknown id leaves
// the list as it is.
template <class List>
void restack(List& list, std::uint32_t id, bool forward, bool to_end) {
  const auto found = std::find_if(list.begin(), list.end(), [&](const auto& o) { return o.id == id; });
  if (found == list.end()) return;
  const std::size_t i = std::size_t(found - list.begin());
  // Copied out first, since erasing invalidates `found`.
  auto item = *found;
  list.erase(list.begin() + std::ptrdiff_t(i));
  const std::size_t n = list.size();
  // The target is a position in the list after removal. In A, B, C, D, moving B (position 1)
  // forward inserts it at 2 and gives A, C, B, D. D is already last, so 4 is held to the remaining
  // count of 3 and it stays put; going backward stops at 0 in the same way.
  const std::size_t p = forward ? (to_end || i + 1 > n ? n : i + 1) : (to_end || i == 0 ? 0 : i - 1);
  list.insert(list.begin() + std::ptrdiff_t(p), std::move(item));
}

// The body every changing command runs: the active sheet for writing inside an edit transaction.
CommandResult on_active_sheet(Engine& engine, const Json& params, const std::function<void(model::Sheet&)>& body) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::size_t sheet = book->model->active_sheet;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    // The sheet is looked up again by index in the transaction's own workbook, because `book`
    // gives only read access. A bad index fails before the body runs.
    auto s = sheet_mut_or_error(tx.workbook, sheet);
    if (!s.ok()) return core::Err{s.error()};
    // The body returns nothing and so cannot refuse: an id that matches no object still ends in a
    // null result.
    body(**s);
    return Json(nullptr);
  });
}

CommandResult change_stacking_order(Engine& engine, const Json& params, bool forward) {
  const std::optional<std::uint32_t> id = id_param(params, "id");
  if (!id) return core::Err{invalid_params("arrange", "missing `id`")};
  const ObjectKind kind = kind_param(params);
  bool to_end = false;
  // The flags set only how far the object goes; the direction comes from the command. `toBack` is
  // read only when `toFront` is absent, so an explicit false there wins.
  if (const std::optional<bool> front = get_bool_param(params, "toFront")) to_end = *front;
  else if (const std::optional<bool> back = get_bool_param(params, "toBack")) to_end = *back;
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) {
    with_list(sheet, kind, [&](auto& list) { restack(list, *id, forward, to_end); });
  });
}

// Indexed by the numeric value of the anchor's mode, so the order here must stay in step with that
// enum.
constexpr std::string_view ANCHOR_MODE_NAMES[] = {"moveAndSize", "moveOnly", "absolute"};

// `at` is the cell the anchor starts in; the offset inside the cell and the size are not reported.
Json object_entry(std::string_view kind, std::uint32_t id, std::string name, const model::Anchor& anchor) {
  Json entry = Json::object();
  entry["kind"] = kind;
  entry["id"] = id;
  entry["name"] = std::move(name);
  entry["at"] = core::cell_ref_to_a1(anchor.cell);
  entry["anchorMode"] = ANCHOR_MODE_NAMES[std::size_t(anchor.mode)];
  return entry;
}

// Position in sheet coordinates instead of cell plus offset, so that objects anchored to different
// cells can be compared.
struct Box {
  std::uint32_t id = 0;
  double x = 0, y = 0, w = 0, h = 0;
};

// Works in three passes: measure the matched objects, compute the new corners, then write them
// back as anchors. Sizes are never changed.
template <class List>
void align_list(model::Sheet& sheet, List& list, const std::unordered_set<std::uint32_t>& ids, std::string_view align) {
  std::vector<Box> boxes;  // one per matched entry, in list order
  for (const auto& o : list) {
    if (!ids.contains(o.id)) continue;
    boxes.push_back({o.id, model::column_offset(sheet, o.anchor.cell.col) + o.anchor.dx,
                     model::row_offset(sheet, o.anchor.cell.row) + o.anchor.dy, o.anchor.width, o.anchor.height});
  }
  // One object has nothing to line up with and keeps its place.
  if (boxes.size() < 2) return;
  double min_x = boxes[0].x, max_x = boxes[0].x + boxes[0].w, min_y = boxes[0].y, max_y = boxes[0].y + boxes[0].h;
  for (const Box& b : boxes) {
    min_x = std::min(min_x, b.x);
    max_x = std::max(max_x, b.x + b.w);
    min_y = std::min(min_y, b.y);
    max_y = std::max(max_y, b.y + b.h);
  }
  // The new corners first, on the geometry as it stands.
  std::vector<std::pair<double, double>> corners;
  corners.reserve(boxes.size());
  for (const Box& matched : boxes) {
    // The lookup returns the first box with that id, so entries that share an id all get the same
    // corner.
    const Box& b = *std::find_if(boxes.begin(), boxes.end(), [&](const Box& x) { return x.id == matched.id; });
    double x = b.x, y = b.y;
    // Only one axis moves. With boxes at x 10, width 20 and x 50, width 40, the span is 10 to 90:
    // "right" puts them at 70 and 50, "center" at 40 and 30. Any word not tested here aligns the
    // vertical middles.
    if (align == "left") x = min_x;
    else if (align == "right") x = max_x - b.w;
    else if (align == "center") x = (min_x + max_x) / 2 - b.w / 2;
    else if (align == "top") y = min_y;
    else if (align == "bottom") y = max_y - b.h;
    else y = (min_y + max_y) / 2 - b.h / 2;
    corners.emplace_back(x, y);
  }
  // `k` steps through the corners in list order, so this loop must filter by the same ids as the
  // one that filled `boxes`.
  std::size_t k = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!ids.contains(list[i].id)) continue;
    const auto [x, y] = corners[k++];
    auto& o = list.mut(i);
    // Turns the position back into a cell and the remainder inside it. With all columns 64 wide, x
    // 150 falls in column 2, which starts at 128, and leaves a `dx` of 22.
    const std::uint32_t row =
        model::index_at_offset(y, sheet.default_row_height, sheet.rows.get(), model::ROW_LINE_COUNT);
    const std::uint32_t col =
        model::index_at_offset(x, sheet.default_col_width, sheet.cols.get(), model::COL_LINE_COUNT);
    o.anchor.cell = core::CellRef{row, col};
    o.anchor.dx = float(x - model::column_offset(sheet, col));
    o.anchor.dy = float(y - model::row_offset(sheet, row));
  }
}

// The shapes' list writes in place; give it the `mut` the run lists have.
struct ShapeListRef {
  model::RunList<model::Shape>& shapes;
  std::size_t size() const { return shapes.size(); }
  // The const view picks the reading operator, so only `mut` goes through the list's writing
  // access.
  const model::Shape& operator[](std::size_t i) const { return std::as_const(shapes)[i]; }
  model::Shape& mut(std::size_t i) { return shapes.mut(i); }
  auto begin() const { return shapes.cbegin(); }
  auto end() const { return shapes.cend(); }
};

// Without an `ids` array the set stays empty and no object moves. Negative, fractional and
// non-numeric items are dropped.
CommandResult align_objects(Engine& engine, const Json& params, ObjectKind kind, std::string_view align) {
  std::unordered_set<std::uint32_t> ids;
  if (const Json* list = find_param(params, "ids"); list != nullptr && list->is_array()) {
    for (const Json& item : *list) {
      // The JSON library keeps unsigned and signed integers as distinct types, so an id stored
      // either way is accepted.
      if (item.is_number_unsigned()) ids.insert(std::uint32_t(item.get<std::uint64_t>()));
      else if (item.is_number_integer() && item.get<std::int64_t>() >= 0) ids.insert(std::uint32_t(item.get<std::int64_t>()));
    }
  }
  const std::string align_text(align);
  return on_active_sheet(engine, params, [&](model::Sheet& sheet) {
    switch (kind) {
      case ObjectKind::Chart: align_list(sheet, sheet.charts, ids, align_text); break;
      case ObjectKind::Image: align_list(sheet, sheet.images, ids, align_text); break;
      case ObjectKind::Shape: {
        // A named local, because `align_list` takes its list by non-const reference.
        ShapeListRef shapes{sheet.shapes};
        align_list(sheet, shapes, ids, align_text);
        break;
      }
    }
  });
}

}  // namespace

CommandResult arrange_bring_forward(Engine& engine, const Json& params) {
  return change_stacking_order(engine, params, true);
}

CommandResult arrange_send_backward(Engine& engine, const Json& params) {
  return change_stacking_order(engine, params, false);
}

// Lists shapes, then images, then charts, each from back to front. The names are built from the
// kind and the id.
CommandResult arrange_selection_pane(Engine& engine, const Json&) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  if (wb.active_sheet >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
  const model::Sheet& sheet = *wb.sheets[wb.active_sheet];
  Json out = Json::array();
  for (const model::Shape& s : sheet.shapes) {
    out.push_back(object_entry("shape", s.id, std::string(model::name_of(s.kind)) + " " + std::to_string(s.id),
                               s.anchor));
  }
  for (const model::Image& i : sheet.images)
    out.push_back(object_entry("image", i.id, "Picture " + std::to_string(i.id), i.anchor));
  for (const model::Chart& c : sheet.charts) {
    Json entry = object_entry("chart", c.id, "Chart " + std::to_string(c.id), c.anchor);
    // A chart without a title still carries the key, with null as its value.
    entry["title"] = c.title ? Json(*c.title) : Json(nullptr);
    out.push_back(std::move(entry));
  }
  return out;
}

CommandResult arrange_align(Engine& engine, const Json& params) {
  return align_objects(engine, params, kind_param(params), get_str_param(params, "align").value_or("left"));
}

// Works as a left alignment of the objects in `ids`: any `align` given is overwritten, and the
// transaction receives the merged parameters too. Parameters that are not an object count as
// empty, so nothing moves.
CommandResult arrange_group(Engine& engine, const Json& params) {
  Json merged = params.is_object() ? params : Json::object();
  merged["align"] = "left";
  return align_objects(engine, merged, kind_param(merged), "left");
}

// Without an id the last shape, the frontmost one, is taken. The result is null for an empty list
// or an unknown id, and the pointer holds only while the list is not restructured.
model::Shape* shape_by_id_or_last(model::RunList<model::Shape>& shapes, std::optional<std::uint32_t> id) {
  if (!id) return shapes.empty() ? nullptr : &shapes.back();
  const auto it = std::find_if(shapes.begin(), shapes.end(), [&](const model::Shape& x) { return x.id == *id; });
  return it != shapes.end() ? &shapes.mut(std::size_t(it - shapes.begin())) : nullptr;
}

CommandResult arrange_rotate(Engine& engine, const Json& params) {
  // Any `flip` other than null is refused, even false, before a transaction is opened.
  if (const Json* flip = find_param(params, "flip"); flip != nullptr && !flip->is_null())
    return core::Err{invalid_params("arrange.rotate", "flipping shapes is not supported")};
  const std::optional<std::uint32_t> id = id_param(params, "id");
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::size_t sheet = book->model->active_sheet;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet);
    if (!s.ok()) return core::Err{s.error()};
    model::RunList<model::Shape>& shapes = (*s)->shapes;
    model::Shape* target = shape_by_id_or_last(shapes, id);
    if (target == nullptr) return core::Err{invalid_params("shape", "no such shape")};
    // A quarter turn is kept as swapped sides: 100 by 40 becomes 40 by 100 with the top left
    // corner in place. No angle is stored, so a second turn restores the first size.
    std::swap(target->anchor.width, target->anchor.height);
    return Json(nullptr);
  });
}

}  // namespace quorvel::engine::insert
