#pragma once
// A large input file read where the system keeps its pages: no copy of its bytes and no fresh memory
// to back them, which on most machines is most of the time a read of tens of megabytes takes.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvel::engine {

// The first `size` bytes of an open file, viewed read-only. Another program that cuts the file short
// while it is viewed would make each read past the cut end the process with a bus error: those pages
// read as zeros instead, and `cut_short` tells the holder, who should read the file again.
class MappedInput {
 public:
  // None when the system refuses the view (the caller then reads the file as usual).
  static std::optional<MappedInput> map(int fd, std::size_t size);
  MappedInput(MappedInput&& other) noexcept;
  MappedInput& operator=(MappedInput&& other) noexcept;
  MappedInput(const MappedInput&) = delete;
  MappedInput& operator=(const MappedInput&) = delete;
  ~MappedInput();

  std::string_view bytes() const { return {data_, size_}; }
  // Whether a page of the view was gone when read: the file was cut short while it was viewed, and
  // what was read of it since is zeros.
  bool cut_short() const;

 private:
  MappedInput(char* data, std::size_t size, std::size_t length, int slot)
      : data_(data), size_(size), length_(length), slot_(slot) {}
  void release();
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t length_ = 0;  // of the mapping, whole pages
  int slot_ = -1;           // in the table of views the bus-error handler knows
};

}  // namespace quorvel::engine
