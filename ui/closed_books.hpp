#pragma once
// The records of the workbooks the window closed. The window's caches hold the records they were
// drawn from (a sheet, the workbook), so whichever of them let go last would free a large book cell
// by cell in the middle of a frame. The window keeps each open book's record from frame to frame;
// once a book is gone from the engine its record is held here until nothing else holds it or its
// sheets, and then handed to the release thread, which frees it beside the frames.

#include <cstdint>
#include <vector>

#include "engine/open_workbook.hpp"

namespace quorvel::ui {

class ClosedBooks {
 public:
  // Frames a closed record waits for the caches to let go of it before it is handed on anyway.
  static constexpr std::uint32_t MAX_WAIT_FRAMES = 600;

  // At the end of every frame: keeps the records of the books open now, takes those of the books
  // closed since the last frame, and hands on each held record that nothing but this holds. A frame
  // in which no book opened, closed or changed allocates nothing.
  void after_frame(const engine::Engine& engine);
  // The closed records still waiting for the caches to let go.
  std::size_t waiting() const { return closed_.size(); }

 private:
  struct Shown {
    std::uint64_t id = 0;
    engine::SharedWorkbook model;
  };
  struct Closed {
    engine::SharedWorkbook model;
    std::uint32_t frames = 0;
  };
  std::vector<Shown> shown_;
  std::vector<Closed> closed_;
};

}  // namespace quorvel::ui
