// The text family through the dispatcher: joining, slicing, case, search and replace, conversion,
// delimiters and regular expressions, with the shared rules on characters and lengths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions/tests/call_text.hpp"

namespace quorvel::functions {
namespace {

using namespace testing;

// Matches how show prints a text result: one quote at each end, with inner quotes left as they
// are. The VALUETOTEXT row for a"b pins the same form, where a result that already carries quotes
// comes out with a second pair around it.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A call with one written text argument built at run time.
Value call_on_text(std::string_view name, const std::string& text, std::vector<EvalArg> more = {}) {
  // The built text is the first argument and the entries of more follow in order, so more[0] is
  // the function's second argument. Use this helper where a row of run would need a huge literal,
  // such as 32,767 characters.
  std::vector<EvalArg> list{EvalArg{core::text_value(text), false}};
  for (auto& a : more) list.push_back(std::move(a));
  TestContext ctx;
  // The lookup result is dereferenced at once, so name must be in the function table. The context
  // is new for each call, so nothing carries over from one call to the next.
  return call_function(*find_function(name), list, ctx);
}

// Pins the table as a whole: order, names, argument counts and kinds. Adding, moving or removing a
// text function means changing rows and both counts below in the same step.
TEST(TextTable, RowsNamesKindsAndCounts) {
  using enum ArgKind;
  // The expected part of one table entry. The signature and description are checked by general
  // rules in the loop, so they have no field here.
  struct Row {
    const char* name;
    std::uint64_t min_args;
    std::uint64_t max_args;
    // May be shorter than the number of arguments: SUBSTITUTE takes up to 4 but lists one kind,
    // while TEXTBEFORE spells out six because its delimiter and its fallback differ from the rest.
    std::vector<ArgKind> kinds;
  };
  const std::uint64_t U = UNLIMITED_ARGS;
  // Same order as the table, since the loop pairs entries by index. One entry inserted in the
  // middle on one side makes each later row fail as well, so read the first failure first.
  const std::vector<Row> rows = {
      {"CONCATENATE", 1, U, {Lifted}}, {"CONCAT", 1, U, {AsIs}}, {"TEXTJOIN", 3, U, {AsIs, Lifted, AsIs}},
      {"LEFT", 1, 2, {Lifted}}, {"LEFTB", 1, 2, {Lifted}}, {"RIGHT", 1, 2, {Lifted}}, {"RIGHTB", 1, 2, {Lifted}},
      {"MID", 3, 3, {Lifted}}, {"MIDB", 3, 3, {Lifted}}, {"LEN", 1, 1, {Lifted}}, {"LENB", 1, 1, {Lifted}},
      {"LOWER", 1, 1, {Lifted}}, {"UPPER", 1, 1, {Lifted}}, {"PROPER", 1, 1, {Lifted}}, {"TRIM", 1, 1, {Lifted}},
      {"CLEAN", 1, 1, {Lifted}}, {"SUBSTITUTE", 3, 4, {Lifted}}, {"REPLACE", 4, 4, {Lifted}},
      {"REPLACEB", 4, 4, {Lifted}}, {"REPT", 2, 2, {Lifted}}, {"FIND", 2, 3, {Lifted}}, {"FINDB", 2, 3, {Lifted}},
      {"SEARCH", 2, 3, {Lifted}}, {"SEARCHB", 2, 3, {Lifted}}, {"EXACT", 2, 2, {Lifted}}, {"CHAR", 1, 1, {Lifted}},
      {"CODE", 1, 1, {Lifted}}, {"UNICHAR", 1, 1, {Lifted}}, {"UNICODE", 1, 1, {Lifted}}, {"VALUE", 1, 1, {Lifted}},
      {"NUMBERVALUE", 1, 3, {Lifted}}, {"FIXED", 1, 3, {Lifted}}, {"DOLLAR", 1, 2, {Lifted}},
      {"USDOLLAR", 1, 2, {Lifted}}, {"BAHTTEXT", 1, 1, {Lifted}}, {"T", 1, 1, {Lifted}},
      {"TEXTBEFORE", 2, 6, {Lifted, AsIs, Lifted, Lifted, Lifted, AsIs}},
      {"TEXTAFTER", 2, 6, {Lifted, AsIs, Lifted, Lifted, Lifted, AsIs}},
      {"TEXTSPLIT", 2, 6, {Lifted, AsIs, AsIs, Lifted, Lifted, AsIs}}, {"VALUETOTEXT", 1, 2, {Lifted}},
      {"ARRAYTOTEXT", 1, 2, {AsIs, Lifted}}, {"REGEXTEST", 2, 3, {Lifted}}, {"REGEXEXTRACT", 2, 4, {Lifted}},
      {"REGEXREPLACE", 3, 5, {Lifted}}, {"ASC", 1, 1, {Lifted}}, {"DBCS", 1, 1, {Lifted}}, {"JIS", 1, 1, {Lifted}},
      {"PHONETIC", 1, 1, {Lifted}},
  };
  const std::vector<FunctionEntry> table = text_functions();
  // Both sizes are asserted, not just expected, because the loop indexes table with positions
  // taken from rows. A shorter table would otherwise be read past its end.
  ASSERT_EQ(table.size(), 48u);
  ASSERT_EQ(rows.size(), 48u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FunctionEntry& def = table[i];
    const Row& row = rows[i];
    EXPECT_EQ(def.name, row.name) << i;
    EXPECT_EQ(def.min_args, row.min_args) << row.name;
    EXPECT_EQ(def.max_args, row.max_args) << row.name;
    // Copied into a vector so that the comparison covers length as well as content: {Lifted} and
    // {Lifted, Lifted} count as different even if they would treat a call alike.
    EXPECT_EQ(std::vector<ArgKind>(def.arg_kinds.begin(), def.arg_kinds.end()), row.kinds) << row.name;
    // The bracket is part of the prefix, so a signature starting "LEFTB(" cannot pass for LEFT.
    EXPECT_TRUE(std::string(def.signature).starts_with(std::string(row.name) + "(")) << row.name;
    EXPECT_FALSE(def.description.empty()) << row.name;
    // USDOLLAR is the one entry filed under Compatibility, although it shares its implementation
    // with DOLLAR.
    EXPECT_EQ(def.category, def.name == "USDOLLAR" ? FunctionCategory::Compatibility : FunctionCategory::Text);
    EXPECT_EQ(def.flags, 0) << row.name;
    EXPECT_EQ(find_function(row.name), find_function(row.name)) << row.name;
  }
  // The B rows and the other pairs share one implementation.
  for (auto [a, b] : {std::pair{"LEFT", "LEFTB"}, {"RIGHT", "RIGHTB"}, {"MID", "MIDB"}, {"LEN", "LENB"},
                      {"REPLACE", "REPLACEB"}, {"FIND", "FINDB"}, {"SEARCH", "SEARCHB"}, {"DOLLAR", "USDOLLAR"},
                      {"ASC", "DBCS"}, {"ASC", "JIS"}, {"ASC", "PHONETIC"}})
    EXPECT_EQ(find_function(a)->implementation, find_function(b)->implementation) << a << " " << b;
  // These two are aliases down to the help text, which the shared implementation alone would not
  // guarantee.
  EXPECT_EQ(find_function("JIS")->description, find_function("DBCS")->description);
  // Pinned in full because the order of the arguments matters to callers: two required ones, then
  // four in brackets, which agrees with the counts 2 and 6 in the row above.
  EXPECT_EQ(find_function("TEXTSPLIT")->signature,
            "TEXTSPLIT(text, col_delimiter, [row_delimiter], [ignore_empty], [match_mode], [pad_with])");
}

TEST(TextShared, CharactersAndLengthLimits) {
  // Each row holds a label, the written arguments and the expected result as show prints it.
  // Lengths count code points, not bytes: U+1F600 takes four bytes in UTF-8 and counts as 1.
  // Numbers and logicals are turned into text first, so 12.5 gives 4 and TRUE gives 4. An error
  // passes through, and an array gives one length per element.
  run("LEN", {
                 {"LEN(\"é\")", {"\"é\""}, "1"},
                 {"LEN(U+1F600)", {"\"\xF0\x9F\x98\x80\""}, "1"},
                 {"LEN(12.5)", {"12.5"}, "4"},
                 {"LEN(TRUE)", {"TRUE"}, "4"},
                 {"LEN(#N/A)", {"#N/A"}, "#N/A"},
                 {"LEN({\"ab\",\"c\"}) lifted", {"{\"ab\",\"c\"}"}, "{2,1}"},
             });
  // LENB counts characters just as LEN does. The two letters take 2 and 3 bytes in UTF-8, so a
  // byte count would answer 5 here.
  run("LENB", {{"LENB(\"é€\")", {"\"é€\""}, "2"}});
  // A result of exactly 32,767 characters is still allowed, and a count of 40,000 beyond the end
  // is cut to the length of the text.
  EXPECT_EQ(show(call_on_text("LEFT", std::string(32767, 'x'), {EvalArg{Value::number(40000), false}})),
            quoted(std::string(32767, 'x')));
  // One character more, 32,768 in total, is refused with an error and not cut short.
  EXPECT_EQ(show(call_on_text("CONCATENATE", std::string(32767, 'x'), {EvalArg{core::text_value("y"), false}})),
            "#VALUE!");
  // A text of 32,767 characters in multi-byte letters is still returned.
  std::string wide;
  // Each é takes two bytes, so the text is 65,534 bytes long with 32,767 characters. A limit
  // applied to bytes would refuse it.
  for (int i = 0; i < 32767; ++i) wide += "é";
  // The 2 stands for the quotes that show adds. Comparing sizes keeps a failure message short.
  EXPECT_EQ(show(call_on_text("T", wide)).size(), wide.size() + 2);
  // The joiners stop at 131,069 bytes before converting the next argument.
  EXPECT_EQ(show(call_on_text("CONCATENATE", std::string(131069, 'x'), {EvalArg{Value::error(ErrorKind::Div0), false}})),
            "#VALUE!");
  // The counterpart of the case before: with only 100 bytes joined, the next argument is converted
  // and its own error comes out. The error value thus serves as a probe that tells whether the
  // joiner went on reading. The byte stop, 131,069, is one more than 32,767 characters of four
  // bytes each.
  EXPECT_EQ(show(call_on_text("CONCATENATE", std::string(100, 'x'), {EvalArg{Value::error(ErrorKind::Div0), false}})),
            "#DIV/0!");
  EXPECT_EQ(show(call_on_text("CONCAT", std::string(131069, 'x'), {EvalArg{Value::error(ErrorKind::Div0), false}})),
            "#VALUE!");
}

// The joiners differ in how they take arrays. CONCATENATE works element by element and returns an
// array, while CONCAT and TEXTJOIN run through the cells and return one text.
TEST(TextJoin, ConcatenateConcatTextjoin) {
  // An argument left empty between commas joins as an empty text. With {"a";"b"} and "x" the
  // single text is repeated for both elements, giving {"ax";"bx"}.
  run("CONCATENATE", {
                         {"CONCATENATE(\"a\",1,TRUE)", {"\"a\"", "1", "TRUE"}, "\"a1TRUE\""},
                         {"CONCATENATE(\"a\",)", {"\"a\"", "_"}, "\"a\""},
                         {"CONCATENATE({\"a\";\"b\"},\"x\")", {"{\"a\";\"b\"}", "\"x\""}, "{\"ax\";\"bx\"}"},
                     });
  // Cells are read row by row, so the 2x2 range gives abcd and not acbd. A blank cell adds
  // nothing, and an error inside an array becomes the result.
  run("CONCAT", {
                    {"CONCAT(2x2)", {"@{\"a\",\"b\";\"c\",\"d\"}"}, "\"abcd\""},
                    {"CONCAT(range with blank,\"x\")", {"@{\"a\",;1,TRUE}", "\"x\""}, "\"a1TRUEx\""},
                    {"CONCAT({1,#N/A})", {"{1,#N/A}"}, "#N/A"},
                });
  // Several delimiters are used in turn and start over: four texts with "-" and "+" give a-b+c-d.
  // With TRUE, blanks and empty texts vanish together with their delimiter; with FALSE, a blank
  // still takes its place, as in a,,c. Arguments are settled from left to right, so #REF! in the
  // delimiters wins over the flag "x", and that wins over a later #N/A.
  run("TEXTJOIN", {
                      {"TEXTJOIN({\"-\",\"+\"},TRUE,a,b,c,d)", {"{\"-\",\"+\"}", "TRUE", "\"a\"", "\"b\"", "\"c\"", "\"d\""},
                       "\"a-b+c-d\""},
                      {"TEXTJOIN(\",\",TRUE,column a,blank,c)", {"\",\"", "TRUE", "@{\"a\";;\"c\"}"}, "\"a,c\""},
                      {"TEXTJOIN(\",\",FALSE,column a,blank,c)", {"\",\"", "FALSE", "@{\"a\";;\"c\"}"}, "\"a,,c\""},
                      {"TEXTJOIN(\",\",TRUE,\"\",\"b\")", {"\",\"", "TRUE", "\"\"", "\"b\""}, "\"b\""},
                      {"TEXTJOIN(#REF!,...) delimiters first", {"#REF!", "\"x\"", "#N/A"}, "#REF!"},
                      {"TEXTJOIN(\",\",\"x\",...)", {"\",\"", "\"x\"", "#N/A"}, "#VALUE!"},
                      {"TEXTJOIN(\",\",TRUE,\"a\",{1,#DIV/0!})", {"\",\"", "TRUE", "\"a\"", "{1,#DIV/0!}"}, "#DIV/0!"},
                  });
}

TEST(TextSlice, LeftRightMid) {
  // A count that is absent means 1, but one written empty means 0, so the two must stay
  // distinguishable. A negative count is refused and a large one takes the whole text. The 1E300
  // row needs the limit applied before any conversion to an integer, because converting a double
  // out of range is undefined in C++.
  run("LEFT", {
                  {"LEFT(\"abc\")", {"\"abc\""}, "\"a\""},
                  {"LEFT(\"abc\",) empty count", {"\"abc\"", "_"}, "\"\""},
                  {"LEFT(\"abc\",-1)", {"\"abc\"", "-1"}, "#VALUE!"},
                  {"LEFT(\"abc\",10)", {"\"abc\"", "10"}, "\"abc\""},
                  {"LEFT(\"äöü\",2)", {"\"äöü\"", "2"}, "\"äö\""},
                  {"LEFT(\"abc\",\"x\")", {"\"abc\"", "\"x\""}, "#VALUE!"},
                  {"LEFT(\"abc\",1E300)", {"\"abc\"", "1E300"}, "\"abc\""},
              });
  // A fraction in the count is cut off, not rounded: 2.9 takes two characters. Counting from the
  // end also goes by characters, so the two-byte letters stay whole.
  run("RIGHT", {
                   {"RIGHT(\"abc\",0)", {"\"abc\"", "0"}, "\"\""},
                   {"RIGHT(\"abc\")", {"\"abc\""}, "\"c\""},
                   {"RIGHT(\"äöü\",2.9)", {"\"äöü\"", "2.9"}, "\"öü\""},
               });
  // A start past the end gives an empty text, but a start below 1 is an error. The start is
  // checked before the length is looked at, hence #VALUE! and not #N/A in the third row. Start and
  // length both lose their fraction: 1.9 and 1.9 act as 1 and 1.
  run("MID", {
                 {"MID(\"abc\",4,1)", {"\"abc\"", "4", "1"}, "\"\""},
                 {"MID(\"abc\",0,1)", {"\"abc\"", "0", "1"}, "#VALUE!"},
                 {"MID(\"abc\",0,#N/A) start checked first", {"\"abc\"", "0", "#N/A"}, "#VALUE!"},
                 {"MID(\"abc\",1.9,1.9)", {"\"abc\"", "1.9", "1.9"}, "\"a\""},
                 {"MID(\"abc\",2,-1)", {"\"abc\"", "2", "-1"}, "#VALUE!"},
                 {"MID(\"a€bc\",2,2)", {"\"a€bc\"", "2", "2"}, "\"€b\""},
                 {"MID(\"abc\",2E9,1)", {"\"abc\"", "2E9", "1"}, "\"\""},
             });
}

TEST(TextCase, LowerUpperProper) {
  // The mapping can lengthen a text, since ß becomes SS. Code that assumes one output character
  // per input character would break here.
  run("UPPER", {
                   {"UPPER(\"ß\")", {"\"ß\""}, "\"SS\""},
                   {"UPPER(\"straße 1\")", {"\"straße 1\""}, "\"STRASSE 1\""},
               });
  // A capital sigma at the end of a word becomes ς and elsewhere σ. The second row shows that a
  // full stop after it still counts as the end of the word. İ becomes two code points, i and a
  // combining dot above.
  run("LOWER", {
                   {"LOWER(\"ΟΔΟΣ\")", {"\"ΟΔΟΣ\""}, "\"οδος\""},
                   {"LOWER(\"ΣΑ ΟΔΟΣ.\")", {"\"ΣΑ ΟΔΟΣ.\""}, "\"σα οδος.\""},
                   {"LOWER(\"İ\") full mapping", {"\"İ\""}, "\"i̇\""},
                   {"LOWER(12)", {"12"}, "\"12\""},
               });
  // A letter is capitalised when no letter stands before it, so a digit or an apostrophe starts a
  // new word: 2nd gives 2Nd and o'neil gives O'Neil. The ordinal ª counts as a letter, which keeps
  // the b after it small. A leading ß gives SS, the full capital form, not Ss.
  run("PROPER", {
                    {"PROPER(\"hello wORLD 2nd o'neil\")", {"\"hello wORLD 2nd o'neil\""}, "\"Hello World 2Nd O'Neil\""},
                    {"PROPER(\"élan vital\")", {"\"élan vital\""}, "\"Élan Vital\""},
                    {"PROPER(\"ªb\") ordinal is a letter", {"\"ªb\""}, "\"ªb\""},
                    {"PROPER(\"ßa\")", {"\"ßa\""}, "\"SSa\""},
                });
}

TEST(TextClean, TrimCleanReptT) {
  // Only the plain space is trimmed and collapsed. A tab and a no-break space are kept, so a
  // general whitespace test would be wrong here.
  run("TRIM", {
                  {"TRIM(\"  a   b  \")", {"\"  a   b  \""}, "\"a b\""},
                  {"TRIM(tab inside)", {"\" a\tb \""}, "\"a\tb\""},
                  {"TRIM(no-break space kept)", {"\"\xC2\xA0" "a\""}, "\"\xC2\xA0" "a\""},
              });
  // The line feed goes, but DEL (0x7F) and U+0085 stay, although Unicode classes both as control
  // characters.
  run("CLEAN", {
                   {"CLEAN(line feed, DEL)", {"\"a\nb\x7F\""}, "\"ab\x7F\""},
                   {"CLEAN(U+0085 stays)", {"\"a\xC2\x85\""}, "\"a\xC2\x85\""},
               });
  // 16,384 times two characters is 32,768, one over the limit. An empty text repeated 1E300 times
  // is still empty, so the count alone must not cause a refusal.
  run("REPT", {
                  {"REPT(\"ab\",3)", {"\"ab\"", "3"}, "\"ababab\""},
                  {"REPT(\"ab\",16384)", {"\"ab\"", "16384"}, "#VALUE!"},
                  {"REPT(\"ab\",-1)", {"\"ab\"", "-1"}, "#VALUE!"},
                  {"REPT(\"\",1E300)", {"\"\"", "1E300"}, "\"\""},
                  {"REPT(\"é\",0)", {"\"é\"", "0"}, "\"\""},
              });
  // The largest count that fits: 16383.9 is cut to 16383, which gives 32,766 characters plus the
  // two quotes.
  EXPECT_EQ(show(call_on_text("REPT", "ab", {EvalArg{Value::number(16383.9), false}})).size(), 32766u + 2);
  EXPECT_EQ(show(call_on_text("LEN", "x", {})), "1");
  // Only text comes back as itself. Numbers and logicals give an empty text, not their written
  // form, and errors pass through.
  run("T", {
               {"T(5)", {"5"}, "\"\""},
               {"T(\"a\")", {"\"a\""}, "\"a\""},
               {"T(#DIV/0!)", {"#DIV/0!"}, "#DIV/0!"},
               {"T(TRUE)", {"TRUE"}, "\"\""},
           });
}

TEST(TextSearch, FindAndSearch) {
  // The position counts from the beginning of the text even when the search starts later, hence 4
  // in the first row. The start is compared with the length before its fraction is cut: 3.5 is too
  // large for "abc", but in "abcd" it acts as 3. An empty needle is found at the start position
  // while that lies within the text; an empty needle in an empty text gives 1.
  run("FIND", {
                  {"FIND(\"b\",\"abcb\",3)", {"\"b\"", "\"abcb\"", "3"}, "4"},
                  {"FIND(\"B\",\"abc\")", {"\"B\"", "\"abc\""}, "#VALUE!"},
                  {"FIND(\"\",\"abc\",3)", {"\"\"", "\"abc\"", "3"}, "3"},
                  {"FIND(\"\",\"abc\",4)", {"\"\"", "\"abc\"", "4"}, "#VALUE!"},
                  {"FIND(\"\",\"\")", {"\"\"", "\"\""}, "1"},
                  {"FIND(\"c\",\"abc\",3.5)", {"\"c\"", "\"abc\"", "3.5"}, "#VALUE!"},
                  {"FIND(\"c\",\"abcd\",3.5)", {"\"c\"", "\"abcd\"", "3.5"}, "3"},
                  {"FIND(\"c\",\"€bc\")", {"\"c\"", "\"€bc\""}, "3"},
                  {"FIND(\"a\",\"abc\",0)", {"\"a\"", "\"abc\"", "0"}, "#VALUE!"},
                  {"FIND(\"?\",\"a?b\") no wildcards", {"\"?\"", "\"a?b\""}, "2"},
              });
  // Unlike FIND, this ignores case and knows wildcards: ? stands for one character, * for a run
  // that may be empty, and ~ takes the next sign literally. The match for *c begins at 1 because
  // the star takes in "ab". In the İ row the folded form is longer than the original, yet the
  // position refers to the original text.
  run("SEARCH", {
                    {"SEARCH(\"B\",\"abc\")", {"\"B\"", "\"abc\""}, "2"},
                    {"SEARCH(\"b?d\",\"abcde\")", {"\"b?d\"", "\"abcde\""}, "2"},
                    {"SEARCH(\"~?\",\"a?b\")", {"\"~?\"", "\"a?b\""}, "2"},
                    {"SEARCH(\"*c\",\"abc\")", {"\"*c\"", "\"abc\""}, "1"},
                    {"SEARCH(\"i\",\"İ\")", {"\"i\"", "\"İ\""}, "1"},
                    {"SEARCH(\"x\",\"abc\")", {"\"x\"", "\"abc\""}, "#VALUE!"},
                    {"SEARCH(\"b\",\"abcb\",3)", {"\"b\"", "\"abcb\"", "3"}, "4"},
                });
}

TEST(TextReplace, SubstituteReplaceExact) {
  // Matches are taken from the left without overlap, so "aaaa" holds "aa" twice: instance 2 gives
  // aab and instance 3 changes nothing. An empty old text returns the text before the instance is
  // judged, even for instance 0. An instance left out replaces each match, but a blank cell reads
  // as 0 and is refused.
  run("SUBSTITUTE", {
                        {"SUBSTITUTE(\"aaaa\",\"aa\",\"b\")", {"\"aaaa\"", "\"aa\"", "\"b\""}, "\"bb\""},
                        {"instance 2", {"\"aaaa\"", "\"aa\"", "\"b\"", "2"}, "\"aab\""},
                        {"instance 3", {"\"aaaa\"", "\"aa\"", "\"b\"", "3"}, "\"aaaa\""},
                        {"instance 0", {"\"aaaa\"", "\"aa\"", "\"b\"", "0"}, "#VALUE!"},
                        {"empty old text", {"\"aaaa\"", "\"\"", "\"b\"", "0"}, "\"aaaa\""},
                        {"instance left out", {"\"aaaa\"", "\"aa\"", "\"b\"", "_"}, "\"bb\""},
                        {"instance from a blank cell", {"\"aaaa\"", "\"aa\"", "\"b\"", "@"}, "#VALUE!"},
                        {"case counts", {"\"aA\"", "\"a\"", "\"x\""}, "\"xA\""},
                    });
  // The predicted size refuses before building: 65,535 "a" each becoming "bb" is 131,070 bytes.
  EXPECT_EQ(show(call_on_text("SUBSTITUTE", std::string(65535, 'a'),
                              {EvalArg{core::text_value("a"), false}, EvalArg{core::text_value("bb"), false}})),
            "#VALUE!");
  // A start past the end appends, and a count of 0 inserts without removing. As in MID, the start
  // is judged first, so 0 gives #VALUE! before the errors in the later arguments are seen.
  run("REPLACE", {
                     {"REPLACE(\"abc\",5,1,\"x\")", {"\"abc\"", "5", "1", "\"x\""}, "\"abcx\""},
                     {"REPLACE(\"abc\",2,0,\"x\")", {"\"abc\"", "2", "0", "\"x\""}, "\"axbc\""},
                     {"REPLACE(\"abc\",0,1,\"x\")", {"\"abc\"", "0", "1", "\"x\""}, "#VALUE!"},
                     {"REPLACE(\"abc\",1,-1,\"x\")", {"\"abc\"", "1", "-1", "\"x\""}, "#VALUE!"},
                     {"REPLACE(\"äbc\",1,2,\"x\")", {"\"äbc\"", "1", "2", "\"x\""}, "\"xc\""},
                     {"REPLACE(\"abc\",0,#N/A,#REF!) order", {"\"abc\"", "0", "#N/A", "#REF!"}, "#VALUE!"},
                 });
  // The comparison runs on the text form, so 1 equals "1". It goes by code points with no Unicode
  // normalisation: é as one code point differs from e with a combining accent, though both look
  // the same.
  run("EXACT", {
                   {"EXACT(\"a\",\"A\")", {"\"a\"", "\"A\""}, "FALSE"},
                   {"EXACT(1,\"1\")", {"1", "\"1\""}, "TRUE"},
                   {"EXACT(composed, decomposed)", {"\"é\"", "\"e\xCC\x81\""}, "FALSE"},
               });
}

TEST(TextConvert, CodesAndCharacters) {
  // Codes follow Windows-1252, not Latin-1: 128 is the euro sign and 153 the trade mark sign. Code
  // 129 has no character there and maps to the code point of the same number, U+0081. The valid
  // range is 1 to 255 after cutting the fraction.
  run("CHAR", {
                  {"CHAR(65)", {"65"}, "\"A\""},
                  {"CHAR(65.9)", {"65.9"}, "\"A\""},
                  {"CHAR(128)", {"128"}, "\"€\""},
                  {"CHAR(129)", {"129"}, "\"\xC2\x81\""},
                  {"CHAR(153)", {"153"}, "\"™\""},
                  {"CHAR(0)", {"0"}, "#VALUE!"},
                  {"CHAR(256)", {"256"}, "#VALUE!"},
              });
  // The reverse of CHAR, unassigned codes included: U+0090 gives 144. A character outside the code
  // page, such as Ā, gives 63, the code of the question mark. An empty text has no first character
  // and is an error.
  run("CODE", {
                  {"CODE(\"€\")", {"\"€\""}, "128"},
                  {"CODE(U+0090)", {"\"\xC2\x90\""}, "144"},
                  {"CODE(\"Ā\")", {"\"Ā\""}, "63"},
                  {"CODE(\"é\")", {"\"é\""}, "233"},
                  {"CODE(\"\")", {"\"\""}, "#VALUE!"},
              });
  // 55296 is U+D800, the first surrogate, which is a code point but not a character, hence #N/A
  // and not #VALUE!. 1114112 is 0x110000, one past the last code point.
  run("UNICHAR", {
                     {"UNICHAR(55296)", {"55296"}, "#N/A"},
                     {"UNICHAR(0)", {"0"}, "#VALUE!"},
                     {"UNICHAR(1114112)", {"1114112"}, "#VALUE!"},
                     {"UNICHAR(8364)", {"8364"}, "\"€\""},
                 });
  run("UNICODE", {
                     {"UNICODE(\"€\")", {"\"€\""}, "8364"},
                     {"UNICODE(\"\")", {"\"\""}, "#VALUE!"},
                 });
}

TEST(TextConvert, ValueAndNumbervalue) {
  // TRUE is refused here, although LEN and CONCATENATE accept it as text. A blank cell gives 0.
  // Spaces around the number, group commas and a percent sign are understood, and a date gives its
  // serial number: 1900-01-02 is day 2.
  run("VALUE", {
                   {"VALUE(\"  12  \")", {"\"  12  \""}, "12"},
                   {"VALUE(TRUE)", {"TRUE"}, "#VALUE!"},
                   {"VALUE(blank)", {"@"}, "0"},
                   {"VALUE(\"1,234.5\")", {"\"1,234.5\""}, "1234.5"},
                   {"VALUE(\"12%\")", {"\"12%\""}, "0.12"},
                   {"VALUE(\"x\")", {"\"x\""}, "#VALUE!"},
                   {"VALUE(\"1/2/1900\") 1900 system", {"\"1900-01-02\""}, "2"},
               });
  // The second argument is the decimal separator and the third the group separator. Each percent
  // sign divides by 100, so 12%% is 0.0012. Blanks are dropped even between digits, and blanks
  // alone give 0. A group separator after the decimal one is refused, and so are two equal
  // separators, including a decimal "," that meets the default group ",". An empty decimal
  // separator is refused before the third argument's error is seen.
  run("NUMBERVALUE", {
                         {"NUMBERVALUE(\"1.234,5\",\",\",\".\")", {"\"1.234,5\"", "\",\"", "\".\""}, "1234.5"},
                         {"NUMBERVALUE(\"12%%\")", {"\"12%%\""}, "0.0012"},
                         {"NUMBERVALUE(\"1 000\")", {"\"1 000\""}, "1000"},
                         {"NUMBERVALUE(\"1.2.3\")", {"\"1.2.3\""}, "#VALUE!"},
                         {"NUMBERVALUE(\"1.2,3\")", {"\"1.2,3\""}, "#VALUE!"},
                         {"NUMBERVALUE(\"   \")", {"\"   \""}, "0"},
                         {"NUMBERVALUE(\"1\",\",\",\",\")", {"\"1\"", "\",\"", "\",\""}, "#VALUE!"},
                         {"NUMBERVALUE(\"1\",\",\") with default group", {"\"1\"", "\",\""}, "#VALUE!"},
                         {"NUMBERVALUE(\"1\",\"\",#N/A)", {"\"1\"", "\"\"", "#N/A"}, "#VALUE!"},
                     });
}

TEST(TextConvert, FixedDollarBaht) {
  // Two decimals by default; a negative count rounds left of the point, so 1234.567 at -2 gives
  // 1,200. TRUE as third argument drops the group commas. Halves round away from zero: 2.5, which
  // a double holds exactly, gives 3. A count of -400 leaves 0 and is no error, while 128 decimals
  // are refused and 1E300 is too large to write out.
  run("FIXED", {
                   {"FIXED(1234.567)", {"1234.567"}, "\"1,234.57\""},
                   {"FIXED(1234.567,-2)", {"1234.567", "-2"}, "\"1,200\""},
                   {"FIXED(-1234.567,1,TRUE)", {"-1234.567", "1", "TRUE"}, "\"-1234.6\""},
                   {"FIXED(2.5,0)", {"2.5", "0"}, "\"3\""},
                   {"FIXED(1,128)", {"1", "128"}, "#VALUE!"},
                   {"FIXED(1234567.891,1)", {"1234567.891", "1"}, "\"1,234,567.9\""},
                   {"FIXED(0.5,-400)", {"0.5", "-400"}, "\"0\""},
                   {"FIXED(1E300)", {"1E300"}, "#NUM!"},
               });
  // Negative amounts stand in brackets without a minus sign. 0.125 is exact in binary, so 0.13
  // tests the rounding of a true half.
  run("DOLLAR", {
                    {"DOLLAR(-1234.5)", {"-1234.5"}, "\"($1,234.50)\""},
                    {"DOLLAR(0.125)", {"0.125"}, "\"$0.13\""},
                    {"DOLLAR(1234,0)", {"1234", "0"}, "\"$1,234\""},
                });
  run("USDOLLAR", {{"USDOLLAR(5)", {"5"}, "\"$5.00\""}});
  // The rows cover the irregular words. 21 uses ยี่สิบ for twenty, and a final one is เอ็ด after
  // tens or hundreds (11, 21, 101) but หนึ่ง after a million. ถ้วน closes an amount without satang
  // and is absent when satang follow. An amount below one baht, such as 0.25, has no baht part,
  // and ลบ marks a negative one.
  run("BAHTTEXT", {
                      {"BAHTTEXT(0)", {"0"}, "\"ศูนย์บาทถ้วน\""},
                      {"BAHTTEXT(21)", {"21"}, "\"ยี่สิบเอ็ดบาทถ้วน\""},
                      {"BAHTTEXT(101)", {"101"}, "\"หนึ่งร้อยเอ็ดบาทถ้วน\""},
                      {"BAHTTEXT(1000001)", {"1000001"}, "\"หนึ่งล้านหนึ่งบาทถ้วน\""},
                      {"BAHTTEXT(0.25)", {"0.25"}, "\"ยี่สิบห้าสตางค์\""},
                      {"BAHTTEXT(-1)", {"-1"}, "\"ลบหนึ่งบาทถ้วน\""},
                      {"BAHTTEXT(1234.5)", {"1234.5"}, "\"หนึ่งพันสองร้อยสามสิบสี่บาทห้าสิบสตางค์\""},
                      {"BAHTTEXT(11)", {"11"}, "\"สิบเอ็ดบาทถ้วน\""},
                  });
}

TEST(TextConvert, ValueAndArrayToText) {
  // An error is turned into its text and does not pass through, which sets this apart from T and
  // LEN. Mode 1 puts quotes around text and doubles the inner ones, so a"b becomes "a""b"; show
  // then adds its own pair. Numbers, logicals and errors look the same in both modes, and mode 2
  // is refused.
  run("VALUETOTEXT", {
                         {"VALUETOTEXT(#N/A)", {"#N/A"}, "\"#N/A\""},
                         {"VALUETOTEXT(#DIV/0!,1)", {"#DIV/0!", "1"}, "\"#DIV/0!\""},
                         {"VALUETOTEXT(a\"b,1)", {"\"a\"\"b\"", "1"}, "\"\"a\"\"b\"\""},
                         {"VALUETOTEXT(1.5)", {"1.5"}, "\"1.5\""},
                         {"VALUETOTEXT(1,2)", {"1", "2"}, "#VALUE!"},
                         {"VALUETOTEXT(TRUE,1)", {"TRUE", "1"}, "\"TRUE\""},
                     });
  // Mode 0 joins the cells row by row with a comma and a space, losing the shape. Mode 1 keeps it:
  // commas between columns, semicolons between rows, quotes around text. A blank cell leaves an
  // empty place, as in {1,}.
  run("ARRAYTOTEXT", {
                         {"ARRAYTOTEXT({1,\"a\";TRUE,#N/A})", {"{1,\"a\";TRUE,#N/A}"}, "\"1, a, TRUE, #N/A\""},
                         {"ARRAYTOTEXT({1,\"a\";TRUE,#N/A},1)", {"{1,\"a\";TRUE,#N/A}", "1"},
                          "\"{1,\"a\";TRUE,#N/A}\""},
                         {"ARRAYTOTEXT(5)", {"5"}, "\"5\""},
                         {"ARRAYTOTEXT(range with blank,1)", {"@{1,}", "1"}, "\"{1,}\""},
                     });
  // A number comes back as text, while an error stays an error.
  run("ASC", {{"ASC(12)", {"12"}, "\"12\""}, {"ASC(#N/A)", {"#N/A"}, "#N/A"}});
  run("PHONETIC", {{"PHONETIC(\"x\")", {"\"x\""}, "\"x\""}});
}

TEST(TextDelimiters, BeforeAndAfter) {
  // After the text and the delimiter come the instance, the match mode, match_end and the
  // fallback. A negative instance searches from the end, which changes overlapping matches: "aa"
  // in "aaa" is found at 1 from the front but at 2 from the end. With match_end the end of the
  // text counts as a delimiter. Instance 4 in a text of three characters is #VALUE!, not the #N/A
  // of a delimiter that is missing. A fallback written empty still counts as given.
  run("TEXTBEFORE", {
                        {"a-b-c at -", {"\"a-b-c\"", "\"-\""}, "\"a\""},
                        {"instance 2", {"\"a-b-c\"", "\"-\"", "2"}, "\"a-b\""},
                        {"instance -1", {"\"a-b-c\"", "\"-\"", "-1"}, "\"a-b\""},
                        {"not found", {"\"abc\"", "\"x\""}, "#N/A"},
                        {"if_not_found", {"\"abc\"", "\"x\"", "1", "0", "FALSE", "\"none\""}, "\"none\""},
                        {"if_not_found written empty", {"\"abc\"", "\"x\"", "1", "0", "FALSE", "_"}, "<empty>"},
                        {"match_end", {"\"abc\"", "\"x\"", "1", "0", "TRUE"}, "\"abc\""},
                        {"empty delimiter", {"\"abc\"", "\"\""}, "\"\""},
                        {"empty delimiter from the end", {"\"abc\"", "\"\"", "-1"}, "\"abc\""},
                        {"folded", {"\"aXb\"", "\"x\"", "1", "1"}, "\"a\""},
                        {"exact", {"\"aXb\"", "\"x\"", "1", "0"}, "#N/A"},
                        {"mode 2", {"\"aXb\"", "\"x\"", "1", "2"}, "#VALUE!"},
                        {"instance 4", {"\"abc\"", "\"b\"", "4"}, "#VALUE!"},
                        {"instance 0", {"\"abc\"", "\"b\"", "0"}, "#VALUE!"},
                        {"aaa at aa", {"\"aaa\"", "\"aa\""}, "\"\""},
                        {"aaa at aa from the end", {"\"aaa\"", "\"aa\"", "-1"}, "\"a\""},
                        {"error among delimiters", {"\"abc\"", "{\"b\",#REF!}"}, "#REF!"},
                        {"lifted text", {"{\"a-b\";\"c-d\"}", "\"-\""}, "{\"a\";\"c\"}"},
                    });
  // Where two delimiters match at the same place the longer one is taken: with "-" first, "a--b"
  // would give -b. An empty delimiter matches at the front, so the whole text follows it.
  run("TEXTAFTER", {
                       {"instance -1", {"\"a-b-c\"", "\"-\"", "-1"}, "\"c\""},
                       {"match_end", {"\"abc\"", "\"x\"", "1", "0", "TRUE"}, "\"\""},
                       {"empty delimiter", {"\"abc\"", "\"\""}, "\"abc\""},
                       {"longest wins", {"\"a--b\"", "{\"-\",\"--\"}"}, "\"b\""},
                   });
}

TEST(TextDelimiters, Split) {
  // Short rows are filled up with #N/A unless pad_with is given; a blank cell counts as given and
  // pads with empty values. Ignoring empty pieces in an empty text leaves nothing to return, hence
  // #CALC!. A column delimiter left out splits into rows alone, whereas an empty one as the sole
  // delimiter is refused.
  run("TEXTSPLIT", {
                       {"a,b;c", {"\"a,b;c\"", "\",\"", "\";\""}, "{\"a\",\"b\";\"c\",#N/A}"},
                       {"a,,b", {"\"a,,b\"", "\",\""}, "{\"a\",\"\",\"b\"}"},
                       {"a,,b ignore empty", {"\"a,,b\"", "\",\"", "_", "TRUE"}, "{\"a\",\"b\"}"},
                       {"only an empty delimiter", {"\"abc\"", "\"\""}, "#VALUE!"},
                       {"empty text", {"\"\"", "\",\""}, "{\"\"}"},
                       {"empty text ignore empty", {"\"\"", "\",\"", "_", "TRUE"}, "#CALC!"},
                       {"pad_with", {"\"a,b;c\"", "\",\"", "\";\"", "FALSE", "0", "\"-\""}, "{\"a\",\"b\";\"c\",\"-\"}"},
                       {"pad_with from a blank cell", {"\"a,b;c\"", "\",\"", "\";\"", "FALSE", "0", "@"},
                        "{\"a\",\"b\";\"c\",<empty>}"},
                       {"column delimiter left out", {"\"a;b\"", "_", "\";\""}, "{\"a\";\"b\"}"},
                       {"folded", {"\"aXbxc\"", "\"x\"", "_", "FALSE", "1"}, "{\"a\",\"b\",\"c\"}"},
                       {"mode -1", {"\"abc\"", "\"b\"", "_", "FALSE", "-1"}, "#VALUE!"},
                       {"two delimiters", {"\"a b,c\"", "{\" \",\",\"}"}, "{\"a\",\"b\",\"c\"}"},
                   });
}

// For REGEXTEST, #VALUE! means the pattern or mode was refused, while FALSE means it was accepted
// and found nothing, so the two must not be swapped. The second group tests where syntax begins
// and ends: in \{2}+ the brace is literal and the plus repeats }, but in \x{41}{2}+ the {2} is a
// count, which makes the plus possessive and refused.
TEST(TextRegex, TestExtractReplace) {
  // A match may lie anywhere in the text unless the pattern is anchored. \d, \w and \s follow
  // Unicode, also when negated inside brackets. Ignoring case pairs single characters, so Σ
  // matches σ but SS does not match ß. A repeat of 1001 is a valid pattern that simply does not
  // fit "a".
  run("REGEXTEST", {
                       {"REGEXTEST(\"abc\",\"B\")", {"\"abc\"", "\"B\""}, "FALSE"},
                       {"case-insensitive", {"\"abc\"", "\"B\"", "1"}, "TRUE"},
                       {"mode 2", {"\"abc\"", "\"B\"", "2"}, "#VALUE!"},
                       {"unbalanced", {"\"abc\"", "\"(\""}, "#VALUE!"},
                       {"look-ahead", {"\"abc\"", "\"a(?=b)\""}, "#VALUE!"},
                       {"look-behind", {"\"abc\"", "\"(?<=a)b\""}, "#VALUE!"},
                       {"back-reference", {"\"aa\"", "\"(a)\\1\""}, "#VALUE!"},
                       {"Unicode digit", {"\"٣\"", "\"^\\d$\""}, "TRUE"},
                       {"Unicode word", {"\"é\"", "\"^\\w$\""}, "TRUE"},
                       {"negated word in class", {"\"é\"", "\"^[\\W]$\""}, "FALSE"},
                       {"Unicode space", {"\"\xE2\x80\x83\"", "\"^\\s$\""}, "TRUE"},
                       {"folding", {"\"STRASSE\"", "\"straße\"", "1"}, "FALSE"},
                       {"Greek folding", {"\"ΟΔΟΣ\"", "\"οδοσ\"", "1"}, "TRUE"},
                       {"verbose flag", {"\"ab\"", "\"(?x)ab\""}, "TRUE"},
                       {"named group", {"\"ab\"", "\"(?<x>a)b\""}, "TRUE"},
                       {"repeat over 1000", {"\"a\"", "\"a{1001}\""}, "FALSE"},
                   });
  // The pattern language beyond the plainest forms: verbose mode, Unicode word boundaries and
  // properties, the ends of the text and of lines, and what stays refused.
  run("REGEXTEST", {
                       {"verbose blanks and comment", {"\"ab\"", "\"(?x) a b  # a comment\""}, "TRUE"},
                       {"verbose escaped blank", {"\"a b\"", "\"(?x)a\\ b\""}, "TRUE"},
                       {"verbose blank is no pattern", {"\"a b\"", "\"(?x)a b\""}, "FALSE"},
                       {"comment holding syntax", {"\"ab\"", "\"(?x)a # [ ( \\1\nb\""}, "TRUE"},
                       {"verbose for a group", {"\"ab c\"", "\"(?x: a b ) c\""}, "TRUE"},
                       {"verbose turned off", {"\"a b\"", "\"(?x)a(?-x) b\""}, "TRUE"},
                       {"blank kept without x", {"\"ab\"", "\"a b\""}, "FALSE"},
                       {"inline comment", {"\"ab\"", "\"a(?#[(\\1)b\""}, "TRUE"},
                       {"boundary after a letter", {"\"é\"", "\"é\\b\""}, "TRUE"},
                       {"no boundary between letters", {"\"aé\"", "\"a\\b\""}, "FALSE"},
                       {"non-boundary between letters", {"\"aé\"", "\"a\\Bé\""}, "TRUE"},
                       {"a mark is a word character", {"\"e\xCC\x81\"", "\"e\\b\""}, "FALSE"},
                       {"boundary before a digit", {"\" ٣\"", "\" \\b٣\""}, "TRUE"},
                       {"Alphabetic", {"\"é\"", "\"^\\p{Alphabetic}$\""}, "TRUE"},
                       {"White_Space", {"\"\xE2\x80\x83\"", "\"^\\p{White_Space}$\""}, "TRUE"},
                       {"script", {"\"λ\"", "\"^\\p{Greek}$\""}, "TRUE"},
                       {"$ at the end only", {"\"a\n\"", "\"a$\""}, "FALSE"},
                       {"$ at a line end", {"\"a\nb\"", "\"(?m)a$\""}, "TRUE"},
                       {"dot and line feed", {"\"a\nb\"", "\"a.b\""}, "FALSE"},
                       {"dot with (?s)", {"\"a\nb\"", "\"(?s)a.b\""}, "TRUE"},
                       {"lazy with (?U)", {"\"aaa\"", "\"(?U)^a+$\""}, "TRUE"},
                       {"negative look-ahead", {"\"ab\"", "\"a(?!c)\""}, "#VALUE!"},
                       {"negative look-behind", {"\"ab\"", "\"(?<!c)b\""}, "#VALUE!"},
                       {"named back-reference", {"\"aa\"", "\"(?<x>a)\\k<x>\""}, "#VALUE!"},
                       {"relative back-reference", {"\"aa\"", "\"(a)\\g{-1}\""}, "#VALUE!"},
                       {"recursion", {"\"aa\"", "\"a(?R)?\""}, "#VALUE!"},
                       {"subroutine call", {"\"aa\"", "\"(a)(?1)\""}, "#VALUE!"},
                       {"condition", {"\"a\"", "\"(a)?(?(1)b|c)\""}, "#VALUE!"},
                       {"verb", {"\"a\"", "\"(*SKIP)a\""}, "#VALUE!"},
                       {"single byte", {"\"é\"", "\"\\C\""}, "#VALUE!"},
                       {"unterminated comment", {"\"a\"", "\"a(?#\""}, "#VALUE!"},
                       // Repeats that never give a character back, and whole grapheme clusters, are
                       // not in the language; lazy repeats and a literal } repeated are.
                       {"possessive star", {"\"aa\"", "\"a*+\""}, "#VALUE!"},
                       {"possessive plus", {"\"aa\"", "\"a++\""}, "#VALUE!"},
                       {"possessive question", {"\"aa\"", "\"a?+\""}, "#VALUE!"},
                       {"possessive count", {"\"aa\"", "\"a{1,2}+\""}, "#VALUE!"},
                       {"possessive group", {"\"aa\"", "\"(a)*+\""}, "#VALUE!"},
                       {"possessive across a verbose blank", {"\"aa\"", "\"(?x)a* +\""}, "#VALUE!"},
                       {"atomic group", {"\"aa\"", "\"(?>a+)\""}, "#VALUE!"},
                       {"grapheme cluster", {"\"e\xCC\x81\"", "\"^\\X$\""}, "#VALUE!"},
                       {"lazy count", {"\"aaa\"", "\"^a{1,}?a$\""}, "TRUE"},
                       {"lazy plus", {"\"aaa\"", "\"^a+?$\""}, "TRUE"},
                       {"literal brace repeated", {"\"}}\"", "\"^}+$\""}, "TRUE"},
                       {"escaped brace repeated", {"\"{2}}\"", "\"^\\{2}+$\""}, "TRUE"},
                       {"repeated group", {"\"abab\"", "\"^(ab)+$\""}, "TRUE"},
                       {"code point repeated", {"\"AA\"", "\"^\\x{41}+$\""}, "TRUE"},
                       {"code point counted", {"\"AA\"", "\"^\\x{41}{2}$\""}, "TRUE"},
                       {"octal repeated", {"\"AA\"", "\"^\\o{101}+$\""}, "TRUE"},
                       {"code point counted possessive", {"\"AA\"", "\"^\\x{41}{2}+$\""}, "#VALUE!"},
                       {"escaped dot counted", {"\"..\"", "\"^\\.{2}$\""}, "TRUE"},
                       {"plus in a class after a repeat", {"\"a+\"", "\"^a*[+]$\""}, "TRUE"},
                       {"quoted plus after a repeat", {"\"a+\"", "\"^a*\\Q+\\E$\""}, "TRUE"},
                   });
  // Mode 0 gives the first match, mode 1 each match as a column, and mode 2 the groups of the
  // first match as a row, or the whole match if there are no groups. A group that took no part
  // gives an empty text. The pattern x* matches "ab" emptily before a, before b and at the end,
  // hence three results. A mode that cannot be converted wins over an error in the pattern.
  run("REGEXEXTRACT", {
                          {"\\d+", {"\"a1b22c333\"", "\"\\d+\""}, "\"1\""},
                          {"\\d+ mode 1", {"\"a1b22c333\"", "\"\\d+\"", "1"}, "{\"1\";\"22\";\"333\"}"},
                          {"no match", {"\"a1b22c333\"", "\"x\""}, "#N/A"},
                          {"groups", {"\"2024-05\"", "\"(\\d+)-(\\d+)\"", "2"}, "{\"2024\",\"05\"}"},
                          {"no groups", {"\"2024-05\"", "\"\\d+-\\d+\"", "2"}, "\"2024-05\""},
                          {"group not taking part", {"\"ab\"", "\"(a)|(b)\"", "2"}, "{\"a\",\"\"}"},
                          {"empty matches", {"\"ab\"", "\"x*\"", "1"}, "{\"\";\"\";\"\"}"},
                          {"mode 3 after compiling", {"\"ab\"", "\"(\"", "3"}, "#VALUE!"},
                          {"mode 3", {"\"ab\"", "\"a\"", "3"}, "#VALUE!"},
                          {"mode converted before pattern", {"\"ab\"", "#REF!", "\"x\""}, "#VALUE!"},
                      });
  // The fourth argument picks the occurrence: 0 or none replaces each match, a negative one counts
  // from the end, and one too large changes nothing. In a replacement $1x is group 1 followed by
  // x, $$ is a dollar sign, and a missing group is empty. An empty match directly after a longer
  // one counts too: a* on "baaa" matches before b, at aaa and at the end, giving -b--.
  run("REGEXREPLACE", {
                          {"all", {"\"a1b2c3\"", "\"\\d\"", "\"*\""}, "\"a*b*c*\""},
                          {"occurrence 2", {"\"a1b2c3\"", "\"\\d\"", "\"*\"", "2"}, "\"a1b*c3\""},
                          {"occurrence -1", {"\"a1b2c3\"", "\"\\d\"", "\"*\"", "-1"}, "\"a1b2c*\""},
                          {"occurrence 4", {"\"a1b2c3\"", "\"\\d\"", "\"*\"", "4"}, "\"a1b2c3\""},
                          {"$1x", {"\"ab\"", "\"(a)\"", "\"$1x\""}, "\"axb\""},
                          {"$$", {"\"ab\"", "\"(a)\"", "\"$$\""}, "\"$b\""},
                          {"named", {"\"2024-05\"", "\"(?<y>\\d+)-(?<m>\\d+)\"", "\"${m}/$y\""}, "\"05/2024\""},
                          {"missing group", {"\"ab\"", "\"(a)\"", "\"[$2]\""}, "\"[]b\""},
                          {"$0", {"\"ab\"", "\"b\"", "\"<$0>\""}, "\"a<b>\""},
                          {"empty matches", {"\"abc\"", "\"x*\"", "\"-\""}, "\"-a-b-c-\""},
                          {"a* after a match", {"\"baaa\"", "\"a*\"", "\"-\""}, "\"-b--\""},
                          {"case-insensitive", {"\"ABC\"", "\"b\"", "\"x\"", "0", "1"}, "\"AxC\""},
                          {"no match", {"\"abc\"", "\"z\"", "\"x\""}, "\"abc\""},
                      });
}

// Long texts and nested repeats must still answer in reasonable time, and patterns or results
// beyond the limits must give an error. Most cases check just the answer, so an engine that
// backtracks would show up as a test that hangs, not as a wrong value.
TEST(TextRegex, HostileInput) {
  const auto pattern = [](std::string p) { return EvalArg{core::text_value(std::move(p)), false}; };
  // (a+)+$ over "a"s and a "b" has no match; a backtracking engine would try without end.
  for (std::size_t count : {30, 100000}) {
    // 30 letters are already enough to make the ways of dividing them among the nested repeats
    // grow past hundreds of millions. 100,000 then checks that the work also stays bearable with
    // length. That text is longer than 32,767 characters and is accepted as input.
    std::string text(count, 'a');
    text += 'b';
    EXPECT_EQ(show(call_on_text("REGEXTEST", text, {pattern("(a+)+$")})), "FALSE") << count;
  }
  // A long match or a long failure at one place of a long text.
  const std::string tagged = std::string(1000, 'x') + "<b>" + std::string(30000, 'y');
  // The opening tag is found after 1,000 characters, but the closing one never comes, so the
  // engine must read to the end before it can say no.
  EXPECT_EQ(show(call_on_text("REGEXTEST", tagged, {pattern("<b>.*</b>")})), "FALSE");
  // The lazy repeat has to cross 30,000 characters to reach the closing tag and must leave out the
  // z behind it. The result of 30,007 characters is within the limit.
  EXPECT_EQ(show(call_on_text("REGEXEXTRACT", tagged + "</b>z", {pattern("<b>.*?</b>")})),
            "\"<b>" + std::string(30000, 'y') + "</b>\"");
  // Each run of "a"s would cost a backtracking engine millions of steps before "." matches.
  std::string runs;
  // Twenty runs of 20 "a"s and a "c" make 420 characters with no "b", so the first branch fails
  // everywhere and "." replaces them one by one, giving 420 hyphens.
  for (int k = 0; k < 20; ++k) runs += std::string(20, 'a') + "c";
  EXPECT_EQ(show(call_on_text("REGEXREPLACE", runs, {pattern("(?:a|a)*b|."), pattern("-")})),
            "\"" + std::string(420, '-') + "\"");
  // Nested repeats before a repeat of characters what follows cannot match, before \W in brackets,
  // before a long literal: none matches, each answers FALSE.
  EXPECT_EQ(show(call_on_text("REGEXTEST", std::string(25, 'a') + std::string(30000, 'b'),
                              {pattern("(a+)+[^XY]*[XY]")})),
            "FALSE");
  // The "b" after the "a"s is a word character and no digit, so the bracket finds nothing to match
  // at any place.
  EXPECT_EQ(show(call_on_text("REGEXTEST", std::string(40, 'a') + "b", {pattern("(a+)+[\\W\\d]+")})), "FALSE");
  // The text has 4,999 "b"s where the literal needs 5,000, so the mismatch shows only at the very
  // end of the comparison.
  EXPECT_EQ(show(call_on_text("REGEXTEST", std::string(25, 'a') + std::string(4999, 'b') + "cX",
                              {pattern("(a+)+" + std::string(5000, 'b') + "X")})),
            "FALSE");
  // The same patterns still match where they should.
  EXPECT_EQ(show(call_on_text("REGEXEXTRACT", std::string(3, 'a') + std::string(30000, 'b') + "Y",
                              {pattern("a+[^XY]*[XY]")})),
            "\"aaa" + std::string(30000, 'b') + "Y\"");
  // The é ends the match because it is a word character under Unicode. If \W went by ASCII
  // letters, the result would be -é1! instead.
  EXPECT_EQ(show(call_on_text("REGEXEXTRACT", "aa-é1!", {pattern("[\\W\\d]+")})), "\"-\"");
  // The same rule from the other side: the match cannot begin at é and starts at the digit.
  EXPECT_EQ(show(call_on_text("REGEXEXTRACT", "é1!", {pattern("[\\W\\d]+")})), "\"1!\"");
  // Cheap matches at every character are no such case.
  EXPECT_EQ(show(call_on_text("REGEXREPLACE", std::string(30000, '7'), {pattern("\\d"), pattern("")})), "\"\"");
  // Shows that a count above 1,000 is really carried out, which the FALSE row for a{1001} on a
  // single "a" leaves open.
  EXPECT_EQ(show(call_on_text("REGEXTEST", std::string(1001, 'a'), {pattern("^a{1001}$")})), "TRUE");
  // Groups may be nested 100 deep. 101 is refused here, and the next pair of lines checks that
  // exactly 100 still works, so the two fix the boundary from both sides.
  const std::string deep = std::string(101, '(') + "a" + std::string(101, ')');
  EXPECT_EQ(show(call_on_text("REGEXTEST", "a", {EvalArg{core::text_value(deep), false}})), "#VALUE!");
  const std::string nested = std::string(100, '(') + "a" + std::string(100, ')');
  EXPECT_EQ(show(call_on_text("REGEXTEST", "a", {EvalArg{core::text_value(nested), false}})), "TRUE");
  // A pattern of 32,768 characters is one over the text limit and is refused, though it would be a
  // plain literal.
  EXPECT_EQ(show(call_on_text("REGEXTEST", "a", {EvalArg{core::text_value(std::string(32768, 'a')), false}})),
            "#VALUE!");
  // Replacing every empty match by a long text stops at the result limit.
  EXPECT_EQ(show(call_on_text("REGEXREPLACE", std::string(30000, 'a'),
                              {EvalArg{core::text_value(""), false}, EvalArg{core::text_value("xyz"), false}})),
            "#VALUE!");
  // A mode too large to be held exactly as a whole number, above 2^53 or about 9.007E15, fails
  // with #NUM! during conversion. It never reaches the check that answers #VALUE! for mode 2.
  run("REGEXTEST", {{"counts over 2^53", {"\"a\"", "\"a\"", "1E16"}, "#NUM!"}});
}

}  // namespace
}  // namespace quorvel::functions
