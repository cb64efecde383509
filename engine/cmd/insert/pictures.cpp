// Insert Picture: a picture read from a file or base64 text goes into one cell, checked and decoded
// once under the cell picture limits, or over the cells as a floating image.

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/cmd/insert/handlers.hpp"
#include "engine/engine_records.hpp"
#include "engine/file_policy.hpp"
#include "engine/kept_numbers.hpp"
#include "engine/open_file.hpp"
#include "engine/open_workbook.hpp"
#include "engine/params.hpp"
#include "engine/picture_codec.hpp"
#include "engine/transaction.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"

namespace quorvel::engine::insert {

namespace {

// Measured on the decoded bytes, not the base64 text; a picture of exactly 67,108,864 bytes still
// passes.
constexpr std::size_t FLOATING_PICTURE_MAX_BYTES = 64u * 1024 * 1024;
constexpr float DEFAULT_PICTURE_WIDE = 640;
// Used when image_size finds no size, so the insert goes on; at 320 wide it is under the default
// width and is not scaled.
constexpr PixelSize UNREADABLE_PICTURE_SIZE{320, 240};
constexpr std::string_view PROTECTED_CELL_TEXT = "The cell you're trying to change is on a protected sheet.";

EngineError picture_error(std::string_view message) { return invalid_params("insert.picture", message); }

// A number sent as text counts as absent, so the caller's default applies instead of an error.
std::optional<double> number_param(const Json& params, std::string_view key) {
  const Json* v = find_param(params, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

// Checks run from the cheapest to the dearest: byte count, kind, header, then a full decode. All
// of them, and the choice and protection of the cell, come before the transaction starts, so a
// refused picture opens no edit.
CommandResult insert_in_cell(Engine& engine, const Json& params, std::string bytes) {
  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (bytes.size() > PICTURE_MAX_BYTES) return core::Err{picture_error("cell pictures must be at most 16 MiB")};
  const PictureKind kind = guess_picture_kind(view);
  if (kind == PictureKind::Unknown) return core::Err{picture_error("choose a valid PNG or JPEG picture")};
  // A kind that is recognised but not accepted gets its own message, apart from bytes that match
  // no known kind.
  if (kind != PictureKind::Png && kind != PictureKind::Jpeg) {
    return core::Err{picture_error("cell pictures support PNG and JPEG")};
  }
  const std::optional<PictureHeader> header = read_picture_header(view);
  if (!header) return core::Err{picture_error("invalid image dimensions")};
  // Held in 64 bits so that w * h cannot wrap. The side and area limits are both needed: 8192 by
  // 8192 passes the side test but has about 67 million pixels.
  const std::uint64_t w = header->width, h = header->height;
  if (w == 0 || h == 0 || w > PICTURE_MAX_SIDE || h > PICTURE_MAX_SIDE || w * h > PICTURE_MAX_PIXELS) {
    return core::Err{picture_error("cell pictures are limited to 8192 pixels per side and 16 million pixels")};
  }
  // A readable header does not prove that the pixel data is whole, so the picture is decoded once
  // here. The decoded pixels are dropped; the cell stores the bytes as given.
  if (!decode_picture(view)) return core::Err{picture_error("picture cannot be decoded within the 64 MiB limit")};
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  const std::size_t sheet_index = wb.active_sheet;
  if (sheet_index >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
  const model::Sheet& sheet = *wb.sheets[sheet_index];
  core::CellRef at = book->active_cell;
  // A text `at` has to parse or the command is refused; a missing `at`, or one that is not text,
  // leaves the active cell as the target.
  if (const Json* given = find_param(params, "at"); given != nullptr && given->is_string()) {
    const std::optional<core::CellRef> parsed = core::parse_cell_ref(given->get_ref<const std::string&>());
    if (!parsed) return core::Err{picture_error("invalid cell address")};
    at = *parsed;
  }
  // Inside a merge the target moves to the merge's start, before the protection test, so the cell
  // tested, filled and reported is the same one. With B2:D4 merged, C3 becomes B2.
  if (const std::optional<core::RangeRef> merged = model::merge_at(sheet, at.row, at.col)) at = merged->start;
  // The style's locked flag counts only on a protected sheet; without protection the style is not
  // looked up at all.
  const bool locked =
      sheet.protection && model::style_by_id(*wb.styles, model::effective_style_id(sheet, at.row, at.col)).protection.locked;
  // A locked cell can still be open through the book's unlocked ranges, so check_cell_editable has
  // the last word. Its own error is replaced by the fixed text above.
  if (locked && check_cell_editable(sheet, at.row, at.col, book->unlocked_ranges)) {
    return core::Err{EngineError::message(std::string(PROTECTED_CELL_TEXT))};
  }
  auto picture = std::make_shared<model::CellPicture>();
  // `view` only points into `bytes`, which ends with this function, so the picture needs its own
  // copy.
  picture->data.assign(view.begin(), view.end());
  // The type comes from the header that was read; a `mime` parameter plays no part for cell
  // pictures.
  picture->mime = header->format == PictureFormat::Png ? "image/png" : "image/jpeg";
  if (const std::optional<std::string_view> alt = get_str_param(params, "alt")) picture->alt = std::string(*alt);
  return run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    // The sheet is fetched again from the transaction's workbook, as the one used for the checks
    // is read-only.
    auto s = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!s.ok()) return core::Err{s.error()};
    model::put_cell_picture(**s, at.row, at.col, picture);
    tx.mark_changed(sheet_index, at.row, at.col);
    Json result = Json::object();
    result["cell"] = core::range_ref_to_a1(core::RangeRef::single(at));
    result["placement"] = "cell";
    return result;
  });
}

CommandResult insert_over_cells(Engine& engine, const Json& params, std::string bytes) {
  if (bytes.size() > FLOATING_PICTURE_MAX_BYTES) return core::Err{picture_error("image larger than 64 MB")};
  const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::string mime;
  if (const std::optional<std::string_view> given = get_str_param(params, "mime")) {
    mime = std::string(*given);
  } else {
    mime = guess_picture_kind(view) == PictureKind::Png ? "image/png" : "image/jpeg";
  }
  const PixelSize pixels = image_size(view).value_or(UNREADABLE_PICTURE_SIZE);
  const OpenWorkbook* book = engine.active_book();
  if (book == nullptr) return core::Err{EngineError::no_workbook()};
  const model::Workbook& wb = *book->model;
  const std::size_t sheet_index = wb.active_sheet;
  if (sheet_index >= wb.sheets.size()) return core::Err{EngineError::no_workbook()};
  // Fixed before the edit, so the stored image, the result and the follow-up call all carry the
  // same id.
  const std::uint32_t id = next_object_id(*engine.active_book());
  // Held from before the edit, because follow_new_objects is given both this workbook and the book
  // after the edit.
  const SharedWorkbook before = book->model;
  auto cell = resolve_cell_arg(engine, params, "at", sheet_index);
  if (!cell.ok()) return core::Err{cell.error()};
  // Pictures are only ever shrunk: 1280 by 960 gets scale 0.5 and lands at 640 by 480, while 200
  // wide would give 3.2 and is held at 1. Raising the width to at least 1 avoids a division by
  // zero.
  const float scale = std::min(DEFAULT_PICTURE_WIDE / float(std::max<std::uint32_t>(pixels.width, 1)), 1.0f);
  model::Image image;
  image.id = id;
  image.anchor.cell = cell->value_or(book->active_cell);
  const std::optional<double> width = number_param(params, "width");
  const std::optional<double> height = number_param(params, "height");
  // Each side is overridden by itself: for a 1280 by 960 picture, a `width` of 300 alone gives 300
  // by 480.
  image.anchor.width = width ? float(*width) : float(pixels.width) * scale;
  image.anchor.height = height ? float(*height) : float(pixels.height) * scale;
  image.anchor.mode = parse_anchor_mode_param(params).value_or(model::AnchorMode::MoveOnly);
  // Sizes beyond what an anchor holds are brought into its range, as a file's would be.
  image.anchor = model::clamp_anchor(image.anchor);
  image.data = model::make_image_data(std::vector<std::uint8_t>(view.begin(), view.end()));
  image.mime = std::move(mime);
  if (const std::optional<std::string_view> alt = get_str_param(params, "alt")) image.alt = std::string(*alt);
  CommandResult result = run_edit_transaction(engine, params, [&](const Json&, EditTransaction& tx) -> CommandResult {
    auto s = sheet_mut_or_error(tx.workbook, sheet_index);
    if (!s.ok()) return core::Err{s.error()};
    (*s)->images.push_back(image);
    Json result = Json::object();
    result["image"] = id;
    return result;
  });
  // Only a successful insert is followed up. The book is asked for anew after the edit, and the id
  // pair has equal ends because one image was added.
  if (result.ok()) {
    if (OpenWorkbook* after = engine.active_book()) follow_new_objects(*after, before, std::nullopt, std::pair{id, id});
  }
  return result;
}

}  // namespace

// With both `base64` and `path` given, `base64` wins and the file is not read. With neither,
// nothing is edited: a dialog is queued for the interface and the result is null. Leaving out
// `placement` means over the cells.
CommandResult insert_picture(Engine& engine, const Json& params) {
  const std::optional<std::string_view> placement = get_str_param(params, "placement");
  // Tested before any bytes are fetched, so a wrong placement never causes a file to be read.
  if (placement && *placement != "cell" && *placement != "overCells") {
    return core::Err{picture_error("placement must be cell or overCells")};
  }
  const bool in_cell = placement && *placement == "cell";
  std::string bytes;
  if (const std::optional<std::string_view> text = get_str_param(params, "base64")) {
    std::optional<std::string> decoded = decode_base64_payload(*text);
    if (!decoded) return core::Err{picture_error("invalid base64")};
    bytes = std::move(*decoded);
  } else if (const std::optional<std::string_view> path = get_str_param(params, "path")) {
    core::Result<std::string, std::string> read = read_local_file(*path);
    if (!read.ok()) return core::Err{EngineError::message(read.error())};
    bytes = std::move(*read);
  } else {
    UiEffect effect;
    effect.kind = UiEffect::Kind::OpenDialog;
    effect.name = "insertPicture";
    effect.args = Json::object();
    // The dialog receives the placement already settled, including the default.
    effect.args["placement"] = in_cell ? "cell" : "overCells";
    engine.ui_effects.push_back(std::move(effect));
    return Json(nullptr);
  }
  return in_cell ? insert_in_cell(engine, params, std::move(bytes)) : insert_over_cells(engine, params, std::move(bytes));
}

}  // namespace quorvel::engine::insert
