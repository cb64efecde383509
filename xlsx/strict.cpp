/*
 * Parses package metadata XML in one forward pass and turns it into flat lists.
 * read_package_metadata drives the tokenizer, keeps a stack of open elements with the namespace
 * bindings they made, and collects the root's children in document order. read_content_types and
 * read_relationships fetch a part and hand its bytes to that parser with the namespace and root
 * name they expect; the latter then checks and resolves the relationships. A failure travels back
 * as a FileError in the Result, and the first one ends the work.
 */
#include "xlsx/strict.hpp"

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/text.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/other_formats.hpp"

namespace quorvel::xlsx {
namespace {

using core::Err;

FileError strict_xml_error(std::string message, std::size_t offset) {
  return FileError{FileError::Xml, std::move(message) + " at byte " + std::to_string(offset)};
}

// One level of the element stack: the name as written, to match against the end tag, and the
// prefixes to release when the element closes.
struct StrictOpenElement {
  std::string_view raw_name;
  std::vector<std::string_view> declared;  // prefixes bound here ("" = default namespace)
};

// Namespace bindings in scope: per prefix, the URIs bound by the open elements, innermost last.
class NamespaceScopes {
 public:
  // The map keeps the prefix as a view, so the text it points into must outlive this object.
  void bind(std::string_view prefix, std::string uri) { bindings_[prefix].push_back(std::move(uri)); }
  // Takes off one binding per listed prefix. The list must hold exactly what bind added, since
  // pop_back on an empty vector is undefined; a prefix declared twice is listed twice and stays
  // balanced.
  void unbind(const std::vector<std::string_view>& prefixes) {
    for (const auto& p : prefixes) bindings_[p].pop_back();
  }
  // The URI a prefix is bound to, or null when it is unbound (an empty URI unbinds).
  const std::string* lookup(std::string_view prefix) const {
    const auto it = bindings_.find(prefix);
    if (it == bindings_.end() || it->second.empty() || it->second.back().empty()) return nullptr;
    return &it->second.back();
  }

 private:
  std::unordered_map<std::string_view, std::vector<std::string>> bindings_;
};

// Checks that every ampersand of `text` begins a reference; returns the text with the references
// taken out, or the offset of the first bad ampersand.
std::size_t strip_references(std::string_view text, std::string& literal) {
  // Clearing first lets a caller reuse one buffer for many calls. On success the result is npos;
  // for "a&amp;b" the buffer then holds "ab".
  literal.clear();
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      literal.push_back(text[i]);
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t len = match_xml_reference(text.substr(i), c);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

// Reduces a relationship type to its short name, so the three known prefixes compare alike: with
// any of them, a type ending in "worksheet" right after the prefix becomes "worksheet". Any other
// type gets "unsupported:" in front, which keeps a bare "worksheet" from passing for the known
// one.
std::string fold_relationship_type(std::string_view type) {
  const std::string transitional = std::string(ns::REL) + "/";
  if (type.substr(0, transitional.size()) == transitional) return std::string(type.substr(transitional.size()));
  if (type.substr(0, ns::STRICTREL.size()) == ns::STRICTREL) return std::string(type.substr(ns::STRICTREL.size()));
  if (type.substr(0, ns::MSREL.size()) == ns::MSREL) return std::string(type.substr(ns::MSREL.size()));
  return "unsupported:" + std::string(type);
}

// The pointer refers into `el` and lives no longer than it. Null means the attribute is absent; an
// empty value still gives a pointer.
const std::string* first_attribute(const MetadataElement& el, std::string_view name) {
  for (const auto& a : el.attributes) {
    if (a.name == name) return &a.value;
  }
  return nullptr;
}

}  // namespace

core::Result<std::vector<MetadataElement>, FileError> read_package_metadata(std::string_view bytes,
                                                                            std::string_view expected_namespace,
                                                                            std::string_view root_name) {
  std::string storage;
  const std::string_view text = decode_xml_bytes(bytes, storage);
  XmlTokenizer tokenizer(text);
  std::vector<MetadataElement> out;
  std::vector<StrictOpenElement> open;
  NamespaceScopes scopes;
  bool root_seen = false;
  std::string scratch;

  for (;;) {
    const XmlToken t = tokenizer.next();
    switch (t.kind) {
      case XmlTokenKind::StartTag:
      case XmlTokenKind::EmptyTag: {
        // Number of elements already open: 0 for the root, 1 for its children.
        const std::size_t depth = open.size();
        StrictOpenElement current;
        current.raw_name = t.name;
        {
          // Declarations are bound before the element's name is resolved, because an xmlns
          // attribute applies to the very element that carries it, as in <x:Types xmlns:x="...">.
          XmlAttributeScanner scanner(t.content);
          XmlRawAttribute a;
          while (scanner.next(a)) {
            // This pass only gathers bindings. The second scan, run on the root's children in the
            // expected namespace, is the one that refuses malformed attributes.
            if (a.malformed) continue;
            std::string_view prefix;
            if (a.name == "xmlns") {
              prefix = "";
            } else if (a.name.substr(0, 6) == "xmlns:") {
              prefix = a.name.substr(6);
            } else {
              continue;
            }
            std::string uri;
            if (!unescape_xml_attr_value(a.value, uri)) return Err{strict_xml_error("invalid namespace declaration", t.offset)};
            scopes.bind(prefix, std::move(uri));
            current.declared.push_back(prefix);
          }
        }
        // A name without a colon gets the empty prefix, the key under which the default namespace
        // is bound.
        const std::size_t colon = t.name.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : t.name.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? t.name : t.name.substr(colon + 1);
        const std::string* uri = scopes.lookup(prefix);
        const bool in_namespace = uri != nullptr && *uri == expected_namespace;

        if (depth == 0) {
          // root_seen stays set after the root closes, so a second top-level element fails here
          // too.
          if (!in_namespace || local != root_name || root_seen) {
            return Err{xlsb_error("invalid package metadata root")};
          }
          root_seen = true;
        } else if (depth == 1 && in_namespace) {
          MetadataElement el;
          el.name = core::lossy_utf8(local);
          XmlAttributeNameSet seen;
          XmlAttributeScanner scanner(t.content);
          XmlRawAttribute a;
          while (scanner.next(a)) {
            if (a.malformed) return Err{strict_xml_error("malformed attribute", t.offset)};
            if (!seen.insert(a.name)) return Err{strict_xml_error("duplicate attribute", t.offset)};
            // Checked after the duplicate test, so repeated prefixed names are still refused
            // although their values are dropped.
            if (a.name.find(':') != std::string_view::npos) continue;
            XmlAttribute& attr = el.attributes.emplace_back();
            attr.name = std::string(a.name);
            if (!unescape_xml_attr_value(a.value, attr.value)) {
              return Err{strict_xml_error("invalid attribute value", t.offset)};
            }
          }
          out.push_back(std::move(el));
        }
        // Deeper or foreign elements yield no entry but are pushed all the same, so their end tags
        // match and their bindings end in time. An empty tag has no end tag and gives its bindings
        // back at once.
        if (t.kind == XmlTokenKind::StartTag) {
          open.push_back(std::move(current));
          if (open.size() > XML_MAX_DEPTH) return Err{xlsb_error("package metadata is nested too deeply")};
        } else {
          scopes.unbind(current.declared);
        }
        break;
      }
      case XmlTokenKind::EndTag:
        if (open.empty()) return Err{xlsb_error("unexpected metadata end")};
        if (open.back().raw_name != t.name) {
          return Err{strict_xml_error("mismatched end tag: expected </" + core::lossy_utf8(open.back().raw_name) + ">, found </" +
                                   core::lossy_utf8(t.name) + ">",
                               t.offset)};
        }
        // Must run before pop_back, which destroys the list being read.
        scopes.unbind(open.back().declared);
        open.pop_back();
        break;
      case XmlTokenKind::Text: {
        const std::size_t bad_ref = strip_references(t.content, scratch);
        if (bad_ref != std::string_view::npos) {
          return Err{strict_xml_error("ampersand does not begin a reference", t.offset + bad_ref)};
        }
        // Inside the root, text is checked for its references and then ignored; outside, only
        // white space may remain.
        if (open.empty()) {
          const std::size_t bad = core::utf8_invalid_offset(scratch);
          if (bad != std::string_view::npos) {
            return Err{FileError{FileError::Xml, "cannot decode input using UTF-8: invalid UTF-8 sequence"}};
          }
          if (!core::trim_white_space(scratch).empty()) return Err{xlsb_error("text outside package metadata")};
        }
        break;
      }
      case XmlTokenKind::Doctype:
        return Err{xlsb_error("DOCTYPE in package metadata is unsupported")};
      case XmlTokenKind::CData:
      case XmlTokenKind::Comment:
      case XmlTokenKind::ProcessingInstruction:
        break;
      case XmlTokenKind::Error:
        return Err{strict_xml_error(tokenizer.error(), t.offset)};
      case XmlTokenKind::End:
        // The tokens can run out before any root was seen or while elements are still open; both
        // are errors rather than an empty list.
        if (!root_seen || !open.empty()) return Err{xlsb_error("incomplete package metadata")};
        return out;
    }
  }
}

core::Result<std::vector<MetadataElement>, FileError> read_content_types(Package& package) {
  auto bytes = read_part(package, CONTENT_TYPES_PART, METADATA_PART_LIMIT);
  if (!bytes) return Err{std::move(bytes.error())};
  if (!*bytes) return Err{xlsb_error("missing content types")};
  return read_package_metadata(**bytes, ns::CTNS, "Types");
}

core::Result<std::vector<Relationship>, FileError> read_relationships(Package& package, std::string_view source_part) {
  auto bytes = read_part(package, relationships_part_name(source_part), METADATA_PART_LIMIT);
  if (!bytes) return Err{std::move(bytes.error())};
  if (!*bytes) return Err{xlsb_error("missing relationships for " + std::string(source_part))};
  auto elements = read_package_metadata(**bytes, ns::PKGRELNS, "Relationships");
  if (!elements) return Err{std::move(elements.error())};

  // Internal targets are resolved against the folder of the source part; a part without one gives
  // the empty folder.
  const std::string_view folder = split_part_name(source_part).folder.value_or(std::string_view());
  std::vector<Relationship> list;
  // Holds views of the Id strings inside `elements`, which therefore must not change while this
  // set is in use.
  std::unordered_set<std::string_view> ids;
  for (const MetadataElement& el : *elements) {
    if (el.name != "Relationship") continue;
    const std::string* id = first_attribute(el, "Id");
    if (id == nullptr || id->empty()) return Err{xlsb_error("relationship has no ID")};
    if (!ids.insert(*id).second) return Err{xlsb_error("duplicate relationship ID")};
    const std::string* type = first_attribute(el, "Type");
    if (type == nullptr) return Err{xlsb_error("relationship has no type")};
    const std::string* target = first_attribute(el, "Target");
    if (target == nullptr) return Err{xlsb_error("relationship has no target")};
    const std::string* mode = first_attribute(el, "TargetMode");
    Relationship rel;
    rel.id = *id;
    rel.rel_type = fold_relationship_type(*type);
    // Only the exact value "External" counts; an absent or different mode makes the target
    // internal. An external target is kept as written, not joined to the folder.
    rel.external = mode != nullptr && *mode == "External";
    rel.target = rel.external ? *target : join_part_name(folder, *target);
    list.push_back(std::move(rel));
  }
  return list;
}

// Separates the two ways to fail: an error while reading is passed on, and a part that is not
// there becomes an error naming it. Reads under PART_LIMIT, not the metadata limit.
core::Result<std::string, FileError> read_required_part(Package& package, std::string_view name) {
  auto bytes = read_part(package, name, PART_LIMIT);
  if (!bytes) return Err{std::move(bytes.error())};
  if (!*bytes) return Err{xlsb_error("missing part " + std::string(name))};
  return std::move(**bytes);
}

}  // namespace quorvel::xlsx
