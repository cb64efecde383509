// Special forms whose bodies are not written yet: LET, LAMBDA and the array-mapping forms. Until they
// are, a formula using them reads as an unknown name (#NAME?), never as a stand-in result. Each
// form moves to its own file when it is built.

#include "calc/detail.hpp"

namespace quorvel::calc::detail {

namespace {
EvalResult not_available() { return EvalResult::error(ErrorKind::Name); }
}  // namespace

EvalResult let_form(EvalContext&, Args) { return not_available(); }
EvalResult lambda_form(EvalContext&, Args) { return not_available(); }
EvalResult isomitted_form(EvalContext&, Args) { return not_available(); }
EvalResult map_form(EvalContext&, Args) { return not_available(); }
EvalResult reduce_form(EvalContext&, Args, bool) { return not_available(); }
EvalResult by_slice_form(EvalContext&, Args, bool) { return not_available(); }
EvalResult makearray_form(EvalContext&, Args) { return not_available(); }

// The function argument of GROUPBY and PIVOTBY may later be rewritten from a bare function name;
// for now the call goes to the registry unchanged.
EvalResult groupby_form(EvalContext& ctx, std::string_view name, Args args) {
  return call_named_function(ctx, name, args);
}

}  // namespace quorvel::calc::detail
