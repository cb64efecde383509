#pragma once
// What a frame hands the renderer, in numbers a loaded machine does not change: draw commands,
// vertices, and the pixels its triangles cover (each triangle's area, cut by the share of its box
// that its command's clip keeps), which is what a software rasteriser spends its time on. Counting
// walks every triangle on the frame's thread, so it runs only when QUORVEL_DRAW_STATS is set in the
// environment: the timed figures are then those of a run without it.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quorvel::bench {

inline bool draw_stats_wanted() { return std::getenv("QUORVEL_DRAW_STATS") != nullptr; }

struct DrawStats {
  double commands = 0, vertices = 0, covered_px = 0;
  int frames = 0;
  void add(const ImDrawData* dd) {
    if (!dd || !dd->Valid) return;
    ++frames;
    vertices += dd->TotalVtxCount;
    for (int l = 0; l < dd->CmdListsCount; ++l) {
      const ImDrawList& list = *dd->CmdLists[l];
      commands += list.CmdBuffer.Size;
      for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback) continue;
        const ImVec4 c = cmd.ClipRect;
        for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
          const ImDrawVert* v[3];
          for (int k = 0; k < 3; ++k)
            v[k] = &list.VtxBuffer[int(cmd.VtxOffset + list.IdxBuffer[int(cmd.IdxOffset + i + unsigned(k))])];
          const float area = std::abs((v[1]->pos.x - v[0]->pos.x) * (v[2]->pos.y - v[0]->pos.y) -
                                      (v[2]->pos.x - v[0]->pos.x) * (v[1]->pos.y - v[0]->pos.y)) * 0.5f;
          if (!(area > 0)) continue;
          const float x0 = std::min({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x}), x1 = std::max({v[0]->pos.x, v[1]->pos.x, v[2]->pos.x});
          const float y0 = std::min({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y}), y1 = std::max({v[0]->pos.y, v[1]->pos.y, v[2]->pos.y});
          const float box = (x1 - x0) * (y1 - y0);
          const float kept = std::max(0.0f, std::min(x1, c.z) - std::max(x0, c.x)) * std::max(0.0f, std::min(y1, c.w) - std::max(y0, c.y));
          if (box > 0) covered_px += double(area) * double(kept / box);
        }
      }
    }
  }
  double per_frame(double v) const { return frames ? v / frames : 0; }
};

}  // namespace quorvel::bench
