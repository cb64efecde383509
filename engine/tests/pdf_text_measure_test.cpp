#include "engine/paper/pdf_text_measure.hpp"

#include <gtest/gtest.h>

namespace quorvel::engine::pdf_text_measure_test {

// Chart layout for a PDF page measures in the page's fonts: Helvetica, or Helvetica-Bold for bold.
TEST(PdfTextMeasure, MeasuresInHelveticaAndItsBold) {
  const PdfTextMeasure pdf_measure;
  const chart::TextMeasure& measure = pdf_measure;
  EXPECT_EQ(measure.text_width("Hello", 10, false), 22.78f);  // 722 + 556 + 222 + 222 + 556
  EXPECT_EQ(measure.text_width("Hello", 10, true), 24.45f);   // 722 + 556 + 278 + 278 + 611
  EXPECT_EQ(measure.text_width("é中", 1000, false), 1112.0f);
  EXPECT_EQ(measure.text_width("", 12, true), 0.0f);
}

}  // namespace quorvel::engine::pdf_text_measure_test
