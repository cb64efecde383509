#include "engine/mapped_input.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

namespace quorvel::engine {
namespace {

// The views a bus error may come from. A view takes a free slot while it lives; past this many at
// once, a file is read as usual.
constexpr int MAPPED_INPUT_SLOTS = 16;

struct MappedInputSlot {
  std::atomic<std::uintptr_t> begin{0};  // 0: free
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> cut{false};
};

MappedInputSlot mapped_input_slots[MAPPED_INPUT_SLOTS];
std::mutex mapped_input_mutex;  // taking and freeing slots
struct sigaction mapped_input_previous {};
std::uintptr_t mapped_input_page = 4096;

// A bus error inside a view: the pages from the one that failed to the view's end are put back as
// zeros, so that the read that failed, done again, reads a zero. Any other goes where it went before
// this handler was set.
void mapped_input_on_bus_error(int signal, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (MappedInputSlot& slot : mapped_input_slots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at >= end) continue;
    const std::uintptr_t page = at & ~(mapped_input_page - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                         -1, 0);
    if (zeros != MAP_FAILED) {
      slot.cut.store(true, std::memory_order_release);
      return;
    }
    break;
  }
  if ((mapped_input_previous.sa_flags & SA_SIGINFO) != 0 && mapped_input_previous.sa_sigaction != nullptr) {
    mapped_input_previous.sa_sigaction(signal, info, context);
    return;
  }
  if (mapped_input_previous.sa_handler != SIG_DFL && mapped_input_previous.sa_handler != SIG_IGN) {
    mapped_input_previous.sa_handler(signal);
    return;
  }
  // The default action: the instruction that failed runs again and ends the process as it would have.
  ::signal(SIGBUS, SIG_DFL);
}

// Whether the handler is in place (set once, the first time a file is viewed).
bool mapped_input_guarded() {
  static const bool guarded = [] {
    mapped_input_page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = mapped_input_on_bus_error;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &mapped_input_previous) == 0;
  }();
  return guarded;
}

}  // namespace

std::optional<MappedInput> MappedInput::map(int fd, std::size_t size) {
  if (size == 0 || !mapped_input_guarded()) return std::nullopt;
  const std::size_t length = (size + mapped_input_page - 1) & ~(mapped_input_page - 1);
  const std::lock_guard lock(mapped_input_mutex);
  int slot = -1;
  for (int i = 0; i < MAPPED_INPUT_SLOTS; ++i) {
    if (mapped_input_slots[i].begin.load(std::memory_order_relaxed) == 0) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return std::nullopt;
  // The pages the system holds are entered into the view at once: one call, not a fault for each.
  void* data = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) return std::nullopt;
  MappedInputSlot& s = mapped_input_slots[slot];
  s.cut.store(false, std::memory_order_relaxed);
  s.end.store(reinterpret_cast<std::uintptr_t>(data) + length, std::memory_order_release);
  s.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
  return MappedInput(static_cast<char*>(data), size, length, slot);
}

MappedInput::MappedInput(MappedInput&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      length_(std::exchange(other.length_, 0)),
      slot_(std::exchange(other.slot_, -1)) {}

MappedInput& MappedInput::operator=(MappedInput&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    length_ = std::exchange(other.length_, 0);
    slot_ = std::exchange(other.slot_, -1);
  }
  return *this;
}

MappedInput::~MappedInput() { release(); }

bool MappedInput::cut_short() const {
  return slot_ >= 0 && mapped_input_slots[slot_].cut.load(std::memory_order_acquire);
}

void MappedInput::release() {
  if (slot_ < 0) return;
  const std::lock_guard lock(mapped_input_mutex);
  MappedInputSlot& s = mapped_input_slots[slot_];
  // The slot is freed before the pages go: a bus error at those addresses is then no longer ours.
  s.begin.store(0, std::memory_order_release);
  s.end.store(0, std::memory_order_release);
  ::munmap(data_, length_);
  data_ = nullptr;
  slot_ = -1;
}

}  // namespace quorvel::engine
