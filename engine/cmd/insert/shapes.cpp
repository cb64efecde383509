// Shapes, icons and text boxes: the shape the parameters describe, appended to the active sheet, and
// the text of a text box.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "engine/cmd/insert/chart_build.hpp"
#include "engine/cmd/insert/handlers.hpp"
#include "engine/cmd/insert/object_params.hpp"
#include "engine/color_param.hpp"
#include "engine/kept_numbers.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/transaction.hpp"
#include "model/drawing.hpp"

namespace quorvel::engine::insert {

namespace {

// Builds shapes, text boxes and icons from command parameters and puts them on the active sheet.
// The insert commands find the sheet, take a new object id, settle anchor, colours and size, and
// hand the finished shape to one helper that runs the edit transaction. The sheet lookup has to
// come before the id and anchor steps, because those dereference the active book without testing
// it. The text command checks everything against the current model first and opens a transaction
// only when the text differs. The transaction functions change the transaction's workbook, not the
// engine's.
constexpr float DEFAULT_SHAPE_WIDTH = 144;
constexpr float DEFAULT_SHAPE_HEIGHT = 96;
constexpr double DEFAULT_ICON_SIZE = 48;
constexpr double MIN_ICON_SIZE = 8;
constexpr double MAX_ICON_SIZE = 1000;
constexpr float ICON_OFFSET = 4;
constexpr std::size_t MAX_TEXT_BOX_CHARS = 32'767;
constexpr std::string_view PROTECTED_OBJECT_TEXT = "The cell or chart you're trying to change is on a protected sheet.";

// The accent-1 fill and its darker outline of a drawn shape; a text box is white with a grey outline.
constexpr model::Color SHAPE_FILL = model::Color::from_theme(4, 0);
constexpr model::Color SHAPE_LINE = model::Color::from_theme(4, -250);
constexpr model::Color TEXT_BOX_FILL = model::Color::from_rgb(0xFFFFFF);
constexpr model::Color TEXT_BOX_LINE = model::Color::from_rgb(0x808080);
constexpr model::Color ICON_FILL = model::Color::from_theme(1, 0);

struct KindWord {
  std::string_view word;
  model::ShapeKind kind;
};
// Two words may name one kind: both `oval` and `ellipse` give Ellipse. The comparison is exact, so
// `Oval` matches nothing here.
constexpr KindWord SHAPE_KIND_WORDS[] = {
    {"rectangle", model::ShapeKind::Rectangle}, {"roundedRectangle", model::ShapeKind::RoundedRectangle},
    {"oval", model::ShapeKind::Ellipse},        {"ellipse", model::ShapeKind::Ellipse},
    {"triangle", model::ShapeKind::Triangle},   {"line", model::ShapeKind::Line},
    {"arrow", model::ShapeKind::Arrow},         {"textBox", model::ShapeKind::TextBox},
};

model::ShapeKind shape_kind_param(const Json& params) {
  const std::optional<std::string_view> word = get_str_param(params, "kind");
  if (word) {
    for (const KindWord& k : SHAPE_KIND_WORDS) {
      if (k.word == *word) return k.kind;
    }
  }
  // Reached for a missing word and for an unknown one; neither is an error.
  return model::ShapeKind::Rectangle;
}

EngineError set_text_error(std::string_view message) { return invalid_params("shape.setText", message); }

// The anchor cell of a new object: `at` on the active sheet, else the active cell.
core::Result<core::CellRef, EngineError> anchor_cell_param(const Engine& engine, const Json& params,
                                                           std::size_t sheet_index) {
  auto cell = resolve_cell_arg(engine, params, "at", sheet_index);
  if (!cell.ok()) return core::Err{cell.error()};
  // An absent `at` arrives as a successful result with an empty optional, which is what lets the
  // active cell stand in; a bad `at` has already returned its error.
  return cell->value_or(engine.active_book()->active_cell);
}

// Appends the shape to the sheet inside one edit transaction and keeps the book's largest id.
CommandResult append_shape(Engine& engine, const Json& params, std::size_t sheet_index, model::Shape shape) {
  // Holds the model as it was before the edit, since follow_new_objects is given both the changed
  // book and this earlier state.
  const SharedWorkbook before = engine.active_book()->model;
  const std::uint32_t id = shape.id;
  // The lambda holds the shape by reference, so it must not outlive this call.
  CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return insert_shape_transaction(tx, sheet_index, shape);
  });
  if (result.ok()) {
    // The book is fetched again after the edit, and a failed transaction skips this step. One
    // shape was added, so its id fills both halves of the pair.
    if (OpenWorkbook* after = engine.active_book()) follow_new_objects(*after, before, std::nullopt, std::pair{id, id});
  }
  return result;
}

// The active sheet of the open workbook, or the no-workbook error.
core::Result<std::size_t, EngineError> active_sheet_index(const Engine& engine) {
  const OpenWorkbook* book = engine.active_book();
  // A book without sheets fails here too: index 0 is not below a size of 0. After success, callers
  // may dereference the active book and index its sheets.
  if (book == nullptr || book->model->active_sheet >= book->model->sheets.size()) {
    return core::Err{EngineError::no_workbook()};
  }
  return std::size_t(book->model->active_sheet);
}

}  // namespace

CommandResult insert_shape_transaction(EditTransaction& tx, std::size_t sheet_index, const model::Shape& shape) {
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  (*s)->shapes.push_back(shape);
  Json out = Json::object();
  out["shape"] = shape.id;
  return out;
}

CommandResult set_shape_text_transaction(EditTransaction& tx, std::size_t sheet_index, std::uint32_t id,
                                         const std::string& text) {
  auto s = sheet_mut_or_error(tx.workbook, sheet_index);
  if (!s.ok()) return core::Err{s.error()};
  model::RunList<model::Shape>& shapes = (*s)->shapes;
  for (std::size_t k = 0; k < shapes.size(); ++k) {
    // Elements are read through a const view, and mutable access is asked for only on the one that
    // matches.
    if (std::as_const(shapes)[k].id == id) {
      shapes.mut(k).text = text;
      return Json(nullptr);
    }
  }
  // The id is looked up again in the transaction's workbook, so this error can arise even after
  // shape_set_text has found the shape in the engine's model.
  return core::Err{set_text_error("no such text box")};
}

CommandResult insert_shape(Engine& engine, const Json& params) {
  const model::ShapeKind kind = shape_kind_param(params);
  auto sheet_index = active_sheet_index(engine);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  model::Shape shape;
  shape.kind = kind;
  // Needs the open book that active_sheet_index has just confirmed.
  shape.id = next_object_id(*engine.active_book());
  auto cell = anchor_cell_param(engine, params, *sheet_index);
  if (!cell.ok()) return core::Err{cell.error()};
  shape.anchor.cell = *cell;
  const bool text_box = kind == model::ShapeKind::TextBox;
  // A colour that is absent or yields no value falls back to the default for the kind: white for a
  // text box, the theme fill for the rest.
  shape.fill = parse_color_param(find_param(params, "fill")).value_or(text_box ? TEXT_BOX_FILL : SHAPE_FILL);
  shape.line = parse_color_param(find_param(params, "line")).value_or(text_box ? TEXT_BOX_LINE : SHAPE_LINE);
  shape.anchor.width = float(get_number_param(params, "width").value_or(DEFAULT_SHAPE_WIDTH));
  // A line without a height gets 0 instead of 96, so by default it is 144 wide and level.
  shape.anchor.height =
      float(get_number_param(params, "height").value_or(kind == model::ShapeKind::Line ? 0 : DEFAULT_SHAPE_HEIGHT));
  // A size beyond what an anchor holds (1e39 is no float) is brought into its range, as a file's is.
  shape.anchor = model::clamp_anchor(shape.anchor);
  shape.anchor.mode = parse_anchor_mode_param(params).value_or(model::AnchorMode::MoveAndSize);
  // Text is stored for whatever kind was asked for, not only for text boxes.
  if (const std::optional<std::string_view> text = get_str_param(params, "text")) shape.text = std::string(*text);
  return append_shape(engine, params, *sheet_index, std::move(shape));
}

CommandResult insert_text_box(Engine& engine, const Json& params) {
  // Setting `kind` is the whole difference: insert_shape derives the white fill and grey outline
  // from it.
  return insert_shape(engine, with_param(params, "kind", "textBox"));
}

CommandResult insert_icons(Engine& engine, const Json& params) {
  model::Shape shape;
  shape.kind = model::ShapeKind::Icon;
  // For an icon, the shape's text field carries the icon's name.
  shape.text = std::string(get_str_param(params, "name").value_or(model::DEFAULT_ICON_NAME));
  double size = get_number_param(params, "size").value_or(DEFAULT_ICON_SIZE);
  // A size outside the limits is moved to the nearer one instead of being refused: 5 becomes 8 and
  // 2000 becomes 1000.
  size = size < MIN_ICON_SIZE ? MIN_ICON_SIZE : size > MAX_ICON_SIZE ? MAX_ICON_SIZE : size;
  auto sheet_index = active_sheet_index(engine);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  shape.id = next_object_id(*engine.active_book());
  auto cell = anchor_cell_param(engine, params, *sheet_index);
  if (!cell.ok()) return core::Err{cell.error()};
  shape.fill = parse_color_param(find_param(params, "color")).value_or(ICON_FILL);
  shape.line = model::Color::automatic();
  // One size serves as both width and height, so the icon is square, set in from the cell's corner
  // by the same offset both ways.
  shape.anchor = model::Anchor{*cell, ICON_OFFSET, ICON_OFFSET, float(size), float(size),
                               parse_anchor_mode_param(params).value_or(model::AnchorMode::MoveAndSize)};
  return append_shape(engine, params, *sheet_index, std::move(shape));
}

CommandResult shape_set_text(Engine& engine, const Json& params) {
  const std::optional<std::uint32_t> id = text_box_id_param(params);
  if (!id) return core::Err{set_text_error("`id` must be a text box id")};
  const std::optional<std::string_view> text = get_str_param(params, "text");
  if (!text) return core::Err{set_text_error("`text` must be a string")};
  // The limit counts code points, not bytes, so an accented letter stored in two bytes counts
  // once. Exactly 32,767 is still accepted.
  if (core::code_point_count(*text) > MAX_TEXT_BOX_CHARS) {
    return core::Err{set_text_error("`text` is longer than 32,767 characters")};
  }
  auto sheet_index = active_sheet_index(engine);
  if (!sheet_index.ok()) return core::Err{sheet_index.error()};
  const model::Sheet& sheet = *engine.active_book()->model->sheets[*sheet_index];
  // Points into the current model, so it is used only for the checks before the transaction.
  const model::Shape* found = nullptr;
  for (const model::Shape& shape : sheet.shapes) {
    if (shape.id == *id) {
      found = &shape;
      break;
    }
  }
  if (found == nullptr) return core::Err{set_text_error("no such text box")};
  if (found->kind != model::ShapeKind::TextBox) return core::Err{set_text_error("the shape is not a text box")};
  if (sheet.protection) return core::Err{EngineError::message(std::string(PROTECTED_OBJECT_TEXT))};
  // Unchanged text ends here without a transaction. The protection test comes first, so a
  // protected sheet gives its error even for the same text.
  if (found->text == *text) return Json(nullptr);
  // The parameter is only a view, while the transaction function takes a string, so the text is
  // copied once here.
  const std::string new_text(*text);
  const std::uint32_t target = *id;
  const std::size_t index = *sheet_index;
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) {
    return set_shape_text_transaction(tx, index, target, new_text);
  });
}

}  // namespace quorvel::engine::insert
