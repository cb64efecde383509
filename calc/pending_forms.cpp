// Special forms whose bodies are not written yet: the reference information forms (ROW, COLUMN,
// AREAS, CELL and the others) and INDIRECT. Until they are, a formula using them reads as an
// unknown name (#NAME?), never as a stand-in result. Each form moves to its own file when built.

#include "calc/detail.hpp"

namespace quorvel::calc::detail {

namespace {
EvalResult not_available() { return EvalResult::error(ErrorKind::Name); }
}  // namespace

EvalResult reference_info_form(EvalContext&, std::string_view, Args) { return not_available(); }

EvalResult indirect_form(EvalContext& ctx, Args) {
  ctx.src().note_volatile();
  return not_available();
}

}  // namespace quorvel::calc::detail
