#include "ui/platform/frame_repeat.hpp"

#include <imgui.h>

#include <cstring>

namespace quorvel::ui::platform {

// Compares the bytes against the last frame's at the same place while they match; from the first
// difference on, writes them over it.
void FrameRepeat::put(const void* bytes, std::size_t size) {
  if (size == 0) return;
  if (same_ && at_ + size <= last_.size() && std::memcmp(last_.data() + at_, bytes, size) == 0) {
    at_ += size;
    return;
  }
  same_ = false;
  if (last_.size() < at_ + size) last_.resize(at_ + size);
  std::memcpy(last_.data() + at_, bytes, size);
  at_ += size;
}

bool FrameRepeat::repeats(const FramePicture& picture) {
  at_ = 0;
  same_ = known_;
  put(&picture.width, sizeof picture.width);
  put(&picture.height, sizeof picture.height);
  put(&picture.bottom, sizeof picture.bottom);
  put(picture.clear, sizeof picture.clear);
  put(&picture.textures_version, sizeof picture.textures_version);
  const ImDrawData* dd = picture.draw_data;
  const int lists = dd && dd->Valid ? dd->CmdListsCount : -1;
  put(&lists, sizeof lists);
  if (lists > 0) {
    put(&dd->DisplayPos, sizeof dd->DisplayPos);
    put(&dd->DisplaySize, sizeof dd->DisplaySize);
    put(&dd->FramebufferScale, sizeof dd->FramebufferScale);
  }
  for (int i = 0; i < lists; ++i) {
    const ImDrawList* list = dd->CmdLists[i];
    const int sizes[3] = {list->VtxBuffer.Size, list->IdxBuffer.Size, list->CmdBuffer.Size};
    put(sizes, sizeof sizes);
    put(list->VtxBuffer.Data, std::size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    put(list->IdxBuffer.Data, std::size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // A callback draws what the lists do not say: such a frame is never taken for a repeat.
      if (cmd.UserCallback != nullptr) same_ = false;
      put(&cmd.ClipRect, sizeof cmd.ClipRect);
      put(&cmd.TextureId, sizeof cmd.TextureId);
      put(&cmd.VtxOffset, sizeof cmd.VtxOffset);
      put(&cmd.IdxOffset, sizeof cmd.IdxOffset);
      put(&cmd.ElemCount, sizeof cmd.ElemCount);
    }
  }
  const bool repeat = same_ && at_ == last_.size();
  last_.resize(at_);
  known_ = true;
  return repeat;
}

}  // namespace quorvel::ui::platform
