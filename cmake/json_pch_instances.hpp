// Read only through the precompiled headers that carry their code (cmake/quorvel.cmake,
// QUORVEL_PCH_CODEGEN), the test files' and the driving libraries': the uses of the JSON library's
// templates that most of their units instantiate, so that each header makes them and its object
// holds their code once. Nothing calls this function.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::pch_instances {

inline void json_instances(const std::string& text) {
  nlohmann::json value = nlohmann::json::parse(text);
  value = nlohmann::json::parse(std::string_view(text));
  value = nlohmann::json::parse(text.c_str());
  (void)nlohmann::json::accept(text);
  (void)value.dump();
  (void)value.dump(2);
  (void)value.at("a").at(0);
  (void)value["a"][0];
  (void)value.contains("a");
  (void)value.find("a");
  (void)value.value("a", std::string());
  (void)value.value("a", 0);
  (void)value.value("a", 0.0);
  (void)value.value("a", false);
  (void)value.get<std::string>();
  (void)value.get<double>();
  (void)value.get<int>();
  (void)value.get<std::size_t>();
  (void)value.get<bool>();
  (void)value.is_object();
  (void)value.size();
  value.push_back(nlohmann::json::object());
  value.push_back(1);
  value.push_back("text");
  value.emplace_back(nlohmann::json::array());
  value["a"] = 1;
  value["b"] = "text";
  value["c"] = std::string("text");
  value["d"] = 1.5;
  value["e"] = true;
  value["f"] = std::vector<std::string>{};
  value["g"] = nlohmann::json::array();
  nlohmann::json list = nlohmann::json::array({1, "a", true});
  (void)(value == nlohmann::json(1));
  for (const auto& [key, item] : value.items()) (void)key, (void)item;
  for (auto it = value.begin(); it != value.end(); ++it) (void)it.key(), (void)it.value();
  for (const auto& item : list) (void)item;
}

}  // namespace quorvel::pch_instances
