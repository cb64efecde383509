// The ten catalogues: which keys each holds, that every text keeps its key's placeholders, and the
// lookups `tr` makes through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_rows.hpp"
#include "ui/language.hpp"
#include "ui/translations/catalogues.hpp"

namespace quorvel::ui {
namespace {

using KeySet = std::set<std::string, std::less<>>;

// Turns each catalogue's keys into a sorted set and compares the languages by set arithmetic, with
// the Japanese list as the shared base that the others must contain. The first tests look at the
// rows themselves: which keys are there, how long they are, and whether key and text agree. The
// later tests send whole catalogues, picked examples and deliberate misses through `tr`. The sizes
// in KeySetsNest are exact, so adding or removing a key means changing them along with the
// catalogue.
struct Catalogue {
  Language language;
  // A view, not a copy: the rows must outlive it.
  std::span<const Translation> rows;
};

// The loops below cover just the languages listed here. A language added here also needs an entry
// in `counts`, or `counts.at` throws.
std::vector<Catalogue> all_catalogues() {
  return {{Language::Spanish, tr_es_rows()},  {Language::Chinese, tr_zh_rows()}, {Language::Japanese, japanese_pairs()},
          {Language::Korean, tr_ko_rows()},   {Language::Russian, tr_ru_rows()}, {Language::Portuguese, tr_pt_rows()},
          {Language::German, tr_de_rows()},   {Language::Czech, tr_cs_rows()},   {Language::French, tr_fr_rows()},
          {Language::Serbian, tr_sr_rows()}};
}

// A key that occurs twice collapses into one entry, which is how KeySetsNest finds duplicates.
KeySet keys_of(std::span<const Translation> rows) {
  KeySet keys;
  for (const Translation& row : rows) keys.emplace(row.key);
  return keys;
}

// The keys of `a` that `b` lacks. `std::set_difference` needs both inputs sorted alike, which two
// KeySets are; its output arrives in order, so the hint at the end stays right.
KeySet minus(const KeySet& a, const KeySet& b) {
  KeySet out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

// True when `b` is a subset of `a`, so also when `b` is empty.
bool contains_all(const KeySet& a, const KeySet& b) { return std::includes(a.begin(), a.end(), b.begin(), b.end()); }

// A multiset ignores order but counts repeats: "Page {page} of {pages}" and "{page}/{pages} 페이지"
// agree, while a text that drops or doubles one does not. Names are lowercase ASCII letters
// between braces; anything else in braces is not matched.
std::multiset<std::string> placeholders(std::string_view text) {
  static const std::regex brace(R"(\{[a-z]+\})");
  std::multiset<std::string> found;
  // The regex iterators point into this string, so it has to live as long as the loop.
  const std::string s(text);
  for (auto it = std::sregex_iterator(s.begin(), s.end(), brace); it != std::sregex_iterator(); ++it) found.insert(it->str());
  return found;
}

// Splits the catalogues into disjoint lists on top of the shared 486 keys: 30 in Spanish, 9 in
// German, 95 more in Czech and 373 more in Portuguese. Each list is found by subtracting the
// earlier ones.
TEST(TranslationCatalogues, KeySetsNest) {
  const KeySet shared = keys_of(japanese_pairs());
  const KeySet es = keys_of(tr_es_rows()), de = keys_of(tr_de_rows()), cs = keys_of(tr_cs_rows()),
               pt = keys_of(tr_pt_rows());
  EXPECT_EQ(shared.size(), 486u);
  for (const Catalogue& c : all_catalogues()) {
    EXPECT_EQ(keys_of(c.rows).size(), c.rows.size()) << "a key twice in " << language_code(c.language);
    EXPECT_TRUE(contains_all(keys_of(c.rows), shared)) << language_code(c.language);
  }
  // Equality, not containment: these five have no key beyond the shared list.
  for (const auto& rows : {tr_zh_rows(), tr_ko_rows(), tr_ru_rows(), tr_fr_rows(), tr_sr_rows()})
    EXPECT_EQ(keys_of(rows), shared);

  const KeySet pivot_list = minus(es, shared);
  const KeySet menu_list = minus(de, shared);
  // Czech holds the German extras too, so they are taken off first: 590 - 486 - 9 = 95.
  const KeySet czech_list = minus(minus(cs, shared), menu_list);
  EXPECT_EQ(pivot_list.size(), 30u);
  EXPECT_EQ(menu_list.size(), 9u);
  EXPECT_TRUE(contains_all(cs, menu_list));
  EXPECT_EQ(czech_list.size(), 95u);
  EXPECT_TRUE(contains_all(pt, menu_list));
  EXPECT_TRUE(contains_all(pt, czech_list));
  const KeySet pt_pivot = {"Columns", "Outline", "Rows"};
  EXPECT_TRUE(contains_all(pivot_list, pt_pivot));
  // Portuguese holds the German and Czech extras and three of the Spanish ones: 966 - 486 - 9 - 95
  // - 3 = 373.
  const KeySet portuguese_list = minus(minus(minus(minus(pt, shared), menu_list), czech_list), pt_pivot);
  EXPECT_EQ(portuguese_list.size(), 373u);
  // Portuguese and Spanish have in common the shared keys and the three above, nothing else: 966 -
  // 486 - 3 = 477 keys remain.
  EXPECT_TRUE(minus(pt, keys_of(tr_es_rows())).size() == pt.size() - shared.size() - 3);

  KeySet every;
  for (const Catalogue& c : all_catalogues()) every.merge(keys_of(c.rows));
  // The lists do not overlap: 486 + 30 + 9 + 95 + 373 = 993.
  EXPECT_EQ(every.size(), 993u);

  const std::map<Language, std::size_t> counts = {
      {Language::Spanish, 516}, {Language::Chinese, 486}, {Language::Japanese, 486}, {Language::Korean, 486},
      {Language::Russian, 486}, {Language::Portuguese, 966}, {Language::German, 495}, {Language::Czech, 590},
      {Language::French, 486},  {Language::Serbian, 486}};
  for (const Catalogue& c : all_catalogues()) EXPECT_EQ(c.rows.size(), counts.at(c.language)) << language_code(c.language);
}

// A dialog's window title and the names of its pages are shown through `tr`: every catalogue holds each
// of them, so no language shows a dialog's title or a page in English. A page a context key names in
// any catalogue ("Format Cells|Fill") is looked up by that key.
TEST(TranslationCatalogues, EveryDialogTitleAndPageIsTranslated) {
  // The union has to be complete before the check starts, because a context key found in one
  // catalogue is then demanded of them all.
  KeySet every;
  for (const Catalogue& c : all_catalogues()) every.merge(keys_of(c.rows));
  std::size_t titles = 0;
  for (const Catalogue& c : all_catalogues()) {
    const KeySet keys = keys_of(c.rows);
    std::string missing;
    for (const DialogRow& row : dialog_rows()) {
      ++titles;
      // The product's name is the title of its own messages, the same in every language.
      if (row.title != "Ombrisk" && !keys.contains(row.title)) missing += " \"" + std::string(row.title) + "\"";
      for (const std::string_view page : row.steps.pages) {
        const std::string in_context = std::string(row.title) + "|" + std::string(page);
        // For the page "Fill" of "Format Cells" the key is "Format Cells|Fill" if some catalogue
        // has it, and plain "Fill" otherwise.
        const std::string key = every.contains(in_context) ? in_context : std::string(page);
        if (!keys.contains(key)) missing += " \"" + key + "\"";
      }
    }
    // The gaps are gathered first, so one failure names all that a language lacks.
    EXPECT_EQ(missing, "") << language_code(c.language);
  }
  // Counted once per language and dialog. It keeps the test from passing on an empty or shrunken
  // dialog list, where the loops would check nothing.
  EXPECT_GE(titles, 10 * 70u);
}

// Lengths here are in bytes, not characters. The longest key, 77 bytes, is what
// MissesFallBackToEnglish goes one past.
TEST(TranslationCatalogues, KeysAndTextsKeepTheirShape) {
  const KeySet everywhere = {"Options|Save", "Options|General", "Sheet Options|View", "Page Layout|Orientation",
                             "Format Cells|Fill"};
  const KeySet portuguese_only = {"Tab|Insert"};
  for (const Catalogue& c : all_catalogues()) {
    const std::string_view code = language_code(c.language);
    const bool two_bytes = c.language == Language::Portuguese || c.language == Language::Czech;
    std::size_t shortest = 1000, longest = 0;
    KeySet contexts;
    for (const Translation& row : c.rows) {
      shortest = std::min(shortest, row.key.size());
      longest = std::max(longest, row.key.size());
      EXPECT_EQ(placeholders(row.key), placeholders(row.text)) << code << ": " << row.key;
      EXPECT_FALSE(row.text.empty()) << code << ": " << row.key;
      // The bar separates context from word in a key; in a text it would be shown to the user.
      EXPECT_EQ(row.text.find('|'), std::string_view::npos) << code << ": " << row.key;
      if (row.key.find('|') != std::string_view::npos) contexts.emplace(row.key);
    }
    EXPECT_EQ(shortest, two_bytes ? 2u : 3u) << code;
    EXPECT_EQ(longest, 77u) << code;
    KeySet want = everywhere;
    if (c.language == Language::Portuguese) want.insert(portuguese_only.begin(), portuguese_only.end());
    // An exact match, so a new context key in a catalogue must be entered in `everywhere` or
    // `portuguese_only`.
    EXPECT_EQ(contexts, want) << code;
    EXPECT_NE(tr(c.language, "About\nOmbrisk").find("Ombrisk"), std::string_view::npos) << code;
  }
  // The Automate tooltip's mended English text is the key; the old text is not.
  for (const Language language : {Language::Czech, Language::Portuguese}) {
    // A miss returns the English unchanged, so a different result shows that the key was found.
    EXPECT_NE(tr(language, "Commands and automation"), "Commands and automation");
    EXPECT_EQ(tr(language, "How agents drive Ombrisk (MCP / control channel)"),
              "How agents drive Ombrisk (MCP / control channel)");
  }
}

// Also catches a key listed twice with different texts, since one lookup cannot return both.
TEST(TranslationCatalogues, EveryRowIsFoundThroughTr) {
  for (const Catalogue& c : all_catalogues()) {
    for (const Translation& row : c.rows) {
      const std::string copy(row.key);  // another buffer: the match is by content
      EXPECT_EQ(tr(c.language, copy), row.text) << language_code(c.language) << ": " << row.key;
    }
  }
}

TEST(TranslationCatalogues, TellingRows) {
  struct Case {
    Language language;
    std::string key;
    std::string text;
  };
  // Picked for keys that are easily confused: with and without context (Russian "Options|Save" and
  // "Save" differ), by case ("None" and "none"), and with line breaks, which are part of the key.
  const std::vector<Case> cases = {
      {Language::Spanish, "Options|Save", "Guardar"},
      {Language::Spanish, "Save", "Guardar"},
      {Language::Spanish, "{n} h ago", "hace {n} h"},
      {Language::Russian, "Options|Save", "Сохранение"},
      {Language::Russian, "Save", "Сохранить"},
      {Language::Russian, "Text\nBox", "Текстовое\nполе"},
      {Language::Russian, "Back", "Назад"},
      {Language::Russian, "Previous", "Назад"},
      {Language::Korean, "Page {page} of {pages}", "{page}/{pages} 페이지"},
      {Language::Korean, "About\nOmbrisk", "Ombrisk\n정보"},
      {Language::Portuguese, "None", "Nenhum"},
      {Language::Portuguese, "none", "nenhuma"},
      {Language::Portuguese, "Tab|Insert", "Inserir"},
      {Language::Portuguese, "Insert", "Inserir"},
      {Language::Portuguese, "Do you want to save the changes you made to {title}?",
       "Deseja salvar as alterações feitas em {title}?"},
      {Language::Portuguese, "Join the Sevrano Discord", "Participe do Discord da Sevrano"},
      {Language::Portuguese, "Search commands (⌘⇧Space)", "Pesquisar comandos (⌘⇧Space)"},
      {Language::German, "Page {page} of {pages}", "Seite {page} von {pages}"},
      {Language::German, "Name\nManager", "Namens-\nmanager"},
      {Language::French, "100%", "100 %"},
      {Language::Czech, "100%", "100 %"},
      {Language::French, "Print\nTitles", "Titres à\nimprimer"},
      {Language::Czech, "AutoSum", "Automatický\nsoučet"},
      {Language::Czech, "Page Layout|Orientation", "Orientace"},
      {Language::Czech, "Orientation", "Orientace textu"},
      {Language::Serbian, "Options|General", "Opšte"},
      {Language::Serbian, "General", "Opšte"},
      {Language::Chinese, "File\nName", "文件名"},
      {Language::Chinese, "Sheet Options|View", "屏幕"},
      {Language::Japanese, "Page {page} of {pages}", "{page} / {pages} ページ"},
      {Language::Japanese, "Top\nAlign", "上揃え"},
      {Language::Japanese, "Page\nNumber", "ページ\n番号"},
      {Language::Japanese, "Options|General", "全般"},
  };
  for (const Case& c : cases) EXPECT_EQ(tr(c.language, c.key), c.text) << language_code(c.language) << ": " << c.key;

  // Pairs of keys that share one text.
  EXPECT_EQ(tr(Language::Russian, "Data\nAnalysis"), tr(Language::Russian, "Data Analysis"));
  // Were both keys missing, `tr` would return the two different English forms, so equal results
  // mean more than a double miss.
  EXPECT_EQ(tr(Language::Chinese, "Data\nAnalysis"), tr(Language::Chinese, "Data Analysis"));
  EXPECT_EQ(tr(Language::Portuguese, "Confidence Level (%):"), tr(Language::Portuguese, "Confidence level (%):"));
}

// A miss gives back the text as it came, except that a context key loses its context:
// "Options|Advanced" is shown as "Advanced".
TEST(TranslationCatalogues, MissesFallBackToEnglish) {
  struct Case {
    Language language;
    std::string text;
    std::string shown;
  };
  // One byte longer than the longest key in any catalogue.
  const std::string long_text(78, 'a');
  const std::vector<Case> cases = {
      {Language::Spanish, "", ""},
      {Language::Portuguese, long_text, long_text},
      {Language::Spanish, "Tab|Insert", "Insert"},      // a context key only Portuguese has
      {Language::Japanese, "Options|Advanced", "Advanced"},
      {Language::Portuguese, "NONE", "NONE"},           // case matters
      {Language::German, "save", "save"},
      {Language::French, "Save ", "Save "},             // so do blanks
      {Language::Korean, " Save", " Save"},
      {Language::Chinese, "Top Align", "Top Align"},    // the one-line form of a two-line key
  };
  for (const Case& c : cases) EXPECT_EQ(tr(c.language, c.text), c.shown) << language_code(c.language) << ": " << c.text;
}

}  // namespace
}  // namespace quorvel::ui
