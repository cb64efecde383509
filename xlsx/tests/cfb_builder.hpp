/*
 * Turns a list of nodes into the bytes of a compound file together with a record of where things
 * landed. Streams below the cutoff are packed first, because the sizes of the mini stream and mini
 * FAT are needed before sectors can be counted; then sector numbers are handed out in file order,
 * and only then are header, FAT, directory and data written. The offset helpers work from the
 * recorded layout, not from the bytes, so a test can still find a field after damaging others.
 */
#pragma once
// Builds small compound files for the tests: a root storage and the entries given, streams below
// the cutoff in the mini stream, every other stream in regular sectors. The layout is recorded so
// that a test can damage one field at a time.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::xlsx::testing {

// Serves as free FAT entry, absent directory link and unused FAT slot of the header.
inline constexpr std::uint32_t NONE = 0xFFFFFFFFu;
inline constexpr std::uint32_t END = 0xFFFFFFFEu;
inline constexpr std::uint32_t FAT_MARK = 0xFFFFFFFDu;

struct CfbNode {
  std::string name;
  std::uint8_t type = 2;  // 1 storage, 2 stream
  std::string data;
  // Directory links by entry id (the root is entry 0, the first node entry 1). When every node
  // leaves them all unset, the nodes are chained under the root as right siblings.
  std::uint32_t left = NONE, right = NONE, child = NONE;
  // When set, declared_size goes into the directory entry in place of the length of data; sectors
  // and chains still follow data, so the two can disagree.
  bool declared_size_set = false;
  std::uint64_t declared_size = 0;
};

struct CfbOptions {
  unsigned sector_shift = 9;
  std::uint16_t major = 3;
  // Goes into the header and also decides placement here: a stream of exactly this many bytes
  // already gets regular sectors.
  std::uint32_t cutoff = 4096;
  bool fat_list_in_difat = false;  // list the FAT sectors in a DIFAT sector instead of the header
  std::uint8_t root_type = 5;
};

struct CfbLayout {
  std::string bytes;
  std::uint32_t sector_size = 512;
  std::vector<std::uint32_t> fat_sectors;
  std::uint32_t difat_sector = END;
  std::uint32_t dir_start = END;
  std::uint32_t mini_fat_start = END;
  std::uint32_t mini_stream_start = END;
  std::vector<std::uint32_t> starts;          // per node: first sector or mini sector
  std::vector<std::uint32_t> sector_counts;   // per node: sectors or mini sectors used
  std::vector<bool> in_mini;                  // per node

  // The header takes up the space of one sector, so sector 0 starts at 512 with 512-byte sectors
  // and at 4096 with 4096-byte ones.
  std::size_t sector_offset(std::uint32_t n) const { return (std::size_t(n) + 1) * sector_size; }
  // Offset of the FAT entry of sector n.
  std::size_t fat_entry_offset(std::uint32_t n) const {
    // A 512-byte sector holds 128 entries, so entry 130 is in fat_sectors[1], 8 bytes in.
    const std::uint32_t per = sector_size / 4;
    return sector_offset(fat_sectors[n / per]) + (n % per) * 4;
  }
  // Offset of mini FAT entry n (the mini FAT is one chain of consecutive sectors here).
  std::size_t mini_fat_entry_offset(std::uint32_t n) const {
    const std::uint32_t per = sector_size / 4;
    return sector_offset(mini_fat_start + n / per) + (n % per) * 4;
  }
  // Offset of directory entry id (the directory is consecutive sectors here).
  std::size_t dir_entry_offset(std::uint32_t id) const {
    const std::uint32_t per = sector_size / 128;
    return sector_offset(dir_start + id / per) + (id % per) * 128;
  }
  void put_u16(std::size_t off, std::uint16_t v) {
    bytes[off] = char(v & 0xFF);
    bytes[off + 1] = char(v >> 8);
  }
  void put_u32(std::size_t off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[off + i] = char((v >> (8 * i)) & 0xFF);
  }
  std::uint32_t get_u32(std::size_t off) const {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[off + i]);
    return v;
  }
};

inline CfbLayout build_cfb(const std::vector<CfbNode>& nodes, const CfbOptions& opt = {}) {
  CfbLayout L;
  L.sector_size = 1u << opt.sector_shift;
  const std::uint32_t ss = L.sector_size;
  // Rounds up: 0 bytes need 0 sectors, 512 need 1 and 513 need 2.
  const auto sectors_for = [ss](std::size_t n) { return std::uint32_t((n + ss - 1) / ss); };

  // Mini stream and mini FAT.
  std::string mini_stream;
  std::vector<std::uint32_t> mini_fat;
  L.starts.assign(nodes.size(), END);
  L.sector_counts.assign(nodes.size(), 0);
  L.in_mini.assign(nodes.size(), false);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const CfbNode& n = nodes[i];
    if (n.type != 2 || n.data.size() >= opt.cutoff) continue;
    // Set before the test for empty data, so an empty stream counts as mini, keeps END as its
    // start and gets no sector further down.
    L.in_mini[i] = true;
    if (n.data.empty()) continue;
    const std::uint32_t first = std::uint32_t(mini_fat.size());
    const std::uint32_t count = std::uint32_t((n.data.size() + 63) / 64);
    // Mini sectors of one stream are consecutive: with first 3 and count 3 the entries become 4, 5
    // and END.
    for (std::uint32_t k = 0; k < count; ++k) mini_fat.push_back(k + 1 < count ? first + k + 1 : END);
    std::string padded = n.data;
    padded.resize(std::size_t(count) * 64, '\0');
    mini_stream += padded;
    L.starts[i] = first;
    L.sector_counts[i] = count;
  }

  const std::uint32_t entries = std::uint32_t(nodes.size() + 1);
  const std::uint32_t dir_sectors = sectors_for(std::size_t(entries) * 128);
  const std::uint32_t mini_fat_sectors = sectors_for(mini_fat.size() * 4);
  const std::uint32_t mini_stream_sectors = sectors_for(mini_stream.size());
  std::uint32_t stream_sectors = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].type == 2 && !L.in_mini[i]) stream_sectors += sectors_for(nodes[i].data.size());
  }
  const std::uint32_t difat_sectors = opt.fat_list_in_difat ? 1 : 0;
  const std::uint32_t others = difat_sectors + dir_sectors + mini_fat_sectors + mini_stream_sectors + stream_sectors;
  // The FAT must describe its own sectors as well, so the count grows until both fit. With 128
  // entries a sector, 127 other sectors need one FAT sector and 128 need two.
  std::uint32_t fat_count = 1;
  while (fat_count * (ss / 4) < fat_count + others) ++fat_count;

  // Layout: FAT sectors, DIFAT sector, directory, mini FAT, mini stream, streams.
  std::vector<std::uint32_t> fat(std::size_t(fat_count) * (ss / 4), NONE);
  // The next unused sector number; the order of the steps below therefore fixes the order of the
  // parts in the file.
  std::uint32_t next = 0;
  for (std::uint32_t k = 0; k < fat_count; ++k) {
    L.fat_sectors.push_back(next);
    fat[next++] = FAT_MARK;
  }
  if (opt.fat_list_in_difat) {
    L.difat_sector = next;
    fat[next++] = 0xFFFFFFFCu;
  }
  const auto chain = [&fat, &next](std::uint32_t count) {
    if (count == 0) return END;
    const std::uint32_t first = next;
    for (std::uint32_t k = 0; k < count; ++k, ++next) fat[next] = k + 1 < count ? next + 1 : END;
    return first;
  };
  L.dir_start = chain(dir_sectors);
  if (!mini_fat.empty()) L.mini_fat_start = chain(mini_fat_sectors);
  if (!mini_stream.empty()) L.mini_stream_start = chain(mini_stream_sectors);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].type != 2 || L.in_mini[i]) continue;
    L.sector_counts[i] = sectors_for(nodes[i].data.size());
    L.starts[i] = chain(L.sector_counts[i]);
  }
  const std::uint32_t total = next;

  L.bytes.assign((std::size_t(total) + 1) * ss, '\0');
  // Header.
  const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  std::memcpy(L.bytes.data(), sig, 8);
  L.put_u16(24, 0x3E);
  L.put_u16(26, opt.major);
  L.put_u16(28, 0xFFFE);
  L.put_u16(30, std::uint16_t(opt.sector_shift));
  L.put_u16(32, 6);
  L.put_u32(40, opt.major >= 4 ? dir_sectors : 0);
  L.put_u32(44, fat_count);
  L.put_u32(48, L.dir_start);
  L.put_u32(56, opt.cutoff);
  L.put_u32(60, L.mini_fat_start);
  L.put_u32(64, mini_fat_sectors);
  L.put_u32(68, opt.fat_list_in_difat ? L.difat_sector : END);
  L.put_u32(72, difat_sectors);
  // The 109 slots from byte 76 end at 76 + 109 * 4 = 512, the end of the header fields. With a
  // DIFAT sector they are all left unused.
  for (std::uint32_t k = 0; k < 109; ++k) {
    const bool in_header = !opt.fat_list_in_difat && k < fat_count;
    L.put_u32(76 + k * 4, in_header ? L.fat_sectors[k] : NONE);
  }
  if (opt.fat_list_in_difat) {
    const std::size_t off = L.sector_offset(L.difat_sector);
    for (std::uint32_t k = 0; k < ss / 4; ++k) L.put_u32(off + k * 4, NONE);
    for (std::uint32_t k = 0; k < fat_count; ++k) L.put_u32(off + k * 4, L.fat_sectors[k]);
    // The last slot of a DIFAT sector holds the number of the next one, not a FAT sector, so END
    // closes the list here.
    L.put_u32(off + (ss / 4 - 1) * 4, END);
  }
  for (std::uint32_t k = 0; k < fat_count; ++k) {
    const std::size_t off = L.sector_offset(L.fat_sectors[k]);
    for (std::uint32_t e = 0; e < ss / 4; ++e) L.put_u32(off + e * 4, fat[std::size_t(k) * (ss / 4) + e]);
  }

  // Directory.
  bool linked = false;
  // One link set on one node turns automatic chaining off for all, so the other nodes must then be
  // linked by hand or stay unreachable.
  for (const CfbNode& n : nodes) linked = linked || n.left != NONE || n.right != NONE || n.child != NONE;
  const auto write_entry = [&L](std::uint32_t id, std::string_view name, std::uint8_t type, std::uint32_t left,
                                std::uint32_t right, std::uint32_t child, std::uint32_t start, std::uint64_t size) {
    const std::size_t off = L.dir_entry_offset(id);
    std::size_t units = 0;
    // Stops at 31 characters to leave room for the terminating zero in the 64-byte name field; the
    // length below counts that zero, so "S" gives 4.
    for (std::size_t i = 0; i < name.size() && units < 31; ++i, ++units) {
      L.bytes[off + units * 2] = name[i];
      L.bytes[off + units * 2 + 1] = '\0';
    }
    L.put_u16(off + 64, std::uint16_t((units + 1) * 2));
    L.bytes[off + 66] = char(type);
    L.bytes[off + 67] = 1;
    L.put_u32(off + 68, left);
    L.put_u32(off + 72, right);
    L.put_u32(off + 76, child);
    L.put_u32(off + 116, start);
    L.put_u32(off + 120, std::uint32_t(size & 0xFFFFFFFFu));
    L.put_u32(off + 124, std::uint32_t(size >> 32));
  };
  // Unused slots at the end of the last directory sector need NONE as well, since a zero link
  // would point to entry 0, the root. Real entries overwrite this afterwards.
  for (std::uint32_t id = 0; id < dir_sectors * (ss / 128); ++id) {
    const std::size_t off = L.dir_entry_offset(id);
    L.put_u32(off + 68, NONE);
    L.put_u32(off + 72, NONE);
    L.put_u32(off + 76, NONE);
  }
  // The root's start and size describe the mini stream. Its child is entry 1 even when links are
  // given, so node 0 must be the top of the tree.
  write_entry(0, "Root Entry", opt.root_type, NONE, NONE, nodes.empty() ? NONE : 1,
              mini_stream.empty() ? END : L.mini_stream_start, mini_stream.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const CfbNode& n = nodes[i];
    const std::uint32_t id = std::uint32_t(i + 1);
    const std::uint32_t right = linked ? n.right : (i + 1 < nodes.size() ? id + 1 : NONE);
    const std::uint64_t size = n.declared_size_set ? n.declared_size : n.data.size();
    write_entry(id, n.name, n.type, n.left, right, n.child, n.type == 2 ? L.starts[i] : END, n.type == 2 ? size : 0);
  }

  // Mini FAT and mini stream.
  if (!mini_fat.empty()) {
    const std::size_t off = L.sector_offset(L.mini_fat_start);
    // Fills the rest of the last mini FAT sector with NONE, because zeros would read as links to
    // mini sector 0.
    for (std::size_t k = 0; k < std::size_t(mini_fat_sectors) * (ss / 4); ++k) {
      L.put_u32(off + k * 4, k < mini_fat.size() ? mini_fat[k] : NONE);
    }
  }
  if (!mini_stream.empty()) std::memcpy(&L.bytes[L.sector_offset(L.mini_stream_start)], mini_stream.data(), mini_stream.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i].type != 2 || L.in_mini[i] || nodes[i].data.empty()) continue;
    std::memcpy(&L.bytes[L.sector_offset(L.starts[i])], nodes[i].data.data(), nodes[i].data.size());
  }
  return L;
}

}  // namespace quorvel::xlsx::testing
