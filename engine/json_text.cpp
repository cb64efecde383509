#include <vector>

#include <nlohmann/json.hpp>

#include "engine/json.hpp"

namespace quorvel::engine {

std::string compact_json_text(const Json& value) {
  // Each frame walks one array or object; leaves are written by the library (which does not recurse
  // for them), text that is not UTF-8 with replacement characters.
  struct Frame {
    const Json* node;
    Json::const_iterator next;
    bool first = true;
  };
  const auto leaf = [](const Json& node) { return node.dump(-1, ' ', false, Json::error_handler_t::replace); };
  std::string out;
  std::vector<Frame> stack;
  const auto open = [&](const Json& node) {
    if (node.is_object() || node.is_array()) {
      out += node.is_object() ? '{' : '[';
      stack.push_back(Frame{&node, node.begin()});
    } else {
      out += leaf(node);
    }
  };
  open(value);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.node->end()) {
      out += top.node->is_object() ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (!top.first) out += ',';
    top.first = false;
    const auto it = top.next++;
    if (top.node->is_object()) {
      out += leaf(Json(it.key()));
      out += ':';
    }
    open(*it);  // may push: `top` is not used after this
  }
  return out;
}

}  // namespace quorvel::engine
