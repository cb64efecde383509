// Go to, clear, fill, flash fill, find and replace and the format painter are not built yet: their
// rows stay out of the catalogue until they are.

#include "engine/cmd/edit_more.hpp"

namespace quorvel::engine {

CommandHandler edit_more_handler(std::string_view) { return {}; }

}  // namespace quorvel::engine
