/*
 * Opens a compound file from bytes in memory and extracts named streams by following chains of
 * sector numbers. read_cfb must come first: it builds the FAT, then uses it through
 * read_sector_chain to load the directory and the mini FAT into a CompoundFile. read_stream looks
 * a name up with find_stream, then gathers its bytes from regular sectors or, for small streams,
 * from 64-byte pieces of the root entry's own stream. Malformed structure comes back as an error
 * text, while a missing stream is an empty optional. The sniffing functions at the end turn
 * failures into a plain yes or no, and detect_encrypted_package uses its own more tolerant
 * directory walk.
 */
#include "xlsx/cfb.hpp"

#include <algorithm>
#include <cstring>

#include "core/text.hpp"

namespace quorvel::xlsx {

namespace {

using core::Err;
using Bytes = std::string;

constexpr std::string_view SIGNATURE("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// The header's list of FAT sector numbers runs from byte 76 for 109 four-byte entries, so it ends
// at byte 512.
constexpr std::size_t HEADER_DIFAT_OFFSET = 76;
constexpr std::size_t HEADER_DIFAT_COUNT = 109;
constexpr std::size_t DIR_ENTRY_SIZE = 128;
constexpr std::uint64_t MAX_DIFAT_SECTORS = 65536;
// Caps both the DIFAT and the directory walk of the sniffer, which keeps no record of visited
// sectors, so this cap is what ends a looping chain.
constexpr std::size_t LENIENT_MAX_SECTORS = 1024;

// The cast to unsigned char matters where char is signed: 0xD0 would otherwise widen to 0xFFFFFFD0
// and spoil the values OR-ed together below. Nothing here checks the offset, so callers test the
// length first.
std::uint32_t cfb_byte_at(std::string_view b, std::size_t off) { return static_cast<unsigned char>(b[off]); }

std::uint16_t u16_at(std::string_view b, std::size_t off) {
  return static_cast<std::uint16_t>(cfb_byte_at(b, off) | (cfb_byte_at(b, off + 1) << 8));
}

// Least significant byte first: the bytes 01 02 00 00 give 0x0201, or 513. All four bytes must lie
// inside `b`.
std::uint32_t u32_at(std::string_view b, std::size_t off) {
  return cfb_byte_at(b, off) | (cfb_byte_at(b, off + 1) << 8) | (cfb_byte_at(b, off + 2) << 16) | (cfb_byte_at(b, off + 3) << 24);
}

CfbError damaged(std::string_view reason) {
  std::string text = "damaged compound file: ";
  text += reason;
  return text;
}

// substr shortens itself at the end of the input, so bytes shorter than the signature simply
// compare unequal.
bool has_signature(std::string_view bytes) {
  return bytes.substr(0, SIGNATURE.size()) == SIGNATURE;
}

// Number of sectors that lie wholly inside the bytes (the header slot not counted).
std::uint64_t whole_sectors(std::size_t length, unsigned shift) {
  // With 2000 bytes and a shift of 9, three whole slots fit and the header takes one, leaving 2.
  // The zero case is separate because 0 - 1 would wrap to a huge count.
  const std::uint64_t n = static_cast<std::uint64_t>(length) >> shift;
  return n == 0 ? 0 : n - 1;
}

// Byte offset of sector n when all of it lies inside the bytes.
std::optional<std::size_t> sector_inside(std::uint32_t n, std::uint32_t sector_size, std::size_t length) {
  // n < 2^32 and sector_size <= 4096, so the products fit in 64 bits.
  const std::uint64_t offset = (static_cast<std::uint64_t>(n) + 1) * sector_size;
  // The first test must precede the subtraction, which would wrap for an offset past the end.
  // Sector 2 of 512 bytes starts at 1536, so it needs a length of at least 2048.
  if (offset > length || length - offset < sector_size) return std::nullopt;
  return static_cast<std::size_t>(offset);
}

// The name field of a directory entry: the first (min(length, 64) - 2) / 2 UTF-16 code units.
std::string decode_entry_name(std::string_view entry) {
  const std::size_t name_length = std::min<std::size_t>(u16_at(entry, 64), 64);
  // The length counts bytes including a two-byte terminator: 18 gives 8 units, enough for
  // "Workbook". Lengths below 2 would wrap in the subtraction and count as an empty name.
  const std::size_t units = name_length < 2 ? 0 : (name_length - 2) / 2;
  std::string out;
  out.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t u = u16_at(entry, i * 2);
    // A high surrogate is paired only with a unit still inside the declared name. D83D followed by
    // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra increment skips the low half.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = u16_at(entry, (i + 1) * 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        core::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner has no valid UTF-8 form, so U+FFFD takes its place.
    core::append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : u);
  }
  return out;
}

DirEntry decode_entry(std::string_view entry, bool wide_sizes) {
  DirEntry e;
  e.name = decode_entry_name(entry);
  e.object_type = static_cast<std::uint8_t>(entry[66]);
  e.left = u32_at(entry, 68);
  e.right = u32_at(entry, 72);
  e.child = u32_at(entry, 76);
  e.start = u32_at(entry, 116);
  e.size = u32_at(entry, 120);
  // The upper half of the size counts only for major versions above 3; in version 3 files those
  // four bytes may hold leftovers and are ignored.
  if (wide_sizes) e.size |= static_cast<std::uint64_t>(u32_at(entry, 124)) << 32;
  return e;
}

// Same bytes once ASCII letters are folded; every other byte compares exactly.
bool same_name(std::string_view a, std::string_view b) { return core::equals_ascii_nocase(a, b); }

// The FAT sector numbers that the header's own DIFAT holds (markers skipped).
void header_fat_sectors(std::string_view bytes, std::vector<std::uint32_t>& out) {
  for (std::size_t i = 0; i < HEADER_DIFAT_COUNT; ++i) {
    const std::size_t off = HEADER_DIFAT_OFFSET + i * 4;
    // read_cfb and the sniffer ask for only 72 bytes, so a short input can end inside this array;
    // the entries before the cut are still used.
    if (off + 4 > bytes.size()) break;
    const std::uint32_t n = u32_at(bytes, off);
    if (n < CFB_FIRST_MARKER) out.push_back(n);
  }
}

}  // namespace

core::Result<CompoundFile, CfbError> read_cfb(std::string_view bytes) {
  if (!has_signature(bytes)) return Err{damaged("missing signature")};
  // Each length check comes just before the fields it covers: the sector shift occupies bytes 30
  // and 31, and the last fixed field read, at 68, needs 72 bytes.
  if (bytes.size() < 32) return Err{damaged("truncated header")};
  const std::uint16_t sector_shift = u16_at(bytes, 30);
  if (sector_shift != 9 && sector_shift != 12) return Err{damaged("unsupported sector size")};
  if (bytes.size() < 34) return Err{damaged("truncated header")};
  if (u16_at(bytes, 32) != 6) return Err{damaged("unsupported mini sector size")};
  if (bytes.size() < 72) return Err{damaged("truncated header")};

  CompoundFile file;
  file.bytes = bytes;
  file.sector_size = 1u << sector_shift;
  file.mini_sector_size = 64;
  file.mini_stream_cutoff = u32_at(bytes, 56);
  const bool wide_sizes = u16_at(bytes, 26) > 3;
  const std::uint32_t first_dir = u32_at(bytes, 48);
  const std::uint32_t first_mini_fat = u32_at(bytes, 60);
  const std::uint64_t sectors = whole_sectors(bytes.size(), sector_shift);

  // The FAT sector list: the header's DIFAT, then the DIFAT chain. Entries past the file's sector
  // count are only counted (the list is refused once the chain is walked), so a hostile DIFAT cannot
  // make the list outgrow the file.
  std::vector<std::uint32_t> fat_sectors;
  header_fat_sectors(bytes, fat_sectors);
  std::uint64_t fat_sector_count = fat_sectors.size();
  // A chain without repeats cannot visit more sectors than the file holds, so passing this limit
  // is reported as a loop without tracking visits.
  const std::uint64_t difat_limit = std::min(sectors, MAX_DIFAT_SECTORS);
  // The last slot of a DIFAT sector links to the next one, so a 512-byte sector carries 127 FAT
  // sector numbers.
  const std::size_t per_difat = file.sector_size / 4 - 1;
  std::uint64_t difat_seen = 0;
  for (std::uint32_t cur = u32_at(bytes, 68); cur < CFB_FIRST_MARKER;) {
    if (++difat_seen > difat_limit) return Err{damaged("DIFAT chain loops")};
    const auto off = sector_inside(cur, file.sector_size, bytes.size());
    if (!off) return Err{damaged("DIFAT sector out of range")};
    for (std::size_t i = 0; i < per_difat; ++i) {
      const std::uint32_t n = u32_at(bytes, *off + i * 4);
      if (n >= CFB_FIRST_MARKER) continue;
      if (fat_sector_count++ < sectors) fat_sectors.push_back(n);
    }
    cur = u32_at(bytes, *off + per_difat * 4);
  }
  if (fat_sector_count > sectors) return Err{damaged("more FAT sectors than the file holds")};

  const std::size_t per_fat = file.sector_size / 4;
  file.fat.reserve(fat_sectors.size() * per_fat);
  for (const std::uint32_t n : fat_sectors) {
    const auto off = sector_inside(n, file.sector_size, bytes.size());
    if (!off) return Err{damaged("FAT sector out of range")};
    // Entries are appended in list order, which makes the index into `fat` the sector number
    // itself: with 512-byte sectors, the second FAT sector supplies entries 128 to 255.
    // read_sector_chain depends on this, so the FAT must be complete before the directory is read.
    for (std::size_t i = 0; i < per_fat; ++i) file.fat.push_back(u32_at(bytes, *off + i * 4));
  }

  auto dir = read_sector_chain(file, first_dir, CFB_READ_LIMIT);
  if (!dir) return Err{std::move(dir.error())};
  const Bytes& dir_bytes = *dir;
  // The division drops an incomplete trailing entry: if the last sector is cut to 300 bytes, it
  // yields two entries.
  const std::size_t count = dir_bytes.size() / DIR_ENTRY_SIZE;
  file.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    file.entries.push_back(
        decode_entry(std::string_view(dir_bytes).substr(i * DIR_ENTRY_SIZE, DIR_ENTRY_SIZE), wide_sizes));
  }
  // find_stream starts from entry 0's child and read_stream takes the mini stream from its start
  // and size, so both need a real root here.
  if (file.entries.empty() || file.entries[0].object_type != 5) return Err{damaged("missing root entry")};

  // A marker here means there is no mini FAT. The table then stays empty, and reading a non-empty
  // stream below the cutoff fails at its first mini sector unless its chain is already at its end.
  if (first_mini_fat < CFB_FIRST_MARKER) {
    auto mini = read_sector_chain(file, first_mini_fat, CFB_READ_LIMIT);
    if (!mini) return Err{std::move(mini.error())};
    const Bytes& m = *mini;
    file.mini_fat.reserve(m.size() / 4);
    for (std::size_t off = 0; off + 4 <= m.size(); off += 4) file.mini_fat.push_back(u32_at(m, off));
  }
  return file;
}

core::Result<std::string, CfbError> read_sector_chain(const CompoundFile& file, std::uint32_t start,
                                                     std::uint64_t limit) {
  const std::uint64_t effective = std::min(limit, CFB_READ_LIMIT);
  const std::size_t length = file.bytes.size();
  // One flag per FAT entry lets a sector be used at most once, which guarantees that the loop
  // ends.
  std::vector<std::uint8_t> visited(file.fat.size(), 0);
  Bytes out;
  bool last_short = false;
  std::uint32_t cur = start;
  while (true) {
    // Tested before the error checks, so a start of CFB_ENDOFCHAIN or a limit of 0 gives an empty
    // string rather than an error.
    if (cur == CFB_ENDOFCHAIN || out.size() >= effective) break;
    // A sector cut off by the end of the file is accepted only as the last one needed; having to
    // continue after it means data is missing.
    if (last_short) return Err{damaged("sector out of range (the file may be truncated)")};
    if (cur >= CFB_FIRST_MARKER) return Err{damaged("broken sector chain")};
    if (cur >= file.fat.size()) return Err{damaged("sector missing from the FAT")};
    if (visited[cur]) return Err{damaged("sector chain loops")};
    visited[cur] = 1;
    const std::uint64_t offset = (static_cast<std::uint64_t>(cur) + 1) * file.sector_size;
    if (offset > length) return Err{damaged("sector out of range (the file may be truncated)")};
    // In a 1300-byte file with 512-byte sectors, sector 1 starts at 1024 and gives 276 bytes. An
    // offset equal to the length gives 0 bytes and also counts as short.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(file.sector_size, length - offset));
    out.append(file.bytes.substr(static_cast<std::size_t>(offset), take));
    last_short = take < file.sector_size;
    cur = file.fat[cur];
  }
  return out;
}

core::Result<std::optional<DirEntry>, CfbError> find_stream(const std::vector<DirEntry>& entries,
                                                            std::string_view wanted) {
  if (entries.empty()) return std::optional<DirEntry>{};
  // The walk begins at the root's child and follows only left and right links, never an entry's
  // own child, which keeps streams inside nested storages out of reach. Visiting both sides means
  // the result does not rely on the tree being sorted.
  std::vector<std::uint32_t> stack{entries[0].child};
  std::size_t seen = 0;
  while (!stack.empty()) {
    const std::uint32_t id = stack.back();
    stack.pop_back();
    if (id == CFB_NOSTREAM) continue;
    // In a sound tree each entry is reached once, so more visits than entries can only come from
    // repeated or invalid links.
    if (++seen > entries.size()) return Err{damaged("directory tree loops")};
    // A link past the directory is skipped instead of failing, so the rest of the tree can still
    // be searched.
    if (id >= entries.size()) continue;
    const DirEntry& e = entries[id];
    if (e.object_type == 2 && same_name(e.name, wanted)) return std::optional<DirEntry>{e};
    stack.push_back(e.left);
    stack.push_back(e.right);
  }
  return std::optional<DirEntry>{};
}

core::Result<std::optional<std::string>, CfbError> read_stream(const CompoundFile& file, std::string_view wanted) {
  using Out = std::optional<Bytes>;
  if (file.entries.empty()) return Out{};
  auto found = find_stream(file.entries, wanted);
  if (!found) return Err{std::move(found.error())};
  if (!*found) return Out{};
  const DirEntry& entry = **found;
  // Refused up front because read_sector_chain stops gathering at this same limit and could not
  // deliver a longer stream.
  if (entry.size > CFB_READ_LIMIT) return Err{CfbError("the workbook stream is larger than 1 GiB")};

  Bytes out;
  // With a cutoff of 4096, a stream of 4095 bytes comes from mini sectors and one of 4096 from
  // regular sectors.
  if (entry.size < file.mini_stream_cutoff) {
    const DirEntry& root = file.entries[0];
    // The mini stream is itself an ordinary chain, so the whole of it is loaded through the
    // regular FAT before being cut into mini sectors.
    auto mini_stream = read_sector_chain(file, root.start, root.size);
    if (!mini_stream) return Err{std::move(mini_stream.error())};
    const Bytes& ms = *mini_stream;
    std::vector<std::uint8_t> visited(file.mini_fat.size(), 0);
    bool last_short = false;
    std::uint32_t cur = entry.start;
    while (cur != CFB_ENDOFCHAIN && out.size() < entry.size) {
      if (last_short) return Err{damaged("mini sector out of range")};
      if (cur >= CFB_FIRST_MARKER) return Err{damaged("broken mini sector chain")};
      if (cur >= file.mini_fat.size()) return Err{damaged("mini sector missing from the mini FAT")};
      if (visited[cur]) return Err{damaged("mini sector chain loops")};
      visited[cur] = 1;
      // No slot is added for a header, unlike regular sectors: mini sector 3 starts at byte 192 of
      // the mini stream.
      const std::uint64_t offset = static_cast<std::uint64_t>(cur) * file.mini_sector_size;
      if (offset > ms.size()) return Err{damaged("mini sector out of range")};
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(file.mini_sector_size, ms.size() - offset));
      out.append(ms, static_cast<std::size_t>(offset), take);
      last_short = take < file.mini_sector_size;
      cur = file.mini_fat[cur];
    }
  } else {
    auto chain = read_sector_chain(file, entry.start, entry.size);
    if (!chain) return Err{std::move(chain.error())};
    out = std::move(*chain);
  }
  // Must precede the resize, which would otherwise pad a short stream with zero bytes and hide the
  // missing data.
  if (out.size() < entry.size) {
    return Err{damaged("a stream is shorter than its declared size (the file may be truncated)")};
  }
  // Chains deliver whole sectors: a 4100-byte stream in 512-byte sectors arrives as 4608 bytes and
  // is cut here. A stream of size 0 returns an empty string, distinct from the empty optional for
  // a missing name.
  out.resize(static_cast<std::size_t>(entry.size));
  return Out{std::move(out)};
}

namespace {

// The lenient directory walk of the sniffer: the names of every directory entry, or none when the
// structure cannot be followed.
std::optional<std::vector<std::string>> lenient_directory_names(std::string_view bytes) {
  if (bytes.size() < 32 || !has_signature(bytes)) return std::nullopt;
  const std::uint16_t shift = u16_at(bytes, 30);
  if (shift != 9 && shift != 12) return std::nullopt;
  if (bytes.size() < 72) return std::nullopt;
  const std::uint32_t sector_size = 1u << shift;
  const std::size_t per_fat = sector_size / 4;

  std::vector<std::uint32_t> fat_sectors;
  header_fat_sectors(bytes, fat_sectors);
  std::size_t difat_seen = 0;
  for (std::uint32_t cur = u32_at(bytes, 68); cur < CFB_FIRST_MARKER && difat_seen < LENIENT_MAX_SECTORS;
       ++difat_seen) {
    const auto off = sector_inside(cur, sector_size, bytes.size());
    if (!off) return std::nullopt;
    for (std::size_t i = 0; i + 1 < per_fat; ++i) {
      const std::uint32_t n = u32_at(bytes, *off + i * 4);
      if (n < CFB_FIRST_MARKER) fat_sectors.push_back(n);
    }
    cur = u32_at(bytes, *off + (per_fat - 1) * 4);
  }

  std::vector<std::string> names;
  std::uint32_t cur = u32_at(bytes, 48);
  // Reaching the step limit is not a failure; the names gathered so far are returned, with repeats
  // if the chain loops.
  for (std::size_t steps = 0; steps < LENIENT_MAX_SECTORS && cur != CFB_ENDOFCHAIN; ++steps) {
    if (cur >= CFB_FIRST_MARKER) return std::nullopt;
    const auto off = sector_inside(cur, sector_size, bytes.size());
    if (!off) return std::nullopt;
    const auto sector = bytes.substr(*off, sector_size);
    for (std::size_t e = 0; e + DIR_ENTRY_SIZE <= sector.size(); e += DIR_ENTRY_SIZE) {
      const auto entry = sector.substr(e, DIR_ENTRY_SIZE);
      const std::uint16_t name_length = u16_at(entry, 64);
      // Entries with an unusable name length are passed over. The object type is not consulted, so
      // names of storages and of nested entries are collected too.
      if (name_length >= 2 && name_length <= 64) names.push_back(decode_entry_name(entry));
    }
    // The link is read straight from the bytes without building a FAT: with 128 entries a sector,
    // sector 300 is slot 44 of the FAT sector at index 2.
    const std::size_t fat_index = cur / per_fat;
    if (fat_index >= fat_sectors.size()) return std::nullopt;
    const auto fat_off = sector_inside(fat_sectors[fat_index], sector_size, bytes.size());
    if (!fat_off) return std::nullopt;
    cur = u32_at(bytes, *fat_off + (cur % per_fat) * 4);
  }
  return names;
}

// Whether the UTF-16LE form of an ASCII word appears anywhere in the bytes.
bool contains_utf16(std::string_view bytes, std::string_view word) {
  std::string needle;
  needle.reserve(word.size() * 2);
  for (const char c : word) {
    needle.push_back(c);
    needle.push_back('\0');
  }
  return bytes.find(needle) != std::string_view::npos;
}

}  // namespace

bool detect_encrypted_package(std::string_view bytes) {
  // A directory that could be followed settles the answer, even when it is no. The raw search
  // below runs only when the walk gave up, since it would also match these words in ordinary
  // stream content.
  if (const auto names = lenient_directory_names(bytes)) {
    for (const std::string& name : *names) {
      if (same_name(name, "EncryptionInfo") || same_name(name, "EncryptedPackage")) return true;
    }
    return false;
  }
  return contains_utf16(bytes, "EncryptedPackage") || contains_utf16(bytes, "EncryptionInfo");
}

bool has_workbook_stream(std::string_view bytes) {
  // Parsing here is strict, so damage in the FAT, directory or mini FAT gives false even if a
  // workbook name is present in the bytes.
  const auto file = read_cfb(bytes);
  if (!file) return false;
  for (const std::string_view name : {std::string_view("Workbook"), std::string_view("Book")}) {
    const auto found = find_stream(file->entries, name);
    // `found` is tested for an error before its optional is looked at; a looping tree therefore
    // counts as no match.
    if (found && *found) return true;
  }
  return false;
}

}  // namespace quorvel::xlsx
