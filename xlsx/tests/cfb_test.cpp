/*
 * Checks the compound file reader against files from build_cfb, both intact and with chosen fields
 * overwritten through the recorded layout. Many cases go through stream_outcome, which folds
 * opening the file, finding the stream and comparing its bytes into one string, so a table can
 * state the expected result as text. Error messages are compared word for word, so changing one in
 * the reader means changing it here. The last tests cover the two quick checks, which answer true
 * or false and give no error.
 */
#include "xlsx/cfb.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/tests/cfb_builder.hpp"

namespace quorvel::xlsx {
namespace {

using testing::build_cfb;
using testing::CfbLayout;
using testing::CfbNode;
using testing::CfbOptions;
using testing::END;
using testing::NONE;

// The shift term adds 1 for each 256 bytes, without which the pattern would repeat and two
// 512-byte sectors read in the wrong order would look right. The seed moves the start by 7, so
// streams with different seeds differ.
std::string pattern(std::size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 31 + seed * 7 + (i >> 8)) & 0xFF);
  return s;
}

std::string read_error(const std::string& bytes) {
  auto r = read_cfb(bytes);
  return r ? std::string("(no error)") : r.error();
}

// The error of reading one stream; "ok" when its bytes equal `expected`, else their size.
std::string stream_outcome(const std::string& bytes, std::string_view name, std::string_view expected = {}) {
  // The prefix tells an error of opening the file from an error of reading the stream, which is
  // returned as it is.
  auto file = read_cfb(bytes);
  if (!file) return "cfb: " + file.error();
  auto s = read_stream(*file, name);
  if (!s) return s.error();
  // Found and empty is not the same as absent: s holds the result, *s the optional stream and **s
  // its bytes.
  if (!*s) return "(none)";
  return **s == expected ? "ok" : "other bytes, " + std::to_string((*s)->size());
}

TEST(CfbHeader, RefusesBrokenHeaders) {
  const std::string sig("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // The sizes cut the header around two fields: 31 bytes end inside the sector shift at 30, 32
  // just after it, 33 inside the mini sector shift at 32 and 34 just after that. A short header
  // with an unsupported shift is thus refused for the shift, not for its length.
  const auto header = [&](std::size_t size, unsigned shift, unsigned mini) {
    std::string h = sig;
    h.resize(size, '\0');
    if (size >= 32) {
      h[30] = char(shift);
      h[31] = 0;
    }
    if (size >= 34) h[32] = char(mini);
    return h;
  };
  struct Case {
    std::string bytes;
    std::string reason;
  } cases[] = {
      {sig.substr(0, 7), "missing signature"},
      {std::string(8, 'x'), "missing signature"},
      {std::string("PK\x03\x04", 4) + std::string(600, '\0'), "missing signature"},
      {header(31, 9, 6), "truncated header"},
      {header(32, 10, 6), "unsupported sector size"},
      {header(33, 9, 6), "truncated header"},
      {header(34, 9, 7), "unsupported mini sector size"},
      {header(71, 12, 6), "truncated header"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_error(c.bytes), "damaged compound file: " + c.reason) << c.reason << " / " << c.bytes.size();
  }
}

TEST(CfbRead, ReadsMiniAndRegularStreams) {
  for (const unsigned shift : {9u, 12u}) {
    CfbOptions opt;
    opt.sector_shift = shift;
    opt.major = shift == 12 ? 4 : 3;
    const std::string small = pattern(100, 1);
    const std::string big = pattern(9000, 2);
    const CfbLayout cfb = build_cfb({{"Small", 2, small}, {"Big", 2, big}, {"Empty", 2, ""}}, opt);
    auto file = read_cfb(cfb.bytes);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->sector_size, 1u << shift);
    EXPECT_EQ(file->mini_stream_cutoff, 4096u);
    // Unused directory slots are kept in the list: root and three streams fill one 512-byte sector
    // exactly, but only 4 of the 32 slots of a 4096-byte one.
    ASSERT_EQ(file->entries.size() % (file->sector_size / 128), 0u);
    EXPECT_EQ(file->entries[0].name, "Root Entry");
    EXPECT_EQ(file->entries[1].name, "Small");
    EXPECT_EQ(file->entries[2].size, 9000u);
    EXPECT_EQ(stream_outcome(cfb.bytes, "Small", small), "ok");
    EXPECT_EQ(stream_outcome(cfb.bytes, "Big", big), "ok");
    EXPECT_EQ(stream_outcome(cfb.bytes, "Empty", ""), "ok");
    EXPECT_EQ(stream_outcome(cfb.bytes, "Missing"), "(none)");
  }
}

TEST(CfbRead, FatSectorsListedInTheDifatChain) {
  CfbOptions opt;
  opt.fat_list_in_difat = true;
  const std::string big = pattern(5000);
  const CfbLayout cfb = build_cfb({{"Big", 2, big}}, opt);
  EXPECT_EQ(stream_outcome(cfb.bytes, "big", big), "ok");
}

TEST(CfbRead, CutoffDecidesBetweenMiniAndRegularSectors) {
  // Break the mini FAT: only the stream below the cutoff is affected.
  const std::string below = pattern(4095, 3);
  const std::string at = pattern(4096, 4);
  CfbLayout cfb = build_cfb({{"Below", 2, below}, {"At", 2, at}});
  ASSERT_TRUE(cfb.in_mini[0]);
  ASSERT_FALSE(cfb.in_mini[1]);
  EXPECT_EQ(stream_outcome(cfb.bytes, "Below", below), "ok");
  // Links the first mini sector to itself. "At" has 4096 bytes, exactly the cutoff, and so does
  // not depend on the mini FAT.
  cfb.put_u32(cfb.mini_fat_entry_offset(cfb.starts[0]), cfb.starts[0]);
  EXPECT_EQ(stream_outcome(cfb.bytes, "Below"), "damaged compound file: mini sector chain loops");
  EXPECT_EQ(stream_outcome(cfb.bytes, "At", at), "ok");
}

TEST(CfbRead, HighSizeWordCountsFromVersionFour) {
  for (const std::uint16_t major : {std::uint16_t(3), std::uint16_t(4)}) {
    CfbOptions opt;
    opt.major = major;
    opt.sector_shift = major == 4 ? 12 : 9;
    const std::string data = pattern(5000);
    CfbLayout cfb = build_cfb({{"S", 2, data}}, opt);
    // Byte 124 begins the high half of the size, so 1 there turns 5000 into 4294972296. Version 3
    // must ignore that half, version 4 must honour it and refuse the stream.
    cfb.put_u32(cfb.dir_entry_offset(1) + 124, 1);
    EXPECT_EQ(stream_outcome(cfb.bytes, "S", data), major == 3 ? "ok" : "the workbook stream is larger than 1 GiB");
  }
}

TEST(CfbRead, DeclaredSizeLimit) {
  struct Case {
    std::uint64_t size;
    std::string outcome;
  } cases[] = {
      {1073741825u, "the workbook stream is larger than 1 GiB"},
      // Exactly 1 GiB passes the size check and fails only because the chain is short.
      {1073741824u, "damaged compound file: a stream is shorter than its declared size (the file may be truncated)"},
      {8193u, "damaged compound file: a stream is shorter than its declared size (the file may be truncated)"},
  };
  for (const Case& c : cases) {
    // 5000 bytes take two 4096-byte sectors, 8192 bytes in all, so 8193 is the smallest declared
    // size that the chain cannot cover.
    CfbNode node{"S", 2, pattern(5000)};
    node.declared_size_set = true;
    node.declared_size = c.size;
    CfbOptions opt;
    opt.major = 4;
    opt.sector_shift = 12;
    const CfbLayout cfb = build_cfb({node}, opt);
    EXPECT_EQ(stream_outcome(cfb.bytes, "S"), c.outcome) << c.size;
  }
}

TEST(CfbRead, RefusesDamagedStructures) {
  const std::string data = pattern(2000);  // four 512-byte sectors at cutoff 1024
  CfbOptions opt;
  // The lower cutoff puts a stream of 2000 bytes into regular sectors and keeps the file at eight
  // sectors.
  opt.cutoff = 1024;
  struct Case {
    const char* what;
    void (*damage)(CfbLayout&);
    std::string outcome;  // of read_cfb ("cfb: ..."), else of reading the wanted stream
    // Rows that leave this out read "S". The row on the directory tree asks for an absent name, so
    // that no match ends the search before the loop.
    const char* wanted = "S";
  } cases[] = {
      {"root is a storage", [](CfbLayout& c) { c.bytes[c.dir_entry_offset(0) + 66] = 1; },
       "cfb: damaged compound file: missing root entry"},
      {"chain loops back", [](CfbLayout& c) { c.put_u32(c.fat_entry_offset(c.starts[0] + 1), c.starts[0]); },
       "damaged compound file: sector chain loops"},
      {"chain meets a free sector", [](CfbLayout& c) { c.put_u32(c.fat_entry_offset(c.starts[0] + 1), NONE); },
       "damaged compound file: broken sector chain"},
      {"chain leaves the FAT",
       [](CfbLayout& c) { c.put_u32(c.fat_entry_offset(c.starts[0] + 1), 100000); },
       "damaged compound file: sector missing from the FAT"},
      {"directory chain loops", [](CfbLayout& c) { c.put_u32(c.fat_entry_offset(c.dir_start), c.dir_start); },
       "cfb: damaged compound file: sector chain loops"},
      {"header FAT sector past the end", [](CfbLayout& c) { c.put_u32(76 + 4, 5000); },
       "cfb: damaged compound file: FAT sector out of range"},
      {"more FAT sectors than sectors",
       [](CfbLayout& c) {
         // Slot 0 already names sector 0, so after this all 109 slots do, while the file has only
         // eight sectors.
         for (int k = 1; k < 109; ++k) c.put_u32(76 + k * 4, 0);
       },
       "cfb: damaged compound file: more FAT sectors than the file holds"},
      {"DIFAT sector points at itself",
       [](CfbLayout& c) {
         // The size divided by 512 counts the header too, so the last sector's number is two less:
         // 4608 / 512 - 2 = 7. Its final four bytes, at 508, are where a DIFAT sector links to the
         // next.
         const std::uint32_t last = std::uint32_t(c.bytes.size() / 512 - 2);
         c.put_u32(68, last);
         c.put_u32(c.sector_offset(last) + 508, last);
       },
       "cfb: damaged compound file: DIFAT chain loops"},
      {"DIFAT sector past the end", [](CfbLayout& c) { c.put_u32(68, 70000); },
       "cfb: damaged compound file: DIFAT sector out of range"},
      {"file cut inside the chain", [](CfbLayout& c) { c.bytes.resize(c.sector_offset(c.starts[0] + 1) + 100); },
       "damaged compound file: sector out of range (the file may be truncated)"},
      {"directory tree loops",
       [](CfbLayout& c) { c.put_u32(c.dir_entry_offset(2) + 72, 1); },  // "A" has "S" as right sibling
       "damaged compound file: directory tree loops", "Missing"},
  };
  for (const Case& c : cases) {
    // Node 0 is the stream "S" in regular sectors; node 1 a stream in the mini stream.
    CfbLayout cfb = build_cfb({{"S", 2, data}, {"A", 2, "a"}}, opt);
    c.damage(cfb);
    EXPECT_EQ(stream_outcome(cfb.bytes, c.wanted), c.outcome) << c.what;
  }
}

TEST(CfbRead, LastSectorCutShort) {
  const std::string data = pattern(4500);  // 9 sectors, the last one holding 404 bytes
  CfbLayout cfb = build_cfb({{"S", 2, data}});
  // The ninth sector is the last one: 8 * 512 = 4096, and 4500 - 4096 leaves 404 bytes. A file may
  // end right after these, without padding, but not one byte sooner.
  const std::size_t end = cfb.sector_offset(cfb.starts[0] + 8);
  std::string covered = cfb.bytes.substr(0, end + 404);
  EXPECT_EQ(stream_outcome(covered, "S", data), "ok");
  std::string short_by_one = cfb.bytes.substr(0, end + 403);
  EXPECT_EQ(stream_outcome(short_by_one, "S"),
            "damaged compound file: a stream is shorter than its declared size (the file may be truncated)");
}

TEST(CfbRead, RefusesDamagedMiniChains) {
  struct Case {
    const char* what;
    void (*damage)(CfbLayout&);
    std::string outcome;
  } cases[] = {
      {"broken", [](CfbLayout& c) { c.put_u32(c.mini_fat_entry_offset(c.starts[0]), NONE); },
       "damaged compound file: broken mini sector chain"},
      {"missing", [](CfbLayout& c) { c.put_u32(c.mini_fat_entry_offset(c.starts[0]), 999999); },
       "damaged compound file: mini sector missing from the mini FAT"},
      {"outside the mini stream",
       [](CfbLayout& c) {
         // A mini FAT entry that exists but lies past the mini stream's end.
         c.put_u32(c.mini_fat_entry_offset(c.starts[0]), 100);
         // Entry 100 was padding with NONE; as END it closes a chain properly, so the only thing
         // wrong is its position: 300 bytes make 5 mini sectors, and the mini stream ends long
         // before byte 6400.
         c.put_u32(c.mini_fat_entry_offset(100), END);
       },
       "damaged compound file: mini sector out of range"},
  };
  for (const Case& c : cases) {
    CfbLayout cfb = build_cfb({{"S", 2, pattern(300)}});
    c.damage(cfb);
    EXPECT_EQ(stream_outcome(cfb.bytes, "S"), c.outcome) << c.what;
  }
}

TEST(CfbFind, NamesAndStorages) {
  // Root -> Sub (storage, child "Inner"), "EncryptionInfo", and a storage named "Workbook".
  std::vector<CfbNode> nodes = {
      {"Sub", 1, "", NONE, 2, 4},
      {"EncryptionInfo", 2, "info", NONE, 3, NONE},
      {"Workbook", 1, "", NONE, NONE, NONE},
      {"Inner", 2, "inner", NONE, NONE, NONE},
  };
  const CfbLayout cfb = build_cfb(nodes);
  EXPECT_EQ(stream_outcome(cfb.bytes, "encryptioninfo", "info"), "ok");
  EXPECT_EQ(stream_outcome(cfb.bytes, "ENCRYPTIONINFO", "info"), "ok");
  EXPECT_EQ(stream_outcome(cfb.bytes, "EncryptionInf"), "(none)");
  // A lookup covers the root's own children and streams only, so neither a stream inside a storage
  // nor a storage of the right name is found.
  EXPECT_EQ(stream_outcome(cfb.bytes, "Inner"), "(none)");
  EXPECT_EQ(stream_outcome(cfb.bytes, "Workbook"), "(none)");
  EXPECT_FALSE(has_workbook_stream(cfb.bytes));

  auto file = read_cfb(cfb.bytes);
  ASSERT_TRUE(file);
  auto entry = find_stream(file->entries, "EncryptionInfo");
  ASSERT_TRUE(entry && *entry);
  EXPECT_EQ((*entry)->size, 4u);
  EXPECT_EQ(*find_stream({}, "x"), std::nullopt);
}

TEST(CfbFind, LeftSubtreeIsSearchedToo) {
  // Root's child is "M" with a left sibling "A" and a right sibling "Z".
  const CfbLayout cfb = build_cfb({{"M", 2, "m", 2, 3, NONE}, {"A", 2, "a"}, {"Z", 2, "z"}});
  // Only "M" carries links, which is enough to stop the builder from chaining the nodes itself.
  // Adding 32 turns the ASCII letter into lower case, "A" (65) into "a" (97), the content of each
  // stream.
  for (const char* name : {"A", "M", "Z"}) {
    EXPECT_EQ(stream_outcome(cfb.bytes, name, std::string(1, char(name[0] + 32))), "ok") << name;
  }
}

TEST(CfbSniff, WorkbookStream) {
  struct Case {
    std::vector<CfbNode> nodes;
    bool expected;
  } cases[] = {
      {{{"workbook", 2, "x"}}, true},
      {{{"Book", 2, "x"}}, true},
      {{{"WORKBOOK", 2, pattern(5000)}}, true},
      {{{"Sheet", 2, "x"}}, false},
      {{{"Sub", 1, "", NONE, NONE, 2}, {"Workbook", 2, "x"}}, false},
  };
  // In the last row the child link makes "Workbook" lie inside "Sub" and also switches off
  // chaining, so it is not a child of the root as well.
  for (const Case& c : cases) {
    EXPECT_EQ(has_workbook_stream(build_cfb(c.nodes).bytes), c.expected) << c.nodes[0].name;
  }
  CfbLayout damaged = build_cfb({{"Workbook", 2, "x"}});
  // Turns the root into a storage, which read_cfb refuses; the check answers false then instead of
  // passing on an error.
  damaged.bytes[damaged.dir_entry_offset(0) + 66] = 1;
  EXPECT_FALSE(has_workbook_stream(damaged.bytes));
  EXPECT_FALSE(has_workbook_stream("not a compound file"));
}

TEST(CfbSniff, EncryptedPackage) {
  EXPECT_TRUE(detect_encrypted_package(build_cfb({{"EncryptedPackage", 2, "x"}}).bytes));
  EXPECT_TRUE(detect_encrypted_package(build_cfb({{"encryptioninfo", 2, "x"}}).bytes));
  // A storage's name counts too: the walk looks at names only.
  EXPECT_TRUE(detect_encrypted_package(build_cfb({{"EncryptionInfo", 1, ""}}).bytes));

  // The words inside a stream's content do not count when the directory can be walked.
  std::string words;
  // A zero after each letter gives UTF-16LE, the form in which the directory stores names, so a
  // plain search of the bytes would hit.
  for (const char c : std::string_view("EncryptionInfo EncryptedPackage")) words += std::string{c, '\0'};
  EXPECT_FALSE(detect_encrypted_package(build_cfb({{"Workbook", 2, words}}).bytes));

  // With a directory chain that cannot be followed, the bytes are searched instead.
  CfbLayout broken = build_cfb({{"Workbook", 2, words}});
  broken.put_u32(48, 0xFFFFFFFB);
  EXPECT_TRUE(detect_encrypted_package(broken.bytes));
  // The same damage without the words gives false, so the damage alone is not what makes the
  // answer true.
  CfbLayout broken_plain = build_cfb({{"Workbook", 2, "x"}});
  broken_plain.put_u32(48, 0xFFFFFFFB);
  EXPECT_FALSE(detect_encrypted_package(broken_plain.bytes));

  // A directory chain that loops stops after a bounded walk and still answers.
  CfbLayout looping = build_cfb({{"EncryptedPackage", 2, "x"}});
  looping.put_u32(looping.fat_entry_offset(looping.dir_start), looping.dir_start);
  EXPECT_TRUE(detect_encrypted_package(looping.bytes));
  EXPECT_FALSE(detect_encrypted_package(std::string(7, '\xD0')));
}

}  // namespace
}  // namespace quorvel::xlsx
