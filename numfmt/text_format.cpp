/*
 * Turns a value and a format code into text, sorts parsed formats into categories, and keeps
 * parsed formats for reuse. A formatting call checks the code, takes its parsed form from the
 * thread's cache, then picks a path by the value's type: numbers are rendered, and other text goes
 * through the format's text section if it has one. The thread cache needs no lock but must cope
 * with re-entry and thread exit. The process-wide cache takes a lock for lookups and stores, but
 * not while parsing.
 */
#include "numfmt/text_format.hpp"

#include <cmath>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "core/text.hpp"
#include "core/typed_input.hpp"
#include "numfmt/render.hpp"

namespace quorvel::numfmt {

namespace {

using core::Err;
using core::ErrorKind;
using TextResult = core::Result<std::string, ErrorKind>;

// ---- caches -------------------------------------------------------------------------------------

struct CodeHash {
  using is_transparent = void;
  // Together with is_transparent and std::equal_to<>, this lets find() take a string_view without
  // building a std::string for each lookup.
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using FormatMap = std::unordered_map<std::string, SharedNumberFormat, CodeHash, std::equal_to<>>;

constexpr std::size_t thread_cache_capacity = 64;
constexpr std::size_t shared_cache_capacity = 4096;
constexpr std::size_t longest_cached_code = 256;  // bytes

// Set when this thread's cache has been destroyed (the flag itself is trivially destructible, so
// it can still be read while the thread's other objects are torn down).
thread_local bool thread_cache_gone = false;

// Holds one thread's parsed formats. The map never grows past 64 entries, so the space reserved up
// front spares it rehashing while it fills.
struct ThreadCache {
  FormatMap map;
  bool busy = false;
  ThreadCache() { map.reserve(thread_cache_capacity); }
  ThreadCache(const ThreadCache&) = delete;
  ThreadCache& operator=(const ThreadCache&) = delete;
  // The flag is set before the map member is destroyed, so a lookup made during or after that
  // teardown already sees it.
  ~ThreadCache() { thread_cache_gone = true; }
};

// Marks the cache as in use for one scope and clears the mark on every way out, exceptions
// included. It does not nest, since the destructor clears the flag rather than restoring it, so
// callers test the flag first.
class BusyGuard {
 public:
  explicit BusyGuard(bool& flag) : flag_(flag) { flag_ = true; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  ~BusyGuard() { flag_ = false; }

 private:
  bool& flag_;
};

// ---- TEXT ---------------------------------------------------------------------------------------

const FormatSection* text_section(const NumberFormat& format) {
  if (format.has_text_section && format.text_section_index < format.sections.size()) {
    return &format.sections[format.text_section_index];
  }
  return nullptr;
}

TextResult number_text(const NumberFormat& format, double x, bool date1904) {
  // Infinity and NaN give Num, while a finite number that the format cannot show, such as -1 as a
  // date, gives Value.
  if (!std::isfinite(x)) return Err{ErrorKind::Num};
  RenderedNumber r = render_number_value(format, x, date1904);
  if (r.unshowable) return Err{ErrorKind::Value};
  return std::move(r.formatted.text);
}

TextResult shown_as_text(const NumberFormat& format, std::string_view text) {
  // With "0;0;0;(@)" the text "abc" becomes "(abc)"; with "0.0", which has no text section, it
  // comes back unchanged.
  if (const FormatSection* section = text_section(format)) return render_text_section(*section, text).text;
  return std::string(text);
}

TextResult value_text(const core::Value& value, const NumberFormat& format, bool date1904) {
  switch (value.type()) {
    case core::ValueType::Number:
      return number_text(format, value.as_number(), date1904);
    case core::ValueType::Text: {
      const std::string& text = value.as_text();
      // Texts that read as numbers ("1,234.5", "25%") format as numbers, always in the 1900 system.
      if (auto parsed = core::parse_number_input(core::trim_white_space(text), false)) {
        return number_text(format, parsed->value, date1904);
      }
      // Passes on the untrimmed text, so surrounding spaces survive when it is not a number.
      return shown_as_text(format, text);
    }
    case core::ValueType::Bool:
      return shown_as_text(format, value.as_bool() ? "TRUE" : "FALSE");
    case core::ValueType::Error:
      return Err{value.as_error()};
    case core::ValueType::Array: {
      const core::Array& array = value.as_array();
      if (array.data.empty()) return number_text(format, 0, date1904);
      const core::Value& first = array.data.front();
      // Refusing a nested array keeps the recursion below to a single level.
      if (first.is_array()) return Err{ErrorKind::Value};
      return value_text(first, format, date1904);
    }
    case core::ValueType::Empty:
      return number_text(format, 0, date1904);
  }
  return Err{ErrorKind::Value};
}

}  // namespace

TextResult format_text_value(const core::Value& value, std::string_view code, bool date1904) {
  if (code.empty()) return std::string();
  // A string never has more characters than bytes, so the count is needed only for codes over 255
  // bytes. 256 zeros are refused, but 128 two-byte characters pass.
  if (code.size() > 255 && count_characters(code) > 255) return Err{ErrorKind::Value};
  // This handle keeps the format alive while it is used, even if the cache is emptied meanwhile.
  SharedNumberFormat format = cached_number_format(code);
  return value_text(value, *format, date1904);
}

// The order of the tests decides the result, because one format can meet several of them. Apart
// from the whole-format checks at the top, only the first section counts.
FormatCategory classify_number_format(const NumberFormat& format) {
  if (format.is_general) return FormatCategory::General;
  if (format.numeric_section_count == 0 && format.has_text_section) return FormatCategory::Text;
  const std::string& code = format.code;
  if (code == "00000" || code == "00000-0000" || code == "000-00-0000" ||
      code == "[<=9999999]###-####;(###) ###-####") {
    return FormatCategory::Special;
  }
  // Guards the call to front() below.
  if (format.sections.empty()) return FormatCategory::Custom;

  const FormatSection& first = format.sections.front();
  switch (first.kind) {
    case SectionKind::Number:
      // From here the narrower traits come first: "0.00E+00" and "0%" also have digits, and "_($*
      // #,##0_)" has a dollar sign as well as a fill, yet counts as Accounting.
      if (first.fraction) return FormatCategory::Fraction;
      if (first.scientific) return FormatCategory::Scientific;
      if (first.percent_count > 0) return FormatCategory::Percentage;
      if (first.has_digits && first.has_fill) return FormatCategory::Accounting;
      if (first.has_digits) return first.currency ? FormatCategory::Currency : FormatCategory::Number;
      return FormatCategory::Custom;
    case SectionKind::DateTime:
      // A single year, month or day part makes the format a Date, even beside time parts. "[h]:mm"
      // has none and is a Time.
      for (const FormatToken& t : first.tokens) {
        if (t.kind == TokenKind::DateTime &&
            (t.part == DatePart::Year || t.part == DatePart::Month || t.part == DatePart::Day)) {
          return FormatCategory::Date;
        }
      }
      return FormatCategory::Time;
    case SectionKind::Text:
      return FormatCategory::Text;
    case SectionKind::General:
      return FormatCategory::General;
  }
  return FormatCategory::Custom;
}

SharedNumberFormat cached_number_format(std::string_view code) {
  // The flag must be tested before `cache` is touched, as using a thread-local object after its
  // destruction is undefined.
  if (code.size() > longest_cached_code || thread_cache_gone) return parse_number_format(code);
  thread_local ThreadCache cache;
  // A nested call on the same thread parses for itself, so it cannot change the map under the
  // outer call.
  if (cache.busy) return parse_number_format(code);
  BusyGuard guard(cache.busy);
  if (auto it = cache.map.find(code); it != cache.map.end()) return it->second;
  SharedNumberFormat format = parse_number_format(code);
  // Emptying comes after the parse and only on a miss. With 64 entries held, a 65th code leaves
  // just itself in the map; formats already handed out live on through their holders.
  if (cache.map.size() >= thread_cache_capacity) cache.map.clear();
  cache.map.emplace(std::string(code), format);
  return format;
}

SharedNumberFormat shared_number_format(std::string_view code) {
  if (code.size() > longest_cached_code) return parse_number_format(code);
  static std::mutex lock;
  static FormatMap map;  // lives for the whole process
  {
    std::lock_guard<std::mutex> hold(lock);
    if (auto it = map.find(code); it != map.end()) return it->second;
  }
  // Parse outside the lock; a racing thread may parse the same code, and the first stored wins.
  SharedNumberFormat format = parse_number_format(code);
  std::lock_guard<std::mutex> hold(lock);
  // Looks again because another thread may have stored this code during the parse. Returning its
  // entry gives both callers the same object.
  if (auto it = map.find(code); it != map.end()) return it->second;
  if (map.size() >= shared_cache_capacity) map.clear();
  map.emplace(std::string(code), format);
  return format;
}

}  // namespace quorvel::numfmt
