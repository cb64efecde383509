#pragma once
// The transport to the local model server: one HTTP/1.1 request per call over a fresh loopback
// connection, its status turned into a sentence for the user, its body read under a limit and parsed
// as JSON.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/result.hpp"
#include "local-ai/prompt.hpp"
#include "local-ai/reply.hpp"
#include "local-ai/secret.hpp"

namespace quorvel::local_ai {

inline constexpr std::size_t TOKEN_LIMIT = 4096;
inline constexpr std::size_t MODEL_LIMIT = 256;
inline constexpr std::size_t MODEL_ENTRY_LIMIT = 256;
inline constexpr std::size_t BODY_LIMIT = 65'536;
inline constexpr std::size_t HEAD_LIMIT = 16'384;
inline constexpr std::size_t JSON_DEPTH_LIMIT = 128;
inline constexpr std::chrono::milliseconds POLL_SLICE{40};

inline constexpr std::string_view PORT_ERROR = "Choose a local server port from 1 to 65535.";
inline constexpr std::string_view TOKEN_ERROR = "Invalid authentication token.";
inline constexpr std::string_view CLIENT_ERROR = "Could not start the local HTTP client.";
inline constexpr std::string_view MODEL_ERROR = "Choose a model returned by the local server.";
inline constexpr std::string_view UNREACHABLE_ERROR =
    "Cannot reach the local model server, or the request timed out. Start the local model server, check its "
    "port and load a chat model.";
inline constexpr std::string_view REDIRECT_ERROR = "The server requested a redirect. Redirects are blocked.";
inline constexpr std::string_view REJECTED_ERROR =
    "The model rejected the request. Check its chat template and context size, or preview a smaller scope.";
inline constexpr std::string_view AUTH_ERROR = "Dozev server authentication failed. Enter its API token, if required.";
inline constexpr std::string_view TOO_LARGE_ERROR = "The local server response exceeded the 64 KiB limit.";
inline constexpr std::string_view READ_ERROR = "Could not finish reading the local response.";
inline constexpr std::string_view JSON_ERROR = "The local server returned invalid JSON.";
inline constexpr std::string_view NO_LIST_ERROR = "The server returned no model list.";
inline constexpr std::string_view NO_MODELS_ERROR = "No models are available. Load a chat model in the local model server first.";
// Internal: the request noticed the cancel flag. The worker reports its own text instead.
inline constexpr std::string_view REQUEST_CANCELLED = "Cancelled.";

// The connection settings a job works with; the token is wiped when the settings go.
struct LocalModelSettings {
  std::string model;
  SecretText api_token;
  std::uint16_t port = 0;
};

// Time limits of the client; tests shorten them.
struct HttpLimits {
  std::chrono::milliseconds connect{3000};
  std::chrono::milliseconds total{180'000};
  std::chrono::milliseconds listing_total{10'000};
};

// The text of a status outside 200..299, empty for a success.
std::string status_message(int status);
// Whether a token or model id holds a control character (U+0000..U+001F, U+007F..U+009F).
bool has_control_character(std::string_view text);
// The compact JSON body of a chat request.
std::string chat_request_body(const LocalModelSettings& settings, const PromptPreview& preview);
// One JSON value with white space around it; none for an empty text, trailing text, nesting of
// JSON_DEPTH_LIMIT levels or more, or a syntax error.
std::optional<nlohmann::json> parse_body_json(std::string_view body);

// A push parser of one HTTP/1.1 response: the head (at most HEAD_LIMIT bytes), then a body with an
// announced length, chunked, or up to the end of the stream, at most BODY_LIMIT bytes.
class ResponseParser {
 public:
  enum class Step { More, HeadDone, BodyDone, Bad, TooLarge };

  // Head phase: takes bytes until the head is complete (the rest is kept for the body).
  Step feed_head(std::string_view data);
  int status() const { return status_; }
  std::optional<std::size_t> content_length() const { return length_; }
  bool chunked() const { return chunked_; }

  // Body phase: the first call hands over what came with the head.
  Step start_body();
  Step feed_body(std::string_view data);
  // The peer closed the stream.
  Step end_of_stream();
  const std::string& body() const { return body_; }
  std::string take_body() { return std::move(body_); }

 private:
  Step parse_head(std::string_view head);
  Step take_chunked(std::string_view& data);

  enum class Chunk { Size, Data, DataEnd, Trailer, Done };
  std::string head_;
  std::string pending_;
  std::string body_;
  std::string line_;
  int status_ = 0;
  std::optional<std::size_t> length_;
  bool chunked_ = false;
  bool to_close_ = false;
  Chunk chunk_ = Chunk::Size;
  std::size_t chunk_left_ = 0;
  bool done_ = false;
  bool bad_coding_ = false;
};

// One request: GET /v1/models without a preview, POST /v1/chat/completions with one.
core::Result<nlohmann::json, std::string> send_local_request(const LocalModelSettings& settings,
                                                              const PromptPreview* preview,
                                                              const std::atomic<bool>* cancel = nullptr,
                                                              const HttpLimits& limits = {});

std::vector<std::string> collect_model_ids(const nlohmann::json& entries);
core::Result<std::vector<std::string>, std::string> list_models(LocalModelSettings settings,
                                                                const std::atomic<bool>* cancel = nullptr,
                                                                const HttpLimits& limits = {});
core::Result<CheckedAnswer, std::string> ask_model(LocalModelSettings settings, const PromptPreview& preview,
                                                   const std::atomic<bool>* cancel = nullptr,
                                                   const HttpLimits& limits = {});

}  // namespace quorvel::local_ai
