#include "model/workbook.hpp"

#include <algorithm>
#include <set>

#include "core/text.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/pivot.hpp"
#include "model/slicer.hpp"
#include "model/sparkline.hpp"

namespace quorvel::model {

Sheet::Sheet() = default;
Sheet::Sheet(const Sheet&) = default;
Sheet::Sheet(Sheet&&) noexcept = default;
Sheet& Sheet::operator=(const Sheet&) = default;
Sheet& Sheet::operator=(Sheet&&) noexcept = default;
Sheet::~Sheet() = default;

Sheet new_sheet(std::string_view name) {
  Sheet sheet;
  sheet.name = std::string(name);
  sheet.print = default_print_settings();
  return sheet;
}

Workbook new_workbook() {
  Workbook workbook;
  workbook.sheets.push_back(share_sheet(new_sheet("Sheet1")));
  return workbook;
}

std::shared_ptr<Sheet> share_sheet(Sheet sheet) { return std::make_shared<Sheet>(std::move(sheet)); }

std::shared_ptr<Sheet> clone_sheet(const Sheet& sheet) { return std::make_shared<Sheet>(sheet); }

Sheet* sheet_mut(Workbook& workbook, std::size_t index) {
  if (index >= workbook.sheets.size()) return nullptr;
  SharedSheet& slot = workbook.sheets[index];
  if (slot.use_count() > 1) {
    slot = clone_sheet(*slot);
  }
  // The record is now held by this workbook alone, and sheet records are never made as const objects
  // (share_sheet, clone_sheet), so writing it in place is sound. The model gives out no weak handles to
  // sheets: a holder that wants to keep seeing a version keeps a strong reference, which makes the
  // next call copy instead.
  return const_cast<Sheet*>(slot.get());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
}

std::optional<std::size_t> sheet_index(const SheetList& sheets, std::string_view name) {
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (core::equals_ascii_nocase(sheets[i]->name, name)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> validate_sheet_name(const SheetList& sheets, std::string_view name,
                                               std::optional<std::size_t> renamed) {
  std::vector<char32_t> chars;
  for (std::size_t pos = 0; pos < name.size();) chars.push_back(core::decode_utf8(name, pos));
  if (chars.empty()) return std::string("A sheet name can't be blank.");
  if (chars.size() >= 32) return std::string("A sheet name can't be longer than 31 characters.");
  for (char32_t c : chars) {
    if (c == ':' || c == '\\' || c == '/' || c == '?' || c == '*' || c == '[' || c == ']') {
      return std::string("A sheet name can't contain any of these characters: : \\ / ? * [ ]");
    }
  }
  if (chars.front() == '\'' || chars.back() == '\'') {
    return std::string("A sheet name can't begin or end with an apostrophe.");
  }
  if (name.size() == 7 && core::equals_ascii_nocase(name, "history")) {
    return std::string("\"History\" is a reserved name.");
  }
  if (auto taken = sheet_index(sheets, name); taken && taken != renamed) {
    return std::string("That name is already taken. Try a different one.");
  }
  return std::nullopt;
}

std::string next_free_sheet_name(const SheetList& sheets) {
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = "Sheet" + std::to_string(n);
    if (!sheet_index(sheets, candidate)) return candidate;
  }
}

namespace {

template <class F>
void for_each_object_id(const Workbook& workbook, F&& f) {
  for (const SharedSheet& sheet : workbook.sheets) {
    for (const Chart& x : sheet->charts) f(x.id);
    for (const Image& x : sheet->images) f(x.id);
    for (const Shape& x : sheet->shapes) f(x.id);
    for (const Table& x : sheet->tables) f(x.id);
    for (const Slicer& x : sheet->slicers) f(x.id);
  }
}

}  // namespace

std::uint32_t next_object_id(const Workbook& workbook) {
  std::uint32_t largest = 0;
  for_each_object_id(workbook, [&](std::uint32_t id) { largest = std::max(largest, id); });
  if (largest < UINT32_MAX) return largest + 1;
  // A file carried the largest possible id: one more would wrap to 0. Give the smallest free id instead.
  std::set<std::uint32_t> used;
  for_each_object_id(workbook, [&](std::uint32_t id) { used.insert(id); });
  std::uint32_t candidate = 1;
  for (std::uint32_t id : used) {
    if (id < candidate) continue;
    if (id > candidate) break;
    ++candidate;
  }
  return candidate;
}

std::optional<TableLocation> find_table(const Workbook& workbook, std::string_view name) {
  for (std::size_t s = 0; s < workbook.sheets.size(); ++s) {
    const auto& tables = workbook.sheets[s]->tables;
    for (std::size_t t = 0; t < tables.size(); ++t) {
      if (core::equals_ascii_nocase(tables[t].name, name)) return TableLocation{s, t};
    }
  }
  return std::nullopt;
}

const DefinedName* find_defined_name(const std::vector<DefinedName>& names, std::string_view name,
                                     std::size_t sheet_index) {
  for (const DefinedName& n : names) {
    if (n.scope == sheet_index && core::equals_ascii_nocase(n.name, name)) return &n;
  }
  for (const DefinedName& n : names) {
    if (!n.scope && core::equals_ascii_nocase(n.name, name)) return &n;
  }
  return nullptr;
}

}  // namespace quorvel::model
