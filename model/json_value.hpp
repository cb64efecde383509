#pragma once
// The in-memory JSON value that command results carry the model's records in. Only the forward
// declaration is pulled in here; code that builds or reads values includes <nlohmann/json.hpp>.

#include <nlohmann/json_fwd.hpp>

namespace quorvel::model {

using JsonValue = nlohmann::json;

}  // namespace quorvel::model
