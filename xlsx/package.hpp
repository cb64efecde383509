#pragma once
// An OOXML package held in memory: its parts indexed by normalised name, read one at a time within
// a per-part and a per-package budget; part names and relationship targets; relationships parts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/xml.hpp"
#include "xlsx/zip.hpp"

namespace quorvel::xlsx {

inline constexpr std::uint64_t PART_LIMIT = 67'108'864;      // any one part but the two below
inline constexpr std::uint64_t PACKAGE_LIMIT = 268'435'456;  // all reads of such parts of one package together
// Worksheet and shared-string parts may be far larger: they are read in one pass as they are
// decoded (open_part_stream), so what stays in memory is the cells they hold. Past PART_LIMIT such a
// part may not inflate more than BOMB_RATIO times its compressed size (no real sheet comes near
// that), and all reads of a package stay within BIG_PACKAGE_LIMIT.
inline constexpr std::uint64_t BIG_PART_LIMIT = 4'294'967'296;
inline constexpr std::uint64_t BIG_PACKAGE_LIMIT = 8'589'934'592;
inline constexpr std::uint64_t BOMB_RATIO = 1'000;
inline constexpr std::uint64_t ENTRY_LIMIT = 10'000;         // entries an archive may list
inline constexpr std::uint64_t FIRST_BUFFER = 16'777'216;    // most reserved before a part is read
inline constexpr std::uint64_t PICTURE_PART_LIMIT = 16'777'216;
inline constexpr std::uint64_t METADATA_PART_LIMIT = 1'048'576;

class Package {
 public:
  std::size_t entry_count() const { return archive_.size(); }
  const ZipEntry& entry(std::size_t i) const { return archive_.entry(i); }
  // The entry's name decoded (UTF-8, else code page 437), as written.
  const std::string& entry_name(std::size_t i) const { return names_[i]; }
  // The entry a part name finds, if any.
  std::optional<std::size_t> find_entry(std::string_view part_name) const;
  // Bytes read through the ordinary limits / through all limits.
  std::uint64_t bytes_read() const { return bytes_read_; }
  std::uint64_t total_bytes_read() const { return total_read_; }
  std::string_view bytes() const { return bytes_; }
  const ZipArchive& archive() const { return archive_; }
  // Whether the entry's compressed bytes were given back to the system as a stream decoded them
  // (PartWindows::let_go): the entry cannot be read again.
  bool let_go_of(std::size_t entry) const {
    return std::find(let_go_.begin(), let_go_.end(), entry) != let_go_.end();
  }

 private:
  friend struct PackageOpener;
  friend struct PartReader;
  friend class PartStream;

  std::shared_ptr<const std::string> owner_;  // keeps the bytes alive when the package owns them
  std::string_view bytes_;
  ZipArchive archive_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t> index_;
  std::uint64_t bytes_read_ = 0;
  std::uint64_t total_read_ = 0;
  std::vector<std::size_t> let_go_;  // entries whose bytes were given back
};

// Opens the archive and indexes its entries; the first entry of a normalised name wins. The view
// form borrows `bytes`, which must outlive the package.
core::Result<Package, FileError> open_package(std::string_view bytes);
core::Result<Package, FileError> open_package(std::string&& bytes) = delete;  // would dangle
core::Result<Package, FileError> open_package(std::shared_ptr<const std::string> bytes);
// The same over the directory of `bytes` read already (or the reader's text for why they hold none).
core::Result<Package, FileError> open_package(std::string_view bytes, core::Result<ZipArchive, std::string> archive);

// The part's decompressed bytes; nothing when the package has no such part. A limit up to PART_LIMIT
// is the part's limit; a larger one (up to BIG_PART_LIMIT) is for worksheet and shared-string parts,
// which past PART_LIMIT are also held to BOMB_RATIO and BIG_PACKAGE_LIMIT.
core::Result<std::optional<std::string>, FileError> read_part(Package& package, std::string_view name,
                                                              std::uint64_t limit = PART_LIMIT);
// The same into one buffer allocated once, for the parts that may be large.
core::Result<std::optional<ByteBuffer>, FileError> read_part_buffer(Package& package, std::string_view name,
                                                                    std::uint64_t limit);

// Parts decoded on other threads before their turn comes. decode_part_ahead gives the bytes
// read_part_buffer would give with the package's budget as it stands, without counting them; nothing
// when the package has no such part, the part cannot be decoded or it holds more than `limit` bytes.
// In the part's turn take_part_ahead counts `size` such bytes as read_part_buffer would, when it
// would give them then; false (nothing counted) when it would not, and the caller reads the part as
// usual for its error. Both only read the package but for take_part_ahead's count.
std::optional<ByteBuffer> decode_part_ahead(const Package& package, std::string_view name, std::uint64_t limit);
bool take_part_ahead(Package& package, std::string_view name, std::uint64_t limit, std::uint64_t size);
// What the package's budget of parts of at most PART_LIMIT bytes leaves now.
std::uint64_t package_budget_left(const Package& package);
// decode_part_ahead with `left` (package_budget_left earlier, on the thread that reads the package)
// for the budget: it reads nothing the package's own reads change, so it may run beside them. Only
// for parts of at most PART_LIMIT bytes (`limit`).
std::optional<ByteBuffer> decode_part_ahead(const Package& package, std::string_view name, std::uint64_t limit,
                                            std::uint64_t left);

// How a part read as a stream reaches its reader: in windows of `window` bytes, each with room for
// `front` bytes of the window before in front of it (a longer rest is gathered into a buffer that
// grows); `ahead` windows are decoded in advance on a second thread for a part of `ahead_from`
// compressed bytes or more (or 8 MiB declared), none (one thread) for a smaller one. A part declared
// at most `whole_up_to` bytes is decoded whole at once. Tests make the windows tiny.
struct PartWindows {
  std::size_t window = 2u << 20;
  std::size_t front = 64u << 10;
  std::size_t ahead = 4;  // room to run ahead of a parser that another process holds up
  std::uint64_t ahead_from = 1u << 20;
  std::uint64_t whole_up_to = 8u << 20;
  // The compressed bytes a stream has decoded are given back to the system as it goes (whole pages of
  // them, on Linux), and the part cannot be read again: for a reader that reads the part only once,
  // of bytes that nobody reads after the package (they are lost, not merely unmapped).
  bool let_go = false;
};

// A part read once from front to back in windows (XmlPieces), under read_part_buffer's limits and
// with its errors: those the entry's header and declared size tell come from open_part_stream, a
// bomb too; the others once the pass is over, from finish().
class PartStream final : public XmlPieces {
  struct State;

 public:
  explicit PartStream(std::unique_ptr<State> state);  // made by open_part_stream
  ~PartStream() override;
  std::string_view more(std::string_view unread, bool& last) override;
  // Decodes what the pass left and tells how the part ended: read_part_buffer's error; nothing
  // when the windows held the part; or the part's bytes when only the whole-buffer decoder reads
  // its stream so, and the pass must be made again over them.
  core::Result<std::optional<ByteBuffer>, FileError> finish();
  // A part of many megabytes (it is worth advising the heap for the cells it holds).
  bool large() const;

 private:
  friend struct PartReader;
  std::unique_ptr<State> state_;
};

// read_part_buffer as a stream; null when the package has no such part.
core::Result<std::unique_ptr<PartStream>, FileError> open_part_stream(Package& package, std::string_view name,
                                                                      std::uint64_t limit,
                                                                      const PartWindows& windows = {});

bool part_exists(const Package& package, std::string_view name);
// read_part, then the element tree; Xml errors name the part.
core::Result<std::optional<XmlElement>, FileError> read_xml_part(Package& package, std::string_view name);

// "\" to "/", leading "/" removed, ASCII letters lower-cased.
std::string normalize_part_name(std::string_view name);

struct PartNameSplit {
  std::optional<std::string_view> folder;  // none without a "/"
  std::string_view file;
};
PartNameSplit split_part_name(std::string_view name);
// "{folder}/_rels/{file}.rels", or "_rels/{file}.rels" without a folder ("_rels/.rels" for "").
std::string relationships_part_name(std::string_view part_name);
// The part a relationship target denotes from `folder`; never climbs above the package root.
std::string join_part_name(std::string_view folder, std::string_view target);

struct Relationship {
  std::string id;
  std::string rel_type;  // short type, e.g. "worksheet"
  std::string target;    // resolved part name, or the target as written when external
  bool external = false;

  friend bool operator==(const Relationship&, const Relationship&) = default;
};

// The relationships of a part, leniently: an absent or damaged relationships part gives no
// relationships; entries without Id or Target are left out.
core::Result<std::vector<Relationship>, FileError> read_part_relationships(Package& package,
                                                                           std::string_view source_part);
// The same relationships decoded as decode_part_ahead(…, left) decodes, nothing counted in the
// package: the bytes decoded are taken from `left` instead, so that looking ahead never decodes more
// than the budget it started from. None where the decode gives nothing. The part's own read still
// comes in its turn.
std::vector<Relationship> part_relationships_ahead(const Package& package, std::string_view source_part,
                                                   std::uint64_t& left);

// ---- Part and relationship lists of the kept-parts store -----------------------------------------

// Maps each part's normalised name to the part (lent, not copied); of parts whose names normalise
// alike, the later one in the list wins. `Part` has a `name`.
template <class Part>
std::unordered_map<std::string, const Part*> index_parts_by_name(const std::vector<Part>& parts) {
  std::unordered_map<std::string, const Part*> map;
  map.reserve(parts.size());
  for (const auto& part : parts) map.insert_or_assign(normalize_part_name(part.name), &part);
  return map;
}

std::vector<Relationship> relationships_except_ids(const std::vector<Relationship>& relationships,
                                                   const std::unordered_set<std::string>& ids);
// Appends the normalised target of every internal relationship to the back of `queue`.
void queue_internal_targets(std::deque<std::string>& queue, const std::vector<Relationship>& relationships);

// Concatenates, in order, what `rewrite` makes of each extra named exactly "externalReferences";
// extras it gives nothing for are skipped. `rewrite` takes the XML text and returns an optional text.
template <class Rewrite>
std::string external_references_text(const std::vector<std::pair<std::string, std::string>>& extras,
                                     Rewrite&& rewrite) {
  std::string out;
  for (const auto& [name, xml] : extras) {
    if (name != "externalReferences") continue;
    if (std::optional<std::string> text = rewrite(std::string_view(xml))) out += *text;
  }
  return out;
}

}  // namespace quorvel::xlsx
