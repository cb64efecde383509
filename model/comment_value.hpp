#pragma once
// A cell's comment and hyperlink as in-memory JSON values, for command results. Keys as the workbook's
// JSON form writes them, held in byte order.

#include "model/hyperlink.hpp"
#include "model/json_value.hpp"
#include "model/workbook.hpp"

namespace quorvel::model {

// {author, dates?, replies: [[author, text], ...], resolved, text, threaded, visible}; "dates" is left
// out when the list is empty.
JsonValue comment_to_value(const Comment& comment);
// {external, target, tooltip}; tooltip null when there is none.
JsonValue hyperlink_to_value(const Hyperlink& link);

}  // namespace quorvel::model
