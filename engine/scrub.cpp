#include "engine/scrub.hpp"

#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::engine {

bool is_password_key(std::string_view key) {
  constexpr std::string_view word = "password";
  if (key.size() < word.size()) return false;
  const std::string_view tail = key.substr(key.size() - word.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

Json drop_password_members(const Json& params) {
  // An explicit work list: parameters come from scripts and may nest deeply.
  struct Task {
    const Json* from;
    Json* to;
  };
  Json out = params.is_structured() ? (params.is_object() ? Json::object() : Json::array()) : params;
  if (!params.is_structured()) return out;
  std::vector<Task> work{{&params, &out}};
  while (!work.empty()) {
    const Task task = work.back();
    work.pop_back();
    if (task.from->is_object()) {
      for (auto it = task.from->begin(); it != task.from->end(); ++it) {
        if (is_password_key(it.key())) continue;
        Json& slot = (*task.to)[it.key()];
        if (it->is_object()) {
          slot = Json::object();
          work.push_back({&*it, &slot});
        } else if (it->is_array()) {
          slot = Json::array();
          work.push_back({&*it, &slot});
        } else {
          slot = *it;
        }
      }
    } else {
      // Reserve first: the tasks pushed below point into this array.
      task.to->get_ref<Json::array_t&>().reserve(task.from->size());
      for (const Json& item : *task.from) {
        if (item.is_object()) {
          task.to->push_back(Json::object());
          work.push_back({&item, &task.to->back()});
        } else if (item.is_array()) {
          task.to->push_back(Json::array());
          work.push_back({&item, &task.to->back()});
        } else {
          task.to->push_back(item);
        }
      }
    }
  }
  return out;
}

}  // namespace quorvel::engine
