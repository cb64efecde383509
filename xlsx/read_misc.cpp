// Workbook-level parts besides the workbook and its sheets: theme, shared strings, persons,
// document properties, the macro project and the checkbox flags of the feature property bag.

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "xlsx/reader.hpp"

namespace quorvel::xlsx {

using core::Err;

namespace {

// Hexadecimal colour text of the theme ("+" allowed, at most 8 digits); the low 24 bits.
std::optional<std::uint32_t> theme_hex(std::string_view text) {
  text = core::trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Eight hex digits are the most a 32-bit value holds, so the parse below cannot overflow. The
  // sign is gone by now, so "+80FF0000" still passes.
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops at the first character that is no hex digit; asking for the end of the text
  // refuses "FF00ZZ" whole instead of reading it as FF00.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value & 0xFFFFFFu;
}

// Gives nullopt to leave the caller's default in place. A `val` on srgbClr decides alone: when it
// cannot be read, sysClr is not asked.
std::optional<std::uint32_t> slot_color(const XmlElement& slot) {
  if (const XmlElement* srgb = xml_child(slot, "srgbClr")) {
    if (const auto val = xml_attr(*srgb, "val")) return theme_hex(*val);
  }
  // An srgbClr without `val` falls through to the system colour, like a slot without srgbClr.
  if (const XmlElement* sys = xml_child(slot, "sysClr")) {
    if (const auto last = xml_attr(*sys, "lastClr")) {
      // An unreadable `lastClr` does not end the search; the system colour's name is tried next.
      if (const auto v = theme_hex(*last)) return v;
    }
    const std::string_view val = xml_attr(*sys, "val").value_or("");
    if (val == "window") return 0xFFFFFFu;
    if (val == "windowText") return 0x000000u;
  }
  return std::nullopt;
}

// Decimal number of a bag. A minus sign, trailing characters and a value past 32 bits all give
// nullopt, so "4294967296" is refused, not wrapped to 0.
std::optional<std::uint32_t> bag_number(std::string_view text) {
  text = core::trim_white_space(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// The bag named by the first `bagId` child whose `k` is `key`, when it has the type `type`.
const XmlElement* linked_bag(const std::vector<const XmlElement*>& bags, const XmlElement& from, std::string_view key,
                             std::string_view type) {
  for (const XmlElement& child : from.children) {
    if (child.name != "bagId" || xml_attr(child, "k") != std::optional<std::string_view>(key)) continue;
    const auto n = bag_number(child.text);
    // The first child with the key settles the answer: a bad or out-of-range number gives null,
    // and later children with the same key are not tried. The range check has to come before the
    // indexing below.
    if (!n || *n >= bags.size()) return nullptr;
    const XmlElement* bag = bags[*n];
    return xml_attr(*bag, "type") == std::optional<std::string_view>(type) ? bag : nullptr;
  }
  return nullptr;
}

std::string child_text(const XmlElement& root, std::string_view name) {
  const XmlElement* child = xml_child(root, name);
  return child != nullptr ? child->text : std::string();
}

}  // namespace

// Starts from the default theme and overwrites only what the part gives in readable form, so a
// missing colour scheme, slot or typeface keeps its default.
model::Theme read_theme(const XmlElement& root) {
  model::Theme theme = model::default_theme();
  if (const auto name = xml_attr(root, "name")) theme.name = std::string(*name);
  const XmlElement* elements = xml_child(root, "themeElements");
  if (elements == nullptr) return theme;
  if (const XmlElement* scheme = xml_child(*elements, "clrScheme")) {
    // Pairs each element with its index in theme.colors, where light comes before dark: lt1 is 0
    // and dk1 is 1, lt2 is 2 and dk2 is 3.
    static constexpr std::pair<std::string_view, std::size_t> SLOTS[] = {
        {"dk1", 1},     {"lt1", 0},     {"dk2", 3},     {"lt2", 2},     {"accent1", 4}, {"accent2", 5},
        {"accent3", 6}, {"accent4", 7}, {"accent5", 8}, {"accent6", 9}, {"hlink", 10},  {"folHlink", 11}};
    for (const auto& [element, slot] : SLOTS) {
      const XmlElement* e = xml_child(*scheme, element);
      if (e == nullptr) continue;
      if (const auto color = slot_color(*e)) theme.colors[slot] = *color;
    }
  }
  if (const XmlElement* fonts = xml_child(*elements, "fontScheme")) {
    auto typeface = [&](std::string_view which, std::string& into) {
      const XmlElement* latin = xml_descend(*fonts, {which, "latin"});
      if (latin == nullptr) return;
      const auto face = xml_attr(*latin, "typeface");
      if (face && !face->empty()) into = std::string(*face);
    };
    typeface("majorFont", theme.major_font);
    typeface("minorFont", theme.minor_font);
  }
  return theme;
}

// Gives one flag for each mapped `bagId`, in order, true when its chain of links ends in a
// checkbox. With bag 0 a Checkbox, bag 1 an XFControls linking CellControl to 0, bag 2 an
// XFComplement linking XFControls to 1, and bag 3 the XFComplements whose mapped list names 2, the
// result is {true}. Without the XFComplements bag or its mapped list it is empty.
std::vector<bool> read_feature_property_bag(const XmlElement& root) {
  // A bag's number is its position among the `bag` children alone. The pointers lead into `root`,
  // which must stay unchanged while they are used.
  std::vector<const XmlElement*> bags;
  for (const XmlElement& child : root.children) {
    if (child.name == "bag") bags.push_back(&child);
  }
  const XmlElement* complements = nullptr;
  for (const XmlElement* bag : bags) {
    if (xml_attr(*bag, "type") == std::optional<std::string_view>("XFComplements")) {
      complements = bag;
      break;
    }
  }
  if (complements == nullptr) return {};
  const XmlElement* mapped = nullptr;
  for (const XmlElement& child : complements->children) {
    if (child.name == "a" && xml_attr(child, "k") == std::optional<std::string_view>("MappedFeaturePropertyBags")) {
      mapped = &child;
      break;
    }
  }
  if (mapped == nullptr) return {};

  std::vector<bool> flags;
  for (const XmlElement& id : mapped->children) {
    if (id.name != "bagId") continue;
    // Ids past the limit get no flag, so the result can be shorter than the mapped list.
    if (flags.size() >= MAX_CHECKBOX_FLAGS) break;
    bool checkbox = false;
    const auto n = bag_number(id.text);
    if (n && *n < bags.size() && xml_attr(*bags[*n], "type") == std::optional<std::string_view>("XFComplement")) {
      if (const XmlElement* controls = linked_bag(bags, *bags[*n], "XFControls", "XFControls")) {
        checkbox = linked_bag(bags, *controls, "CellControl", "Checkbox") != nullptr;
      }
    }
    // A chain that does not resolve still adds a false; skipping it would shift the flags after
    // it.
    flags.push_back(checkbox);
  }
  return flags;
}

// ids_ has one entry per item, texts_ one per stored text. This way in stores a new text without
// looking for an equal one.
void SharedStrings::push_back(core::SharedText text) {
  ids_.push_back(static_cast<std::uint32_t>(texts_->size()));
  texts_->push_back(std::move(text));
}

// Adds one item and stores its text only when no equal one is remembered. Adding the short texts
// "a", "b", "a" to an empty table, while short_ has room, makes ids_ 0, 1, 0 with two texts
// stored. Each call adds exactly one id, so an item's position stays its index.
void SharedStrings::add(std::string&& text) {
  if (text.empty() && empty_ != NO_TEXT) {
    ids_.push_back(empty_);
    return;
  }
  // Decided before the text is moved away below, as its size cannot be relied on afterwards.
  const bool look_up = text.size() <= SHORT_TEXT;
  if (look_up) {
    if (const auto it = short_.find(text); it != short_.end()) {
      ids_.push_back(it->second);
      return;
    }
  }
  const auto id = static_cast<std::uint32_t>(texts_->size());
  push_back(std::make_shared<const std::string>(std::move(text)));
  // Kept apart from short_, so that empty items go on sharing one text even when short_ is full.
  if (texts_->back()->empty()) empty_ = id;
  // Once short_ holds REMEMBERED texts it takes no more: those in it are still found, but a new
  // text is stored again each time it comes.
  if (look_up && short_.size() < REMEMBERED) short_.emplace(*texts_->back(), id);
}

// Only shrinks; a larger count changes nothing. A cut to a count above zero leaves texts_ whole,
// so the numbers in short_ and empty_ still name their texts.
void SharedStrings::resize(std::size_t count) {
  if (count >= ids_.size()) return;
  ids_.resize(count);
  if (count == 0) {
    // A new table: texts already handed out as views keep the one before.
    texts_ = std::make_shared<std::vector<core::SharedText>>();
    short_.clear();
    empty_ = NO_TEXT;
  }
}

namespace {

enum class ItemPart : std::uint8_t { Run, Text, Other };

// One `si` straight from the part's tokens into its text, as string_item_text reads the element:
// the `t` children and the `t` of the `r` children. False, with `text` unspecified, for what only
// the tree reads alike: an item nested more deeply or holding an item, a syntax error, or the end
// of the window.
bool read_string_item_tokens(XmlTokenizer& tokens, const XmlToken& start, std::string& text) {
  // Also gives `text` a known state again after the caller has moved from it for the item before.
  text.clear();
  if (start.kind == XmlTokenKind::EmptyTag) return true;
  ItemPart open[3];
  std::size_t depth = 0;  // elements open inside the item
  for (;;) {
    const XmlToken t = tokens.next();
    switch (t.kind) {
      case XmlTokenKind::StartTag: {
        const std::string_view local = xml_local_name(t.name);
        if (depth == 3 || local == "si") return false;  // an item inside an item is an item of its own
        ItemPart part = ItemPart::Other;
        // A `t` counts as text directly in the item or directly in a run: si > r > t becomes Run,
        // then Text. Inside another element it is Other, and its characters are skipped.
        if (depth == 0)
          part = local == "t" ? ItemPart::Text : local == "r" ? ItemPart::Run : ItemPart::Other;
        else if (open[depth - 1] == ItemPart::Run && local == "t")
          part = ItemPart::Text;
        open[depth++] = part;
        break;
      }
      case XmlTokenKind::EndTag:
        if (depth == 0) {
          text = unescape_ooxml_text(std::move(text));
          return true;
        }
        --depth;
        break;
      case XmlTokenKind::Text:
        if (depth != 0 && open[depth - 1] == ItemPart::Text) append_xml_text(text, t.content);
        break;
      case XmlTokenKind::CData:
        if (depth != 0 && open[depth - 1] == ItemPart::Text) core::append_lossy_utf8(text, t.content);
        break;
      case XmlTokenKind::End:
        // The end of a window looks like the end of the part; only when no more input is to come
        // may the item be closed here.
        if (tokens.short_of_input()) return false;
        text = unescape_ooxml_text(std::move(text));  // the part ends inside the item, which it closes
        return true;
      case XmlTokenKind::Error:
        return false;
      case XmlTokenKind::EmptyTag:
        if (xml_local_name(t.name) == "si") return false;
        break;
      default:  // comments, processing instructions
        break;
    }
  }
}

}  // namespace

// Returns an error only when the stream cannot be opened or finished. A missing part or damaged
// XML gives a warning and success, with the strings read so far; no relationship gives plain
// success.
core::Result<core::Unit, FileError> read_shared_strings(XlsxReadContext& context,
                                                        const std::vector<Relationship>& relationships) {
  const Relationship* rel = find_relationship(relationships, "sharedStrings");
  if (rel == nullptr) return core::Unit{};
  auto opened = open_part_stream(context.package, rel->target, SHARED_STRINGS_PART_LIMIT, context.part_windows);
  if (!opened) return Err{std::move(opened.error())};
  std::unique_ptr<PartStream> stream = std::move(*opened);
  if (stream == nullptr) {
    push_warning(context.warnings, "missing part " + rel->target);
    return core::Unit{};
  }
  static const std::vector<std::string_view> streamed{"si"};
  auto& strings = context.shared_strings;
  const XmlElementCallback keep = [&strings](XmlElement&& si) -> core::Result<core::Unit, FileError> {
    strings.add(string_item_text(si));
    return core::Unit{};
  };
  std::string text;
  const XmlElementReader item_tokens = [&](XmlTokenizer& tokens, const XmlToken& start, std::string_view) {
    if (!read_string_item_tokens(tokens, start, text)) return false;
    strings.add(std::move(text));
    return true;
  };
  // An item the tokens do not take is built as a tree, which keeps so many of its runs.
  XmlTreeLimits limits;
  limits.children_of = {{"si", MAX_STRING_ITEM_CHILDREN}, {"r", MAX_STRING_ITEM_CHILDREN}};
  std::uint64_t pruned = 0;
  const auto warn_if_damaged = [&](const core::Result<XmlElement, FileError>& parsed) {
    if (parsed) return;
    push_warning(context.warnings, "shared strings are damaged (" + file_error_text(parsed.error()) + "); kept " +
                                       std::to_string(strings.size()) + " strings");
  };
  // Both marks are taken before the first pass, so that its warnings and strings can be undone
  // without touching older ones.
  const std::size_t notices = context.warnings.size();
  const std::size_t before = strings.size();
  warn_if_damaged(parse_xml_pieces(*stream, &limits, &pruned, streamed, keep, item_tokens));
  // Three outcomes: an error, the part's bytes to be read anew, or neither, which lets the
  // streamed pass stand.
  auto end = stream->finish();
  if (!end || *end) {
    // What the stream gave was not the part: nothing read from it stays.
    context.warnings.keep_first(notices);
    strings.resize(before);
    if (!end) return Err{std::move(end.error())};
    // The second pass counts from zero, so runs dropped in the discarded pass are not reported.
    pruned = 0;
    warn_if_damaged(parse_xml_tree((*end)->view(), limits, pruned, streamed, keep, item_tokens));
  }
  if (pruned != 0) {
    push_warning(context.warnings, "shared strings: " + std::to_string(pruned) + " runs past the " +
                                       "65,536 that an item keeps were dropped");
  }
  return core::Unit{};
}

void read_persons(XlsxReadContext& context, const std::vector<Relationship>& relationships) {
  const Relationship* rel = find_relationship(relationships, "person");
  if (rel == nullptr) return;
  auto root = read_xml_part(context.package, rel->target);
  if (!root || !*root) return;
  for (const XmlElement& person : (*root)->children) {
    if (person.name != "person") continue;
    const auto id = xml_attr(person, "id");
    const auto name = xml_attr(person, "displayName");
    // A person needs both attributes; of two with the same id, the later name stands.
    if (id && name) context.persons.insert_or_assign(std::string(*id), std::string(*name));
  }
}

void read_document_properties(XlsxReadContext& context, const std::vector<Relationship>& root_relationships,
                              model::DocProps& props) {
  // An unreadable or absent part leaves `props` as it came, while a part that is read overwrites
  // all five fields, with "" where an element is lacking.
  if (const Relationship* rel = find_relationship(root_relationships, "core-properties")) {
    auto root = read_xml_part(context.package, rel->target);
    if (root && *root) {
      const XmlElement& core = **root;
      props.title = child_text(core, "title");
      props.subject = child_text(core, "subject");
      props.author = child_text(core, "creator");
      props.keywords = child_text(core, "keywords");
      props.description = child_text(core, "description");
    }
  }
  if (const Relationship* rel = find_relationship(root_relationships, "extended-properties")) {
    auto root = read_xml_part(context.package, rel->target);
    if (root && *root) props.company = child_text(**root, "Company");
  }
}

core::Result<core::Unit, FileError> read_macro_project(XlsxReadContext& context,
                                                       const std::vector<Relationship>& relationships,
                                                       model::Workbook& workbook) {
  const Relationship* rel = find_relationship(relationships, "vbaProject");
  if (rel == nullptr) return core::Unit{};
  auto bytes = read_part(context.package, rel->target, WORKBOOK_PART_LIMIT);
  if (!bytes) {
    // A project over the size limit ends the read with an error; other failures cost only the
    // macros and a warning.
    if (bytes.error().kind == FileError::TooLarge) return Err{std::move(bytes.error())};
    push_warning(context.warnings,
                 "macros (VBA project) could not be read and were dropped: " + file_error_text(bytes.error()));
    return core::Unit{};
  }
  if (!*bytes) {
    push_warning(context.warnings, "macros (VBA project) reference a missing part and were dropped");
    return core::Unit{};
  }
  const std::string& data = **bytes;
  workbook.vba_project = model::Bytes(data.begin(), data.end());
  push_warning(context.warnings, "macros (VBA project) were kept but not executed");
  return core::Unit{};
}

}  // namespace quorvel::xlsx
