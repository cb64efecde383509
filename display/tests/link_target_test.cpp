// Following a link: places in the workbook, the three allowed schemes and the refusals.
#include "display/link_target.hpp"

#include <gtest/gtest.h>

namespace quorvel::display {
namespace {

struct LinkCase {
  const char* target;
  int kind;  // 0 internal, 1 external, 2 refused
  const char* text;  // the kept text, or the refusal
};

TEST(LinkTarget, ClassifiesTargets) {
  const LinkCase cases[] = {
      {"  B4  ", 0, "B4"},
      {"Sheet2!A1", 0, "Sheet2!A1"},
      {"#Summary", 0, "#Summary"},
      {"Book.xlsx", 0, "Book.xlsx"},
      {"1abc:x", 0, "1abc:x"},        // a scheme begins with a letter
      {"a b:c", 0, "a b:c"},          // a space is no scheme character
      {":x", 0, ":x"},
      {" https://example.com/a ", 1, "https://example.com/a"},
      {"HTTP://x", 1, "HTTP://x"},
      {"mailto:a@b.c", 1, "mailto:a@b.c"},
      {"javascript:alert(1)", 2, "Links of type \"javascript:\" aren't opened. Only http, https and mailto links are allowed."},
      {"File:///etc/passwd", 2, "Links of type \"file:\" aren't opened. Only http, https and mailto links are allowed."},
      {"https:   ", 2, "Links of type \"https:\" aren't opened. Only http, https and mailto links are allowed."},
      {"\\\\server\\share", 2, "Links to network locations aren't opened."},
      {"//server/share", 2, "Links to network locations aren't opened."},
      {"https://a\x01" "b", 2, "The link contains control characters."},
      {"https://a\xC2\x85" "b", 2, "The link contains control characters."},  // U+0085
      {"x\x7F", 2, "The link contains control characters."},
  };
  for (const LinkCase& c : cases) {
    const LinkTarget r = validate_link_target(c.target);
    ASSERT_EQ(int(r.index()), c.kind) << c.target;
    if (const auto* i = std::get_if<LinkInternal>(&r)) EXPECT_EQ(i->text, c.text) << c.target;
    if (const auto* e = std::get_if<LinkExternal>(&r)) EXPECT_EQ(e->text, c.text) << c.target;
    if (const auto* f = std::get_if<LinkRefused>(&r)) EXPECT_EQ(f->message, c.text) << c.target;
  }
}

}  // namespace
}  // namespace quorvel::display
