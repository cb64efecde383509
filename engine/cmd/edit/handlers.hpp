#pragma once
// The handlers of the edit rows that go to, clear, fill, flash fill, find and replace and paint
// formats. The edit table asks for each of its rows by id; an id whose handler is not built yet gives
// an empty handler, and the table leaves that row out.

#include <string_view>

#include "engine/catalogue.hpp"

namespace quorvel::engine {

CommandHandler edit_more_handler(std::string_view id);

}  // namespace quorvel::engine
