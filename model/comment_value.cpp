/*
 * Turns a comment or a hyperlink into a JSON object with a fixed set of keys, of which only
 * "dates" may be absent.
 */
#include "model/comment_value.hpp"

#include <nlohmann/json.hpp>

namespace quorvel::model {

JsonValue comment_to_value(const Comment& comment) {
  JsonValue out = JsonValue::object();
  out["author"] = comment.author;
  out["text"] = comment.text;
  // Made an array from the start, so a comment without replies gives [] and not null.
  JsonValue replies = JsonValue::array();
  for (const auto& [author, text] : comment.replies) replies.push_back(JsonValue::array({author, text}));
  out["replies"] = std::move(replies);
  out["threaded"] = comment.threaded;
  out["resolved"] = comment.resolved;
  out["visible"] = comment.visible;
  if (!comment.dates.empty()) out["dates"] = comment.dates;
  return out;
}

JsonValue hyperlink_to_value(const Hyperlink& link) {
  JsonValue out = JsonValue::object();
  out["target"] = link.target;
  out["tooltip"] = link.tooltip ? JsonValue(*link.tooltip) : JsonValue(nullptr);
  out["external"] = link.external;
  return out;
}

}  // namespace quorvel::model
