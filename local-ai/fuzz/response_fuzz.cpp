// Response bytes from the local server, fed in pieces whose sizes the input chooses: the parser
// must end in a defined step, never hold more than the body limit, and never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "local-ai/http.hpp"

using quorvel::local_ai::BODY_LIMIT;
using quorvel::local_ai::ResponseParser;
using quorvel::local_ai::parse_body_json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t slice = std::size_t(data[0] % 64) + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  ResponseParser parser;
  using Step = ResponseParser::Step;
  Step step = Step::More;
  std::size_t at = 0;
  while (at < bytes.size() && step == Step::More) {
    step = parser.feed_head(bytes.substr(at, slice));
    at += std::min(slice, bytes.size() - at);
  }
  if (step != Step::HeadDone) return 0;
  step = parser.start_body();
  while (at < bytes.size() && step == Step::More) {
    step = parser.feed_body(bytes.substr(at, slice));
    at += std::min(slice, bytes.size() - at);
  }
  if (step == Step::More) step = parser.end_of_stream();
  if (parser.body().size() > BODY_LIMIT) __builtin_trap();
  if (step == Step::BodyDone) (void)parse_body_json(parser.body());
  return 0;
}
