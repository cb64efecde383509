// The one rule by which a control runs its target (a ribbon button, a menu row, a key tip, a header
// menu row): a dialog by name, a command's control step (the clipboard's Cut, Copy and Paste, the
// borders choice), else the command road with the arguments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "model/pivot.hpp"
#include "chart/chart_data.hpp"
#include "model/table.hpp"
#include "ui/view_state.hpp"
#include "core/cell_ref.hpp"
#include "engine/engine_records.hpp"
#include "model/cell_store.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/sheet_access.hpp"
#include "model/slicer.hpp"
#include "model/workbook.hpp"
#include "ui/tests/support/dialog_window.hpp"
#include "ui/ui_app.hpp"

namespace quorvel::ui::run_target_test {
namespace {

using test_support::DialogWindow;

// A host whose clipboard reads `clip` and cannot write HTML (a copy's text goes through the
// toolkit's clipboard output).
HostServices host_reading(std::shared_ptr<std::optional<std::string>> clip) {
  HostServices host;
  host.read_clipboard_text = [clip] { return *clip; };
  return host;
}

const engine::CommandRequest* last(const DialogWindow& w) {
  return w.app->engine.action_log.empty() ? nullptr : &w.app->engine.action_log.back();
}
std::string last_command(const DialogWindow& w) { return last(w) ? last(w)->command : std::string(); }

TEST(RunTarget, EachKindOfTargetGoesWhereItsRowSays) {
  struct Case {
    std::string target;
    Json args;
    std::string dialog;   // the dialog open afterwards
    std::string command;  // the last command the engine logged
    std::string toast;
  };
  const std::vector<Case> cases = {
      // A dialog by name, with the arguments as its opening ones.
      {"dialog:goTo", Json{{"reference", "B2"}}, "goTo", "", ""},
      {"dialog:renameSheet", Json::object(), "renameSheet", "", ""},
      // A name no dialog has opens nothing (and says nothing).
      {"dialog:noSuchDialog", Json::object(), "", "", ""},
      // A command goes through the road with the arguments.
      {"home.bold", Json::object(), "", "home.bold", ""},
      {"cell.set", Json{{"cell", "C3"}, {"input", "7"}}, "", "cell.set", ""},
      // A command the road opens a form for (no cells given): the form, not the engine.
      {"data.dataTable", Json::object(), "dataTable", "", ""},
      // Paste reads the system clipboard: outside text is pasted as text.
      {"edit.paste", Json{{"ignored", true}}, "", "edit.paste", ""},
      // An id the build does not have is named by its label in a toast.
      {"dialog", Json::object(), "", "", "Dialog isn't available yet"},
  };
  for (const Case& c : cases) {
    DialogWindow w(host_reading(std::make_shared<std::optional<std::string>>("x\r\ny")));
    const std::size_t logged = w.app->engine.action_log.size();
    run_target(*w.app, c.target, c.args);
    EXPECT_EQ(w.app->dialog ? w.app->dialog->name : "", c.dialog) << c.target;
    EXPECT_EQ(w.app->engine.action_log.size() > logged ? last_command(w) : "", c.command) << c.target;
    EXPECT_EQ(w.app->toast ? w.app->toast->text : "", c.toast) << c.target;
    EXPECT_FALSE(w.app->message_box) << c.target << ": " << w.app->message_box->text;
    if (!c.dialog.empty()) EXPECT_EQ(opening_args(*w.app->dialog), c.args) << c.target;
    if (c.target == "edit.paste") {
      EXPECT_EQ(last(w)->params.value("text", ""), "x\ny");
      EXPECT_FALSE(last(w)->params.contains("ignored"));
    }
  }
}

// A new shape, text box, icon or slicer is the selected object, as a new chart is, and the keys
// typed next reach no cell.
TEST(RunTarget, ANewObjectIsSelectedAndTakesTheTyping) {
  // A 1 x 1 PNG for the picture.
  static constexpr unsigned char PIXEL[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
      0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D,
      0xB4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  const std::filesystem::path picture =
      std::filesystem::temp_directory_path() / ("run_target_pixel_" + std::to_string(::getpid()) + ".png");
  std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(PIXEL), sizeof PIXEL);
  struct Case {
    const char* target;
    Json args;
    const char* kind;
  } cases[] = {
      {"insert.shape", Json{{"kind", "ellipse"}}, "shape"},
      {"insert.textBox", Json::object(), "shape"},
      {"insert.icons", Json{{"name", "chart"}}, "shape"},
      {"insert.slicer", Json{{"column", "Region"}, {"at", "D2"}}, "slicer"},
      {"insert.chart", Json{{"range", "A1:B3"}, {"type", "column"}}, "chart"},
      {"insert.picture", Json{{"path", picture.string()}}, "image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    DialogWindow w;
    for (const auto& [cell, input] : {std::pair{"A1", "Region"}, {"B1", "Sales"}, {"A2", "East"}, {"B2", "4"},
                                      {"A3", "West"}, {"B3", "5"}})
      run_target(*w.app, "cell.set", Json{{"cell", cell}, {"input", input}});
    run_target(*w.app, "insert.table", Json{{"range", "A1:B3"}});
    run_target(*w.app, "selection.set", Json{{"cell", "A2"}});
    w.app->selected_object.reset();
    run_target(*w.app, c.target, c.args);
    ASSERT_FALSE(w.app->message_box) << w.app->message_box->text;
    const model::Sheet& sheet = *w.app->engine.active_book()->model->sheets[0];
    const std::string_view kind = c.kind;
    const std::uint32_t id = kind == "shape"    ? sheet.shapes.back().id
                             : kind == "slicer" ? sheet.slicers.back().id
                             : kind == "image"  ? sheet.images.back().id
                                                : sheet.charts.back().id;
    EXPECT_EQ(w.app->selected_object, (UiApp::SelectedObject{c.kind, id}));
    w.frame();
    w.type("z");
    w.frame();
    EXPECT_FALSE(w.app->cell_editor);
    const model::Cell* a2 = model::get_cell(w.app->engine.active_book()->model->sheets[0]->cells, 1, 0);
    ASSERT_NE(a2, nullptr);
    EXPECT_EQ(model::cell_input_text(*a2), "East");
  }
  std::filesystem::remove(picture);
}

// Insert Slicer puts the slicer beside the table's first row and selects it; with the sheet
// scrolled past that place (down, right or both) the view goes to it, and the request stays as the
// control sent it.
TEST(RunTarget, AnInsertedSlicerIsBroughtIntoView) {
  struct Case {
    float x, y;          // the sheet's scroll offset
    float want_x, want_y;  // after the insert
  } cases[] = {{0, 0, 0, 0}, {0, 2000, 0, 0}, {3000, 0, 176, 0}, {3000, 2000, 176, 0}, {100, 0, 100, 0}};
  for (const char* target : {"table.insertSlicer", "insert.slicer"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(target) + " " + std::to_string(c.x) + " " + std::to_string(c.y));
      DialogWindow w;
      for (const auto& [cell, input] : {std::pair{"A1", "Region"}, {"B1", "Sales"}, {"A2", "East"}, {"A3", "West"}})
        run_target(*w.app, "cell.set", Json{{"cell", cell}, {"input", input}});
      run_target(*w.app, "insert.table", Json{{"range", "A1:B3"}});
      run_target(*w.app, "selection.set", Json{{"cell", "A2"}});
      *sheet_scroll_offset_mut(*w.app) = ScrollOffset{c.x, c.y};
      w.app->cells_rect = platform::Rect{{0, 0}, {1000, 600}};
      const std::string table = w.app->engine.active_book()->model->sheets[0]->tables.at(0).name;
      const Json asked = std::string_view(target) == "insert.slicer" ? Json::object() : Json{{"table", table}};
      w.app->sent_commands.clear();
      run_target(*w.app, target, asked);
      ASSERT_FALSE(w.app->message_box) << w.app->message_box->text;
      const model::Sheet& sheet = *w.app->engine.active_book()->model->sheets[0];
      ASSERT_EQ(sheet.slicers.size(), 1u);
      EXPECT_EQ(core::cell_ref_to_a1(sheet.slicers[0].anchor.cell), "D1");
      EXPECT_EQ(w.app->selected_object, (UiApp::SelectedObject{"slicer", sheet.slicers[0].id}));
      EXPECT_EQ(sheet_scroll_offset(*w.app), (ScrollOffset{c.want_x, c.want_y}));
      ASSERT_FALSE(w.app->sent_commands.empty());
      EXPECT_EQ(w.app->sent_commands.front().second, asked);
    }
  }
}

// A chart type picked while the active cell is in a PivotTable's report makes the report's
// PivotChart, selected: its series are the report's columns and its categories the row items, not
// the report's labels; outside the report the selection is charted as ever.
TEST(RunTarget, AChartOfAPivotReportIsItsPivotChart) {
  DialogWindow w;
  for (const auto& [cell, input] : {std::pair{"A1", "Region"}, {"B1", "Product"}, {"C1", "Sales"}, {"A2", "East"},
                                    {"B2", "Pen"}, {"C2", "10"}, {"A3", "West"}, {"B3", "Ink"}, {"C3", "20"}})
    run_target(*w.app, "cell.set", Json{{"cell", cell}, {"input", input}});
  run_target(*w.app, "insert.pivotTable", Json{{"source", "A1:C3"}, {"destination", "Sheet1!E3"}, {"name", "Sales"},
                                               {"rows", Json::array({"Region"})}, {"columns", Json::array({"Product"})},
                                               {"values", Json::array({"Sales"})}});
  ASSERT_FALSE(w.app->message_box) << w.app->message_box->text;
  run_target(*w.app, "selection.set", Json{{"cell", "F5"}});
  run_target(*w.app, "insert.chart", Json{{"type", "column"}, {"subtype", "clustered"}});
  ASSERT_FALSE(w.app->message_box) << w.app->message_box->text;
  const model::Workbook& wb = *w.app->engine.active_book()->model;
  ASSERT_EQ(wb.sheets[0]->charts.size(), 1u);
  const model::Chart& chart = wb.sheets[0]->charts[0];
  EXPECT_TRUE(chart.pivot);
  EXPECT_EQ(chart.kind, model::ChartKind::ColumnClustered);
  EXPECT_EQ(w.app->selected_object, (UiApp::SelectedObject{"chart", chart.id}));
  const chart::ChartData data = chart::resolve_chart_data(wb, 0, chart);
  EXPECT_EQ(data.categories, (std::vector<std::string>{"East", "West"}));
  std::vector<std::string> names;
  for (const chart::SeriesData& s : data.series) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Ink", "Pen"}));
  EXPECT_EQ(w.app->edit_mode, EditMode::Ready);
  // Outside the report, the selection is charted.
  run_target(*w.app, "selection.set", Json{{"range", "A1:C3"}});
  run_target(*w.app, "insert.chart", Json{{"type", "column"}, {"subtype", "clustered"}});
  const model::Workbook& after = *w.app->engine.active_book()->model;
  ASSERT_EQ(after.sheets[0]->charts.size(), 2u);
  EXPECT_FALSE(after.sheets[0]->charts[1].pivot);
}

TEST(RunTarget, CopyFromAControlReachesTheSystemClipboardAtTheFramesEnd) {
  for (std::string_view id : {"edit.copy", "edit.cut"}) {
    DialogWindow w(host_reading(std::make_shared<std::optional<std::string>>()));
    ASSERT_TRUE(run_ui_command(*w.app, "cell.set", Json{{"cell", "A1"}, {"input", "8"}}));
    run_target(*w.app, id);
    ASSERT_TRUE(w.app->engine.clipboard) << id;
    EXPECT_EQ(last_command(w), id);
    // Without a frame at hand the text waits for the frame's end, and goes once.
    EXPECT_EQ(w.app->clipboard_memo.copied_text, "8\n") << id;
    w.frame();
    EXPECT_EQ(w.h->ctx().output().copied_text, "8\n") << id;
    EXPECT_FALSE(w.app->clipboard_memo.copied_text) << id;
    w.frame();
    EXPECT_FALSE(w.h->ctx().output().copied_text) << id;
    // A cut is remembered as ours, so that its paste moves the cells.
    EXPECT_EQ(w.app->clipboard_memo.cut_text.has_value(), id == "edit.cut") << id;
  }
}

TEST(RunTarget, ABordersChoiceBecomesTheSplitButtonsNextClick) {
  DialogWindow w;
  run_target(*w.app, "home.borders", Json{{"preset", "thickBottom"}});
  EXPECT_EQ(w.app->last_borders, "thickBottom");
  EXPECT_EQ(last_command(w), "home.borders");
  EXPECT_EQ(last(w)->params, (Json{{"preset", "thickBottom"}}));
  // Without a preset (More Borders...), the last choice stays.
  run_target(*w.app, "home.borders");
  EXPECT_EQ(w.app->last_borders, "thickBottom");
}

// Search Commands runs what it finds as the command's button does: Copy puts the copy on the system
// clipboard (it once copied only inside the program, and the next paste took what another program
// had left there), and Paste reads the clipboard.
TEST(RunTarget, SearchCommandsRunsAFoundCommandAsItsButtonDoes) {
  auto clip = std::make_shared<std::optional<std::string>>("from elsewhere");
  DialogWindow w(host_reading(clip));
  ASSERT_TRUE(run_ui_command(*w.app, "cell.set", Json{{"cell", "A1"}, {"input", "8"}}));
  w.open("commandSearch");
  w.type("edit.copy");
  w.key(platform::Key::Enter);
  EXPECT_FALSE(w.app->dialog);
  EXPECT_TRUE(w.was_sent("edit.copy"));
  EXPECT_EQ(w.h->ctx().output().copied_text, "8\n");

  *clip = "5\t6";
  ASSERT_TRUE(run_ui_command(*w.app, "selection.set", Json{{"cell", "C3"}}));
  w.open("commandSearch");
  w.type("edit.paste");
  w.key(platform::Key::Enter);
  EXPECT_EQ(w.last_params("edit.paste").value("text", ""), "5\t6");
}

}  // namespace
}  // namespace quorvel::ui::run_target_test
