#pragma once
// A cell's comment and hyperlink as in-memory JSON values, for command results. Keys as the workbook's
// JSON form writes them, held in byte order.

#include <nlohmann/json_fwd.hpp>

#include "model/hyperlink.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

// {author, dates?, replies: [[author, text], ...], resolved, text, threaded, visible}; "dates" is left
// out when the list is empty.
nlohmann::json comment_to_value(const Comment& comment);
// {external, target, tooltip}; tooltip null when there is none.
nlohmann::json hyperlink_to_value(const Hyperlink& link);

}  // namespace quorvel::model
