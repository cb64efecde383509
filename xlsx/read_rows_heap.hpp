#pragma once
// While the rows of a large part are stored, each fresh page of the heap costs the storing thread a
// fault that clears it on first write. A thread beside it faults in, ahead of use, the pages the
// heap has grown by (after HeapOnHugePages has advised them), so the storing thread finds them ready.
// It never writes to the memory: what the heap holds is not changed.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quorvel::xlsx {

class HeapAhead {
 public:
  // `large` false, or a system that cannot fault pages in ahead: nothing is done.
  explicit HeapAhead(bool large);
  ~HeapAhead();
  HeapAhead(const HeapAhead&) = delete;
  HeapAhead& operator=(const HeapAhead&) = delete;

  // The heap may have grown: its pages up to its present end are to be faulted in.
  void grown();

 private:
  void run();

  bool active_ = false;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::uintptr_t target_ = 0;  // fault in up to here
  std::uintptr_t done_ = 0;    // faulted in up to here
  std::thread thread_;
};

}  // namespace quorvel::xlsx
