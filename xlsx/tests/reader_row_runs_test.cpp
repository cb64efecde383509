// Rows parsed on several threads, in pieces however small, give exactly the workbook, the notices
// and the written workbook of rows read one at a time: numbering, formulas of every kind (shared
// ones whose master is given again within a run among them), texts, rows the fast reader
// declines, damage, and windows cutting the runs anywhere.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "xlsx/read_rows_pool.hpp"
#include "xlsx/read_sheet.hpp"
#include "xlsx/repeated_texts.hpp"
#include "xlsx/tests/reader_test_support.hpp"
#include "xlsx/writer.hpp"

namespace quorvel::xlsx::testing {
namespace {

struct ReadResult {
  std::string text;
  std::string written;
};

// The process's settings for the rows of the reads while it lives.
struct SettingsFor {
  explicit SettingsFor(const RowRunSettings& runs) { set_row_run_settings(runs); }
  ~SettingsFor() { set_row_run_settings(before); }
  RowRunSettings before = row_run_settings();
};

ReadResult read_with(const std::string& bytes, const PartWindows& windows, const RowRunSettings& runs) {
  const SettingsFor hold(runs);
  ReadResult out;
  auto package = open_package(bytes);
  if (!package) return {"open failed: " + package.error().message, {}};
  auto r = read_xlsx(std::move(*package), windows);
  if (!r) return {"read failed: " + r.error().message, {}};
  std::ostringstream s;
  // Fill groups by the order their trees are first met: the threaded read forms the same groups.
  std::map<const void*, std::size_t> groups;
  for (const auto& w : r->warnings) s << "notice " << w << "\n";
  for (const auto& sheet : r->workbook.sheets) {
    s << "sheet " << sheet->name << " rows=" << sheet->rows.size() << "\n";
    for (const auto& [row, info] : sheet->rows) {
      s << "row " << row << " size=" << info.size.value_or(-1) << " custom=" << info.custom << " hidden=" << info.hidden
        << " collapsed=" << info.collapsed << " outline=" << int(info.outline) << " style=" << info.style.value_or(0)
        << "\n";
    }
    for (const auto& e : model::all_cells(sheet->cells)) {
      s << core::cell_ref_to_a1(core::CellRef{e.row, e.col}) << " style=" << e.cell.style << " ";
      core::PrintTo(e.cell.value, &s);
      if (e.cell.formula) {
        s << " f=" << e.cell.formula->text;
        if (e.cell.formula->array) s << " array=" << core::range_ref_to_a1(*e.cell.formula->array);
        const void* tree = e.cell.formula->tree.get();
        const std::size_t group = groups.emplace(tree, groups.size()).first->second;
        s << " tree=" << (tree != nullptr ? std::to_string(group) : "none") << " moved=" << e.cell.formula->shift_rows
          << "," << e.cell.formula->shift_cols;
      }
      s << "\n";
    }
  }
  auto written = write_xlsx(r->workbook, XlsxKind::Xlsx);
  out.text = s.str();
  out.written = written ? *written : "write failed";
  return out;
}

// Some 3,000 rows of everything a row can hold, in bands: `damage` puts a broken tag in the middle.
std::string many_rows(bool damage) {
  std::string x;
  const auto num = [](std::size_t i) { return std::to_string(i); };
  for (std::size_t r = 1; r <= 3000; ++r) {
    const std::string n = num(r);
    const std::size_t band = (r / 100) % 10;
    if (damage && r == 1700) {
      x += "<row r=\"1700\"><c r=\"A1700\"><v>1</v></c>< /row>";
      continue;
    }
    if (band == 3 && r % 100 == 50) {
      // Rich inline text: the fast reader declines the row in the middle of a run.
      x += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><r><t>ri</t></r><r><t>ch</t></r></is></c>"
           "<c r=\"B" + n + "\"><v>" + n + "</v></c></row>";
      continue;
    }
    if (band == 5 && r % 100 == 20) {
      x += "<!-- between rows -->";
    }
    if (band == 7 && r % 100 < 40) {
      // Rows and cells without `r`, after a row that goes back.
      if (r % 100 == 0) x += "<row r=\"5\"><c r=\"H5\"><v>5</v></c></row>";
      x += "<row><c><v>" + n + "</v></c><c t=\"inlineStr\"><is><t>no ref</t></is></c><c s=\"2\"><v>0.5</v></c></row>";
      continue;
    }
    x += "<row r=\"" + n + "\"";
    if (r % 97 == 0) x += " ht=\"30\" customHeight=\"1\"";
    if (r % 89 == 0) x += " hidden=\"1\" outlineLevel=\"2\"";
    if (r % 83 == 0) x += " s=\"1\" customFormat=\"1\"";
    x += ">";
    x += "<c r=\"A" + n + "\" s=\"1\"><v>" + num(r * 7 % 1000) + ".25</v></c>";
    x += "<c r=\"B" + n + "\" t=\"s\"><v>" + num(r % 5) + "</v></c>";  // 4 names a missing string
    x += "<c r=\"C" + n + "\" t=\"inlineStr\"><is><t>text " + num(r % 13) + " &amp; more</t></is></c>";
    x += "<c r=\"D" + n + "\"><f>A" + n + "*2</f><v>0</v></c>";  // a column of filled formulas
    // Filled formulas that start again every 37 rows, and others broken by a different formula.
    x += "<c r=\"L" + n + "\"><f>SUM($A$" + num(r - r % 37 + 1) + ":A" + n + ")</f></c>";
    x += "<c r=\"M" + n + "\"><f>" + (r % 7 == 0 ? "B" + n + "+1" : "D" + n + "-A" + n) + "</f></c>";
    if (r % 50 == 1) {
      x += "<c r=\"E" + n + "\"><f t=\"shared\" ref=\"E" + n + ":E" + num(r + 49) + "\" si=\"" + num(r / 50) +
           "\">A" + n + "+B" + n + "</f><v>1</v></c>";
    } else {
      x += "<c r=\"E" + n + "\"><f t=\"shared\" si=\"" + num(r / 50) + "\"/><v>1</v></c>";
    }
    // One index whose master is given again every 61 rows, its followers across two columns.
    if (r % 61 == 1) {
      x += "<c r=\"N" + n + "\"><f t=\"shared\" ref=\"N" + n + ":O" + num(r + 60) + "\" si=\"5000\">" +
           ((r / 61) % 2 == 0 ? "$A$1+A1*B$2" : "SUM(A" + n + ":$B$3)") + "</f></c>";
    } else {
      x += "<c r=\"N" + n + "\"><f t=\"shared\" si=\"5000\"/></c>";
    }
    x += "<c r=\"O" + n + "\"><f t=\"shared\" si=\"5000\"/></c>";
    if (r % 40 == 3) {
      x += "<c r=\"F" + n + "\"><f t=\"array\" ref=\"F" + n + ":G" + num(r + 1) + "\">{1,2;3,4}</f><v>1</v></c>";
    } else if (r % 40 != 4) {
      x += "<c r=\"F" + n + "\" t=\"b\"><v>1</v></c><c r=\"G" + n + "\" t=\"e\"><v>#N/A</v></c>";
    } else {
      x += "<c r=\"F" + n + "\"><v>9</v></c><c r=\"G" + n + "\"><v>9</v></c>";  // inside the area: dropped
    }
    if (r % 211 == 0) x += "<c r=\"H" + n + "\"><v>not a number</v></c>";
    if (r % 307 == 0) x += "<c r=\"XFE" + n + "\"><v>1</v></c><c r=\"I" + n + "\"><f t=\"shared\" si=\"999\"/></c>";
    if (band == 2 && r % 10 == 0) {
      // Markup that looks like a row inside a row: a piece that seems to begin there does not.
      x += "<c r=\"K" + n + "\"><v>7<!-- <row r=\"1\"><c><v>0</v></c></row> --></v></c>";
    }
    if (r % 131 == 0) x += "<c r=\"J" + n + "\" t=\"str\"><v>a_x000D_b</v></c><c t=\"d\"><v>2024-13-01</v></c>";
    // Types spelled out, and types no reader knows (read as numbers and as ordinary formulas).
    if (r % 97 == 0) {
      x += "<c r=\"P" + n + "\" t=\"n\"><v> 3 </v></c><c r=\"Q" + n + "\" t=\"zz\"><v>4</v></c><c r=\"R" + n +
           "\"><f t=\"normal\">D" + n + "+1</f></c><c r=\"S" + n + "\"><f t=\"other\">D" + n + "+1</f></c>";
    }
    x += "</row>\n  ";
    if (r % 500 == 0) x += "<row r=\"1048577\"><c><v>1</v></c></row>";
  }
  return worksheet(x, "<mergeCells count=\"1\"><mergeCell ref=\"K1:L2\"/></mergeCells>");
}

PackageSpec package(bool damage) {
  PackageSpec p = one_sheet(many_rows(damage));
  p.styles = "<styleSheet xmlns=\"" + std::string(NS_MAIN) +
             "\"><cellXfs count=\"3\"><xf/><xf numFmtId=\"14\"/><xf numFmtId=\"10\"/></cellXfs></styleSheet>";
  p.shared_strings = "<sst xmlns=\"" + std::string(NS_MAIN) +
                     "\"><si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si><si><t>three</t></si></sst>";
  return p;
}

PartWindows windows_of(std::size_t window) {
  PartWindows w;
  if (window == 0) return w;  // the part read whole
  w.window = window;
  w.front = 0;
  w.ahead = 2;
  w.ahead_from = 0;
  w.whole_up_to = 0;
  return w;
}

// Reads the package on each (threads, piece size), whole and in windows of 997 bytes, and expects
// what one thread read.
void expect_read_as(const std::string& bytes, const ReadResult& expected,
                    const std::vector<std::pair<unsigned, std::size_t>>& runs) {
  for (const auto& [threads, piece] : runs) {
    for (const std::size_t window : {std::size_t(0), std::size_t(997)}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + " piece " + std::to_string(piece) + " window " +
                   std::to_string(window));
      RowRunSettings s;
      s.threads = threads;
      s.piece = piece;
      s.min_bytes = 1;
      const ReadResult got = read_with(bytes, windows_of(window), s);
      ASSERT_EQ(got.text, expected.text);
      ASSERT_TRUE(got.written == expected.written);
    }
  }
}

TEST(ReaderRowRuns, AnyThreadsAndPiecesReadAsOneRowAtATime) {
  RowRunSettings one;
  one.threads = 1;
  std::vector<RowRunSettings> settings;
  for (const auto& [threads, piece, pieces] : std::vector<std::tuple<unsigned, std::size_t, std::size_t>>{
           {2, 37, 3}, {2, 4096, 32}, {8, 200, 32}, {8, 37, 1000}, {8, 65536, 4}}) {
    RowRunSettings s;
    s.threads = threads;
    s.piece = piece;
    s.pieces = pieces;
    s.min_bytes = 1;
    settings.push_back(s);
  }
  for (const bool damage : {false, true}) {
    SCOPED_TRACE(damage ? "damaged part" : "whole part");
    const std::string bytes = build_package(package(damage));
    const ReadResult expected = read_with(bytes, windows_of(0), one);
    ASSERT_NE(expected.text.find("notice some numeric cells could not be read"), std::string::npos);
    ASSERT_EQ(expected.text.find("is damaged") != std::string::npos, damage);
    for (const std::size_t window : {std::size_t(0), std::size_t(997), std::size_t(65536)}) {
      for (const RowRunSettings& s : settings) {
        SCOPED_TRACE("window " + std::to_string(window) + " threads " + std::to_string(s.threads) + " piece " +
                     std::to_string(s.piece) + " pieces " + std::to_string(s.pieces));
        const ReadResult got = read_with(bytes, windows_of(window), s);
        ASSERT_EQ(got.text, expected.text);
        ASSERT_TRUE(got.written == expected.written);
      }
    }
  }
}

// Runs of rows without cells, read straight from the bytes as one, give the sheet of rows read one
// at a time token by token: the numbering after them, the rows among them that keep a height, a
// style, a hidden flag or an outline level, rows past the grid, white space and other forms between
// them, and windows and damage cutting the runs anywhere.
TEST(ReaderRowRuns, EmptyRowsReadAsOneRowAtATime) {
  const auto copies = [](std::string_view row, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += row;
    return out;
  };
  struct Case {
    const char* what;
    std::string sheet_data;
    std::vector<std::string> want;  // lines of the read's dump
  };
  const std::vector<Case> cases = {
      {"bare rows, then a row of cells", copies("<row/>", 2000) + "<row><c><v>1</v></c></row>",
       {"A2001 style=0 Number(1)"}},
      {"numbered rows with fields that keep nothing",
       R"(<row r="1" spans="1:2"/><row r="4" ht="15"/><row r="5" hidden="0" outlineLevel="0" collapsed="false"/>)"
       R"(<row r="6" customFormat="0" s="1"/><row r="7" s="1"/><row r="8" customHeight="1"/><row r="9"></row>)"
       R"(<row><c><v>2</v></c></row>)",
       {"sheet Sheet1 rows=0", "A10 style=0 Number(2)"}},
      {"rows that keep something among empty ones",
       copies("<row/>", 50) + R"(<row ht="30" customHeight="1"/>)" + copies("<row/>", 10) +
           R"(<row s="1" customFormat="1"/><row hidden="1"/><row r="70"/><row outlineLevel="2"/><row collapsed="1"/>)" +
           copies(R"(<row ht="15"/>)", 5) + R"(<row ht="40"/><row ht="15"/><row r="90" ht="0"/><row><c><v>3</v></c></row>)",
       {"row 50 size=40 custom=1 hidden=0 collapsed=0 outline=0 style=0", "row 71 size=-1 custom=0 hidden=0 collapsed=1",
        "row 77 size=53.3333", "row 89 size=0", "A91 style=0 Number(3)"}},
      {"white space, comments and other forms between",
       "\n  <row/>\n\t<row r=\"3\" />\r\n<row x14ac:dyDescent=\"0.25\"/> <!-- c --> <row r = \"9\"/><row\nr=\"11\"/>"
       "<row r='13'/><row r=\"&#49;5\"/><x:row r=\"17\"/><row r=\"19\"><!----></row><row/><row></row >"
       "<row><c><v>4</v></c></row>",
       {"A22 style=0 Number(4)"}},
      {"rows going back and past the grid",
       R"(<row r="1048575"/><row/><row/><row/><row r="0"/><row r="1048577"/><row r="junk"/><row/>)"
       R"(<row r="5"/><row/><row><c><v>5</v></c></row>)" +
           copies("<row/>", 20) + R"(<row r="1048570"/>)" + copies("<row/>", 20) + R"(<row r="2"><c r="A2"><v>6</v></c></row>)",
       {"A2 style=0 Number(6)", "A7 style=0 Number(5)", "notice sheet \"Sheet1\": 20 cells or rows outside the 1,048,576 \u00d7 16,384 grid were dropped"}},
      {"a run cut by damage", copies("<row/>", 30) + R"(<row r="40"/><row r="41">< /row><row/>)", {"is damaged"}},
      {"a run ending in a row cut short", copies(R"(<row r="7"/>)", 3) + R"(<row r="8"/><row r="9" ht="15)", {}},
  };
  RowRunSettings one;
  one.threads = 1;
  one.plain_scan = false;
  std::vector<RowRunSettings> settings;
  for (const unsigned threads : {1u, 8u}) {
    RowRunSettings s;
    s.threads = threads;
    s.piece = 37;
    s.min_bytes = 1;
    settings.push_back(s);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = build_package(one_sheet(worksheet(c.sheet_data)));
    const ReadResult expected = read_with(bytes, windows_of(0), one);
    for (const std::string& line : c.want) EXPECT_NE(expected.text.find(line), std::string::npos) << line << "\n" << expected.text;
    for (const std::size_t window : {std::size_t(0), std::size_t(13), std::size_t(997)}) {
      for (const RowRunSettings& s : settings) {
        SCOPED_TRACE("window " + std::to_string(window) + " threads " + std::to_string(s.threads));
        const ReadResult got = read_with(bytes, windows_of(window), s);
        ASSERT_EQ(got.text, expected.text);
        ASSERT_TRUE(got.written == expected.written);
      }
    }
  }
}

// Reads on several threads at once, each a few times: the helpers kept from one read to the next
// serve one read at a time, and every read gives what a read alone gives.
TEST(ReaderRowRuns, ReadsAtOnceOnSeveralThreads) {
  const std::string bytes = build_package(package(false));
  RowRunSettings runs;
  runs.threads = 3;
  runs.piece = 512;
  runs.pieces = 8;
  runs.min_bytes = 1;
  const ReadResult expected = read_with(bytes, windows_of(0), runs);
  const SettingsFor hold(runs);
  std::vector<std::string> got(4);
  std::vector<std::thread> readers;
  for (std::size_t t = 0; t < got.size(); ++t) {
    readers.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        auto package = open_package(bytes);
        auto r = package ? read_xlsx(std::move(*package), windows_of(t % 2 == 0 ? 0 : 997))
                         : core::Result<XlsxReadOutput, FileError>(core::Err{package.error()});
        if (!r) {
          got[t] = "read failed";
          return;
        }
        auto written = write_xlsx(r->workbook, XlsxKind::Xlsx);
        if (!written || *written != expected.written) {
          got[t] = "differs in read " + std::to_string(i);
          return;
        }
      }
    });
  }
  for (std::thread& t : readers) t.join();
  for (const std::string& g : got) EXPECT_EQ(g, "");
}

// Inline texts looked up on the parsing threads share their values as when read one row at a time:
// a short text repeated shares the first one's value while fewer than MAX_REPEATED_TEXTS are
// remembered (those met first, in one run or another), later ones and long ones have their own,
// escaped ones are read by the storing thread.
TEST(ReaderRowRuns, InlineTextsShareAsWhenReadOneRowAtATime) {
  constexpr std::size_t distinct = MAX_REPEATED_TEXTS + 600;
  constexpr std::size_t rows = distinct + 900;
  std::string x;
  for (std::size_t r = 1; r <= rows; ++r) {
    const std::string n = std::to_string(r);
    const auto cell = [&](char col, const std::string& text) {
      x += "<c r=\"" + std::string(1, col) + n + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    x += "<row r=\"" + n + "\">";
    // Rows past `distinct` repeat texts remembered and (every other one) texts met too late to be.
    const std::size_t k = r - distinct;
    cell('A', "t" + std::to_string(r <= distinct ? r : k % 2 == 1 ? k : distinct - k / 2));
    if (r % 3 == 0) cell('B', "cat-" + std::to_string(r % 7));
    if (r % 11 == 0) cell('C', std::string(70, 'L') + std::to_string(r % 2));  // longer than remembered
    if (r % 13 == 0) cell('D', "e_x0041_" + std::to_string(r % 2));
    x += "</row>";
  }
  const std::string bytes = build_package(one_sheet(worksheet(x)));
  // Each text cell, its text, and the first cell whose value shares its text.
  const auto sharing = [&](const RowRunSettings& runs) {
    const SettingsFor hold(runs);
    auto package = open_package(bytes);
    if (!package) return std::string("open failed");
    auto r = read_xlsx(std::move(*package), windows_of(0));
    if (!r) return std::string("read failed");
    std::map<const void*, std::string> first;
    std::ostringstream s;
    for (const auto& e : model::all_cells(r->workbook.sheets.front()->cells)) {
      if (!e.cell.value.is_text()) continue;
      const std::string at = core::cell_ref_to_a1(core::CellRef{e.row, e.col});
      s << at << " " << *e.cell.value.shared_text() << " " << first.emplace(e.cell.value.shared_text().get(), at).first->second
        << "\n";
    }
    return s.str();
  };
  RowRunSettings one;
  one.threads = 1;
  const std::string expected = sharing(one);
  const auto line_of = [&](const std::string& at) {
    const std::size_t from = expected.find("\n" + at + " ");
    return from == std::string::npos ? std::string() : expected.substr(from + 1, expected.find('\n', from + 1) - from - 1);
  };
  ASSERT_EQ(line_of("A" + std::to_string(distinct + 5)), "A" + std::to_string(distinct + 5) + " t5 A5");
  ASSERT_EQ(line_of("A" + std::to_string(distinct + 600)), "A" + std::to_string(distinct + 600) + " t" +
                                                               std::to_string(distinct - 300) + " A" +
                                                               std::to_string(distinct + 600));
  ASSERT_EQ(line_of("B30"), "B30 cat-2 B9");
  ASSERT_EQ(line_of("C33"), "C33 " + std::string(70, 'L') + "1 C33");
  ASSERT_EQ(line_of("D39"), "D39 eA1 D13");
  for (const auto& [threads, piece] : std::vector<std::pair<unsigned, std::size_t>>{{2, 300}, {8, 4096}, {8, 65536}}) {
    SCOPED_TRACE("threads " + std::to_string(threads) + " piece " + std::to_string(piece));
    RowRunSettings s;
    s.threads = threads;
    s.piece = piece;
    s.min_bytes = 1;
    EXPECT_EQ(sharing(s), expected);
  }
}

// Rows of plain values, which the parsing threads make ready for the sheet, stored as rows read one at
// a time store them: numbers, truth values, shared and inline texts, styles (one out of range), row
// records, rows given again (their cells merged with those stored, some replaced), rows under an array
// area given after them (its cells lose their values, an unstyled one its place), and rows beside them
// that are not plain (a missing shared string, a cell without `r`, columns going back, a blank cell).
TEST(ReaderRowRuns, PlainRowsStoreAsWhenReadOneRowAtATime) {
  std::string x;
  const auto plain_row = [&](std::size_t r, const std::string& extra) {
    const std::string n = std::to_string(r);
    x += "<row r=\"" + n + "\"";
    if (r % 7 == 0) x += " ht=\"30\" customHeight=\"1\"";
    if (r % 11 == 0) x += " ht=\"15\"";
    if (r % 13 == 0) x += " hidden=\"1\" outlineLevel=\"1\"";
    if (r % 17 == 0) x += " s=\"2\" customFormat=\"1\"";
    x += ">";
    x += "<c r=\"A" + n + "\" s=\"" + std::to_string(r % 4) + "\"><v>" + n + ".5</v></c>";
    x += "<c r=\"B" + n + "\" t=\"b\"><v>" + std::string(r % 3 == 0 ? " true " : "0") + "</v></c>";
    x += "<c r=\"C" + n + "\" t=\"s\"><v>" + std::to_string(r % 3) + "</v></c>";
    x += "<c r=\"D" + n + "\" t=\"inlineStr\"><is><t>" + (r % 5 == 0 ? "own " + n : "cat-" + std::to_string(r % 9)) +
         "</t></is></c>";
    x += "<c r=\"F" + n + "\" s=\"99\" t=\"n\"><v>" + std::to_string(r * 3) + "</v></c>";
    x += extra + "</row>";
  };
  for (std::size_t r = 1; r <= 400; ++r) {
    std::string extra;
    if (r % 41 == 0) extra = "<c r=\"G" + std::to_string(r) + "\" t=\"s\"><v>7</v></c>";  // no such string
    if (r % 43 == 0) extra = "<c t=\"inlineStr\"><is><t>no ref</t></is></c>";
    if (r % 47 == 0) extra = "<c r=\"E" + std::to_string(r) + "\"><v>1</v></c>";  // before F
    if (r % 53 == 0) extra = "<c r=\"H" + std::to_string(r) + "\"/>";
    plain_row(r, extra);
  }
  // An array area over rows already stored, those rows given again under it, then others merged.
  x += "<row r=\"50\"><c r=\"A50\"><f t=\"array\" ref=\"A50:B70\">{1;2}</f><v>1</v></c></row>";
  for (std::size_t r = 51; r <= 80; ++r) plain_row(r, "");
  for (std::size_t r = 100; r <= 130; ++r) {
    const std::string n = std::to_string(r);
    x += "<row r=\"" + n + "\"><c r=\"C" + n + "\"><v>-" + n + "</v></c><c r=\"E" + n + "\" t=\"inlineStr\"><is><t>again</t></is></c></row>";
  }
  for (std::size_t r = 401; r <= 600; ++r) plain_row(r, "");
  PackageSpec p = one_sheet(worksheet(x, {}, "<sheetFormatPr defaultRowHeight=\"15\"/>"));
  p.styles = "<styleSheet xmlns=\"" + std::string(NS_MAIN) +
             "\"><cellXfs count=\"4\"><xf/><xf numFmtId=\"14\"/><xf numFmtId=\"10\"/><xf numFmtId=\"2\"/></cellXfs></styleSheet>";
  p.shared_strings = "<sst xmlns=\"" + std::string(NS_MAIN) + "\"><si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si></sst>";
  const std::string bytes = build_package(p);
  RowRunSettings one;
  one.threads = 1;
  const ReadResult expected = read_with(bytes, windows_of(0), one);
  // Under the area: the styled cell keeps its style alone, the unstyled one is gone; beside it, kept.
  ASSERT_NE(expected.text.find("A55 style=3 Empty"), std::string::npos) << expected.text;
  ASSERT_EQ(expected.text.find("B55 "), std::string::npos);
  ASSERT_NE(expected.text.find("C55 style=0 Text(\"one\")"), std::string::npos);
  ASSERT_NE(expected.text.find("B75 style=0 TRUE"), std::string::npos);
  ASSERT_NE(expected.text.find("C110 style=0 Number(-110)"), std::string::npos);
  ASSERT_NE(expected.text.find("E110 style=0 Text(\"again\")"), std::string::npos);
  ASSERT_NE(expected.text.find("D110 style=0 Text(\"own 110\")"), std::string::npos);
  ASSERT_NE(expected.text.find("notice"), std::string::npos);
  expect_read_as(bytes, expected, {{2, 1}, {2, 700}, {4, 3000}, {8, 65536}});
}

// A run cut short by damage: the plain rows parsed past it, made ready on the parsing threads and never
// stored (their shared and inline texts held by them), are let go with the read; the rows before it
// read as one thread reads them, their shared texts still there once the read's tables are gone.
TEST(ReaderRowRuns, PlainRowsPastDamageAreLetGo) {
  std::string x;
  for (std::size_t r = 1; r <= 2000; ++r) {
    const std::string n = std::to_string(r);
    if (r == 700) {
      x += "<row r=\"700\"><c r=\"A700\"><v>1</v></c>< /row>";
      continue;
    }
    x += "<row r=\"" + n + "\"><c r=\"A" + n + "\" s=\"1\"><v>" + n + "</v></c><c r=\"B" + n + "\" t=\"s\"><v>" +
         std::to_string(r % 3) + "</v></c><c r=\"C" + n + "\" t=\"inlineStr\"><is><t>cat-" + std::to_string(r % 4) +
         "</t></is></c></row>";
  }
  PackageSpec p = one_sheet(worksheet(x, {}, "<sheetFormatPr defaultRowHeight=\"15\"/>"));
  p.styles = "<styleSheet xmlns=\"" + std::string(NS_MAIN) + "\"><cellXfs count=\"2\"><xf/><xf numFmtId=\"2\"/></cellXfs></styleSheet>";
  p.shared_strings = "<sst xmlns=\"" + std::string(NS_MAIN) + "\"><si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si></sst>";
  const std::string bytes = build_package(p);
  RowRunSettings one;
  one.threads = 1;
  const ReadResult expected = read_with(bytes, windows_of(0), one);
  ASSERT_NE(expected.text.find("is damaged"), std::string::npos) << expected.text;
  ASSERT_NE(expected.text.find("B699 style=0 Text(\"zero\")"), std::string::npos);
  expect_read_as(bytes, expected, {{2, 1}, {2, 300}, {4, 3000}, {8, 700}});
}

// Rows of values and ordinary formulas, which the parsing threads make ready with the formulas found
// members of their columns' fill groups, stored as rows read one at a time store them: cached values
// of every kind a ready row takes (none, empty, blank, a number, a truth value, a shared text), groups
// that start again every few rows or are broken by another formula (the group a piece began with is
// then not the storing thread's), a column whose formulas begin after the run, formulas that need the
// "@" of implicit intersection, texts with references and white space, the dynamic-array mark, rows
// given again, and formula cells under an array area given after them (they keep their values).
TEST(ReaderRowRuns, FormulaRowsStoreAsWhenReadOneRowAtATime) {
  std::string x;
  const auto formula_row = [&](std::size_t r) {
    const std::string n = std::to_string(r);
    const std::string up = std::to_string(r - 1);
    x += "<row r=\"" + n + "\">";
    x += "<c r=\"A" + n + "\"><v>" + n + "</v></c>";
    x += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>g" + std::to_string(r % 4) + "</t></is></c>";
    // The cached value's kind turns with the row.
    static const char* const VALUES[] = {"",           "<v></v>",         "<v> </v>", "<v>3.5</v>",
                                         "<v>-0</v>",  "<v>nan?</v>"};
    const std::size_t kind = r % 9;
    if (kind < 6) {
      x += "<c r=\"C" + n + "\"><f>A" + n + "*2</f>" + VALUES[kind] + "</c>";
    } else if (kind == 6) {
      x += "<c r=\"C" + n + "\" t=\"b\"><f>A" + n + "*2</f><v>1</v></c>";
    } else if (kind == 7) {
      x += "<c r=\"C" + n + "\" t=\"s\"><f>A" + n + "*2</f><v>" + std::to_string(r % 3) + "</v></c>";
    } else {
      x += "<c r=\"C" + n + "\" s=\"1\" t=\"str\"><f>A" + n + "*2</f><v>x</v></c>";
    }
    // A running total from a new first row every 23 rows; a group broken every 7 rows.
    x += "<c r=\"D" + n + "\"><f>SUM($A$" + std::to_string(r - r % 23 + 1) + ":A" + n + ")</f></c>";
    x += "<c r=\"E" + n + "\"><f>" + (r % 7 == 0 ? "B" + n + "&amp;\"!\"" : "IF(A" + n + "&gt;5,A" + up + ",0)") +
         "</f><v>0</v></c>";
    if (r > 150) x += "<c r=\"F" + n + "\"><f> A" + n + "+C" + n + " </f></c>";  // begins late
    x += "<c r=\"G" + n + "\"><f>$A$1:$A$3*A" + n + "</f></c>";                  // takes an "@"
    if (r % 31 == 0) x += "<c r=\"H" + n + "\" cm=\"1\"><f>A" + n + ":A" + std::to_string(r + 2) + "</f></c>";
    if (r % 37 == 0) x += "<c r=\"I" + n + "\" vm=\"0\"><f>A" + n + "+1</f></c>";
    x += "</row>";
  };
  for (std::size_t r = 2; r <= 300; ++r) formula_row(r);
  // An array area over rows already stored, those rows given again under it, then more rows.
  x += "<row r=\"60\"><c r=\"A60\"><f t=\"array\" ref=\"A60:C80\">{1;2}</f><v>1</v></c></row>";
  for (std::size_t r = 61; r <= 90; ++r) formula_row(r);
  for (std::size_t r = 301; r <= 500; ++r) formula_row(r);
  PackageSpec p = one_sheet(worksheet(x));
  p.styles = "<styleSheet xmlns=\"" + std::string(NS_MAIN) +
             "\"><cellXfs count=\"2\"><xf/><xf numFmtId=\"10\"/></cellXfs></styleSheet>";
  p.shared_strings = "<sst xmlns=\"" + std::string(NS_MAIN) + "\"><si><t>zero</t></si><si><t>one</t></si><si><t>two</t></si></sst>";
  const std::string bytes = build_package(p);
  RowRunSettings one;
  one.threads = 1;
  const ReadResult expected = read_with(bytes, windows_of(0), one);
  // Under the area: formula cells keep their values, the others lose them (and their places).
  ASSERT_NE(expected.text.find("C66 style=0 Number(3.5) f=A66*2"), std::string::npos) << expected.text;
  ASSERT_NE(expected.text.find("C79 style=0 Text(\"one\") f=A79*2"), std::string::npos);
  ASSERT_EQ(expected.text.find("B70 "), std::string::npos);
  ASSERT_NE(expected.text.find("C71 style=1 Text(\"x\") f=A71*2"), std::string::npos);
  ASSERT_NE(expected.text.find("D47 style=0 Empty f=SUM($A$47:A47)"), std::string::npos);
  ASSERT_NE(expected.text.find("E49 style=0 Number(0) f=B49&\"!\""), std::string::npos);
  ASSERT_NE(expected.text.find("F151 style=0 Empty f=A151+C151"), std::string::npos);
  ASSERT_NE(expected.text.find("G200 style=0 Empty f=@$A$1:$A$3*A200"), std::string::npos);
  ASSERT_NE(expected.text.find("H62 style=0 Empty f=A62:A64"), std::string::npos);
  ASSERT_NE(expected.text.find("notice some numeric cells could not be read"), std::string::npos);
  expect_read_as(bytes, expected, {{2, 1}, {2, 700}, {3, 2500}, {8, 4096}, {8, 65536}});
}

// Rows opening inside a text left open, as in a damaged part: read one at a time, the line feeds
// between them join the text, so no run may follow them and pass over those line feeds.
TEST(ReaderRowRuns, RowsInsideAnOpenTextKeepTheLineFeedsBetweenThem) {
  std::string rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>\n"
                     "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>open\n";
  for (int r = 3; r <= 12; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c></row>\n";
  }
  const std::string bytes = build_package(one_sheet(worksheet(rows)));
  RowRunSettings one;
  one.threads = 1;
  const ReadResult expected = read_with(bytes, windows_of(0), one);
  ASSERT_NE(expected.text.find("A12 style=0 Number(12)"), std::string::npos) << expected.text;
  ASSERT_NE(expected.text.find("Text(\"open" + std::string(11, '\n') + "\")"), std::string::npos) << expected.text;
  RowRunSettings runs;
  runs.threads = 4;
  runs.min_bytes = 1;
  for (const std::size_t piece : {std::size_t(1), std::size_t(40), std::size_t(4096)}) {
    runs.piece = piece;
    for (const std::size_t window : {std::size_t(0), std::size_t(97), std::size_t(300)}) {
      SCOPED_TRACE("window " + std::to_string(window) + " piece " + std::to_string(piece));
      EXPECT_EQ(read_with(bytes, windows_of(window), runs).text, expected.text);
    }
  }
}

// Jobs one after another on the same threads: each task runs once, whether a helper or the caller
// takes it; a job left early lets the next one run whole; a task's exception reaches the caller.
TEST(ReaderRowRuns, PoolRunsEachTaskOnceAndPassesOnErrors) {
  for (const unsigned helpers : {0u, 1u, 3u}) {
    SCOPED_TRACE("helpers " + std::to_string(helpers));
    RowPool pool(helpers);
    for (std::size_t job = 0; job < 30; ++job) {
      const std::size_t count = job * 7 % 41 + 1;
      const std::size_t failing = job % 5 == 4 ? count / 2 : count;
      const std::size_t awaited = job % 3 == 2 ? (count + 1) / 2 : count;  // a job the caller leaves early
      const auto runs = std::make_unique<std::atomic<int>[]>(count);
      pool.start(count, [&](std::size_t i) {
        runs[i].fetch_add(1);
        if (i == failing) throw std::runtime_error("task " + std::to_string(i));
      });
      bool thrown = false;
      for (std::size_t i = 0; i < awaited && !thrown; ++i) {
        try {
          pool.await(i);
        } catch (const std::runtime_error& e) {
          EXPECT_EQ(i, failing);
          EXPECT_EQ(std::string(e.what()), "task " + std::to_string(i));
          thrown = true;
        }
      }
      pool.finish();
      EXPECT_EQ(thrown, failing < awaited);
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_LE(runs[i].load(), 1) << i;
        if (i < awaited && !thrown) {
          EXPECT_EQ(runs[i].load(), 1) << i;
        }
      }
    }
  }
}

// A caller that helps, waiting for a task a helper still runs, runs later tasks itself: here the
// second task cannot end before the third has run, which with one helper busy on it only the
// caller can do.
TEST(ReaderRowRuns, PoolCallerRunsLaterTasksWhileWaiting) {
  RowPool pool(1);
  for (int job = 0; job < 10; ++job) {
    SCOPED_TRACE("job " + std::to_string(job));
    std::mutex lock;
    std::condition_variable changed;
    bool third_done = false;
    bool second_waited_out = false;
    pool.start(4, [&](std::size_t i) {
      std::unique_lock<std::mutex> hold(lock);
      if (i == 1) {
        second_waited_out = !changed.wait_for(hold, std::chrono::seconds(5), [&] { return third_done; });
      } else if (i == 2) {
        third_done = true;
        changed.notify_all();
      }
    });
    for (std::size_t i = 0; i < 4; ++i) pool.await(i, true);
    pool.finish();
    EXPECT_FALSE(second_waited_out);
  }
}

}  // namespace
}  // namespace quorvel::xlsx::testing
