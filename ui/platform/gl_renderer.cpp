// The renderer of draw lists on OpenGL 3.3 core or OpenGL ES 3.0.

#include "ui/platform/gl_renderer.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace quorvel::ui::platform {

// Returns the capacity a buffer should have, and `have` itself when it already suffices, so the
// caller can tell by comparing whether storage must be made. Growth is by half, so slowly rising
// needs don't reallocate every frame: have 65536, need 70000 gives 98304. A jump past that takes
// the need itself (100000 to 200000 gives 200000), and an empty buffer starts at `floor`.
std::size_t grown_capacity(std::size_t have, std::size_t need, std::size_t floor) {
  if (need <= have) return have;
  return std::max({need, have + have / 2, floor});
}

namespace {

// The entry points past OpenGL 1.1, looked up in the current context.
struct GlFunctions {
  GLuint(APIENTRY* CreateShader)(GLenum) = nullptr;
  void(APIENTRY* ShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*) = nullptr;
  void(APIENTRY* CompileShader)(GLuint) = nullptr;
  void(APIENTRY* GetShaderiv)(GLuint, GLenum, GLint*) = nullptr;
  void(APIENTRY* DeleteShader)(GLuint) = nullptr;
  GLuint(APIENTRY* CreateProgram)() = nullptr;
  void(APIENTRY* AttachShader)(GLuint, GLuint) = nullptr;
  void(APIENTRY* DetachShader)(GLuint, GLuint) = nullptr;
  void(APIENTRY* LinkProgram)(GLuint) = nullptr;
  void(APIENTRY* GetProgramiv)(GLuint, GLenum, GLint*) = nullptr;
  void(APIENTRY* DeleteProgram)(GLuint) = nullptr;
  void(APIENTRY* UseProgram)(GLuint) = nullptr;
  GLint(APIENTRY* GetUniformLocation)(GLuint, const GLchar*) = nullptr;
  void(APIENTRY* Uniform1i)(GLint, GLint) = nullptr;
  void(APIENTRY* UniformMatrix4fv)(GLint, GLsizei, GLboolean, const GLfloat*) = nullptr;
  void(APIENTRY* GenVertexArrays)(GLsizei, GLuint*) = nullptr;
  void(APIENTRY* BindVertexArray)(GLuint) = nullptr;
  void(APIENTRY* DeleteVertexArrays)(GLsizei, const GLuint*) = nullptr;
  void(APIENTRY* GenBuffers)(GLsizei, GLuint*) = nullptr;
  void(APIENTRY* BindBuffer)(GLenum, GLuint) = nullptr;
  void(APIENTRY* BufferData)(GLenum, GLsizeiptr, const void*, GLenum) = nullptr;
  void(APIENTRY* BufferSubData)(GLenum, GLintptr, GLsizeiptr, const void*) = nullptr;
  void(APIENTRY* DeleteBuffers)(GLsizei, const GLuint*) = nullptr;
  void(APIENTRY* EnableVertexAttribArray)(GLuint) = nullptr;
  void(APIENTRY* VertexAttribPointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) = nullptr;
  void(APIENTRY* BlendEquation)(GLenum) = nullptr;
  void(APIENTRY* BlendFuncSeparate)(GLenum, GLenum, GLenum, GLenum) = nullptr;
  void(APIENTRY* BindSampler)(GLuint, GLuint) = nullptr;
  void(APIENTRY* ActiveTexture)(GLenum) = nullptr;
  // OpenGL 3.2 and ES 3.2; without it each list's vertices are reached by moving the attributes.
  void(APIENTRY* DrawElementsBaseVertex)(GLenum, GLsizei, GLenum, const void*, GLint) = nullptr;

  // Needs the GL context to be current. A missing required name clears `all` but the lookups go
  // on, so after a false return some pointers are set and others null. Only the base-vertex draw
  // may be absent without failing the load.
  bool load() {
    bool all = true;
    auto get = [&](auto& fn, const char* name, bool needed = true) {
      // `decltype(fn)` is a reference to the pointer, so the reference is stripped to get a type
      // the looked-up address can be cast to.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_GL_GetProcAddress(name));
      if (!fn && needed) all = false;
    };
    get(CreateShader, "glCreateShader");
    get(ShaderSource, "glShaderSource");
    get(CompileShader, "glCompileShader");
    get(GetShaderiv, "glGetShaderiv");
    get(DeleteShader, "glDeleteShader");
    get(CreateProgram, "glCreateProgram");
    get(AttachShader, "glAttachShader");
    get(DetachShader, "glDetachShader");
    get(LinkProgram, "glLinkProgram");
    get(GetProgramiv, "glGetProgramiv");
    get(DeleteProgram, "glDeleteProgram");
    get(UseProgram, "glUseProgram");
    get(GetUniformLocation, "glGetUniformLocation");
    get(Uniform1i, "glUniform1i");
    get(UniformMatrix4fv, "glUniformMatrix4fv");
    get(GenVertexArrays, "glGenVertexArrays");
    get(BindVertexArray, "glBindVertexArray");
    get(DeleteVertexArrays, "glDeleteVertexArrays");
    get(GenBuffers, "glGenBuffers");
    get(BindBuffer, "glBindBuffer");
    get(BufferData, "glBufferData");
    get(BufferSubData, "glBufferSubData");
    get(DeleteBuffers, "glDeleteBuffers");
    get(EnableVertexAttribArray, "glEnableVertexAttribArray");
    get(VertexAttribPointer, "glVertexAttribPointer");
    get(BlendEquation, "glBlendEquation");
    get(BlendFuncSeparate, "glBlendFuncSeparate");
    get(BindSampler, "glBindSampler");
    get(ActiveTexture, "glActiveTexture");
    get(DrawElementsBaseVertex, "glDrawElementsBaseVertex", false);
    return all;
  }
};

// The version line is missing here because `compile` puts it in front. Locations 0, 1 and 2 must
// stay in step with `point_attributes` and with the loop in `init` that enables them.
constexpr const char* kGlVertexShader = R"(
layout (location = 0) in vec2 Position;
layout (location = 1) in vec2 UV;
layout (location = 2) in vec4 Color;
uniform mat4 ProjMtx;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
  Frag_UV = UV;
  Frag_Color = Color;
  gl_Position = ProjMtx * vec4(Position.xy, 0, 1);
}
)";

constexpr const char* kGlFragmentShader = R"(
uniform sampler2D Texture;
in vec2 Frag_UV;
in vec4 Frag_Color;
layout (location = 0) out vec4 Out_Color;
void main() {
  Out_Color = Frag_Color * texture(Texture, Frag_UV.st);
}
)";

// The buffers start at what a plain window's frame takes (a few thousand quads).
constexpr std::size_t kGlFirstVertices = 1 << 16, kGlFirstIndices = 3 << 16;

}  // namespace

// What `init` builds and `render` uses: the entry points, the GL object names and the counters.
// The capacities in `stats` are more than statistics, as `render` sizes its uploads by them, so
// they must change together with the buffers' storage.
struct GlRenderer::State {
  GlFunctions gl;
  bool gles = false;
  GLuint program = 0, vao = 0, vbo = 0, ibo = 0;
  GLint loc_tex = -1, loc_proj = -1;
  GlRendererStats stats;
  // The vertex (of the whole buffer) the attributes point at, without base-vertex draws.
  std::int64_t attrib_base = -1;

  // Returns 0 when the shader does not compile, having deleted it, so the caller has only non-zero
  // names to clean up.
  GLuint compile(GLenum kind, const char* body) {
    // GLSL wants `#version` ahead of everything else, hence the order of the parts. The ES
    // fragment language has no default precision for floats, so one is declared before the body.
    const char* parts[3] = {gles ? "#version 300 es\n" : "#version 330 core\n", gles ? "precision mediump float;\n" : "", body};
    const GLuint sh = gl.CreateShader(kind);
    gl.ShaderSource(sh, 3, parts, nullptr);
    gl.CompileShader(sh);
    GLint ok = 0;
    gl.GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      gl.DeleteShader(sh);
      return 0;
    }
    return sh;
  }

  // Points the three attributes at `first_vertex`, so that index 0 reads that vertex. The vertex
  // array and the vertex buffer must be bound: each pointer records the buffer bound at the time
  // of the call, and the vertex array keeps it from frame to frame.
  void point_attributes(std::size_t first_vertex) {
    const auto at = [&](std::size_t field) {
      return reinterpret_cast<const void*>(first_vertex * sizeof(ImDrawVert) + field);
    };
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, pos)));
    gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, uv)));
    // Colours are four bytes scaled to 0..1 (255 becomes 1.0), in the order R, G, B, A in memory.
    gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, col)));
    attrib_base = std::int64_t(first_vertex);
  }

  // Blending, scissor, the program, the projection and the buffers, as every draw of a frame wants them.
  void set_up(const ImDrawData& dd, int fb_width, int fb_height, int fb_bottom) {
    glEnable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    // Colours are straight alpha, so RGB is weighted by the source alpha. Alpha itself uses a
    // factor of one, which keeps an opaque target opaque: 0.5 drawn over 1 gives 0.5 + 1 * 0.5 =
    // 1, where the RGB factors would give 0.75.
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, fb_bottom, fb_width, fb_height);
    const float l = dd.DisplayPos.x, r = dd.DisplayPos.x + dd.DisplaySize.x;
    const float t = dd.DisplayPos.y, b = dd.DisplayPos.y + dd.DisplaySize.y;
    // Each row written here is a column of the matrix, as the upload does not transpose. It maps
    // the display rectangle to -1..1 with y flipped: for position 0,0 and size 800 by 600, the
    // point (0, 0) goes to (-1, 1) and (800, 600) to (1, -1).
    const float ortho[4][4] = {
        {2.0f / (r - l), 0.0f, 0.0f, 0.0f},
        {0.0f, 2.0f / (t - b), 0.0f, 0.0f},
        {0.0f, 0.0f, -1.0f, 0.0f},
        {(r + l) / (l - r), (t + b) / (b - t), 0.0f, 1.0f},
    };
    // The uniform calls below act on the program in use, so this comes before them.
    gl.UseProgram(program);
    gl.Uniform1i(loc_tex, 0);
    gl.UniformMatrix4fv(loc_proj, 1, GL_FALSE, &ortho[0][0]);
    // A sampler object left on unit 0 would override the filtering and wrapping set on the
    // textures themselves.
    gl.BindSampler(0, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindVertexArray(vao);
    gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
  }

  // Can run more than once: the names are zeroed, so the destructor finds nothing to delete after
  // a failed `init` has called this. The null test covers a renderer whose entry points were never
  // loaded. Deleting needs the context still current.
  void release() {
    if (!gl.DeleteBuffers) return;
    if (vbo) gl.DeleteBuffers(1, &vbo);
    if (ibo) gl.DeleteBuffers(1, &ibo);
    if (vao) gl.DeleteVertexArrays(1, &vao);
    if (program) gl.DeleteProgram(program);
    vbo = ibo = vao = program = 0;
  }
};

// Makes no GL call, so a renderer can be built before there is a context; `init` is what needs
// one.
GlRenderer::GlRenderer() : s_(std::make_unique<State>()) {}

GlRenderer::~GlRenderer() { s_->release(); }

const GlRendererStats& GlRenderer::stats() const { return s_->stats; }

// Loads the entry points, links the program and records the vertex layout in the vertex array. On
// false no program remains, and `render` then returns without drawing.
bool GlRenderer::init(bool gles) {
  State& s = *s_;
  s.gles = gles;
  if (!s.gl.load()) return false;
  const GLuint vs = s.compile(GL_VERTEX_SHADER, kGlVertexShader);
  const GLuint fs = s.compile(GL_FRAGMENT_SHADER, kGlFragmentShader);
  if (vs && fs) {
    s.program = s.gl.CreateProgram();
    s.gl.AttachShader(s.program, vs);
    s.gl.AttachShader(s.program, fs);
    s.gl.LinkProgram(s.program);
    s.gl.DetachShader(s.program, vs);
    s.gl.DetachShader(s.program, fs);
  }
  // A linked program keeps its own executable, so the detached shaders can go whether or not the
  // link succeeded. Either may be 0 if its compile failed.
  if (vs) s.gl.DeleteShader(vs);
  if (fs) s.gl.DeleteShader(fs);
  // Stays 0 when a shader failed and no program was created, so compile and link failures share
  // the exit below.
  GLint linked = 0;
  if (s.program) s.gl.GetProgramiv(s.program, GL_LINK_STATUS, &linked);
  if (!linked) {
    s.release();
    return false;
  }
  // A looked-up entry point may exist where the context's version lacks it (OpenGL ES before 3.2).
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Versions compare as two digits: 3.0 gives 30 and drops the entry point, 3.2 gives 32 and keeps
  // it. A null pointer is what sends `render` to the fallback draw.
  if (major * 10 + minor < 32) s.gl.DrawElementsBaseVertex = nullptr;
  s.loc_tex = s.gl.GetUniformLocation(s.program, "Texture");
  s.loc_proj = s.gl.GetUniformLocation(s.program, "ProjMtx");
  s.gl.GenVertexArrays(1, &s.vao);
  s.gl.GenBuffers(1, &s.vbo);
  s.gl.GenBuffers(1, &s.ibo);
  // Bound before the index buffer and the attributes, since those are recorded in whichever vertex
  // array is bound.
  s.gl.BindVertexArray(s.vao);
  s.gl.BindBuffer(GL_ARRAY_BUFFER, s.vbo);
  s.gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.ibo);  // the vertex array keeps the index buffer
  for (GLuint a = 0; a < 3; ++a) s.gl.EnableVertexAttribArray(a);
  s.point_attributes(0);
  return true;
}

// Uploads all lists into one vertex and one index buffer, then walks the lists again with the same
// running offsets to draw their commands.
void GlRenderer::render(const ImDrawData& dd, int fb_width, int fb_height, int fb_bottom) {
  State& s = *s_;
  if (!s.program || fb_width <= 0 || fb_height <= 0) return;
  ++s.stats.frames;
  s.set_up(dd, fb_width, fb_height, fb_bottom);

  // Storage first, only when this frame needs more than there is.
  const std::size_t vertices = std::size_t(std::max(dd.TotalVtxCount, 0)), indices = std::size_t(std::max(dd.TotalIdxCount, 0));
  if (const std::size_t cap = grown_capacity(s.stats.vertex_capacity, vertices, kGlFirstVertices); cap != s.stats.vertex_capacity) {
    // Reserves storage without data for the buffer that `set_up` bound. The old contents are lost,
    // which is harmless because every frame uploads its lists afresh. The buffer's name is
    // unchanged, so the attribute pointers still hold.
    s.gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(cap * sizeof(ImDrawVert)), nullptr, GL_STREAM_DRAW);
    s.stats.vertex_capacity = cap;
    ++s.stats.buffer_allocations;
  }
  if (const std::size_t cap = grown_capacity(s.stats.index_capacity, indices, kGlFirstIndices); cap != s.stats.index_capacity) {
    s.gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(cap * sizeof(ImDrawIdx)), nullptr, GL_STREAM_DRAW);
    s.stats.index_capacity = cap;
    ++s.stats.buffer_allocations;
  }
  // Every list's data before any draw: an upload into a buffer that a queued draw reads waits for it.
  std::size_t vtx_at = 0, idx_at = 0;
  for (int n = 0; n < dd.CmdListsCount; ++n) {
    const ImDrawList& list = *dd.CmdLists[n];
    const std::size_t nv = std::size_t(list.VtxBuffer.Size), ni = std::size_t(list.IdxBuffer.Size);
    // The storage was sized from the totals, so a list that goes beyond it ends the upload at the
    // last whole list. The draw loop then skips the commands of the lists left out, as their
    // offsets start at or past what was uploaded.
    if (vtx_at + nv > s.stats.vertex_capacity || idx_at + ni > s.stats.index_capacity) break;  // counts that lie
    if (nv) s.gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(vtx_at * sizeof(ImDrawVert)), GLsizeiptr(nv * sizeof(ImDrawVert)), list.VtxBuffer.Data);
    if (ni) s.gl.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(idx_at * sizeof(ImDrawIdx)), GLsizeiptr(ni * sizeof(ImDrawIdx)), list.IdxBuffer.Data);
    vtx_at += nv;
    idx_at += ni;
  }
  const std::size_t uploaded_vtx = vtx_at, uploaded_idx = idx_at;

  const ImVec2 clip_off = dd.DisplayPos, clip_scale = dd.FramebufferScale;
  // ImDrawIdx can be configured as 16 or 32 bits, and the draw call must name the matching type.
  constexpr GLenum idx_type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  // A value no texture is expected to have, so the first command binds its texture even if that is
  // 0.
  GLuint bound_texture = ~GLuint(0);
  vtx_at = idx_at = 0;
  for (int n = 0; n < dd.CmdListsCount; ++n) {
    const ImDrawList& list = *dd.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback) {
        if (cmd.UserCallback == ImDrawCallback_ResetRenderState) {
          s.set_up(dd, fb_width, fb_height, fb_bottom);
          // Callbacks may have bound a texture of their own, so the remembered one no longer
          // counts.
          bound_texture = ~GLuint(0);
        } else {
          cmd.UserCallback(&list, &cmd);
        }
        continue;
      }
      if (cmd.ElemCount == 0) continue;
      // Offsets in a command are relative to its list. With `idx_at` 300, IdxOffset 6 and
      // ElemCount 6, the range ends at 312, which must not exceed the uploaded indices.
      if (vtx_at + cmd.VtxOffset >= uploaded_vtx || idx_at + cmd.IdxOffset + cmd.ElemCount > uploaded_idx) continue;
      const ImVec2 clip_min((cmd.ClipRect.x - clip_off.x) * clip_scale.x, (cmd.ClipRect.y - clip_off.y) * clip_scale.y);
      const ImVec2 clip_max((cmd.ClipRect.z - clip_off.x) * clip_scale.x, (cmd.ClipRect.w - clip_off.y) * clip_scale.y);
      // An empty clip shows nothing, and a negative width or height would be a GL error in
      // `glScissor`.
      if (clip_max.x <= clip_min.x || clip_max.y <= clip_min.y) continue;
      // Clip rectangles count y down from the top, GL counts up from the bottom. In a frame 600
      // high with `fb_bottom` 0, a clip from y 100 to 250 becomes a box at y 350, 150 high.
      glScissor(int(clip_min.x), fb_bottom + int(float(fb_height) - clip_max.y), int(clip_max.x - clip_min.x), int(clip_max.y - clip_min.y));
      const auto tex = GLuint(reinterpret_cast<std::uintptr_t>(cmd.GetTexID()));
      if (tex != bound_texture) {
        glBindTexture(GL_TEXTURE_2D, tex);
        bound_texture = tex;
      }
      const std::size_t first_vertex = vtx_at + cmd.VtxOffset;
      // With an index buffer bound, this argument is a byte offset into it and not an address:
      // index 306 of 2 bytes is 612.
      const auto* first_index = reinterpret_cast<const void*>((idx_at + cmd.IdxOffset) * sizeof(ImDrawIdx));
      if (s.gl.DrawElementsBaseVertex) {
        s.gl.DrawElementsBaseVertex(GL_TRIANGLES, GLsizei(cmd.ElemCount), idx_type, first_index, GLint(first_vertex));
      } else {
        // Indices count from the command's first vertex, so without a base vertex the attributes
        // move there instead. Commands that share a first vertex skip the move.
        if (std::int64_t(first_vertex) != s.attrib_base) s.point_attributes(first_vertex);
        glDrawElements(GL_TRIANGLES, GLsizei(cmd.ElemCount), idx_type, first_index);
      }
      ++s.stats.draw_calls;
    }
    // Advances by the whole list, whatever its commands used or skipped, to match how the upload
    // laid the lists out.
    vtx_at += std::size_t(list.VtxBuffer.Size);
    idx_at += std::size_t(list.IdxBuffer.Size);
  }
  // The scissor also limits `glClear`, so left on it would confine a later clear to the last
  // command's clip.
  glDisable(GL_SCISSOR_TEST);
}

}  // namespace quorvel::ui::platform
