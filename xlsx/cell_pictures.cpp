/*
 * Follows a workbook's relationships to its metadata part and from there to the rich values, their
 * structures and their image relationships, then turns the chain into a table of shared pictures.
 * Each stage refers to the next by position, so a record that fails stays in its list as a null or
 * empty entry instead of being dropped. Tolerated faults become notices and yield an empty table
 * or a null picture, while hard limits and unreadable relationships come back as errors. Image
 * content is recognised from its leading bytes and size-checked before it is kept.
 */
#include "xlsx/cell_pictures.hpp"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/text.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

// Reads four bytes, high byte first: 00 00 04 00 gives 1024. The cast through unsigned char keeps
// bytes of 0x80 and above from being sign-extended. The caller must have checked that at + 3 is
// inside the view.
std::uint32_t be32(std::string_view b, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(b[at])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(b[at + 2])) << 8) |
         std::uint32_t(static_cast<unsigned char>(b[at + 3]));
}

std::uint32_t be16(std::string_view b, std::size_t at) {
  return (std::uint32_t(static_cast<unsigned char>(b[at])) << 8) | std::uint32_t(static_cast<unsigned char>(b[at + 1]));
}

unsigned char byte_at(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }

// The explicit length of 16 is needed because the literal contains zero bytes, which would
// otherwise end it early. It covers the 8-byte signature, the header chunk's length of 13 and its
// name.
constexpr std::string_view PNG_HEAD("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);

// Finds the pixel size from headers alone, without decoding the image, and applies no limit to it;
// sniff_picture_format does that.
std::optional<PictureFormat> measure(std::string_view bytes) {
  // More than 32 bytes means the whole header chunk is present: 8 of signature, then 4 + 4 + 13 +
  // 4. Width and height are the first two fields of its data, at 16 and 20.
  if (bytes.size() > 32 && bytes.substr(0, 16) == PNG_HEAD) {
    return PictureFormat{"image/png", "png", be32(bytes, 16), be32(bytes, 20)};
  }
  if (bytes.size() < 3 || byte_at(bytes, 0) != 0xFF || byte_at(bytes, 1) != 0xD8) return std::nullopt;
  std::size_t pos = 2;
  const std::size_t n = bytes.size();
  // Each turn starts on the 0xFF that introduces a marker and moves pos past that marker's
  // segment, so every pass advances and the loop ends.
  while (pos < n) {
    if (byte_at(bytes, pos) != 0xFF) return std::nullopt;
    while (pos < n && byte_at(bytes, pos) == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return std::nullopt;
    const std::size_t m_pos = pos;
    const unsigned char m = byte_at(bytes, m_pos);
    if (m == 0xD9 || m == 0xDA) return std::nullopt;  // end of image or scan before any frame
    // These markers stand alone with no length field, so reading one would take the following
    // bytes for a size.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      pos = m_pos + 1;
      continue;
    }
    if (m_pos + 2 >= n) return std::nullopt;
    const std::uint32_t length = be16(bytes, m_pos + 1);
    // The length counts its own two bytes, so anything below 2 is malformed. It must also end
    // inside the data, which bounds the reads that follow.
    if (length < 2 || m_pos + 1 + length > n) return std::nullopt;
    // C4, C8 and CC lie in the frame range but are not frame headers: they are Huffman tables, a
    // reserved code and arithmetic-coding conditioning.
    const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (frame && length >= 8) {
      if (m_pos + 8 > n) return std::nullopt;
      // After the marker come two length bytes and one of sample precision, then height before
      // width, hence offset 6 for the width and 4 for the height.
      return PictureFormat{"image/jpeg", "jpeg", be16(bytes, m_pos + 6), be16(bytes, m_pos + 4)};
    }
    // With the marker at 3 and a length of 16, the next 0xFF is expected at 3 + 1 + 16 = 20.
    pos = m_pos + 1 + length;
  }
  return std::nullopt;
}

// ---- Reading ----

struct Reader {
  Package& package;
  ImportWarnings& warnings;
};

// Gathers the children with the given name, in document order, since their positions are what
// other records refer to. The pointers lead into parent's own children, so the parsed tree must
// stay alive and unchanged while the list is used.
core::Result<std::vector<const XmlElement*>, FileError> collect_metadata_records(Reader& r, const XmlElement& parent,
                                                                                std::string_view name) {
  std::vector<const XmlElement*> records;
  for (const XmlElement& child : parent.children) {
    if (child.name != name) continue;
    // Tested before adding, so exactly MAX_METADATA_RECORDS are accepted and one more is an error.
    // Children with other names do not count towards it.
    if (records.size() >= MAX_METADATA_RECORDS) {
      return Err{FileError{FileError::TooLarge, "too many cell-picture metadata records"}};
    }
    records.push_back(&child);
  }
  // A wrong or unreadable count only leaves a notice; the records actually found are what counts.
  if (xml_attr(parent, "count")) {
    const auto count = xml_attr_u32(parent, "count");
    if (!count || *count != records.size()) {
      push_warning(r.warnings, "cell-picture " + parent.name + " count does not match its records");
    }
  }
  return records;
}

// Has three outcomes: an error only for a part over the size limit, an empty optional with a
// notice for a part that is absent, damaged or has another root, and otherwise the parsed tree.
// Callers must test both layers before using the tree.
core::Result<std::optional<XmlElement>, FileError> read_rich_data_part(Reader& r, std::string_view part,
                                                                      std::string_view root_name) {
  auto bytes = read_part(r.package, part, RICH_DATA_PART_LIMIT);
  if (!bytes) {
    if (bytes.error().kind == FileError::TooLarge) return Err{std::move(bytes.error())};
    push_warning(r.warnings,
                 "missing or damaged cell-picture part " + std::string(part) + ": " + file_error_text(bytes.error()));
    return std::optional<XmlElement>{};
  }
  if (!*bytes) {
    push_warning(r.warnings, "missing or damaged cell-picture part " + std::string(part) + ": ");
    return std::optional<XmlElement>{};
  }
  auto root = parse_xml_tree(**bytes);
  if (!root || root->name != root_name) {
    push_warning(r.warnings, "invalid cell-picture part " + std::string(part));
    return std::optional<XmlElement>{};
  }
  return std::optional<XmlElement>(std::move(*root));
}

// Returns the target shared by all relationships of the type. One external entry, or two entries
// with different targets, rejects the type altogether with a notice; repeats of the same target
// are harmless. When there is none it stays silent, and the caller decides whether that matters.
std::optional<std::string> find_rich_data_relationship(Reader& r, const std::vector<Relationship>& rels,
                                                       std::string_view type) {
  const Relationship* first = nullptr;
  for (const Relationship& rel : rels) {
    if (rel.rel_type != type) continue;
    if (rel.external) {
      push_warning(r.warnings, "external " + std::string(type) + " relationship is unsupported; cell pictures may be missing");
      return std::nullopt;
    }
    if (first == nullptr) {
      first = &rel;
    } else if (rel.target != first->target) {
      push_warning(r.warnings, "conflicting " + std::string(type) + " relationships; cell pictures may be missing");
      return std::nullopt;
    }
  }
  if (first == nullptr) return std::nullopt;
  return first->target;
}

// Pairs key i of the structure with value i of the rich value and returns the text only if the key
// occurs once with the expected type. The view points into the value element, so it must not
// outlive the tree.
std::optional<std::string_view> rich_value_field(const std::vector<const XmlElement*>& keys,
                                                 const std::vector<const XmlElement*>& values, std::string_view name,
                                                 std::string_view type) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto n = xml_attr(*keys[i], "n");
    if (!n || *n != name) continue;
    if (found) return std::nullopt;  // the key is named twice
    found = i;
  }
  if (!found) return std::nullopt;
  const auto t = xml_attr(*keys[*found], "t");
  if (!t || *t != type) return std::nullopt;
  if (*found >= values.size()) return std::nullopt;
  return std::string_view(values[*found]->text);
}

std::vector<const XmlElement*> children_named(const XmlElement& parent, std::string_view name) {
  std::vector<const XmlElement*> out;
  for (const XmlElement& child : parent.children) {
    if (child.name == name) out.push_back(&child);
  }
  return out;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  text = core::trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Nineteen digits at most reach 9999999999999999999, which is below the 64-bit maximum of
  // 18446744073709551615, so the multiplication cannot overflow. Leading zeros count towards the
  // nineteen.
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + std::uint64_t(c - '0');
  }
  return v;
}

// Lives for one read_cell_pictures call and is shared by all its rich values. The total grows only
// when a picture is newly stored, so a cache hit costs nothing against the workbook limit.
struct LoadState {
  std::map<std::pair<std::string, std::string>, model::SharedCellPicture> cache;
  std::uint64_t total = 0;
};

// Resolves one rich value to its picture, or null. Failures of structure return null without a
// notice of their own, because the caller adds a general one for every null; problems with the
// image itself add a specific notice first.
model::SharedCellPicture load_cell_picture(Reader& r, const XmlElement& rv,
                                           const std::vector<const XmlElement*>& structures,
                                           const std::vector<const XmlElement*>& rels,
                                           const std::vector<Relationship>& rel_part_rels, LoadState& state) {
  const auto s = xml_attr_u32(rv, "s");
  if (!s || *s >= structures.size()) return nullptr;
  const XmlElement& structure = *structures[*s];
  const auto t = xml_attr(structure, "t");
  if (!t || *t != "_localImage") return nullptr;
  const auto keys = children_named(structure, "k");
  const auto values = children_named(rv, "v");
  // Keys and values are matched by position, so unequal counts would make the pairing unreliable.
  if (keys.size() != values.size()) return nullptr;

  const auto identifier = rich_value_field(keys, values, "_rvRel:LocalImageIdentifier", "i");
  if (!identifier) return nullptr;
  // The identifier is a zero-based position: "0" picks the first rel record, whose id is then
  // looked up among the part's own relationships.
  const auto rel_index = parse_unsigned(*identifier);
  if (!rel_index || *rel_index >= rels.size()) return nullptr;
  const auto id = xml_attr(*rels[*rel_index], "id");
  if (!id) return nullptr;

  const Relationship* target_rel = nullptr;
  bool duplicate = false;
  for (const Relationship& rel : rel_part_rels) {
    // The scan runs to the end even after a match, so that an id used twice is noticed and refused
    // rather than settled by order.
    if (rel.id != *id) continue;
    if (target_rel == nullptr) {
      target_rel = &rel;
    } else {
      duplicate = true;
    }
  }
  if (target_rel == nullptr) return nullptr;
  if (duplicate || target_rel->rel_type != "image" || target_rel->external) {
    push_warning(r.warnings, "a cell picture has an external or invalid image relationship; kept its scalar fallback");
    return nullptr;
  }
  // Alternative text is optional: without a usable field it is empty and the picture still loads.
  const std::string alt(rich_value_field(keys, values, "Text", "s").value_or(std::string_view()));
  const std::string& target = target_rel->target;
  // The alt text is part of the key because it is stored inside the shared picture; two cells
  // share one object only when both image and text agree.
  if (const auto hit = state.cache.find({target, alt}); hit != state.cache.end()) return hit->second;

  auto bytes = read_part(r.package, target, CELL_PICTURE_BYTES_LIMIT);
  if (!bytes || !*bytes) {
    const std::string error = bytes ? std::string() : file_error_text(bytes.error());
    push_warning(r.warnings, "missing, damaged or oversized cell picture " + target + ": " + error +
                                 "; kept its scalar fallback");
    return nullptr;
  }
  const std::string& content = **bytes;
  const auto format = sniff_picture_format(std::string_view(content));
  if (!format) {
    push_warning(r.warnings,
                 "a cell picture is not a supported PNG/JPEG or exceeds 8192 pixels per side / 16 million pixels; "
                 "kept its scalar fallback");
    return nullptr;
  }
  // Checked before the bytes are copied and counted, so a picture that would pass the limit leaves
  // the total as it was.
  if (state.total + content.size() > CELL_PICTURES_TOTAL_LIMIT) {
    push_warning(r.warnings,
                 "cell pictures exceed the 128 MiB workbook limit; remaining pictures kept their scalar fallbacks");
    return nullptr;
  }
  state.total += content.size();
  model::CellPicture picture;
  picture.data.assign(content.begin(), content.end());
  picture.mime = std::string(format->mime);
  picture.alt = alt;
  auto shared = std::make_shared<const model::CellPicture>(std::move(picture));
  state.cache.emplace(std::make_pair(target, alt), shared);
  return shared;
}

const XmlElement* first_child_with_attr(const XmlElement& parent, std::string_view name, std::string_view attr,
                                        std::string_view value) {
  for (const XmlElement& child : parent.children) {
    if (child.name != name) continue;
    const auto v = xml_attr(child, attr);
    if (v && *v == value) return &child;
  }
  return nullptr;
}

constexpr std::string_view RICH_VALUE_BLOCK_URI = "{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}";

// Gives the rich value's position held in a future-metadata block. The first extension with the
// matching URI decides, compared without regard to case; if it has no rvb child the result is
// empty.
std::optional<std::uint32_t> future_rich_value_index(const XmlElement& bk) {
  const XmlElement* ext_list = xml_child(bk, "extLst");
  if (ext_list == nullptr) return std::nullopt;
  for (const XmlElement& ext : ext_list->children) {
    if (ext.name != "ext") continue;
    const auto uri = xml_attr(ext, "uri");
    if (!uri || !core::equals_ascii_nocase(*uri, RICH_VALUE_BLOCK_URI)) continue;
    const XmlElement* rvb = xml_child(ext, "rvb");
    if (rvb == nullptr) return std::nullopt;
    return xml_attr_u32(*rvb, "i");
  }
  return std::nullopt;
}

// Builds one entry per record, null included, so that position k still answers for vm k + 1. The
// type number t counts from 1, but v and the future index count from 0: with rich_value_type 1, a
// record t=1 v=2 reads future[2], and if that holds 5 the entry is loaded[5].
CellPictureTable map_value_metadata(const std::vector<const XmlElement*>& records, std::uint32_t rich_value_type,
                                    const std::vector<std::optional<std::uint32_t>>& future,
                                    const std::vector<model::SharedCellPicture>& loaded) {
  CellPictureTable table;
  table.reserve(records.size());
  for (const XmlElement* bk : records) {
    model::SharedCellPicture entry;
    for (const XmlElement& rc : bk->children) {
      if (rc.name != "rc") continue;
      const auto t = xml_attr_u32(rc, "t");
      if (!t || *t != rich_value_type) continue;
      const auto v = xml_attr_u32(rc, "v");
      if (v && *v < future.size() && future[*v] && *future[*v] < loaded.size()) entry = loaded[*future[*v]];
      // The first rc of the rich-value type settles the entry, even when its indexes are out of
      // range and leave it null.
      break;
    }
    table.push_back(std::move(entry));
  }
  return table;
}

}  // namespace

std::optional<PictureFormat> sniff_picture_format(std::string_view bytes) {
  auto format = measure(bytes);
  if (!format) return std::nullopt;
  const std::uint64_t w = format->width;
  const std::uint64_t h = format->height;
  // Both limits are needed: 8192 by 1953 is 15,998,976 pixels and passes, while 8192 by 1954 is
  // 16,007,168 and does not, though each side is allowed.
  if (w < 1 || w > MAX_PICTURE_SIDE || h < 1 || h > MAX_PICTURE_SIDE || w * h > MAX_PICTURE_PIXELS) {
    return std::nullopt;
  }
  return format;
}

std::optional<PictureFormat> sniff_picture_format(const model::Bytes& bytes) {
  return sniff_picture_format(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Works from the outer metadata to the images, then maps back through the future metadata. The
// parsed trees are locals of this function because the record lists hold pointers into them.
core::Result<CellPictureTable, FileError> read_cell_pictures(Package& package, ImportWarnings& warnings,
                                                             const std::vector<Relationship>& workbook_rels) {
  Reader r{package, warnings};
  const CellPictureTable empty;

  const auto metadata_part = find_rich_data_relationship(r, workbook_rels, "sheetMetadata");
  if (!metadata_part) return empty;
  auto metadata = read_rich_data_part(r, *metadata_part, "metadata");
  if (!metadata) return Err{std::move(metadata.error())};
  if (!*metadata) return empty;
  const XmlElement& root = **metadata;

  const XmlElement* types = xml_child(root, "metadataTypes");
  if (types == nullptr) return empty;
  auto type_records = collect_metadata_records(r, *types, "metadataType");
  if (!type_records) return Err{std::move(type_records.error())};
  std::optional<std::uint32_t> rich_value_type;
  for (std::size_t i = 0; i < type_records->size(); ++i) {
    const auto name = xml_attr(*(*type_records)[i], "name");
    if (!name || *name != "XLRICHVALUE") continue;
    if (rich_value_type) {
      push_warning(warnings, "duplicate XLRICHVALUE metadata types; cell pictures were not loaded");
      return empty;
    }
    // Records refer to metadata types counting from 1, so the first type is stored as 1.
    rich_value_type = static_cast<std::uint32_t>(i + 1);
  }
  if (!rich_value_type) return empty;

  // The later parts may be linked from the workbook, the metadata part or the rich-value part, so
  // the relationships are gathered into one list. Conflicts are therefore judged across all the
  // sources added so far.
  std::vector<Relationship> search = workbook_rels;
  auto metadata_rels = read_part_relationships(package, *metadata_part);
  if (!metadata_rels) return Err{std::move(metadata_rels.error())};
  search.insert(search.end(), metadata_rels->begin(), metadata_rels->end());

  const auto data_part = find_rich_data_relationship(r, search, "rdRichValue");
  if (!data_part) {
    push_warning(warnings, "missing rich-value data relationship; cell pictures were not loaded");
    return empty;
  }
  auto data_rels = read_part_relationships(package, *data_part);
  if (!data_rels) return Err{std::move(data_rels.error())};
  search.insert(search.end(), data_rels->begin(), data_rels->end());

  const auto structure_part = find_rich_data_relationship(r, search, "rdRichValueStructure");
  const auto rel_part = find_rich_data_relationship(r, search, "richValueRel");
  if (!structure_part || !rel_part) {
    push_warning(warnings, "missing rich-value structure or image relationships; cell pictures were not loaded");
    return empty;
  }

  auto data = read_rich_data_part(r, *data_part, "rvData");
  if (!data) return Err{std::move(data.error())};
  if (!*data) return empty;
  auto structures_root = read_rich_data_part(r, *structure_part, "rvStructures");
  if (!structures_root) return Err{std::move(structures_root.error())};
  if (!*structures_root) return empty;
  auto rels_root = read_rich_data_part(r, *rel_part, "richValueRels");
  if (!rels_root) return Err{std::move(rels_root.error())};
  if (!*rels_root) return empty;
  auto rel_part_rels = read_part_relationships(package, *rel_part);
  if (!rel_part_rels) return Err{std::move(rel_part_rels.error())};

  auto structures = collect_metadata_records(r, **structures_root, "s");
  if (!structures) return Err{std::move(structures.error())};
  auto rels = collect_metadata_records(r, **rels_root, "rel");
  if (!rels) return Err{std::move(rels.error())};
  auto values = collect_metadata_records(r, **data, "rv");
  if (!values) return Err{std::move(values.error())};

  LoadState state;
  std::vector<model::SharedCellPicture> loaded;
  loaded.reserve(values->size());
  for (const XmlElement* rv : *values) {
    auto picture = load_cell_picture(r, *rv, *structures, *rels, *rel_part_rels, state);
    if (!picture) {
      push_warning(warnings,
                   "some rich values are unsupported or malformed; their scalar fallbacks were retained (cell "
                   "pictures may be missing)");
    }
    // Nulls are kept too, as the future metadata addresses this list by rich-value position.
    loaded.push_back(std::move(picture));
  }

  const XmlElement* future_root = first_child_with_attr(root, "futureMetadata", "name", "XLRICHVALUE");
  if (future_root == nullptr) {
    push_warning(warnings, "missing XLRICHVALUE future metadata; cell pictures were not loaded");
    return empty;
  }
  auto future_records = collect_metadata_records(r, *future_root, "bk");
  if (!future_records) return Err{std::move(future_records.error())};
  std::vector<std::optional<std::uint32_t>> future;
  future.reserve(future_records->size());
  // Blocks without an index add an empty entry, so that v in the value metadata still selects the
  // right one.
  for (const XmlElement* bk : *future_records) future.push_back(future_rich_value_index(*bk));

  const XmlElement* value_metadata = xml_child(root, "valueMetadata");
  if (value_metadata == nullptr) return empty;
  auto value_records = collect_metadata_records(r, *value_metadata, "bk");
  if (!value_records) return Err{std::move(value_records.error())};
  return map_value_metadata(*value_records, *rich_value_type, future, loaded);
}

}  // namespace quorvel::xlsx
