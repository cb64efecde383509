// What a cell shows on the three surfaces that draw it: the grid, the exported page (read back by
// poppler) and the Print page's preview, which draws the page the print run draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/dispatch.hpp"
#include "pdf/tests/pdf_peers.hpp"
#include "ui/backstage/backstage.hpp"
#include "ui/command_params.hpp"
#include "ui/grid/grid_view.hpp"
#include "ui/platform/harness.hpp"
#include "ui/printing/page_picture.hpp"

namespace quorvel::ui::print_preview_test {
namespace {

struct Surfaces {
  std::unique_ptr<UiApp> app;
  std::unique_ptr<platform::Harness> h;
  std::vector<std::string> grid_texts;
  std::vector<platform::Color> grid_fills;
  std::vector<platform::Color> grid_text_colors;  // beside grid_texts

  Surfaces() {
    engine::Engine e;
    engine::open_blank_book(e);
    app = std::make_unique<UiApp>(std::move(e), HostServices{});
    backstage::install_backstage(*app);
    grid::install_grid_view(*app);
    h = std::make_unique<platform::Harness>(*app, platform::Vec2{1200, 800});
    frame();
  }
  std::vector<platform::AccessNode> nodes;
  void frame(std::vector<platform::InputEvent> events = {}) {
    for (int i = 0; i < 3; ++i) {
      auto f = h->frame(i == 0 ? std::move(events) : std::vector<platform::InputEvent>{}, 16);
      nodes.assign(f.accessibility.begin(), f.accessibility.end());
      grid_texts.clear();
      grid_fills.clear();
      grid_text_colors.clear();
      for (const platform::Shape& s : f.shapes.shapes()) {
        if (s.kind == platform::ShapeKind::Text && s.galley) {
          grid_texts.push_back(s.galley->text);
          grid_text_colors.push_back(s.fill);
        }
        if (s.kind == platform::ShapeKind::Rect) grid_fills.push_back(s.fill);
      }
    }
  }
  const platform::AccessNode* node(std::string_view label) const {
    for (const platform::AccessNode& n : nodes)
      if (n.label == label) return &n;
    return nullptr;
  }
  void click(std::string_view label) {
    const platform::AccessNode* n = node(label);
    ASSERT_TRUE(n) << label;
    const platform::Vec2 at = n->rect.center();
    frame({platform::InputEvent::moved(at), platform::InputEvent::button_event(at, platform::PointerButton::Primary, true)});
    frame({platform::InputEvent::button_event(at, platform::PointerButton::Primary, false)});
  }
  void command(std::string_view id, const Json& params) {
    const Outcome r = run_ui_command(*app, id, params);
    ASSERT_TRUE(r) << id << ": " << r.error();
  }
  // The texts of the exported PDF's first page, as poppler reads them.
  std::string page_text(const std::string& name) {
    const std::filesystem::path path = pdf::peers::output_dir() / name;
    command("file.exportPdf", Json{{"path", path.string()}});
    return pdf::peers::run("pdftotext -layout -f 1 -l 1 " + pdf::peers::quoted(path) + " -").output;
  }
  // The texts of the preview's first page.
  std::vector<std::string> preview_texts() {
    command("ui.backstage", Json{{"page", "print"}});
    frame();
    std::vector<std::string> out;
    if (app->backstage && app->backstage->preview_picture) out = app->backstage->preview_picture->texts();
    command("ui.backstage", Json{{"page", "close"}});
    frame();
    return out;
  }
};

bool holds(const std::vector<std::string>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(ShownTextOnEverySurface, FormulaViewHiddenFormulasAndZeros) {
  if (!pdf::peers::have("pdftotext")) GTEST_SKIP() << "poppler's pdftotext is not installed";
  struct Case {
    const char* name;
    bool protect, formulas, zeros_off;
    const char* input;
    const char* shown;   // on every surface
    const char* hidden;  // on none
  };
  const Case cases[] = {
      {"hidden formula, protected, formula view", true, true, false, "=1+41", "42", "=1+41"},
      {"hidden formula, unprotected", false, false, false, "=1+41", "42", "=1+41"},
      {"hidden formula, unprotected, formula view", false, true, false, "=1+41", "=1+41", nullptr},
      {"zero hidden by the sheet option", false, false, true, "0", nullptr, "0"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surfaces s;
    s.command("cell.set", Json{{"cell", "A1"}, {"input", c.input}});
    s.command("cell.set", Json{{"cell", "B1"}, {"input", "marker"}});
    s.command("home.formatCells", Json{{"range", "A1"}, {"style", {{"protection", {{"hidden", true}}}}}});
    if (c.protect) s.command("review.protectSheet", Json::object());
    if (c.formulas) s.command("formulas.showFormulas", Json{{"on", true}});
    if (c.zeros_off) s.command("view.showZeros", Json{{"on", false}});
    s.frame();
    ASSERT_TRUE(holds(s.grid_texts, "marker"));
    const std::string page = s.page_text("shown_text_" + std::to_string(n++) + ".pdf");
    ASSERT_NE(page.find("marker"), std::string::npos) << page;
    const std::vector<std::string> preview = s.preview_texts();
    ASSERT_TRUE(holds(preview, "marker"));
    if (c.shown) {
      EXPECT_TRUE(holds(s.grid_texts, c.shown));
      EXPECT_NE(page.find(c.shown), std::string::npos) << page;
      EXPECT_TRUE(holds(preview, c.shown));
    }
    if (c.hidden) {
      EXPECT_FALSE(holds(s.grid_texts, c.hidden));
      EXPECT_EQ(page.find(std::string(" ") + c.hidden + " "), std::string::npos) << page;
      EXPECT_EQ(page.find(c.hidden + std::string("\n")), std::string::npos) << page;
      EXPECT_FALSE(holds(preview, c.hidden));
    }
  }
}

// A General number in three column widths: "#" across a narrow one, a shortened number in a middle
// one, the whole number in a wide one; each surface fits it with its own font's digits.
TEST(ShownTextOnEverySurface, GeneralNumbersFitTheirColumn) {
  if (!pdf::peers::have("pdftotext")) GTEST_SKIP() << "poppler's pdftotext is not installed";
  Surfaces s;
  for (const char* cell : {"A1", "B1", "C1"}) s.command("cell.set", Json{{"cell", cell}, {"input", "1234567.891"}});
  s.command("home.columnWidth", Json{{"cols", "A:A"}, {"width", 12}});
  s.command("home.columnWidth", Json{{"cols", "B:B"}, {"width", 60}});
  s.command("home.columnWidth", Json{{"cols", "C:C"}, {"width", 200}});
  s.frame();
  const std::string page = s.page_text("general_fit.pdf");
  const std::vector<std::string> preview = s.preview_texts();
  // Rounded or in exponent form to what the middle column holds.
  const auto shortened = [](const std::string& t) {
    return t.size() >= 5 && t.size() < 11 && t.front() == '1' && t.find('#') == std::string::npos;
  };
  for (const std::vector<std::string>* texts : {static_cast<const std::vector<std::string>*>(&s.grid_texts), &preview}) {
    EXPECT_TRUE(holds(*texts, "1234567.891"));
    EXPECT_TRUE(std::any_of(texts->begin(), texts->end(), shortened));
    EXPECT_TRUE(std::any_of(texts->begin(), texts->end(), [](const std::string& t) {
      return !t.empty() && t.find_first_not_of('#') == std::string::npos;
    }));
  }
  EXPECT_NE(page.find("1234567.891"), std::string::npos) << page;
  EXPECT_TRUE(page.find("1E+06") != std::string::npos || page.find("1234568") != std::string::npos) << page;
  EXPECT_NE(page.find("#"), std::string::npos) << page;
}

// A conditional format's fill and font colour: on the grid, in the page's drawing and in the preview.
TEST(ShownTextOnEverySurface, ConditionalFormatFillAndFont) {
  Surfaces s;
  s.command("cell.set", Json{{"cell", "A1"}, {"input", "9"}});
  s.command("home.conditionalFormat",
            Json{{"range", "A1"}, {"rule", {{"type", "cellIs"}, {"operator", "greaterThan"}, {"value", "5"},
                                            {"preset", "lightRedFillDarkRedText"}}}});
  s.frame();
  EXPECT_TRUE(std::find(s.grid_fills.begin(), s.grid_fills.end(), platform::Color::rgb(0xFF, 0xC7, 0xCE)) !=
              s.grid_fills.end());
  const auto nine = std::find(s.grid_texts.begin(), s.grid_texts.end(), "9");
  ASSERT_NE(nine, s.grid_texts.end());
  EXPECT_EQ(s.grid_text_colors[std::size_t(nine - s.grid_texts.begin())], platform::Color::rgb(0x9C, 0x00, 0x06));
  // The page as poppler draws it at 72 dpi: A1 spans 50.4 to 98.4 across and 54 to 69 down (the
  // default margins, a 64 by 20 pixel cell at 0.75 point a pixel); the fill left of the number, the
  // number in the rule's dark red.
  if (pdf::peers::have("pdftoppm")) {
    const std::filesystem::path path = pdf::peers::output_dir() / "rule_colours.pdf";
    s.command("file.exportPdf", Json{{"path", path.string()}});
    const std::string base = (pdf::peers::output_dir() / "rule_colours").string();
    ASSERT_EQ(pdf::peers::run("pdftoppm -r 72 -f 1 -l 1 -singlefile " + pdf::peers::quoted(path) + " " +
                              pdf::peers::quoted(base)).status, 0);
    std::ifstream in(base + ".ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::vector<unsigned char> rgb(std::size_t(w) * h * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    ASSERT_TRUE(in && magic == "P6" && w > 100 && h > 70);
    auto at = [&](int x, int y) { return &rgb[(std::size_t(y) * w + x) * 3]; };
    const unsigned char* fill = at(56, 61);
    EXPECT_NEAR(fill[0], 0xFF, 3);
    EXPECT_NEAR(fill[1], 0xC7, 3);
    EXPECT_NEAR(fill[2], 0xCE, 3);
    int red_ink = 0;
    for (int y = 55; y < 69; ++y)
      for (int x = 80; x < 98; ++x) red_ink += at(x, y)[0] > 0x70 && at(x, y)[0] < 0xD0 && at(x, y)[1] < 0x60;
    EXPECT_GT(red_ink, 3);
  }
  s.command("ui.backstage", Json{{"page", "print"}});
  s.frame();
  ASSERT_TRUE(s.app->backstage && s.app->backstage->preview_picture);
  const printing::PagePicture& picture = *s.app->backstage->preview_picture;
  bool fill = false, text = false;
  for (const printing::PageMark& m : picture.marks()) {
    if (m.kind == printing::PageMark::Kind::Rect && m.filled && m.fill == (0xFFu | 0xC7u << 8 | 0xCEu << 16)) fill = true;
    if (m.kind == printing::PageMark::Kind::Text && picture.texts()[m.first] == "9") text = m.fill == (0x9Cu | 0x06u << 16);
  }
  EXPECT_TRUE(fill);
  EXPECT_TRUE(text);
}

// The text without its blanks (a format's fill is repeated on the grid and printed as one space).
std::string without_blanks(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (c != ' ') out += c;
  return out;
}

// The non-empty lines of a text, without their blanks.
std::vector<std::string> printed_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = without_blanks(text.substr(at, end - at));
    if (line.find('\f') != std::string::npos) line.erase(line.find('\f'), 1);
    if (!line.empty()) out.push_back(std::move(line));
    at = end + 1;
  }
  return out;
}

// A value shows whole on the grid exactly where it prints whole: over the built-in kinds of format,
// column widths around the default and zooms, the grid (in its screen fonts) and the exported page
// (read back by poppler) agree on which values fit their column and which turn into "#".
TEST(ShownTextOnEverySurface, WhatFitsTheGridFitsThePage) {
  if (!pdf::peers::have("pdftotext")) GTEST_SKIP() << "poppler's pdftotext is not installed";
  struct Format {
    const char* input;
    const char* code;
  };
  const char* accounting = "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";
  const Format formats[] = {
      {"443.21", accounting},        {"9606.79", accounting},      {"1200", "\"$\"#,##0.00"},
      {"46386", "m/d/yyyy"},         {"46023", "yyyy-mm-dd"},      {"46024", "d-mmm-yy"},
      {"0.1234", "0.00%"},           {"1234.5", "#,##0.00"},       {"12345678", "0"},
      {"123456.789", "0.00E+00"},    {"0.75", "# ?/?"},            {"0.5", "h:mm:ss AM/PM"},
      {"-1234.5", "#,##0.00;[Red](#,##0.00)"},
  };
  const std::size_t n = std::size(formats);
  Surfaces s;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string cell = "A" + std::to_string(i + 1);
    s.command("cell.set", Json{{"cell", cell}, {"input", formats[i].input}});
    s.command("home.numberFormat", Json{{"range", cell}, {"code", formats[i].code}});
  }
  // What each value prints as in a column wide enough for all of them.
  s.command("home.columnWidth", Json{{"cols", "A:A"}, {"width", 300}});
  const std::vector<std::string> whole = printed_lines(s.page_text("fits_whole.pdf"));
  ASSERT_EQ(whole.size(), n);
  for (const std::string& line : whole) ASSERT_EQ(line.find('#'), std::string::npos) << line;

  int hashed = 0, shown = 0;
  // 66 and 80 hold $ 443.21 and $ 9,606.79 only without the one space the page prints for the fill.
  for (const int width : {40, 56, 64, 66, 72, 80, 88}) {
    s.command("home.columnWidth", Json{{"cols", "A:A"}, {"width", width}});
    const std::vector<std::string> page = printed_lines(s.page_text("fits_" + std::to_string(width) + ".pdf"));
    ASSERT_EQ(page.size(), n) << width;
    for (const int zoom : {50, 100, 150}) {
      s.command("view.zoom", Json{{"percent", zoom}});
      s.frame();
      for (std::size_t i = 0; i < n; ++i) {
        const bool on_page = page[i] == whole[i];
        EXPECT_TRUE(on_page || page[i].find_first_not_of('#') == std::string::npos) << page[i];
        const bool on_grid = std::any_of(s.grid_texts.begin(), s.grid_texts.end(),
                                         [&](const std::string& t) { return without_blanks(t) == whole[i]; });
        EXPECT_EQ(on_grid, on_page) << whole[i] << " in a column " << width << " wide at " << zoom << " %";
        (on_page ? shown : hashed) += 1;
      }
    }
  }
  // The table holds both outcomes.
  EXPECT_GT(hashed, 20);
  EXPECT_GT(shown, 20);
}

// The number of pages pdfinfo reads in a PDF file; 0 when it cannot.
int pdf_pages(const std::filesystem::path& path) {
  const std::string info = pdf::peers::run("pdfinfo " + pdf::peers::quoted(path)).output;
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

// "Fit Sheet on One Page" in the print view is the sheet's page setup: the export and the saved file
// follow it, and it is ticked again when the file is opened again.
TEST(PrintView, FitSheetOnOnePageIsTheSheetsPageSetup) {
  if (!pdf::peers::have("pdfinfo")) GTEST_SKIP() << "poppler's pdfinfo is not installed";
  const std::filesystem::path dir = pdf::peers::output_dir();
  Surfaces s;
  // Two columns of 120 rows: two pages tall at 100 %.
  for (int r = 1; r <= 120; ++r) {
    s.command("cell.set", Json{{"cell", "A" + std::to_string(r)}, {"input", std::to_string(r)}});
    s.command("cell.set", Json{{"cell", "L" + std::to_string(r)}, {"input", "x"}});
  }
  s.command("file.exportPdf", Json{{"path", (dir / "fit_before.pdf").string()}});
  const int unfitted = pdf_pages(dir / "fit_before.pdf");
  ASSERT_GE(unfitted, 2);

  s.command("ui.backstage", Json{{"page", "print"}});
  s.frame();
  ASSERT_TRUE(s.node("Fit Sheet on One Page"));
  EXPECT_FALSE(s.node("Fit Sheet on One Page")->selected);
  s.click("Fit Sheet on One Page");
  s.frame();
  ASSERT_TRUE(s.node("Fit Sheet on One Page"));
  EXPECT_TRUE(s.node("Fit Sheet on One Page")->selected);
  const engine::OpenWorkbook* book = s.app->engine.active_book();
  const auto& fit = book->model->sheets[book->model->active_sheet]->print.fit_to;
  ASSERT_TRUE(fit);
  EXPECT_EQ(*fit, (std::pair<std::uint16_t, std::uint16_t>{1, 1}));
  ASSERT_TRUE(s.app->backstage && s.app->backstage->preview);
  const Json* preview = member(*s.app->backstage->preview, "pageList");
  ASSERT_TRUE(preview && preview->is_array());
  EXPECT_EQ(preview->size(), 1u);
  s.command("ui.backstage", Json{{"page", "close"}});
  s.frame();

  // The export, with no fitting asked for, and the saved file.
  s.command("file.exportPdf", Json{{"path", (dir / "fit_one.pdf").string()}});
  EXPECT_EQ(pdf_pages(dir / "fit_one.pdf"), 1);
  const std::filesystem::path saved = dir / "fit_one.xlsx";
  std::filesystem::remove(saved);
  s.command("file.saveAs", Json{{"path", saved.string()}});
  const std::string xml = pdf::peers::run("unzip -p " + pdf::peers::quoted(saved) + " xl/worksheets/sheet1.xml").output;
  EXPECT_NE(xml.find("<pageSetUpPr fitToPage=\"1\"/>"), std::string::npos) << xml.substr(0, 600);
  EXPECT_NE(xml.find("fitToWidth=\"1\" fitToHeight=\"1\""), std::string::npos) << xml;

  // Opened again: ticked; unticked, the export takes its pages again.
  Surfaces again;
  open_workbook_file(*again.app, saved.string());
  again.frame();
  again.command("ui.backstage", Json{{"page", "print"}});
  again.frame();
  ASSERT_TRUE(again.node("Fit Sheet on One Page"));
  EXPECT_TRUE(again.node("Fit Sheet on One Page")->selected);
  again.click("Fit Sheet on One Page");
  again.frame();
  EXPECT_FALSE(again.node("Fit Sheet on One Page")->selected);
  again.command("ui.backstage", Json{{"page", "close"}});
  again.command("file.exportPdf", Json{{"path", (dir / "fit_after.pdf").string()}});
  EXPECT_EQ(pdf_pages(dir / "fit_after.pdf"), unfitted);
}

}  // namespace
}  // namespace quorvel::ui::print_preview_test
