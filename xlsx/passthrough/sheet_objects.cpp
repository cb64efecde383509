// Sheet objects: one scan of the worksheet's top-level elements (nothing nested is examined), the
// printer settings, the VML drawing without its note shapes, then each recorded element with the
// parts its ids name. Each piece fails alone, with a notice naming the sheet.

#include "xlsx/passthrough/sheet_objects.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/text.hpp"
#include "xlsx/passthrough/rewrite.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace passthrough_sheet_objects {

// Given to the kept drawing as a fixed value; the content type the package declares for the part
// is not looked up.
constexpr std::string_view VML_CONTENT_TYPE = "application/vnd.openxmlformats-officedocument.vmlDrawing";

// Tells whether the character at `pos` ends a tag name: "/", ">" or white space, ASCII or Unicode.
// `length` receives that character's size in bytes, so a caller can step on by whole characters
// and never test the middle of a multi-byte one. `pos` must be less than the text's size.
bool ends_name(std::string_view text, std::size_t pos, std::size_t& length) {
  const unsigned char c = static_cast<unsigned char>(text[pos]);
  length = 1;
  if (c == '/' || c == '>') return true;
  if (c < 0x80) return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
  std::size_t next = pos;
  const char32_t cp = core::decode_utf8(text, next);
  length = next - pos;
  return core::is_unicode_white_space(cp);
}

std::string sheet_prefix(std::string_view sheet_name) { return "sheet \"" + std::string(sheet_name) + "\": "; }

// The first relationship of each id.
class RelationshipsById {
 public:
  // The map points into the given vector, which must outlive this object and keep its elements in
  // place.
  explicit RelationshipsById(const std::vector<KeptRelationship>& relationships) {
    for (const KeptRelationship& r : relationships) by_id_.try_emplace(r.id, &r);
  }
  const KeptRelationship* find(const std::string& id) const {
    const auto found = by_id_.find(id);
    return found == by_id_.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::string, const KeptRelationship*> by_id_;
};

// The whole VML step; an error text on failure.
std::optional<std::string> capture_vml(PassthroughCapture& capture, Package& package,
                                       const RelationshipsById& sheet_relationships,
                                       const std::optional<std::string>& vml_id, PassthroughStore& store,
                                       std::unordered_set<std::string>& captured) {
  // No id on the sheet, an id without a relationship and an external target all end the same way,
  // because none of them leads to a part in the package.
  const KeptRelationship* rel = vml_id ? sheet_relationships.find(*vml_id) : nullptr;
  if (rel == nullptr || rel->external) return std::string("the sheet has no VML drawing");
  // A spent budget is reported here, before the package is asked for the part.
  if (capture.byte_budget == 0) return std::string("it is too large");
  // The smaller of the remaining budget and the VML limit bounds the read, so one drawing can
  // exceed neither.
  auto bytes = read_part(package, rel->target, std::min(capture.byte_budget, KEPT_VML_LIMIT));
  if (!bytes) {
    if (bytes.error().kind == FileError::TooLarge) return std::string("it is too large");
    return file_error_text(bytes.error());
  }
  if (!*bytes) return rel->target + " is missing";
  // The min keeps the unsigned budget from wrapping below zero. The bytes stay charged even if a
  // later step fails.
  capture.byte_budget -= std::min<std::uint64_t>(capture.byte_budget, (*bytes)->size());
  const std::string& text = **bytes;
  if (!core::is_valid_utf8(text)) return std::string("the VML drawing is not UTF-8");
  std::string filtered;
  filtered.reserve(text.size());
  std::size_t from = 0;
  // Copies the text between the note shapes. In a text of 100 bytes with note shapes at [10, 40)
  // and [70, 90) and another shape at [40, 70), the loop copies [0, 10) and [40, 70), and the
  // append after it copies [90, 100). A shape that is no note needs no copy of its own: `from`
  // stays put and the next append takes it along.
  for (const auto& [start, end] : vml_shape_spans(text)) {
    if (std::string_view(text).substr(start, end - start).find("ObjectType=\"Note\"") == std::string_view::npos) {
      continue;
    }
    filtered.append(text, from, start - from);
    from = end;
  }
  filtered.append(text, from, std::string::npos);
  auto own = load_part_relationships(package, rel->target);
  if (!own) return std::move(own.error());
  // Only internal targets are parts that can be captured. The external relationships still stay in
  // `own`, which goes whole into the kept drawing below, so ids in the VML keep their meaning.
  std::vector<KeptRelationship> internal;
  for (const KeptRelationship& r : *own) {
    if (!r.external) internal.push_back(r);
  }
  // The drawing's own relationships are not the sheet's: only their parts join the store.
  PassthroughStore parts;
  if (!internal.empty()) {
    auto kept = capture_part_closure(capture, package, parts, internal, captured, {});
    if (!kept) return std::move(kept.error());
  }
  // The store is first changed here, after the last step that can fail, so an error return leaves
  // its parts and its VML drawing as they were.
  for (KeptPart& part : parts.parts) store.parts.push_back(std::move(part));
  KeptPart vml;
  vml.name = rel->target;
  vml.content_type = std::string(VML_CONTENT_TYPE);
  vml.relationships = std::move(*own);
  vml.data = std::make_shared<const std::string>(std::move(filtered));
  store.vml_drawing = std::move(vml);
  return std::nullopt;
}

}  // namespace passthrough_sheet_objects

// Searches the raw text without parsing it. For "<v:shape a/>", `after` is 8, the ">" is at 11
// with a "/" before it, and the span is [0, 12). For "<v:shape></v:shape>" the end tag starts at 9
// and the span is [0, 19).
std::vector<std::pair<std::size_t, std::size_t>> vml_shape_spans(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  constexpr std::string_view open = "<v:shape";
  std::size_t pos = 0;
  while ((pos = text.find(open, pos)) != std::string_view::npos) {
    const std::size_t after = pos + open.size();
    std::size_t length = 0;
    // The prefix also begins longer names such as v:shapetype; the next character must end the
    // name for the element to count.
    if (after >= text.size() || !passthrough_sheet_objects::ends_name(text, after, length)) {
      pos = after;
      continue;
    }
    const std::size_t close = text.find('>', after);
    if (close == std::string_view::npos) break;
    std::size_t end = 0;
    if (text[close - 1] == '/') {
      end = close + 1;
    } else {
      const std::size_t end_tag = text.find("</v:shape>", close + 1);
      // Without an end tag the shape has no known end, so the search stops and the spans found so
      // far are returned.
      if (end_tag == std::string_view::npos) break;
      end = end_tag + 10;
    }
    spans.emplace_back(pos, end);
    pos = end;
  }
  return spans;
}

// The declarations go in right after the element's name. With the root declaration (r, N), the
// text <picture r:id="rId1"/> has its name end at 8 and becomes <picture xmlns:r="N"
// r:id="rId1"/>. Elements of an unwanted or already recorded kind leave `fragments` unchanged.
void capture_sheet_fragment(std::string_view text, std::string_view local_name,
                            const std::vector<RootDeclaration>& root_declarations, std::vector<SheetFragment>& fragments) {
  std::string whole(text);
  std::size_t name_end = std::string_view::npos;
  if (!text.empty()) {
    // Starts behind the "<".
    std::size_t pos = 1;
    while (pos < text.size()) {
      std::size_t length = 1;
      if (passthrough_sheet_objects::ends_name(text, pos, length)) {
        name_end = pos;
        break;
      }
      pos += length;
    }
  }
  if (name_end != std::string_view::npos) {
    const std::size_t gt = text.find('>');
    const std::string_view start_tag = gt == std::string_view::npos ? text : text.substr(0, gt);
    std::string added;
    for (const auto& [prefix, name] : root_declarations) {
      // A prefix the element declares itself keeps its own meaning; adding the root's declaration
      // too would repeat an attribute, which XML forbids.
      if (start_tag.find("xmlns:" + prefix + "=") != std::string_view::npos) continue;
      added += " xmlns:" + prefix + "=\"" + name + "\"";
    }
    whole.insert(name_end, added);
  }
  std::string kind(local_name);
  if (local_name == "AlternateContent") {
    // Parses the completed copy and not the source, so that prefixes declared only on the
    // worksheet's root are declared in the parsed text as well.
    auto tree = parse_xml_tree(whole);
    if (!tree) return;
    const XmlElement* choice = xml_child(*tree, "Choice");
    if (choice == nullptr || choice->children.empty()) return;
    kind = choice->children.front().name;
  }
  if (kind != "oleObjects" && kind != "controls" && kind != "picture") return;
  // The first element of a kind wins, whether it stood alone or inside an AlternateContent.
  for (const SheetFragment& f : fragments) {
    if (f.first == kind) return;
  }
  fragments.emplace_back(std::move(kind), std::move(whole));
}

// The scan gathers its findings in local variables and the store is touched only after it. A part
// that cannot be read, is not UTF-8 or makes the tokenizer report an error therefore gives one
// notice and adds nothing to the store.
void capture_sheet_objects(PassthroughCapture& capture, Package& package, ImportWarnings& warnings,
                           std::string_view sheet_part, std::string_view sheet_name,
                           const std::vector<KeptRelationship>& sheet_relationships, PassthroughStore& store,
                           std::unordered_set<std::string>& captured) {
  using namespace passthrough_sheet_objects;
  const std::string prefix = sheet_prefix(sheet_name);
  const std::string unreadable = prefix + "controls and embedded objects could not be read and were dropped";
  auto bytes = read_part(package, sheet_part, KEPT_PART_LIMIT);
  if (!bytes || !*bytes) {
    push_warning(warnings, unreadable);
    return;
  }
  std::string storage;
  const std::string_view text = decode_xml_bytes(**bytes, storage);
  if (!core::is_valid_utf8(text)) {
    push_warning(warnings, unreadable);
    return;
  }

  std::vector<RootDeclaration> declarations;
  std::vector<SheetFragment> fragments;
  std::optional<std::string> vml_id;
  std::optional<std::string> printer_id;
  XmlTokenizer tokens(text);
  bool root_seen = false;
  for (bool scanning = true; scanning;) {
    const XmlToken token = tokens.next();
    switch (token.kind) {
      case XmlTokenKind::Error:
        push_warning(warnings, unreadable);
        return;
      case XmlTokenKind::End:
        scanning = false;
        break;
      case XmlTokenKind::EndTag:
        // Children are consumed whole further down, so an end tag met here is the root's own.
        if (root_seen) scanning = false;
        break;
      case XmlTokenKind::StartTag:
      case XmlTokenKind::EmptyTag: {
        if (!root_seen) {
          root_seen = true;
          if (token.kind == XmlTokenKind::EmptyTag) {
            scanning = false;
            break;
          }
          XmlAttributeScanner scanner(token.content);
          XmlRawAttribute a;
          while (scanner.next(a)) {
            if (a.malformed || a.name.size() <= 6 || a.name.substr(0, 6) != "xmlns:") continue;
            // The value is written again between double quotes, which a quote inside it would end
            // early.
            if (a.value.find('"') != std::string_view::npos) continue;
            declarations.emplace_back(std::string(a.name.substr(6)), std::string(a.value));
          }
          break;
        }
        const std::string_view local = xml_local_name(token.name);
        // Read from the start tag before the element is skipped, so the id is found whether the
        // element is empty or has content. A later element of the same name replaces the earlier
        // result.
        if (local == "legacyDrawing") vml_id = relationship_id_attribute(token.content);
        if (local == "pageSetup") printer_id = relationship_id_attribute(token.content);
        if (token.kind == XmlTokenKind::EmptyTag) {
          // Of the recorded kinds only picture says something as an empty element, through its
          // attribute; the others hold their content in children.
          if (local == "picture") {
            const std::string_view source = text.substr(token.offset, tokens.offset() - token.offset);
            capture_sheet_fragment(source, local, declarations, fragments);
          }
          break;
        }
        // A child of the root: skipped to its end.
        std::size_t depth = 1;
        // A break in the loop below leaves only that loop; the flag carries the end of the text
        // out to the scan.
        bool ended = false;
        while (depth > 0) {
          const XmlToken inner = tokens.next();
          if (inner.kind == XmlTokenKind::Error) {
            push_warning(warnings, unreadable);
            return;
          }
          if (inner.kind == XmlTokenKind::End) {
            ended = true;
            break;
          }
          if (inner.kind == XmlTokenKind::StartTag) ++depth;
          if (inner.kind == XmlTokenKind::EndTag) --depth;
        }
        if (ended) {
          scanning = false;
          break;
        }
        const bool wanted = local == "picture" || local == "controls" || local == "oleObjects" ||
                            local == "AlternateContent";
        // The tokenizer now stands behind the child's end tag, so this is the length of the whole
        // element. A wanted element above the limit is passed over without a notice.
        const std::size_t size = tokens.offset() - token.offset;
        if (wanted && size <= KEPT_FRAGMENT_LIMIT) {
          capture_sheet_fragment(text.substr(token.offset, size), local, declarations, fragments);
        }
        break;
      }
      default:
        break;
    }
  }

  const RelationshipsById by_id(sheet_relationships);
  if (printer_id) {
    const KeptRelationship* rel = by_id.find(*printer_id);
    if (rel != nullptr && type_is_one_of(*rel, {"printerSettings"})) {
      auto kept = capture_part_closure(capture, package, store, {*rel}, captured, {});
      if (kept) {
        // For pageSetup the kept text is the relationship's id, not XML as for the other elements.
        store.elements.push_back(KeptElement{"pageSetup", rel->id});
      } else {
        push_warning(warnings, prefix + "printer settings were dropped: " + kept.error());
      }
    }
  }

  // Controls and embedded objects depend on the VML drawing; a background picture does not, so it
  // survives when the drawing fails.
  const bool objects = std::any_of(fragments.begin(), fragments.end(),
                                   [](const SheetFragment& f) { return f.first != "picture"; });
  if (objects) {
    if (auto error = capture_vml(capture, package, by_id, vml_id, store, captured)) {
      push_warning(warnings, prefix + "controls and embedded objects were dropped: " + *error);
      std::erase_if(fragments, [](const SheetFragment& f) { return f.first != "picture"; });
    }
  }

  for (SheetFragment& fragment : fragments) {
    std::vector<std::string> ids;
    std::optional<std::string> error;
    // This pass only checks the text and gathers its ids. The rewritten result is thrown away, and
    // the element is stored with the ids it was read with.
    if (!rewrite_passthrough_xml(fragment.second, collect_relationship_id(ids))) error = "its XML is damaged";
    std::vector<KeptRelationship> relationships;
    for (const std::string& id : ids) {
      if (error) break;
      const KeptRelationship* rel = by_id.find(id);
      if (rel == nullptr) {
        error = "it refers to a missing relationship";
      } else {
        relationships.push_back(*rel);
      }
    }
    // All parts an element names are captured in one call, and the element is stored only if that
    // succeeds. An element that names no relationship is stored without any capture.
    if (!error && !relationships.empty()) {
      auto kept = capture_part_closure(capture, package, store, relationships, captured, {});
      if (!kept) error = std::move(kept.error());
    }
    if (error) {
      push_warning(warnings, prefix + fragment.first + " were dropped: " + *error);
    } else {
      store.elements.push_back(KeptElement{fragment.first, std::move(fragment.second)});
    }
  }

  // The drawing may have been captured and every control and object element dropped afterwards. It
  // is then removed again, since it is kept only for their sake.
  const bool shown = std::any_of(store.elements.begin(), store.elements.end(), [](const KeptElement& e) {
    return e.name == "controls" || e.name == "oleObjects";
  });
  if (shown) {
    push_warning(warnings, prefix + "embedded objects and form controls are not shown; they are kept for saving");
  } else {
    store.vml_drawing.reset();
  }
}

}  // namespace quorvel::xlsx
