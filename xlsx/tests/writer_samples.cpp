// Writes sample workbooks into a folder, with expected.json describing what a reader should find in
// them: sheet names and states, cell values and formulas, styles, merged ranges and frozen panes.
// peers_read_test.py opens them in other spreadsheet programs and compares.
//
// Usage: xlsx_writer_samples OUTPUT_DIR
//
// With --large OUTPUT_DIR it writes large.xlsx instead, a sheet whose worksheet and shared-strings
// parts are many megabytes, and large.csv with the values a reader should find in it
// (peers_large_test.py).

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "formula/printer.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/sheet_access.hpp"
#include "model/style.hpp"
#include "model/workbook.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/writer.hpp"

namespace {

using namespace quorvel;

struct Expectation {
  std::string cell;
  std::string json;  // the object describing the cell
};

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // pass the test for control characters and be escaped by mistake.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out.push_back(c);
    }
  }
  return out + "\"";
}

// Seventeen significant digits are enough for a reader to get the same double back. The value must
// be finite, because the text printf gives for a NaN or an infinity is not JSON.
std::string json_number(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

// The mask drops anything above the low 24 bits, so the result has exactly six digits and fits the
// buffer: 0xC00000 gives "C00000", and 0x00FF00 keeps its leading zeros.
std::string hex6(std::uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%06X", rgb & 0xFFFFFF);
  return buf;
}

// Gives write access to a sheet through sheet_mut, since workbooks hold their sheets as shared
// objects. The result is dereferenced unchecked, so i must be the index of an existing sheet.
model::Sheet& sheet(model::Workbook& wb, std::size_t i) { return *model::sheet_mut(wb, i); }

// Replaces the whole cell, so a style or formula set there earlier does not survive a second call.
// The address must be valid A1 text, because the parse result is dereferenced without a test.
void set(model::Workbook& wb, std::size_t s, std::string_view a1, core::Value v, std::uint32_t style = 0) {
  const core::CellRef c = *core::parse_cell_ref(a1);
  model::Cell cell;
  cell.value = std::move(v);
  cell.style = style;
  model::store_set_cell(sheet(wb, s).cells, c.row, c.col, std::move(cell));
}

// Nothing is calculated here: the caller passes the result that the formula should have, and that
// goes into both the workbook and expected.json. When a formula or its inputs change, the cached
// value has to be worked out again by hand.
void set_formula(model::Workbook& wb, std::size_t s, std::string_view a1, std::string_view text, core::Value cached,
                 std::uint32_t style = 0) {
  const core::CellRef c = *core::parse_cell_ref(a1);
  model::Cell cell;
  cell.value = std::move(cached);
  cell.formula = model::share_formula(model::formula_from_text(text));
  cell.style = style;
  model::store_set_cell(sheet(wb, s).cells, c.row, c.col, std::move(cell));
}

// Interns a copy of the default style after the callback has changed it, and returns the id to
// store in cells. The callback is a plain function pointer, so a lambda passed here cannot capture
// anything.
std::uint32_t style_with(model::Workbook& wb, void (*edit)(model::Style&)) {
  model::Style s = model::default_style();
  edit(s);
  return model::intern_style(wb.styles.mut(), s);
}

// A valid PNG of one red pixel.
model::Bytes tiny_png() {
  // Appends one PNG chunk: length, four-letter type, data, checksum. The length counts the data
  // alone, while the checksum covers type and data together, which is why the two are joined in
  // body first.
  const auto chunk = [](std::string& out, const char* type, const std::string& data) {
    // PNG stores its integers with the highest byte first, whatever the byte order of the machine.
    const auto be32 = [&out](std::uint32_t v) {
      for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
    };
    be32(static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    be32(static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  };
  // The lengths passed with these literals are needed: the header data and the pixel row contain
  // zero bytes, at which a string built from the bare literal would end.
  std::string png("\x89PNG\r\n\x1a\n", 8);
  // Width 1 and height 1 as four-byte numbers, then 8 bits per channel and colour type 2, which is
  // RGB without alpha; compression, filter and interlace method are 0.
  chunk(png, "IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13));
  const std::string raw("\0\xFF\0\0", 4);  // filter byte, then one RGB pixel
  // compressBound gives the worst case for the buffer. compress then overwrites size with the
  // length it really used, and the resize below cuts the unused tail, which would otherwise end up
  // inside the IDAT chunk.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(size);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return model::Bytes(png.begin(), png.end());
}

// Three sheets, one of them hidden, that cover the features expected.json describes: value types,
// number formats, fonts, fill, border, alignment, a merge, frozen panes and line sizes. The styles
// are interned first because the cells refer to them by id.
model::Workbook basic() {
  model::Workbook wb = model::new_workbook();
  sheet(wb, 0).name = "Data";
  // A new workbook already has one sheet, so these two get the indexes 1 and 2 that later calls
  // use.
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Other sheet")));
  wb.sheets.push_back(model::share_sheet(model::new_sheet("Hidden")));
  sheet(wb, 2).visibility = model::SheetVisibility::Hidden;

  const std::uint32_t header = style_with(wb, [](model::Style& s) {
    s.font.bold = true;
    // In a solid fill the foreground colour is the one that shows, and it is the one cell_json
    // reports.
    s.fill = model::Fill{model::PatternType::Solid, model::Color::from_rgb(0xFFFF00), model::Color::automatic()};
  });
  const std::uint32_t money = style_with(wb, [](model::Style& s) { s.set_num_fmt("#,##0.00"); });
  const std::uint32_t percent = style_with(wb, [](model::Style& s) { s.set_num_fmt("0.00%"); });
  const std::uint32_t date = style_with(wb, [](model::Style& s) { s.set_num_fmt("yyyy-mm-dd"); });
  const std::uint32_t red_italic = style_with(wb, [](model::Style& s) {
    s.font.italic = true;
    s.font.color = model::Color::from_rgb(0xC00000);
  });
  // Joins three properties in one style, so that a bold font, a bottom border and a number format
  // have to survive together on B5.
  const std::uint32_t total = style_with(wb, [](model::Style& s) {
    s.font.bold = true;
    s.borders.bottom = model::BorderLine{model::BorderStyle::Thin, model::Color::automatic()};
    s.set_num_fmt("#,##0.00");
  });
  const std::uint32_t centred = style_with(wb, [](model::Style& s) {
    s.align.h = model::HAlign::Center;
    s.align.wrap = true;
  });

  set(wb, 0, "A1", core::text_value("Name"), header);
  set(wb, 0, "B1", core::text_value("Amount"), header);
  set(wb, 0, "C1", core::text_value("Share"), header);
  set(wb, 0, "D1", core::text_value("When"), header);
  set(wb, 0, "E1", core::text_value("Flag"), header);
  set(wb, 0, "A2", core::text_value("Alpha & <Beta> \"q\""));
  set(wb, 0, "B2", core::Value::number(1234.5), money);
  set(wb, 0, "C2", core::Value::number(0.25), percent);
  set(wb, 0, "D2", core::Value::number(45292), date);  // 2024-01-01
  set(wb, 0, "E2", core::Value::boolean(true));
  set(wb, 0, "A3", core::text_value("  spaced  "), red_italic);
  set(wb, 0, "B3", core::Value::number(-7), money);
  set(wb, 0, "C3", core::Value::number(0.5), percent);
  set(wb, 0, "D3", core::Value::number(45351), date);  // 2024-02-29
  set(wb, 0, "E3", core::Value::boolean(false));
  set(wb, 0, "A4", core::text_value("\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xE2\x98\x83"));
  set(wb, 0, "B4", core::Value::number(0.125), money);
  set(wb, 0, "A5", core::text_value("Total"), header);
  // 1234.5 - 7 + 0.125 = 1227.625. The values are exact in binary, so the sum has no rounding
  // error to allow for in a comparison.
  set_formula(wb, 0, "B5", "SUM(B2:B4)", core::Value::number(1227.625), total);
  // Takes the first branch, since B5 is 1227.625; the quotes and the > sign also have to come
  // through XML and JSON escaping.
  set_formula(wb, 0, "C5", "IF(B5>1000,\"big\",\"small\")", core::text_value("big"));
  set_formula(wb, 0, "D5", "B2*2", core::Value::number(2469));
  set_formula(wb, 0, "E5", "NOT(E2)", core::Value::boolean(false));
  set(wb, 0, "A6", core::Value::error(core::ErrorKind::NA));
  // The cached result is an error value, so both the formula and its error literal go into the
  // expectations.
  set_formula(wb, 0, "B6", "1/0", core::Value::error(core::ErrorKind::Div0));
  set(wb, 0, "A8", core::text_value("Merged and centred"), centred);
  // Corners are zero-based row and column pairs, both included: {7, 0} to {8, 2} is A8:C9.
  sheet(wb, 0).merges.push_back(core::RangeRef{{7, 0}, {8, 2}});
  // Rows come first, then columns: two rows and one column stay in place, and workbook_json
  // reports this as "B3", the first cell that scrolls.
  sheet(wb, 0).freeze = std::make_pair(2u, 1u);
  model::LineInfo wide;
  wide.size = 140.0f;
  wide.custom = true;
  // Line maps are keyed by zero-based index. This is column A, and row key 7 below is row 8, where
  // the merged text starts.
  sheet(wb, 0).cols.insert_or_assign(0, wide);
  model::LineInfo tall;
  tall.size = 40.0f;
  tall.custom = true;
  sheet(wb, 0).rows.insert_or_assign(7, tall);

  // SUM(Amounts) on the second sheet uses this name, so it has to resolve from a sheet other than
  // the one it refers to.
  wb.names.mut().push_back(model::DefinedName{"Amounts", std::nullopt, "Data!$B$2:$B$4", "", false});
  // 1234.5 * 2 = 2469, the same result as D5 on the first sheet, this time through a quoted sheet
  // name.
  set_formula(wb, 1, "A1", "'Data'!B2*2", core::Value::number(2469));
  set_formula(wb, 1, "A2", "SUM(Amounts)", core::Value::number(1227.625));
  set(wb, 1, "A3", core::text_value("second sheet"));
  set(wb, 2, "A1", core::Value::number(42));
  wb.active_sheet = 0;
  wb.props.title = "Peer check";
  return wb;
}

// A spilled array, a picture inside a cell, and a picture and text box floating over the grid.
// main marks this workbook as having no stable peer values, so the formula cells and spilled
// values are written with "peers" false.
model::Workbook arrays_and_pictures() {
  model::Workbook wb = model::new_workbook();
  sheet(wb, 0).name = "Arrays";
  // The cell holds the first of the three results. The other two are recorded as spill values for
  // A2 and A3, and the spill area A1:A3 includes the formula's own cell.
  set_formula(wb, 0, "A1", "SEQUENCE(3)", core::Value::number(1));
  sheet(wb, 0).spill_areas.insert_or_assign(core::CellRef{0, 0}, core::RangeRef{{0, 0}, {2, 0}});
  sheet(wb, 0).spill_values.insert_or_assign(core::CellRef{1, 0}, core::Value::number(2));
  sheet(wb, 0).spill_values.insert_or_assign(core::CellRef{2, 0}, core::Value::number(3));
  set(wb, 0, "B1", core::Value::number(10));
  set(wb, 0, "B2", core::Value::number(20));
  // An ordinary formula beside the array. It gets "peers" false as well, since the flag in main
  // applies to the whole workbook.
  set_formula(wb, 0, "C1", "SUM(B1:B2)", core::Value::number(30));
  model::CellPicture picture;
  picture.data = tiny_png();
  picture.mime = "image/png";
  picture.alt = "red dot";
  // Row 4, column 0 is A5, next to the text in B5. workbook_json leaves this cell out of the
  // expectations.
  model::put_cell_picture(sheet(wb, 0), 4, 0, std::make_shared<const model::CellPicture>(std::move(picture)));
  set(wb, 0, "B5", core::text_value("picture on the left"));
  // A floating picture and a text box over the grid.
  model::Image floating;
  // Row 1, column 3 is D2, and the text box below is anchored at D6, so neither covers the cells
  // in columns A to C.
  floating.anchor.cell = core::CellRef{1, 3};
  floating.anchor.width = 40;
  floating.anchor.height = 30;
  floating.data = model::make_image_data(tiny_png());
  floating.mime = "image/png";
  floating.alt = "floating dot";
  sheet(wb, 0).images.push_back(floating);
  model::Shape box;
  box.kind = model::ShapeKind::TextBox;
  box.anchor.cell = core::CellRef{5, 3};
  box.anchor.width = 150;
  box.anchor.height = 40;
  box.fill = model::Color::from_rgb(0xFFF2CC);
  box.line = model::Color::from_rgb(0x1F4E79);
  // The line break makes the box hold two lines, which the save has to keep apart.
  box.text = "Notes\nsecond line";
  sheet(wb, 0).shapes.push_back(box);
  return wb;
}

// A conditional format, a table with a totals row, a note and a threaded comment: the peers must
// open it undamaged.
model::Workbook rules_and_tables() {
  model::Workbook wb = model::new_workbook();
  sheet(wb, 0).name = "Sales";
  set(wb, 0, "A1", core::text_value("Item"));
  set(wb, 0, "B1", core::text_value("Amount"));
  const char* items[] = {"pen", "ink", "pad"};
  // Fills rows 2 to 4 with the amounts 10, 20 and 30, hence the cached total of 60 in B5.
  for (int r = 0; r < 3; ++r) {
    set(wb, 0, "A" + std::to_string(r + 2), core::text_value(items[r]));
    set(wb, 0, "B" + std::to_string(r + 2), core::Value::number(10.0 * (r + 1)));
  }
  set(wb, 0, "A5", core::text_value("Total"));
  set_formula(wb, 0, "B5", "SUBTOTAL(109,B2:B4)", core::Value::number(60));

  model::Table table;
  // Excel does not allow a space in a table name, so this sample covers a name that cannot go into
  // the file as it stands.
  table.name = "Sales Table";
  // A1:B5 takes in the header row, three data rows and the totals row. The header texts, the label
  // and the formula set in the cells agree with the table's columns and totals; change them
  // together.
  table.range = core::RangeRef{{0, 0}, {4, 1}};
  table.totals_row = true;
  model::TableColumn item;
  item.name = "Item";
  item.totals_label = "Total";
  model::TableColumn amount;
  amount.name = "Amount";
  amount.totals = model::TotalsFunction::Sum;
  table.columns = {item, amount};
  sheet(wb, 0).tables.push_back(table);

  model::Style bold;
  bold.font.bold = true;
  model::CondFormat greater;
  // B2:B4, the amounts without header and total. With the limit of 15 the rule matches 20 and 30
  // but not 10.
  greater.ranges.push_back(core::RangeRef{{1, 1}, {3, 1}});
  greater.rule = model::CfCellIs{model::CompareOp::Greater, "15", std::nullopt, model::make_rule_style(bold)};
  sheet(wb, 0).cond_formats.push_back(greater);
  model::CfDataBar bar;
  bar.gradient = false;
  model::CondFormat bars;
  bars.ranges.push_back(core::RangeRef{{1, 1}, {3, 1}});
  bars.rule = bar;
  // Both rules cover the same cells, so the second one is given a priority of its own.
  bars.priority = 2;
  sheet(wb, 0).cond_formats.push_back(bars);

  model::Comment note;
  note.author = "Ann";
  // Holds the characters that XML has to escape, so a note written raw would damage its part.
  note.text = "Checked <twice> & \"signed\"";
  sheet(wb, 0).comments.insert_or_assign(core::CellRef{1, 0}, note);
  model::Comment thread;
  thread.author = "Bob";
  thread.text = "Why three?";
  thread.threaded = true;
  thread.replies = {{"Ann", "Stock."}};
  // Two dates for two texts: the opening comment and its one reply. A further reply needs a
  // further date.
  thread.dates = {"2024-05-01T10:20:30.00", "2024-05-02T08:00:00.00"};
  sheet(wb, 0).comments.insert_or_assign(core::CellRef{2, 0}, thread);
  return wb;
}

// ---- expected.json ----

std::string cell_json(const model::Cell& cell, const model::Style& style, bool peers) {
  std::ostringstream o;
  o << "{";
  const core::Value& v = cell.value;
  switch (v.type()) {
    case core::ValueType::Number: o << "\"t\":\"n\",\"v\":" << json_number(v.as_number()); break;
    case core::ValueType::Text: o << "\"t\":\"s\",\"v\":" << json_string(v.as_text()); break;
    case core::ValueType::Bool: o << "\"t\":\"b\",\"v\":" << (v.as_bool() ? "true" : "false"); break;
    case core::ValueType::Error: o << "\"t\":\"e\",\"v\":" << json_string(core::error_literal(v.as_error())); break;
    // Value types without a case of their own, such as an empty cell that has a style, are
    // reported as "z" with a null value.
    default: o << "\"t\":\"z\",\"v\":null"; break;
  }
  // This is the formula text as the model holds it, without a leading equals sign.
  o << ",\"f\":" << (cell.formula ? json_string(cell.formula->text) : std::string("null"));
  o << ",\"peers\":" << (peers ? "true" : "false");
  o << ",\"numfmt\":" << json_string(style.num_fmt_code());
  o << ",\"bold\":" << (style.font.bold ? "true" : "false");
  o << ",\"italic\":" << (style.font.italic ? "true" : "false");
  o << ",\"color\":"
    << (style.font.color.kind == model::ColorKind::Rgb ? json_string(hex6(style.font.color.rgb)) : std::string("null"));
  o << ",\"fill\":"
    << (style.fill.pattern == model::PatternType::Solid && style.fill.fg.kind == model::ColorKind::Rgb
            ? json_string(hex6(style.fill.fg.rgb))
            : std::string("null"));
  o << ",\"border_bottom\":"
    << (style.borders.bottom.style == model::BorderStyle::Thin ? "\"thin\"" : "null");
  o << ",\"halign\":" << (style.align.h == model::HAlign::Center ? "\"center\"" : "null");
  o << ",\"wrap\":" << (style.align.wrap ? "true" : "false");
  o << "}";
  return o.str();
}

// Writes one workbook as a JSON object, with lines and cells keyed by their names in the sheet.
// With peer_values_stable false, formula cells and spilled values are marked as not to be compared
// with the peers' own results.
std::string workbook_json(const std::string& file, const model::Workbook& wb, bool peer_values_stable) {
  std::ostringstream o;
  o << "{\"file\":" << json_string(file) << ",\"sheets\":[";
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    const model::Sheet& s = *wb.sheets[i];
    if (i > 0) o << ",";
    o << "{\"name\":" << json_string(s.name) << ",\"hidden\":"
      << (s.visibility != model::SheetVisibility::Visible ? "true" : "false") << ",\"freeze\":";
    if (s.freeze) {
      // The counts of frozen rows and columns, read as a zero-based cell, give the top left cell
      // of the scrolling part: (2, 1) is B3.
      o << json_string(core::cell_ref_to_a1(core::CellRef{s.freeze->first, s.freeze->second}));
    } else {
      o << "null";
    }
    o << ",\"merges\":[";
    for (std::size_t m = 0; m < s.merges.size(); ++m) {
      o << (m ? "," : "") << json_string(core::range_ref_to_a1(s.merges[m]));
    }
    o << "],\"cols\":{";
    // A flag decides on the comma, not the position in the map, because entries without a size are
    // skipped and the first one written may not be the first one stored.
    bool first = true;
    for (const auto& [index, info] : s.cols) {
      if (!info.size) continue;
      o << (first ? "" : ",") << json_string(core::column_letters(index)) << ":" << json_number(*info.size);
      first = false;
    }
    o << "},\"rows\":{";
    first = true;
    for (const auto& [index, info] : s.rows) {
      if (!info.size) continue;
      // Row keys are one-based as on screen: index 7 is written as "8".
      o << (first ? "" : ",") << json_string(std::to_string(index + 1)) << ":" << json_number(*info.size);
      first = false;
    }
    o << "},\"cells\":{";
    first = true;
    for (const model::CellEntry e : model::all_cells(s.cells)) {
      const core::CellRef at{e.row, e.col};
      if (s.cell_pictures.contains(at)) continue;
      // Formulas that the peers cannot evaluate keep only their own checks.
      const bool peers = peer_values_stable || !e.cell.formula;
      o << (first ? "" : ",") << json_string(core::cell_ref_to_a1(at)) << ":"
        << cell_json(e.cell, model::style_by_id(wb.styles, e.cell.style), peers);
      first = false;
    }
    // Spilled values lie outside the cell store, so they are added here as plain values in the
    // default style. The comma flag carries on from the loop above, since both write into the same
    // object.
    for (const auto& [at, value] : s.spill_values) {
      model::Cell c;
      c.value = value;
      o << (first ? "" : ",") << json_string(core::cell_ref_to_a1(at)) << ":"
        << cell_json(c, model::style_by_id(wb.styles, 0), peer_values_stable);
      first = false;
    }
    o << "}}";
  }
  o << "]}";
  return o.str();
}

}  // namespace

// Reads a workbook file and saves what was read; the peers then compare both files.
int resave(const std::string& in, const std::string& out) {
  std::ifstream file(in, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto read = xlsx::read_xlsx(bytes);
  if (!read) {
    std::cerr << in << ": " << xlsx::file_error_text(read.error()) << "\n";
    return 1;
  }
  auto written = xlsx::write_xlsx(read->workbook, xlsx::XlsxKind::Xlsx);
  if (!written) {
    std::cerr << in << ": " << xlsx::file_error_text(written.error()) << "\n";
    return 1;
  }
  std::ofstream(out, std::ios::binary) << *written;
  return 0;
}

// 40,000 rows of 8 columns: a long text of its own in A, whole numbers and two-decimal amounts in B
// to G, and a text from a pool of 500 in H. No text holds a comma, so large.csv needs no quotes.
int large(const std::string& dir) {
  constexpr std::uint32_t ROWS = 40'000;
  constexpr std::uint32_t COLS = 8;
  model::Workbook wb = model::new_workbook();
  sheet(wb, 0).name = "Data";
  std::ofstream csv(dir + "/large.csv", std::ios::binary);
  for (std::uint32_t r = 0; r < ROWS; ++r) {
    for (std::uint32_t c = 0; c < COLS; ++c) {
      // A fixed formula instead of a random source makes each run produce the same data. Widening
      // r to 64 bits first keeps the product from wrapping; the remainder lies between 0 and
      // 1000002. Row index 1 in column A gives 2654435761 % 1000003 = 427799.
      const std::uint64_t x = (std::uint64_t(r) * 2654435761u + c * 40503u) % 1000003u;
      model::Cell cell;
      std::string shown;
      if (c == 0) {
        // The row number makes each text different, so sharing strings saves nothing here and the
        // shared-strings part grows large. The filler is 40 to 99 letters long: 427799 gives 40 +
        // 59 = 99 times the letter v.
        shown = "row " + std::to_string(r + 1) + " of the large sample: " + std::string(40 + x % 60, 'a' + char(x % 26));
        cell.value = core::text_value(shown);
      } else if (c == COLS - 1) {
        // With 40,000 rows and 500 possible texts these repeat many times, the opposite case to
        // column A. In the first row x is 7 * 40503 = 283521, which gives "pool item 21".
        shown = "pool item " + std::to_string(x % 500);
        cell.value = core::text_value(shown);
      } else if (c % 2 == 0) {
        shown = std::to_string(x);
        cell.value = core::Value::number(double(x));
      } else {
        // The text has enough digits to read back as the same double that goes into the cell, so
        // the two files can be compared exactly. In the first row, column B has x = 40503 and
        // holds 405.03.
        shown = json_number(double(x) / 100.0);
        cell.value = core::Value::number(double(x) / 100.0);
      }
      csv << (c == 0 ? "" : ",") << shown;
      model::store_set_cell(sheet(wb, 0).cells, r, c, std::move(cell));
    }
    csv << "\n";
  }
  auto bytes = xlsx::write_xlsx(wb, xlsx::XlsxKind::Xlsx);
  if (!bytes) {
    std::cerr << "large.xlsx: " << xlsx::file_error_text(bytes.error()) << "\n";
    return 1;
  }
  std::ofstream(dir + "/large.xlsx", std::ios::binary) << *bytes;
  return 0;
}

// Picks the mode by argument count and first argument. It returns 0 on success, 1 when a workbook
// cannot be read or written, and 2 for a wrong command line.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--resave") return resave(argv[2], argv[3]);
  if (argc == 3 && std::string(argv[1]) == "--large") return large(argv[2]);
  if (argc != 2) {
    std::cerr << "usage: xlsx_writer_samples OUTPUT_DIR | --resave INPUT OUTPUT | --large OUTPUT_DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  struct Sample {
    std::string file;
    model::Workbook workbook;
    // False when the formulas include some that the peers may not evaluate; workbook_json turns it
    // into the "peers" flag of each cell.
    bool peer_values_stable;
  };
  std::vector<Sample> samples;
  samples.push_back({"basic.xlsx", basic(), true});
  samples.push_back({"empty.xlsx", model::new_workbook(), true});
  samples.push_back({"arrays.xlsx", arrays_and_pictures(), false});
  samples.push_back({"rules.xlsx", rules_and_tables(), true});

  std::string expected = "[";
  for (std::size_t i = 0; i < samples.size(); ++i) {
    auto bytes = xlsx::write_xlsx(samples[i].workbook, xlsx::XlsxKind::Xlsx);
    if (!bytes) {
      std::cerr << samples[i].file << ": " << xlsx::file_error_text(bytes.error()) << "\n";
      return 1;
    }
    std::ofstream(dir + "/" + samples[i].file, std::ios::binary) << *bytes;
    expected += (i ? "," : "") + workbook_json(samples[i].file, samples[i].workbook, samples[i].peer_values_stable);
  }
  expected += "]\n";
  // Written after the loop, so a sample that cannot be saved ends the program before expected.json
  // is touched.
  std::ofstream(dir + "/expected.json") << expected;
  return 0;
}
