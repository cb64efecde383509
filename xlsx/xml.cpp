// Sections:
//   Byte classes and text
//   The tree builder
//   Escapes
//   Decoding
//   Tokenizer
//   Attributes and references
//   Tree
//   Text routines

#include "xlsx/xml.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "core/text.hpp"
#include "xlsx/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvel::xlsx {
namespace {

using core::Err;

// ---- Byte classes and text ----

constexpr bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Byte classes of the tokenizer's hot loops.
constexpr std::array<bool, 256> make_table(std::string_view chars) {
  std::array<bool, 256> t{};
  // The cast matters for bytes from 0x80 up: a signed char would give a negative index.
  for (const char c : chars) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr auto NAME_END = make_table(" \t\n\r/>");
constexpr auto TAG_STOP = make_table(">\"'");
constexpr auto ATTR_NAME_END = make_table(" \t\n\r=\"'");

// First `c` in [p, end), or end. Markup mostly has short spans, so a few bytes are looked at
// directly before the library search takes over.
inline const char* find_byte(const char* p, const char* end, char c) {
#if defined(__SSE2__)
  // The 16-byte load happens just when 16 bytes remain, so it does not read past `end`. Bit k of
  // the mask stands for byte p + k, and the count of trailing zeros gives the first match.
  if (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    if (mask != 0) return p + __builtin_ctz(unsigned(mask));
    p += 16;
  }
#else
  const char* stop = end - p > 16 ? p + 16 : end;
  for (; p < stop; ++p) {
    if (*p == c) return p;
  }
#endif
  // Reached with nothing left when the span was short or ended with the first block.
  if (p >= end) return end;
  const void* r = std::memchr(p, c, std::size_t(end - p));
  return r != nullptr ? static_cast<const char*>(r) : end;
}

// First '>', '"' or '\'' in [p, end), or end.
inline const char* find_tag_stop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i gt = _mm_set1_epi8('>');
  const __m128i dq = _mm_set1_epi8('"');
  const __m128i sq = _mm_set1_epi8('\'');
  // The last bytes, fewer than 16, go through the table loop below, as does the whole span on a
  // platform without SSE2.
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, dq)), _mm_cmpeq_epi8(v, sq));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(unsigned(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    if (TAG_STOP[static_cast<unsigned char>(*p)]) return p;
  }
  return end;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// The caller must have tested the character with is_hex. Anything else falls into the last line
// and gives a meaningless number.
unsigned hex_value(char c) {
  if (c >= '0' && c <= '9') return unsigned(c - '0');
  if (c >= 'a' && c <= 'f') return unsigned(c - 'a' + 10);
  return unsigned(c - 'A' + 10);
}

// Names and values of a document already known to be valid UTF-8 skip their own checks.
void assign_name(std::string& out, std::string_view raw, bool known_valid) {
  if (known_valid || core::is_valid_utf8(raw)) {
    out.assign(raw);
  } else {
    out.clear();
    core::append_lossy_utf8(out, raw);
  }
}

// Appends element text: line ends normalised, predefined entities and character references
// resolved, every other reference kept literally. Returns npos, or the offset of invalid UTF-8.
std::size_t append_text(std::string& out, std::string_view raw, bool known_valid) {
  // The check comes before anything is appended, so `out` is unchanged when an offset is returned.
  if (!known_valid) {
    const std::size_t bad = core::utf8_invalid_offset(raw);
    if (bad != std::string_view::npos) return bad;
  }
  const char* d = raw.data();
  const std::size_t n = raw.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    while (j < n && d[j] != '&' && d[j] != '\r') ++j;
    out.append(d + i, j - i);
    if (j >= n) break;
    // A carriage return becomes a line feed and takes a following line feed with it: "a\r\nb" and
    // "a\rb" both give "a\nb".
    if (d[j] == '\r') {
      out.push_back('\n');
      ++j;
      if (j < n && d[j] == '\n') ++j;
      i = j;
      continue;
    }
    // "&gt;" and "&lt;", which formulas hold the most, without the general reading.
    if (n - j >= 4 && d[j + 2] == 't' && d[j + 3] == ';' && (d[j + 1] == 'g' || d[j + 1] == 'l')) {
      out.push_back(d[j + 1] == 'g' ? '>' : '<');
      i = j + 4;
      continue;
    }
    char32_t c = 0;
    const std::size_t len = match_xml_reference(raw.substr(j), c);
    // A length of 0 means that this "&" starts no reference. It is kept as a character and reading
    // goes on right after it, so "a & b" comes through unchanged.
    if (len == 0) {
      out.push_back('&');
      i = j + 1;
    } else {
      // A complete reference without a value, such as "&nbsp;", is copied as it stands.
      if (c == 0) {
        out.append(d + j, len);
      } else {
        core::append_utf8(out, c);
      }
      i = j + len;
    }
  }
  return std::string_view::npos;
}

FileError xml_error(std::string message) { return FileError{FileError::Xml, std::move(message)}; }

// unescape_xml_attr_value for text already known to be valid UTF-8.
bool unescape_valid_attr_value(std::string_view raw, std::string& out);

bool xml_is_namespace_declaration(std::string_view name) {
  // Matches "xmlns" itself and "xmlns:" with a prefix, but not a longer name such as "xmlnsx".
  return name.substr(0, 5) == "xmlns" && (name.size() == 5 || name[5] == ':');
}

// ---- The tree builder ----

// Builds each element in its final place (the root, its parent's children, or a holder for a
// streamed element until the callback takes it), so elements are not moved as they close.
class TreeBuilder {
 public:
  // Over `text`, the first window of the document; `pieces` gives the others (none: `text` is whole).
  TreeBuilder(std::string_view text, XmlPieces* pieces, bool last, const std::vector<std::string_view>* streamed,
              const XmlElementCallback* callback, const XmlTreeLimits* limits = nullptr,
              std::uint64_t* pruned = nullptr, const XmlElementReader* reader = nullptr)
      : limits_(limits),
        pruned_(pruned),
        tokenizer_(text),
        pieces_(pieces),
        window_(text),
        last_(pieces == nullptr || last),
        streamed_(streamed),
        callback_(callback),
        streaming_(streamed != nullptr && !streamed->empty() && callback != nullptr && *callback),
        given_reader_(streaming_ && reader != nullptr && *reader ? reader : nullptr) {
    // show() has to run before the first token: it hides the unfinished tail of the window and
    // sets the UTF-8 flag and the reader that go with it.
    stack_.reserve(32);
    show();
  }

  core::Result<XmlElement, FileError> run() {
    for (;;) {
      const XmlToken t = tokenizer_.next();
      switch (t.kind) {
        case XmlTokenKind::StartTag:
          if (stack_.size() >= XML_MAX_DEPTH) return Err{xml_error("XML nested too deeply")};
          // The reader is asked before open(), so an element it takes whole leaves no trace on the
          // stack or in the tree.
          if (const Offer o = offered(t); o != Offer::Declined) {
            if (o == Offer::Short) {
              // The tag is put back before the window moves, so the next window starts with it and
              // the loop meets the same element again with more bytes behind it.
              tokenizer_.unread(t);
              next_window();
            }
            break;
          }
          stack_.push_back(open(t));
          break;
        case XmlTokenKind::EmptyTag:
          // An empty tag is already complete, so when the reader does not take it, for whatever
          // reason, it is opened and closed here without a place on the stack.
          if (offered(t) == Offer::Taken) break;
          if (auto e = close(open(t))) return Err{std::move(*e)};
          skip_pruned_copies(t);
          break;
        case XmlTokenKind::EndTag:
          // An end tag closes the innermost open element, and its name is not compared. With
          // nothing open it is ignored.
          if (!stack_.empty()) {
            const Open top = stack_.back();
            stack_.pop_back();
            if (auto e = close(top)) return Err{std::move(*e)};
          }
          break;
        case XmlTokenKind::Text:
          // Text outside the root is dropped, as is text within a pruned element, which has no
          // `el` to hold it.
          if (!stack_.empty() && stack_.back().place != Place::Pruned) {
            // Text may arrive in several tokens around children, comments and CDATA. It is joined
            // in the one `text` of the element.
            const std::size_t bad = append_text(stack_.back().el->text, t.content, valid_utf8_);
            if (bad != std::string_view::npos) {
              return Err{xml_error("cannot decode input using UTF-8: invalid UTF-8 sequence at byte " +
                                   std::to_string(t.offset + bad))};
            }
          }
          break;
        case XmlTokenKind::CData:
          if (!stack_.empty() && stack_.back().place != Place::Pruned) {
            // CDATA is taken literally, with no references resolved. Invalid UTF-8 is replaced
            // here, while in ordinary text it ends the parse.
            core::append_lossy_utf8(stack_.back().el->text, t.content);
          }
          break;
        case XmlTokenKind::Comment:
        case XmlTokenKind::ProcessingInstruction:
        case XmlTokenKind::Doctype:
          break;
        case XmlTokenKind::Error:
          return Err{xml_error(tokenizer_.error() + " at byte " + std::to_string(t.offset))};
        case XmlTokenKind::End:
          // Before the last window, End means that the shown bytes are used up or that a token was
          // cut short. More input is fetched and the loop goes on.
          if (!last_) {
            next_window();
            break;
          }
          // Elements still open at the end of the document are closed innermost first, so a
          // streamed one among them still reaches the callback.
          while (!stack_.empty()) {
            const Open top = stack_.back();
            stack_.pop_back();
            if (auto e = close(top)) return Err{std::move(*e)};
          }
          if (!have_root_) return Err{xml_error("no root element")};
          return std::move(root_);
      }
    }
  }

 private:
  // Pruned: past a bound of the limits, dropped with all it holds; it has no element (`el` is null).
  enum class Place : std::uint8_t { Root, Child, Streamed, Dropped, Pruned };
  // `el` stays valid while the element is open. A parent's child list grows when the next sibling
  // opens, after this one has closed, and a deque keeps references to its other elements when one
  // is added or removed at the back.
  struct Open {
    XmlElement* el;
    Place place;
  };

  // An empty element, reusing the buffers of a streamed element already handed out.
  XmlElement fresh() {
    // Pooled elements were cleared by recycle(), so they are as empty as a new one but keep the
    // capacity of their strings and lists.
    if (pool_.empty()) return XmlElement{};
    XmlElement el = std::move(pool_.back());
    pool_.pop_back();
    return el;
  }

  // Keeps the buffers of a finished streamed subtree for the elements still to come.
  void recycle(XmlElement& el) {
    // The children go into the pool before the list that holds them is cleared, so their buffers
    // outlive it.
    for (auto& child : el.children) recycle(child);
    el.children.clear();
    el.attributes.clear();
    el.name.clear();
    el.text.clear();
    // The bound keeps one very large streamed element from leaving its whole size in the pool.
    // Elements beyond it are released as usual.
    if (pool_.size() < 4096) pool_.push_back(std::move(el));
  }

  // Needs `streamed_` to be set. The callers make sure of it through `streaming_` or `reader_`.
  bool is_streamed(std::string_view name) const {
    for (const auto& s : *streamed_) {
      if (s == name) return in_streamed_place(name);
    }
    return false;
  }

  // Whether a streamed name opening under the innermost open element streams there.
  bool in_streamed_place(std::string_view name) const {
    if (limits_ == nullptr) return true;
    // The first entry for a name decides. Such a name streams just as a child of an element with
    // the given name directly below the root, hence the stack size of 2. A name without an entry
    // streams at any depth.
    for (const auto& [child, parent] : limits_->streamed_in) {
      if (child != name) continue;
      return stack_.size() == 2 && stack_.back().el != nullptr && stack_.back().el->name == parent;
    }
    return true;
  }

  // The entry of `limits_->named` for an element opening here, or SIZE_MAX.
  std::size_t named_entry(std::string_view local) const {
    // The limits by name do not apply inside a streamed element, so equal names in its content use
    // up none of the allowance.
    if (limits_ == nullptr || limits_->named.empty() || streamed_open_ != 0) return SIZE_MAX;
    for (std::size_t i = 0; i < limits_->named.size(); ++i) {
      if (limits_->named[i].first == local) return i;
    }
    return SIZE_MAX;
  }
  bool over_named(std::string_view local) const {
    // Looks without counting. over_limits() does the counting when the element is really opened.
    const std::size_t i = named_entry(local);
    return i != SIZE_MAX && named_kept_[i] >= limits_->named[i].second;
  }

  std::size_t children_limit(const std::string& parent) const {
    // A limit given for the parent's name replaces the general one, whether it is larger or
    // smaller. `limits_` must not be null here.
    for (const auto& [name, limit] : limits_->children_of) {
      if (name == parent) return limit;
    }
    return limits_->children;
  }

  // After an empty element its parent's limit of children dropped: the exact copies of its tag that
  // follow it at once are dropped and counted as it was, without being read one by one (a part may
  // repeat one empty tag millions of times past the limit).
  void skip_pruned_copies(const XmlToken& t) {
    if (limits_ == nullptr || stack_.empty()) return;
    const Open& parent = stack_.back();
    // Runs just in the state where over_limits() would drop the next child for its parent's limit.
    // Once the bound on all elements is reached it stays out, because those drops are counted
    // differently.
    if (parent.place == Place::Pruned || parent.el == nullptr || kept_ >= limits_->elements ||
        parent.el->children.size() < children_limit(parent.el->name)) {
      return;
    }
    // Token offsets are counted over the document and tokenizer positions over the window, so the
    // base is taken off before the tag's bytes are cut out.
    const std::size_t start = t.offset - base_, end = tokenizer_.position();
    if (end <= start || end > window_.size()) return;
    const std::string_view tag = window_.substr(start, end - start);
    const std::string_view rest = tokenizer_.unread_bytes();
    const std::size_t size = tag.size();
    // The copies found so far are checked against as many bytes again after them, then one by one.
    std::size_t copies = 0;
    // The first copy is compared with the tag itself. It then serves as the pattern for the longer
    // comparisons.
    if (rest.size() >= size && std::memcmp(rest.data(), tag.data(), size) == 0) copies = 1;
    while (copies != 0) {
      const std::size_t have = copies * size;
      // The compared stretch doubles while it matches. With ten copies and much other content
      // after them, 1, 2, 4 and 8 are confirmed, the next comparison of eight fails, and the loop
      // below adds the last two one by one.
      const std::size_t more = std::min(have, (rest.size() - have) / size * size);
      if (more == 0 || std::memcmp(rest.data() + have, rest.data(), more) != 0) break;
      copies += more / size;
    }
    while (copies != 0 && (copies + 1) * size <= rest.size() &&
           std::memcmp(rest.data() + copies * size, tag.data(), size) == 0) {
      ++copies;
    }
    if (copies == 0) return;
    // The copies are passed over without tokens, so the counters have to be raised here by the
    // same amounts that over_limits() would have added one at a time.
    tokenizer_.skip(copies * size);
    if (pruned_ != nullptr) *pruned_ += copies;
    if (limits_->children_of_pruned != nullptr) {
      for (std::size_t i = 0; i < limits_->children_of.size(); ++i) {
        if (limits_->children_of[i].first == parent.el->name) {
          (*limits_->children_of_pruned)[i] += copies;
          break;
        }
      }
    }
  }

  // Whether a child opening under the innermost open element is dropped by the limits.
  bool over_limits(std::string_view local) {
    // The root has no parent and is not limited.
    if (limits_ == nullptr || stack_.empty()) return false;
    const Open& parent = stack_.back();
    if (parent.place == Place::Pruned) return true;  // inside a dropped element: nothing counted
    // The bound on all elements is tested before the one on children. A drop here shows in
    // `pruned_` alone and not in the count kept for the parent's name.
    if (kept_ >= limits_->elements) {
      if (pruned_ != nullptr) ++*pruned_;
      return true;
    }
    if (parent.el->children.size() >= children_limit(parent.el->name)) {
      if (pruned_ != nullptr) ++*pruned_;
      if (limits_->children_of_pruned != nullptr) {
        for (std::size_t i = 0; i < limits_->children_of.size(); ++i) {
          if (limits_->children_of[i].first == parent.el->name) {
            ++(*limits_->children_of_pruned)[i];
            break;
          }
        }
      }
      return true;
    }
    // The name is looked at last, so an element dropped by the tests above does not use up the
    // allowance for its name. Drops by name go to `named_pruned` and are not added to `pruned_`.
    if (const std::size_t i = named_entry(local); i != SIZE_MAX) {
      if (named_kept_[i] >= limits_->named[i].second) {
        if (limits_->named_pruned != nullptr) ++(*limits_->named_pruned)[i];
        return true;
      }
      ++named_kept_[i];
    }
    return false;
  }

  // Shows the tokenizer the window up to its last "<" (all of the last window): each token before
  // that "<" ends where it ends in the whole document, and the bytes shown end on a character
  // boundary, so their UTF-8 is judged as in the whole.
  void show() {
    std::size_t limit = window_.size();
    // For the window "<a>x</a><b" the tokenizer is shown "<a>x</a>", and "<b" waits for the next
    // bytes. With no "<" at all nothing is shown, and the builder asks for more.
    if (!last_) {
      const void* lt = memrchr(window_.data(), '<', window_.size());
      limit = lt != nullptr ? std::size_t(static_cast<const char*>(lt) - window_.data()) : 0;
    }
    const std::string_view shown = window_.substr(0, limit);
    // Judged anew for each window, so invalid bytes in one window do not slow the others. The
    // reader is withheld from a window that is not valid UTF-8.
    valid_utf8_ = core::utf8_invalid_offset(shown) == std::string_view::npos;
    reader_ = valid_utf8_ ? given_reader_ : nullptr;
    tokenizer_.set_window(shown, base_, last_);
  }

  // Moves on to the next window, which begins with what the tokenizer has not read yet.
  void next_window() {
    // The position is where unread input starts: after the last whole token, or at the start of
    // one that was cut. The rest handed to `pieces_` also holds the bytes show() had kept back.
    const std::size_t at = tokenizer_.position();
    // The base moves by the same amount, so the offsets in tokens and error messages keep counting
    // over the document.
    base_ += at;
    window_ = pieces_->more(window_.substr(at), last_);
    show();
  }

  enum class Offer : std::uint8_t { Declined, Taken, Short };

  // Whether the element opening here would be streamed and the reader took it whole; Short when the
  // reader declined at the window's end, to be offered the element again from the next window.
  Offer offered(const XmlToken& token) {
    // Near the depth bound elements are left to the ordinary path, where run() checks the nesting.
    if (reader_ == nullptr || stack_.empty() || stack_.size() + 4 >= XML_MAX_DEPTH) return Offer::Declined;
    if (limits_ != nullptr) {
      const Open& parent = stack_.back();
      if (parent.place == Place::Pruned || kept_ >= limits_->elements ||
          parent.el->children.size() >= children_limit(parent.el->name) || over_named(xml_local_name(token.name))) {
        return Offer::Declined;  // open() drops it and counts it
      }
    }
    if (!is_streamed(xml_local_name(token.name))) return Offer::Declined;
    // The reader works on a copy of the tokenizer. The copy replaces the real one when the element
    // was taken, and after a refusal it is dropped and the builder still stands right after the
    // start tag.
    XmlTokenizer copy = tokenizer_;
    const XmlElement* parent = stack_.back().el;
    if (!(*reader_)(copy, token, parent != nullptr ? std::string_view(parent->name) : std::string_view())) return copy.short_of_input() ? Offer::Short : Offer::Declined;
    tokenizer_ = std::move(copy);
    return Offer::Taken;
  }

  Open open(const XmlToken& token) {
    const std::string_view local = xml_local_name(token.name);
    Open o{nullptr, Place::Child};
    // Has to come before anything is built. The Pruned place is still pushed on the stack, so the
    // end tag matches and the content below it is recognised as dropped.
    if (over_limits(local)) {
      return Open{nullptr, Place::Pruned};  // nothing of a dropped element is built or read
    }
    if (stack_.empty()) {
      // The first top-level element becomes the root. Later ones are built in a holder and thrown
      // away by close(), so their text does not end up in the root.
      if (!have_root_) {
        have_root_ = true;
        o = {&root_, Place::Root};
      } else {
        o = {&holders_.emplace_back(fresh()), Place::Dropped};  // a second top-level element
      }
    } else if (streaming_ && valid_utf8_ && is_streamed(local)) {
      // The holder lies outside the parent's children, so a streamed element does not count
      // towards that parent's limit and is gone from memory's tree once it closes.
      o = {&holders_.emplace_back(fresh()), Place::Streamed};
      ++streamed_open_;
    } else {
      o = {&stack_.back().el->children.emplace_back(fresh()), Place::Child};
    }
    build(token, local, *o.el);
    if (o.place == Place::Child) ++kept_;
    if (o.place == Place::Child && streaming_ && !valid_utf8_ && is_streamed(o.el->name)) {
      // The name only compares after its invalid bytes are replaced: move it to a holder.
      XmlElement& holder = holders_.emplace_back(std::move(*o.el));
      // The element is moved out before its old place is removed, and `o` then points to the
      // holder. The parent's list is left as if the child had not been added.
      stack_.back().el->children.pop_back();
      o = {&holder, Place::Streamed};
      ++streamed_open_;
    }
    return o;
  }

  std::optional<FileError> close(const Open& o) {
    // Root and child elements already stand in their final place, and a pruned one has no element,
    // so there is nothing to hand over.
    if (o.place == Place::Root || o.place == Place::Child || o.place == Place::Pruned) return std::nullopt;
    std::optional<FileError> error;
    if (o.place == Place::Streamed) {
      --streamed_open_;
      // The callback receives the element complete and may move it away. Its failure is kept until
      // the holder has been released, and run() then ends with it.
      auto r = (*callback_)(std::move(*o.el));
      if (!r) error = std::move(r.error());
    }
    recycle(*o.el);  // whatever the callback left behind
    // The closing element is at the back, because those opened inside it have closed before.
    holders_.pop_back();
    return error;
  }

  void build(const XmlToken& token, std::string_view local, XmlElement& el) {
    assign_name(el.name, local, valid_utf8_);
    if (token.content.empty()) return;
    seen_.clear();
    XmlAttributeScanner scanner(token.content);
    XmlRawAttribute a;
    // The attributes kept are gathered first, so that the element's list is allocated once.
    raw_.clear();
    while (scanner.next(a)) {
      // Duplicates are told by the full name with its prefix, and the first one stays. Malformed
      // attributes are skipped before their name is recorded, so a later well-formed one with that
      // name is still kept.
      if (a.malformed || !seen_.insert(a.name)) continue;
      if (xml_is_namespace_declaration(a.name)) continue;
      raw_.push_back(a);
    }
    el.attributes.reserve(el.attributes.size() + raw_.size());
    for (const XmlRawAttribute& raw : raw_) {
      XmlAttribute& out = el.attributes.emplace_back();
      // The prefix is dropped, so "r:id" is stored as "id". Attributes with different prefixes can
      // thus end up with equal names, and xml_attr gives the first.
      assign_name(out.name, xml_local_name(raw.name), valid_utf8_);
      const bool ok = valid_utf8_ ? unescape_valid_attr_value(raw.value, out.value)
                                  : unescape_xml_attr_value(raw.value, out.value);
      // A value that does not unescape cleanly is kept as its raw text, with references unresolved
      // and invalid bytes replaced. The partial result has to be cleared first.
      if (!ok) {
        out.value.clear();
        core::append_lossy_utf8(out.value, raw.value);
      }
    }
  }

  const XmlTreeLimits* limits_;
  std::uint64_t* pruned_;
  // Counts elements added as children, those inside streamed elements included, and does not go
  // down when they close.
  std::size_t kept_ = 0;
  // Initialised from `limits_`, which therefore has to be declared before it.
  std::vector<std::size_t> named_kept_ = std::vector<std::size_t>(limits_ != nullptr ? limits_->named.size() : 0);
  std::size_t streamed_open_ = 0;  // streamed elements open (what they hold is not counted by name)
  XmlTokenizer tokenizer_;
  XmlPieces* pieces_;
  std::string_view window_;
  std::size_t base_ = 0;  // offset of the window in the document
  bool last_;
  bool valid_utf8_ = true;  // of the bytes the tokenizer is shown
  const std::vector<std::string_view>* streamed_;
  const XmlElementCallback* callback_;
  bool streaming_;
  const XmlElementReader* given_reader_;
  const XmlElementReader* reader_ = nullptr;  // offered the streamed elements of valid UTF-8
  std::vector<Open> stack_;
  std::deque<XmlElement> holders_;  // open streamed and dropped elements, innermost last
  std::vector<XmlElement> pool_;
  XmlAttributeNameSet seen_;
  std::vector<XmlRawAttribute> raw_;
  XmlElement root_;
  bool have_root_ = false;
};

core::Result<XmlElement, FileError> build_tree(std::string_view bytes, const std::vector<std::string_view>* streamed,
                                               const XmlElementCallback* callback,
                                               const XmlTreeLimits* limits = nullptr, std::uint64_t* pruned = nullptr,
                                               const XmlElementReader* reader = nullptr) {
  // `storage` holds the text when it had to be converted. It must live until run() has returned,
  // because tokens are views into it.
  std::string storage;
  const std::string_view text = decode_xml_bytes(bytes, storage);
  return TreeBuilder(text, nullptr, true, streamed, callback, limits, pruned, reader).run();
}

// ---- Escapes ----

std::optional<std::string_view> trimmed_attr(const XmlElement& element, std::string_view name) {
  const auto v = xml_attr(element, name);
  if (!v) return std::nullopt;
  return core::trim_white_space(*v);
}

void append_ooxml_escape(std::string& out, unsigned code) {
  // Writes exactly four digits, so `code` must not exceed 0xFFFF: 0x1F becomes "_x001F_".
  static constexpr char HEX[] = "0123456789ABCDEF";
  out += "_x";
  out.push_back(HEX[(code >> 12) & 0xF]);
  out.push_back(HEX[(code >> 8) & 0xF]);
  out.push_back(HEX[(code >> 4) & 0xF]);
  out.push_back(HEX[code & 0xF]);
  out.push_back('_');
}

bool escape_shaped(std::string_view text, std::size_t i) {
  // The length test comes first and covers all seven characters, "_x", four digits and "_", that
  // are read after it.
  return i + 6 < text.size() && text[i] == '_' && text[i + 1] == 'x' && is_hex(text[i + 2]) && is_hex(text[i + 3]) &&
         is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_';
}

// Bytes of U+FFFE and U+FFFF, which XML does not allow.
bool is_noncharacter_at(std::string_view text, std::size_t i) {
  return i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xEF &&
         static_cast<unsigned char>(text[i + 1]) == 0xBF &&
         (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF);
}

// Length of the character at `i` when escape_ooxml_text writes it as an escape, else 0.
std::size_t escaped_char_length(std::string_view text, std::size_t i) {
  // Must agree with the branches of escape_ooxml_text: underscore_needs_escape uses it to foresee
  // whether the next character will be written starting with an underscore.
  const auto b = static_cast<unsigned char>(text[i]);
  if (b == '\t' || b == '\n') return 0;
  if (b < 0x20 || b == 0x7F) return 1;
  if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
      static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
    return 2;
  }
  if (b == 0xEF && is_noncharacter_at(text, i)) return 3;
  return 0;
}

// An underscore that would read back as the start of an escape: "_x" and four hexadecimal digits
// followed by an underscore, or by a character whose own escape supplies that underscore.
bool underscore_needs_escape(std::string_view text, std::size_t i) {
  // Expects an underscore at `i`. "_x0041_" has to be written "_x005F_x0041_", or it would read
  // back as "A". "_x0041" before a carriage return needs the same, as the return is written
  // "_x000D_" and its first underscore would complete the escape.
  if (i + 6 > text.size() || text[i + 1] != 'x') return false;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    if (!is_hex(text[k])) return false;
  }
  return i + 6 < text.size() && (text[i + 6] == '_' || escaped_char_length(text, i + 6) > 0);
}

void append_escaped(std::string& out, std::string_view text, bool attribute) {
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    for (; j < n; ++j) {
      const auto b = static_cast<unsigned char>(text[j]);
      // Runs of ordinary bytes are copied in one piece up to the next byte that may need work.
      // 0xEF is among the stops because U+FFFE and U+FFFF begin with it, and so do many ordinary
      // characters.
      if (b < 0x20 || b == '&' || b == '<' || b == '>' || b == 0xEF || (attribute && b == '"')) break;
    }
    out.append(text.data() + i, j - i);
    if (j >= n) break;
    const char c = text[j];
    // Set past the one byte before the switch. The noncharacter case moves it on to pass all three
    // bytes.
    i = j + 1;
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // In an attribute a raw tab or line end reads back as a space, so it is written as a
      // character reference. Element text keeps it raw.
      case '\t': attribute ? void(out += "&#9;") : out.push_back(c); break;
      case '\n': attribute ? void(out += "&#10;") : out.push_back(c); break;
      case '\r': attribute ? void(out += "&#13;") : out.push_back(c); break;
      default:
        if (static_cast<unsigned char>(c) == 0xEF) {
          if (is_noncharacter_at(text, j)) {
            i = j + 3;
          } else {
            out.push_back(c);
          }
        }
        // other control characters are dropped
        break;
    }
  }
}

}  // namespace

// ---- Decoding ----

namespace {

enum class XmlEncoding : std::uint8_t { Utf8, MarkedUtf8, Utf16Le, Utf16Be };

// Told by the first four bytes (all of a shorter document).
XmlEncoding xml_encoding(std::string_view bytes) {
  if (bytes.size() < 2) return XmlEncoding::Utf8;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF) return XmlEncoding::MarkedUtf8;
  if (b(0) == 0xFF && b(1) == 0xFE) return XmlEncoding::Utf16Le;
  if (b(0) == 0xFE && b(1) == 0xFF) return XmlEncoding::Utf16Be;
  // Without a mark, zero bytes tell UTF-16 apart, since a document opens with ASCII characters:
  // "<?" is 3C 00 3F 00 in little-endian order and 00 3C 00 3F in big-endian order.
  if (bytes.size() > 3) {
    if (b(0) == 0 && b(1) != 0 && b(2) == 0) return XmlEncoding::Utf16Be;
    if (b(1) == 0 && b(3) == 0 && b(0) != 0) return XmlEncoding::Utf16Le;
  }
  return XmlEncoding::Utf8;
}

}  // namespace

// For UTF-8 the result is a view of `bytes`, otherwise of `storage`, so both have to stay alive
// and unchanged while it is used.
std::string_view decode_xml_bytes(std::string_view bytes, std::string& storage) {
  const XmlEncoding encoding = xml_encoding(bytes);
  if (encoding == XmlEncoding::MarkedUtf8) return bytes.substr(3);
  if (encoding == XmlEncoding::Utf8) return bytes;
  storage.clear();
  append_utf16_lossy(storage, bytes, encoding == XmlEncoding::Utf16Be);
  return storage;
}

// ---- Tokenizer ----

XmlTokenizer::XmlTokenizer(std::string_view text) : text_(text) {
  if (text_.size() >= 3 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
}

XmlToken XmlTokenizer::fail(const char* message, std::size_t offset) {
  error_ = message;
  // Moving to the end makes a call after an error return End and not the same error again.
  pos_ = text_.size();
  XmlToken t;
  t.kind = XmlTokenKind::Error;
  t.offset = base_ + offset;
  return t;
}

XmlToken XmlTokenizer::cut(const char* message, std::size_t offset) {
  // In the last window the missing rest will not come, so the cut is an error. Before that the
  // position goes back to the start of the token, which is then read again whole in the next
  // window.
  if (last_) return fail(message, offset);
  short_ = true;
  pos_ = offset;
  XmlToken t;
  t.kind = XmlTokenKind::End;
  t.offset = base_ + offset;
  return t;
}

void XmlTokenizer::set_window(std::string_view text, std::size_t base, bool last) {
  text_ = text;
  pos_ = 0;
  base_ = base;
  last_ = last;
  short_ = false;
  // At the document's start a byte-order mark is skipped, as over the whole text.
  if (base == 0 && text_.size() >= 3 && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
}

XmlToken XmlTokenizer::next() {
  const std::size_t n = text_.size();
  const char* d = text_.data();
  XmlToken t;
  const std::size_t start = pos_;
  t.offset = base_ + start;
  if (start >= n) {
    t.kind = XmlTokenKind::End;
    // Running out before the last window sets `short_`, so that a reader's refusal can be told
    // apart from a lack of bytes.
    short_ = !last_;
    return t;
  }
  if (d[start] != '<') {
    // Before the last window the window ends at a "<", so the text ends where it would in the whole.
    const std::size_t end = std::size_t(find_byte(d + start, d + n, '<') - d);
    pos_ = end;
    t.kind = XmlTokenKind::Text;
    t.content = text_.substr(start, end - start);
    return t;
  }
  if (start + 1 >= n) return cut("unexpected end of input", start);
  const char c = d[start + 1];
  if (c == '/') {
    // Anything between the name and ">" is passed over, so "</a  >" gives the name "a".
    const std::size_t g = std::size_t(find_byte(d + start + 2, d + n, '>') - d);
    if (g >= n) return cut("unclosed end tag", start);
    std::size_t k = start + 2;
    while (k < g && !is_space(d[k])) ++k;
    pos_ = g + 1;
    t.kind = XmlTokenKind::EndTag;
    t.name = text_.substr(start + 2, k - start - 2);
    return t;
  }
  if (c == '?') {
    const std::size_t q = text_.find("?>", start + 2);
    if (q == std::string_view::npos) return cut("unclosed processing instruction", start);
    pos_ = q + 2;
    t.kind = XmlTokenKind::ProcessingInstruction;
    t.content = text_.substr(start + 2, q - start - 2);
    return t;
  }
  if (c == '!') {
    // The longest opening told apart below is "<!DOCTYPE".
    if (!last_ && n - start < 9) return cut("invalid markup declaration", start);
    if (text_.compare(start, 4, "<!--") == 0) {
      // The search starts after the four opening characters, so the dashes of "<!-->" do not close
      // the comment they open.
      const std::size_t e = text_.find("-->", start + 4);
      if (e == std::string_view::npos) return cut("unclosed comment", start);
      pos_ = e + 3;
      t.kind = XmlTokenKind::Comment;
      t.content = text_.substr(start + 4, e - start - 4);
      return t;
    }
    if (text_.compare(start, 9, "<![CDATA[") == 0) {
      const std::size_t e = text_.find("]]>", start + 9);
      if (e == std::string_view::npos) return cut("unclosed CDATA section", start);
      pos_ = e + 3;
      t.kind = XmlTokenKind::CData;
      t.content = text_.substr(start + 9, e - start - 9);
      return t;
    }
    if (core::equals_ascii_nocase(text_.substr(start, 9), "<!DOCTYPE")) {
      // Skipped whole, internal subset included; nothing in it is ever declared.
      std::size_t p = start + 9;
      int depth = 0;
      char quote = 0;
      while (p < n) {
        const char ch = d[p];
        // Inside quotes brackets and ">" mean nothing. Outside them ">" ends the declaration only
        // when no "[" is open, so the declarations of an internal subset do not end it early.
        if (quote != 0) {
          if (ch == quote) quote = 0;
        } else if (ch == '"' || ch == '\'') {
          quote = ch;
        } else if (ch == '[') {
          ++depth;
        } else if (ch == ']') {
          if (depth > 0) --depth;
        } else if (ch == '<' && depth > 0 && text_.compare(p, 4, "<!--") == 0) {
          // A comment in the subset is jumped over whole, because an apostrophe in it would
          // otherwise open a quote.
          const std::size_t e = text_.find("-->", p + 4);
          if (e == std::string_view::npos) break;
          p = e + 3;
          continue;
        } else if (ch == '>' && depth == 0) {
          pos_ = p + 1;
          t.kind = XmlTokenKind::Doctype;
          t.content = text_.substr(start + 9, p - start - 9);
          return t;
        }
        ++p;
      }
      return cut("unclosed DOCTYPE", start);
    }
    // This is an error even before the last window: enough bytes were there to tell the openings
    // apart, and more would not change the answer.
    return fail("invalid markup declaration", start);
  }

  std::size_t p = start + 1;
  while (p < n && !NAME_END[static_cast<unsigned char>(d[p])]) ++p;
  // A space, "/" or ">" stands where the name should begin, as in "< a>". "</" has been handled
  // above.
  if (p == start + 1) return fail("invalid element name", start);
  t.name = text_.substr(start + 1, p - start - 1);
  const std::size_t area = p;
  for (;;) {
    // Quoted values are jumped over, so the ">" in <a b="1>2"> does not end the tag. A quote of
    // the other kind inside a value is passed over with it.
    p = std::size_t(find_tag_stop(d + p, d + n) - d);
    if (p >= n) return cut("unclosed tag", start);
    const char ch = d[p];
    if (ch == '>') break;
    p = std::size_t(find_byte(d + p + 1, d + n, ch) - d);
    if (p >= n) return cut("unclosed attribute value", start);
    ++p;
  }
  pos_ = p + 1;
  // The "/" is part of the scanned area and is cut off its end. The test against `area` keeps the
  // look back from reaching into the name.
  if (p > area && d[p - 1] == '/') {
    t.kind = XmlTokenKind::EmptyTag;
    t.content = text_.substr(area, p - 1 - area);
  } else {
    t.kind = XmlTokenKind::StartTag;
    t.content = text_.substr(area, p - area);
  }
  return t;
}

// ---- Attributes and references ----

bool XmlAttributeScanner::next(XmlRawAttribute& out) {
  const std::size_t n = area_.size();
  while (pos_ < n && is_space(area_[pos_])) ++pos_;
  if (pos_ >= n) return false;
  out = XmlRawAttribute{};
  const char c = area_[pos_];
  if (c == '"' || c == '\'') {
    // A quoted string without a name is stepped over as one malformed piece, so what it contains
    // is not taken for attributes.
    const std::size_t e = area_.find(c, pos_ + 1);
    pos_ = e == std::string_view::npos ? n : e + 1;
    out.malformed = true;
    return true;
  }
  const std::size_t s = pos_;
  while (pos_ < n && !ATTR_NAME_END[static_cast<unsigned char>(area_[pos_])]) ++pos_;
  out.name = area_.substr(s, pos_ - s);
  // The "=" must be consumed here, or the next call would stop at the same place again.
  if (out.name.empty()) {  // a stray "="
    ++pos_;
    out.malformed = true;
    return true;
  }
  while (pos_ < n && is_space(area_[pos_])) ++pos_;
  // A name without "=" is malformed, but the position stays at what follows it: in `a b="1"` the
  // next call still reads `b` properly.
  if (pos_ >= n || area_[pos_] != '=') {
    out.malformed = true;
    return true;
  }
  ++pos_;
  while (pos_ < n && is_space(area_[pos_])) ++pos_;
  if (pos_ < n && (area_[pos_] == '"' || area_[pos_] == '\'')) {
    const char q = area_[pos_];
    const std::size_t v = pos_ + 1;
    const std::size_t e = std::size_t(find_byte(area_.data() + v, area_.data() + n, q) - area_.data());
    if (e >= n) {
      out.value = area_.substr(v);
      out.malformed = true;
      pos_ = n;
    } else {
      out.value = area_.substr(v, e - v);
      pos_ = e + 1;
    }
    return true;
  }
  // An unquoted value runs to the next space. It is reported but marked malformed, and build()
  // leaves it out.
  const std::size_t v = pos_;
  while (pos_ < n && !is_space(area_[pos_])) ++pos_;
  out.value = area_.substr(v, pos_ - v);
  out.malformed = true;
  return true;
}

void XmlAttributeNameSet::clear() {
  few_.clear();
  many_.clear();
}

bool XmlAttributeNameSet::insert(std::string_view name) {
  // Up to 16 names are compared one by one. The seventeenth moves them all into the set, which is
  // used until clear(). The names are kept as views, so their text must stay alive until then.
  if (many_.empty()) {
    for (const auto& s : few_) {
      if (s == name) return false;
    }
    if (few_.size() < 16) {
      few_.push_back(name);
      return true;
    }
    many_.insert(few_.begin(), few_.end());
  }
  return many_.insert(name).second;
}

// The caller vouches that `raw` is valid UTF-8. It is not checked, and no error is reported.
void append_xml_text(std::string& out, std::string_view raw) { append_text(out, raw, true); }

std::string_view xml_local_name(std::string_view name) {
  // The last colon counts, so "a:b:c" gives "c".
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::size_t match_xml_reference(std::string_view text, char32_t& resolved) {
  // `text` must begin with "&". The result tells three cases apart: 0 for no reference at all, a
  // length with `resolved` 0 for one without a usable value, and a length with a character.
  // "&#x41;" gives 6 and "A", "&nbsp;" gives 6 and 0.
  resolved = 0;
  const std::size_t n = text.size();
  std::size_t i = 1;
  while (i < n) {
    const char c = text[i];
    if (c == ';' || c == '&' || c == '<' || is_space(c)) break;
    ++i;
  }
  if (i >= n || text[i] != ';' || i == 1) return 0;
  const std::string_view name = text.substr(1, i - 1);
  if (name[0] == '#') {
    const bool hex = name.size() > 1 && name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return i + 1;
    std::uint32_t value = 0;
    for (const char d : digits) {
      if (hex ? !is_hex(d) : !(d >= '0' && d <= '9')) return i + 1;
      value = value * (hex ? 16u : 10u) + (hex ? hex_value(d) : unsigned(d - '0'));
      // Tested after every digit, so the value is at most 0x10FFFF before the next multiplication,
      // and times 16 that fits 32 bits however many digits follow.
      if (value > 0x10FFFF) return i + 1;
    }
    // Zero and the surrogates are not characters an XML document may hold, so they stay
    // unresolved.
    if (value != 0 && !(value >= 0xD800 && value <= 0xDFFF)) resolved = value;
    return i + 1;
  }
  if (name == "lt") {
    resolved = '<';
  } else if (name == "gt") {
    resolved = '>';
  } else if (name == "amp") {
    resolved = '&';
  } else if (name == "quot") {
    resolved = '"';
  } else if (name == "apos") {
    resolved = '\'';
  }
  return i + 1;
}

bool unescape_xml_attr_value(std::string_view raw, std::string& out) {
  if (!core::is_valid_utf8(raw)) {
    out.clear();
    return false;
  }
  return unescape_valid_attr_value(raw, out);
}

namespace {

bool unescape_valid_attr_value(std::string_view raw, std::string& out) {
  out.clear();
  bool plain = true;
  // Values without references or line ends are common, and this pass lets them be copied in one
  // piece.
  for (const char c : raw) {
    if (c == '&' || c == '\t' || c == '\n' || c == '\r') {
      plain = false;
      break;
    }
  }
  if (plain) {
    out.assign(raw);
    return true;
  }
  out.reserve(raw.size());
  const std::size_t n = raw.size();
  for (std::size_t i = 0; i < n;) {
    const char c = raw[i];
    if (c == '\t' || c == '\n') {
      out.push_back(' ');
      ++i;
    } else if (c == '\r') {
      // A literal line end counts as one space, also when it is written "\r\n". One given as
      // "&#10;" goes through the reference branch and stays a line feed.
      out.push_back(' ');
      ++i;
      if (i < n && raw[i] == '\n') ++i;
    } else if (c == '&') {
      char32_t r = 0;
      const std::size_t len = match_xml_reference(raw.substr(i), r);
      // On failure `out` holds the part already converted, so the caller has to replace it, as
      // build() does.
      if (len == 0 || r == 0) return false;
      core::append_utf8(out, r);
      i += len;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return true;
}

}  // namespace

// ---- Tree ----

core::Result<XmlElement, FileError> parse_xml_tree(std::string_view bytes) {
  return build_tree(bytes, nullptr, nullptr);
}

core::Result<XmlElement, FileError> parse_xml_tree(std::string_view bytes, const std::vector<std::string_view>& streamed,
                                                   const XmlElementCallback& callback) {
  return build_tree(bytes, &streamed, &callback);
}

core::Result<XmlElement, FileError> parse_xml_tree(std::string_view bytes, const XmlTreeLimits& limits,
                                                   std::uint64_t& pruned, const std::vector<std::string_view>& streamed,
                                                   const XmlElementCallback& callback, const XmlElementReader& reader) {
  return build_tree(bytes, &streamed, &callback, &limits, &pruned, &reader);
}

core::Result<XmlElement, FileError> parse_xml_pieces(XmlPieces& pieces, const XmlTreeLimits* limits,
                                                     std::uint64_t* pruned,
                                                     const std::vector<std::string_view>& streamed,
                                                     const XmlElementCallback& callback, const XmlElementReader& reader) {
  // The encoding is told by the first four bytes.
  bool last = false;
  // The first call has no rest to carry over. A window may be shorter than the four bytes needed,
  // so windows are joined until they are there or the document ends.
  std::string_view window = pieces.more({}, last);
  while (!last && window.size() < 4) window = pieces.more(window, last);
  const XmlEncoding encoding = xml_encoding(window.substr(0, 4));
  // show() looks for single "<" bytes and checks UTF-8, which does not work on UTF-16. Such a
  // document is gathered into one window and then read like one given whole.
  if (encoding == XmlEncoding::Utf16Le || encoding == XmlEncoding::Utf16Be) {  // decoded whole
    while (!last) window = pieces.more(window, last);
    return build_tree(window, &streamed, &callback, limits, pruned, &reader);
  }
  // The mark is taken off before the builder starts, so offsets count from after it, as they do
  // with decode_xml_bytes.
  if (encoding == XmlEncoding::MarkedUtf8) window.remove_prefix(3);
  return TreeBuilder(window, &pieces, last, &streamed, &callback, limits, pruned, &reader).run();
}

std::optional<std::string_view> xml_attr(const XmlElement& element, std::string_view name) {
  for (const auto& a : element.attributes) {
    // The view points into the element, so it must not be used after the element is changed or
    // gone.
    if (a.name == name) return std::string_view(a.value);
  }
  return std::nullopt;
}

const XmlElement* xml_child(const XmlElement& element, std::string_view name) {
  for (const auto& c : element.children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

const XmlElement* xml_descend(const XmlElement& element, std::initializer_list<std::string_view> path) {
  const XmlElement* at = &element;
  // At each step the first child of that name is followed, with no return to a later one if the
  // path fails below it. An empty path gives the element itself.
  for (const auto& step : path) {
    at = xml_child(*at, step);
    if (at == nullptr) return nullptr;
  }
  return at;
}

std::optional<double> xml_value_f64(std::string_view value) {
  std::string_view s = core::trim_white_space(value);
  if (s.empty()) return std::nullopt;
  // from_chars does not accept a leading plus, so it is removed here. A second sign after it is
  // refused, or "+-1" would pass as -1.
  if (s[0] == '+') {
    s.remove_prefix(1);
    if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
  }
  double out = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole text must have been used, so "12abc" gives no value.
  if (r.ptr != s.data() + s.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as the nearest representable value; overflow is refused below.
    const std::string copy(s);
    // strtod needs a terminated string, hence the copy. "1e-400" comes back as zero or a tiny
    // number and is accepted, while "1e400" becomes infinite and is refused below.
    out = std::strtod(copy.c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return std::nullopt;
  }
  // Also refuses "inf" and "nan", which from_chars reads as numbers.
  if (!std::isfinite(out)) return std::nullopt;
  return out;
}

std::optional<double> xml_attr_f64(const XmlElement& element, std::string_view name) {
  const auto v = xml_attr(element, name);
  if (!v) return std::nullopt;
  return xml_value_f64(*v);
}

std::optional<std::int64_t> xml_attr_i64(const XmlElement& element, std::string_view name) {
  auto v = trimmed_attr(element, name);
  if (!v || v->empty()) return std::nullopt;
  std::string_view s = *v;
  if (s[0] == '+') {
    s.remove_prefix(1);
    if (s.empty() || s[0] == '-') return std::nullopt;
  }
  std::int64_t out = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  // A number outside 64 bits gives no value instead of the nearest bound, and so does a fraction
  // such as "1.0".
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return out;
}

std::optional<std::uint32_t> xml_value_u32(std::string_view value) {
  std::string_view s = core::trim_white_space(value);
  if (s.empty()) return std::nullopt;
  if (s[0] == '+') s.remove_prefix(1);
  // After the optional plus a digit must follow, so "-0" and "++1" give no value.
  if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
  std::uint32_t out = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return out;
}

std::optional<std::uint32_t> xml_attr_u32(const XmlElement& element, std::string_view name) {
  const auto v = xml_attr(element, name);
  if (!v) return std::nullopt;
  return xml_value_u32(*v);
}

std::optional<bool> xml_value_bool(std::string_view value) {
  const std::string_view s = core::trim_white_space(value);
  // The words are compared exactly. "TRUE" is neither true nor false here and gives no value, so
  // the caller can tell it from a plain false.
  if (s == "1" || s == "t" || s == "true" || s == "on") return true;
  if (s == "0" || s == "f" || s == "false" || s == "off") return false;
  return std::nullopt;
}

std::optional<bool> xml_attr_bool(const XmlElement& element, std::string_view name) {
  const auto v = xml_attr(element, name);
  if (!v) return std::nullopt;
  return xml_value_bool(*v);
}

std::string string_item_text(const XmlElement& element) {
  std::string out;
  // Takes the text of direct "t" children and of those inside "r" runs, in document order. Other
  // children, phonetic text for example, add nothing.
  for (const auto& c : element.children) {
    if (c.name == "t") {
      out += c.text;
    } else if (c.name == "r") {
      for (const auto& g : c.children) {
        if (g.name == "t") out += g.text;
      }
    }
  }
  return unescape_ooxml_text(std::move(out));
}

// ---- Text routines ----

std::string unescape_ooxml_text(std::string text) {
  // Most text has no escape and is returned without a second buffer.
  if (text.find("_x") == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (escape_shaped(text, i)) {
      const unsigned code = (hex_value(text[i + 2]) << 12) | (hex_value(text[i + 3]) << 8) |
                            (hex_value(text[i + 4]) << 4) | hex_value(text[i + 5]);
      // A surrogate alone has no UTF-8 form, so all seven characters of the escape are kept as
      // they are.
      if (code >= 0xD800 && code <= 0xDFFF) {
        out.append(text, i, 7);
      } else {
        core::append_utf8(out, code);
      }
      // Decoded output is not scanned again. "_x005F_x0041_" gives "_" and then the plain
      // "x0041_", which is the text "_x0041_" that escape_ooxml_text started from.
      i += 7;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::string escape_ooxml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(text[i]);
    // A raw carriage return would read back as a line feed, so it is written as an escape too.
    if (b == '\t' || b == '\n') {
      out.push_back(char(b));
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      append_ooxml_escape(out, b);
      ++i;
    } else if (b == '_' && underscore_needs_escape(text, i)) {
      out += "_x005F_";  // the rest of the sequence is written as it comes
      ++i;
    } else if (b == 0xC2 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // The characters U+0080 to U+009F are C2 and a second byte equal to their code, so that byte
      // is the number to write: C2 85 becomes "_x0085_".
      append_ooxml_escape(out, static_cast<unsigned char>(text[i + 1]));
      i += 2;
    } else if (b == 0xEF && is_noncharacter_at(text, i)) {
      append_ooxml_escape(out, static_cast<unsigned char>(text[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
      i += 3;
    } else {
      out.push_back(char(b));
      ++i;
    }
  }
  return out;
}

void append_escaped_xml_text(std::string& out, std::string_view text) { append_escaped(out, text, false); }
void append_escaped_xml_attr(std::string& out, std::string_view text) { append_escaped(out, text, true); }

std::string escape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, false);
  return out;
}

std::string escape_xml_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, true);
  return out;
}

void write_t_element(std::string& out, std::string_view text) {
  auto spacing = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  // Without the attribute a reader may strip white space at the edges. A line feed anywhere asks
  // for it too, while single spaces inside the text do not.
  const bool preserve = !text.empty() && (spacing(text.front()) || spacing(text.back()) ||
                                          text.find('\n') != std::string_view::npos);
  out += preserve ? "<t xml:space=\"preserve\">" : "<t>";
  // The "_x" escapes have to come first. append_escaped would drop the control characters they
  // stand for.
  append_escaped(out, escape_ooxml_text(text), false);
  out += "</t>";
}

std::string format_xml_number(double value) {
  // XML spreadsheets have no number form for infinity or NaN, so zero is written in their place.
  if (!std::isfinite(value)) return "0";
  const double mag = std::fabs(value);
  char buf[64];
  // Whole numbers below 1e15 fit a long long exactly and are written without a point. Negative
  // zero comes out as "0".
  if (value == std::trunc(value) && mag < 1e15) {
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    return std::string(buf, r.ptr);
  }
  // Shortest round-trip digits and their decimal exponent.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, std::size_t(r.ptr - buf));
  const bool negative = sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  // to_chars writes "1e+20", and from_chars would stop at the plus sign.
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  std::string out;
  if (negative) out.push_back('-');
  // Very large and very small values take the exponent form: 1e16 is written "1E16" and 0.000015
  // is written "1.5E-5".
  if (mag >= 1e16 || mag < 1e-4) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1, std::string::npos);
    }
    out.push_back('E');
    out += std::to_string(exponent);
    return out;
  }
  if (exponent >= 0) {
    const auto int_len = std::size_t(exponent) + 1;
    // Zeros fill the places up to the point: 1e15 has the digit "1" and exponent 15, so 15 zeros
    // and ".0" follow. With more digits the point goes between them: "12325" with exponent 2 gives
    // "123.25".
    if (digits.size() <= int_len) {
      out += digits;
      out.append(int_len - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, int_len);
      out.push_back('.');
      out.append(digits, int_len, std::string::npos);
    }
  } else {
    out += "0.";
    // One zero fewer than the exponent's size goes after the point: 0.00012 has the digits "12"
    // and exponent -4, so three zeros come before them.
    out.append(std::size_t(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

}  // namespace quorvel::xlsx
