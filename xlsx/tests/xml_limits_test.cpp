// The tree's limits: children kept per element (one bound for all, or one per name), elements kept in
// all, and what a dropped element takes with it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "xlsx/xml.hpp"

namespace quorvel::xlsx::xml_limits_test {
namespace {

std::string repeated(std::string_view item, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += item;
  return out;
}

constexpr std::size_t NONE = SIZE_MAX;  // no such element

TEST(XmlTreeLimits, ChildrenPerElementAndInAll) {
  const std::string text = "<r><a>" + repeated("<x>t<y/></x>", 5) + "</a><b>" + repeated("<z/>", 3) + "</b></r>";
  const struct {
    const char* label;
    XmlTreeLimits limits;
    std::size_t a_children, b_children;
    std::uint64_t pruned;
  } cases[] = {
      {"no bound", XmlTreeLimits{}, 5, 3, 0},
      {"two each", XmlTreeLimits{2, {}, SIZE_MAX}, 2, 2, 4},
      {"two under a only", XmlTreeLimits{SIZE_MAX, {{"a", 2}}, SIZE_MAX}, 2, 3, 3},
      // a and three x with their y: the other two x and b (with its z) are dropped.
      {"seven elements", XmlTreeLimits{SIZE_MAX, {}, 7}, 3, NONE, 3},
  };
  for (const auto& c : cases) {
    std::uint64_t pruned = 0;
    auto root = parse_xml_tree(text, c.limits, pruned);
    ASSERT_TRUE(root.ok()) << c.label;
    const XmlElement* a = xml_child(*root, "a");
    const XmlElement* b = xml_child(*root, "b");
    ASSERT_TRUE(a != nullptr) << c.label;
    EXPECT_EQ(a->children.size(), c.a_children) << c.label;
    EXPECT_EQ(b == nullptr ? NONE : b->children.size(), c.b_children) << c.label;
    EXPECT_EQ(pruned, c.pruned) << c.label;
    for (const XmlElement& x : a->children) {
      EXPECT_EQ(x.text, "t") << c.label;
      EXPECT_EQ(x.children.size(), 1u) << c.label;
    }
  }
}

TEST(XmlTreeLimits, StreamedElementsKeepTheirBound) {
  // Each streamed row keeps its first two cells; the rows themselves are not children of the tree.
  const std::string text = "<w><d>" + repeated("<row>" + repeated("<c><v>1</v></c>", 4) + "</row>", 3) + "</d><e/></w>";
  XmlTreeLimits limits;
  limits.children_of = {{"row", 2}};
  std::uint64_t pruned = 0;
  std::vector<std::size_t> cells;
  const std::vector<std::string_view> streamed{"row"};
  const XmlElementCallback each = [&](XmlElement&& row) -> core::Result<core::Unit, FileError> {
    cells.push_back(row.children.size());
    for (const XmlElement& c : row.children) EXPECT_EQ(xml_child(c, "v")->text, "1");
    return core::Unit{};
  };
  auto root = parse_xml_tree(text, limits, pruned, streamed, each);
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(cells, (std::vector<std::size_t>{2, 2, 2}));
  EXPECT_EQ(pruned, 6u);
  EXPECT_NE(xml_child(*root, "e"), nullptr);
}

TEST(XmlTreeLimits, ElementsOfANameAndStreamingInOnePlace) {
  // Two `a` in all wherever they stand, those inside streamed elements not counted; `m` streams only
  // as a child of the root's `s`, and elsewhere stays in the tree; the root keeps five children.
  const std::string text = "<r><a/><b><a/><a><a/></a></b><m/><s><m><a/></m><x><m/></x></s><a/>" +
                           repeated("<c/>", 4) + "</r>";
  std::vector<std::uint64_t> named_pruned(1), children_pruned(1);
  XmlTreeLimits limits;
  limits.children_of = {{"r", 5}};
  limits.children_of_pruned = &children_pruned;
  limits.named = {{"a", 2}};
  limits.named_pruned = &named_pruned;
  limits.streamed_in = {{"m", "s"}};
  std::uint64_t pruned = 0;
  std::vector<std::size_t> streamed_children;
  const std::vector<std::string_view> streamed{"m"};
  const XmlElementCallback each = [&](XmlElement&& m) -> core::Result<core::Unit, FileError> {
    streamed_children.push_back(m.children.size());
    return core::Unit{};
  };
  auto root = parse_xml_tree(text, limits, pruned, streamed, each);
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(streamed_children, (std::vector<std::size_t>{1}));  // the `m` of `s`, with its `a`
  ASSERT_EQ(root->children.size(), 5u);                         // a, b, m, s and one `c`
  EXPECT_EQ(root->children[1].children.size(), 1u);              // the second `a`; the later ones dropped
  EXPECT_EQ(root->children[2].name, "m");
  EXPECT_EQ(root->children[3].children.size(), 1u);              // `x` with its `m`
  EXPECT_EQ(root->children[3].children[0].children.size(), 1u);
  EXPECT_EQ(root->children[4].name, "c");
  EXPECT_EQ(named_pruned[0], 2u);     // the one in `b` (not what it holds) and the last in the root
  EXPECT_EQ(children_pruned[0], 3u);  // the other `c`
  EXPECT_EQ(pruned, 3u);
}

TEST(XmlTreeLimits, ErrorsInsideDroppedElementsStillEndTheParse) {
  std::uint64_t pruned = 0;
  auto r = parse_xml_tree("<r><a/><a><b><![CDATA[x</b></a></r>", XmlTreeLimits{1, {}, SIZE_MAX}, pruned);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "unclosed CDATA section at byte 13");
}

}  // namespace
}  // namespace quorvel::xlsx::xml_limits_test
