// The argument rules of the lookup functions and the exact and sorted searches.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "functions/lookup.hpp"
#include "functions/tests/call_text.hpp"

namespace quorvel::functions::lookup {
namespace {

using namespace testing;

std::string shown_key(const Value& v) {
  auto key = lookup_key(v);
  return key ? show(*key) : "error " + std::string(core::error_literal(key.error()));
}

TEST(LookupKey, EmptyIsZeroArraysGiveTheirFirstCellErrorsEnd) {
  struct Case {
    const char* argument;
    const char* key;
  };
  const Case cases[] = {
      {"", "0"},
      {"5", "5"},
      {"\"x\"", "\"x\""},
      {"TRUE", "TRUE"},
      {"#DIV/0!", "error #DIV/0!"},
      {"{\"a\",1}", "\"a\""},
      {"{,1}", "0"},
      {"{#N/A,1}", "error #N/A"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_key(value_text(c.argument)), c.key) << c.argument;

  EXPECT_EQ(shown_key(arr(0, 0, {})), "0") << "an array without cells";
  const Value nested = arr(1, 2, {value_text("{7,8}"), num(1)});
  auto key = lookup_key(nested);
  ASSERT_TRUE(key.ok());
  EXPECT_TRUE(key->is_array()) << "a first cell that is an array stays one";
  EXPECT_FALSE(exact_search(*key, std::vector<Value>{num(7), value_text("{7,8}")}).has_value());
}

TEST(OptionalGiven, OmittedAndMissingTakeTheDefaultAReferencedBlankIsGiven) {
  const std::vector<EvalArg> args{arg_text("_"), arg_text("@"), arg_text("0"), arg_text("\"\"")};
  EXPECT_FALSE(arg_given(args, 0));
  EXPECT_TRUE(arg_given(args, 1));
  EXPECT_TRUE(arg_given(args, 2));
  EXPECT_TRUE(arg_given(args, 3));
  EXPECT_FALSE(arg_given(args, 4));
}

std::string shown_list(const CandidateList& list) {
  std::string out;
  for (std::size_t i = 0; i < list.size(); ++i) out += (i > 0 ? "," : "") + show(list.values()[i]);
  return out;
}

TEST(CandidateList, RowsColumnsAndShortArrays) {
  const core::SharedArray table = value_as_array(value_text("{1,2,3;4,5,6}"));
  EXPECT_EQ(shown_list(CandidateList::row_of(table, 1)), "4,5,6");
  EXPECT_EQ(shown_list(CandidateList::column_of(table, 2)), "3,6");
  EXPECT_EQ(shown_list(CandidateList::column_of(table, 0)), "1,4");
  EXPECT_EQ(shown_list(CandidateList::cells_of(table)), "1,2,3,4,5,6");
  EXPECT_EQ(CandidateList::row_of(table, 2).size(), 0u);
  EXPECT_EQ(CandidateList::column_of(table, 3).size(), 0u);

  // An array holding fewer cells than its shape reads the missing ones as empty.
  EXPECT_EQ(shown_list(CandidateList::cells_of(value_as_array(arr(3, 1, {num(1)})))), "1,<empty>,<empty>");
  EXPECT_EQ(shown_list(CandidateList::column_of(value_as_array(arr(2, 2, {num(1), num(2), num(3)})), 1)),
            "2,<empty>");
  EXPECT_EQ(shown_list(CandidateList::row_of(value_as_array(arr(2, 2, {num(1), num(2), num(3)})), 1)),
            "3,<empty>");
  EXPECT_EQ(shown_list(CandidateList::cells_of(value_as_array(num(9)))), "9") << "a scalar is a list of one";

  // The list keeps the cells it views alive.
  const CandidateList kept = CandidateList::column_of(value_as_array(value_text("{\"a\",1;\"b\",2}")), 0);
  EXPECT_EQ(shown_list(kept), "\"a\",\"b\"");
}

struct SearchCase {
  const char* key;
  const char* values;  // a row written as an array constant
  int expected;        // 0-based position, -1 for not found
};

std::optional<std::size_t> want(int expected) {
  return expected < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(expected));
}

std::vector<Value> row_values(const char* text) {
  const Value v = value_text(text);
  return v.as_array().data;
}

TEST(ExactSearch, TypesMustAgreeTextIgnoresCaseWildcardsFitTheWholeText) {
  const SearchCase cases[] = {
      {"2", "{1,2,2}", 1},              // the first of equal values
      {"5", "{\"5\",5}", 1},            // the number 5 is not the text 5
      {"TRUE", "{1,TRUE}", 1},          // nor is TRUE the number 1
      {"0", "{,0}", 1},                 // an empty cell is not 0
      {"\"B\"", "{\"a\",\"b\"}", 1},    // case-insensitive
      {"\"ab*\"", "{\"xab\",\"ABC\"}", 1},
      {"\"a~*\"", "{\"ab\",\"a*b\",\"A*\"}", 2},  // ~ makes the * literal
      {"\"?\"", "{\"\",\"ab\",\"c\"}", 2},
      {"\"a?\"", "{\"a?x\",1}", -1},
      {"1", "{#N/A,1}", 1},             // errors among the candidates only fail to match
      {"0.3", "{0.30000000000000004}", 0},  // numbers within the comparison tolerance
      {"9", "{1,2,3}", -1},
      {"1", "{}", -1},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(exact_search(value_text(c.key), row_values(c.values)), want(c.expected)) << c.key << " in " << c.values;
  }
}

TEST(SortedSearch, ComparesOnlyValuesOfTheKeysType) {
  struct Case {
    SearchCase search;
    SortOrder order;
  };
  const Case cases[] = {
      {{"\"b\"", "{1,\"a\",2,\"b\"}", 3}, SortOrder::Ascending},
      {{"1.5", "{1,\"a\",2,\"b\"}", 0}, SortOrder::Ascending},
      {{"2", "{1,2,2,2,3}", 3}, SortOrder::Ascending},  // the last of the run of equal values
      {{"0", "{1,2,3}", -1}, SortOrder::Ascending},     // below every value
      {{"5", "{1,2,\"x\",TRUE}", 1}, SortOrder::Ascending},  // above: the last value of its type
      {{"2", "{1,#N/A,3}", 0}, SortOrder::Ascending},
      {{"4", "{1,#N/A,3}", 2}, SortOrder::Ascending},
      {{"6", "{,,5}", 2}, SortOrder::Ascending},
      {{"TRUE", "{FALSE,TRUE}", 1}, SortOrder::Ascending},
      {{"\"m\"", "{\"A\",\"k\",\"Z\"}", 1}, SortOrder::Ascending},
      {{"2.5", "{3,2,1}", 0}, SortOrder::Descending},  // the smallest value not below the key
      {{"0", "{3,2,1}", 2}, SortOrder::Descending},
      {{"4", "{3,2,1}", -1}, SortOrder::Descending},
      {{"3", "{5,1,4,2}", 1}, SortOrder::Ascending},  // unsorted data: what the halving finds
      {{"1", "{}", -1}, SortOrder::Ascending},
      {{"1", "{\"a\",\"b\"}", -1}, SortOrder::Ascending},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted_search(value_text(c.search.key), row_values(c.search.values), c.order), want(c.search.expected))
        << c.search.key << " in " << c.search.values << (c.order == SortOrder::Descending ? " descending" : "");
  }
  EXPECT_FALSE(sorted_search(Value::error(ErrorKind::NA), row_values("{#N/A}"), SortOrder::Ascending).has_value())
      << "an error key is never searched for";
}

}  // namespace
}  // namespace quorvel::functions::lookup
