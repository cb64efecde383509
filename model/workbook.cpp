#include "model/workbook.hpp"

#include <algorithm>
#include <atomic>
#include <set>

#include "core/text.hpp"
#include "model/block_pool.hpp"
#include "model/chart.hpp"
#include "model/drawing.hpp"
#include "model/pivot.hpp"
#include "model/slicer.hpp"
#include "model/sparkline.hpp"

namespace quorvel::model {

std::uint64_t next_sheet_identity() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::optional<std::size_t> sheet_with_identity(const SheetList& sheets, std::uint64_t identity) {
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i]->identity == identity) return i;
  }
  return std::nullopt;
}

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

// A sheet record is over a kilobyte and each edit of a sheet copies it: it lives in the block pool,
// as the lists it holds do.
std::shared_ptr<Sheet> share_sheet(Sheet sheet) {
  return make_pooled<Sheet>(std::move(sheet));
}

std::shared_ptr<Sheet> clone_sheet(const Sheet& sheet) {
  return make_pooled<Sheet>(sheet);
}

Sheet* sheet_mut(Workbook& workbook, std::size_t index) {
  if (index >= workbook.sheets.size()) return nullptr;
  SharedSheet& slot = workbook.sheets.mut(index);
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

namespace {

bool same_ascii_nocase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> numbered_name(std::string_view name, std::string_view stem, std::string_view tail) {
  // Called once per name in use for every name given: the cheap refusals come first.
  if (name.size() <= stem.size() + tail.size()) return std::nullopt;
  if (!same_ascii_nocase(name.data() + name.size() - tail.size(), tail.data(), tail.size())) return std::nullopt;
  if (!same_ascii_nocase(name.data(), stem.data(), stem.size())) return std::nullopt;
  const std::string_view digits = name.substr(stem.size(), name.size() - stem.size() - tail.size());
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;  // beyond any number to_string writes
    n = n * 10 + d;
  }
  return n;
}

std::uint64_t first_free_number(const std::vector<std::uint64_t>& taken, std::uint64_t first) {
  // Among k taken numbers one of first .. first + k is free: only those need a mark.
  std::vector<bool> used(taken.size() + 1, false);
  for (const std::uint64_t n : taken) {
    if (n >= first && n - first < used.size()) used[n - first] = true;
  }
  std::uint64_t k = 0;
  while (used[k]) ++k;
  return first + k;
}

std::string next_free_sheet_name(const SheetList& sheets) {
  // One pass over the names, not one per number tried: a book of n sheets costs n comparisons.
  std::vector<std::uint64_t> taken;
  for (const SharedSheet& sheet : sheets) {
    const std::string& name = sheet->name;
    if (name.size() < 6 || (name[0] != 'S' && name[0] != 's')) continue;
    if (const auto n = numbered_name(name, "Sheet", "")) taken.push_back(*n);
  }
  return "Sheet" + std::to_string(first_free_number(taken, 1));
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

std::uint32_t largest_object_id(const Workbook& workbook) {
  std::uint32_t largest = 0;
  for_each_object_id(workbook, [&](std::uint32_t id) { largest = std::max(largest, id); });
  return largest;
}

std::uint32_t next_object_id(const Workbook& workbook) {
  const std::uint32_t largest = largest_object_id(workbook);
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
