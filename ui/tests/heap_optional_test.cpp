// The heap-kept optional behind the UI object's dialog slot and JSON members: it reads, copies, moves
// and empties as std::optional does, and every value it made is destroyed exactly once.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "ui/heap_optional.hpp"

namespace quorvel::ui::heap_optional_test {
namespace {

// Counts the values alive, so that a value lost or destroyed twice shows.
struct Counted {
  static inline int alive = 0;
  std::string text;
  explicit Counted(std::string t) : text(std::move(t)) { ++alive; }
  Counted(const Counted& o) : text(o.text) { ++alive; }
  Counted(Counted&& o) noexcept : text(std::move(o.text)) { ++alive; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --alive; }
};

TEST(HeapOptional, ReadsCopiesMovesAndEmptiesAsAnOptional) {
  {
    HeapOptional<Counted> a;
    EXPECT_FALSE(a);
    EXPECT_FALSE(a.has_value());
    EXPECT_THROW((void)a.value(), std::bad_optional_access);
    a.emplace("one");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->text, "one");
    EXPECT_EQ(Counted::alive, 1);

    HeapOptional<Counted> b = a;  // a copy of its own
    b->text = "two";
    EXPECT_EQ(a->text, "one");
    EXPECT_EQ(Counted::alive, 2);

    HeapOptional<Counted> c = std::move(b);  // the value itself moves, b is empty
    EXPECT_FALSE(b);
    EXPECT_EQ((*c).text, "two");
    EXPECT_EQ(Counted::alive, 2);

    a = *c;  // assigned into the value a holds
    EXPECT_EQ(a->text, "two");
    a = Counted("three");
    EXPECT_EQ(a.value().text, "three");
    EXPECT_EQ(Counted::alive, 2);

    std::optional<Counted> none;
    c = std::move(none);
    EXPECT_FALSE(c);
    c = std::optional<Counted>(Counted("four"));
    EXPECT_EQ(c->text, "four");
    a = std::nullopt;
    EXPECT_FALSE(a);
    a = c;
    c.reset();
    EXPECT_EQ(a->text, "four");
    EXPECT_EQ(Counted::alive, 1);
    const HeapOptional<Counted>& same = a;
    a = same;  // assigned to itself: the value stays
    EXPECT_EQ(a->text, "four");
  }
  EXPECT_EQ(Counted::alive, 0);
}

TEST(HeapOptional, ComparesWithAValueAsAnOptionalDoes) {
  HeapOptional<std::string> held;
  EXPECT_FALSE(held == std::string());
  held = std::string("x");
  EXPECT_TRUE(held == std::string("x"));
  EXPECT_FALSE(held == std::string("y"));
}

}  // namespace
}  // namespace quorvel::ui::heap_optional_test
