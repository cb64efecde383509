/*
 * Turns the table of analysis tools into a JSON array of id and label objects, keeping its order.
 */
#include "engine/cmd/analysis/tool_list.hpp"

#include <nlohmann/json.hpp>

#include "engine/analysis_tools.hpp"

namespace quorvel::engine {

Json analysis_tools_to_json() {
  Json out = Json::array();
  for (const AnalysisToolName& tool : ANALYSIS_TOOLS) out.push_back(Json{{"id", tool.id}, {"label", tool.label}});
  return out;
}

}  // namespace quorvel::engine
