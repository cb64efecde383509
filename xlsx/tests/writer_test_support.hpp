#pragma once
// Helpers of the writer tests: building small workbooks and opening what the writer produced with
// this program's own package reader.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_ref.hpp"
#include "core/value.hpp"
#include "model/cell_store.hpp"
#include "model/formula.hpp"
#include "model/workbook.hpp"
#include "xlsx/package.hpp"
#include "xlsx/writer.hpp"
#include "xlsx/xml_writer.hpp"
#include "xlsx/zip.hpp"

namespace quorvel::xlsx {
inline void PrintTo(const FileError& e, std::ostream* os) { *os << "FileError{" << int(e.kind) << ", \"" << e.message << "\"}"; }
}  // namespace quorvel::xlsx

namespace quorvel::xlsx::testing {

inline core::CellRef at(std::string_view a1) {
  const auto ref = core::parse_cell_ref(a1);
  EXPECT_TRUE(ref.has_value()) << a1;
  return ref.value_or(core::CellRef{});
}

inline model::Sheet& sheet_of(model::Workbook& wb, std::size_t i = 0) { return *model::sheet_mut(wb, i); }

inline void put(model::Workbook& wb, std::string_view a1, core::Value value, std::uint32_t style = 0,
                std::size_t sheet = 0) {
  const core::CellRef c = at(a1);
  model::Cell cell;
  cell.value = std::move(value);
  cell.style = style;
  model::store_set_cell(sheet_of(wb, sheet).cells, c.row, c.col, std::move(cell));
}

inline void put_formula(model::Workbook& wb, std::string_view a1, std::string_view text, core::Value cached = {},
                        std::size_t sheet = 0) {
  const core::CellRef c = at(a1);
  model::Cell cell;
  cell.value = std::move(cached);
  cell.formula = model::share_formula(model::formula_from_text(text));
  model::store_set_cell(sheet_of(wb, sheet).cells, c.row, c.col, std::move(cell));
}

inline model::TableColumn column(std::string name) {
  model::TableColumn c;
  c.name = std::move(name);
  return c;
}

inline core::Value num(double x) { return core::Value::number(x); }
inline core::Value txt(std::string_view s) { return core::text_value(s); }

// A package the writer produced, opened with the package reader of this program.
struct Written {
  std::string bytes;
  std::vector<std::string> names;            // entry names in archive order
  std::map<std::string, std::string> parts;  // name -> content

  const std::string& part(const std::string& name) const {
    static const std::string none;
    const auto it = parts.find(name);
    EXPECT_NE(it, parts.end()) << "no part " << name;
    return it == parts.end() ? none : it->second;
  }
  bool has(const std::string& name) const { return parts.count(name) != 0; }
};

inline Written open_written(std::string bytes) {
  Written w;
  w.bytes = std::move(bytes);
  auto package = open_package(std::string_view(w.bytes));
  EXPECT_TRUE(package.ok()) << (package.ok() ? "" : package.error().message);
  if (!package) return w;
  for (std::size_t i = 0; i < package->entry_count(); ++i) {
    const std::string name = package->entry_name(i);
    w.names.push_back(name);
    auto content = read_part(*package, name);
    EXPECT_TRUE(content.ok() && content->has_value()) << name;
    if (content.ok() && content->has_value()) w.parts[name] = std::move(**content);
  }
  return w;
}

inline Written save(const model::Workbook& wb, XlsxKind kind = XlsxKind::Xlsx) {
  auto bytes = write_xlsx(wb, kind);
  EXPECT_TRUE(bytes.ok()) << (bytes.ok() ? "" : bytes.error().message);
  if (!bytes) return {};
  return open_written(std::move(*bytes));
}

inline std::size_t occurrences(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t pos = text.find(piece); pos != std::string_view::npos; pos = text.find(piece, pos + 1)) ++n;
  return n;
}

// The text between the first `open` and the following `close` (both excluded), or "" when absent.
inline std::string between(std::string_view text, std::string_view open, std::string_view close) {
  const std::size_t a = text.find(open);
  if (a == std::string_view::npos) return {};
  const std::size_t b = text.find(close, a + open.size());
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(a + open.size(), b - a - open.size()));
}

// The `<c .../>` or `<c ...>...</c>` element of a cell in a worksheet text.
inline std::string cell_xml(std::string_view sheet, std::string_view a1) {
  const std::string open = "<c r=\"" + std::string(a1) + "\"";
  const std::size_t a = sheet.find(open);
  if (a == std::string_view::npos) return {};
  const std::size_t close = sheet.find('>', a);
  if (close != std::string_view::npos && sheet[close - 1] == '/') return std::string(sheet.substr(a, close + 1 - a));
  const std::size_t end = sheet.find("</c>", a);
  return end == std::string_view::npos ? std::string() : std::string(sheet.substr(a, end + 4 - a));
}

// The smallest PNG header of the given size (signature, IHDR length and type, width, height and a
// few more bytes): enough for the picture sniffing, which reads nothing further.
inline model::Bytes png_of(std::uint32_t width, std::uint32_t height, std::size_t total_size = 40) {
  model::Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t v : {width, height}) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  }
  b.resize(std::max<std::size_t>(total_size, b.size()), 0);
  return b;
}

inline model::SharedCellPicture picture_of(model::Bytes data, std::string alt = {}) {
  model::CellPicture p;
  p.data = std::move(data);
  p.mime = "image/png";
  p.alt = std::move(alt);
  return std::make_shared<const model::CellPicture>(std::move(p));
}

}  // namespace quorvel::xlsx::testing
