// The database functions over a small table of records and criteria ranges.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "functions/database.hpp"
#include "functions/tests/math_test_support.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Name, Region, Amount; five records.
EvalArg database() {
  // Row 0 holds the headers and cells are listed row by row. The last Amount is a text, so five
  // records hold only four numbers: 120 + 80 + 40 + 200 = 440, with an average of 110.
  return range(6, 3,
               {txt("Name"), txt("Region"), txt("Amount"),  //
                txt("Smith"), txt("East"), num(120),        //
                txt("smart"), txt("West"), num(80),         //
                txt("Sm"), txt("East"), num(40),            //
                txt("Jones"), txt("West"), num(200),        //
                txt("Brown"), txt("North"), txt("n/a")});
}

// The first row holds the headers and each later row is one alternative. Cells are given row by
// row.
EvalArg criteria(std::uint64_t rows, std::uint64_t cols, std::vector<Value> cells) {
  return range(rows, cols, std::move(cells));
}

TEST(MathDatabase, CriteriaRowsAndColumns) {
  // Rows are alternatives, so a record needs to satisfy just one of them: 120 + 40 for East and 80
  // + 200 for West make 440.
  const EvalArg east_or_west = criteria(3, 1, {txt("Region"), txt("East"), txt("West")});
  // Conditions in one row must all hold. Smith and Sm are both in the East, but only Smith's 120
  // exceeds 100.
  const EvalArg east_over_100 = criteria(2, 2, {txt("Region"), txt("Amount"), txt("East"), txt(">100")});
  // The empty last row sets no condition and therefore accepts every record, which makes the North
  // row above it irrelevant.
  const EvalArg empty_row = criteria(3, 1, {txt("Region"), txt("North"), empty()});
  const EvalArg header_only = criteria(1, 1, {txt("Region")});
  // Without an operator a text matches any value that begins with it, ignoring case: Smith, smart
  // and Sm give 120 + 80 + 40 = 240. With "=" in front, as in the next range, the whole value must
  // match, which leaves 40. Criteria of the *IF functions compare the whole text in both forms.
  const EvalArg begins_sm = criteria(2, 1, {txt("Name"), txt("Sm")});
  const EvalArg exactly_sm = criteria(2, 1, {txt("Name"), txt("=Sm")});
  run_cases({
      {"DSUM over East or West", "DSUM", {database(), s("Amount"), east_or_west}, EXACT(440)},
      {"DSUM over East and Amount > 100", "DSUM", {database(), s("Amount"), east_over_100}, EXACT(120)},
      {"an all-empty criteria row selects every record", "DCOUNTA", {database(), s("Name"), empty_row}, EXACT(5)},
      {"a header row alone selects every record", "DCOUNTA", {database(), s("Name"), header_only}, EXACT(5)},
      {"a plain text begins the value", "DSUM", {database(), s("Amount"), begins_sm}, EXACT(240)},
      {"=Sm selects only Sm", "DSUM", {database(), s("Amount"), exactly_sm}, EXACT(40)},
      {"a number criterion under a number header",
       "DCOUNT",
       {range(3, 2, {num(2024), txt("x"), num(5), num(1), num(6), num(2)}), omitted(),
        criteria(2, 1, {num(2024), num(5)})},
       EXACT(1)},
  });
}

TEST(MathDatabase, FieldResolution) {
  const EvalArg all = criteria(1, 1, {txt("Region")});
  // Field numbers count from 1 and lose their fraction, so 3.9 is column 3, while 0 and 4 fall
  // outside the table. Errors are taken in the order database, criteria, field, although the field
  // is the second argument. Only the two counting functions accept a missing field, and they then
  // count records whatever the cells hold.
  run_cases({
      {"field 0", "DSUM", {database(), n(0), all}, E(VALUE)},
      {"field beyond the columns", "DSUM", {database(), n(4), all}, E(VALUE)},
      {"field 3.9 is the third column", "DSUM", {database(), n(3.9), all}, EXACT(440)},
      {"field name with blanks and other case", "DSUM", {database(), s(" amount "), all}, EXACT(440)},
      {"field name that names no column", "DSUM", {database(), s("Price"), all}, E(VALUE)},
      {"field TRUE", "DSUM", {database(), b(true), all}, E(VALUE)},
      {"field #N/A", "DSUM", {database(), e(NA), all}, E(NA)},
      {"database error first", "DSUM", {e(ErrorKind::Ref), e(NA), e(DIV0)}, E(ErrorKind::Ref)},
      {"criteria error before the field", "DSUM", {database(), e(NA), e(DIV0)}, E(DIV0)},
      {"no field for DSUM", "DSUM", {database(), omitted(), all}, E(VALUE)},
      {"DCOUNT(database, , criteria) counts records", "DCOUNT", {database(), omitted(), all}, EXACT(5)},
      {"DCOUNTA without a field counts records", "DCOUNTA", {database(), omitted(), all}, EXACT(5)},
  });
}

TEST(MathDatabase, Aggregates) {
  const EvalArg all = criteria(1, 1, {txt("Region")});
  // Selects one record whose Amount is a text, so there is a record but no number. The next range
  // selects no record at all. DGET tells the two apart: it returns the text here and an error
  // there.
  const EvalArg north = criteria(2, 1, {txt("Region"), txt("North")});
  const EvalArg nobody = criteria(2, 1, {txt("Region"), txt("South")});
  // Selects 120 and 40. Their mean is 80 and each is 40 away, so the squares add up to 3200:
  // divided by 1 for the sample variance that is 3200, divided by 2 for the population 1600, whose
  // root is 40. The product is 4800.
  const EvalArg east = criteria(2, 1, {txt("Region"), txt("East")});
  // Without numbers DMAX, DMIN, DSUM and DPRODUCT give 0, so the product does not fall back to 1.
  // The average and the deviations give DIV0, and so does the sample variance of a single number.
  // DGET needs exactly one record: two give NUM, none gives VALUE.
  run_cases({
      {"DAVERAGE", "DAVERAGE", {database(), s("Amount"), all}, EXACT(110)},
      {"DAVERAGE of nothing", "DAVERAGE", {database(), s("Amount"), nobody}, E(DIV0)},
      {"DCOUNT counts number cells", "DCOUNT", {database(), s("Amount"), all}, EXACT(4)},
      {"DCOUNTA counts non-empty cells", "DCOUNTA", {database(), s("Amount"), all}, EXACT(5)},
      {"DMAX", "DMAX", {database(), s("Amount"), all}, EXACT(200)},
      {"DMIN", "DMIN", {database(), s("Amount"), all}, EXACT(40)},
      {"DMAX of nothing", "DMAX", {database(), s("Amount"), north}, EXACT(0)},
      {"DMIN of nothing", "DMIN", {database(), s("Amount"), north}, EXACT(0)},
      {"DSUM of nothing", "DSUM", {database(), s("Amount"), nobody}, EXACT(0)},
      {"DPRODUCT", "DPRODUCT", {database(), s("Amount"), east}, EXACT(4800)},
      {"DPRODUCT of nothing", "DPRODUCT", {database(), s("Amount"), north}, EXACT(0)},
      {"DVAR", "DVAR", {database(), s("Amount"), east}, EXACT(3200)},
      {"DVARP", "DVARP", {database(), s("Amount"), east}, EXACT(1600)},
      {"DSTDEV", "DSTDEV", {database(), s("Amount"), east}, N(std::sqrt(3200.0))},
      {"DSTDEVP", "DSTDEVP", {database(), s("Amount"), east}, EXACT(40)},
      {"DVAR of one number", "DVAR", {database(), s("Amount"), criteria(2, 1, {txt("Name"), txt("Jones")})}, E(DIV0)},
      {"DSTDEVP of nothing", "DSTDEVP", {database(), s("Amount"), nobody}, E(DIV0)},
      {"DGET of one record", "DGET", {database(), s("Amount"), north}, T("n/a")},
      {"DGET of two records", "DGET", {database(), s("Amount"), east}, E(NUM)},
      {"DGET of none", "DGET", {database(), s("Amount"), nobody}, E(VALUE)},
      {"DGET without a field", "DGET", {database(), omitted(), north}, E(VALUE)},
  });
}

TEST(MathDatabase, BlankFieldCellsAndErrors) {
  // Error cells in the field are values for DCOUNTA and ignored by the sums; an all-empty criteria
  // row selects every record.
  const EvalArg db = range(4, 2, {txt("K"), txt("V"), txt("a"), empty(), txt("a"), num(7), txt("a"), err(NA)});
  const EvalArg any_record = criteria(3, 1, {txt("K"), txt("=a"), empty()});
  // The first V holds an empty text and not an empty cell. DCOUNTA counts it, giving 2, but DGET
  // passes over it and so finds 7 as its single value.
  const EvalArg blanks = range(3, 2, {txt("K"), txt("V"), txt("a"), txt(""), txt("a"), num(7)});
  // The V column of db holds an empty cell, 7 and an error. DCOUNTA counts the last two and DSUM
  // adds only the 7. The error criterion selects just the third record, whose K is filled, hence
  // 1.
  run_cases({
      {"DGET skips a blank field", "DGET", {blanks, s("V"), criteria(2, 1, {txt("K"), txt("a")})}, EXACT(7)},
      {"DCOUNTA counts error cells", "DCOUNTA", {db, s("V"), any_record}, EXACT(2)},
      {"DCOUNTA counts empty texts", "DCOUNTA", {blanks, s("V"), criteria(2, 1, {txt("K"), txt("a")})}, EXACT(2)},
      {"DSUM ignores error cells", "DSUM", {db, s("V"), any_record}, EXACT(7)},
      {"an error criterion selects error cells",
       "DCOUNTA",
       {db, s("K"), criteria(2, 1, {txt("V"), err(NA)})},
       EXACT(1)},
  });
}

// A context that answers computed criteria: the record's Amount (column 2) above 100.
class ComputedContext : public TestContext {
 public:
  explicit ComputedContext(const core::Array& db) : db_(db) {}
  // Notes the question before answering it, so the test can check which records were asked about
  // as well as the result.
  bool computed_criterion(std::size_t row, std::size_t col, std::size_t record) override {
    asked.insert({row, col, record});
    // Row 0 of the array is the header, so record 1 is the first data row. The type check in the
    // next line keeps the text Amount from being read as a number.
    const Value& amount = db_.at(record, 2);
    return amount.is_number() && amount.as_number() > 100;
  }
  // A set records whether a position was asked, not how often, so the counts in the test are 1 or
  // 0 even if a question is repeated.
  std::set<std::tuple<std::size_t, std::size_t, std::size_t>> asked;

 private:
  // Held by reference, so the array must outlive the context. In the test the database is a local
  // declared before the context, which ensures that.
  const core::Array& db_;
};

TEST(MathDatabase, ComputedCriteria) {
  const EvalArg db = database();
  // "Test" names no column of the database, so the condition below it is a computed one: the
  // context is asked for the answer and the text "formula" is not compared with any cell.
  const EvalArg computed = criteria(2, 2, {txt("Region"), txt("Test"), txt("East"), txt("formula")});
  ComputedContext ctx(db.value.as_array());
  const std::vector<EvalArg> args = {db, s("Amount"), computed};
  // Calls the function directly, because this test has to pass its own context. Of the eastern
  // records only Smith has an Amount above 100, which gives 120.
  const Value got = call_function(*find_function("DSUM"), args, ctx);
  EXPECT_TRUE(matches(got, EXACT(120)));
  // Asked for the eastern records only (criteria row 1, column 1), record rows counted from the header.
  EXPECT_EQ(ctx.asked.count({1, 1, 1}), 1u);
  // Record 3 is Sm, also in the East. It is asked about and turned down, since 40 is not above
  // 100.
  EXPECT_EQ(ctx.asked.count({1, 1, 3}), 1u);
  // Record 2 is in the West and already fails the plain condition in the same row, so the computed
  // one is not evaluated for it.
  EXPECT_EQ(ctx.asked.count({1, 1, 2}), 0u);
  // Without an answering context a computed criterion holds for nothing.
  EXPECT_TRUE(matches(call("DSUM", {db, s("Amount"), computed}), EXACT(0)));
}

TEST(MathDatabase, FindFieldColumn) {
  // Two headers read "amount" once blanks and case are ignored. The first one wins, so the name
  // resolves to index 1 and not 3.
  const Value db = arr(1, 4, {num(2024), txt(" Amount "), boolean(true), txt("amount")});
  EXPECT_EQ(find_field_column(db.as_array(), "AMOUNT"), std::optional<std::uint64_t>(1));
  // A number header is found by its text form. The returned index counts from 0, while a field
  // number given to the functions counts from 1.
  EXPECT_EQ(find_field_column(db.as_array(), "2024"), std::optional<std::uint64_t>(0));
  // A boolean header cannot be found by name, even though its text would read the same.
  EXPECT_EQ(find_field_column(db.as_array(), "TRUE"), std::nullopt);
}

}  // namespace
}  // namespace quorvel::functions
