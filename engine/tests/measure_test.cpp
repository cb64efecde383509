/*
 * Checks two helpers of the engine: deriving cell styles and keeping passwords out of JSON. A
 * style derivation takes a table and a style id, stores the changed style in the table and returns
 * its id, so the first test feeds ids from one call into the next. The JSON tests cover three
 * treatments of password members: dropping them from a copy, dropping them in place for the log,
 * and overwriting their texts with zero bytes while the members stay.
 */
#include <nlohmann/json.hpp>

#include "engine/restyle.hpp"
#include "engine/scrub.hpp"
#include "test_support.hpp"

namespace quorvel::engine {
namespace {

TEST(Restyle, DerivationsInternTheirResults) {
  model::StyleTable table = model::default_style_table();
  const std::uint32_t pct = restyle_number_format(table, 0, "0%");
  EXPECT_EQ(model::style_by_id(table, pct).num_fmt_code(), "0%");
  EXPECT_EQ(restyle_number_format(table, 0, "0%"), pct);  // equal styles share an id
  // The style already has this format, so the derivation must come back to the id it started from.
  EXPECT_EQ(restyle_number_format_string(table, pct, "0%"), pct);
  const std::uint32_t wrapped = restyle_wrap_text(table, pct);
  EXPECT_TRUE(model::style_by_id(table, wrapped).align.wrap);
  EXPECT_EQ(model::style_by_id(table, wrapped).num_fmt_code(), "0%");
  EXPECT_EQ(restyle_wrap_text(table, wrapped), wrapped);
  // Taking the percent format away leaves a style equal to entry 0, so its id is 0 again and not a
  // new one.
  EXPECT_EQ(restyle_general_format(table, pct), 0u);
  model::Borders borders;
  borders.left.style = model::BorderStyle::Thin;
  const std::uint32_t bordered = restyle_borders(table, 0, borders);
  EXPECT_EQ(model::style_by_id(table, bordered).borders, borders);
  const model::FormatText shared = model::make_format_text("0.0");
  const std::uint32_t s1 = restyle_number_format_shared(table, 0, shared);
  EXPECT_EQ(model::style_by_id(table, s1).num_fmt, shared);
  EXPECT_EQ(restyle_number_format_owned(table, 0, model::make_format_text("0.0")), s1);
  // An id beyond the table derives from entry 0; an empty table from the built-in default.
  EXPECT_EQ(restyle_wrap_text(table, 999), restyle_wrap_text(table, 0));
  model::StyleTable empty;
  // The default style is changed before it is stored, so the result itself becomes entry 0 and the
  // table ends with one style, not two.
  EXPECT_EQ(restyle_number_format(empty, 0, "0%"), 0u);
  EXPECT_EQ(empty.styles.size(), 1u);
  EXPECT_EQ(empty.styles[0].font.name, "Calibri");
}

// The keys that go end in "password" in whatever letter case; "passwordHint" and "pass" stay. Only
// member names count, so the array element "password" is kept, and an object that loses its last
// member remains as {}.
TEST(Scrub, PasswordMembersGoAtAnyDepth) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {R"({"password":"a","newPassword":"b","passwordHint":"c"})", R"({"passwordHint":"c"})"},
      {R"({"Password":1,"OLDPASSWORD":2,"pass":3})", R"({"pass":3})"},
      {R"({"a":{"b":[{"password":"x","k":1},[{"sheetPassword":"y"}]]}})", R"({"a":{"b":[{"k":1},[{}]]}})"},
      {R"(["password",{"password":1}])", R"(["password",{}])"},
      {R"("text")", R"("text")"},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drop_password_members(Json::parse(c.in)), Json::parse(c.out)) << c.in;
    Json kept = Json::parse(c.in);
    keep_for_log(kept);
    EXPECT_EQ(kept, Json::parse(c.out)) << c.in;
  }
  // A long text is cut the same way in place as in a copy.
  const Json pasted = Json::object({{"text", std::string(LOGGED_TEXT_LIMIT + 10, 'x')}, {"password", "p"}});
  Json kept = pasted;
  keep_for_log(kept);
  EXPECT_EQ(kept, drop_password_members(pasted));
  EXPECT_EQ(kept["text"], capped_log_text(pasted["text"].get<std::string>()));
  EXPECT_FALSE(is_password_key("passwords"));
  EXPECT_TRUE(is_password_key("PaSsWoRd"));
}

TEST(Scrub, PasswordTextsAreOverwrittenInPlace) {
  Json params = Json::parse(
      R"({"password":"secret","newPassword":"s2","hint":"keep","nested":[{"Password":"s3","n":1}],"pw":{"password":7}})");
  // The buffer's address is taken before the wipe, so the check reads the original bytes; a
  // replaced string would not prove that they were overwritten.
  const std::string& first = params["password"].get_ref<const std::string&>();
  const char* bytes = first.data();
  wipe_password_members(params);
  EXPECT_EQ(std::string(bytes, 6), std::string(6, '\0'));
  // The length survives: two characters become two zero bytes, not an empty text.
  EXPECT_EQ(params["newPassword"], std::string(2, '\0'));
  EXPECT_EQ(params["nested"][0]["Password"], std::string(2, '\0'));
  EXPECT_EQ(params["hint"], "keep");
  EXPECT_EQ(params["nested"][0]["n"], 1);
  EXPECT_EQ(params["pw"]["password"], 7);  // not a text: nothing to overwrite
}

// Each round opens an array and an object, which makes 200,000 levels; a walk that recursed once
// per level could exhaust the stack.
TEST(Scrub, DeepNestingIsSafe) {
  std::string text;
  for (int i = 0; i < 100'000; ++i) text += "[{\"password\":1,\"x\":";
  text += "0";
  for (int i = 0; i < 100'000; ++i) text += "}]";
  const Json deep = Json::parse(text);
  const Json clean = drop_password_members(deep);
  const std::string written = compact_json_text(clean);
  EXPECT_EQ(written.find("password"), std::string::npos);
  // Every level loses its member together with the comma, 13 characters, so the 2,100,001 of the
  // input shrink to 800,001.
  EXPECT_EQ(written.size(), text.size() - 100'000 * std::string("\"password\":1,").size());
  Json again = Json::parse(text);
  wipe_password_members(again);  // walked without deep recursion; no password text to overwrite
  EXPECT_EQ(compact_json_text(again).size(), text.size());
}

}  // namespace
}  // namespace quorvel::engine
