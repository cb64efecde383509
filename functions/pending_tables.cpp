// Category tables whose functions are not written yet: until they are, their names are unknown to
// the registry (a formula using them reads as #NAME?), never answered with a stand-in result.

#include "functions/registry.hpp"

namespace quorvel::functions {

std::vector<FunctionSpec> text_functions() { return {}; }
std::vector<FunctionSpec> date_functions() { return {}; }
std::vector<FunctionSpec> dynamic_functions() { return {}; }
std::vector<FunctionSpec> financial_functions() { return {}; }

}  // namespace quorvel::functions
