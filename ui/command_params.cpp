/*
 * Reads parameters through one lookup, so a non-object, a missing key and a non-string all give no
 * text.
 */
#include "ui/command_params.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::ui {

using engine::Json;

const Json* member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(std::string(key));
  // Points into `params` itself, so it must not outlive it.
  return it == params.end() ? nullptr : &*it;
}

std::optional<std::string> text_param(const Json& params, std::string_view key) {
  const Json* m = member(params, key);
  // The number 5 gives none, not "5".
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

}  // namespace quorvel::ui
