#include "model/comment_value.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::model {

nlohmann::json comment_to_value(const Comment& comment) {
  nlohmann::json out = nlohmann::json::object();
  out["author"] = comment.author;
  out["text"] = comment.text;
  nlohmann::json replies = nlohmann::json::array();
  for (const auto& [author, text] : comment.replies) replies.push_back(nlohmann::json::array({author, text}));
  out["replies"] = std::move(replies);
  out["threaded"] = comment.threaded;
  out["resolved"] = comment.resolved;
  out["visible"] = comment.visible;
  if (!comment.dates.empty()) out["dates"] = comment.dates;
  return out;
}

nlohmann::json hyperlink_to_value(const Hyperlink& link) {
  nlohmann::json out = nlohmann::json::object();
  out["target"] = link.target;
  out["tooltip"] = link.tooltip ? nlohmann::json(*link.tooltip) : nlohmann::json(nullptr);
  out["external"] = link.external;
  return out;
}

}  // namespace quorvel::model
