// Chart parts the chart record cannot hold whole, kept as read: what the record would lose of a
// part, the kept text with the places of its references, and that text written back with the
// references as they stand now.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "xlsx/chart_parts.hpp"
#include "xlsx/ns.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace chart_kept {

constexpr std::string_view STRICT_RELATIONSHIPS = "http://purl.oclc.org/ooxml/officeDocument/relationships";

std::optional<std::string_view> val_of(const XmlElement* element) {
  if (element == nullptr) return std::nullopt;
  return xml_attr(*element, "val");
}

// A data label anywhere below `element` whose text comes from cells: `dLbl` › `tx` › `strRef`, or the
// label range of a later extension.
bool has_labels_from_cells(const XmlElement& element, std::size_t depth = 0) {
  if (depth > 64) return false;
  if (element.name == "dLbl" && xml_descend(element, {"tx", "strRef"}) != nullptr) return true;
  if (element.name == "datalabelsRange") return true;
  for (const XmlElement& c : element.children) {
    if (has_labels_from_cells(c, depth + 1)) return true;
  }
  return false;
}

void add_loss(std::vector<std::string>& losses, std::string_view loss) {
  for (const std::string& l : losses) {
    if (l == loss) return;
  }
  losses.emplace_back(loss);
}

// The elements of the root to leave out of a kept part: they name neighbouring parts (an embedded
// workbook, drawn shapes) that are not written with it.
bool is_dropped_root_child(std::string_view local) { return local == "externalData" || local == "userShapes"; }

// `text` without the root's children that name neighbouring parts, or none when anything else in it
// names one by relationship id, when it is not well formed or not UTF-8.
std::optional<std::string> without_neighbour_references(std::string_view text) {
  // UTF-16 text reads as valid UTF-8 with NULs between its letters.
  if (!core::is_valid_utf8(text) || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::unordered_set<std::string> prefixes;
  std::string out;
  out.reserve(text.size());
  XmlTokenizer tokens(text);
  std::size_t copied = tokens.offset();
  std::size_t depth = 0;
  // While inside a dropped element (`dropping`): its depth.
  bool dropping = false;
  std::size_t dropped_depth = 0;
  for (;;) {
    const XmlToken token = tokens.next();
    if (token.kind == XmlTokenKind::Error) return std::nullopt;
    if (token.kind == XmlTokenKind::End) break;
    if (token.kind == XmlTokenKind::EndTag) {
      if (depth == 0) return std::nullopt;
      --depth;
      if (dropping && dropped_depth == depth) {
        dropping = false;
        copied = tokens.offset();
      }
      continue;
    }
    if (token.kind != XmlTokenKind::StartTag && token.kind != XmlTokenKind::EmptyTag) continue;
    XmlAttributeScanner scanner(token.content);
    XmlRawAttribute attribute;
    std::vector<XmlRawAttribute> attributes;
    while (scanner.next(attribute)) {
      if (attribute.malformed) return std::nullopt;
      attributes.push_back(attribute);
      if (attribute.name.substr(0, 6) == "xmlns:" &&
          (attribute.value == ns::REL || attribute.value == STRICT_RELATIONSHIPS)) {
        prefixes.insert(std::string(attribute.name.substr(6)));
      }
    }
    const bool start = token.kind == XmlTokenKind::StartTag;
    if (!dropping && depth == 1 && is_dropped_root_child(xml_local_name(token.name))) {
      out.append(text.substr(copied, token.offset - copied));
      copied = tokens.offset();
      if (start) {
        dropping = true;
        dropped_depth = depth;
      }
    } else if (!dropping) {
      for (const XmlRawAttribute& a : attributes) {
        const std::size_t colon = a.name.find(':');
        if (colon == std::string_view::npos || a.name.substr(0, 5) == "xmlns") continue;
        if (prefixes.count(std::string(a.name.substr(0, colon))) != 0) return std::nullopt;
      }
    }
    if (start && ++depth > 256) return std::nullopt;
  }
  if (depth != 0 || dropping) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

// The raw text of every element named `f` (any prefix) in document order, with its place; none when
// one holds anything but text.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> reference_spans_of(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  XmlTokenizer tokens(text);
  for (;;) {
    const XmlToken token = tokens.next();
    if (token.kind == XmlTokenKind::Error) return std::nullopt;
    if (token.kind == XmlTokenKind::End) break;
    if (token.kind != XmlTokenKind::StartTag || xml_local_name(token.name) != "f") continue;
    const std::size_t from = tokens.offset();
    XmlToken inner = tokens.next();
    if (inner.kind == XmlTokenKind::Text) inner = tokens.next();
    if (inner.kind != XmlTokenKind::EndTag) return std::nullopt;
    spans.emplace_back(from, inner.offset - from);
  }
  return spans;
}

}  // namespace chart_kept

using namespace chart_kept;

std::vector<std::string> chart_part_losses(const XmlElement& root) {
  std::vector<std::string> losses;
  const XmlElement* plot_area = xml_descend(root, {"chart", "plotArea"});
  if (plot_area == nullptr) return losses;
  std::vector<const XmlElement*> groups;
  bool unread_group = false;
  for (const XmlElement& c : plot_area->children) {
    if (plot_group_kind(c)) {
      groups.push_back(&c);
    } else if (std::string_view(c.name).ends_with("Chart")) {
      unread_group = true;
    }
  }
  if (groups.empty()) return losses;
  if (unread_group) add_loss(losses, "a plot group of a kind the program does not draw");
  // The record holds one group of series on a secondary axis.
  const std::vector<std::string> reference_ids = plot_group_axis_ids(*groups.front());
  std::size_t secondary_groups = 0;
  for (std::size_t g = 1; g < groups.size(); ++g) secondary_groups += plot_group_axis_ids(*groups[g]) != reference_ids;
  if (secondary_groups > 1) add_loss(losses, "the plot groups on its secondary axis");
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const XmlElement& group = *groups[g];
    const std::string& n = group.name;
    const std::string_view grouping = val_of(xml_child(group, "grouping")).value_or("");
    if (n == "bar3DChart" || n == "line3DChart" || n == "area3DChart" || (groups.size() > 1 && n == "pie3DChart")) {
      add_loss(losses, "the 3-D view");
    }
    if (n == "ofPieChart") add_loss(losses, "the split of the pie into a second pie or bar");
    if (groups.size() < 2) continue;
    // Several groups: the record holds clustered columns beside unstacked lines.
    const bool bars = n == "barChart" || n == "bar3DChart";
    const bool lines = n == "lineChart" || n == "line3DChart";
    if (!bars && !lines) {
      add_loss(losses, "the chart types of its plot groups");
    } else if (bars && val_of(xml_child(group, "barDir")) == std::optional<std::string_view>("bar")) {
      add_loss(losses, "the horizontal bars");
    } else if (grouping == "stacked" || grouping == "percentStacked") {
      add_loss(losses, "the stacking of its plot groups");
    }
  }
  if (has_labels_from_cells(*plot_area)) add_loss(losses, "the data labels taken from cells");
  return losses;
}

std::optional<model::Chart> read_chart_keeping(const XmlElement& root, std::string_view bytes) {
  std::optional<model::Chart> chart = read_chart(root);
  if (!chart) return chart;
  std::vector<std::string> losses = chart_part_losses(root);
  if (losses.empty()) return chart;
  // A part that cannot be kept is written as the record holds it, and each save says what it loses.
  chart->file_losses = losses;
  // A part of the strict namespaces would not be read in a package of the transitional ones, which
  // a save writes.
  if (bytes.find(ns::CHARTNS) == std::string_view::npos ||
      bytes.find("http://purl.oclc.org/ooxml/") != std::string_view::npos) {
    return chart;
  }
  std::optional<std::string> text = without_neighbour_references(bytes);
  if (!text) return chart;
  auto spans = reference_spans_of(*text);
  if (!spans) return chart;
  chart->file_losses.clear();
  auto kept = std::make_shared<model::KeptChartPart>();
  chart->kept_references.reserve(spans->size());
  for (const auto& [at, length] : *spans) {
    std::string reference;
    append_xml_text(reference, std::string_view(*text).substr(at, length));
    kept->references.push_back(reference);
    chart->kept_references.push_back(std::move(reference));
  }
  kept->text = std::move(*text);
  kept->reference_spans = std::move(*spans);
  kept->losses = std::move(losses);
  chart->kept = std::move(kept);
  return chart;
}

bool writes_kept_part(const model::Chart& chart) {
  return chart.kept != nullptr && chart.kept->reference_spans.size() == chart.kept_references.size() &&
         chart.kept->references.size() == chart.kept_references.size();
}

void write_with_references(std::string& out, std::string_view text, const model::KeptReferenceSpans& read,
                           const std::vector<std::string>& present) {
  out.reserve(out.size() + text.size() + 64);
  std::size_t copied = 0;
  for (std::size_t i = 0; i < read.spans.size(); ++i) {
    const auto [at, length] = read.spans[i];
    out.append(text.substr(copied, at - copied));
    // A reference no edit moved keeps its bytes as read.
    if (present[i] == read.references[i]) {
      out.append(text.substr(at, length));
    } else {
      append_escaped_xml_text(out, present[i]);
    }
    copied = at + length;
  }
  out.append(text.substr(copied));
}

void write_kept_chart_part(std::string& out, const model::Chart& chart) {
  const model::KeptChartPart& kept = *chart.kept;
  model::KeptReferenceSpans read{kept.reference_spans, kept.references};
  write_with_references(out, kept.text, read, chart.kept_references);
}

std::optional<model::KeptReferenceSpans> chart_reference_spans(std::string_view bytes) {
  if (!core::is_valid_utf8(bytes) || bytes.find('\0') != std::string_view::npos) return std::nullopt;
  auto spans = reference_spans_of(bytes);
  if (!spans) return std::nullopt;
  model::KeptReferenceSpans read;
  read.references.reserve(spans->size());
  for (const auto& [at, length] : *spans) {
    std::string reference;
    append_xml_text(reference, bytes.substr(at, length));
    read.references.push_back(std::move(reference));
  }
  read.spans = std::move(*spans);
  return read;
}

}  // namespace quorvel::xlsx
