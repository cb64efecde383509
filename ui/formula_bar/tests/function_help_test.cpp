// Function help: the catalogue lookups, the Spanish texts, the signature line with its current
// argument in bold, and the pop-up's list and help in the harness.
#include "ui/formula_bar/function_help.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "ui/editor/cell_editor.hpp"
#include "ui/platform/harness.hpp"

namespace quorvel::ui::formula_bar {
namespace {

using platform::InputEvent;
using platform::Rect;
using platform::Vec2;

TEST(FunctionHelp, CatalogueLookupsIgnoreAsciiCase) {
  const std::optional<nlohmann::json> row = function_help_text("vLookUp");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->at("name"), "VLOOKUP");
  EXPECT_EQ(function_signature_text("sum"), "SUM(number1, [number2], ...)");
  EXPECT_EQ(function_signature_text("TODAY"), "TODAY()");
  EXPECT_TRUE(function_description_text("Abs"));
  // Rows the catalogue adds to the registry's functions are found too.
  EXPECT_EQ(function_signature_text("let"), "LET(name1, value1, ..., calculation)");
  EXPECT_FALSE(function_help_text("NOSUCHFUNC"));
  EXPECT_FALSE(function_signature_text(""));
  EXPECT_FALSE(function_description_text("SUMA"));

  const std::span<const std::string> names = function_help_names();
  ASSERT_GT(names.size(), 400u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.size(), function_catalogue_rows().size());
}

TEST(FunctionHelp, SpanishTextsAndTheirFallbacks) {
  const std::string sum_es = "SUMA(número1; [número2]; ...)";
  struct Case {
    std::string_view name;
    bool spanish;
    std::optional<std::string> signature, description;
  };
  const Case cases[] = {
      {"SUMA", true, sum_es, "Suma los números."},
      {"suma", true, sum_es, "Suma los números."},
      {"SUM", true, sum_es, "Suma los números."},
      // An English name in lower case is not one of the fixed rows: the catalogue's, with ";".
      {"sum", true, "SUM(number1; [number2]; ...)", function_description_text("SUM")},
      {"BUSCARV", true, "BUSCARV(valor_buscado; matriz; indicador_columnas; [ordenado])",
       "Busca un valor en la primera columna de una tabla."},
      {"VERDADERO", true, "VERDADERO()", "Devuelve el valor lógico VERDADERO."},
      {"HOY", true, "HOY()", "Devuelve la fecha actual."},
      {"ABS", true, "ABS(number)", function_description_text("ABS")},
      {"VLOOKUP", true, "BUSCARV(valor_buscado; matriz; indicador_columnas; [ordenado])",
       "Busca un valor en la primera columna de una tabla."},
      {"SUMA", false, std::nullopt, std::nullopt},
      {"SUM", false, "SUM(number1, [number2], ...)", function_description_text("SUM")},
      {"NOSUCHFUNC", false, std::nullopt, std::nullopt},
      {"NOSUCHFUNC", true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(localized_function_signature(c.name, c.spanish), c.signature) << c.name << " " << c.spanish;
    EXPECT_EQ(localized_function_description(c.name, c.spanish), c.description) << c.name << " " << c.spanish;
  }
  // Every catalogue signature in Spanish keeps its text with ";" between the arguments.
  const std::optional<std::string> index_es = localized_function_signature("INDEX", true);
  ASSERT_TRUE(index_es);
  EXPECT_EQ(*index_es, "INDEX(array; row_num; [column_num]; [area_num])");
}

// The labels as text, the bold ones between asterisks.
std::string shown(const std::vector<SignatureItem>& items) {
  std::string out;
  for (const SignatureItem& item : items) out += item.bold ? "*" + item.text + "*" : item.text;
  return out;
}

TEST(FunctionHelp, CurrentArgumentInBoldAndTheEllipsisOnceReached) {
  const std::string_view sum = "SUM(number1, [number2], ...)";
  struct Case {
    std::string_view signature;
    bool localized;
    std::size_t argument;
    std::string_view expected;
  };
  const Case cases[] = {
      {sum, false, 0, "SUM(*number1*, [number2], ...)"},
      {sum, false, 1, "SUM(number1, *[number2]*, ...)"},
      {sum, false, 2, "SUM(number1, [number2], *...*)"},
      {sum, false, 3, "SUM(number1, [number2], *...*)"},
      {sum, false, 40, "SUM(number1, [number2], *...*)"},
      {"VLOOKUP(lookup_value, table_array, col_index_num, [range_lookup])", false, 1,
       "VLOOKUP(lookup_value, *table_array*, col_index_num, [range_lookup])"},
      // The last listed argument stays bold when more are typed than listed.
      {"ABS(number)", false, 2, "ABS(*number*)"},
      // An empty argument list: the bold label is empty, nothing bold shows.
      {"TODAY()", false, 0, "TODAY(**)"},
      // "..." in the middle is bold from its position on, beside the current argument.
      {"LET(name1, value1, ..., calculation)", false, 1, "LET(name1, *value1*, ..., calculation)"},
      {"LET(name1, value1, ..., calculation)", false, 3, "LET(name1, value1, *...*, *calculation*)"},
      // Spanish: "; " separates, and an English head is shown with its Spanish name.
      {"BUSCARV(valor_buscado; matriz; indicador_columnas; [ordenado])", true, 1,
       "BUSCARV(valor_buscado; *matriz*; indicador_columnas; [ordenado])"},
      {"SUM(number1; [number2]; ...)", true, 0, "SUMA(*number1*; [number2]; ...)"},
      // No parenthesis: the whole text is the head.
      {"PI", false, 0, "PI(**)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shown(signature_items(c.signature, c.localized, c.argument)), c.expected) << c.signature << " " << c.argument;
}

// The pop-up's content drawn into an area of the harness for an editor.
struct PopupFixture {
  CellEditor editor;
  platform::LambdaApp app{[this](platform::Context& ctx) {
    widgets::Area area(ctx, platform::Id::fixed("popup"), Rect{{20, 40}, {420, 400}});
    show_function_help_popup(editor, area);
    used = area.used();
  }};
  platform::Harness h{app};
  Rect used;
  explicit PopupFixture(std::string text) {
    const std::string bold[] = {"DejaVu Sans Bold"};
    h.text().define_family("ui-bold", bold);
    editor.text = std::move(text);
    editor.cursor = platform::count_code_points(editor.text);
  }
  struct Label {
    std::string text;
    std::uint16_t face;
  };
  std::vector<Label> labels(std::vector<InputEvent> events = {}) {
    const auto f = h.frame(std::move(events));
    std::vector<Label> out;
    for (const platform::Shape& s : f.shapes.shapes()) {
      if (s.kind != platform::ShapeKind::Text || !s.galley) continue;
      out.push_back({s.galley->text, s.galley->glyphs.empty() ? std::uint16_t(0xFFFF) : s.galley->glyphs.front().face});
    }
    return out;
  }
};

TEST(FunctionHelpPopup, SignatureWithTheTypedArgumentInBold) {
  PopupFixture f("=vlookup(A1,");
  const auto labels = f.labels();
  std::vector<std::string> texts;
  for (const auto& l : labels) texts.push_back(l.text);
  ASSERT_GE(texts.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 9),
            (std::vector<std::string>{"VLOOKUP(", "lookup_value", ", ", "table_array", ", ", "col_index_num", ", ",
                                      "[range_lookup]", ")"}));
  EXPECT_EQ(texts.back(), *function_description_text("VLOOKUP"));
  EXPECT_NE(labels[3].face, labels[1].face);  // table_array in the bold face
  EXPECT_EQ(labels[5].face, labels[1].face);

  // Spanish, typed in the Spanish form.
  PopupFixture es("=BUSCARV(A1;");
  es.editor.localized = true;
  const auto es_labels = es.labels();
  ASSERT_GE(es_labels.size(), 9u);
  EXPECT_EQ(es_labels[0].text, "BUSCARV(");
  EXPECT_EQ(es_labels[3].text, "matriz");
  EXPECT_NE(es_labels[3].face, es_labels[1].face);
  EXPECT_EQ(es_labels.back().text, "Busca un valor en la primera columna de una tabla.");

  // Past the listed arguments the "..." stays bold.
  PopupFixture many("=SUM(1,2,3,4");
  const auto sum = many.labels();
  ASSERT_GE(sum.size(), 6u);
  EXPECT_EQ(sum[5].text, "...");
  EXPECT_NE(sum[5].face, sum[1].face);
}

TEST(FunctionHelpPopup, NothingOutsideAKnownFunction) {
  for (const char* text : {"=NOSUCHFUNC(", "=1+2", "plain (text,", "=SUM(1)+"}) {
    PopupFixture f(text);
    EXPECT_TRUE(f.labels().empty()) << text;
  }
}

TEST(FunctionHelpPopup, ListOfNamesAndAChosenOne) {
  PopupFixture f("=SU");
  editor::update_function_list(f.editor, function_help_names());
  ASSERT_FALSE(f.editor.function_list.empty());
  ASSERT_LE(f.editor.function_list.size(), 12u);
  const auto labels = f.labels();
  ASSERT_EQ(labels.size(), f.editor.function_list.size() + 1);  // the rows, then the description
  EXPECT_EQ(labels.front().text, "ƒ  " + f.editor.function_list.front());
  EXPECT_EQ(labels.back().text, *function_description_text(f.editor.function_list.front()));

  const auto at = std::find(f.editor.function_list.begin(), f.editor.function_list.end(), "SUMIF");
  ASSERT_NE(at, f.editor.function_list.end());
  ASSERT_NE(at, f.editor.function_list.begin());  // not the highlighted one
  const auto frame = f.h.frame();
  std::optional<Rect> row;
  for (const auto& node : frame.accessibility)
    if (node.label == "SUMIF" && node.kind == "selectable") row = node.rect;
  ASSERT_TRUE(row);
  f.h.frame({InputEvent::moved(row->center()),
             InputEvent::button_event(row->center(), platform::PointerButton::Primary, true)});
  f.h.frame({InputEvent::button_event(row->center(), platform::PointerButton::Primary, false)});
  EXPECT_EQ(f.editor.text, "=SUMIF(");
  EXPECT_EQ(f.editor.cursor, 7u);
  EXPECT_TRUE(f.editor.function_list.empty());
  EXPECT_TRUE(f.editor.focus_pending);
  // The next frame shows the chosen function's signature.
  const auto help = f.labels();
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help.front().text, "SUMIF(");
}

}  // namespace
}  // namespace quorvel::ui::formula_bar
