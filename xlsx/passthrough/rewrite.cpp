// Relationship-id rewriting over the pull tokenizer: prefixes bound to the office-document
// relationships namespace (transitional or Strict) are collected as declarations are met and never
// forgotten; attributes in those prefixes go through the callback.

#include "xlsx/passthrough/rewrite.hpp"

#include <unordered_set>

#include "core/text.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace passthrough_rewrite {

constexpr std::string_view STRICT_REL = "http://purl.oclc.org/ooxml/officeDocument/relationships";

bool is_relationships_namespace(std::string_view value) { return value == ns::REL || value == STRICT_REL; }

// An attribute value as written, inside double quotes.
void append_quoted_raw(std::string& out, std::string_view raw) {
  // The value may have stood in single quotes, where a literal double quote is legal: 'a "b"'
  // becomes "a &quot;b&quot;". Everything else, existing entities included, passes through
  // untouched.
  for (const char c : raw) {
    if (c == '"') {
      out += "&quot;";
    } else {
      out.push_back(c);
    }
  }
}

}  // namespace passthrough_rewrite

// Rebuilds start and empty tags and copies all between them verbatim, with `copied` marking how
// far the input has been taken over. Gives nothing, never a partial text, on invalid UTF-8, a
// token error, a malformed attribute, too deep nesting or a refusal by the callback.
std::optional<std::string> rewrite_passthrough_xml(std::string_view text, const RelationshipIdCallback& callback) {
  if (!core::is_valid_utf8(text)) return std::nullopt;
  std::unordered_set<std::string> prefixes;
  std::size_t depth = 0;
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  XmlTokenizer tokens(text);
  std::size_t copied = tokens.offset();  // a byte-order mark is not copied
  std::vector<XmlRawAttribute> attributes;
  for (;;) {
    const XmlToken token = tokens.next();
    if (token.kind == XmlTokenKind::Error) return std::nullopt;
    if (token.kind == XmlTokenKind::End) break;
    if (token.kind != XmlTokenKind::StartTag && token.kind != XmlTokenKind::EmptyTag) {
      // The guard keeps a surplus end tag from wrapping the unsigned depth.
      if (token.kind == XmlTokenKind::EndTag && depth > 0) --depth;
      continue;  // copied as written with the next tag or at the end
    }
    // Text before this tag, as written.
    out.append(text.substr(copied, token.offset - copied));
    attributes.clear();
    XmlAttributeScanner scanner(token.content);
    XmlRawAttribute attribute;
    while (scanner.next(attribute)) {
      if (attribute.malformed) return std::nullopt;
      attributes.push_back(attribute);
    }
    // Declarations are gathered before any attribute is written, since a tag may use a prefix
    // ahead of declaring it, as in <x r:id="rId1" xmlns:r="...">.
    for (const XmlRawAttribute& a : attributes) {
      if (a.name.size() > 6 && a.name.substr(0, 6) == "xmlns:" &&
          passthrough_rewrite::is_relationships_namespace(a.value)) {
        prefixes.insert(std::string(a.name.substr(6)));
      }
    }
    out.push_back('<');
    out.append(token.name);
    for (const XmlRawAttribute& a : attributes) {
      out.push_back(' ');
      out.append(a.name);
      out += "=\"";
      const std::size_t colon = a.name.find(':');
      // Declarations, unprefixed names and other prefixes keep their values; any attribute in a
      // collected prefix is handed over, not just "id".
      const bool plain = a.name.substr(0, 5) == "xmlns" || colon == std::string_view::npos ||
                         prefixes.count(std::string(a.name.substr(0, colon))) == 0;
      if (plain) {
        passthrough_rewrite::append_quoted_raw(out, a.value);
      } else {
        std::optional<std::string> replaced = callback(a.value);
        if (!replaced || !core::is_valid_utf8(*replaced)) return std::nullopt;
        append_escaped_xml_attr(out, *replaced);
      }
      out.push_back('"');
    }
    out += token.kind == XmlTokenKind::EmptyTag ? "/>" : ">";
    copied = tokens.offset();
    // Only start tags nest; an empty tag leaves the depth alone.
    if (token.kind == XmlTokenKind::StartTag && ++depth > REWRITE_DEPTH_LIMIT) return std::nullopt;
  }
  // The rest after the last rebuilt tag, closing tags included.
  out.append(text.substr(copied));
  if (!core::is_valid_utf8(out)) return std::nullopt;
  return out;
}

// Records the values in document order, repeats included, and returns each one because an empty
// result would abort the pass. The callback holds a reference, so `ids` must outlive it.
RelationshipIdCallback collect_relationship_id(std::vector<std::string>& ids) {
  return [&ids](std::string_view value) -> std::optional<std::string> {
    ids.emplace_back(value);
    return std::string(value);
  };
}

// An id absent from the map fails the whole rewrite rather than leaving a reference to a
// relationship that was not mapped. The map is held by reference and must outlive the callback.
RelationshipIdCallback map_relationship_id(const std::unordered_map<std::string, std::string>& ids) {
  return [&ids](std::string_view value) -> std::optional<std::string> {
    const auto found = ids.find(std::string(value));
    if (found == ids.end()) return std::nullopt;
    return found->second;
  };
}

std::optional<std::string> relationship_id_attribute(std::string_view attributes) {
  XmlAttributeScanner scanner(attributes);
  XmlRawAttribute attribute;
  while (scanner.next(attribute)) {
    if (attribute.malformed) continue;
    const std::size_t colon = attribute.name.find(':');
    // Accepts any prefix without checking its namespace: "r:id" matches, a plain "id" does not.
    if (colon == std::string_view::npos || xml_local_name(attribute.name) != "id") continue;
    std::string value;
    // The first match decides; if its value cannot be decoded, later attributes are not tried.
    if (!unescape_xml_attr_value(attribute.value, value) || !core::is_valid_utf8(value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace quorvel::xlsx
