// Anchors, pictures and shapes in the workbook's JSON text.

#include <algorithm>
#include <cmath>
#include <string>

#include "model/drawing.hpp"
#include "model/json_record_helpers.hpp"
#include "model/json_records.hpp"

namespace quorvel::model {

using namespace json_detail;

namespace {

// A length the model should never hold (not finite) is written as 0.0, which reads back.
void write_length(JsonWriter& w, float x) { w.f32(std::isfinite(x) ? x : 0.0f); }

// An anchor length as it reads back: not finite as 0.0, else within the anchor's bounds.
void write_anchor_length(JsonWriter& w, float x) {
  // An infinite length is written as 0 here, while clamp_anchor would take it to the bound. A
  // finite 20,000,000 is written as 10,000,000.
  w.f32(std::isfinite(x) ? std::clamp(x, -MAX_ANCHOR_LENGTH, MAX_ANCHOR_LENGTH) : 0.0f);
}

}  // namespace

// ---- Anchors ----

bool read_anchor_mode_json(JsonReader& r, AnchorMode& out) { return read_enum(r, variant_names<AnchorMode>(), out); }

bool read_anchor_json(JsonReader& r, Anchor& out) {
  // The lambda gets a field's position in this table, so the order here and the case numbers below
  // must change together.
  static constexpr FieldSpec FIELDS[] = {{"cell"},  {"dx"},     {"dy"},
                                         {"width"}, {"height"}, {"mode", FieldKind::Default}};
  // Filled in a local first, so a failed read leaves the caller's anchor as it was. A mode that is
  // not read stays MoveAndSize.
  Anchor a;
  if (!read_record(r, "Anchor", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return read_cell_ref_json(r, a.cell);
          case 1: return r.read_f32(a.dx);
          case 2: return r.read_f32(a.dy);
          case 3: return r.read_f32(a.width);
          case 4: return r.read_f32(a.height);
          default: return read_anchor_mode_json(r, a.mode);
        }
      })) {
    return false;
  }
  // Clamping happens once all fields are in, so an oversized length in the text is brought to the
  // bound and does not fail the read.
  out = clamp_anchor(a);
  return true;
}

// Writes the "anchor" key as well as its object, so the caller must have an object open and must
// not write the key itself.
void write_anchor_json(JsonWriter& w, const Anchor& anchor) {
  w.key("anchor");
  w.begin_object();
  w.key("cell");
  write_cell_ref_json(w, anchor.cell);
  w.key("dx");
  write_anchor_length(w, anchor.dx);
  w.key("dy");
  write_anchor_length(w, anchor.dy);
  w.key("width");
  write_anchor_length(w, anchor.width);
  w.key("height");
  write_anchor_length(w, anchor.height);
  w.key("mode");
  write_enum(w, anchor.mode);
  w.end_object();
}

// ---- Pictures ----

bool read_image_json(JsonReader& r, Image& out) {
  static constexpr FieldSpec FIELDS[] = {{"id"}, {"anchor"}, {"data"}, {"mime"}, {"alt"}};
  Image image;
  if (!read_record(r, "Image", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return r.read_u32(image.id);
          case 1: return read_anchor_json(r, image.anchor);
          case 2: {
            Bytes bytes;
            if (!read_base64_data_json(r, bytes)) return false;
            // No bytes are held as a null pointer, not as an empty vector, which is the form Image
            // uses for a picture without data. Otherwise the bytes are moved into the shared
            // immutable block.
            image.data = bytes.empty() ? ImageData{} : make_image_data(std::move(bytes));
            return true;
          }
          case 3: return r.read_string(image.mime);
          default: return r.read_string(image.alt);
        }
      })) {
    return false;
  }
  out = std::move(image);
  return true;
}

bool read_image_list_json(JsonReader& r, RunList<Image>& out) {
  // The pictures are gathered in a plain vector and handed to the run list only when the whole
  // list has been read, so a bad record leaves the old list in place.
  std::vector<Image> images;
  if (!read_record_list(r, images, [&](Image& image) { return read_image_json(r, image); })) return false;
  out = std::move(images);
  return true;
}

void write_image_list_json(JsonWriter& w, std::string_view key, const RunList<Image>& images) {
  w.key(key);
  w.begin_array();
  for (const Image& image : images) {
    w.begin_object();
    w.key("id");
    w.u64(image.id);
    write_anchor_json(w, image.anchor);
    w.key("data");
    // A picture without data passes a null pointer together with size 0; data_size() makes the
    // same null test, so the two agree.
    write_base64_data_json(w, image.data ? image.data->data() : nullptr, image.data_size());
    w.key("mime");
    w.string(image.mime);
    w.key("alt");
    w.string(image.alt);
    w.end_object();
  }
  w.end_array();
}

// ---- Shapes ----

bool read_shape_kind_json(JsonReader& r, ShapeKind& out) { return read_enum(r, variant_names<ShapeKind>(), out); }

bool read_shape_format_json(JsonReader& r, ShapeFormat& out) {
  using K = FieldKind;
  // All ten fields are marked Default, unlike those of a shape, where only the format is. A field
  // that is not read keeps the value ShapeFormat starts with: false for the flags, none for the
  // optionals.
  static constexpr FieldSpec FIELDS[] = {
      {"no_line", K::Default},      {"font_size", K::Default}, {"bold", K::Default},  {"italic", K::Default},
      {"font", K::Default},         {"text_color", K::Default}, {"text_outline", K::Default},
      {"align", K::Default},        {"anchor", K::Default},    {"rtl", K::Default}};
  ShapeFormat f;
  if (!read_record(r, "ShapeFormat", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return r.read_bool(f.no_line);
          case 1: return read_optional(r, f.font_size, [&](float& v) { return r.read_f32(v); });
          case 2: return r.read_bool(f.bold);
          case 3: return r.read_bool(f.italic);
          case 4: return read_optional_string(r, f.font);
          case 5: return read_optional_color_json(r, f.text_color);
          case 6:
            return read_optional(r, f.text_outline, [&](TextOutline& o) {
              // The outline is a two-element array, colour and then width, not an object with
              // keys. write_shape_format_json must keep the same order.
              return read_pair(r, [&] { return read_color_json(r, o.color); }, [&] { return r.read_f32(o.width); });
            });
          case 7:
            return read_optional(r, f.align, [&](TextAlign& a) { return read_enum(r, variant_names<TextAlign>(), a); });
          case 8:
            // This is the text's vertical place (TextAnchor), not the position on the sheet that a
            // shape's own "anchor" field holds.
            return read_optional(r, f.anchor,
                                 [&](TextAnchor& a) { return read_enum(r, variant_names<TextAnchor>(), a); });
          default: return r.read_bool(f.rtl);
        }
      })) {
    return false;
  }
  out = std::move(f);
  return true;
}

bool read_shape_json(JsonReader& r, Shape& out) {
  static constexpr FieldSpec FIELDS[] = {{"id"},   {"kind"}, {"anchor"},
                                         {"fill"}, {"line"}, {"text"}, {"format", FieldKind::Default}};
  // The shape is built aside and moved out only on success, so a failure in a nested anchor,
  // colour or format does not leave the caller with half a shape.
  Shape shape;
  if (!read_record(r, "Shape", FIELDS, [&](std::size_t i) {
        switch (i) {
          case 0: return r.read_u32(shape.id);
          case 1: return read_shape_kind_json(r, shape.kind);
          case 2: return read_anchor_json(r, shape.anchor);
          case 3: return read_color_json(r, shape.fill);
          case 4: return read_color_json(r, shape.line);
          case 5: return r.read_string(shape.text);
          default: return read_shape_format_json(r, shape.format);
        }
      })) {
    return false;
  }
  out = std::move(shape);
  return true;
}

bool read_shape_list_json(JsonReader& r, std::vector<Shape>& out) {
  // Reads straight into the caller's vector, without the temporary that read_image_list_json uses,
  // so do not count on the old contents after a failure.
  return read_record_list(r, out, [&](Shape& shape) { return read_shape_json(r, shape); });
}

void write_shape_format_json(JsonWriter& w, const ShapeFormat& f) {
  w.begin_object();
  w.key("no_line");
  w.boolean(f.no_line);
  w.key("font_size");
  // A size that is not finite is written as null, as if none were set, so the shape falls back to
  // the drawing's default size and not to 0.
  if (f.font_size && std::isfinite(*f.font_size)) {
    w.f32(*f.font_size);
  } else {
    w.null();
  }
  w.key("bold");
  w.boolean(f.bold);
  w.key("italic");
  w.boolean(f.italic);
  w.key("font");
  write_optional_string(w, f.font);
  w.key("text_color");
  if (f.text_color) {
    write_color_json(w, *f.text_color);
  } else {
    w.null();
  }
  w.key("text_outline");
  if (f.text_outline) {
    w.begin_array();
    write_color_json(w, f.text_outline->color);
    // An outline width has no anchor bound: 20,000,000 is written unchanged, and only a value that
    // is not finite becomes 0.
    write_length(w, f.text_outline->width);
    w.end_array();
  } else {
    w.null();
  }
  w.key("align");
  if (f.align) {
    write_enum(w, *f.align);
  } else {
    w.null();
  }
  w.key("anchor");
  if (f.anchor) {
    write_enum(w, *f.anchor);
  } else {
    w.null();
  }
  w.key("rtl");
  w.boolean(f.rtl);
  w.end_object();
}

// Writes the key and the array, so it must be called inside an open object. An empty list still
// gives the key with [].
void write_shape_list_json(JsonWriter& w, std::string_view key, const RunList<Shape>& shapes) {
  w.key(key);
  w.begin_array();
  for (const Shape& shape : shapes) {
    w.begin_object();
    w.key("id");
    w.u64(shape.id);
    w.key("kind");
    write_enum(w, shape.kind);
    // Writes its own key, which is why no w.key call stands before it as for the other fields.
    write_anchor_json(w, shape.anchor);
    w.key("fill");
    write_color_json(w, shape.fill);
    w.key("line");
    write_color_json(w, shape.line);
    w.key("text");
    w.string(shape.text);
    w.key("format");
    // Written even when the format is all defaults, with null for each optional that is not set,
    // although the reader marks this field Default.
    write_shape_format_json(w, shape.format);
    w.end_object();
  }
  w.end_array();
}

}  // namespace quorvel::model
