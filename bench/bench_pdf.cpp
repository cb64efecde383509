// The PDF writer: building and writing a document of export size, and its hot pieces.
//
// Targets: 2,000 pages of 500 text runs and 500 filled rectangles each (about 100 MB) built and
// written within 400 ms; pdf_number within 20 ns; run_length_encode at 1 GB/s or more on picture
// samples; pdf_text_width of 100 characters within 150 ns; wrap_text_lines of a 32,767-character
// cell within 1 ms.
//
// Measured in a Release build on this shared 15-core virtual machine under a load average of about
// 34 (other builds running), medians of three runs:
//   2,000 pages built and written (107 MB)     300 ms      target 400 ms
//   pdf_number                                 14 ns       target 20 ns
//   run_length_encode, chart picture           1.5-2.0 GB/s   (noise, all literal: 1.1-1.9 GB/s)
//   pdf_text_width, 100 ASCII characters       64-72 ns    target 150 ns (accented text: 103 ns)
//   wrap_text_lines, 32,767 characters         157 us      target 1 ms (832 lines)

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/encoders.hpp"
#include "pdf/fonts.hpp"

namespace {

using namespace quorvel::pdf;

// Pages of cells: a fill and a text for each of 500 cells, 20 columns of 25 rows. The cell texts
// are made beforehand, as the page renderer has them from the cells' display texts.
void BM_PdfBuildAndWrite2000Pages(benchmark::State& state) {
  std::vector<std::string> texts(500 * 2000);
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = "Item " + std::to_string(i) + "." + std::to_string(i % 89);
  std::size_t bytes = 0;
  for (auto _ : state) {
    PdfDocument document;
    for (int p = 0; p < 2000; ++p) {
      PdfPage& page = document.add_page(612, 792);
      for (int cell = 0; cell < 500; ++cell) {
        const float x = 36 + static_cast<float>(cell % 20) * 27;
        const float y = 36 + static_cast<float>(cell / 20) * 28.5f;
        page.fill_rect(x, y, 27, 28.5f, 0xFF000000u | static_cast<std::uint32_t>(cell * 2654435761u >> 8));
        page.draw_text(x + 2, y + 20, 10, StandardFont::Helvetica, 0xFF000000u, texts[p * 500 + cell]);
      }
    }
    const std::string file = write_pdf(std::move(document));
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PdfBuildAndWrite2000Pages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PdfNumber(benchmark::State& state) {
  std::vector<float> values;
  std::mt19937 random(3);
  for (int i = 0; i < 1024; ++i) {
    switch (i % 4) {
      case 0:
        values.push_back(static_cast<float>(random() % 800));
        break;  // whole points
      case 1:
        values.push_back(static_cast<float>(random() % 80000) / 100.0f);
        break;  // fractions
      case 2:
        values.push_back(static_cast<float>(random() % 256) / 255.0f);
        break;  // colours
      default:
        values.push_back(static_cast<float>(random() % 2000000) / 7.0f - 1e5f);
        break;  // anything
    }
  }
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(pdf_number(values[i++ & 1023]));
}
BENCHMARK(BM_PdfNumber);

// Samples of a chart picture: flat areas, antialiased edges, a gradient band.
std::vector<std::uint8_t> picture_samples(std::size_t width, std::size_t height) {
  std::vector<std::uint8_t> rgb(3 * width * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* p = &rgb[3 * (y * width + x)];
      const bool bar = (x / 40) % 3 == 0 && y > height / 3;
      const bool gradient = y < height / 8;
      const std::uint8_t edge = (x % 40 == 0) ? 128 : 0;
      p[0] = gradient ? static_cast<std::uint8_t>(x * 255 / width) : bar ? 68 : 255 - edge;
      p[1] = gradient ? static_cast<std::uint8_t>(y * 2) : bar ? 114 : 255 - edge;
      p[2] = gradient ? 200 : bar ? 196 : 255;
    }
  }
  return rgb;
}

void BM_RunLengthEncodePicture(benchmark::State& state) {
  const std::vector<std::uint8_t> samples = picture_samples(1600, 1200);
  std::string out;
  for (auto _ : state) {
    out.clear();
    append_run_length_encoded(out, samples);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
  state.counters["ratio"] = static_cast<double>(out.size()) / static_cast<double>(samples.size());
}
BENCHMARK(BM_RunLengthEncodePicture)->Unit(benchmark::kMillisecond);

// Noise: nothing repeats, every byte goes into literal blocks.
void BM_RunLengthEncodeNoise(benchmark::State& state) {
  std::vector<std::uint8_t> samples(4 << 20);
  std::mt19937 random(9);
  for (auto& b : samples) b = static_cast<std::uint8_t>(random());
  std::string out;
  for (auto _ : state) {
    out.clear();
    append_run_length_encoded(out, samples);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * samples.size()));
}
BENCHMARK(BM_RunLengthEncodeNoise)->Unit(benchmark::kMillisecond);

void BM_PdfTextWidth100(benchmark::State& state) {
  const std::string text =
      "Quarterly revenue by region, 2026 (in thousands of euros) - North, South, East and West total";
  std::string hundred = (text + text).substr(0, 100);
  for (auto _ : state) benchmark::DoNotOptimize(pdf_text_width(StandardFont::Helvetica, 11, hundred));
}
BENCHMARK(BM_PdfTextWidth100);

void BM_PdfTextWidth100Accented(benchmark::State& state) {
  std::string text;
  while (text.size() < 100) text += "Grüße aus Zürich, café – ";
  // 100 characters, a few of them two bytes long.
  std::string hundred;
  std::size_t chars = 0;
  for (std::size_t i = 0; chars < 100; ++i) {
    hundred.push_back(text[i % text.size()]);
    if ((static_cast<unsigned char>(text[(i + 1) % text.size()]) & 0xC0) != 0x80) ++chars;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pdf_text_width(StandardFont::TimesBold, 11, hundred));
}
BENCHMARK(BM_PdfTextWidth100Accented);

void BM_WrapTextLinesFullCell(benchmark::State& state) {
  const std::string words[] = {"the", "quarterly", "figures", "show",  "a",       "rise", "of",    "12.5%",
                               "in",  "sales",     "across",  "every", "region,", "with", "North", "leading"};
  std::string cell;
  for (std::size_t i = 0; cell.size() < 32767; ++i) cell += words[(i * 7) % std::size(words)] + " ";
  cell.resize(32767);
  std::size_t lines = 0;
  for (auto _ : state) {
    const auto wrapped = wrap_text_lines(cell, StandardFont::Helvetica, 11, 200);
    lines = wrapped.size();
    benchmark::DoNotOptimize(wrapped.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_WrapTextLinesFullCell)->Unit(benchmark::kMicrosecond);

}  // namespace
