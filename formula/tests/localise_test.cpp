/*
 * Checks that function names and boolean words are carried between English and Spanish regardless
 * of case, and that a name with no translation comes back unchanged.
 */
#include <gtest/gtest.h>

#include "formula/localise.hpp"

namespace quorvel::formula {
namespace {

// The entry " SUM" pins that names are matched untrimmed: its leading space is enough to miss.
TEST(Localise, FunctionNamesBothWays) {
  const std::pair<const char*, const char*> to_spanish[] = {
      {"sum", "SUMA"}, {"Vlookup", "BUSCARV"}, {"true", "VERDADERO"}, {"countif", "CONTAR.SI"},
      {"SUMIFS", "SUMIFS"}, {"MAX", "MAX"}, {" SUM", " SUM"}, {"", ""},
  };
  for (const auto& [en, es] : to_spanish) EXPECT_EQ(localize_function_name(true, en), es) << en;
  // With the flag false nothing is translated, and "Sum" even keeps its mixed case.
  EXPECT_EQ(localize_function_name(false, "Sum"), "Sum");

  const std::pair<const char*, const char*> to_english[] = {
      {"suma", "SUM"}, {"Contar.Si", "COUNTIF"}, {"hoy", "TODAY"}, {"SUMA.SI", "SUMA.SI"}, {"falso", "FALSE"},
  };
  for (const auto& [es, en] : to_english) EXPECT_EQ(delocalize_function_name(true, es), en) << es;
  EXPECT_EQ(delocalize_function_name(false, "SUMA"), "SUMA");
}

TEST(Localise, SpanishBooleans) {
  EXPECT_EQ(parse_spanish_bool("Verdadero"), true);
  EXPECT_EQ(parse_spanish_bool("FALSO"), false);
  for (const char* w : {"FALSE", "VERDADEROS", "", "FALS"}) EXPECT_FALSE(parse_spanish_bool(w)) << w;
}

}  // namespace
}  // namespace quorvel::formula
