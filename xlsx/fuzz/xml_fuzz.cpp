// Any bytes go through the lenient element tree (with a streamed element), the strict metadata
// reader and the text helpers. Checks the tree's depth bound and that escaping round-trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xlsx/ns.hpp"
#include "xlsx/strict.hpp"
#include "xlsx/xml.hpp"

using namespace quorvel::xlsx;

namespace {

std::size_t depth_of(const XmlElement& el) {
  std::size_t d = 0;
  for (const auto& c : el.children) {
    const std::size_t k = depth_of(c);
    if (k > d) d = k;
  }
  return d + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t streamed = 0;
  auto tree = parse_xml_tree(bytes, {"row"}, [&](XmlElement&& el) -> quorvel::core::Result<quorvel::core::Unit, FileError> {
    if (el.name != "row") std::abort();
    ++streamed;
    return quorvel::core::Unit{};
  });
  if (tree) {
    if (depth_of(*tree) > XML_MAX_DEPTH + 1) std::abort();  // an empty-element tag may sit below the limit
    (void)string_item_text(*tree);
    (void)xml_attr_f64(*tree, "v");
    (void)xml_attr_i64(*tree, "v");
    (void)xml_attr_u32(*tree, "v");
    (void)xml_attr_bool(*tree, "v");
    (void)xml_descend(*tree, {"a", "b"});
  }
  (void)read_package_metadata(bytes, ns::PKGRELNS, "Relationships");

  const std::string text(bytes);
  if (unescape_ooxml_text(escape_ooxml_text(text)) != text) std::abort();
  (void)escape_xml_attr(text);
  std::string t;
  write_t_element(t, text);
  return 0;
}
