// The title bar's menus in the whole window on the headless harness: More commands, Share and the
// display theme, opened by their buttons as a user opens them. Each row is driven by a click and
// by the arrow keys with Enter, and what it did is matched against one golden table.
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "engine/catalogue.hpp"
#include "engine/dispatch.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/ribbon/menus/menus.hpp"
#include "ui/ribbon/menus/title_menus.hpp"
#include "ui/ribbon/ribbon.hpp"
#include "ui/control.hpp"
#include "ui/dialogs/dialog_rows.hpp"
#include "ui/ui_commands.hpp"

namespace quorvel::ui::menus::title_menus_test {
namespace {

using platform::InputEvent;
using platform::Key;
using platform::PointerButton;
using platform::Vec2;

struct TitleUi {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  std::vector<platform::AccessNode> nodes;
  std::vector<std::string> printed;  // the PDFs the host was handed, by size

  explicit TitleUi(HostServices host = {}) {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), std::move(host));
    grid::install_grid_view(*app);
    ribbon::install_ribbon(*app);
    install_menus(*app);
    h = std::make_unique<platform::Harness>(*app, Vec2{1600, 900});
    app->clock = [this] { return h->now_ms(); };
    for (int i = 0; i < 4; ++i) frame();
    app->record_commands = true;
  }
  void frame(std::vector<InputEvent> events = {}) {
    const platform::HarnessFrame out = h->frame(std::move(events), 16);
    nodes.assign(out.accessibility.begin(), out.accessibility.end());
  }
  std::optional<platform::AccessNode> button(std::string_view label) const {
    for (const platform::AccessNode& n : nodes)
      if (n.label == label && n.kind == "button") return n;
    return std::nullopt;
  }
  std::vector<platform::AccessNode> menu_rows() const {
    std::vector<platform::AccessNode> out;
    for (const platform::AccessNode& n : nodes)
      if (n.kind == "menu_item") out.push_back(n);
    return out;
  }
  void click_at(Vec2 p, PointerButton b = PointerButton::Primary) {
    frame({InputEvent::moved(p)});
    frame({InputEvent::button_event(p, b, true), InputEvent::button_event(p, b, false)});
    frame();
  }
  void key(Key k) { frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)}); }
  // Opens a menu by its button: a click, or for the theme menu a right click on Dark Mode.
  void open(std::string_view opener) {
    const bool theme = opener == "Dark Mode";
    const std::optional<platform::AccessNode> b = button(opener);
    ASSERT_TRUE(b) << opener;
    click_at(b->rect.center(), theme ? PointerButton::Secondary : PointerButton::Primary);
    ASSERT_FALSE(menu_rows().empty()) << opener << " opened no menu";
  }
  std::vector<std::pair<std::string, Json>> sent() const {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& c : app->sent_commands)
      if (!c.first.starts_with("selection.")) out.push_back(c);
    return out;
  }
  void reset() {
    app->dialog.reset();
    app->message_box.reset();
    app->toast.reset();
    h->ctx().close_popups();
    if (const std::optional<platform::Id> f = h->ctx().focused()) h->ctx().surrender_focus(*f);
    app->sent_commands.clear();
    frame();
    frame();
  }
};

// What a row did: the commands the road recorded, the dialog it opened (with its arguments), the
// message shown.
struct Did {
  std::vector<std::pair<std::string, Json>> sent;
  std::string dialog;
  Json args = nullptr;
  std::string message;
};
std::string describe(const Did& d) {
  std::string s;
  for (const auto& [id, params] : d.sent) s += id + " " + params.dump() + "; ";
  if (!d.dialog.empty()) s += "dialog " + d.dialog + " " + d.args.dump() + "; ";
  if (!d.message.empty()) s += "message " + d.message;
  return s;
}
Did took(TitleUi& u) {
  Did d{u.sent(), {}, nullptr, {}};
  if (u.app->dialog) {
    d.dialog = u.app->dialog->name;
    d.args = opening_args(*u.app->dialog);
  }
  if (u.app->message_box) d.message = u.app->message_box->text;
  return d;
}

struct MenuRow {
  std::string opener, label;
  Did did;
};
Did sends(std::string id, Json params = Json::object()) { return {{{std::move(id), std::move(params)}}, {}, nullptr, {}}; }
Did opens(std::string dialog, Json args) { return {{}, std::move(dialog), std::move(args), {}}; }

// Every row of the three menus, in drawing order, and what it does (no printer: Print… says so).
const std::vector<MenuRow>& title_menu_golden() {
  static const std::vector<MenuRow> rows = {
      {"More commands", "New Workbook", sends("file.new")},
      {"More commands", "Open\xE2\x80\xA6", sends("file.open")},
      {"More commands", "Save As\xE2\x80\xA6", sends("file.saveAs")},
      {"More commands", "Sort A to Z", sends("data.sortAscending")},
      {"More commands", "Calculate Now", sends("formulas.calculateNow")},
      {"More commands", "Print\xE2\x80\xA6", Did{{}, {}, nullptr, "Printing is unavailable here; export a PDF instead."}},
      {"Share", "Export as PDF\xE2\x80\xA6", sends("file.exportPdf")},
      {"Share", "Save a Copy as Excel Workbook (.xlsx)\xE2\x80\xA6", opens("saveCopy", Json{{"format", "xlsx"}})},
      {"Share", "Export as CSV\xE2\x80\xA6", opens("saveCopy", Json{{"format", "csv"}})},
      {"Share", "Export as Web Page (.html)\xE2\x80\xA6", opens("saveCopy", Json{{"format", "html"}})},
      {"Dark Mode", "System", sends("view.theme", Json{{"mode", "system"}})},
      {"Dark Mode", "Light", sends("view.theme", Json{{"mode", "light"}})},
      {"Dark Mode", "Dark", sends("view.theme", Json{{"mode", "dark"}})},
  };
  return rows;
}

TEST(TitleMenus, TheRowsInOrderByClickAndByArrowsAndEnter) {
  TitleUi u;
  for (const char* opener : {"More commands", "Share", "Dark Mode"}) {
    u.open(opener);
    std::vector<std::string> want, got;
    for (const MenuRow& r : title_menu_golden())
      if (r.opener == opener) want.push_back(r.label);
    for (const platform::AccessNode& n : u.menu_rows()) got.push_back(n.label);
    EXPECT_EQ(got, want) << opener;
    u.reset();
  }
  std::string opener;
  int index = 0;
  for (const MenuRow& row : title_menu_golden()) {
    index = row.opener == opener ? index + 1 : 0;
    opener = row.opener;
    // By a click.
    u.app->ui_state.system_theme = false;
    u.open(row.opener);
    std::optional<platform::AccessNode> n;
    for (const platform::AccessNode& m : u.menu_rows())
      if (m.label == row.label) n = m;
    ASSERT_TRUE(n) << row.label;
    u.click_at(n->rect.center());
    EXPECT_FALSE(u.h->ctx().any_popup_open()) << "the menu stays open after " << row.label;
    EXPECT_EQ(describe(took(u)), describe(row.did)) << "click " << row.label;
    u.reset();
    // By the arrows: Down reaches the first row, each further Down the next; Enter runs it.
    u.app->ui_state.system_theme = false;
    u.open(row.opener);
    for (int i = 0; i <= index; ++i) u.key(Key::ArrowDown);
    u.key(Key::Enter);
    u.frame();
    EXPECT_FALSE(u.h->ctx().any_popup_open()) << "the menu stays open after Enter on " << row.label;
    EXPECT_EQ(describe(took(u)), describe(row.did)) << "Enter " << row.label;
    u.reset();
  }
}

TEST(TitleMenus, TheThemeMenuSelectsTheModeInForceAndTranslatesOnlyItsOwnRows) {
  struct Case {
    bool system, dark;
    std::string selected;
  };
  const Case cases[] = {{true, true, "System"}, {true, false, "System"}, {false, false, "Light"}, {false, true, "Dark"}};
  TitleUi u;
  for (const Case& c : cases) {
    u.app->ui_state.system_theme = c.system;
    u.app->ui_state.dark = c.dark;
    u.frame();
    u.open("Dark Mode");
    std::vector<std::string> selected;
    for (const platform::AccessNode& n : u.menu_rows())
      if (n.selected) selected.push_back(n.label);
    EXPECT_EQ(selected, std::vector<std::string>{c.selected}) << c.system << c.dark;
    u.reset();
  }
  // Choosing System while it is followed still runs the command, and closes the menu.
  u.app->ui_state.system_theme = true;
  u.open("Dark Mode");
  for (const platform::AccessNode& n : u.menu_rows())
    if (n.label == "System") u.click_at(n.rect.center());
  EXPECT_EQ(u.sent(), (std::vector<std::pair<std::string, Json>>{{"view.theme", Json{{"mode", "system"}}}}));
  EXPECT_FALSE(u.h->ctx().any_popup_open());
  u.reset();
  // A plain click on Dark Mode while its menu is open switches the theme and closes the menu.
  u.open("Dark Mode");
  u.click_at(u.button("Dark Mode")->rect.center());
  EXPECT_EQ(u.sent(), (std::vector<std::pair<std::string, Json>>{{"view.darkMode", Json::object()}}));
  EXPECT_FALSE(u.h->ctx().any_popup_open());
  u.reset();
  // In German the theme's rows are translated; More commands and Share stay in English. The buttons'
  // tooltips are translated too: they are found where they stood in English.
  std::map<std::string, Vec2> at;
  for (const char* opener : {"More commands", "Share", "Dark Mode"}) at[opener] = u.button(opener)->rect.center();
  ASSERT_TRUE(run_ui_command(*u.app, "app.language.set", Json{{"language", "de"}}));
  for (int i = 0; i < 4; ++i) u.frame();
  const Language de = u.app->ui_state.language;
  ASSERT_NE(de, Language::English);
  u.click_at(at["Dark Mode"], PointerButton::Secondary);
  std::vector<std::string> got, want;
  for (const platform::AccessNode& n : u.menu_rows()) got.push_back(n.label);
  for (const TitleMenuRow& r : display_theme_rows()) want.push_back(std::string(tr(de, r.label)));
  EXPECT_EQ(got, want);
  EXPECT_NE(got, (std::vector<std::string>{"System", "Light", "Dark"}));
  u.reset();
  for (const char* opener : {"More commands", "Share"}) {
    u.click_at(at[opener]);
    std::vector<std::string> rows, english;
    for (const platform::AccessNode& n : u.menu_rows()) rows.push_back(n.label);
    for (const MenuRow& r : title_menu_golden())
      if (r.opener == opener) english.push_back(r.label);
    EXPECT_EQ(rows, english) << opener;
    u.reset();
  }
}

// The accessibility walk over the title bar's menus: Shift+Tab reaches each opener; Enter (Shift+F10 for
// the theme menu) opens its menu from the keyboard; each row, reached by the arrows and run by Enter,
// sends catalogue commands only, opens a dialog the catalogue names or shows a message, and the
// workbook changes through a command only.
TEST(TitleMenus, TheTabWalkReachesEveryOpenerAndEveryRowActsThroughTheCatalogue) {
  // The walk starts on the ribbon's Home tab and goes back with Shift+Tab to the title bar above it
  // (with no focus, and from the grid on, Tab moves the grid's active cell).
  const auto start = [](TitleUi& t) {
    for (const platform::AccessNode& n : t.nodes)
      if (n.kind == "tab" && n.label == "Home") t.h->ctx().request_focus(n.id);
    t.frame();
    ASSERT_TRUE(t.h->ctx().focused());
  };
  TitleUi u;
  start(u);
  std::map<std::string, int> steps_to;
  platform::Modifiers back;
  back.shift = true;
  const auto back_tab = [&](TitleUi& t) {
    t.frame({InputEvent::key_event(Key::Tab, true, back), InputEvent::key_event(Key::Tab, false, back)});
  };
  for (int step = 1; step <= 200 && steps_to.size() < 3; ++step) {
    back_tab(u);
    const std::optional<platform::Id> f = u.h->ctx().focused();
    if (!f) continue;
    for (const platform::AccessNode& n : u.nodes)
      if (n.id == *f && (n.label == "More commands" || n.label == "Share" || n.label == "Dark Mode")) steps_to.emplace(n.label, step);
  }
  for (const char* opener : {"More commands", "Share", "Dark Mode"}) ASSERT_TRUE(steps_to.count(opener)) << opener << " is not in the Tab order";
  std::map<std::string, int> index;
  for (const MenuRow& row : title_menu_golden()) {
    SCOPED_TRACE(row.opener + " " + row.label);
    const int at = index[row.opener]++;
    TitleUi w;
    start(w);
    for (int s = 0; s < steps_to[row.opener]; ++s) back_tab(w);
    if (row.opener == "Dark Mode") {
      platform::Modifiers shift;
      shift.shift = true;
      w.frame({InputEvent::key_event(Key::F10, true, shift), InputEvent::key_event(Key::F10, false, shift)});
    } else {
      w.key(Key::Enter);
    }
    w.frame();
    ASSERT_FALSE(w.menu_rows().empty()) << "the keyboard opened no menu";
    EXPECT_TRUE(w.sent().empty()) << "opening the menu sent " << w.sent().front().first;
    const engine::SharedWorkbook before = w.app->engine.active_book()->model;
    for (int i = 0; i <= at; ++i) w.key(Key::ArrowDown);
    w.key(Key::Enter);
    w.frame();
    EXPECT_FALSE(w.h->ctx().any_popup_open());
    const Did did = took(w);
    for (const auto& [id, params] : did.sent) EXPECT_TRUE(engine::find_command(id) || find_ui_command(id)) << id << " is no catalogue id";
    if (!did.dialog.empty()) EXPECT_NE(find_dialog(did.dialog), nullptr) << did.dialog;
    const Json inspected = inspect_ui(*w.app, w.h->ctx());
    EXPECT_TRUE(!did.sent.empty() || !inspected["dialog"].is_null() || !inspected["message"].is_null()) << "the row did nothing";
    if (!did.dialog.empty()) EXPECT_EQ(inspected["dialog"]["name"], did.dialog);
    if (did.sent.empty()) EXPECT_EQ(w.app->engine.active_book()->model, before) << "the workbook changed without a command";
    EXPECT_EQ(describe(did), describe(row.did));
  }
}

TEST(TitleMenus, PrintSubmitsWithThePrintPagesSettingsOrSaysWhyNot) {
  // A host that submits: no printer chosen on the Print page.
  HostServices submitting;
  submitting.submit_print = [](std::string, PrintSettings) { return plenk::make_reply_channel<PrintReply>().second; };
  TitleUi u(std::move(submitting));
  u.open("More commands");
  for (const platform::AccessNode& n : u.menu_rows())
    if (n.label == "Print\xE2\x80\xA6") u.click_at(n.rect.center());
  ASSERT_TRUE(u.app->message_box);
  EXPECT_EQ(u.app->message_box->text, "Select an available printer in File > Print before submitting.");
  EXPECT_FALSE(u.app->backstage) << "Print\xE2\x80\xA6 leads to no page";
  u.reset();
  // A host that prints the bytes it is given: the PDF goes straight to it, nothing is shown.
  std::size_t bytes = 0;
  HostServices direct;
  direct.print_bytes = [&](std::string pdf) { bytes = pdf.size(); };
  TitleUi v(std::move(direct));
  v.open("More commands");
  for (const platform::AccessNode& n : v.menu_rows())
    if (n.label == "Print\xE2\x80\xA6") v.click_at(n.rect.center());
  EXPECT_GT(bytes, 0u);
  EXPECT_FALSE(v.app->message_box);
  EXPECT_FALSE(v.app->backstage);
}

}  // namespace
}  // namespace quorvel::ui::menus::title_menus_test
