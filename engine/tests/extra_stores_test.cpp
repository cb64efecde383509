// The JSON stores kept in defined names, and the features that keep their data there: scripts,
// custom views and the watch window.

#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cmd/automate/handlers.hpp"
#include "engine/named_store.hpp"
#include "engine/engine_records.hpp"
#include "engine/selection_ops.hpp"
#include "sheet_support.hpp"

namespace quorvel::engine::extra_stores_test {

using namespace quorvel::engine::testing;

// Checks JSON values stored as string formulas in defined names, first through the read and write
// functions on a bare workbook and then through the commands that keep scripts, custom views and
// the watch list there. The store tests write a value, compare the exact formula text and read it
// back; many copy the names into a second workbook to compare the kept value with what its text
// gives. The command tests run steps in order on one engine, so a step often relies on what
// earlier ones left. Undo and log counts are taken just before the action under test, because
// saving a script adds an undo step of its own. The helper here builds a hidden name with raw
// formula text, which lets a test plant text that the writer would not produce.
model::DefinedName store_name(std::string name, std::string formula, std::optional<std::size_t> scope = std::nullopt) {
  return model::DefinedName{std::move(name), scope, std::move(formula), "", true};
}

TEST(NamedStore, WritesCompactSortedDoubledQuotesAndReadsItBack) {
  struct Case {
    const char* json;
    const char* formula;
  };
  // The formula is one string literal: the compact JSON goes between outer quotes and each quote
  // inside is doubled, so the six characters ["C2"] become "[""C2""]". Object keys come out
  // sorted, which is why b before a in the input is a before b in the formula.
  const std::vector<Case> cases = {
      {R"({})", R"("{}")"},
      {R"(["C2"])", R"("[""C2""]")"},
      {R"({"b": 1, "a": "x"})", R"("{""a"":""x"",""b"":1}")"},
      // A pipe 2" wide: the quote after the backslash is doubled too.
      {R"({"w": "2\" pipe"})", R"("{""w"":""2\"" pipe""}")"},
      {R"({"é": [1.5, true, null]})", "\"{\"\"\xC3\xA9\"\":[1.5,true,null]}\""},
  };
  // Each case starts from a new workbook, so the single name found after the write is the one the
  // write added. The name must be hidden and have no sheet scope.
  for (const Case& c : cases) {
    const Json value = Json::parse(c.json);
    model::Workbook wb = model::new_workbook();
    write_named_json_store(wb, SCRIPTS_STORE, value);
    ASSERT_EQ(wb.names->size(), 1u) << c.json;
    const model::DefinedName& n = wb.names->back();
    EXPECT_EQ(n.formula, c.formula) << c.json;
    EXPECT_TRUE(n.hidden);
    EXPECT_FALSE(n.scope.has_value());
    EXPECT_EQ(read_named_json_store(wb.names, SCRIPTS_STORE), value) << c.json;
  }
}

TEST(NamedStore, ALongValueIsWrittenInPiecesAndEitherFormReads) {
  // 300 characters of JSON: a piece of 250 characters (the é counts once), then the rest.
  const std::string word = "\xC3\xA9" + std::string(295, 'q');
  const Json value = Json::array({word});
  model::Workbook wb = model::new_workbook();
  write_named_json_store(wb, WATCH_STORE, value);
  const std::string& formula = wb.names->back().formula;
  // Pieces are measured on the JSON text before its quotes are doubled: the bracket, the quote,
  // the é and 247 q's make 250 characters. That leaves 295 - 247 = 48 q's, the closing quote and
  // the bracket for the second literal, and 250 + 50 gives the 300.
  const std::string first = "\"[\"\"\xC3\xA9" + std::string(247, 'q') + "\"&\"";
  ASSERT_TRUE(formula.starts_with(first)) << formula.substr(0, 260);
  EXPECT_EQ(formula.substr(first.size()), std::string(48, 'q') + "\"\"]\"");
  EXPECT_EQ(read_named_json_store(wb.names, WATCH_STORE), value);
  // The one-literal form of the same value reads the same.
  wb.names.mut().back().formula = "\"[\"\"" + word + "\"\"]\"";
  EXPECT_EQ(read_named_json_store(wb.names, WATCH_STORE), value);
  // A quote pair that falls on a piece's end stays whole.
  const Json quotes = Json::array({std::string(246, 'x') + "\"\"\"\""});
  // In the JSON text the bracket and opening quote take 2 characters and the x's 246, so the first
  // escaped quote is characters 249 and 250. Its doubled form then sits right at the end of the
  // first piece, where a cut between the two quotes would end the literal early.
  write_named_json_store(wb, WATCH_STORE, quotes);
  EXPECT_EQ(read_named_json_store(wb.names, WATCH_STORE), quotes);
}

TEST(NamedStore, ReadsTheFirstExactNameAndEmptyForAnythingElse) {
  struct Case {
    std::vector<model::DefinedName> names;
    const char* want;
  };
  // The rows that give {} are no name at all, a formula that is not a string literal, a literal
  // whose content is not JSON, a lone quote, and a name in other letter case. Scope plays no part
  // in the lookup: the sheet-scoped name wins because it comes first. Spaces around the JSON are
  // accepted, and a bare JSON string is returned as it is, not turned into an object.
  const std::vector<Case> cases = {
      {{}, "{}"},
      {{store_name("_sc_watch", "42")}, "{}"},
      {{store_name("_sc_watch", "\"abc\"")}, "{}"},
      {{store_name("_sc_watch", "\"")}, "{}"},
      {{store_name("_SC_WATCH", R"("[""A1""]")")}, "{}"},
      {{store_name("_sc_watch", R"("[""B1""]")", 0), store_name("_sc_watch", R"("[""A1""]")")}, R"(["B1"])"},
      {{store_name("_sc_watch", R"(" [""A1""] ")")}, R"(["A1"])"},
      {{store_name("_sc_watch", R"("""x""")")}, R"("x")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_named_json_store(c.names, WATCH_STORE).dump(), c.want);
  }
  // A write removes every name equal to the key (any scope) and leaves other spellings alone.
  model::Workbook wb = model::new_workbook();
  // Both exact names go, the one scoped to sheet 0 and the workbook-wide one. The uppercase name
  // therefore moves to index 0 and the newly written name follows it at index 1.
  wb.names = std::vector<model::DefinedName>{store_name("_sc_watch", "1", 0), store_name("_SC_WATCH", "2"),
                                             store_name("_sc_watch", "3")};
  write_named_json_store(wb, WATCH_STORE, Json::array());
  ASSERT_EQ(wb.names->size(), 2u);
  EXPECT_EQ((*wb.names)[0].name, "_SC_WATCH");
  EXPECT_EQ((*wb.names)[1].formula, "\"[]\"");
}

// A store changed member by member is kept parsed: its text, made when the name is read whole, is
// the text of the whole value written at once, and every version keeps its own.
TEST(NamedStore, MembersChangedOneByOneGiveTheTextOfTheWholeValue) {
  // This plain JSON value gets the same edits as the store below, so it gives the expected text at
  // any moment.
  Json want = Json::object();
  NamedStoreValue store;
  model::Workbook wb = model::new_workbook();
  // Copies of the workbook are taken at i = 0, 97, 194, 291 and 388, each with the value expected
  // then. Later writes to the live workbook must not show through in them.
  std::vector<std::pair<model::Workbook, Json>> versions;
  // Keys out of order, a quote, a line break, non-ASCII, long values: enough members to fill chunks.
  for (int i = 0; i < 400; ++i) {
    // 37 and 400 share no factor, so k takes each value from 0 to 399 once, in scattered order: 0,
    // 37, 74, 111 and so on. No key is set twice in this loop.
    const int k = (i * 37) % 400;
    std::string key = "v" + std::to_string(k) + (k % 7 == 0 ? "\"q" : "") + (k % 11 == 0 ? "\n\xC3\xA9" : "");
    // The selection text is 0, 40, 80, 120 or 160 characters long, depending on k % 5, so members
    // differ in size as well as in key.
    Json value = Json::object({{"sheet", k}, {"selection", std::string(k % 5 * 40, 'x')}, {"freeze", nullptr}});
    want[key] = value;
    store.members.set(key, value);
    if (i % 3 == 0) {
      // The erased key may be absent, and erasing it must then change nothing. At i = 3 it is v39,
      // while the k values set so far are 0, 37, 74 and 111. Keys with a suffix are not hit
      // either, since the name built here is the plain one.
      const std::string gone = "v" + std::to_string((i * 13) % 400);
      want.erase(gone);
      store.members.erase(gone);
    }
    // The store is passed without being moved from, because the next round goes on editing it.
    // Writing on every round also tests that a new write replaces the name instead of adding
    // another.
    write_named_store(wb, CUSTOM_VIEWS_STORE, store);
    if (i % 97 == 0) versions.emplace_back(wb, want);
  }
  EXPECT_EQ(store.members.size(), want.size());
  for (const auto& [version, value] : versions) {
    ASSERT_EQ(version.names->size(), 1u);
    // The copies are read after all 400 rounds, so a version whose text followed the live store
    // would fail here.
    EXPECT_EQ(version.names->back().formula, named_json_store_formula(value));
    EXPECT_EQ(read_named_json_store(version.names, CUSTOM_VIEWS_STORE), value);
  }
  EXPECT_EQ(wb.names->back().formula, named_json_store_formula(want));
  EXPECT_EQ(read_named_store(wb.names, CUSTOM_VIEWS_STORE).to_json(), want);
  // The same after the name was read as text, and for a store read back from its text.
  model::Workbook reread = model::new_workbook();
  // The names are copied out as a plain vector and put into another workbook, so that the reading
  // can be compared with one that starts from the names' text.
  reread.names = wb.names->to_vector();
  EXPECT_EQ(read_named_json_store(reread.names, CUSTOM_VIEWS_STORE), want);
  NamedStoreValue again = read_named_store(reread.names, CUSTOM_VIEWS_STORE);
  // Whether or not v1 survived the erasing above, setting it on both sides leaves the same value
  // in the store and in the expected JSON.
  again.members.set("v1", Json(1));
  want["v1"] = 1;
  write_named_store(reread, CUSTOM_VIEWS_STORE, std::move(again));
  EXPECT_EQ(reread.names->back().formula, named_json_store_formula(want));
}

// What a store gives back before a save is what it gives back after it: text that is not UTF-8 and
// numbers JSON cannot hold read as their written form does.
TEST(NamedStore, ValuesReadBackAsTheirTextGivesThem) {
  model::Workbook wb = model::new_workbook();
  NamedStoreValue store;
  // The byte FF cannot occur in UTF-8, and C3 opens a two-byte sequence that ends too soon. NaN
  // has no JSON form. These cover a bad key, a bad string and a bad number in one member.
  store.members.set("bad\xFF", Json::array({std::string("x\xC3"), std::numeric_limits<double>::quiet_NaN()}));
  write_named_store(wb, SCRIPTS_STORE, std::move(store));
  const Json kept = read_named_json_store(wb.names, SCRIPTS_STORE);
  model::Workbook reread = model::new_workbook();
  reread.names = wb.names->to_vector();
  EXPECT_EQ(kept, read_named_json_store(reread.names, SCRIPTS_STORE));
  // Each bad byte sequence reads as the replacement character U+FFFD, whose bytes are EF BF BD,
  // and NaN reads as null. The value read before any copying must already have these replacements.
  EXPECT_EQ(kept.dump(), "{\"bad\xEF\xBF\xBD\":[\"x\xEF\xBF\xBD\",null]}");
}

// A store kept parsed reads as its text would: empty while a member nests too deeply for the text to
// be read, whole again once that member goes.
TEST(NamedStore, AMemberNestedTooDeeplyMakesTheStoreReadEmptyUntilItGoes) {
  // Depth counts the arrays: 1 gives [], and 3 gives [[[]]], since the loop wraps the value depth
  // - 1 times.
  const auto nested = [](std::size_t depth) {
    Json v = Json::array();
    for (std::size_t i = 1; i < depth; ++i) v = Json::array({std::move(v)});
    return v;
  };
  // The store's own object adds a level around the member. An array of depth limit - 1 therefore
  // just fits and both members are read, while one of depth limit goes one level over and the
  // shallow member y is lost from the reading too.
  for (const auto& [depth, members] : {std::pair{STORED_JSON_DEPTH_LIMIT - 1, 2u}, std::pair{STORED_JSON_DEPTH_LIMIT, 0u}}) {
    model::Workbook wb = model::new_workbook();
    NamedStoreValue store;
    store.members.set("x", nested(depth));
    store.members.set("y", Json::array());
    write_named_store(wb, SCRIPTS_STORE, store);
    model::Workbook reread = model::new_workbook();
    reread.names = wb.names->to_vector();
    // The limit must act alike on the value kept by the workbook just written and on the one read
    // from copied names; otherwise a store would change its content on reopening.
    EXPECT_EQ(read_named_json_store(wb.names, SCRIPTS_STORE), read_named_json_store(reread.names, SCRIPTS_STORE)) << depth;
    EXPECT_EQ(read_named_json_store(wb.names, SCRIPTS_STORE).size(), members) << depth;
    EXPECT_EQ(read_named_store(wb.names, SCRIPTS_STORE).members.size(), members) << depth;
    // The local store still holds both members, even at the depth that read as empty. Replacing
    // the deep one is enough to make the next write read back with two.
    store.members.set("x", Json(1));
    write_named_store(wb, SCRIPTS_STORE, store);
    EXPECT_EQ(read_named_json_store(wb.names, SCRIPTS_STORE).size(), 2u) << depth;
  }
}

TEST(Scripts, SaveListRunAndDelete) {
  Engine engine = engine_with_blank_book();
  struct Step {
    const char* id;
    const char* params;
    const char* want;
  };
  // The rows form one sequence on one engine. A refused save leaves no script behind, so neither
  // the 5 nor the text given as commands shows up in a list. Script names are matched by exact
  // case: B is not found although b exists. The list is sorted by name, with a before b although b
  // was saved first, and deleting an unknown name succeeds with null.
  const std::vector<Step> steps = {
      {"automate.allScripts", "{}", "[]"},
      {"automate.newScript", "{}", "invalid parameters for `automate.newScript`: missing `name`"},
      {"automate.newScript", R"({"name": "a", "commands": 5})",
       "invalid parameters for `automate.newScript`: `commands` must be an array"},
      {"automate.newScript", R"({"name": "b", "commands": [{"command": "cell.set", "params": {"cell": "A1", "input": "5"}}]})",
       R"({"name":"b"})"},
      {"automate.newScript", R"({"name": "a"})", R"({"name":"a"})"},
      {"automate.newScript", R"({"name": "A", "commands": "text"})",
       "invalid parameters for `automate.newScript`: `commands` must be an array"},
      {"automate.allScripts", "{}", R"([{"name":"a","steps":0},{"name":"b","steps":1}])"},
      {"view.macros", "{}", R"([{"name":"a","steps":0},{"name":"b","steps":1}])"},
      {"automate.runScript", "{}", "invalid parameters for `automate.runScript`: missing `name`"},
      {"automate.runScript", R"({"name": "B"})", "invalid parameters for `automate.runScript`: no such script"},
      {"automate.runScript", R"({"name": "a"})", R"({"ran":0})"},
      {"automate.runScript", R"({"name": "b"})", R"({"ran":1})"},
      {"automate.deleteScript", R"({"name": "zzz"})", "null"},
      {"automate.deleteScript", R"({"name": "a"})", "null"},
      {"automate.allScripts", "{}", R"([{"name":"b","steps":1}])"},
  };
  for (const Step& s : steps) EXPECT_EQ(outcome(run(engine, s.id, s.params)), s.want) << s.id << " " << s.params;
  // The 5 comes from running script b; saving a script does not carry out its steps.
  EXPECT_EQ(number_of(engine, "A1"), 5);
}

TEST(Scripts, StepsAreSkippedOrFailAsTheirIdsSay) {
  struct Case {
    const char* commands;
    const char* want;
    const char* a1;  // A1's value afterwards: the steps before a failing one stay
  };
  // A step that would run a script is passed over and not counted, so the first script reports one
  // step run and does not call itself. An element with no command, or one that is not an object,
  // is treated as an unknown command with an empty id. Where the wanted text is null, the test
  // requires a failure but does not fix its wording.
  const std::vector<Case> cases = {
      {R"([{"command": "automate.runScript", "params": {"name": "s"}}, {"command": "cell.set", "params": {"cell": "A1", "input": "1"}}])",
       R"({"ran":1})", "1"},
      {R"([{"command": "cell.set", "params": {"cell": "A1", "input": "1"}}, {"command": "automate"}])",
       "unknown command `automate`", "1"},
      {R"([{"params": {}}])", "unknown command ``", ""},
      {R"([7])", "unknown command ``", ""},
      {R"([{"command": "cell.set", "params": {"cell": "A1", "input": "1"}}, {"command": "cell.set", "params": {"cell": "ZZZZ1", "input": "2"}}, {"command": "cell.set", "params": {"cell": "A2", "input": "3"}}])",
       nullptr, "1"},
      {R"([{"command": "link.open", "params": {"target": "https://example.com"}}])",
       "scripts can't run `link.open`: it reaches outside the workbook (files, links, programs, servers or system dialogs)", ""},
      {R"([{"command": "data.fromTextCsv", "params": {"path": "/etc/passwd"}}])",
       "scripts can't run `data.fromTextCsv`: it reaches outside the workbook (files, links, programs, servers or system dialogs)", ""},
  };
  for (const Case& c : cases) {
    Engine engine = engine_with_blank_book();
    ASSERT_TRUE(run(engine, "automate.newScript", std::string(R"({"name": "s", "commands": )") + c.commands + "}").ok());
    // The counts are taken after the script is saved, because the saving makes an undo step that
    // must not be taken for one of the run's.
    const std::size_t undo = engine.active_book()->undo.size();
    const std::size_t log = engine.action_log.size();
    const CommandResult r = run(engine, "automate.runScript", R"({"name": "s"})");
    if (c.want != nullptr) {
      EXPECT_EQ(outcome(r), c.want) << c.commands;
    } else {
      EXPECT_FALSE(r.ok()) << c.commands;
    }
    const core::Value a1 = value_of(engine, "A1");
    // The check asks whether A1 holds a number, not which number: any number reads as "1" and
    // anything else as the empty string.
    EXPECT_EQ(a1.is_number() ? "1" : "", std::string(c.a1)) << c.commands;
    if (!r.ok()) {
      // A failed run is not logged; the steps it ran are, and one undo step takes them back.
      const bool changed = std::string(c.a1) == "1";
      EXPECT_EQ(engine.active_book()->undo.size(), undo + (changed ? 1 : 0)) << c.commands;
      EXPECT_EQ(engine.action_log.size(), log + (changed ? 1 : 0)) << c.commands;
      // A2 is written by the step after the failing one in the ZZZZ1 case, so an empty A2 shows
      // that the run stopped at the failure.
      EXPECT_TRUE(value_of(engine, "A2").is_empty()) << c.commands;
      if (changed) {
        EXPECT_EQ(engine.active_book()->undo.back().label, "Run Script");
        EXPECT_EQ(engine.action_log.back().command, "cell.set");
        ASSERT_TRUE(run(engine, "edit.undo").ok());
        EXPECT_TRUE(value_of(engine, "A1").is_empty()) << c.commands;
      }
    }
  }
}

TEST(Scripts, ARunThatFailsPartWayReportsTheStepsErrorAndUndoesAsOne) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "automate.newScript",
                  R"({"name": "s", "commands": [{"command": "cell.set", "params": {"cell": "A1", "input": "1"}},
                      {"command": "home.insertSheet", "params": {"name": "Two"}},
                      {"command": "cell.set", "params": {"cell": "A1", "input": "7"}},
                      {"command": "sheet.rename", "params": {"sheet": 99, "name": "x"}},
                      {"command": "cell.set", "params": {"cell": "A2", "input": "3"}}]})")
                  .ok());
  // The failing step is run once on its own to get the error to expect. The script must then
  // report the same text, with nothing about the script added. As the command fails, it leaves the
  // workbook as it was for the run that follows.
  const CommandResult direct = run(engine, "sheet.rename", R"({"sheet": 99, "name": "x"})");
  ASSERT_FALSE(direct.ok());
  const CommandResult r = run(engine, "automate.runScript", R"({"name": "s"})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), direct.error().text());
  ASSERT_EQ(model_of(engine).sheets.size(), 2u);
  // The inserted sheet becomes the active one in the middle of the run. The same cell address
  // therefore means sheet 0 in the first step, which leaves 1 there, and sheet 1 in the third,
  // which leaves 7.
  EXPECT_EQ(number_of(engine, "A1", 0), 1);
  EXPECT_EQ(number_of(engine, "A1", 1), 7);
  EXPECT_TRUE(value_of(engine, "A2", 1).is_empty());
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(model_of(engine).sheets.size(), 1u);
  EXPECT_TRUE(value_of(engine, "A1").is_empty());
  // The next undo takes back the script's saving.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(outcome(run(engine, "automate.allScripts")), "[]");
}

// Any command the catalogue marks as keeping its steps (a script run, the imports) behaves alike: a
// failure after its steps changed the workbook keeps them, leaves one undo step and is not logged;
// an unmarked command that fails the same way leaves the workbook as it was.
TEST(Scripts, ACommandThatKeepsItsStepsKeepsThemWhenALaterOneFails) {
  static std::once_flag registered;
  // The commands are registered without reference to an engine, so the once flag keeps a repeated
  // run of this test in the same process from registering them again.
  std::call_once(registered, [] {
    // Both commands share this handler: it inserts a sheet, types a value and then returns an
    // error. The flag set below is thus the one difference in behaviour between them; the ids and
    // labels just tell them apart.
    const auto steps_then_fail = [](Engine& engine, const Json&) -> CommandResult {
      if (const CommandResult r = run_command(engine, "home.insertSheet", Json::object()); !r.ok()) return r;
      if (const CommandResult r = run_command(engine, "cell.set", Json{{"cell", "A1"}, {"input", "5"}}); !r.ok()) return r;
      return core::Err{EngineError::message("the third step failed")};
    };
    CommandSpec keeps{std::nullopt, "test.keepsSteps", "Keeps Steps", {}, "{}", requires_open_workbook, steps_then_fail, true,
                      true, {}, IN_WORKBOOK};
    keeps.keeps_steps_on_failure = true;
    register_further_command(std::move(keeps));
    register_further_command(CommandSpec{std::nullopt, "test.dropsSteps", "Drops Steps", {}, "{}", requires_open_workbook,
                                         steps_then_fail, true, true, {}, IN_WORKBOOK});
  });
  struct Case {
    const char* id;
    std::size_t sheets, undo_steps;
  };
  for (const Case& c : {Case{"test.keepsSteps", 2, 1}, Case{"test.dropsSteps", 1, 0}}) {
    Engine engine = engine_with_blank_book();
    const std::size_t log = engine.action_log.size();
    const CommandResult r = run(engine, c.id);
    ASSERT_FALSE(r.ok()) << c.id;
    EXPECT_EQ(r.error().text(), "the third step failed") << c.id;
    EXPECT_EQ(model_of(engine).sheets.size(), c.sheets) << c.id;
    ASSERT_EQ(engine.active_book()->undo.size(), c.undo_steps) << c.id;
    // The count also shows that the two inner commands left no entries of their own. A script run
    // differs here, since the steps it ran are logged even when the run fails.
    EXPECT_EQ(engine.action_log.size(), log) << c.id;  // a failed run is never logged
    if (c.undo_steps == 0) continue;
    // The value is on sheet 1 because inserting the sheet made it active before the cell was
    // typed.
    EXPECT_EQ(number_of(engine, "A1", 1), 5);
    EXPECT_EQ(engine.active_book()->undo.back().label, "Keeps Steps");
    ASSERT_TRUE(run(engine, "edit.undo").ok());
    EXPECT_EQ(model_of(engine).sheets.size(), 1u);
  }
}

TEST(Scripts, StoppingARecordingSavesItAsOneUndoStep) {
  Engine engine = engine_with_blank_book();
  // The same command starts and stops a recording: without one running it starts, and the second
  // call below ends it and saves under the given name.
  ASSERT_TRUE(run(engine, "automate.recordActions").ok());
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "A1", "input": "4"})").ok());
  // Taken after the recorded edit, so the one extra step found below belongs to the saving alone.
  const std::size_t undo = engine.active_book()->undo.size();
  ASSERT_TRUE(run(engine, "automate.recordActions", R"({"name": "mine"})").ok());
  ASSERT_EQ(engine.active_book()->undo.size(), undo + 1);
  EXPECT_EQ(engine.active_book()->undo.back().label, "New Script");
  EXPECT_EQ(outcome(run(engine, "automate.allScripts")), R"([{"name":"mine","steps":1}])");
  // One undo takes the saving back and leaves the recorded edit; the next takes the edit.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(outcome(run(engine, "automate.allScripts")), "[]");
  EXPECT_EQ(number_of(engine, "A1"), 4);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_TRUE(value_of(engine, "A1").is_empty());
  // A stop with nothing recording leaves no step.
  const std::size_t none = engine.active_book()->undo.size();
  ASSERT_TRUE(run(engine, "automate.recordActions", R"({"stop": true})").ok());
  EXPECT_EQ(engine.active_book()->undo.size(), none);
}

TEST(Scripts, ARunIsOneUndoStepAndLogsItsStepsNotItself) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "automate.newScript",
                  R"({"name": "two", "commands": [{"command": "cell.set", "params": {"cell": "A1", "input": "1"}},
                      {"command": "cell.set", "params": {"cell": "A2", "input": "2"}}]})")
                  .ok());
  const std::size_t undo = engine.active_book()->undo.size();
  // The position in the log is kept as an index so that the entries added by the run can be looked
  // at directly: the first step is at log and the second at log + 1.
  const std::size_t log = engine.action_log.size();
  ASSERT_EQ(outcome(run(engine, "automate.runScript", R"({"name": "two"})")), R"({"ran":2})");
  EXPECT_EQ(engine.active_book()->undo.size(), undo + 1);
  EXPECT_EQ(engine.active_book()->undo.back().label, "Run Script");
  ASSERT_EQ(engine.action_log.size(), log + 2);
  EXPECT_EQ(engine.action_log[log].command, "cell.set");
  EXPECT_EQ(engine.action_log[log + 1].params.dump(), R"({"cell":"A2","input":"2"})");
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_TRUE(value_of(engine, "A1").is_empty());
  EXPECT_TRUE(value_of(engine, "A2").is_empty());
  // A second undo takes back the script's saving, not a step of the run.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(outcome(run(engine, "automate.allScripts")), "[]");
}

TEST(Scripts, TheRunLooksAtNoMoreThanItsBudget) {
  Engine engine = engine_with_blank_book();
  Json steps = Json::array();
  // Skipped elements count: of ten real steps after the skipped ones, the five within the budget run.
  for (std::size_t i = 0; i < automate::SCRIPT_ELEMENT_BUDGET - 5; ++i) steps.push_back(Json{{"command", "automate.allScripts"}});
  for (int i = 0; i < 10; ++i) steps.push_back(Json{{"command", "selection.set"}, {"params", {{"range", "B2"}}}});
  Json save = Json::object();
  save["name"] = "long";
  save["commands"] = std::move(steps);
  ASSERT_TRUE(run_command(engine, "automate.newScript", std::move(save)).ok());
  EXPECT_EQ(outcome(run(engine, "automate.runScript", R"({"name": "long"})")), R"({"ran":5})");
}

TEST(Scripts, ARecordingReplaysToTheSameWorkbook) {
  Engine engine = engine_with_blank_book();
  // Asking for a stop while nothing records must not begin a recording, as the bare command would.
  EXPECT_EQ(outcome(run(engine, "automate.recordActions", R"({"stop": true})")), R"({"recording":false})");
  // A recording saved without a name is called after the log's length at its start, not at its
  // stop. If the log held no entries here, the name would be Script 0 although two entries have
  // been added by then.
  const std::size_t start = engine.action_log.size();
  EXPECT_EQ(outcome(run(engine, "automate.recordActions")), R"({"recording":true})");
  // The raw string needs the x delimiter because the formula's closing parenthesis is followed by
  // a quote, which would end a plain raw string.
  ASSERT_TRUE(run(engine, "cell.set", R"x({"cell": "A1", "input": "=SUM(2,3)"})x").ok());
  ASSERT_TRUE(run(engine, "data.fromTextCsv", R"({"text": "a,b\n1,2\n"})").ok());
  EXPECT_EQ(outcome(run(engine, "automate.recordActions")),
            R"({"recording":false,"saved":"Script )" + std::to_string(start) + R"(","steps":2})");
  // The import is one step, not the commands it ran.
  const Json scripts = read_named_json_store(model_of(engine).names, SCRIPTS_STORE);
  const Json& recorded = scripts["Script " + std::to_string(start)];
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[1]["command"], "data.fromTextCsv");

  // A separate engine with a blank book receives the recorded steps, so what it holds afterwards
  // comes from the replay and not from the recording.
  Engine replay = engine_with_blank_book();
  Json save = Json::object();
  save["name"] = "r";
  save["commands"] = recorded;
  ASSERT_TRUE(run_command(replay, "automate.newScript", std::move(save)).ok());
  ASSERT_EQ(outcome(run(replay, "automate.runScript", R"({"name": "r"})")), R"({"ran":2})");
  ASSERT_EQ(model_of(replay).sheets.size(), model_of(engine).sheets.size());
  EXPECT_EQ(number_of(replay, "A1"), 5);
  EXPECT_EQ(model_of(replay).sheets[1]->tables.size(), 1u);
  // The imported text has the row 1,2 under the header a,b, so B2 of the new sheet holds 2.
  EXPECT_EQ(number_of(replay, "B2", 1), 2);
  ASSERT_TRUE(run(replay, "edit.undo").ok());
  EXPECT_EQ(model_of(replay).sheets.size(), 1u);
  EXPECT_TRUE(value_of(replay, "A1").is_empty());
}

TEST(Scripts, ARecordedLargeImportReplaysWhole) {
  Engine engine = engine_with_blank_book();
  std::string text = "v\n";
  for (int i = 0; i < 2000; ++i) text += std::to_string(i) + "\n";
  // The text is 2 + 20 + 270 + 3600 + 5000 = 8892 bytes: the header line, then the numbers of one
  // to four digits, each with its line break.
  ASSERT_GT(text.size(), 4096u);  // longer than the log keeps of a text
  ASSERT_TRUE(run(engine, "automate.recordActions").ok());
  Json import = Json::object();
  import["text"] = text;
  ASSERT_TRUE(run_command(engine, "data.fromTextCsv", import).ok());
  // The log's own entry is cut as for any long text; the data beside it is whole and shared.
  const CommandRequest& entry = engine.action_log.back();
  EXPECT_LT(entry.params["text"].get<std::string>().size(), text.size());
  ASSERT_NE(entry.whole_params, nullptr);
  EXPECT_EQ((*entry.whole_params)["text"], text);
  const Engine copy = engine;
  // This compares pointers, not contents: copying an engine must share the large text, not
  // duplicate it. The entry is a reference into the log, so its last use comes before further
  // commands run.
  EXPECT_EQ(copy.action_log.back().whole_params, entry.whole_params);
  ASSERT_TRUE(run(engine, "automate.recordActions", R"({"name": "r"})").ok());
  ASSERT_EQ(outcome(run(engine, "automate.runScript", R"({"name": "r"})")), R"({"ran":1})");
  // Table1 is from the import done by hand and Table2 from the replay. Both cover a header and
  // 2000 rows, hence A1:A2001; a replay of the shortened log text would have brought in fewer
  // rows.
  EXPECT_EQ(outcome(run(engine, "data.queriesConnections")),
            R"([{"name":"Table1","range":"A1:A2001","rows":2000,"sheet":"Sheet2"},)"
            R"({"name":"Table2","range":"A1:A2001","rows":2000,"sheet":"Sheet3"}])");
}

TEST(Scripts, AVbaProjectListsAsKeptNeverRun) {
  Engine engine = engine_with_blank_book();
  // Twelve bytes are enough, since the listing reports the project's size and takes nothing from
  // its content.
  prepare(engine, [](model::Workbook& wb) { wb.vba_project = model::Bytes(12, 0); });
  EXPECT_EQ(outcome(run(engine, "automate.allScripts")),
            R"x([{"executed":false,"kind":"vba","name":"(VBA)","size":12,"steps":0}])x");
  // A store that does not parse is no scripts.
  prepare(engine, [](model::Workbook& wb) { wb.names.push_back(store_name("_sc_scripts", "\"{\"")); });
  EXPECT_EQ(outcome(run(engine, "automate.runScript", R"({"name": "x"})")),
            "invalid parameters for `automate.runScript`: no such script");
}

TEST(Scripts, ADeeplyNestedStoreReadsAsNoScripts) {
  Engine engine = engine_with_blank_book();
  // At this depth a reader that called itself once per bracket could use up the stack, so the test
  // also shows that such text is turned away without a crash.
  const std::size_t depth = 200'000;
  prepare(engine, [&](model::Workbook& wb) {
    wb.names.push_back(
        store_name("_sc_scripts", "\"{\"\"x\"\":[" + std::string(depth, '[') + std::string(depth, ']') + "]}\""));
  });
  // Saving over a store that reads as empty starts afresh: the list below has y and no trace of x.
  ASSERT_EQ(outcome(run(engine, "automate.newScript", R"({"name": "y"})")), R"({"name":"y"})");
  EXPECT_EQ(outcome(run(engine, "automate.allScripts")), R"([{"name":"y","steps":0}])");
  // Within the limit the value is read and written back whole.
  prepare(engine, [&](model::Workbook& wb) {
    // The object and the outer array of x take one level each, so limit - 2 further brackets bring
    // the total exactly to the limit. That outer array has one element, which is why x is listed
    // with one step.
    const std::size_t fits = STORED_JSON_DEPTH_LIMIT - 2;
    // Writing an empty object first drops the name left by the save above and puts a fresh one at
    // the back, ready to have its formula replaced.
    write_named_json_store(wb, SCRIPTS_STORE, Json::object());
    wb.names.mut().back().formula =
        "\"{\"\"x\"\":[" + std::string(fits, '[') + std::string(fits, ']') + "]}\"";
  });
  ASSERT_EQ(outcome(run(engine, "automate.newScript", R"({"name": "y"})")), R"({"name":"y"})");
  EXPECT_EQ(outcome(run(engine, "automate.allScripts")), R"([{"name":"x","steps":1},{"name":"y","steps":0}])");
}

TEST(CustomViews, SaveShowDeleteAndList) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "home.insertSheet").ok());
  ASSERT_TRUE(run(engine, "selection.set", R"({"range": "B2:D4,F1"})").ok());
  ASSERT_TRUE(run(engine, "view.zoom", R"({"percent": 120})").ok());
  ASSERT_TRUE(run(engine, "view.freezeTopRow").ok());
  // The freeze pair is rows then columns, so [1,0] is the frozen top row. The sheet is counted
  // from 0, so 1 is the inserted sheet.
  const std::string report = R"({"Report":{"freeze":[1,0],"selection":"B2:D4,F1","sheet":1,"zoom":120}})";
  struct Step {
    const char* params;
    const char* want;
  };
  // A save whose value is not a string is ignored. When a call has both save and show, the save is
  // done and the show is not tried; otherwise the unknown view Other would give the error seen in
  // the next row. Deleting an unknown view just returns the list.
  const std::vector<Step> steps = {
      {"{}", "{}"},
      {R"({"save": 5})", "{}"},
      {R"({"save": "Report"})", report.c_str()},
      {R"({"save": "Report", "show": "Other"})", report.c_str()},
      {R"({"show": "Nope"})", "invalid parameters for `view.customViews`: no such view"},
      {R"({"delete": "Nope"})", report.c_str()},
  };
  for (const Step& s : steps) EXPECT_EQ(outcome(run(engine, "view.customViews", s.params)), s.want) << s.params;
  EXPECT_TRUE(model_of(engine).sheets[1]->freeze.has_value());
  // Show on the first sheet, unfrozen and zoomed out.
  ASSERT_TRUE(run(engine, "sheet.activate", R"({"sheet": 0})").ok());
  ASSERT_TRUE(run(engine, "view.zoom", R"({"percent": 100})").ok());
  // Showing a view moves the selection and changes the active sheet, but must add no undo step,
  // which the same count after it checks.
  const std::size_t undo = engine.active_book()->undo.size();
  ASSERT_EQ(outcome(run(engine, "view.customViews", R"({"show": "Report"})")), report);
  EXPECT_EQ(model_of(engine).active_sheet, 1u);
  EXPECT_EQ(format_range_list(engine.active_book()->selection), "B2:D4,F1");
  EXPECT_EQ(model_of(engine).sheets[1]->zoom, 120);
  EXPECT_EQ(model_of(engine).sheets[1]->freeze, std::make_pair(1u, 0u));
  EXPECT_EQ(engine.active_book()->undo.size(), undo);
  // A view with a null freeze unfreezes; one without the key leaves the panes alone.
  prepare(engine, [](model::Workbook& wb) {
    write_named_json_store(wb, CUSTOM_VIEWS_STORE,
                           Json::parse(R"({"keep": {"sheet": 1}, "thaw": {"sheet": 1, "freeze": null}, "gone": {"sheet": 9}})"));
  });
  // The order matters: keep is shown while the top row is still frozen, so the check after it can
  // tell that a view without the key left the panes alone, and thaw then removes them.
  ASSERT_TRUE(run(engine, "view.customViews", R"({"show": "keep"})").ok());
  EXPECT_TRUE(model_of(engine).sheets[1]->freeze.has_value());
  ASSERT_TRUE(run(engine, "view.customViews", R"({"show": "thaw"})").ok());
  EXPECT_FALSE(model_of(engine).sheets[1]->freeze.has_value());
  // The view names sheet 9 while the workbook has two sheets, so showing it must fail instead of
  // picking some other sheet.
  EXPECT_FALSE(run(engine, "view.customViews", R"({"show": "gone"})").ok());
  // A store holding an array lists as it is; the next save replaces it with an object.
  prepare(engine, [](model::Workbook& wb) { write_named_json_store(wb, CUSTOM_VIEWS_STORE, Json::array({1})); });
  EXPECT_EQ(outcome(run(engine, "view.customViews")), "[1]");
  const CommandResult saved = run(engine, "view.customViews", R"({"save": "Only"})");
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved.value().size(), 1u);
  EXPECT_TRUE(saved.value().contains("Only"));
}

TEST(WatchWindow, EntriesAddRemoveAndReport) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(type_cells(engine, {{"B5", "7"}, {"C2", "=1/0"}, {"A1", "first"}}).ok());
  struct Step {
    const char* params;
    const char* want;
  };
  // Entries are kept and compared as typed, so sheet1!$B$5 and Sheet1!B5 are different entries for
  // the same cell, and adding an exact repeat changes nothing. With both keys in a call the add
  // comes first: Z9 is added and removed at once. An empty cell gives an empty text, whereas an
  // unknown sheet, a word or a range stays in the list with a null value.
  const std::vector<Step> steps = {
      {"{}", "[]"},
      {R"({"add": 5})", "[]"},
      {R"({"add": "Sheet1!B5"})", R"([{"cell":"Sheet1!B5","formula":null,"value":"7"}])"},
      {R"({"add": "Sheet1!B5"})", R"([{"cell":"Sheet1!B5","formula":null,"value":"7"}])"},
      {R"({"add": "sheet1!$B$5", "remove": "Sheet1!B5"})", R"([{"cell":"sheet1!$B$5","formula":null,"value":"7"}])"},
      {R"({"add": "C2", "remove": "sheet1!$B$5"})", R"([{"cell":"C2","formula":"=1/0","value":"#DIV/0!"}])"},
      {R"({"add": "Z9", "remove": "Z9"})", R"([{"cell":"C2","formula":"=1/0","value":"#DIV/0!"}])"},
      {R"({"add": "D9"})",
       R"([{"cell":"C2","formula":"=1/0","value":"#DIV/0!"},{"cell":"D9","formula":null,"value":""}])"},
      {R"({"remove": "D9", "add": "Gone!B5"})",
       R"([{"cell":"C2","formula":"=1/0","value":"#DIV/0!"},{"cell":"Gone!B5","formula":null,"value":null}])"},
      {R"({"remove": "Gone!B5", "add": "hello"})",
       R"([{"cell":"C2","formula":"=1/0","value":"#DIV/0!"},{"cell":"hello","formula":null,"value":null}])"},
      {R"({"remove": "hello", "add": "B5:C6"})",
       R"([{"cell":"C2","formula":"=1/0","value":"#DIV/0!"},{"cell":"B5:C6","formula":null,"value":null}])"},
  };
  for (const Step& s : steps) EXPECT_EQ(outcome(run(engine, "formulas.watchWindow", s.params)), s.want) << s.params;
  // The store holds just the entries' text in the order they were added; formulas and values are
  // looked up when the list is reported.
  EXPECT_EQ(read_named_json_store(model_of(engine).names, WATCH_STORE).dump(), R"(["C2","B5:C6"])");
  EXPECT_TRUE(engine.active_book()->dirty());
}

TEST(WatchWindow, TheListStaysOverUndoAndRedo) {
  Engine engine = engine_with_blank_book();
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "A1", "input": "1"})").ok());
  ASSERT_TRUE(run(engine, "formulas.watchWindow", R"({"add": "A1"})").ok());
  ASSERT_TRUE(run(engine, "cell.set", R"({"cell": "A1", "input": "2"})").ok());
  const std::size_t undo = engine.active_book()->undo.size();
  const std::size_t log = engine.action_log.size();
  ASSERT_TRUE(run(engine, "formulas.watchWindow", R"({"add": "B1"})").ok());
  // Adding to the watch list makes neither an undo step nor a log entry, so the undo below goes to
  // the typing of 2 in A1. That cell returns to 1 while B1, added after it, stays listed.
  EXPECT_EQ(engine.active_book()->undo.size(), undo);
  EXPECT_EQ(engine.action_log.size(), log);
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  EXPECT_EQ(outcome(run(engine, "formulas.watchWindow")),
            R"([{"cell":"A1","formula":null,"value":"1"},{"cell":"B1","formula":null,"value":""}])");
  ASSERT_TRUE(run(engine, "formulas.watchWindow", R"({"remove": "A1"})").ok());
  // This undo reaches back to before A1 was first typed, when there was no watch list at all. The
  // redo then moves forward again, and neither may bring A1 back into the list or drop B1.
  ASSERT_TRUE(run(engine, "edit.undo").ok());
  ASSERT_TRUE(run(engine, "edit.redo").ok());
  EXPECT_EQ(outcome(run(engine, "formulas.watchWindow")), R"([{"cell":"B1","formula":null,"value":""}])");
}

}  // namespace quorvel::engine::extra_stores_test
