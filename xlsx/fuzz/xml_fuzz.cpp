// Any bytes go through the lenient element tree (with a streamed element), the strict metadata
// reader and the text helpers. Checks the tree's depth bound, that the tree read in small windows
// is the tree read whole, and that escaping round-trips.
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

bool same_tree(const XmlElement& a, const XmlElement& b) {
  if (a.name != b.name || a.text != b.text || a.attributes.size() != b.attributes.size() ||
      a.children.size() != b.children.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.attributes.size(); ++i) {
    if (a.attributes[i].name != b.attributes[i].name || a.attributes[i].value != b.attributes[i].value) return false;
  }
  for (std::size_t i = 0; i < a.children.size(); ++i) {
    if (!same_tree(a.children[i], b.children[i])) return false;
  }
  return true;
}

// The bytes in windows of a few bytes each.
class Windows final : public XmlPieces {
 public:
  Windows(std::string_view bytes, std::size_t step) : bytes_(bytes), step_(step) {}
  std::string_view more(std::string_view unread, bool& last) override {
    const std::size_t from = unread.data() == nullptr ? 0 : std::size_t(unread.data() - bytes_.data());
    const std::string_view window = bytes_.substr(from, unread.size() + step_);
    last = from + window.size() == bytes_.size();
    return window;
  }

 private:
  std::string_view bytes_;
  std::size_t step_;
};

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
  std::size_t streamed_in_windows = 0;
  Windows windows(bytes, 1 + (size > 0 ? data[0] % 16 : 0));
  const auto windowed = parse_xml_pieces(
      windows, nullptr, nullptr, {"row"}, [&](XmlElement&&) -> quorvel::core::Result<quorvel::core::Unit, FileError> {
        ++streamed_in_windows;
        return quorvel::core::Unit{};
      });
  if (windowed.ok() != tree.ok() || streamed_in_windows != streamed) std::abort();
  if (tree ? !same_tree(*tree, *windowed) : tree.error() != windowed.error()) std::abort();
  (void)read_package_metadata(bytes, ns::PKGRELNS, "Relationships");

  const std::string text(bytes);
  if (unescape_ooxml_text(escape_ooxml_text(text)) != text) std::abort();
  (void)escape_xml_attr(text);
  std::string t;
  write_t_element(t, text);
  return 0;
}
