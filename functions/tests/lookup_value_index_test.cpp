// The shared indexes answer exactly as the scans they stand in for: the exact-match positions
// against exact_search / a backward scan, the criteria groupings against criterion_matches, over one
// list of awkward values (repeats, numbers within the comparison tolerance, number texts, case and
// non-ASCII case, truth values, errors, blanks) and keys of every kind.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "functions/criteria.hpp"
#include "functions/lookup.hpp"
#include "functions/tests/base_test_values.hpp"
#include "functions/value_index.hpp"

namespace quorvel::functions::testing {
namespace {

std::vector<Value> awkward_values() {
  return {num(3),        txt("apple"),  num(1e15),     num(3),           txt("APPLE"), Value(),
          num(0.1 + 0.2), txt("Straße"), txt("STRASSE"), boolean(true),    err(ErrorKind::NA),
          txt("5"),      num(5),        num(0),        num(-0.0),        txt("a*"),    boolean(false),
          num(1e15 + 0.1), txt(""),     txt("  5 "),   err(ErrorKind::Div0), num(0.3), txt("ÄPFEL"),
          txt("äpfel"),  num(-7.25),    boolean(true), txt("apple ")};
}

std::vector<Value> keys() {
  return {num(3),        num(0.3),      num(0.1 + 0.2), num(1e15),     num(1e15 + 0.1), num(0),
          num(-0.0),     num(5),        num(-7.25),     num(42),       txt("apple"),    txt("Apple"),
          txt("straße"), txt("strasse"), txt("5"),      txt("äpfel"),  txt("a*"),       txt("a?ple"),
          txt(""),       txt("missing"), boolean(true), boolean(false), err(ErrorKind::NA), err(ErrorKind::Div0),
          err(ErrorKind::Ref)};
}

TEST(ValueIndex, ExactIndexAgreesWithScans) {
  const std::vector<Value> values = awkward_values();
  const lookup::ValueList list(values);
  const ExactIndex index(list);
  for (const Value& key : keys()) {
    SCOPED_TRACE(::testing::PrintToString(key));
    for (const bool last : {false, true}) {
      const ExactIndex::Found found = index.find(key, last);
      if (!found.served) {
        // Only wildcard texts are left to the scan.
        EXPECT_TRUE(key.is_text() && has_wildcards(key.as_text()));
        continue;
      }
      std::optional<std::size_t> scan;
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (values_match(key, values[i], false) && (!scan || last)) scan = i;
      }
      EXPECT_EQ(found.position, scan) << (last ? "last" : "first");
    }
  }
}

// Lists of numbers of every length up to a few dozen, each number held twice at unlike places and
// some within the comparison tolerance of a neighbour: every key below, at, between, near and above
// them finds the position a scan finds.
TEST(ValueIndex, ExactIndexSearchesNumberListsOfEveryLength) {
  for (std::size_t n = 0; n <= 40; ++n) {
    std::vector<Value> values;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = static_cast<double>((i * 7) % (n / 2 + 1)) * 2;
      values.push_back(num(i % 5 == 4 ? x * (1 + 1e-14) : x));
    }
    const ExactIndex index{lookup::ValueList(values)};
    for (double k = -1; k <= static_cast<double>(n) + 2; k += 0.5) {
      for (const double key : {k, k * (1 + 1e-14), k * (1 - 5e-14)}) {
        for (const bool last : {false, true}) {
          std::optional<std::size_t> scan;
          for (std::size_t i = 0; i < values.size(); ++i) {
            if (values_match(num(key), values[i], false) && (!scan || last)) scan = i;
          }
          const ExactIndex::Found found = index.find(num(key), last);
          EXPECT_TRUE(found.served);
          EXPECT_EQ(found.position, scan) << "n " << n << " key " << key << (last ? " last" : " first");
        }
      }
    }
  }
}

// A view of one column of a row-major table, as VLOOKUP searches it.
TEST(ValueIndex, ExactIndexOverStridedColumn) {
  const std::vector<Value> table = {num(7), txt("x"), num(8), txt("y"), num(7), txt("z"), txt("8"), txt("w")};
  const ExactIndex index(lookup::ValueList(table.data(), 4, 2));
  EXPECT_EQ(index.find(num(7), false).position, 0u);
  EXPECT_EQ(index.find(num(7), true).position, 2u);
  EXPECT_EQ(index.find(num(8), false).position, 1u);
  EXPECT_EQ(index.find(txt("8"), false).position, 3u);
  EXPECT_FALSE(index.find(txt("x"), false).position.has_value());
}

TEST(ValueIndex, CriteriaGroupsAgreeWithMatching) {
  const std::vector<Value> values = awkward_values();
  const CriteriaGroups groups(values);
  const std::vector<Value> criteria = {num(3),         num(5),      num(0),        num(0.3),     num(1e15),
                                       txt("5"),       txt("=5"),   txt("=05"),    txt("apple"), txt("=APPLE"),
                                       txt("straße"),  txt("äpfel"), txt("a~*"),   txt("a*"),    txt(">3"),
                                       txt("<>apple"), txt(""),     txt("="),      txt("TRUE"),  txt("#N/A"),
                                       boolean(true),  Value(),     txt("apple "), txt("missing")};
  for (const Value& c : criteria) {
    SCOPED_TRACE(::testing::PrintToString(c));
    const Criterion criterion = parse_criterion(c);
    CriteriaGroups::Matches found;
    if (!groups.matches(criterion, found)) {
      // Served: equality with a number or with a text without wildcards.
      const bool equality = criterion.op == CriterionOp::Eq && !criterion.matches_empty;
      const bool kind = criterion.operand.kind == CriterionOperand::Kind::Number ||
                        (criterion.operand.kind == CriterionOperand::Kind::Text &&
                         !criterion.operand.pattern.has_wildcard_tokens);
      EXPECT_FALSE(equality && kind);
      continue;
    }
    std::vector<std::uint32_t> scan;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (criterion_matches(criterion, values[i])) scan.push_back(static_cast<std::uint32_t>(i));
    }
    EXPECT_EQ(std::vector<std::uint32_t>(found.positions.begin(), found.positions.end()), scan);
  }
}

// A range holding an array among its cells is not grouped: its criteria fall back to the scan.
TEST(ValueIndex, CriteriaGroupsRefuseNestedArrays) {
  const std::vector<Value> values = {num(1), arr(1, 2, {num(1), num(2)}), num(1)};
  const CriteriaGroups groups(values);
  CriteriaGroups::Matches found;
  EXPECT_FALSE(groups.matches(parse_criterion(num(1)), found));
}

}  // namespace
}  // namespace quorvel::functions::testing
