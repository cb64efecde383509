// Ink to Shape: the last ink stroke of the active sheet (or the one named) becomes the rectangle,
// ellipse, triangle or line it looks like, filling the stroke's box.

#include <algorithm>

#include <nlohmann/json.hpp>

#include "engine/cmd/draw/handlers.hpp"
#include "engine/cmd/draw/ink_shape.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"

namespace quorvel::engine::draw {

// The sheet is fixed before the transaction starts, and the shape is looked up inside it, in the
// workbook being edited.
CommandResult ink_to_shape(Engine& engine, const Json& params) {
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const std::size_t sheet_index = book->model->active_sheet;
  std::optional<std::uint32_t> id;
  if (const Json* given = find_param(params, "id")) {
    // An id too large for 32 bits is held at the maximum instead of wrapping, so 4294967297 can't
    // turn into 1 and hit another shape. A negative or non-integer id leaves `id` empty, and the
    // last stroke is taken.
    if (given->is_number_unsigned()) id = std::uint32_t(std::min<std::uint64_t>(given->get<std::uint64_t>(), UINT32_MAX));
    else if (given->is_number_integer() && given->get<std::int64_t>() >= 0)
      id = std::uint32_t(std::min<std::int64_t>(given->get<std::int64_t>(), UINT32_MAX));
  }
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!s.ok()) return core::Err{s.error()};
    model::RunList<model::Shape>& shapes = (*s)->shapes;
    const auto is_ink = [](const model::Shape& x) { return x.kind == model::ShapeKind::Ink; };
    model::Shape* target = nullptr;
    if (id) {
      // An id that belongs to a shape of another kind counts as not found.
      const auto it = std::find_if(shapes.begin(), shapes.end(), [&](const model::Shape& x) { return x.id == *id && is_ink(x); });
      if (it != shapes.end()) target = &shapes.mut(std::size_t(it - shapes.begin()));
    } else {
      const auto it = std::find_if(std::make_reverse_iterator(shapes.end()), std::make_reverse_iterator(shapes.begin()), is_ink);
      // base() of a reverse iterator points one past the element it stands for: ink at index 2
      // gives 3, less 1.
      if (it != std::make_reverse_iterator(shapes.begin())) target = &shapes.mut(std::size_t(it.base() - shapes.begin()) - 1);
    }
    if (target == nullptr) return core::Err{invalid_params("draw.inkToShape", "no ink stroke to convert")};
    const float w = std::max(target->anchor.width, 1.0f), h = std::max(target->anchor.height, 1.0f);
    // The points live in the shape's text, so they must be read before the text is cleared below.
    const model::ShapeKind kind = recognize_ink_shape(model::parse_ink_points(target->text), w, h);
    target->kind = kind;
    target->text.clear();
    // The fill of an ink shape carries the pen's width (see draw_stroke), so it has to be replaced
    // here or the width would be left behind as a colour.
    target->fill = kind == model::ShapeKind::Line ? target->line : model::Color::automatic();
    Json out = Json::object();
    out["kind"] = model::name_of(kind);
    return out;
  });
}

}  // namespace quorvel::engine::draw
