// Format Cells in the headless harness: its pages read the active cell's style, edits write the
// working style, and OK sends only what the user changed, which openpyxl reads back from the saved
// file on a selection of differently formatted cells.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/number_formats.hpp"
#include "ui/dialogs/dialog_state.hpp"
#include "ui/tests/support/dialog_window.hpp"

namespace quorvel::ui::format_cells_test {
namespace {

namespace fs = std::filesystem;
using platform::Key;
using test_support::DialogWindow;

void run(DialogWindow& w, const std::string& id, Json params) {
  const auto r = run_ui_command(*w.app, id, std::move(params));
  ASSERT_TRUE(r) << id << ": " << r.error();
}
std::size_t sent_count(DialogWindow& w, std::string_view id) {
  std::size_t n = 0;
  for (const auto& [c, p] : w.sent()) n += c == id;
  return n;
}
Json style(DialogWindow& w) { return w.app->dialog->values.get("style"); }
// The category of that name (the page tab "Number" comes first in the record).
const platform::AccessNode* category(DialogWindow& w, std::string_view label) {
  const platform::AccessNode* last = nullptr;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "selectable" && n.label == label) last = &n;
  return last;
}

// The Border page's preview: a 248 x 104 box whose cell stands 30 in and 20 down; a side without a
// line shows as grey dots of radius 0.5 every 4 points, a side with one as its line.
TEST(FormatCells, BorderPreviewShowsDotsForEmptySidesAndLinesForSet) {
  DialogWindow w;
  w.open("formatCells", Json{{"tab", "Border"}});
  struct Preview {
    std::optional<platform::Rect> box;
    std::size_t dots = 0, lines = 0;
    bool dots_as_drawn = true;
  };
  auto preview = [](const platform::HarnessFrame& f) {
    Preview out;
    for (const platform::Shape& s : f.shapes.shapes())
      if (s.kind == platform::ShapeKind::Rect && std::abs(s.rect.width() - 248) < 0.01f && std::abs(s.rect.height() - 104) < 0.01f)
        out.box = s.rect;
    if (!out.box) return out;
    const platform::Rect cell{{out.box->min.x + 30, out.box->min.y + 20}, {out.box->max.x - 30, out.box->max.y - 20}};
    for (const platform::Shape& s : f.shapes.shapes()) {
      if (s.kind == platform::ShapeKind::Circle && out.box->contains(s.a)) {
        ++out.dots;
        const bool on_side = std::abs(s.a.x - cell.min.x) < 0.01f || std::abs(s.a.x - cell.max.x) < 0.01f ||
                             std::abs(s.a.y - cell.min.y) < 0.01f || std::abs(s.a.y - cell.max.y) < 0.01f;
        out.dots_as_drawn &= on_side && s.radius == 0.5f && s.fill == platform::Color::rgb(190, 190, 190);
      }
      if (s.kind == platform::ShapeKind::Line && out.box->contains(s.a) && out.box->contains(s.b)) ++out.lines;
    }
    return out;
  };
  const Preview empty = preview(w.frame());
  ASSERT_TRUE(empty.box);
  // 188 x 64 points of cell: 48 dots on each long side (0, 4, ..., 188), 17 on each short one.
  EXPECT_EQ(empty.dots, 2u * 48 + 2u * 17);
  EXPECT_TRUE(empty.dots_as_drawn);
  EXPECT_EQ(empty.lines, 0u);
  ASSERT_TRUE(w.click("button", "Outline"));
  const Preview outlined = preview(w.frame());
  EXPECT_EQ(outlined.dots, 0u);
  EXPECT_EQ(outlined.lines, 4u);
}

TEST(FormatCells, OpensOnTheNamedPageWithTheActiveCellsStyle) {
  struct Case {
    Json args;
    std::string tab;
  };
  for (const Case& c : std::vector<Case>{{Json{{"tab", "Font"}}, "Font"}, {Json{{"tab", 3}}, "Number"}, {Json::object(), "Number"},
                                         {Json{{"tab", "Colors"}}, "Colors"}}) {
    DialogWindow w;
    w.open("formatCells", c.args);
    ASSERT_EQ(w.name(), "formatCells");
    EXPECT_EQ(w.app->dialog->tab, c.tab);
    EXPECT_EQ(style(w)["num_fmt"], "General");
    EXPECT_EQ(style(w)["font"]["name"], "Calibri");
  }
  // A tab that names no page: the tabs, none selected, and the OK and Cancel row.
  DialogWindow w;
  w.open("formatCells", Json{{"tab", "Colors"}});
  for (const char* page : {"Number", "Alignment", "Font", "Border", "Fill", "Protection"}) {
    const platform::AccessNode* tab = w.node("selectable", page);
    ASSERT_NE(tab, nullptr) << page;
    EXPECT_FALSE(tab->selected) << page;
  }
  EXPECT_EQ(w.node("label", "Category:"), nullptr);
  EXPECT_NE(w.node("button", "   OK   "), nullptr);
}

TEST(FormatCells, NumberPageCategoriesCodesAndSample) {
  DialogWindow w;
  run(w, "cell.set", Json{{"cell", "A1"}, {"input", "1234.5"}});
  run(w, "home.numberFormat", Json{{"code", "0.00"}});
  w.open("formatCells");
  EXPECT_EQ(style(w)["num_fmt"], "0.00");
  EXPECT_TRUE(category(w, "Number")->selected);
  EXPECT_NE(w.node("label", "1234.50"), nullptr);
  // Typing a code leaves every category unselected; the sample follows at once.
  ASSERT_TRUE(w.tab_to("text_field", "0.00"));
  w.key(Key::End);
  w.type("0");
  w.frame();
  EXPECT_EQ(style(w)["num_fmt"], "0.000");
  EXPECT_FALSE(category(w, "Number")->selected);
  EXPECT_NE(w.node("label", "1234.500"), nullptr);
  // A category sets its code; a custom button its own.
  ASSERT_TRUE(w.click("selectable", "Accounting"));
  EXPECT_EQ(style(w)["num_fmt"], engine::ACCOUNTING_CODE);
  EXPECT_TRUE(category(w, "Accounting")->selected);
  ASSERT_TRUE(w.click("button", "0%"));
  EXPECT_EQ(style(w)["num_fmt"], "0%");
  for (const char* code : {"0", "0.00", "#,##0", "#,##0.00", "#,##0;[Red]-#,##0", "0%", "0.00%", "0.00E+00", "# ?/?", "m/d/yyyy",
                           "d-mmm-yy", "mmmm d, yyyy", "h:mm AM/PM", "h:mm:ss", "[h]:mm:ss", "@"})
    EXPECT_NE(w.node("button", code), nullptr) << code;
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(w.last_params("home.formatCells"), (Json{{"style", {{"num_fmt", "0%"}}}}));
}

// Whether the keyboard is on a control of that kind (a label may share its id).
bool focus_is(DialogWindow& w, std::string_view kind) {
  const std::optional<platform::Id> f = w.h->ctx().focused();
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (f && n.id == *f && n.kind == kind) return true;
  return false;
}

// The category list is one stop of Tab: from the category shown, Tab reaches the Type field, where
// a typed code lands; Shift+Tab from the field comes back to the category shown.
TEST(FormatCells, TabLeavesTheCategoryListForTheTypeField) {
  for (const char* code : {"General", "0.00", "@"}) {
    SCOPED_TRACE(code);
    DialogWindow w;
    run(w, "cell.set", Json{{"cell", "A1"}, {"input", "1234.5"}});
    run(w, "home.numberFormat", Json{{"code", code}});
    w.open("formatCells");
    w.frame();
    EXPECT_TRUE(focus_is(w, "selectable"));
    w.tab();
    EXPECT_TRUE(focus_is(w, "text_field"));
    w.type("0.0");
    w.frame();
    EXPECT_EQ(style(w)["num_fmt"], "0.0");
    w.tab(1, true);
    EXPECT_TRUE(focus_is(w, "selectable"));
  }
}

TEST(FormatCells, NoEditNoCommandAndShowingAPageRewritesNothing) {
  DialogWindow w;
  run(w, "home.orientation", Json{{"angle", "vertical"}});
  w.open("formatCells", Json{{"tab", "Alignment"}});
  const Json before = style(w);
  // The stacked text shows as 0 and stays stacked.
  EXPECT_NE(w.node("slider", "Orientation (degrees)"), nullptr);
  w.frame();
  EXPECT_EQ(style(w), before);
  w.key(Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(sent_count(w, "home.formatCells"), 0u);
  // Cancel sends nothing either.
  w.open("formatCells", Json{{"tab", "Protection"}});
  ASSERT_TRUE(w.tab_to("checkbox", "Locked"));
  w.key(Key::Space);
  EXPECT_EQ(style(w)["protection"]["locked"], false);
  ASSERT_TRUE(w.tab_to("button", " Cancel "));
  w.key(Key::Space);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_EQ(sent_count(w, "home.formatCells"), 0u);
}

TEST(FormatCells, BorderPresetsAndFillNoColor) {
  DialogWindow w;
  run(w, "home.fillColor", Json{{"color", "#FFFF00"}});
  w.open("formatCells", Json{{"tab", "Border"}});
  ASSERT_TRUE(w.click("selectable", "Border"));
  // The diagonal first, then Outline leaves it; None takes all six.
  std::optional<platform::Vec2> diag;
  std::size_t thin = 0;
  for (const platform::AccessNode& n : w.h->ctx().accessibility())
    if (n.kind == "selectable" && n.label == "thin" && ++thin == 5) diag = n.rect.center();
  ASSERT_TRUE(diag);
  const platform::Vec2 at = *diag;
  w.frame({platform::InputEvent::moved(at)});
  w.frame({platform::InputEvent::button_event(at, platform::PointerButton::Primary, true),
           platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
  EXPECT_EQ(style(w)["borders"]["diag_down"]["style"], "Thin");
  ASSERT_TRUE(w.click("button", "Outline"));
  for (const char* side : {"left", "right", "top", "bottom"}) {
    EXPECT_EQ(style(w)["borders"][side]["style"], "Thin") << side;
    EXPECT_EQ(style(w)["borders"][side]["color"], "Auto") << side;
  }
  EXPECT_EQ(style(w)["borders"]["diag_down"]["style"], "Thin");
  ASSERT_TRUE(w.click("button", "None"));
  for (const char* side : {"left", "right", "top", "bottom", "diag_down", "diag_up"}) EXPECT_EQ(style(w)["borders"][side]["style"], "None");
  // Fill: "No Color" is pattern None.
  EXPECT_EQ(style(w)["fill"]["pattern"], "Solid");
  ASSERT_TRUE(w.click("selectable", "Fill"));
  ASSERT_TRUE(w.click("button", "No Color"));
  EXPECT_EQ(style(w)["fill"]["pattern"], "None");
  EXPECT_EQ(style(w)["fill"]["fg"], "Auto");
  w.key(Key::Enter);
  EXPECT_EQ(w.last_params("home.formatCells")["style"]["fill"], (Json{{"fg", "Auto"}, {"pattern", "None"}}));
}

// What openpyxl reads from a saved file: one line per cell, "bold italic size".
std::string read_with_openpyxl(const fs::path& file) {
  const std::string command = "/usr/bin/python3 -c \"import openpyxl, sys\nws = openpyxl.load_workbook(sys.argv[1])['Sheet1']\n"
                              "for a in ('A1', 'B1', 'C1'):\n  f = ws[a].font\n  print(a, bool(f.b), bool(f.i), f.sz)\" '" +
                              file.string() + "' 2>&1";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

TEST(FormatCells, AMixedSelectionChangesOnlyTheEditedMember) {
  if (!fs::exists("/usr/bin/python3") || std::system("/usr/bin/python3 -c 'import openpyxl' 2>/dev/null") != 0)
    GTEST_SKIP() << "openpyxl is not installed";
  const fs::path dir = fs::temp_directory_path() / ("quorvel-format-cells-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  DialogWindow w;
  for (const char* cell : {"A1", "B1", "C1"}) run(w, "cell.set", Json{{"cell", cell}, {"input", "x"}});
  run(w, "selection.set", Json{{"cell", "A1"}});
  run(w, "home.bold", Json::object());
  run(w, "selection.set", Json{{"cell", "B1"}});
  run(w, "home.italic", Json::object());
  run(w, "selection.set", Json{{"range", "A1:B1"}, {"active", "A1"}});
  // Font › Size by the keyboard: Tab to the slider, three steps right, Enter.
  w.open("formatCells", Json{{"tab", "Font"}});
  ASSERT_TRUE(w.tab_to("slider", "Size"));
  for (int i = 0; i < 3; ++i) w.key(Key::ArrowRight);
  w.key(Key::Enter);
  ASSERT_FALSE(w.app->dialog) << w.message();
  EXPECT_EQ(w.last_params("home.formatCells"), (Json{{"style", {{"font", {{"size", 14.0}}}}}}));
  const Json journal = w.journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back()["command"], "home.formatCells");
  const fs::path file = dir / "mixed.xlsx";
  run(w, "file.save", Json{{"path", file.string()}});
  EXPECT_EQ(read_with_openpyxl(file), "A1 True False 14.0\nB1 False True 14.0\nC1 False False 11.0\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvel::ui::format_cells_test
