#pragma once
// The workbook the reference information forms are asked about: numbers in A1:A10, a formula in
// D1, a second and third sheet, and the defined name Sales.

#include "calc/tests/test_book.hpp"

namespace quorvel::calc::testing {

inline TestBook reference_info_book() {
  TestBook book;
  book.add_sheet("Sheet2").add_sheet("Sheet3");
  for (int r = 1; r <= 10; ++r) book.set(cell("A", r), r);
  book.formula("D1", "SUM(B1:B3)");
  book.set("D2", 5);
  book.set("Sheet2!A1", 21).set("Sheet2!C2", 23);
  model::DefinedName sales;
  sales.name = "Sales";
  sales.formula = "Sheet1!$A$1:$A$5";
  book.wb.names.mut().push_back(sales);
  return book;
}

}  // namespace quorvel::calc::testing
