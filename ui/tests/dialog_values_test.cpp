// A dialog's values: one typed slot a key, in byte order of the keys; a form's field holds only its
// kind, whichever road the value comes by (a control, a script's request, a build).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ui/control.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::dialog_values_test {
namespace {

using test_support::DialogWindow;
using Kind = DialogValues::Kind;

// Kinds follow the JSON type given, not the number's size or look. No field is declared here, so
// `set` must take each case.
TEST(DialogValues, EachValueKeepsItsKindAndTheJsonItCameAs) {
  struct Case {
    Json given;
    Kind kind;
    std::string dumped;
  };
  // The expected dumps separate 3 from 3.0: both are whole, but the second stays a Number and
  // keeps its decimal point. An unsigned 7 shares the Integer kind with -2, and the object comes
  // back with its own keys sorted, `a` before `b`.
  const Case cases[] = {
      {nullptr, Kind::Unset, "null"},
      {true, Kind::Flag, "true"},
      {3, Kind::Integer, "3"},
      {std::uint64_t(7), Kind::Integer, "7"},
      {-2, Kind::Integer, "-2"},
      {3.0, Kind::Number, "3.0"},
      {0.25, Kind::Number, "0.25"},
      {"", Kind::Text, "\"\""},
      {"x y", Kind::Text, "\"x y\""},
      {Json::array({1, "a"}), Kind::Compound, "[1,\"a\"]"},
      {Json{{"b", 1}, {"a", {true}}}, Kind::Compound, "{\"a\":[true],\"b\":1}"},
  };
  for (const Case& c : cases) {
    DialogValues v;
    ASSERT_TRUE(v.set("k", c.given)) << c.given.dump();
    EXPECT_EQ(v.kind("k"), c.kind) << c.given.dump();
    EXPECT_EQ(v.get("k").dump(), c.dumped);
    // The whole-object form must agree with the single read, even for null: the key is written out
    // as `{"k":null}`, not dropped.
    EXPECT_EQ(v.to_json().dump(), "{\"k\":" + c.dumped + "}");
  }
  // The typed reads answer only for their own kind.
  DialogValues v = DialogValues::from_json(Json{{"t", "7"}, {"n", 2.5}, {"i", 4}, {"f", false}, {"u", nullptr}});
  EXPECT_EQ(v.text("t"), "7");
  // The slot exists but holds the number 2.5, so the text read returns the caller's fallback
  // instead of converting.
  EXPECT_EQ(v.text("n", "none"), "none");
  EXPECT_EQ(v.number("n"), 2.5);
  // Reading widens one way only: integer 4 answers as 4.0, while 2.5 gives no integer and the text
  // "7" is not parsed into a number.
  EXPECT_EQ(v.number("i"), 4.0);
  EXPECT_EQ(v.integer("i"), 4);
  EXPECT_EQ(v.integer("n"), std::nullopt);
  EXPECT_EQ(v.number("t"), std::nullopt);
  EXPECT_EQ(v.flag("f"), false);
  EXPECT_EQ(v.flag("t"), std::nullopt);
  // A null value and an absent key both report Unset; only `contains` tells them apart.
  EXPECT_TRUE(v.contains("u"));
  EXPECT_FALSE(v.contains("absent"));
  EXPECT_EQ(v.kind("absent"), Kind::Unset);
  // Unlike `text`, this read turns a number into text, and an unset value into an empty string.
  EXPECT_EQ(v.shown_text("n"), "2.5");
  EXPECT_EQ(v.shown_text("u"), "");
  EXPECT_EQ(v.compound("t"), nullptr);
}

TEST(DialogValues, KeysComeInByteOrderAndAFormStoresWholeNumbersAsIntegers) {
  DialogValues v;
  for (const char* key : {"z", "a", "M", "b", "_"}) (void)v.set_text(key, key);
  // Upper case sorts first in byte order: M is 0x4D, the underscore 0x5F and a 0x61, whatever
  // order the keys were set in.
  EXPECT_EQ(v.to_json().dump(), R"({"M":"M","_":"_","a":"a","b":"b","z":"z"})");
  EXPECT_EQ(v.keys(), (std::vector<std::string_view>{"M", "_", "a", "b", "z"}));
  struct Case {
    double n;
    std::string dumped;
  };
  // 31 loses its fraction part and dumps as an integer. 1e300 is whole too but far beyond 64 bits,
  // so it must stay floating. JSON has no infinity or NaN, and both dump as null.
  const Case cases[] = {{31, "31"}, {-4, "-4"}, {0.5, "0.5"}, {1e300, "1e+300"}, {INFINITY, "null"}, {NAN, "null"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(v.store_number("n", c.n));
    EXPECT_EQ(v.get("n").dump(), c.dumped) << c.n;
  }
  v.erase("a");
  v.erase("absent");
  EXPECT_FALSE(v.contains("a"));
  // Five letter keys plus `n` make six; erasing `a` leaves five, and erasing an absent key changes
  // nothing.
  EXPECT_EQ(v.size(), 5u);
}

TEST(DialogValues, AFieldHoldsOnlyItsKind) {
  DialogValues v;
  v.declare("name", DialogValues::FieldKind::Text);
  v.declare("height", DialogValues::FieldKind::Number);
  v.declare("copy", DialogValues::FieldKind::Flag);
  struct Case {
    const char* key;
    Json given;
    bool taken;
  };
  // The cases share one object and run in order, so a refusal is tested against what earlier cases
  // left. Null is taken by all three declared kinds, and the undeclared `other` may change kind
  // freely.
  const Case cases[] = {
      {"name", "Sheet2", true},  {"name", 12, false},     {"name", true, false},     {"name", Json::array(), false},
      {"height", 12, true},      {"height", 12.5, true},  {"height", "12", false},   {"height", false, false},
      {"copy", true, true},      {"copy", 1, false},      {"copy", "true", false},   {"copy", Json::object(), false},
      {"name", nullptr, true},   {"height", nullptr, true}, {"copy", nullptr, true},
      {"other", "free", true},   {"other", 5, true},      {"other", Json::array({1}), true},
  };
  for (const Case& c : cases) {
    const Json before = v.get(c.key);
    EXPECT_EQ(v.set(c.key, c.given), c.taken) << c.key << " " << c.given.dump();
    // A refused write must leave the old value alone: after 12.5 is stored in `height`, the text
    // "12" is turned down and 12.5 remains.
    EXPECT_EQ(v.get(c.key), c.taken ? c.given : before) << c.key << " " << c.given.dump();
  }
  // The typed writes are held to the same kinds.
  EXPECT_FALSE(v.set_number("name", 1));
  EXPECT_FALSE(v.set_flag("name", true));
  EXPECT_FALSE(v.set_text("height", "1"));
  EXPECT_FALSE(v.set_integer("copy", 1));
  EXPECT_FALSE(v.set_compound("height", Json::array({1})));
  // A Number field takes both integers and fractions.
  EXPECT_TRUE(v.set_integer("height", 20));
  EXPECT_TRUE(v.set_number("height", 20.5));
}

TEST(DialogValues, ACopyOwnsItsListsAndADroppedPasswordIsWiped) {
  DialogValues v;
  (void)v.set_compound("levels", Json::array({Json{{"column", "A"}}}));
  (void)v.set_text("password", "s3cret");
  (void)v.set_compound("nested", Json{{"sheetPassword", "pw"}, {"keep", "x"}});
  DialogValues copy = v;
  copy.compound("levels")->push_back(Json{{"column", "B"}});
  EXPECT_EQ(v.compound("levels")->size(), 1u);
  EXPECT_EQ(copy.compound("levels")->size(), 2u);
  // A text read stays put while other keys come and go.
  const std::string_view held = v.text("password");
  // A short text may live inside its string object, so moving slots as keys are added or removed
  // would leave `held` dangling.
  for (const char* key : {"a", "b", "c", "d", "e", "f", "g", "h"}) (void)v.set_text(key, std::string(40, 'x'));
  v.erase("levels");
  EXPECT_EQ(held, "s3cret");
  v.wipe_texts([](std::string_view key) { return key == "password"; });
  // An empty result rather than "gone" shows the slot survives the wipe as text.
  EXPECT_EQ(v.text("password", "gone"), "");
  EXPECT_EQ((*v.compound("nested"))["keep"], "x");
  // The predicate names only `password`, yet the nested `sheetPassword` must change too, while
  // `keep` beside it stays.
  EXPECT_NE((*v.compound("nested"))["sheetPassword"], "pw");
  EXPECT_EQ(copy.text("password"), "s3cret");
}

TEST(DialogValues, AFormsFieldsRefuseAValueOfAnotherKindByEveryRoad) {
  DialogWindow w;
  auto request = [&](std::string_view method, Json params) {
    const ControlResult r = run_control_request(*w.app, w.h->ctx(), method, params);
    // `std::get` throws if the result holds another alternative, so a non-JSON reply fails the
    // test.
    return std::get<Json>(r);
  };
  // Move or Copy: a number for the position, a check box for the copy.
  w.open("moveSheet", Json{{"sheet", 0}});
  ASSERT_EQ(w.name(), "moveSheet");
  const Json before = w.values();
  struct Case {
    const char* field;
    Json value;
    std::string error;  // empty: taken
  };
  // Refused values come before the accepted one for the same field, because refusals are compared
  // with the single `before` snapshot.
  const Case cases[] = {
      {"to", "3", "`to` takes a number"},
      {"to", true, "`to` takes a number"},
      {"copy", "yes", "`copy` takes true or false"},
      {"copy", 1, "`copy` takes true or false"},
      {"to", 1, ""},
      {"copy", true, ""},
  };
  for (const Case& c : cases) {
    const Json reply = request("ui.dialog.set", Json{{"field", c.field}, {"value", c.value}});
    EXPECT_EQ(reply["ok"], c.error.empty()) << reply.dump();
    if (!c.error.empty()) {
      EXPECT_NE(reply.dump().find(c.error), std::string::npos) << reply.dump();
      EXPECT_EQ(w.values()[c.field], before[c.field]) << c.field;
    } else {
      EXPECT_EQ(w.values()[c.field], c.value) << c.field;
    }
  }
  // A text field: Rename Sheet's name.
  w.key(platform::Key::Escape);
  w.open("renameSheet");
  const Json refused = request("ui.dialog.set", Json{{"field", "name"}, {"value", 12}});
  EXPECT_FALSE(refused["ok"].get<bool>()) << refused.dump();
  EXPECT_NE(refused.dump().find("`name` takes text"), std::string::npos) << refused.dump();
  EXPECT_EQ(w.values()["name"], "Sheet1");
  // A dialog that draws its own body declares its keys the same way.
  struct Drawn {
    const char* dialog;
    const char* field;
    Json value;
    std::string error;
  };
  // Kinds belong to the dialog, not the key name: `to` is text in Goal Seek but a number in Move
  // or Copy.
  const Drawn drawn[] = {
      {"sort", "levels", "A", "`levels` takes a list or an object"},
      {"sort", "header", 1, "`header` takes true or false"},
      {"find", "matchCase", "yes", "`matchCase` takes true or false"},
      {"find", "what", Json::array({"x"}), "`what` takes text"},
      {"goalSeek", "to", 5, "`to` takes text"},
      {"solver", "constraints", "A1 <= 1", "`constraints` takes a list or an object"},
  };
  for (const Drawn& d : drawn) {
    w.key(platform::Key::Escape);
    w.open(d.dialog);
    ASSERT_EQ(w.name(), d.dialog);
    const Json held = w.values();
    const Json reply = request("ui.dialog.set", Json{{"field", d.field}, {"value", d.value}});
    EXPECT_FALSE(reply["ok"].get<bool>()) << d.dialog << " " << reply.dump();
    EXPECT_NE(reply.dump().find(d.error), std::string::npos) << reply.dump();
    // Comparing all values also catches a refused request that disturbs another field.
    EXPECT_EQ(w.values(), held) << d.dialog;
  }
  // A build given arguments of the wrong kind for a field keeps none of them.
  DialogState built = new_form_dialog_state("t", "T", std::nullopt, {FormField::number("n", "N:"), FormField::check("c", "C:")},
                                            Json{{"n", "x"}, {"c", 1}, {"free", "kept"}});
  // The mismatched `n` and `c` leave no key behind, not even null; `free` matches no field, so its
  // value passes through.
  EXPECT_EQ(built.values.to_json(), (Json{{"free", "kept"}}));
}

}  // namespace
}  // namespace quorvel::ui::dialog_values_test
