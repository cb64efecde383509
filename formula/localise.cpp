/*
 * Translates function names in both directions by searching one small table, so a pair added there
 * works both ways.
 */
#include "formula/localise.hpp"

#include "core/text.hpp"

namespace quorvel::formula {

namespace {

struct NamePair {
  std::string_view english;
  std::string_view spanish;
};

constexpr NamePair kNames[] = {
    {"SUM", "SUMA"},         {"AVERAGE", "PROMEDIO"}, {"IF", "SI"},          {"COUNT", "CONTAR"},
    {"SUMIF", "SUMAR.SI"},   {"COUNTIF", "CONTAR.SI"}, {"VLOOKUP", "BUSCARV"}, {"TODAY", "HOY"},
    {"TRUE", "VERDADERO"},   {"FALSE", "FALSO"},
};

}  // namespace

std::string localize_function_name(bool spanish, std::string_view name) {
  if (spanish) {
    for (const auto& p : kNames)
      if (core::equals_ascii_nocase(name, p.english)) return std::string(p.spanish);
  }
  return std::string(name);
}

// Given SUMAR.SI this returns SUMIF; an English name is not in the Spanish column and comes back
// as it was.
std::string delocalize_function_name(bool spanish, std::string_view name) {
  if (spanish) {
    for (const auto& p : kNames)
      if (core::equals_ascii_nocase(name, p.spanish)) return std::string(p.english);
  }
  return std::string(name);
}

// Holds its own copy of the two words, so changing them in the table does not change them here.
std::optional<bool> parse_spanish_bool(std::string_view word) {
  if (core::equals_ascii_nocase(word, "VERDADERO")) return true;
  if (core::equals_ascii_nocase(word, "FALSO")) return false;
  return std::nullopt;
}

}  // namespace quorvel::formula
