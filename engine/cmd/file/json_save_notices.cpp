/*
 * Works out, as sentences for the user, which content kept from an opened file a .json save leaves
 * behind. The workbook's store is read first and then each sheet's own: kept relationships are
 * turned into everyday words, repeats are removed, and the list is worded as one sentence per
 * store. Chart sheets take a separate path with one notice each, so the relationship pass leaves
 * them out. Nothing is changed in the workbook, and the result is empty when no store holds
 * anything to report.
 */
#include "engine/cmd/file/json_save_notices.hpp"

#include <algorithm>
#include <string_view>

#include "core/text.hpp"
#include "model/workbook.hpp"
#include "xlsx/passthrough/store.hpp"

namespace quorvel::engine {

namespace json_save_notices_impl {

struct KeptKind {
  std::string_view relationship;  // the short relationship type, ASCII case ignored
  std::string_view words;
};

// What the user calls the content behind each kind of kept relationship; another kind is named by
// its type. Chart sheets have notices of their own.
constexpr KeptKind KEPT_KINDS[] = {
    {"customXml", "custom XML data"},
    {"custom-properties", "custom document properties"},
    {"externalLink", "links to external workbooks"},
    {"connections", "data connections"},
    {"queryTable", "query tables"},
    {"xmlMaps", "XML maps"},
    {"tableSingleCells", "XML cell mappings"},
    {"printerSettings", "printer settings"},
    {"ctrlProp", "form controls"},
    {"control", "form controls"},
    {"activeX", "form controls"},
    {"oleObject", "embedded objects"},
    {"package", "embedded objects"},
    {"image", "a background picture"},
    {"extensibility", "add-in task panes"},
    {"webextensiontaskpanes", "add-in task panes"},
};

// An unlisted kind falls back to its raw short type, so new kinds are still reported, if less
// readably.
std::string kept_words(const xlsx::KeptRelationship& relationship) {
  const std::string_view type = xlsx::relationship_short_type(relationship);
  for (const KeptKind& kind : KEPT_KINDS) {
    if (core::equals_ascii_nocase(type, kind.relationship)) return std::string(kind.words);
  }
  return std::string(type);
}

// The words for what the store keeps, each once, in the order first met.
std::vector<std::string> kept_contents(const xlsx::PassthroughStore& store) {
  std::vector<std::string> out;
  const auto add = [&out](std::string words) {
    // Compares the words and not the types, so "ctrlProp" and "activeX" together give "form
    // controls" once. A relationship with an empty type adds nothing.
    if (!words.empty() && std::find(out.begin(), out.end(), words) == out.end()) out.push_back(std::move(words));
  };
  for (const auto* list : {&store.root_relationships, &store.part_relationships}) {
    for (const xlsx::KeptRelationship& r : *list) {
      if (!core::equals_ascii_nocase(xlsx::relationship_short_type(r), "chartsheet")) add(kept_words(r));
    }
  }
  return out;
}

// "a", "a and b", "a, b and c".
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

// Needs at least one item. A single item is singular unless it ends in "s": "custom XML data was
// not saved", but "printer settings were not saved". Two or more are always plural.
std::string dropped(const std::vector<std::string>& contents) {
  const bool one = contents.size() == 1 && !contents.front().ends_with('s');
  return joined(contents) + (one ? " was" : " were") + " not saved: the .json form does not hold " +
         (one ? "it." : "them.");
}

}  // namespace json_save_notices_impl

std::vector<std::string> json_save_notices(const model::Workbook& workbook) {
  using namespace json_save_notices_impl;
  std::vector<std::string> notices;
  if (const xlsx::PassthroughStore* store = workbook.passthrough.get()) {
    for (const xlsx::KeptChartSheet& chart_sheet : store->chart_sheets) {
      notices.push_back("Chart sheet \"" + chart_sheet.name +
                        "\" was not saved: the .json form does not hold chart sheets.");
    }
    if (const std::vector<std::string> contents = kept_contents(*store); !contents.empty()) {
      std::string text = dropped(contents);
      // Raises an ASCII lower-case first letter, "c" (99) to "C" (67), as this notice opens with
      // the list itself; "XML maps" stays as it is. The sheet notices below begin with "Sheet" and
      // need no such step.
      if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() = char(text.front() - 32);
      notices.push_back(std::move(text));
    }
  }
  for (const auto& sheet : workbook.sheets) {
    if (!sheet || !sheet->passthrough) continue;
    std::vector<std::string> contents = kept_contents(*sheet->passthrough);
    // Legacy drawings are named just when the sheet's relationships gave no words, so they do not
    // appear beside other content.
    if (contents.empty() && sheet->passthrough->vml_drawing) contents.push_back("legacy drawings");
    if (!contents.empty()) notices.push_back("Sheet \"" + sheet->name + "\": " + dropped(contents));
  }
  return notices;
}

}  // namespace quorvel::engine
