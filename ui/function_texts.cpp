// The function catalogue's rows, kept once, and the help texts read from them.

#include "ui/function_texts.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "engine/function_catalogue.hpp"
#include "formula/localise.hpp"

namespace quorvel::ui {

namespace {

// Answers lookups of function names, signatures and descriptions from one catalogue held in
// memory, with a small Spanish table laid over it. Plain lookups search the catalogue rows by
// name. The localized ones first turn the name into its English form, then in Spanish try the
// Spanish table and fall back to the catalogue text. The rows and the name list are built on first
// use and then stay unchanged, so pointers and spans into them remain valid until the program's
// statics are destroyed.
struct SpanishHelp {
  std::string_view english, signature, description;
};
// The functions of the Spanish name table, with their Spanish help.
constexpr SpanishHelp SPANISH_FUNCTION_HELP[] = {
    {"SUM", "SUMA(número1; [número2]; ...)", "Suma los números."},
    {"AVERAGE", "PROMEDIO(número1; [número2]; ...)", "Devuelve el promedio de los números."},
    {"IF", "SI(prueba_lógica; valor_si_verdadero; [valor_si_falso])", "Devuelve un valor según una condición."},
    {"COUNT", "CONTAR(valor1; [valor2]; ...)", "Cuenta las celdas que contienen números."},
    {"SUMIF", "SUMAR.SI(rango; criterio; [rango_suma])", "Suma las celdas que cumplen un criterio."},
    {"COUNTIF", "CONTAR.SI(rango; criterio)", "Cuenta las celdas que cumplen un criterio."},
    {"VLOOKUP", "BUSCARV(valor_buscado; matriz; indicador_columnas; [ordenado])",
     "Busca un valor en la primera columna de una tabla."},
    {"TODAY", "HOY()", "Devuelve la fecha actual."},
    {"TRUE", "VERDADERO()", "Devuelve el valor lógico VERDADERO."},
    {"FALSE", "FALSO()", "Devuelve el valor lógico FALSO."},
};

// The match is exact, case included, unlike find_row, so a name in another case misses this table
// and gets the catalogue text instead.
const SpanishHelp* spanish_help(std::string_view english) {
  for (const SpanishHelp& row : SPANISH_FUNCTION_HELP)
    if (row.english == english) return &row;
  return nullptr;
}

// Rows that are not objects or lack a string name are skipped, so a returned row can be searched
// by key without another check. With duplicate names the first row wins.
const nlohmann::json* find_row(std::string_view name) {
  for (const nlohmann::json& row : function_catalogue_rows()) {
    if (!row.is_object()) continue;
    const auto it = row.find("name");
    if (it == row.end() || !it->is_string()) continue;
    if (core::equals_ascii_nocase(it->get_ref<const std::string&>(), name)) return &row;
  }
  return nullptr;
}

// An unknown function, an absent key and a value that is not a string all give nullopt.
std::optional<std::string> row_text(std::string_view name, const char* key) {
  const nlohmann::json* row = find_row(name);
  if (!row) return std::nullopt;
  const auto it = row->find(key);
  if (it == row->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

const nlohmann::json& function_catalogue_rows() {
  static const nlohmann::json rows = engine::function_catalogue();
  return rows;
}

std::span<const std::string> function_help_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const nlohmann::json& row : function_catalogue_rows()) {
      if (!row.is_object()) continue;
      const auto it = row.find("name");
      if (it != row.end() && it->is_string()) out.push_back(it->get<std::string>());
    }
    return out;
  }();
  return names;
}

// Hands out a copy of the whole row, so a caller may change it without touching the shared
// catalogue.
std::optional<nlohmann::json> function_help_text(std::string_view name) {
  const nlohmann::json* row = find_row(name);
  if (!row) return std::nullopt;
  return *row;
}

std::optional<std::string> function_signature_text(std::string_view name) { return row_text(name, "signature"); }
std::optional<std::string> function_description_text(std::string_view name) { return row_text(name, "description"); }

std::optional<std::string> localized_function_signature(std::string_view name, bool spanish) {
  const std::string english = formula::delocalize_function_name(spanish, name);
  if (spanish) {
    if (const SpanishHelp* row = spanish_help(english)) return std::string(row->signature);
  }
  std::optional<std::string> signature = function_signature_text(english);
  // Catalogue signatures separate arguments with commas, while the Spanish form uses semicolons:
  // "F(a, b)" becomes "F(a; b)". Every comma in the text is replaced, and the words stay as the
  // catalogue has them.
  if (signature && spanish) std::replace(signature->begin(), signature->end(), ',', ';');
  return signature;
}

std::optional<std::string> localized_function_description(std::string_view name, bool spanish) {
  const std::string english = formula::delocalize_function_name(spanish, name);
  if (spanish) {
    if (const SpanishHelp* row = spanish_help(english)) return std::string(row->description);
  }
  return function_description_text(english);
}

}  // namespace quorvel::ui
