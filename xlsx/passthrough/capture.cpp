// Capturing unmodelled parts: the content types and the Strict check once per load, then for each
// relationship to keep a breadth-first walk over its parts and their relationships, within the
// load's byte and part budgets and a depth limit, all or nothing per call.

#include "xlsx/passthrough/capture.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "core/text.hpp"
#include "xlsx/passthrough/sheet_objects.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace passthrough_capture {

// Every Strict Open XML namespace begins with this.
constexpr std::string_view STRICT_PREFIX = "http://purl.oclc.org/";
// Pins the length the prefix comparison below cuts from each type; an edit that changes the length
// of the literal stops the build here.
static_assert(STRICT_PREFIX.size() == 21);

// Sticks at UINT64_MAX instead of wrapping, so a huge sum still fails a "greater than budget"
// test: with b = 5, any a above UINT64_MAX - 5 gives UINT64_MAX, not a small number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace passthrough_capture

// Every failure to read or parse the content types is reported through `enabled` alone, which
// nothing here sets back to true; callers test it before capturing.
PassthroughCapture open_passthrough_capture(Package& package) {
  PassthroughCapture capture;
  // Root relationships that cannot be read leave `strict` false and do not by themselves turn
  // capturing off; the content types still decide.
  if (auto root = load_part_relationships(package, "")) {
    for (const KeptRelationship& r : *root) {
      if (r.type.size() >= passthrough_capture::STRICT_PREFIX.size() &&
          std::string_view(r.type).substr(0, passthrough_capture::STRICT_PREFIX.size()) ==
              passthrough_capture::STRICT_PREFIX) {
        capture.strict = true;
        capture.enabled = false;
      }
    }
  }
  // Still read for a Strict package, so the type maps are filled although `enabled` stays false.
  auto bytes = read_part(package, "[Content_Types].xml", CONTENT_TYPES_LIMIT);
  if (!bytes || !*bytes) {
    capture.enabled = false;
    return capture;
  }
  auto types = parse_xml_tree(**bytes);
  if (!types) {
    capture.enabled = false;
    return capture;
  }
  for (const XmlElement& e : types->children) {
    if (e.name == "Default") {
      const auto extension = xml_attr(e, "Extension");
      const auto type = xml_attr(e, "ContentType");
      // A repeated extension overwrites the earlier entry, so the last one listed wins; overrides
      // behave the same.
      if (extension && type) capture.defaults[core::ascii_lower(*extension)] = std::string(*type);
    } else if (e.name == "Override") {
      const auto name = xml_attr(e, "PartName");
      const auto type = xml_attr(e, "ContentType");
      // Keys take the form the closure walk looks up: "/xl/Embeddings/A.bin" is stored as
      // "xl/embeddings/a.bin".
      if (name && type) capture.overrides[normalize_part_name(*name)] = std::string(*type);
    }
  }
  return capture;
}

// Works on local copies (`names`, `taken`) and commits them after the last relationship has
// succeeded, so an early return leaves the store and `captured` as they were. The budgets are not
// part of that: they are charged as each relationship completes.
core::Result<core::Unit, std::string> capture_part_closure(PassthroughCapture& capture, Package& package,
                                                           PassthroughStore& store,
                                                           const std::vector<KeptRelationship>& relationships,
                                                           std::unordered_set<std::string>& captured,
                                                           const std::vector<std::string>& exceptions) {
  std::unordered_set<std::string> names = captured;  // the caller's set plus what this call took
  std::vector<KeptPart> taken;
  for (const KeptRelationship& rel : relationships) {
    // There is no part to fetch for an external target, but the relationship itself is still
    // recorded at the end.
    if (rel.external) continue;
    // A part the importer models itself must not also be kept as raw bytes, so reaching one gives
    // up the whole call unless `exceptions` allows it.
    if (is_modelled_relationship(rel, exceptions)) {
      return core::Err{"it refers to " + std::string(relationship_short_type(rel))};
    }
    struct Queued {
      std::string name;
      std::size_t depth;
    };
    std::deque<Queued> queue{Queued{rel.target, 0}};
    std::unordered_set<std::string> visited;
    std::vector<KeptPart> parts;
    std::uint64_t total = 0;
    while (!queue.empty()) {
      Queued next = std::move(queue.front());
      queue.pop_front();
      const std::string normal = normalize_part_name(next.name);
      // Drops parts kept earlier as well as cycles and shared targets within this walk. It comes
      // before the limit checks, so a link back to a known part never counts as depth, count or
      // bytes.
      if (names.count(normal) != 0 || !visited.insert(normal).second) continue;
      // The kept relationship's own target has depth 0, so depth 16 is still accepted and 17 is
      // refused. As the walk is breadth-first, a part is first met at its shortest distance.
      if (next.depth > KEPT_DEPTH_LIMIT) return core::Err{std::string("its relationships are nested too deeply")};
      if (parts.size() >= capture.part_budget) return core::Err{std::string("it has too many parts")};
      std::string content_type;
      // An override for the exact part takes precedence over the default for its extension.
      if (const auto o = capture.overrides.find(normal); o != capture.overrides.end()) {
        content_type = o->second;
      } else {
        const std::string_view file = split_part_name(next.name).file;
        const std::size_t dot = file.rfind('.');
        // For "xl/media/Image1.PNG" the lookup key is "png"; a file name without a dot has no
        // default, and the part then fails for want of a content type.
        const auto d = dot == std::string_view::npos ? capture.defaults.end()
                                                     : capture.defaults.find(core::ascii_lower(file.substr(dot + 1)));
        if (d == capture.defaults.end()) return core::Err{next.name + " has no content type"};
        content_type = d->second;
      }
      auto bytes = read_part(package, next.name, KEPT_PART_LIMIT);
      if (!bytes) return core::Err{file_error_text(bytes.error())};
      if (!*bytes) return core::Err{next.name + " is missing"};
      // Summed over this relationship's walk only; what earlier ones took is already off
      // `byte_budget`. A total equal to the budget still passes.
      total = passthrough_capture::saturating_add(total, (*bytes)->size());
      if (total > capture.byte_budget) return core::Err{std::string("it is too large")};
      auto own = load_part_relationships(package, next.name);
      if (!own) return core::Err{std::move(own.error())};
      for (const KeptRelationship& r : *own) {
        if (r.external) continue;
        if (is_modelled_relationship(r, exceptions)) {
          return core::Err{"it refers to " + std::string(relationship_short_type(r))};
        }
        // Queued under the name as resolved; normalising and the duplicate test wait until it is
        // taken from the queue.
        queue.push_back(Queued{r.target, next.depth + 1});
      }
      KeptPart part;
      part.name = next.name;
      part.content_type = std::move(content_type);
      part.relationships = std::move(*own);
      // Moves the bytes into shared immutable storage, leaving `bytes` spent; the size was added
      // to `total` before this.
      part.data = std::make_shared<const std::string>(std::move(**bytes));
      parts.push_back(std::move(part));
    }
    // Charged before the next relationship starts, so its checks see only what is left.
    capture.byte_budget -= std::min(capture.byte_budget, total);
    capture.part_budget -= std::min<std::uint64_t>(capture.part_budget, parts.size());
    for (KeptPart& part : parts) {
      // Later relationships of the same call then skip these parts instead of keeping them twice.
      names.insert(normalize_part_name(part.name));
      taken.push_back(std::move(part));
    }
  }
  // From here on nothing returns an error, so the parts, the names and the relationships are
  // committed together.
  captured = std::move(names);
  for (KeptPart& part : taken) store.parts.push_back(std::move(part));
  for (const KeptRelationship& rel : relationships) {
    // Several calls may fill one store; an id already present is kept as it stands and not added
    // again.
    const bool known = std::any_of(store.part_relationships.begin(), store.part_relationships.end(),
                                   [&rel](const KeptRelationship& r) { return r.id == rel.id; });
    if (!known) store.part_relationships.push_back(rel);
  }
  return core::Unit{};
}

model::SharedPassthrough capture_sheet_passthrough(PassthroughCapture& capture, Package& package,
                                                   ImportWarnings& warnings, std::string_view sheet_part,
                                                   std::string_view sheet_name) {
  if (!capture.enabled) return nullptr;
  auto relationships = load_part_relationships(package, sheet_part);
  if (!relationships) {
    push_warning(warnings, "sheet \"" + std::string(sheet_name) + "\": relationships could not be read (" +
                               relationships.error() + "); unmodelled content was dropped");
    return nullptr;
  }
  auto store = std::make_shared<PassthroughStore>();
  std::unordered_set<std::string> captured;
  for (const KeptRelationship& rel : *relationships) {
    if (!type_is_one_of(rel, {"queryTable", "tableSingleCells"})) continue;
    // Passing one relationship per call confines a failure to it: the others are still kept, and
    // the warning names the type that was dropped.
    auto kept = capture_part_closure(capture, package, *store, {rel}, captured, {});
    if (!kept) {
      push_warning(warnings, "sheet \"" + std::string(sheet_name) + "\": " + std::string(relationship_short_type(rel)) +
                                 " was dropped: " + kept.error());
    }
  }
  const bool objects = std::any_of(relationships->begin(), relationships->end(), [](const KeptRelationship& r) {
    return type_is_one_of(r, {"oleObject", "ctrlProp", "control", "image", "package", "printerSettings"});
  });
  // Runs after the loop above with the same store and `captured`, so parts already kept for this
  // sheet are known to it.
  if (objects) capture_sheet_objects(capture, package, warnings, sheet_part, sheet_name, *relationships, *store, captured);
  // Gives null rather than an empty store, so a non-null result means something was kept.
  if (store->empty()) return nullptr;
  return store;
}

}  // namespace quorvel::xlsx
