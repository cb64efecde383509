// Saving as .xlsx: a sheet of 100,000 rows × 10 columns of numbers (target: at most 1.2 s for the
// whole save, archive included), the same sheet with text and formulas mixed in, and the parts of
// the work on their own (the worksheet text, and DEFLATE of that text on 1, 2 and 8 threads), and
// the walk that finds a compressed chunk's final block, against zlib's inflate stopping at each block.
//
// QUORVEL_XLSX_WRITE_OUT=path makes BM_WriteNumbers leave its package there, for
// xlsx_write_vs_peers.sh, which compares with other programs writing the same data.

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"
#include "xlsx/deflate_blocks.hpp"
#include "xlsx/write_parts.hpp"
#include "xlsx/writer.hpp"
#include "xlsx/zip_writer.hpp"

namespace {

using namespace quorvel;

constexpr std::uint32_t ROWS = 100'000;
constexpr std::uint32_t COLS = 10;

// Column c of row r: whole numbers in even columns, two-decimal amounts in odd ones; the same
// numbers xlsx_write_vs_peers.sh generates.
double number_at(std::uint32_t r, std::uint32_t c) {
  const std::uint64_t x = (std::uint64_t(r) * 2654435761u + c * 40503u) % 1000003u;
  return c % 2 == 0 ? double(x) : double(x) / 100.0;
}

const model::Workbook& numbers_workbook() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    model::Sheet& s = *model::sheet_mut(w, 0);
    for (std::uint32_t r = 0; r < ROWS; ++r) {
      for (std::uint32_t c = 0; c < COLS; ++c) {
        model::Cell cell;
        cell.value = core::Value::number(number_at(r, c));
        model::store_set_cell(s.cells, r, c, std::move(cell));
      }
    }
    return w;
  }();
  return wb;
}

// Numbers, short texts from a pool of 5,000, and a formula in the last column.
const model::Workbook& mixed_workbook() {
  static const model::Workbook wb = [] {
    model::Workbook w = model::new_workbook();
    model::Sheet& s = *model::sheet_mut(w, 0);
    std::mt19937 rng(7);
    for (std::uint32_t r = 0; r < ROWS; ++r) {
      for (std::uint32_t c = 0; c < COLS; ++c) {
        model::Cell cell;
        if (c == COLS - 1) {
          const std::string row = std::to_string(r + 1);
          std::string text = "A";
          text += row;
          text += "*2+B";
          text += row;
          cell.formula = model::share_formula(model::formula_from_text(text));
          cell.value = core::Value::number(number_at(r, 0) * 2 + number_at(r, 1));
        } else if (c % 3 == 2) {
          cell.value = core::text_value("item " + std::to_string(rng() % 5000));
        } else {
          cell.value = core::Value::number(number_at(r, c));
        }
        model::store_set_cell(s.cells, r, c, std::move(cell));
      }
    }
    return w;
  }();
  return wb;
}

void BM_WriteNumbers(benchmark::State& state) {
  const model::Workbook& wb = numbers_workbook();
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = xlsx::write_xlsx(wb, xlsx::XlsxKind::Xlsx);
    if (!bytes) state.SkipWithError("the save failed");
    size = bytes ? bytes->size() : 0;
    if (const char* out = std::getenv("QUORVEL_XLSX_WRITE_OUT"); out && bytes) {
      std::ofstream(out, std::ios::binary) << *bytes;
    }
    benchmark::DoNotOptimize(size);
  }
  state.counters["cells"] = double(ROWS) * COLS;
  state.counters["package_bytes"] = double(size);
}
BENCHMARK(BM_WriteNumbers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WriteMixed(benchmark::State& state) {
  const model::Workbook& wb = mixed_workbook();
  for (auto _ : state) {
    auto bytes = xlsx::write_xlsx(wb, xlsx::XlsxKind::Xlsx);
    if (!bytes) state.SkipWithError("the save failed");
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_WriteMixed)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The worksheet text alone, and its compression alone: where the time of a save goes.
void BM_WorksheetTextNumbers(benchmark::State& state) {
  const model::Workbook& wb = numbers_workbook();
  std::size_t size = 0;
  for (auto _ : state) {
    xlsx::PackageParts parts;
    const xlsx::WorksheetOutput out = xlsx::write_worksheet(wb, 0, true, parts);
    size = out.text.size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["text_bytes"] = double(size);
  state.counters["bytes_per_second"] = benchmark::Counter(double(size), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WorksheetTextNumbers)->Unit(benchmark::kMillisecond);

// The argument is the number of threads that compress the chunks of the large part.
void BM_DeflateWorksheet(benchmark::State& state) {
  xlsx::PackageParts parts;
  const std::string text = xlsx::write_worksheet(numbers_workbook(), 0, true, parts).text;
  for (auto _ : state) {
    xlsx::ZipWriter zip(xlsx::ZipWriter::DEFAULT_LEVEL, static_cast<unsigned>(state.range(0)));
    auto added = zip.add("xl/worksheets/sheet1.xml", text);
    if (!added) state.SkipWithError("deflate failed");
    auto bytes = zip.finish();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_DeflateWorksheet)->Unit(benchmark::kMillisecond)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

// The first chunk of the worksheet text compressed whole at the writer's level, as the chunked
// compressor makes it before joining it to the next.
const std::string& compressed_chunk(std::size_t& input_size) {
  static std::size_t size = 0;
  static const std::string chunk = [] {
    xlsx::PackageParts parts;
    const std::string text = xlsx::write_worksheet(numbers_workbook(), 0, true, parts).text.substr(0, xlsx::DEFLATE_CHUNK);
    size = text.size();
    libdeflate_compressor* c = libdeflate_alloc_compressor(xlsx::ZipWriter::DEFAULT_LEVEL);
    std::string out(libdeflate_deflate_compress_bound(c, text.size()), '\0');
    out.resize(libdeflate_deflate_compress(c, text.data(), text.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
  }();
  input_size = size;
  return chunk;
}

// Argument 0: zlib's inflate stopping at each block edge (what the compressor did before); 1: the
// walk of the block codes. Bytes processed are those of the chunk before compression.
void BM_FinalBlockWalk(benchmark::State& state) {
  std::size_t input_size = 0;
  const std::string& chunk = compressed_chunk(input_size);
  std::vector<unsigned char> sink(1 << 16);
  for (auto _ : state) {
    std::uint64_t header_bit = 0;
    if (state.range(0) == 1) {
      header_bit = xlsx::deflate_final_block(chunk)->header_bit;
    } else {
      z_stream zs{};
      inflateInit2(&zs, -MAX_WBITS);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
      zs.avail_in = uInt(chunk.size());
      for (;;) {
        zs.next_out = sink.data();
        zs.avail_out = uInt(sink.size());
        if (inflate(&zs, Z_BLOCK) != Z_OK || ((zs.data_type & 128) != 0 && (zs.data_type & 64) != 0)) break;
        if ((zs.data_type & 128) != 0) header_bit = std::uint64_t(zs.next_in - reinterpret_cast<const Bytef*>(chunk.data())) * 8 - std::uint64_t(zs.data_type & 7);
      }
      inflateEnd(&zs);
    }
    benchmark::DoNotOptimize(header_bit);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input_size));
}
BENCHMARK(BM_FinalBlockWalk)->Unit(benchmark::kMicrosecond)->Arg(0)->Arg(1);

}  // namespace
