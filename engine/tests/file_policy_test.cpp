/*
 * Exercises path checks that refuse network, stream and device names, bounded reading of local
 * input, atomic saving, and the choice of a profile folder. The tests that need files work in a
 * folder of their own, and many steer the code through one process-wide set of hooks, which can
 * report a file system type, fail a write or flush, or change a file midway. Hooks therefore have
 * to be set before the call under test and put back before another test runs. Cases that end in a
 * signal or lower a process limit run in a forked child, and the parent judges them by wait status
 * and by what is left on disk.
 */
#include "engine/file_policy.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace quorvel::engine::file_policy_test {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test, removed afterwards; the hooks are reset too.
class FilePolicyTest : public ::testing::Test {
 protected:
  // The process id keeps two runs of the test program at the same time apart, and the test name
  // keeps tests of one run apart. Removing the folder first clears what an aborted run with the
  // same id may have left, since create_directories accepts an existing folder as it is.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("file_policy_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Hooks often hold lambdas that capture locals of the test body by reference. The body has
  // returned by now, so those references are dead, and the default set has to be in place before
  // another test reads or saves a file.
  void TearDown() override {
    detail::file_policy_hooks() = detail::FilePolicyHooks{};
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Directory iteration has no defined order, so the names are sorted to let tests compare against
  // a fixed list. Only this level is listed: a file inside a subfolder does not appear, just the
  // subfolder's name.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
};

// Replaces any earlier content. The stream closes when the function returns, so the bytes have
// been handed to the system before the caller reads, maps or truncates the file.
void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Setting the length with ftruncate makes a file that reads as zeros without writing its bytes, so
// sizes around 128 MiB cost little time or disk. An ASSERT that fails here returns from this
// helper alone: the test is marked failed but carries on.
void make_sparse(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

constexpr const char* URL = "Network, device and URL paths are disabled in Ombrisk Dozev";
constexpr const char* STREAM = "Alternate data streams are disabled in Ombrisk Dozev";
constexpr const char* DEVICE = "Reserved device names are disabled in Ombrisk Dozev";

// A colon passes only as the second character, before a separator or the end: "C:" is accepted,
// "C:book.xlsx" is not. "://" is reported as a URL even though it also holds a colon. Device names
// match in either case, in a folder part too, and up to the first dot with spaces before it
// ignored, so "CON .txt" is refused. Digits count exactly: LPT9 is refused, COM0 and COM10 are
// not.
TEST(CheckLocalPath, RefusesUrlsStreamsAndDevices) {
  struct Case {
    // A std::string rather than a C string, because one case holds a zero byte: its length of 8 is
    // given explicitly, as the text would otherwise end after "/tmp/a".
    std::string path;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"C:\\Users\\me\\book.xlsx", nullptr},
      {"C:/Users/me/book.xlsx", nullptr},
      {"/home/me/book.xlsx", nullptr},
      {"relative/book.csv", nullptr},
      {"C:", nullptr},
      {"\\\\server\\share\\book.xlsx", URL},
      {"\\\\?\\C:\\book.xlsx", URL},
      {"//server/share/book.xlsx", URL},
      {"file:///C:/book.xlsx", URL},
      {"/tmp/a/http://x", URL},
      {std::string("/tmp/a\0b", 8), URL},
      {"C:\\data\\book.xlsx:hidden", STREAM},
      {"C:book.xlsx", STREAM},
      {"book:1.csv", STREAM},
      {"/tmp/C:/book.xlsx", STREAM},
      {"C:\\tmp\\NUL", DEVICE},
      {"C:\\tmp\\nul.txt", DEVICE},
      {"C:\\tmp\\aux.tar.gz", DEVICE},
      {"C:\\tmp\\CON .txt", DEVICE},
      {"C:\\tmp\\LPT9.x", DEVICE},
      {"C:\\tmp\\COM\xC2\xB3", DEVICE},
      {"C:\\con\\a.txt", DEVICE},
      {"/tmp/conin$", DEVICE},
      {"C:\\tmp\\COM0", nullptr},
      {"C:\\tmp\\COM10", nullptr},
      {"C:\\tmp\\CONSOLE", nullptr},
      {"C:\\tmp\\NULL.txt", nullptr},
      {"C:\\tmp\\COM\xC2\xB4", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<std::string> refusal = check_local_path(c.path);
    if (c.refusal == nullptr) {
      // The refusal is dereferenced only when the expectation fails, which is just when there is
      // one to print.
      EXPECT_FALSE(refusal.has_value()) << *refusal;
    } else {
      // An accepted path turns into the word "accepted", so a missing refusal shows up as a
      // readable mismatch instead of an access to an empty optional.
      EXPECT_EQ(refusal.value_or("accepted"), c.refusal);
    }
  }
}

TEST(NetworkDestination, TellsNetworkFileSystemsAndSharePaths) {
  const struct {
    std::int64_t type;
    bool network;
  } types[] = {{0x6969, true},
               {0xFF534D42, true},
               {0xFE534D42, true},
               {0x517B, true},
               {0x01021997, true},
               {0xEF53, false} /* ext4 */,
               {0x01021994, false} /* tmpfs */,
               {0x9123683E, false} /* btrfs */};
  for (const auto& t : types) EXPECT_EQ(is_network_filesystem_type(t.type), t.network) << std::hex << t.type;

  // With the hook reporting a local type for whatever path it is asked about, a refusal below can
  // come only from the form of the path. "//?/" in front of a drive is accepted, while "//?/UNC/"
  // still names a share.
  detail::file_policy_hooks().filesystem_type = [](const std::string&) { return std::optional<std::int64_t>(0xEF53); };
  EXPECT_EQ(check_network_destination("//server/share/x").value_or(""), "Network destinations are disabled");
  EXPECT_EQ(check_network_destination("//?/UNC/server/share").value_or(""), "Network destinations are disabled");
  EXPECT_FALSE(check_network_destination("//?/C:/data").has_value());
  EXPECT_FALSE(check_network_destination("/home/me").has_value());
  // This test does not use the fixture, so no TearDown resets the hook for it; left in place, it
  // would answer for the tests that follow.
  detail::file_policy_hooks() = detail::FilePolicyHooks{};
}

TEST_F(FilePolicyTest, ReadsUpToTheLimitAndRefusesOneByteMore) {
  // The limit is inclusive: a file of exactly LOCAL_INPUT_LIMIT bytes is read whole, and one byte
  // more is refused.
  make_sparse(path("exact.bin"), static_cast<off_t>(LOCAL_INPUT_LIMIT));
  auto whole = read_local_file(path("exact.bin"));
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->size(), LOCAL_INPUT_LIMIT);

  make_sparse(path("over.bin"), static_cast<off_t>(LOCAL_INPUT_LIMIT + 1));
  std::size_t reads = 0;
  // Counting the reads tells a refusal based on the file's size from one made only after the data
  // had been taken in.
  detail::file_policy_hooks().after_input_read = [&](std::size_t) { ++reads; };
  auto over = read_local_file(path("over.bin"));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "Input must be a regular file up to 128 MiB");
  EXPECT_EQ(reads, 0u) << "refused before anything was read";
}

// A large file is read in pieces side by side: every byte lands where it stood, up to a last piece
// of any length.
TEST_F(FilePolicyTest, ReadsALargeFileWholeInPieces) {
  // 21 MiB plus 12,345 bytes is 22,032,441, an odd length, so equal pieces of any even size leave
  // a shorter one at the end.
  std::string content((std::size_t{21} << 20) + 12'345, '\0');
  std::uint32_t state = 12'345;
  for (char& c : content) {
    // The unsigned product wraps modulo 2^32, which makes the sequence the same on each run. The
    // top byte is taken because the low bits of such a generator repeat after short periods, and a
    // repeating pattern could hide two pieces that changed places.
    state = state * 1'103'515'245u + 12'345u;
    c = static_cast<char>(state >> 24);
  }
  write_file(path("large.bin"), content);
  std::size_t reads = 0;
  detail::file_policy_hooks().after_input_read = [&](std::size_t) { ++reads; };
  auto read = read_local_file(path("large.bin"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->size(), content.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 21 MiB each.
  EXPECT_TRUE(*read == content);
  // Asks only that the hook ran at all; how many pieces the file is split into is left open.
  EXPECT_GE(reads, 1u);
}

// A large file is viewed in place rather than read, a small one read: both give the file's bytes.
TEST_F(FilePolicyTest, InputGivesTheSameBytesViewedOrRead) {
  // The 777 bytes beyond 17 MiB end the file partway into a page, so the view's length has to come
  // from the file's size and not from whole pages.
  std::string large((std::size_t{17} << 20) + 777, '\0');
  std::uint32_t state = 99;
  for (char& c : large) {
    state = state * 1'103'515'245u + 12'345u;
    c = static_cast<char>(state >> 24);
  }
  // The empty string matters as a case of its own: an empty file is valid input with zero bytes,
  // not an error, although a mapping of length zero is refused by mmap.
  for (const std::string& content : {std::string("a,b\r\n1,2\r\n"), std::string(), large}) {
    write_file(path("input.bin"), content);
    auto input = read_local_input(path("input.bin"));
    ASSERT_TRUE(input.ok()) << input.error();
    EXPECT_EQ(input->bytes().size(), content.size());
    EXPECT_TRUE(input->bytes() == content);
    EXPECT_FALSE(input->cut_short());
  }
  ASSERT_FALSE(read_local_input(path("missing.csv")).ok());
  ASSERT_FALSE(read_local_input("/dev/zero").ok());
}

// Another program cutting a viewed file short does not end this one: the pages past the cut read
// as zeros and the view says so; the bytes before the cut are the file's.
TEST_F(FilePolicyTest, AViewedFileCutShortReadsZerosAndSaysSo) {
  const std::size_t size = std::size_t{20} << 20;
  std::string content(size, 'x');
  // Puts a letter at the start of each 4096-byte step, running a to z and round again: step 27
  // gets 'b'. No step starts with zero in the file itself, so a zero found there later must come
  // from the cut.
  for (std::size_t i = 0; i < size; i += 4096) content[i] = static_cast<char>('a' + (i / 4096) % 26);
  write_file(path("cut.csv"), content);
  auto input = read_local_input(path("cut.csv"));
  ASSERT_TRUE(input.ok()) << input.error();
  // Cutting at 3 MiB falls on a page boundary, so the first byte past it already lies on a page
  // the file no longer backs. From there to 20 MiB are 17 MiB, or 4352 steps of 4096 bytes, and
  // each must read as zero.
  const std::size_t kept = std::size_t{3} << 20;
  ASSERT_EQ(::truncate(path("cut.csv").c_str(), static_cast<off_t>(kept)), 0);
  const std::string_view bytes = input->bytes();
  std::size_t zeros = 0;
  for (std::size_t i = kept; i < size; i += 4096) zeros += bytes[i] == '\0' ? 1 : 0;
  EXPECT_EQ(zeros, (size - kept) / 4096);
  // Asked after the loop above has touched the pages past the cut, since touching them is what
  // raises the bus error.
  EXPECT_TRUE(input->cut_short());
  EXPECT_TRUE(bytes.substr(0, kept) == std::string_view(content).substr(0, kept));

  // A second view of another file is not cut by the first one's trouble.
  write_file(path("other.csv"), content);
  auto other = read_local_input(path("other.csv"));
  ASSERT_TRUE(other.ok()) << other.error();
  EXPECT_TRUE(other->bytes() == content);
  EXPECT_FALSE(other->cut_short());
}

// A bus error that is no viewed file's still ends the process, as it did before any file was viewed.
TEST_F(FilePolicyTest, AnotherBusErrorStillEndsTheProcess) {
  write_file(path("one.csv"), std::string(std::size_t{17} << 20, 'y'));
  ASSERT_TRUE(read_local_input(path("one.csv")).ok());  // the handler is in place from here on
  write_file(path("mapped.bin"), std::string(1 << 20, 'z'));
  // The fault is raised in a child, so that the signal expected to end the process does not end
  // the test run. The child inherits the signal handler installed by the read above.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(path("mapped.bin").c_str(), O_RDONLY);
    auto* p = static_cast<volatile char*>(::mmap(nullptr, 1 << 20, PROT_READ, MAP_PRIVATE, fd, 0));
    // The file is emptied after it was mapped, which leaves the whole mapping past its end. Exit
    // code 3 marks a failed truncate, so the parent can tell a broken setup from the behaviour
    // under test.
    if (::truncate(path("mapped.bin").c_str(), 0) != 0) ::_exit(3);
    // The pointer is volatile so that the compiler cannot drop the read. If a zero page were
    // supplied for this foreign mapping, the child would exit with 0, the result the parent
    // rejects. Leaving through _exit keeps the child from running the rest of the test and the
    // fixture's TearDown, which would delete the folder the parent still uses.
    const char c = p[(1 << 20) - 1];
    ::_exit(c == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the read past the end must not pass";
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
}

TEST_F(FilePolicyTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  fs::create_directories(path("folder"));
  // A plain open of a FIFO for reading waits until some process opens it for writing. Nobody does
  // here, so a reader that opened it that way would hang the test rather than fail it. "/dev/zero"
  // covers the opposite trouble, a source that never ends.
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  fs::create_symlink(path("pipe"), path("link-to-pipe"));
  for (const std::string& p : {path("folder"), path("pipe"), path("link-to-pipe"), std::string("/dev/zero")}) {
    auto read = read_local_file(p);
    ASSERT_FALSE(read.ok()) << p;
    EXPECT_EQ(read.error(), "Input must be a regular file up to 128 MiB") << p;
  }
  auto missing = read_local_file(path("missing.xlsx"));
  ASSERT_FALSE(missing.ok());
  // A missing file is reported with its path and the system's own reason, unlike the fixed text
  // for something that exists but is not a regular file.
  EXPECT_EQ(missing.error(), path("missing.xlsx") + ": No such file or directory");
}

TEST_F(FilePolicyTest, FollowsLinksToRegularFiles) {
  write_file(path("data.csv"), "a,b\r\n");
  fs::create_symlink(path("data.csv"), path("link.csv"));
  auto read = read_local_file(path("link.csv"));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, "a,b\r\n");
}

TEST_F(FilePolicyTest, RefusesAFileThatGrowsPastTheLimitWhileRead) {
  const std::string p = path("growing.bin");
  make_sparse(p, 1'000'000);
  bool grown = false;
  // The file is 1,000,000 bytes when opened and so passes the check on its size; after the first
  // read it grows to 4096 bytes past the limit. Only a check that goes on during reading can
  // notice, which is why a different message is expected. The flag keeps later reads from
  // truncating again.
  detail::file_policy_hooks().after_input_read = [&](std::size_t) {
    if (grown) return;
    grown = true;
    ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(LOCAL_INPUT_LIMIT + 4096)), 0);
  };
  auto read = read_local_file(p);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Input grew beyond the 128 MiB limit");
}

TEST_F(FilePolicyTest, RefusesInputOnANetworkFileSystem) {
  write_file(path("book.csv"), "1\r\n");
  // The file sits in the ordinary temporary folder; the hook alone makes it look remote, with a
  // type value the table in the NetworkDestination test counts as a network one.
  detail::file_policy_hooks().filesystem_type = [](const std::string&) { return std::optional<std::int64_t>(0x6969); };
  auto read = read_local_file(path("book.csv"));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Network destinations are disabled");
}

TEST_F(FilePolicyTest, SaveReplacesTheTargetAndLeavesNothingElse) {
  const std::string target = path("book.xlsx");
  write_file(target, "old");
  ASSERT_TRUE(save_file_atomically(target, "new content").ok());
  EXPECT_EQ(read_file(target), "new content");
  // The listing shows that the temporary file used for the save is gone, not just that the target
  // has its new content.
  EXPECT_EQ(entries(), std::vector<std::string>{"book.xlsx"});

  // Empty content is a valid save and must still create the file.
  ASSERT_TRUE(save_file_atomically(path("fresh.csv"), "").ok());
  EXPECT_EQ(read_file(path("fresh.csv")), "");
}

// The files a save replaces are let go of, however many saves follow one another, and each save
// leaves its content under the name.
TEST_F(FilePolicyTest, FilesReplacedAreLetGo) {
  // Iterating over the folder itself takes a descriptor, which is counted too. It is part of each
  // count alike, so comparisons between two counts hold.
  const auto open_descriptors = [] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  const std::string target = path("book.xlsx");
  write_file(target, std::string(1 << 20, 'o'));
  // Files an earlier test's saves replaced are let go on threads of their own too: counted only once
  // the count has held for a while, so that one closed late is not taken for one of this test's.
  std::size_t before = open_descriptors();
  // Waits for five equal counts in a row, 10 ms apart. Any change starts the run of five over, and
  // after 200 rounds, about two seconds, the last count is used as it stands.
  for (int held = 0, wait = 0; held < 5 && wait < 200; ++wait) {
    ::usleep(10'000);
    const std::size_t now = open_descriptors();
    held = now == before ? held + 1 : 0;
    before = now;
  }
  for (int i = 0; i < 20; ++i) {
    // Each round differs from the one before in length and letter, so a save that left the
    // previous file under the name would be caught by the size check. The last round, i = 19,
    // writes 1 MiB + 19 times 't'.
    ASSERT_TRUE(save_file_atomically(target, std::string(std::size_t(1 << 20) + i, char('a' + i))).ok());
    EXPECT_EQ(fs::file_size(target), std::size_t(1 << 20) + i);
  }
  EXPECT_EQ(read_file(target), std::string(std::size_t(1 << 20) + 19, char('a' + 19)));
  EXPECT_EQ(entries(), std::vector<std::string>{"book.xlsx"});
  // The replaced files are closed on threads of their own: soon.
  for (int wait = 0; wait < 200 && open_descriptors() > before; ++wait) ::usleep(10'000);
  // The wait above gives up after about two seconds, so a descriptor that is never closed fails
  // here instead of hanging the test.
  EXPECT_EQ(open_descriptors(), before);
}

// A save made piece by piece may begin its file again: what was written before is no part of it.
TEST_F(FilePolicyTest, AStreamedSaveBegunAgainHoldsWhatFollows) {
  const std::string target = path("report.pdf");
  write_file(target, "old");
  auto saved = save_file_streamed(target, [](SaveStream& stream) -> std::optional<std::string> {
    // Far longer than the eight bytes that follow the restart: if only the write position went
    // back, the rest of the x's would still stand behind "new file".
    stream.write(std::string(100'000, 'x'));
    stream.restart();
    EXPECT_EQ(stream.written(), 0u);
    stream.write("new");
    stream.write(" file");
    return std::nullopt;
  });
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_file(target), "new file");
  EXPECT_EQ(entries(), std::vector<std::string>{"report.pdf"});
}

// Bytes put further on while the bytes ahead of them are made: the file holds them where they were
// put once the writes reach them and move past; put where the file does not reach in the end, they
// are cut off; a failure to put them fails the save and leaves the file there as it was.
TEST_F(FilePolicyTest, AStreamedSaveHoldsBytesPutAheadOnlyWithinWhatItWrote) {
  const std::string target = path("book.xlsx");
  write_file(target, "old");
  auto saved = save_file_streamed(target, [](SaveStream& stream) -> std::optional<std::string> {
    // The pieces fit without a gap: "head:" fills 0 to 4, "placed" 5 to 10, and the run of p's 11
    // to 20,010. The skip of 20,006 moves from 5 to 20,011, where ":tail" goes. Skipped bytes
    // count as written, as the check on written() shows.
    stream.write_at(5, "placed");
    stream.write_at(11, std::string(20'000, 'p'));
    stream.write("head:");
    stream.skip(6 + 20'000);
    EXPECT_EQ(stream.written(), 20'011u);
    stream.write(":tail");
    return std::nullopt;
  });
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_file(target), "head:placed" + std::string(20'000, 'p') + ":tail");

  saved = save_file_streamed(target, [](SaveStream& stream) -> std::optional<std::string> {
    // The save ends at byte 5, far before offset 1,000, so the file must be five bytes long and
    // not reach out to the bytes put ahead.
    stream.write_at(1'000, "put where the save does not come");
    stream.write("short");
    return std::nullopt;
  });
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_file(target), "short");

  // Refuses writes at offset 100 or beyond, so the piece put at 200 fails while "fits" at 0 goes
  // through. The callback still reports success, which means the stream has to remember the error
  // and fail the save at the end.
  detail::file_policy_hooks().before_save_write = [](std::size_t offset) { return offset >= 100 ? ENOSPC : 0; };
  saved = save_file_streamed(target, [](SaveStream& stream) -> std::optional<std::string> {
    stream.write_at(200, "no room");
    stream.write("fits");
    return std::nullopt;
  });
  detail::file_policy_hooks().before_save_write = nullptr;
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Couldn't save '" + target + "': No space left on device. The file already there is unchanged.");
  EXPECT_EQ(read_file(target), "short");
  EXPECT_EQ(entries(), std::vector<std::string>{"book.xlsx"});
}

// A large save is flushed to stable storage while it is made, and once more before the rename; a
// flush that fails on the way fails the save as a failed write does, though the last one succeeds.
TEST_F(FilePolicyTest, ALargeSaveIsFlushedOnTheWayAndAFailedFlushFailsIt) {
  const std::string target = path("book.csv");
  write_file(target, "the old text");
  const auto produce = [](SaveStream& stream) -> std::optional<std::string> {
    const std::string piece(1 << 20, 'x');
    // The 40 pieces of 1 MiB end exactly at the offset used here, 41,943,040. The skip of 12 then
    // passes over "placed ahead", and ":end" follows directly.
    stream.write_at(40u << 20, "placed ahead");
    for (int i = 0; i < 40; ++i) stream.write(piece);
    stream.skip(12);
    stream.write(":end");
    return std::nullopt;
  };
  // The lock lets the hook be called from more than one thread; a vector<bool> packs its flags
  // into shared words, so even separate elements could not be written side by side without it.
  std::mutex seen_mutex;
  std::vector<bool> seen;
  detail::file_policy_hooks().before_save_flush = [&](bool last) {
    const std::lock_guard lock(seen_mutex);
    seen.push_back(last);
    return 0;
  };
  auto saved = save_file_streamed(target, produce);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(read_file(target), std::string(40u << 20, 'x') + "placed ahead:end");
  // At least one flush on the way besides the last; the exact number is left open. The last one
  // must also come after the others, which the check on seen.back() covers.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 1) << "one flush before the rename";
  EXPECT_TRUE(seen.back());

  // Fails only the flushes on the way and lets the final one succeed, so the save can fail only if
  // the earlier error is kept until the end.
  detail::file_policy_hooks().before_save_flush = [](bool last) { return last ? 0 : EIO; };
  // The first save replaced this text, so it is written again to have an old file whose survival
  // can be checked.
  write_file(target, "the old text");
  saved = save_file_streamed(target, produce);
  ASSERT_FALSE(saved.ok());
  // The system's wording for EIO is looked up rather than written out, as it can differ between C
  // libraries.
  EXPECT_EQ(saved.error(), "Couldn't save '" + target + "': " + std::generic_category().message(EIO) +
                               ". The file already there is unchanged.");
  EXPECT_EQ(read_file(target), "the old text");
  EXPECT_EQ(entries(), std::vector<std::string>{"book.csv"});

  // A small save is flushed once, at the end.
  seen.clear();
  detail::file_policy_hooks().before_save_flush = [&](bool last) {
    const std::lock_guard lock(seen_mutex);
    seen.push_back(last);
    return 0;
  };
  ASSERT_TRUE(save_file_atomically(target, "short").ok());
  EXPECT_EQ(seen, std::vector<bool>{true});
}

TEST_F(FilePolicyTest, SaveKeepsThePermissionsOfTheFileItReplaces) {
  const std::string target = path("private.xlsx");
  write_file(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // The mask applies to the whole process, so it is put back after the saves. With 022, a new file
  // made with 0666 gets 0644. The replaced file must keep 0600 all the same, though its content
  // arrives in a newly created file.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(save_file_atomically(target, "new").ok());
  ASSERT_TRUE(save_file_atomically(path("fresh.xlsx"), "new").ok());
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Masking with 07777 drops the file type bits that st_mode also carries and keeps the permission
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(path("fresh.xlsx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file gets the usual permissions";
}

TEST_F(FilePolicyTest, SaveIntoAMissingFolderSaysWhichFileAndThatItsFolderDoesNotExist) {
  write_file(path("plain.txt"), "x");
  struct Case {
    std::string target, folder;
  };
  // The folder named is the target's direct parent, even where folders above it are missing too:
  // for "nowhere/deeper/book.xlsx" it is "nowhere/deeper".
  const std::vector<Case> cases = {
      {path("nowhere/book.xlsx"), path("nowhere")},
      {path("nowhere/deeper/book.xlsx"), path("nowhere/deeper")},
      {path("plain.txt/book.xlsx"), path("plain.txt")},  // a file where the folder should be
  };
  for (const Case& c : cases) {
    auto saved = save_file_atomically(c.target, "x");
    ASSERT_FALSE(saved.ok()) << c.target;
    EXPECT_EQ(saved.error(), "Couldn't save '" + c.target + "': its folder '" + c.folder +
                                 "' does not exist. Nothing was written.");
  }
  // Shows that a save does not create missing folders on its way.
  EXPECT_EQ(entries(), std::vector<std::string>{"plain.txt"});
}

TEST_F(FilePolicyTest, SaveRefusesAFolderOnANetworkFileSystem) {
  std::vector<std::string> asked;
  detail::file_policy_hooks().filesystem_type = [&](const std::string& p) {
    asked.push_back(p);
    return std::optional<std::int64_t>(0xFF534D42);
  };
  auto saved = save_file_atomically(path("book.xlsx"), "x");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Network destinations are disabled");
  // The question is put once, about the resolved folder and not the file, which does not exist
  // yet. The expected value goes through canonical because the temporary folder's own path may
  // contain links.
  EXPECT_EQ(asked, std::vector<std::string>{fs::canonical(dir_).string()});
  EXPECT_TRUE(entries().empty());
  // The wording is that of the local path check, not "Network destinations are disabled", so the
  // form of the path is judged before its file system.
  EXPECT_EQ(save_file_atomically("//server/share/book.xlsx", "x").error(),
            "Network, device and URL paths are disabled in Ombrisk Dozev");
}

TEST_F(FilePolicyTest, AFailedWriteKeepsTheOldTargetAndRemovesTheTemporaryFile) {
  const std::string target = path("book.xlsx");
  write_file(target, "the old workbook");
  // With chunks of 4 bytes the hook sees 0 and 4 and lets both pass, then sees 8 and reports a
  // full disk. The save thus fails with 8 of 100 bytes already in its temporary file.
  detail::file_policy_hooks().save_chunk = 4;
  detail::file_policy_hooks().before_save_write = [](std::size_t written) { return written >= 8 ? ENOSPC : 0; };
  auto saved = save_file_atomically(target, std::string(100, 'n'));
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "Couldn't save '" + target + "': No space left on device. The file already there is unchanged.");
  EXPECT_EQ(read_file(target), "the old workbook");
  EXPECT_EQ(entries(), std::vector<std::string>{"book.xlsx"});
  // A new file that could not be written leaves nothing behind, and says so.
  auto fresh = save_file_atomically(path("fresh.xlsx"), std::string(100, 'n'));
  ASSERT_FALSE(fresh.ok());
  // The end of the message depends on the target: here there was no file before, so it says none
  // was written instead of calling the old one unchanged.
  EXPECT_EQ(fresh.error(), "Couldn't save '" + path("fresh.xlsx") + "': No space left on device. No file was written.");
  EXPECT_EQ(entries(), std::vector<std::string>{"book.xlsx"});
}

// The kernel's own refusal of a write, in a child whose file-size limit is below the workbook's size:
// the failure names the file and keeps the old one.
TEST_F(FilePolicyTest, AWriteTheSystemRefusesKeepsTheOldTarget) {
  const std::string target = path("book.xlsx");
  write_file(target, "the old workbook");
  // The limit is set in a child because a lowered hard limit cannot be raised again by an ordinary
  // process and would hold for the tests that follow.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 4096 bytes are too few for the 100,000 being saved. With SIGXFSZ ignored, a write past the
    // limit fails with EFBIG, "File too large", instead of killing the child. Exit code 2 means
    // the limit could not be set, 1 that the save gave another result.
    struct rlimit limit {
      4096, 4096
    };
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    auto saved = save_file_atomically(target, std::string(100'000, 'n'));
    const bool named = !saved.ok() && saved.error() == "Couldn't save '" + target +
                                                           "': File too large. The file already there is unchanged.";
    ::_exit(named ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(target), "the old workbook");
  EXPECT_EQ(entries(), std::vector<std::string>{"book.xlsx"});
}

// Saving through a symbolic link replaces the file it names and keeps the link; a dangling link is
// refused; a save never replaces what is not a regular file.
TEST_F(FilePolicyTest, SavesThroughALinkLandOnTheFileItNames) {
  fs::create_directories(dir_ / "real");
  const std::string real = path("real/book.xlsx");
  write_file(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  const std::string link = path("link.xlsx");
  // The link text is relative and is resolved from the folder that holds the link, not from the
  // working folder. The chain adds a second step, so the save has to follow links until it reaches
  // the real file.
  fs::create_symlink("real/book.xlsx", link);
  const std::string chain = path("chain.xlsx");
  fs::create_symlink("link.xlsx", chain);

  ASSERT_TRUE(save_file_atomically(link, "new").ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(real), "new");
  ASSERT_TRUE(save_file_atomically(chain, "newer").ok());
  EXPECT_TRUE(fs::is_symlink(chain));
  EXPECT_EQ(read_file(real), "newer");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mode set before the first save has come through two replacements, so it is taken from the
  // file the link names and not from the link.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // entries() lists only the test's top folder, so the subfolder is listed here to show that
  // neither save left a temporary file beside the real target.
  std::vector<std::string> inside;
  for (const auto& e : fs::directory_iterator(dir_ / "real")) inside.push_back(e.path().filename().string());
  EXPECT_EQ(inside, std::vector<std::string>{"book.xlsx"});

  const std::string dangling = path("dangling.xlsx");
  fs::create_symlink("gone/book.xlsx", dangling);
  auto refused = save_file_atomically(dangling, "x");
  ASSERT_FALSE(refused.ok());
  // The message quotes the link's text as stored, not a resolved path.
  EXPECT_EQ(refused.error(),
            "Couldn't save '" + dangling + "': it is a link to 'gone/book.xlsx', which does not exist. Nothing was written.");
  EXPECT_TRUE(fs::is_symlink(dangling));

  const std::string fifo = path("pipe.xlsx");
  // A rename would put a regular file in place of a FIFO without any error, so the kind of target
  // has to be checked before the save, both directly and through a link.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string to_fifo = path("to_pipe.xlsx");
  fs::create_symlink("pipe.xlsx", to_fifo);
  for (const std::string& p : {fifo, to_fifo}) {
    auto not_regular = save_file_atomically(p, "x");
    ASSERT_FALSE(not_regular.ok()) << p;
    EXPECT_EQ(not_regular.error(), "Couldn't save '" + p + "': it is not a regular file. Nothing was written.");
  }
  fs::create_directories(dir_ / "folder.xlsx");
  EXPECT_FALSE(save_file_atomically(path("folder.xlsx"), "x").ok());
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.xlsx"));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(FilePolicyTest, ASaveKilledMidwayLeavesTheOldTargetIntact) {
  const std::string target = path("book.xlsx");
  write_file(target, "the old workbook");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set after the fork, these hooks change only the child's copy of memory; the parent saves
    // with the default ones later on. With chunks of 16 bytes the calls at 0 and 16 pass, and the
    // one at 32 kills the child with 32 bytes on disk.
    detail::file_policy_hooks().save_chunk = 16;
    detail::file_policy_hooks().before_save_write = [](std::size_t written) {
      if (written >= 32) ::raise(SIGKILL);
      return 0;
    };
    (void)save_file_atomically(target, std::string(1000, 'n'));
    ::_exit(0);  // not reached
  }
  int status = 0;
  // Besides giving the status, the wait reaps the child. Until then its id would still belong to a
  // zombie process, and the later clean-up depends on the process being gone.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(read_file(target), "the old workbook");
  // The killed process left its partial temporary file beside the target, never in its place.
  const std::vector<std::string> names = entries();
  ASSERT_EQ(names.size(), 2u);
  // "book.xlsx" sorts before any longer name that begins with it, so the temporary file is the
  // second entry. Its name is made of the target, the process id, a sequence number and ".saving".
  EXPECT_TRUE(names[1].starts_with("book.xlsx." + std::to_string(child) + "."));
  EXPECT_TRUE(names[1].ends_with(".saving"));
  EXPECT_EQ(fs::file_size(dir_ / names[1]), 32u);

  // The next save to the same target removes what the dead process left; temporary files of live
  // processes, of other targets and names of another form stay.
  const std::string live = "book.xlsx." + std::to_string(::getppid()) + ".7.saving";
  const std::string other = "other.xlsx." + std::to_string(child) + ".9.saving";
  const std::string odd = "book.xlsx." + std::to_string(child) + ".x.saving";
  for (const std::string& name : {live, other, odd}) write_file(path(name), "kept");
  ASSERT_TRUE(save_file_atomically(target, "saved again").ok());
  EXPECT_EQ(read_file(target), "saved again");
  std::vector<std::string> expected{"book.xlsx", live, odd, other};
  // Sorted because the order of the names depends on the digits of the process ids.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(), expected);
}

TEST_F(FilePolicyTest, TakenTemporaryNamesAreSkippedAndSixteenOfThemStopTheSave) {
  const std::string target = path("book.xlsx");
  // Learn the sequence number of one save from its temporary file.
  std::string seen;
  // The hook runs while the save is under way, the only time its temporary file can be seen. Had
  // it not run, the name would stay empty and the prefix check below would fail.
  detail::file_policy_hooks().before_save_write = [&](std::size_t) {
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().extension() == ".saving") seen = e.path().filename().string();
    }
    return 0;
  };
  ASSERT_TRUE(save_file_atomically(target, "first").ok());
  detail::file_policy_hooks().before_save_write = nullptr;
  const std::string prefix = "book.xlsx." + std::to_string(::getpid()) + ".";
  ASSERT_TRUE(seen.starts_with(prefix)) << seen;
  // stoull stops at the first character that is not a digit, so the ".saving" after the number
  // does no harm.
  const std::uint64_t sequence = std::stoull(seen.substr(prefix.size()));
  auto temp_name = [&](std::uint64_t seq) { return path(prefix + std::to_string(seq) + ".saving"); };

  // Takes the sixteen names the next save would try. They carry this process's own id, which is
  // alive, so they are not cleared away as leftovers of a dead one.
  for (std::uint64_t s = sequence + 1; s <= sequence + 16; ++s) write_file(temp_name(s), "someone else's");
  auto refused = save_file_atomically(target, "second");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Could not create a unique save file");
  EXPECT_EQ(read_file(target), "first");
  EXPECT_EQ(read_file(temp_name(sequence + 1)), "someone else's");

  // The refused save has used up its sixteen numbers, so the next one begins at sequence + 17.
  // That name is taken here as well, and the save goes on to the following number. Starting from
  // sequence + 1 again, it would meet sixteen taken names and stop.
  write_file(temp_name(sequence + 17), "someone else's");
  ASSERT_TRUE(save_file_atomically(target, "third").ok());
  EXPECT_EQ(read_file(target), "third");
  EXPECT_EQ(read_file(temp_name(sequence + 17)), "someone else's");
  // The target and the seventeen names taken above; the third save's own temporary file is gone.
  EXPECT_EQ(entries().size(), 1u + 17u);
}

TEST_F(FilePolicyTest, ProfileDirectoryRules) {
  const char* old_profile = std::getenv("QUORVEL_LOCAL_PROFILE_DIR");
  const char* old_local = std::getenv("LOCALAPPDATA");
  // The values are copied because later setenv and unsetenv calls may invalidate the pointers from
  // getenv. From here on the pointers serve only to tell a variable that was unset from one that
  // was empty.
  const std::string keep_profile = old_profile ? old_profile : "";
  const std::string keep_local = old_local ? old_local : "";

  ::setenv("QUORVEL_LOCAL_PROFILE_DIR", "/x/profile", 1);
  ::setenv("LOCALAPPDATA", "/x/local", 1);
  EXPECT_EQ(profile_dir().value_or("none"), "/x/profile");
  ::setenv("QUORVEL_LOCAL_PROFILE_DIR", "", 1);
  // An empty variable counts as not set, so the choice falls to the next one, which gets a
  // subfolder added; the first variable is used exactly as given.
  EXPECT_EQ(profile_dir().value_or("none"), "/x/local/QuorvelLocal");
  ::unsetenv("LOCALAPPDATA");
  // Then the desktop's settings folder: an absolute XDG_CONFIG_HOME, else ~/.config.
  const char* old_config = std::getenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  const std::string keep_config = old_config ? old_config : "";
  const std::string keep_home = old_home ? old_home : "";
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  ::setenv("HOME", "/x/home", 1);
  EXPECT_EQ(profile_dir().value_or("none"), "/x/config/QuorvelLocal");
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
  // A relative XDG_CONFIG_HOME is passed over as if unset, so the result does not depend on the
  // working folder.
  EXPECT_EQ(profile_dir().value_or("none"), "/x/home/.config/QuorvelLocal");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(profile_dir().value_or("none"), "/x/home/.config/QuorvelLocal");
  ::unsetenv("HOME");
  EXPECT_EQ(profile_dir().value_or("none"), "none");

  // A marker beside the program; a folder of that name is no marker.
  const fs::path program_dir = fs::read_symlink("/proc/self/exe").parent_path();
  fs::create_directory(program_dir / "OmbriskLocal.portable");
  EXPECT_EQ(profile_dir().value_or("none"), "none");
  // No variable names a folder at this point, so the marker alone decides. An empty file is
  // enough: its presence counts, not its content.
  write_file((program_dir / "QuorvelLocal.portable").string(), "");
  EXPECT_EQ(profile_dir().value_or("none"), (program_dir / "Data").string());
  fs::remove(program_dir / "OmbriskLocal.portable");
  // Left beside the program, the marker would change what profile_dir returns in later runs.
  fs::remove(program_dir / "QuorvelLocal.portable");

  if (old_profile)
    ::setenv("QUORVEL_LOCAL_PROFILE_DIR", keep_profile.c_str(), 1);
  else
    ::unsetenv("QUORVEL_LOCAL_PROFILE_DIR");
  if (old_local) ::setenv("LOCALAPPDATA", keep_local.c_str(), 1);
  if (old_config) ::setenv("XDG_CONFIG_HOME", keep_config.c_str(), 1);
  if (old_home) ::setenv("HOME", keep_home.c_str(), 1);
}

}  // namespace
}  // namespace quorvel::engine::file_policy_test
