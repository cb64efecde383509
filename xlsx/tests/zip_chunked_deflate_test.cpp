// Large entries compressed in chunks on several threads: the joined stream inflates to exactly the
// input (with zlib and with the archive reader) whatever the size relative to the chunk edges, and
// an archive's bytes do not depend on the number of threads.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "xlsx/zip.hpp"
#include "xlsx/zip_writer.hpp"

namespace quorvel::xlsx {
namespace {

// Rows of a worksheet part: text that compresses the way the large parts do.
std::string sheet_like(std::size_t size) {
  std::string out;
  out.reserve(size + 64);
  for (std::uint64_t r = 1; out.size() < size; ++r) {
    out += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
           std::to_string((r * 2654435761u) % 1000003u) + "</v></c></row>";
  }
  out.resize(size);
  return out;
}

std::string random_bytes(std::size_t size) {
  std::mt19937_64 generator(size);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(generator());
  return out;
}

// zlib's raw inflate of the whole stream, which must end exactly where the bytes do.
std::string zlib_inflate(const std::string& stream, std::size_t expected_size, bool& ended) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, -MAX_WBITS), Z_OK);
  std::string out(expected_size + 1, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  zs.avail_in = uInt(stream.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = uInt(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  ended = rc == Z_STREAM_END && zs.avail_in == 0;
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

std::uint32_t zlib_crc(const std::string& bytes) {
  return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

TEST(ZipChunkedDeflate, InflatesToTheInputAroundChunkEdges) {
  constexpr std::size_t chunk = DEFLATE_CHUNK;
  struct Case {
    const char* label;
    std::string input;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"one byte", "x"},
      {"a chunk less one", sheet_like(chunk - 1)},
      {"one chunk", sheet_like(chunk)},
      {"a chunk and one", sheet_like(chunk + 1)},
      {"many chunks", sheet_like(5 * chunk + 12345)},
      {"random bytes", random_bytes(2 * chunk + 7)},
      {"all the same byte", std::string(3 * chunk + 1, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto deflated = deflate_in_chunks(c.input, ZipWriter::DEFAULT_LEVEL, 4);
    ASSERT_TRUE(deflated.ok()) << deflated.error();
    EXPECT_EQ(deflated->crc32, zlib_crc(c.input));

    bool ended = false;
    EXPECT_EQ(zlib_inflate(deflated->bytes, c.input.size(), ended), c.input);
    EXPECT_TRUE(ended);

    ZipEntryData data;
    data.compressed = deflated->bytes;
    data.method = 8;
    data.crc32 = deflated->crc32;
    data.declared_size = c.input.size();
    const auto read = zip_read(data, c.input.size() + 1, c.input.size());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, c.input);
    const auto buffered = zip_read_buffer(data, c.input.size() + 1);
    ASSERT_TRUE(buffered.ok()) << buffered.error();
    EXPECT_EQ(buffered->view(), c.input);
  }
  // Chunks compressed apart still compress repeated text nearly as well as one stream does.
  const auto same = deflate_in_chunks(std::string(3 * chunk + 1, 'q'), ZipWriter::DEFAULT_LEVEL, 2);
  ASSERT_TRUE(same.ok());
  EXPECT_LT(same->bytes.size(), 16'000u);
}

TEST(ZipChunkedDeflate, ArchiveBytesDoNotDependOnThreads) {
  const std::string large = sheet_like(CHUNKED_DEFLATE_MIN + 3 * DEFLATE_CHUNK / 2);
  const std::string edge = sheet_like(CHUNKED_DEFLATE_MIN);  // the largest entry compressed whole
  const std::string just_over = random_bytes(CHUNKED_DEFLATE_MIN + 1);
  const auto make = [&](unsigned threads) {
    ZipWriter zip(ZipWriter::DEFAULT_LEVEL, threads);
    EXPECT_TRUE(zip.add("[Content_Types].xml", "<Types/>").ok());
    EXPECT_TRUE(zip.add("xl/worksheets/sheet1.xml", large).ok());
    EXPECT_TRUE(zip.add("xl/worksheets/sheet2.xml", edge).ok());
    EXPECT_TRUE(zip.add("xl/media/image1.bin", just_over).ok());
    return zip.finish().value_or("");
  };
  const std::string one = make(1);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(make(8), one);
  EXPECT_EQ(make(0), one);

  auto archive = ZipArchive::open(one);
  ASSERT_TRUE(archive.ok()) << archive.error();
  ASSERT_EQ(archive->size(), 4u);
  const std::vector<const std::string*> contents = {&large, &edge, &just_over};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& want = *contents[i];
    EXPECT_EQ(archive->entry(i + 1).uncompressed_size, want.size());
    auto data = archive->open_entry(i + 1);
    ASSERT_TRUE(data.ok()) << data.error();
    const auto read = zip_read(*data, want.size() + 1, want.size());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(*read, want);
  }
  EXPECT_LT(archive->entry(1).compressed_size, large.size() / 4);
}

// An entry given in pieces makes the same archive as the whole entry: around the chunk size and the
// size from which entries are chunked, in pieces that straddle chunk edges, in many tiny pieces and
// in one huge piece, whatever the number of threads and whichever entries are added in between.
TEST(ZipChunkedDeflate, EntryInPiecesMatchesTheWholeEntry) {
  constexpr std::size_t chunk = DEFLATE_CHUNK;
  struct Case {
    const char* label;
    std::size_t size;
    std::size_t piece;  // 0: one append of everything
  };
  const std::vector<Case> cases = {
      {"nothing", 0, 0},
      {"a small part in tiny pieces", 5000, 3},
      {"a chunk less one", chunk - 1, 0},
      {"one chunk", chunk, 0},
      {"a chunk and one", chunk + 1, 4096},
      {"the largest whole entry", CHUNKED_DEFLATE_MIN, chunk},
      {"one byte past it", CHUNKED_DEFLATE_MIN + 1, chunk},
      {"one byte past it, in pieces that end on it", CHUNKED_DEFLATE_MIN + 1, CHUNKED_DEFLATE_MIN},
      {"whole chunks", 6 * chunk, chunk / 2},
      {"pieces across chunk edges", 7 * chunk + 333, chunk + 17},
      {"many tiny pieces", CHUNKED_DEFLATE_MIN + chunk / 2, 7},
      {"one huge piece", 12 * chunk + 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bytes = sheet_like(c.size);
    ZipWriter whole;
    ASSERT_TRUE(whole.add("a.xml", "<a/>").ok());
    ASSERT_TRUE(whole.add("xl/worksheets/sheet1.xml", bytes).ok());
    ASSERT_TRUE(whole.add("b.xml", "<b/>").ok());
    const std::string want = whole.finish().value_or("");
    ASSERT_FALSE(want.empty());
    for (const unsigned threads : {1u, 3u, 0u}) {
      SCOPED_TRACE(threads);
      ZipWriter zip(ZipWriter::DEFAULT_LEVEL, threads);
      EntryStream entry = zip.begin_entry();
      const std::size_t piece = c.piece == 0 ? std::max<std::size_t>(c.size, 1) : c.piece;
      for (std::size_t at = 0; at < c.size; at += piece) entry.append(std::string_view(bytes).substr(at, piece));
      EXPECT_EQ(entry.size(), c.size);
      if (threads == 3) entry.close();  // its last chunks compressed while the next entry is added
      ASSERT_TRUE(zip.add("a.xml", "<a/>").ok());
      ASSERT_TRUE(zip.add("xl/worksheets/sheet1.xml", std::move(entry)).ok());
      ASSERT_TRUE(zip.add("b.xml", "<b/>").ok());
      EXPECT_TRUE(zip.finish().value_or("") == want);
    }
  }
}

// A text its writer goes on filling and hands on whenever it holds a chunk or more, the rest at the
// end, makes the same archive as the whole entry: the chunks taken over with their room, the text
// left with the bytes after them, around the chunk size and the size from which entries are chunked,
// and in a text of many chunks at once.
TEST(ZipChunkedDeflate, TextHandedOnMatchesTheWholeEntry) {
  constexpr std::size_t chunk = DEFLATE_CHUNK;
  struct Case {
    const char* label;
    std::size_t size;
    std::size_t piece;  // what the writer adds to its text at a time
  };
  const std::vector<Case> cases = {
      {"less than a chunk", chunk - 1, 700},
      {"exactly one chunk", chunk, chunk / 4},
      {"the largest whole entry", CHUNKED_DEFLATE_MIN, 4093},
      {"one byte past it", CHUNKED_DEFLATE_MIN + 1, chunk},
      {"rows across chunk edges", 9 * chunk + 77, 60'001},
      {"a text of several chunks at once", 11 * chunk + 3, 3 * chunk + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bytes = sheet_like(c.size);
    ZipWriter whole;
    ASSERT_TRUE(whole.add("xl/worksheets/sheet1.xml", bytes).ok());
    const std::string want = whole.finish().value_or("");
    ASSERT_FALSE(want.empty());
    for (const unsigned threads : {1u, 0u}) {
      SCOPED_TRACE(threads);
      ZipWriter zip(ZipWriter::DEFAULT_LEVEL, threads);
      EntryStream entry = zip.begin_entry();
      std::string text;
      std::size_t handed = 0;  // bytes the entry holds
      for (std::size_t at = 0; at < c.size; at += c.piece) {
        text.append(std::string_view(bytes).substr(at, c.piece));
        if (text.size() < chunk) continue;
        const std::size_t before = text.size();
        entry.append_taking(text);
        handed += before - text.size();
        EXPECT_EQ(entry.size(), handed);
        EXPECT_EQ(handed % chunk, 0u);
        EXPECT_LE(text.size(), chunk);
        if (before != text.size()) EXPECT_GE(text.capacity(), ENTRY_TEXT_ROOM);
        EXPECT_EQ(text, std::string_view(bytes).substr(handed, text.size()));
      }
      entry.append(text);
      EXPECT_EQ(entry.size(), c.size);
      ASSERT_TRUE(zip.add("xl/worksheets/sheet1.xml", std::move(entry)).ok());
      EXPECT_TRUE(zip.finish().value_or("") == want);
    }
  }
}

// Entries added together (the small ones compressed side by side) make the archive that adding them
// one by one makes, and a refusal stops the run where add() would.
TEST(ZipChunkedDeflate, EntriesAddedTogetherMatchOneByOne) {
  std::vector<std::string> contents;
  std::mt19937 rng(11);
  for (std::size_t size : {std::size_t(0), std::size_t(10), std::size_t(300'000), std::size_t(5) << 20,
                           std::size_t(2) << 20, std::size_t(70'000)}) {
    std::string text(size, ' ');
    for (char& c : text) c = char('a' + rng() % 7);
    contents.push_back(std::move(text));
  }
  ZipWriter one(6, 4);
  ZipWriter together(6, 4);
  std::vector<std::pair<std::string_view, std::string_view>> entries;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < contents.size(); ++i) names.push_back("part" + std::to_string(i) + ".xml");
  for (std::size_t i = 0; i < contents.size(); ++i) {
    ASSERT_TRUE(one.add(names[i], contents[i]).ok());
    entries.emplace_back(names[i], contents[i]);
  }
  ASSERT_TRUE(together.add_all(entries).ok());
  EXPECT_EQ(*one.finish(), *together.finish());

  ZipWriter refused(6, 4);
  entries.emplace_back(names[1], contents[1]);
  auto result = refused.add_all(entries);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "duplicate archive entry part1.xml");
  EXPECT_EQ(refused.entry_count(), contents.size());
}

// Entries compressed ahead, on another thread, make the archive that adding their bytes makes; one
// too large to be compressed whole is not compressed ahead, and a name taken is refused as by add().
TEST(ZipChunkedDeflate, EntriesCompressedAheadMatchTheirBytes) {
  std::mt19937 rng(12);
  std::vector<std::string> contents;
  for (std::size_t size : {std::size_t(0), std::size_t(10), std::size_t(300'000), CHUNKED_DEFLATE_MIN}) {
    std::string text(size, ' ');
    for (char& c : text) c = char('a' + rng() % 7);
    contents.push_back(std::move(text));
  }
  std::vector<std::optional<DeflatedEntry>> ahead(contents.size());
  std::thread([&] {
    WholeDeflater deflater(ZipWriter::DEFAULT_LEVEL);
    for (std::size_t i = 0; i < contents.size(); ++i) ahead[i] = deflater.deflate(contents[i]);
  }).join();
  ZipWriter bytes;
  ZipWriter made;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string name = "part" + std::to_string(i) + ".xml";
    ASSERT_TRUE(bytes.add(name, contents[i]).ok());
    ASSERT_TRUE(ahead[i]);
    ASSERT_TRUE(made.add(name, *ahead[i]).ok());
  }
  const auto again = made.add("part1.xml", *ahead[1]);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "duplicate archive entry part1.xml");
  EXPECT_EQ(*bytes.finish(), *made.finish());
  EXPECT_FALSE(WholeDeflater(6).deflate(std::string(CHUNKED_DEFLATE_MIN + 1, 'x')));
}

// Entries handed to a sink as they are appended, from the start or from any entry on, make the
// archive the writer holding them all makes: small and large entries, ones added together, streamed
// in pieces and compressed ahead.
TEST(ZipChunkedDeflate, EntriesSentOnMakeTheArchiveHeldWhole) {
  const std::string small = sheet_like(70'000), large = sheet_like((std::size_t(9) << 20) + 12'345);
  WholeDeflater deflater(ZipWriter::DEFAULT_LEVEL);
  const std::optional<DeflatedEntry> ahead = deflater.deflate(small);
  ASSERT_TRUE(ahead.has_value());
  const auto fill = [&](ZipWriter& zip, std::size_t send_from, std::string& sent) {
    std::size_t step = 0;
    const auto next = [&] {
      if (step++ == send_from) zip.send_entries_to([&sent](std::string_view bytes) { sent += bytes; });
    };
    next();
    ASSERT_TRUE(zip.add("[Content_Types].xml", std::string_view("<Types/>")).ok());
    next();
    ASSERT_TRUE(zip.add("xl/large.xml", large).ok());
    next();
    EntryStream entry = zip.begin_entry();
    for (std::size_t at = 0; at < large.size(); at += 300'001) entry.append(std::string_view(large).substr(at, 300'001));
    ASSERT_TRUE(zip.add("xl/streamed.xml", std::move(entry)).ok());
    next();
    ASSERT_TRUE(zip.add("xl/ahead.xml", *ahead).ok());
    next();
    ASSERT_TRUE(zip.add_all({{"a.xml", small}, {"b.xml", ""}, {"c.xml", large}}).ok());
    next();
  };
  ZipWriter held(6, 3);
  std::string nothing;
  fill(held, 99, nothing);
  const std::uint64_t entries_size = held.size();
  EXPECT_EQ(held.sent(), 0u);
  const std::string whole = held.finish().value_or("");
  ASSERT_FALSE(whole.empty());
  EXPECT_TRUE(nothing.empty());
  for (std::size_t send_from = 0; send_from < 6; ++send_from) {
    SCOPED_TRACE(send_from);
    ZipWriter zip(6, 3);
    std::string sent;
    fill(zip, send_from, sent);
    EXPECT_EQ(zip.sent(), sent.size());
    EXPECT_EQ(zip.size(), entries_size);
    const std::string rest = zip.finish().value_or("");
    EXPECT_TRUE(sent + rest == whole);
    // Held back at most: a few small entries and the directory.
    EXPECT_LT(rest.size(), std::size_t{1} << 20);
  }
}

TEST(ZipChunkedDeflate, EntryInPiecesIsRefusedAsTheWholeEntry) {
  ZipWriter zip;
  ASSERT_TRUE(zip.add("xl/worksheets/sheet1.xml", "<worksheet/>").ok());
  const auto refuse = [&zip](std::string_view name, std::size_t size) {
    EntryStream entry = zip.begin_entry();
    entry.append(sheet_like(size));
    const auto added = zip.add(name, std::move(entry));
    return added.ok() ? std::string() : added.error();
  };
  EXPECT_EQ(refuse("xl/worksheets/sheet1.xml", 10), "duplicate archive entry xl/worksheets/sheet1.xml");
  EXPECT_EQ(refuse("xl/worksheets/sheet1.xml", CHUNKED_DEFLATE_MIN + 10),
            "duplicate archive entry xl/worksheets/sheet1.xml");
  EXPECT_EQ(refuse("", 10), "an archive entry needs a name");
  // An entry that is never added stops its threads without writing anything.
  {
    EntryStream dropped = zip.begin_entry();
    dropped.append(sheet_like(CHUNKED_DEFLATE_MIN + 3 * DEFLATE_CHUNK));
  }
  ASSERT_EQ(zip.entry_count(), 1u);
  auto archive = ZipArchive::open(zip.finish().value_or(""));
  ASSERT_TRUE(archive.ok()) << archive.error();
  EXPECT_EQ(archive->size(), 1u);
}

}  // namespace
}  // namespace quorvel::xlsx
