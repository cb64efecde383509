/*
 * Declares the worksheet functions of the information and logical group under one signature:
 * evaluated arguments in, a Value out.
 */
#pragma once
// Implementations of the information and logical table (the conditional functions are declared in
// conditional.hpp).

#include <span>

#include "functions/function_spec.hpp"

namespace quorvel::functions::info {

// The signature is written once, so a change to it reaches each declaration below. The #undef
// after the list keeps the helper macro from leaking into files that include this header; a new
// declaration has to go above it.
#define QUORVEL_INFO_FUNCTION(name) Value name(std::span<const EvalArg> args, CallContext& ctx);
QUORVEL_INFO_FUNCTION(fn_not_available)
QUORVEL_INFO_FUNCTION(fn_web_unavailable)
QUORVEL_INFO_FUNCTION(fn_true)
QUORVEL_INFO_FUNCTION(fn_false)
QUORVEL_INFO_FUNCTION(fn_isblank)
QUORVEL_INFO_FUNCTION(fn_iserr)
QUORVEL_INFO_FUNCTION(fn_iserror)
QUORVEL_INFO_FUNCTION(fn_isna)
QUORVEL_INFO_FUNCTION(fn_isnumber)
QUORVEL_INFO_FUNCTION(fn_istext)
QUORVEL_INFO_FUNCTION(fn_isnontext)
QUORVEL_INFO_FUNCTION(fn_islogical)
QUORVEL_INFO_FUNCTION(fn_iseven)
QUORVEL_INFO_FUNCTION(fn_isodd)
QUORVEL_INFO_FUNCTION(fn_type)
QUORVEL_INFO_FUNCTION(fn_error_type)
QUORVEL_INFO_FUNCTION(fn_n)
QUORVEL_INFO_FUNCTION(fn_info)
QUORVEL_INFO_FUNCTION(fn_and)
QUORVEL_INFO_FUNCTION(fn_or)
QUORVEL_INFO_FUNCTION(fn_xor)
QUORVEL_INFO_FUNCTION(fn_not)
QUORVEL_INFO_FUNCTION(fn_hyperlink)
QUORVEL_INFO_FUNCTION(fn_encodeurl)
#undef QUORVEL_INFO_FUNCTION

}  // namespace quorvel::functions::info
