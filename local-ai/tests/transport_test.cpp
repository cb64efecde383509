// The transport against the scripted local server: both requests, every status row, the body limits
// and the settings checks. (These tests also run under strace, which fails them on any connect off
// the loopback address.)
#include "local-ai/http.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "local-ai/tests/support/local_server.hpp"

namespace quorvel::local_ai {
namespace {

using nlohmann::json;
using test_support::ScriptedServer;

// The defaults pass the settings checks, so a test that varies only the port gets its request
// sent; the empty token leaves out the Authorization header.
LocalModelSettings transport_settings(std::uint16_t port, std::string model = "model-a", std::string_view token = "") {
  LocalModelSettings s;
  s.port = port;
  s.model = std::move(model);
  s.api_token.assign(token);
  return s;
}

// The excerpt is labelled S1 to match the [S1] citation in the scripted replies, which is what
// lets the chat test expect an answer without a warning.
PromptPreview transport_preview() {
  PromptPreview p;
  p.question = "q";
  p.excerpts.push_back({"S1", "Sheet1!A1", "text"});
  p.preview = "{\n  \"question\": \"q\"\n}";
  return p;
}

// Fills just the path to the answer text: reply_body("ok [S1]") gives
// {"choices":[{"message":{"content":"ok [S1]"}}]}.
std::string reply_body(std::string content) {
  return json{{"choices", json::array({json{{"message", {{"content", std::move(content)}}}}})}}.dump();
}

// The header lines of a recorded request, after its request line.
std::vector<std::string> transport_headers(const json& record) {
  std::vector<std::string> out;
  const std::string head = record["head"];
  // Starts at the break that ends the request line, so that line is skipped. Each pass takes the
  // text between two breaks, and the last one takes the rest. A head that ended in a break would
  // add an empty last entry, so the exact comparisons below expect it to be recorded without one.
  std::size_t at = head.find("\r\n");
  while (at != std::string::npos) {
    const std::size_t next = head.find("\r\n", at + 2);
    out.push_back(head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2));
    at = next;
  }
  return out;
}

TEST(TransportTest, ModelListRequestAndIds) {
  // Two usable ids, one of them repeated, among entries that must be skipped without failing the
  // list: a numeric id, no id, an empty one, one with a control character and one of 257 bytes, a
  // byte longer than the longest model name SettingsChecks accepts.
  json data = json::array({json{{"id", "b"}}, json{{"id", "B"}}, json{{"id", "b"}}, json{{"id", 7}}, json::object(),
                           json{{"id", ""}}, json{{"id", "tab\there"}}, json{{"id", std::string(257, 'x')}}});
  ScriptedServer server(json::object({{"body", json{{"data", data}, {"object", "list"}}.dump()}}));
  ASSERT_NE(server.port(), 0);
  // The listing does not look at the model.
  auto ids = list_models(transport_settings(server.port(), ""));
  ASSERT_TRUE(ids.ok()) << ids.error();
  // The ids come back sorted by byte value and without duplicates: "B" (0x42) sorts before "b"
  // (0x62), and case keeps them apart.
  EXPECT_EQ(*ids, (std::vector<std::string>{"B", "b"}));
  const auto records = server.records();
  ASSERT_EQ(records.size(), 1u);
  const std::string head = records[0]["head"];
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /v1/models HTTP/1.1");
  // The whole list is compared, so an added header fails the test too. With an empty token there
  // must be no Authorization line.
  EXPECT_EQ(transport_headers(records[0]),
            (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(server.port()), "Accept: */*"}));
  EXPECT_EQ(records[0]["body"], "");
}

TEST(TransportTest, ChatRequestCarriesThePreviewAndTheToken) {
  ScriptedServer server(json::object({{"body", reply_body("It is so [S1].")}}));
  const PromptPreview preview = transport_preview();
  // The outer and inner spaces must survive in both values. The header therefore shows two spaces
  // after "Bearer": the separator and the token's own first one.
  const auto settings = transport_settings(server.port(), " spaced model ", " tok en ");
  auto answer = ask_model(settings, preview);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->answer, "It is so [S1].");
  EXPECT_FALSE(answer->warning);
  const auto records = server.records();
  ASSERT_EQ(records.size(), 1u);
  const std::string head = records[0]["head"];
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "POST /v1/chat/completions HTTP/1.1");
  // Built from the same settings and preview as the request, so the comparison proves that the
  // transport sends these bytes unchanged and announces their exact count.
  const std::string body = chat_request_body(settings, preview);
  EXPECT_EQ(records[0]["body"], body);
  EXPECT_EQ(transport_headers(records[0]),
            (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(server.port()), "Accept: */*",
                                      "Content-Type: application/json", "Content-Length: " + std::to_string(body.size()),
                                      "Authorization: Bearer  tok en "}));
  EXPECT_EQ(json::parse(body)["model"], " spaced model ");
}

TEST(TransportTest, StatusRows) {
  struct Case {
    int status;
    std::string message;
  };
  // The common tail for statuses that have no message of their own; only the number in front of it
  // differs.
  const std::string other = ". Check the model is available locally. Server error bodies are not displayed or logged.";
  const Case cases[] = {
      {400, std::string(REJECTED_ERROR)},  {413, std::string(REJECTED_ERROR)}, {422, std::string(REJECTED_ERROR)},
      {401, std::string(AUTH_ERROR)},      {403, std::string(AUTH_ERROR)},
      {404, "Dozev server returned HTTP 404" + other}, {418, "Dozev server returned HTTP 418" + other},
      {500, "Dozev server returned HTTP 500" + other}, {301, std::string(REDIRECT_ERROR)},
  };
  // One server answers both requests of a case, since a listing and a chat must turn the same
  // status into the same message.
  for (const auto& k : cases) {
    // The error body is never shown: its text must not reach the message.
    ScriptedServer server(json::object({{"status", k.status}, {"body", "secret server detail"}}));
    auto r = list_models(transport_settings(server.port()));
    ASSERT_FALSE(r.ok()) << k.status;
    EXPECT_EQ(r.error(), k.message) << k.status;
    auto c = ask_model(transport_settings(server.port()), transport_preview());
    ASSERT_FALSE(c.ok()) << k.status;
    EXPECT_EQ(c.error(), k.message) << k.status;
  }
}

TEST(TransportTest, RedirectIsNeverFollowed) {
  ScriptedServer server(json::object({{"redirect", true}}));
  auto r = list_models(transport_settings(server.port()));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), REDIRECT_ERROR);
  ::usleep(200'000);  // a follow-up connect, if any were made, would be recorded by now
  const auto records = server.records();
  // The count rules out a second recorded request, and the key check covers a contact that the
  // server would note on the first record instead.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].contains("redirect_contacted"));
}

TEST(TransportTest, BodyLimits) {
  // A JSON string of 65,534 characters with its quotes: exactly 64 KiB.
  const json exact = {{"text", "\"" + std::string(BODY_LIMIT - 2, 'a') + "\""}, {"count", 1}};
  // 65,535 letters and two quotes make 65,537 bytes, the smallest body over the limit.
  const json over = {{"text", "\"" + std::string(BODY_LIMIT - 1, 'a') + "\""}, {"count", 1}};
  struct Case {
    const char* name;
    json script;
    std::string_view error;  // empty: the body parses
  };
  // The same bodies arrive with a length, up to the close and in chunks, because each way of
  // reading has to apply the limit. In chunks of 4,000 the exact body takes 16 full ones and one
  // of 1,536, so counting the chunk framing as body would wrongly refuse it. The announced 65,537
  // with an empty body must be refused from the header alone. In the early close the text itself
  // is valid JSON, yet the cut connection must be reported as a read error, not a JSON error.
  const Case cases[] = {
      {"exact, announced", {{"body_fill", exact}}, ""},
      {"exact, to the close", {{"body_fill", exact}, {"length", "none"}}, ""},
      {"exact, chunked", {{"body_fill", exact}, {"chunked", true}, {"chunk_size", 4000}}, ""},
      {"over, announced", {{"body_fill", over}}, TOO_LARGE_ERROR},
      {"over, announced without a body", {{"body", ""}, {"length", 65537}}, TOO_LARGE_ERROR},
      {"over, counted", {{"body_fill", over}, {"length", "none"}}, TOO_LARGE_ERROR},
      {"over, chunked", {{"body_fill", over}, {"chunked", true}, {"chunk_size", 4000}}, TOO_LARGE_ERROR},
      {"empty", {{"body", ""}}, JSON_ERROR},
      {"trailing text", {{"body", "{} {}"}}, JSON_ERROR},
      {"nested 128", {{"body", std::string(128, '[') + std::string(128, ']')}}, JSON_ERROR},
      {"closed early", {{"body", "{\"data\": []}"}, {"close_early", true}}, READ_ERROR},
  };
  for (const auto& k : cases) {
    ScriptedServer server(k.script);
    // A null preview makes this the listing request. Calling below list_models leaves out its
    // check of the reply's shape, so a bare JSON string counts as success here.
    auto r = send_local_request(transport_settings(server.port()), nullptr);
    if (k.error.empty()) {
      ASSERT_TRUE(r.ok()) << k.name << ": " << r.error();
      EXPECT_TRUE(r->is_string()) << k.name;
    } else {
      ASSERT_FALSE(r.ok()) << k.name;
      EXPECT_EQ(r.error(), k.error) << k.name;
    }
  }
}

TEST(TransportTest, StalledServersRunOutOfTime) {
  // Shortens the total time of a listing to 300 ms so the stalls end quickly; both requests that
  // use it pass a null preview and so are listings.
  HttpLimits limits;
  limits.listing_total = std::chrono::milliseconds(300);
  {
    // No response head ever arrives, so the timeout reads as a server that cannot be reached.
    ScriptedServer server(json::object({{"stall", "head"}}));
    auto r = send_local_request(transport_settings(server.port()), nullptr, nullptr, limits);
    EXPECT_EQ(r.error(), UNREACHABLE_ERROR);
  }
  {
    // Here the head has arrived and the stall comes in the body, so the same timeout becomes a
    // read error.
    ScriptedServer server(json::object({{"stall", "body"}, {"body", "{\"data\": [1, 2, 3]}"}}));
    auto r = send_local_request(transport_settings(server.port()), nullptr, nullptr, limits);
    EXPECT_EQ(r.error(), READ_ERROR);
  }
  // The cancel flag ends a stalled request as well.
  ScriptedServer server(json::object({{"stall", "head"}}));
  // Set before the call, and no shortened limits are passed, so it is the flag and not the 300 ms
  // that ends this request.
  std::atomic<bool> cancel{true};
  auto r = send_local_request(transport_settings(server.port()), nullptr, &cancel);
  EXPECT_EQ(r.error(), REQUEST_CANCELLED);
}

TEST(TransportTest, NoServerIsUnreachable) {
  // A port that was just free: nothing listens there.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero from the initialisation, which makes bind pick a free one. getsockname
  // then reads it back in network byte order, hence the ntohs below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(probe);
  auto r = list_models(transport_settings(ntohs(address.sin_port)));
  EXPECT_EQ(r.error(), UNREACHABLE_ERROR);
}

TEST(TransportTest, SettingsChecks) {
  ScriptedServer server(json::object({{"body", reply_body("ok [S1]")}}));
  const std::string ok_token(TOKEN_LIMIT, 't');
  std::string wide_token;
  // Shows that the limit counts bytes: counted as characters, 2,049 would be well within 4,096.
  for (int i = 0; i < 2049; ++i) wide_token += "\xC3\xA9";  // 2,049 characters, 4,098 bytes
  struct Case {
    const char* name;
    LocalModelSettings settings;
    // Chooses between the chat and the listing request; the model is checked for a chat only.
    bool chat;
    std::string_view error;  // empty: sent
  };
  const auto s = [&](std::string model, std::string_view token, std::uint16_t port) {
    return transport_settings(port, std::move(model), token);
  };
  const std::uint16_t port = server.port();
  // Each refused row breaks a single rule, so the expected error can come from that rule alone.
  // Lengths are tried on both sides of their limits. U+0085 is a control character that takes two
  // bytes in UTF-8, so a check of ASCII controls alone would miss it. A model of nothing but
  // spaces is refused, although spaces around a name are kept.
  Case cases[] = {
      {"port 0", s("m", "", 0), false, PORT_ERROR},
      {"token of 4,096 bytes", s("m", ok_token, port), false, ""},
      {"token of 4,097 bytes", s("m", ok_token + "t", port), false, TOKEN_ERROR},
      {"token over 4,096 bytes in fewer characters", s("m", wide_token, port), false, TOKEN_ERROR},
      {"token with a tab", s("m", "a\tb", port), false, TOKEN_ERROR},
      {"token with U+0085", s("m", "a\xC2\x85", port), false, TOKEN_ERROR},
      {"model of spaces", s("   ", "", port), true, MODEL_ERROR},
      {"model of 257 bytes", s(std::string(257, 'm'), "", port), true, MODEL_ERROR},
      {"model with a line break", s("a\nb", "", port), true, MODEL_ERROR},
      {"model of 256 bytes", s(std::string(256, 'm'), "", port), true, ""},
      {"listing without a model", s("", "", port), false, ""},
  };
  const PromptPreview preview = transport_preview();
  std::size_t sent = 0;
  for (auto& k : cases) {
    // The reply is only parsed at this level, so the one chat-shaped body serves the listing rows
    // as well.
    auto r = send_local_request(k.settings, k.chat ? &preview : nullptr);
    if (k.error.empty()) {
      EXPECT_TRUE(r.ok()) << k.name;
      // Counts the rows that should reach the server: the 4,096-byte token, the 256-byte model and
      // the listing without a model, so 3 in all.
      ++sent;
    } else {
      ASSERT_FALSE(r.ok()) << k.name;
      EXPECT_EQ(r.error(), k.error) << k.name;
    }
  }
  // Refused settings never reach the server.
  EXPECT_EQ(server.records().size(), sent);
}

TEST(TransportTest, ModelListShapes) {
  // The usable id sits at index 256, behind 256 entries without one. The scan gives up after the
  // first 256 entries, whether or not they were usable, so this id must not be found.
  json late = json::array();
  for (int i = 0; i < 256; ++i) late.push_back(json{{"name", "no id"}});
  late.push_back(json{{"id", "too-late"}});
  struct Case {
    const char* name;
    std::string body;
    std::string_view error;
  };
  // Two failures are kept apart: a reply with no array under "data" holds no list, while an array
  // that yields no usable id is a list without models.
  const Case cases[] = {
      {"data is an object", json{{"data", json::object()}}.dump(), NO_LIST_ERROR},
      {"no data", json{{"models", json::array()}}.dump(), NO_LIST_ERROR},
      {"reply is an array", "[]", NO_LIST_ERROR},
      {"no usable id in the first 256", json{{"data", late}}.dump(), NO_MODELS_ERROR},
      {"empty data", json{{"data", json::array()}}.dump(), NO_MODELS_ERROR},
  };
  for (const auto& k : cases) {
    ScriptedServer server(json::object({{"body", k.body}}));
    auto r = list_models(transport_settings(server.port()));
    ASSERT_FALSE(r.ok()) << k.name;
    EXPECT_EQ(r.error(), k.error) << k.name;
  }
}

}  // namespace
}  // namespace quorvel::local_ai
