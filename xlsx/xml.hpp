#pragma once
// The XML element tree every part reader works on, its lenient builder and accessors, the pull
// tokenizer under it, and the text routines of the writers (escaping, the `t` element, numbers).
//
// The tree is lenient: no DTD is ever processed (an undeclared entity stays literal), a mismatched
// end tag closes the innermost element, elements still open at the end are closed silently, and
// namespace prefixes are dropped without being resolved. At most 256 elements may be open at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "xlsx/notices.hpp"

namespace quorvel::xlsx {

struct XmlAttribute {
  std::string name;  // local name (after the last ":")
  std::string value;
};

struct XmlElement {
  std::string name;                      // local name of the tag
  std::vector<XmlAttribute> attributes;  // document order; namespace declarations left out
  std::vector<XmlElement> children;      // document order
  std::string text;                      // all text, CDATA and references directly inside
};

inline constexpr std::size_t XML_MAX_DEPTH = 256;

// Receives each finished element of a streamed name instead of the tree.
using XmlElementCallback = std::function<core::Result<core::Unit, FileError>(XmlElement&&)>;

class XmlTokenizer;
struct XmlToken;
// Offered each element of a streamed name as it opens, before anything of it is built: `tokens` is
// a copy of the tokenizer just past `start`, `parent` the name of the element it opens in (whose
// text the white space after it would join, were it built). A reader that takes the element reads it through its
// end tag (an empty-element tag is already whole) and returns true; the parse then goes on where
// the copy stopped, and the callback never sees the element. Returning false leaves the element to
// be built and passed to the callback as usual, so a reader declines whatever it does not expect.
// Only offered for documents of valid UTF-8, with room for four more levels of nesting; a reader
// declines what a limit of XmlTreeLimits would cut, and the elements it takes are not counted.
using XmlElementReader = std::function<bool(XmlTokenizer& tokens, const XmlToken& start, std::string_view parent)>;

// Bytes to UTF-8 text: strips a UTF-8 byte-order mark, decodes UTF-16 (marked, or recognised by its
// zero bytes) into `storage`. Returns a view of `bytes` or of `storage`.
std::string_view decode_xml_bytes(std::string_view bytes, std::string& storage);

core::Result<XmlElement, FileError> parse_xml_tree(std::string_view bytes);
// Elements named in `streamed` (at any depth below the root) go to `callback` once complete and
// are not kept in the tree.
core::Result<XmlElement, FileError> parse_xml_tree(std::string_view bytes, const std::vector<std::string_view>& streamed,
                                                   const XmlElementCallback& callback);

// What a tree may keep, for parts whose size in bytes says little about their size as a tree (a
// short empty tag is an element of some hundred bytes). Elements past a bound are read and dropped
// with everything inside them; `pruned` counts the elements dropped so (their contents not counted).
struct XmlTreeLimits {
  std::size_t children = SIZE_MAX;  // children an element keeps, unless `children_of` names it
  std::vector<std::pair<std::string_view, std::size_t>> children_of;  // local name -> children kept
  std::size_t elements = SIZE_MAX;  // elements the tree keeps, streamed ones not counted
  // Elements of a local name the whole tree keeps at most, wherever they stand (those inside
  // streamed elements not counted); `named_pruned`, when given, gets one count per entry of the
  // elements it dropped.
  std::vector<std::pair<std::string_view, std::size_t>> named = {};
  std::vector<std::uint64_t>* named_pruned = nullptr;
  // Streamed names that stream only as children of a child of the root with the given local name
  // (elsewhere they are kept in the tree as any other element).
  std::vector<std::pair<std::string_view, std::string_view>> streamed_in = {};
  // When given: one count per entry of `children_of`, of the children it dropped.
  std::vector<std::uint64_t>* children_of_pruned = nullptr;
};
core::Result<XmlElement, FileError> parse_xml_tree(std::string_view bytes, const XmlTreeLimits& limits,
                                                   std::uint64_t& pruned,
                                                   const std::vector<std::string_view>& streamed = {},
                                                   const XmlElementCallback& callback = {},
                                                   const XmlElementReader& reader = {});

// A document that arrives in pieces, such as a part inflated while it is read. Each call gives a
// window: `unread` (the end of the window given before, which stays valid until this call copies
// it; nothing on the first call) followed by the document's next bytes. `last` is set on the
// window that reaches the document's end; every window before it holds more than `unread`.
class XmlPieces {
 public:
  virtual ~XmlPieces() = default;
  virtual std::string_view more(std::string_view unread, bool& last) = 0;
};

// parse_xml_tree over a document read in windows: the same tree, callbacks, notices and errors
// (offsets count from the document's start) as over the whole text, for documents whose limits
// bound no element count. Only a document in UTF-16 is gathered whole first.
core::Result<XmlElement, FileError> parse_xml_pieces(XmlPieces& pieces, const XmlTreeLimits* limits,
                                                     std::uint64_t* pruned,
                                                     const std::vector<std::string_view>& streamed,
                                                     const XmlElementCallback& callback,
                                                     const XmlElementReader& reader = {});

// Accessors: the first match wins; names compare exactly.
std::optional<std::string_view> xml_attr(const XmlElement& element, std::string_view name);
const XmlElement* xml_child(const XmlElement& element, std::string_view name);
const XmlElement* xml_descend(const XmlElement& element, std::initializer_list<std::string_view> path);
std::optional<double> xml_attr_f64(const XmlElement& element, std::string_view name);
std::optional<std::int64_t> xml_attr_i64(const XmlElement& element, std::string_view name);
std::optional<std::uint32_t> xml_attr_u32(const XmlElement& element, std::string_view name);
// true for "1", "t", "true", "on"; false for "0", "f", "false", "off"; unset otherwise.
std::optional<bool> xml_attr_bool(const XmlElement& element, std::string_view name);
// The same readings of an attribute's value (white space around it allowed).
std::optional<double> xml_value_f64(std::string_view value);
std::optional<std::uint32_t> xml_value_u32(std::string_view value);
std::optional<bool> xml_value_bool(std::string_view value);

// Plain text of a rich-text container (`si`, `is`): its `t` children and the `t` of its `r` runs.
std::string string_item_text(const XmlElement& element);

// The OOXML character escape "_xHHHH_".
std::string unescape_ooxml_text(std::string text);
std::string escape_ooxml_text(std::string_view text);

// Writers' escaping of element text and of attribute values (without the quotes).
std::string escape_xml_text(std::string_view text);
std::string escape_xml_attr(std::string_view text);
void append_escaped_xml_text(std::string& out, std::string_view text);
void append_escaped_xml_attr(std::string& out, std::string_view text);
// Appends a `t` element holding `text`, with xml:space="preserve" where white space needs it.
void write_t_element(std::string& out, std::string_view text);
// The one number-to-text rule of every number written into XML.
std::string format_xml_number(double value);

// ---- The pull tokenizer -------------------------------------------------------------------------

enum class XmlTokenKind : std::uint8_t {
  StartTag,               // name, content = the attribute area
  EmptyTag,               // name, content = the attribute area (without the closing "/")
  EndTag,                 // name
  Text,                   // content = raw text, references unresolved
  CData,                  // content = the section's content
  Comment,                // content
  ProcessingInstruction,  // content (the XML declaration is one)
  Doctype,                // content = everything after "<!DOCTYPE"
  End,                    // end of input
  Error,                  // syntax error: message in error(), offset in the token
};

struct XmlToken {
  XmlTokenKind kind = XmlTokenKind::End;
  std::string_view name;     // raw tag name, prefix included
  std::string_view content;
  std::size_t offset = 0;    // byte offset of the token in the text
};

// Splits UTF-8 text into tokens without copying. Knows no entities and compares no tag names; a
// leading byte-order mark is skipped.
class XmlTokenizer {
 public:
  explicit XmlTokenizer(std::string_view text);
  XmlToken next();
  const std::string& error() const { return error_; }

  // A document read in windows. Before its last window a tokenizer never reads past the window's
  // end: a token the window ends inside reads as End with short_of_input() set, and the next
  // window, which begins at position(), reads it whole. Offsets count from the document's start.
  void set_window(std::string_view text, std::size_t base, bool last);
  std::size_t position() const { return pos_; }
  bool short_of_input() const { return short_; }
  // Reads `token`, which this tokenizer gave from its present window, again next.
  void unread(const XmlToken& token) { pos_ = token.offset - base_; }
  // The bytes of the present window not read yet, the document offset of the first of them, and
  // whether the window is the last; skip() passes over the first `count` of them.
  std::string_view unread_bytes() const { return text_.substr(pos_); }
  std::size_t offset() const { return base_ + pos_; }
  bool last_window() const { return last_; }
  void skip(std::size_t count) { pos_ += count; }

 private:
  XmlToken fail(const char* message, std::size_t offset);
  // `fail` on the last window; before it, the End that asks for the next window.
  XmlToken cut(const char* message, std::size_t offset);
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t base_ = 0;
  bool last_ = true;
  bool short_ = false;
  std::string error_;
};

struct XmlRawAttribute {
  std::string_view name;   // raw, prefix included
  std::string_view value;  // raw, between the quotes
  bool malformed = false;  // no "=", no quotes, or no name
};

// Walks the attribute area of a start or empty-element tag.
class XmlAttributeScanner {
 public:
  explicit XmlAttributeScanner(std::string_view area) : area_(area) {}
  bool next(XmlRawAttribute& out);

 private:
  std::string_view area_;
  std::size_t pos_ = 0;
};

// The attribute names already met on one tag: a linear list for the usual handful, a hash set
// beyond, so a tag with very many attributes costs linear time.
class XmlAttributeNameSet {
 public:
  void clear();
  // False when `name` was already inserted.
  bool insert(std::string_view name);

 private:
  std::vector<std::string_view> few_;
  std::unordered_set<std::string_view> many_;
};

// The part of a name after its last ":".
std::string_view xml_local_name(std::string_view name);
// An attribute value as XML 1.0 normalises it (literal tab, line feed and carriage return become
// spaces) with the predefined entities and character references replaced. False, with `out` in an
// unspecified state, on invalid UTF-8 or a reference that cannot be resolved.
bool unescape_xml_attr_value(std::string_view raw, std::string& out);
// Appends raw element text of valid UTF-8 as the tree holds it: line ends normalised, predefined
// entities and character references resolved, every other reference kept literally.
void append_xml_text(std::string& out, std::string_view raw);
// Finds a reference at the start of `text` (which begins with "&"): its length including "&" and
// ";", or 0 when the ampersand does not begin a reference. `resolved` receives the character of a
// predefined entity or a character reference, or 0 for any other name (an undeclared entity, or a
// numeric reference that denotes no character).
std::size_t match_xml_reference(std::string_view text, char32_t& resolved);

}  // namespace quorvel::xlsx
