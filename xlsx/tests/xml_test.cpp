/*
 * Checks the XML reader and writer helpers: the tokenizer, the tree parser with its leniency,
 * depth limit and streaming, the typed accessors, and the escaping and number output. Tree tests
 * that stream nothing go through parse_ok or parse_error, which run parse_xml_tree and report a
 * wrong outcome together with the input that caused it. Groups of similar inputs sit in tables of
 * input and expected output, looped over with the input in the failure message. The tests share no
 * state, so their order does not matter.
 */
#include "xlsx/xml.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "xlsx/tests/zip_builder.hpp"

namespace quorvel::xlsx {
namespace {

// An ASSERT macro cannot be used in a function that returns a value, so a failed parse is recorded
// and the caller runs on with an empty element.
XmlElement parse_ok(std::string_view xml) {
  auto r = parse_xml_tree(xml);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message) << " for " << xml;
  return r.ok() ? std::move(*r) : XmlElement{};
}

// The kind is checked here, so each message expected below also stands for an error of kind Xml.
// An input that parses gives an empty string, which fails the caller's comparison too.
std::string parse_error(std::string_view xml) {
  auto r = parse_xml_tree(xml);
  EXPECT_FALSE(r.ok()) << xml;
  if (r.ok()) return "";
  EXPECT_EQ(r.error().kind, FileError::Xml);
  return r.error().message;
}

// With depth 2 and "<f/>" this gives <e><e><f/></e></e>, so the innermost content sits one level
// below the given depth.
std::string nested(std::size_t depth, std::string_view innermost = "") {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "<e>";
  s += innermost;
  for (std::size_t i = 0; i < depth; ++i) s += "</e>";
  return s;
}

// Prefixes are cut from element and attribute names, so r:id and id both end up as "id". Both are
// kept, because only a repeat of the name as written counts as a duplicate.
TEST(XmlTree, NamesAttributesAndText) {
  const XmlElement root = parse_ok(
      "<?xml version=\"1.0\"?>\n<x:worksheet xmlns:x=\"urn:x\" xmlns=\"urn:d\" r:id=\"rId1\" id=\"2\" "
      "xml:space='preserve'><!-- c --><?pi x?>a<b/>c<![CDATA[<&>]]></x:worksheet>");
  EXPECT_EQ(root.name, "worksheet");
  ASSERT_EQ(root.attributes.size(), 3u);  // namespace declarations are left out
  EXPECT_EQ(root.attributes[0].name, "id");
  EXPECT_EQ(root.attributes[0].value, "rId1");
  EXPECT_EQ(root.attributes[1].name, "id");
  EXPECT_EQ(root.attributes[2].name, "space");
  EXPECT_EQ(xml_attr(root, "id"), "rId1");  // the one written first
  // The text on both sides of <b/> is joined with the CDATA content into one string. The child's
  // position within the text is not kept, and the comment and processing instruction add nothing.
  EXPECT_EQ(root.text, "ac<&>");
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].name, "b");
}

// Whitespace between children is not trimmed: "\n  " before <b> and "\n" after it join to "\n
// \n". Code that reads the text of a container element has to expect this.
TEST(XmlTree, IndentationIsText) {
  const XmlElement root = parse_ok("<a>\n  <b>x</b>\n</a>");
  EXPECT_EQ(root.text, "\n  \n");
  EXPECT_EQ(root.children[0].text, "x");
}

// A reference that cannot be resolved stays as written instead of failing the parse: an unknown
// entity, code point 0, a surrogate, 1114112 (0x110000, one past the last code point), and one
// with a capital X. A lone & is plain text.
TEST(XmlTree, References) {
  const XmlElement root = parse_ok("<a>x &amp; y &#x41;&#65;&foo;&#0;&#xD800;&#1114112;& z&lt;&gt;&quot;&apos;&#X41;</a>");
  EXPECT_EQ(root.text, "x & y AA&foo;&#0;&#xD800;&#1114112;& z<>\"'&#X41;");
}

TEST(XmlTree, LineEnds) {
  // Both \r\n and a lone \r become \n, but a carriage return written as &#13; survives, so line
  // ends must be normalised before references are resolved.
  EXPECT_EQ(parse_ok("<a>1\r\n2\r3\n&#13;</a>").text, "1\n2\n3\n\r");
  EXPECT_EQ(parse_ok("<a><![CDATA[1\r\n2]]></a>").text, "1\r\n2");  // CDATA keeps its line ends
}

// A literal line end or tab becomes one space, and \r\n counts as one line end, while &#10; stays
// a line feed. When a value cannot be resolved, all of it stays raw: in the &foo; case even the
// literal line feed is not turned into a space.
TEST(XmlTree, AttributeValues) {
  struct Case {
    const char* xml;
    const char* value;
  } cases[] = {
      {"<a v=\"1\n2\"/>", "1 2"},
      {"<a v=\"1&#10;2\"/>", "1\n2"},
      {"<a v=\"1\r\n2\t3\"/>", "1 2 3"},
      {"<a v='&lt;&amp;&quot;'/>", "<&\""},
      {"<a v=\"x &foo; \ny\"/>", "x &foo; \ny"},  // an undeclared entity leaves the raw value
      {"<a v=\"a & b\"/>", "a & b"},
      {"<a v=\"\xFF&amp;\"/>", "\xEF\xBF\xBD&amp;"},  // invalid UTF-8: raw, decoded with replacement
      {"<a v=\"a>b\"/>", "a>b"},
  };
  for (const auto& c : cases) {
    const XmlElement root = parse_ok(c.xml);
    EXPECT_EQ(xml_attr(root, "v"), c.value) << c.xml;
  }
}

// Skipped here are the second b, c without a value, d with an unquoted one, ="h" without a name
// and the bare "i". Spaces around the equals sign are allowed, so f is kept, and parsing picks up
// again at j.
TEST(XmlTree, MalformedAndDuplicateAttributesAreSkipped) {
  const XmlElement root = parse_ok("<a b=\"1\" b=\"2\" c d=e f = 'g' =\"h\" \"i\" j=\"k\"/>");
  ASSERT_EQ(root.attributes.size(), 3u);
  EXPECT_EQ(root.attributes[0].name, "b");
  EXPECT_EQ(root.attributes[0].value, "1");
  EXPECT_EQ(root.attributes[1].name, "f");
  EXPECT_EQ(root.attributes[1].value, "g");
  EXPECT_EQ(root.attributes[2].name, "j");
}

TEST(XmlTree, ManyAttributesOnOneTag) {
  std::string xml = "<a";
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    xml += " a";
    xml += n;
    xml += "=\"";
    xml += n;
    xml += "\"";
  }
  // Repeats of an early name and of the last one. Neither may replace the first value or be
  // appended, so the count stays at 20000 and a19999 stays last with its own value.
  xml += " a7=\"again\" a19999=\"again\"/>";
  const XmlElement root = parse_ok(xml);
  ASSERT_EQ(root.attributes.size(), 20000u);
  EXPECT_EQ(xml_attr(root, "a7"), "7");
  EXPECT_EQ(root.attributes.back().value, "19999");
}

TEST(XmlTree, LenientStructure) {
  // A mismatched end tag closes the innermost element; the end of input closes the rest.
  XmlElement root = parse_ok("<a><b></a>");
  // </a> closes b here, and a is closed only by the end of the input.
  EXPECT_EQ(root.name, "a");
  ASSERT_EQ(root.children.size(), 1u);
  EXPECT_EQ(root.children[0].name, "b");

  root = parse_ok("</x><a><b/></a></y><c/>");  // stray end tags, a second top-level element
  EXPECT_EQ(root.name, "a");
  EXPECT_EQ(root.children.size(), 1u);

  // Text before the root element belongs to no element and is dropped.
  root = parse_ok("text<a>x");
  EXPECT_EQ(root.text, "x");

  // A DOCTYPE with entities is skipped and its entities stay literal.
  root = parse_ok(
      "<!DOCTYPE a [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;\"> <!-- ]> --> <!ENTITY x SYSTEM "
      "'file:///etc/passwd'>]><a>&lol2;&x;</a>");
  // The "]>" inside the comment must not end the DOCTYPE, or the rest of the declarations would be
  // read as content before the root.
  EXPECT_EQ(root.text, "&lol2;&x;");
}

// The bound is on elements open at once: 256 pass and 257 fail. The <f/> inside 256 open elements
// passes because it never stays open.
TEST(XmlTree, DepthLimit) {
  EXPECT_EQ(parse_ok(nested(256)).name, "e");
  EXPECT_EQ(parse_ok(nested(256, "<f/>")).name, "e");  // an empty-element tag never counts
  EXPECT_EQ(parse_error(nested(257)), "XML nested too deeply");
}

TEST(XmlTree, Errors) {
  EXPECT_EQ(parse_error(""), "no root element");
  EXPECT_EQ(parse_error("<?xml version='1.0'?> <!-- only a comment -->"), "no root element");
  // Invalid UTF-8 in text ends the parse, unlike in names and attribute values, where it is
  // replaced. Byte 3 is the \xC3, which needs a continuation byte that \x28 is not.
  EXPECT_EQ(parse_error("<a>\xC3\x28</a>"), "cannot decode input using UTF-8: invalid UTF-8 sequence at byte 3");
  // Inputs cut off inside a construct, or with markup that is no known tag. Leniency covers
  // missing and stray end tags but not these, and the message must say where the trouble is.
  for (const char* bad : {"<a><!-- x</a>", "<a b=\"x></a>", "<a><![CDATA[x</a>", "<a", "<a><", "<a></a",
                          "<a><!foo></a>", "<>", "<!DOCTYPE a [", "<a><?pi</a>"}) {
    const std::string m = parse_error(bad);
    EXPECT_NE(m.find(" at byte "), std::string::npos) << bad << ": " << m;
  }
  // The offset is where the unclosed construct begins, just after the three bytes of <a>, not
  // where the input ran out.
  EXPECT_EQ(parse_error("<a><!-- x</a>"), "unclosed comment at byte 3");
}

// Each bad byte becomes U+FFFD, written EF BF BD in UTF-8, and the element or attribute is kept
// under the changed name.
TEST(XmlTree, InvalidNamesAreReplaced) {
  const XmlElement root = parse_ok("<a\xFF b\xFE=\"1\"/>");
  EXPECT_EQ(root.name, "a\xEF\xBF\xBD");
  EXPECT_EQ(root.attributes[0].name, "b\xEF\xBF\xBD");
}

TEST(XmlTree, Utf16Input) {
  const std::string utf8 = "<a v=\"\xC3\xA9\">x\xF0\x9F\x98\x80</a>";
  // Writes each code unit in the chosen byte order: U+00E9 is 00 E9 in big-endian and E9 00 in
  // little-endian. U+1F600 is already two units in the u16 string, so surrogate pairs need no
  // special care here.
  auto to_utf16 = [](std::u16string_view s, bool big, bool bom) {
    std::string out;
    if (bom) out += big ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : s) {
      const char hi = char(c >> 8), lo = char(c & 0xFF);
      out.push_back(big ? hi : lo);
      out.push_back(big ? lo : hi);
    }
    return out;
  };
  const std::u16string text = u"<a v=\"\u00E9\">x\U0001F600</a>";
  for (const bool big : {false, true}) {
    // Without a byte order mark the encoding has to be told from the content itself, which begins
    // with "<" as 3C 00 or 00 3C.
    for (const bool bom : {false, true}) {
      const XmlElement root = parse_ok(to_utf16(text, big, bom));
      EXPECT_EQ(root.name, "a");
      EXPECT_EQ(xml_attr(root, "v"), "\xC3\xA9");
      EXPECT_EQ(root.text, "x\xF0\x9F\x98\x80");
    }
  }
  // A UTF-8 byte order mark is skipped and does not count as text before the root.
  EXPECT_EQ(parse_ok("\xEF\xBB\xBF" + utf8).text, "x\xF0\x9F\x98\x80");
  // An unpaired surrogate decodes as U+FFFD.
  EXPECT_EQ(parse_ok(std::string("\xFF\xFE<\0a\0>\0\x00\xD8<\0/\0a\0>\0", 18)).text, "\xEF\xBF\xBD");
}

// Elements with a listed name go to the callback when complete, at any depth and in document
// order, and are left out of the tree.
TEST(XmlTree, StreamedElements) {
  std::vector<std::string> seen;
  auto collect = [&](XmlElement&& el) -> core::Result<core::Unit, FileError> {
    seen.push_back(el.name + ":" + std::string(xml_attr(el, "r").value_or("")));
    return core::Unit{};
  };
  auto r = parse_xml_tree("<row r=\"0\"><sheetData><row r=\"1\"><c/></row><x><row r=\"2\"/></x></sheetData></row>",
                          {"row"}, collect);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->name, "row");  // the root is never streamed
  ASSERT_EQ(r->children.size(), 1u);
  // x is the first child of sheetData only because row 1 was taken out, and x is empty because row
  // 2 was.
  EXPECT_TRUE(r->children[0].children[0].name == "x" && r->children[0].children[0].children.empty());
  EXPECT_EQ(seen, (std::vector<std::string>{"row:1", "row:2"}));

  // An error from the callback ends the parse and comes back unchanged, with its own kind and not
  // Xml.
  auto stop = [](XmlElement&&) -> core::Result<core::Unit, FileError> {
    return core::Err{FileError{FileError::TooLarge, "stop"}};
  };
  auto e = parse_xml_tree("<a><row/><row/></a>", {"row"}, stop);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error(), (FileError{FileError::TooLarge, "stop"}));
}

// Numbers may have spaces around them and one leading plus. Overflow gives no value (1e400), but
// underflow gives 0 (1e-400). NaN, hexadecimal and an unfinished exponent give none.
TEST(XmlAccessors, ChildDescendAndNumbers) {
  const XmlElement root =
      parse_ok("<a f=\" 1.5 \" big=\"1e400\" tiny=\"1e-400\" i=\"+7\" neg=\"-0\" u=\" +7\" b=\" on \" y=\"yes\" T=\"True\" "
               "f=\"2\" nan=\"NaN\" x=\"1e\" h=\"0x10\" p=\"+-1\" max=\"4294967295\" over=\"4294967296\">"
               "<b><c n=\"1\"/></b><b><c n=\"2\"/></b></a>");
  EXPECT_EQ(xml_attr_f64(root, "f"), 1.5);
  EXPECT_EQ(xml_attr_f64(root, "big"), std::nullopt);
  EXPECT_EQ(xml_attr_f64(root, "tiny"), 0.0);
  EXPECT_EQ(xml_attr_f64(root, "nan"), std::nullopt);
  EXPECT_EQ(xml_attr_f64(root, "x"), std::nullopt);
  EXPECT_EQ(xml_attr_f64(root, "h"), std::nullopt);
  EXPECT_EQ(xml_attr_f64(root, "i"), 7.0);
  EXPECT_EQ(xml_attr_f64(root, "p"), std::nullopt);
  EXPECT_EQ(xml_attr_f64(root, "missing"), std::nullopt);
  EXPECT_EQ(xml_attr_i64(root, "i"), 7);
  EXPECT_EQ(xml_attr_i64(root, "neg"), 0);
  EXPECT_EQ(xml_attr_i64(root, "p"), std::nullopt);
  EXPECT_EQ(xml_attr_i64(root, "f"), std::nullopt);
  // The unsigned reader refuses any minus sign, even on zero, while the signed one reads -0 as 0.
  // Its upper bound is exact: 4294967295 fits and 4294967296 does not.
  EXPECT_EQ(xml_attr_u32(root, "neg"), std::nullopt);
  EXPECT_EQ(xml_attr_u32(root, "u"), 7u);
  EXPECT_EQ(xml_attr_u32(root, "max"), 4294967295u);
  EXPECT_EQ(xml_attr_u32(root, "over"), std::nullopt);
  EXPECT_EQ(xml_attr_bool(root, "b"), true);
  // Words are matched exactly and by case once the spaces are trimmed, so "yes" and "True" give no
  // value rather than false.
  EXPECT_EQ(xml_attr_bool(root, "y"), std::nullopt);
  EXPECT_EQ(xml_attr_bool(root, "T"), std::nullopt);
  EXPECT_EQ(xml_attr_bool(root, "missing"), std::nullopt);

  // The path goes through the first b, hence n is 1 and not 2. An empty path gives the element
  // itself, and xml_child looks only at direct children, so c is not found from the root.
  const XmlElement* c = xml_descend(root, {"b", "c"});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(xml_attr(*c, "n"), "1");
  EXPECT_EQ(xml_descend(root, {}), &root);
  EXPECT_EQ(xml_descend(root, {"b", "d"}), nullptr);
  EXPECT_EQ(xml_child(root, "c"), nullptr);
}

TEST(XmlAccessors, BooleanWords) {
  for (const char* t : {"1", "t", "true", "on"}) {
    EXPECT_EQ(xml_attr_bool(parse_ok(std::string("<a v=\"") + t + "\"/>"), "v"), true) << t;
  }
  for (const char* f : {"0", "f", "false", "off"}) {
    EXPECT_EQ(xml_attr_bool(parse_ok(std::string("<a v=\"") + f + "\"/>"), "v"), false) << f;
  }
}

// Takes the t of the item and of its r runs in order, passing over those in rPr and rPh. Each is
// unescaped: "a_x0041_" gives "aA", then "b", "c" and a carriage return.
TEST(XmlText, StringItemText) {
  const XmlElement si = parse_ok(
      "<si><t>a_x0041_</t><r><rPr><t>no</t></rPr><t>b</t><t>c</t></r><rPh><t>phonetic</t></rPh><t>_x000D_</t></si>");
  EXPECT_EQ(string_item_text(si), "aAbc\r");
}

// An escape needs exactly four hexadecimal digits in either case and a code that is no surrogate;
// other text stays as it is. _x005F_ gives an underscore that is not read again, so the x0041_
// after it stays literal.
TEST(XmlText, UnescapeOoxml) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"_x0041__x0042_", "AB"},
      {"_x005F_x0041_", "_x0041_"},
      {"_xD800_", "_xD800_"},
      {"_x41_", "_x41_"},
      {"_x00e9_", "\xC3\xA9"},
      {"plain", "plain"},
      {"_x004", "_x004"},
  };
  for (const auto& c : cases) EXPECT_EQ(unescape_ooxml_text(c.in), c.out) << c.in;
}

TEST(XmlText, EscapeOoxml) {
  // The input is a std::string because one case holds a NUL byte, at which a const char* would
  // end.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"a\x01z", "a_x0001_z"},
      {"_x0041_", "_x005F_x0041_"},
      {"_x0041__x0042_", "_x005F_x0041__x005F_x0042_"},
      {"\t\n\r", "\t\n_x000D_"},
      {"a\r\nb", "a_x000D_\nb"},
      {"_x000D_", "_x005F_x000D_"},
      {"\x7F\xC2\x85\xEF\xBF\xBE\xEF\xBF\xBF", "_x007F__x0085__xFFFE__xFFFF_"},
      {"caf\xC3\xA9 _x", "caf\xC3\xA9 _x"},
      // The escape of a control character must not complete an escape begun by the text before it.
      {std::string("_x0041\x01"), "_x005F_x0041_x0001_"},
      {std::string("_x000D\0", 7), "_x005F_x000D_x0000_"},
      {"_x0041\xC2\x85", "_x005F_x0041_x0085_"},
      {"_x0041z", "_x0041z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_ooxml_text(c.in), c.out) << c.in;
    // Each case must also read back to its input, which is what escaping the underscore of
    // look-alike text is for.
    EXPECT_EQ(unescape_ooxml_text(c.out), c.in) << c.out;
  }
}

// Control characters and U+FFFE and U+FFFF are dropped, while U+FF01, which shares their first
// byte, stays. Attributes also escape the double quote, tab and line ends, since a parser would
// turn literal ones of the latter into spaces.
TEST(XmlText, EscapeXml) {
  const std::string s = std::string("a&<>\"'\t\n\r\x01\x1F\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBC\x81z");
  EXPECT_EQ(escape_xml_text(s), "a&amp;&lt;&gt;\"'\t\n\r\xEF\xBC\x81z");
  EXPECT_EQ(escape_xml_attr(s), "a&amp;&lt;&gt;&quot;'&#9;&#10;&#13;\xEF\xBC\x81z");
}

// xml:space is written when whitespace stands at either end or a line feed stands anywhere. The
// carriage return becomes an escape, so it does not call for the attribute.
TEST(XmlText, TElement) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", "<t></t>"},
      {"plain", "<t>plain</t>"},
      {" lead", "<t xml:space=\"preserve\"> lead</t>"},
      {"trail\t", "<t xml:space=\"preserve\">trail\t</t>"},
      {"a\nb", "<t xml:space=\"preserve\">a\nb</t>"},
      {"a\rb", "<t>a_x000D_b</t>"},  // a raw carriage return would read back as a line feed
      {"a<b\x01", "<t>a&lt;b_x0001_</t>"},
  };
  for (const auto& c : cases) {
    std::string out;
    write_t_element(out, c.in);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// Whole values below 1e15 print as integers, those from 1e15 up to 1e16 with ".0", and larger ones
// with an exponent. Small values switch between 0.0001 and 1E-5. Negative zero, NaN and infinity
// all print as 0.
TEST(XmlText, Numbers) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3, "3"},
      {-2.5, "-2.5"},
      {-0.0, "0"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {1e-5, "1E-5"},
      {0.000015, "1.5E-5"},
      {1e15, "1000000000000000.0"},
      {1234567890123456.0, "1234567890123456.0"},
      {1.5e15 + 0.5, "1500000000000000.5"},
      {1e16, "1E16"},
      {1.5e17, "1.5E17"},
      {1.2345678901234567e20, "1.2345678901234567E20"},
      {-123456789012345.0, "-123456789012345"},
      {123.456, "123.456"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {5e-324, "5E-324"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_xml_number(c.value), c.text) << c.value;
}

TEST(XmlTokenizer, Tokens) {
  XmlTokenizer t("<a x='1'>t<b/></a>");
  const XmlTokenKind kinds[] = {XmlTokenKind::StartTag, XmlTokenKind::Text, XmlTokenKind::EmptyTag,
                                XmlTokenKind::EndTag, XmlTokenKind::End};
  // Each offset is that of the token's first byte: the start tag takes bytes 0 to 8, so the text
  // is at 9. The End token sits at 18, the length of the input.
  std::size_t offsets[] = {0, 9, 10, 14, 18};
  for (std::size_t i = 0; i < 5; ++i) {
    const XmlToken tok = t.next();
    EXPECT_EQ(tok.kind, kinds[i]) << i;
    EXPECT_EQ(tok.offset, offsets[i]) << i;
  }
}

}  // namespace
}  // namespace quorvel::xlsx
