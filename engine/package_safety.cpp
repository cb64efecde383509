#include "engine/package_safety.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/text.hpp"
#include "xlsx/package.hpp"
#include "xlsx/utf8.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/zip.hpp"

namespace quorvel::engine {
namespace {

constexpr std::size_t MAX_ENTRIES = 10'000;
constexpr std::uint64_t MAX_MEMBER = 67'108'864;
constexpr std::uint64_t MAX_METADATA_PART = 4'194'304;
constexpr std::uint64_t MAX_METADATA_TOTAL = 33'554'432;
constexpr std::uint64_t MAX_EMBEDDED_WORKBOOK = 8'388'608;
constexpr int MAX_EMBEDDING_DEPTH = 1;  // the deepest package that may still embed a workbook

constexpr std::size_t MAX_XML_EVENTS = 100'000;
constexpr std::size_t MAX_XML_DEPTH = 64;

constexpr const char* ACTIVE_CONTENT =
    "Macros, ActiveX, embedded OLE objects and binary workbooks are disabled in Ombrisk Dozev; the original file "
    "was not changed";
constexpr const char* EXTERNAL_LINKS = "External links are disabled in Ombrisk Dozev";
constexpr const char* UNSAFE_NAME = "Unsafe package member name";

// Attribute values of metadata parts that point at active content, matched lower-cased. The last
// one covers the XLM macro sheets: their content types, relationship types and part names.
constexpr std::array<std::string_view, 8> ACTIVE_MARKERS = {
    "vbaproject", "macroenabled", "/activex",      "/oleobject",
    "/connections", "/querytable", "/externallink", "macrosheet",
};

// Relationship types whose last segment alone names active content: a bare or vendor type
// ("connections", "urn:x/queryTable") holds none of the markers above.
constexpr std::array<std::string_view, 5> ACTIVE_SHORT_TYPES = {
    "connections", "querytable", "externallink", "oleobject", "activex",
};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// A member name as the package reader sees it (UTF-8 as it stands, anything else read as code
// page 437), with backslashes made slashes and ASCII letters lowered.
std::string normalize_member_name(std::string_view raw) {
  std::string name = core::is_valid_utf8(raw) ? std::string(raw) : xlsx::cp437_to_utf8(raw);
  std::replace(name.begin(), name.end(), '\\', '/');
  return core::ascii_lower(name);
}

bool is_active_content(std::string_view name) {
  if (contains(name, "vbaproject") || contains(name, "vbasignature")) return true;
  if (contains(name, "/activex/")) return true;
  if (contains(name, "/embeddings/") && !ends_with(name, ".xlsx")) return true;
  if (ends_with(name, "/workbook.bin")) return true;
  if (name == "xl/connections.xml") return true;
  if (starts_with(name, "xl/querytables/")) return true;
  // XLM macro sheets, wherever their folder lies.
  const std::string rooted = "/" + std::string(name);
  return contains(rooted, "/macrosheets/") || contains(rooted, "/intlmacrosheets/");
}

// The parts of links to other workbooks, which this edition does not follow.
bool is_external_link_part(std::string_view name) { return starts_with(name, "xl/externallinks/"); }

bool is_unsafe_name(std::string_view name) {
  if (starts_with(name, "/") || contains(name, ":")) return true;
  // A component that is exactly "..", wherever it stands.
  return contains("/" + std::string(name) + "/", "/../");
}

bool is_metadata_part(std::string_view name) { return name == "[content_types].xml" || ends_with(name, ".rels"); }
bool is_embedded_workbook(std::string_view name) { return contains(name, "/embeddings/") && ends_with(name, ".xlsx"); }

// The name rules of one member name: the active-content refusal, or the unsafe-name one.
std::optional<std::string> check_member_name(std::string_view name) {
  if (is_active_content(name)) return std::string(ACTIVE_CONTENT);
  if (is_unsafe_name(name)) return std::string(UNSAFE_NAME);
  return std::nullopt;
}

std::string at_byte(std::string_view message, std::size_t offset) {
  std::string m(message);
  m += " at byte ";
  m += std::to_string(offset);
  return m;
}

// The attribute values of one start or empty tag; `value` is the one buffer reused for them all.
std::optional<std::string> check_attributes(const xlsx::XmlToken& token, std::string& value) {
  xlsx::XmlAttributeScanner scanner(token.content);
  xlsx::XmlRawAttribute attribute;
  while (scanner.next(attribute)) {
    if (attribute.malformed) return at_byte("malformed attribute", token.offset);
    if (!core::is_valid_utf8(attribute.value)) return std::string("Invalid XML attribute encoding");
    if (!xlsx::unescape_xml_attr_value(attribute.value, value)) {
      return at_byte("unresolvable reference in attribute value", token.offset);
    }
    value = core::ascii_lower(value);
    for (const std::string_view marker : ACTIVE_MARKERS) {
      if (contains(value, marker)) return std::string("Active-content relationships are disabled in the local edition");
    }
    if (xlsx::xml_local_name(attribute.name) == "Type") {
      const std::size_t slash = value.rfind('/');
      const std::string_view short_type = slash == std::string::npos ? std::string_view(value)
                                                                     : std::string_view(value).substr(slash + 1);
      for (const std::string_view type : ACTIVE_SHORT_TYPES) {
        if (short_type == type) return std::string("Active-content relationships are disabled in the local edition");
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_package_xml(std::string_view text) {
  if (!core::is_valid_utf8(text)) return std::string("Invalid package metadata encoding");
  xlsx::XmlTokenizer tokenizer(text);
  std::string value;
  std::size_t depth = 0;
  for (std::size_t events = 0; events < MAX_XML_EVENTS; ++events) {
    const xlsx::XmlToken token = tokenizer.next();
    switch (token.kind) {
      case xlsx::XmlTokenKind::StartTag:
        if (auto refusal = check_attributes(token, value)) return refusal;
        if (++depth > MAX_XML_DEPTH) return std::string("Excessive metadata nesting or elements");
        break;
      case xlsx::XmlTokenKind::EmptyTag:
        if (auto refusal = check_attributes(token, value)) return refusal;
        break;
      case xlsx::XmlTokenKind::EndTag:
        if (depth > 0) --depth;
        break;
      case xlsx::XmlTokenKind::Doctype:
        return std::string("DOCTYPE is disabled in package metadata");
      case xlsx::XmlTokenKind::End:
        return std::nullopt;
      case xlsx::XmlTokenKind::Error:
        return at_byte(tokenizer.error(), token.offset);
      case xlsx::XmlTokenKind::Text:
      case xlsx::XmlTokenKind::CData:
      case xlsx::XmlTokenKind::Comment:
      case xlsx::XmlTokenKind::ProcessingInstruction:
        break;
    }
  }
  return std::string("Package metadata event budget exceeded");
}

std::optional<std::string> check_package(std::string_view bytes, int depth, std::uint64_t& budget) {
  return check_package(bytes, xlsx::ZipArchive::open(bytes), depth, budget);
}

std::optional<std::string> check_package(std::string_view bytes, const core::Result<xlsx::ZipArchive, std::string>& opened,
                                         int depth, std::uint64_t& budget) {
  // The four bytes of a ZIP record begin a package; a text may begin with the letters PK.
  const std::string_view head = bytes.substr(0, 4);
  const bool marked = head == "PK\x03\x04" || head == "PK\x05\x06" || head == "PK\x07\x08";
  if (!opened) {
    // Bytes without the ZIP mark are a package only when the archive reader, which finds the
    // directory from the end, can open them; everything else (text, compound files) passes.
    if (!marked) return std::nullopt;
    return opened.error();
  }
  const xlsx::ZipArchive& archive = *opened;
  if (archive.size() > MAX_ENTRIES) return std::string("Package contains more than 10000 entries");

  // Every name is judged before any size, so active content is named as such whatever else is wrong.
  std::vector<std::size_t> metadata;
  std::vector<std::size_t> embedded;
  bool external_links = false;  // named after the whole pass: active content anywhere comes first
  for (std::size_t i = 0; i < archive.size(); ++i) {
    const std::string_view raw = archive.entry(i).raw_name;
    if (raw.empty()) return std::string("Missing package name");
    const std::string name = normalize_member_name(raw);
    if (is_active_content(name)) return std::string(ACTIVE_CONTENT);
    external_links = external_links || is_external_link_part(name);
    if (is_embedded_workbook(name)) embedded.push_back(i);
    if (is_metadata_part(name)) metadata.push_back(i);
    if (is_unsafe_name(name)) return std::string(UNSAFE_NAME);
    // The local header names the member too, and readers that walk the local headers see that
    // name: it must pass the same rules and agree with the directory. A header that cannot be
    // found is reported by the sizes pass below.
    if (auto located = archive.open_entry(i)) {
      const std::string local = normalize_member_name(located->local_raw_name);
      if (auto refusal = check_member_name(local)) return refusal;
      // An external-link part hidden under another name is refused as such at the end of the pass.
      const bool hidden_link = is_external_link_part(local);
      external_links = external_links || hidden_link;
      if (local != name && !hidden_link) return std::string(UNSAFE_NAME);
    }
  }
  if (external_links) return std::string(EXTERNAL_LINKS);

  // A member past 64 MiB (a large worksheet or shared strings part) is taken in the opened file itself
  // when its compressed bytes can honestly hold it; such members count against the large total, not
  // the tree budget, and the part reader holds them to the same rules as it reads them.
  std::uint64_t large_total = 0;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    auto located = archive.open_entry(i);
    if (!located) return std::move(located.error());
    const std::uint64_t size = archive.entry(i).uncompressed_size;
    if (size > MAX_MEMBER) {
      const bool honest = depth == 0 && size <= xlsx::BIG_PART_LIMIT &&
                          size <= std::uint64_t(located->compressed.size()) * xlsx::BOMB_RATIO;
      if (!honest) return std::string("Package member exceeds 64 MiB");
      large_total += size;
      if (large_total > xlsx::BIG_PACKAGE_LIMIT) return std::string("Expanded package exceeds 8 GiB");
      continue;
    }
    if (budget < size) return std::string("Expanded package tree exceeds 256 MiB");
    budget -= size;
  }

  std::uint64_t metadata_total = 0;
  for (const std::size_t i : metadata) {
    auto located = archive.open_entry(i);
    if (!located) return std::move(located.error());
    const std::size_t reserve = static_cast<std::size_t>(std::min(located->declared_size, MAX_METADATA_PART + 1));
    auto text = xlsx::zip_read(*located, MAX_METADATA_PART + 1, reserve);
    if (!text) return std::move(text.error());
    metadata_total += text->size();
    if (text->size() > MAX_METADATA_PART || metadata_total > MAX_METADATA_TOTAL) {
      return std::string("Package metadata exceeds the local budget");
    }
    if (text->find('\0') != std::string::npos) return std::string("Non UTF-8 package metadata is disabled");
    if (auto refusal = check_package_xml(*text)) return refusal;
  }

  for (const std::size_t i : embedded) {
    if (depth > MAX_EMBEDDING_DEPTH) return std::string("Excessive embedded package nesting");
    auto located = archive.open_entry(i);
    if (!located) return std::move(located.error());
    if (located->declared_size > MAX_EMBEDDED_WORKBOOK) return std::string("Embedded chart workbook exceeds 8 MiB");
    auto workbook = xlsx::zip_read(*located, MAX_EMBEDDED_WORKBOOK + 1, static_cast<std::size_t>(located->declared_size));
    if (!workbook) return std::move(workbook.error());
    if (workbook->size() > MAX_EMBEDDED_WORKBOOK || workbook->size() < 2 || workbook->compare(0, 2, "PK") != 0) {
      return std::string("Invalid embedded chart workbook");
    }
    if (auto refusal = check_package(*workbook, depth + 1, budget)) return refusal;
  }
  return std::nullopt;
}

}  // namespace quorvel::engine
