#include "core/processors.hpp"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "core/run_tasks.hpp"

namespace quorvel::core {

unsigned usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

void fault_in_pages(void* data, std::size_t bytes, unsigned threads) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Whole pages inside the block only: the ones at its ends may hold other live memory.
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(data) + bytes) / page * page;
  constexpr std::uintptr_t PIECE = 2u << 20;
  if (data == nullptr || last <= first || last - first < 2 * PIECE) return;
  const std::size_t pieces = (last - first + PIECE - 1) / PIECE;
  // The system backs pages for one process only a few at a time: past four threads they wait on
  // each other, and twelve take twice as long as four.
  constexpr unsigned MOST_FAULTING_THREADS = 4;
  run_tasks(std::min(threads, MOST_FAULTING_THREADS), pieces, [&](unsigned, std::size_t i) {
    const std::uintptr_t from = first + i * PIECE;
    const std::uintptr_t to = std::min(last, from + PIECE);
    // A failure leaves the pages to be backed when written, as without this call.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  });
#else
  (void)data;
  (void)bytes;
  (void)threads;
#endif
}

bool balloon_reports_free_pages(std::string_view features) {
  constexpr std::size_t FREE_PAGE_REPORTING_BIT = 5;
  return features.size() > FREE_PAGE_REPORTING_BIT && features[FREE_PAGE_REPORTING_BIT] == '1';
}

namespace {

bool some_balloon_reports_free_pages() {
  std::error_code error;
  const std::filesystem::path driver = "/sys/bus/virtio/drivers/virtio_balloon";
  for (const auto& entry : std::filesystem::directory_iterator(driver, error)) {
    if (entry.path().filename().string().rfind("virtio", 0) != 0) continue;
    std::ifstream in(entry.path() / "features");
    std::string features;
    if (std::getline(in, features) && balloon_reports_free_pages(features)) return true;
  }
  return false;
}

}  // namespace

bool huge_pages_pay() {
  static const bool pay = !some_balloon_reports_free_pages();
  return pay;
}

void advise_huge_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t HUGE_PAGE = 2u << 20;
  if (data == nullptr || bytes < 4 * HUGE_PAGE || !huge_pages_pay()) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t last = (start + bytes) & ~(HUGE_PAGE - 1);
  // A refusal leaves the block on ordinary pages.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace quorvel::core
