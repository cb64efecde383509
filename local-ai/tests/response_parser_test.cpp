/*
 * Checks the steps that turn raw HTTP bytes into a body and JSON, and settings into a request.
 * ResponseParser is driven in a fixed order: feed_head until the head is done, start_body once,
 * then feed_body until a final step, with end_of_stream for a peer that has closed. Feeds may cut
 * the bytes anywhere, so the framing cases run in several slice sizes. The status, JSON, chat body
 * and control character checks use no parser.
 */
#include "local-ai/http.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::local_ai {
namespace {

using Step = ResponseParser::Step;

// Feeds a whole response in pieces of `slice` bytes; the step at the end and the body.
std::pair<Step, std::string> parse_whole(std::string_view bytes, std::size_t slice, bool eof = true) {
  ResponseParser p;
  Step step = Step::More;
  std::size_t at = 0;
  while (at < bytes.size() && step == Step::More) {
    step = p.feed_head(bytes.substr(at, slice));
    at += std::min(slice, bytes.size() - at);
  }
  // Covers a refused head and one still unfinished when the bytes run out; neither has a body to
  // return.
  if (step != Step::HeadDone) return {step, {}};
  // The head's feed may have carried body bytes: they are kept for start_body.
  step = p.start_body();
  // Skipped when start_body has already finished, as with a zero length or when one slice carried
  // the whole response.
  while (at < bytes.size() && step == Step::More) {
    step = p.feed_body(bytes.substr(at, slice));
    at += std::min(slice, bytes.size() - at);
  }
  // A body without a length is complete only when the stream ends. For a body with a length or in
  // chunks, an end at this point means it was cut off, and the step becomes Bad.
  if (step == Step::More && eof) step = p.end_of_stream();
  return {step, p.body()};
}

TEST(ResponseParser, BodiesInEveryFraming) {
  struct Case {
    const char* name;
    std::string bytes;
    Step step;
    std::string body;
  };
  const std::string big(BODY_LIMIT, 'x');
  // In the chunked case the extension after the semicolon and the trailer line are dropped, and
  // abc and de join to abcde. An announced length over 65,536 is refused from the head alone, even
  // one too long for a 64-bit integer; without a length the bytes are counted. The chunk size
  // 10001 is hexadecimal for 65,537, one byte over.
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", Step::BodyDone, "hello"},
      {"length, extra bytes ignored", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nhello", Step::BodyDone, "he"},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", Step::BodyDone, ""},
      {"to the end", "HTTP/1.0 200 OK\r\n\r\nall of it", Step::BodyDone, "all of it"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\nT: 1\r\n\r\n",
       Step::BodyDone, "abcde"},
      {"chunked beats length", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: Chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
       Step::BodyDone, "ab"},
      {"exactly 64 KiB", "HTTP/1.1 200 OK\r\nContent-Length: 65536\r\n\r\n" + big, Step::BodyDone, big},
      {"announced too large", "HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n", Step::TooLarge, ""},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", Step::TooLarge, ""},
      {"counted too large", "HTTP/1.1 200 OK\r\n\r\n" + big + "y", Step::TooLarge, ""},
      {"chunk too large", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\n", Step::TooLarge, ""},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhalf", Step::Bad, ""},
      {"chunked cut off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", Step::Bad, ""},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", Step::Bad, ""},
      {"no CRLF after chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\naXX", Step::Bad, ""},
      {"gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxx", Step::Bad, ""},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", Step::Bad, ""},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", Step::Bad, ""},
      {"short status", "HTTP/1.1 20 OK\r\n\r\n", Step::Bad, ""},
      {"header without colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", Step::Bad, ""},
  };
  for (const auto& k : cases) {
    // Single bytes split each CRLF across two feeds, 7 cuts at uneven places, and 100,000 exceeds
    // the longest case, so head and body arrive together.
    for (const std::size_t slice : {std::size_t{1}, std::size_t{7}, std::size_t{100'000}}) {
      const auto [step, body] = parse_whole(k.bytes, slice);
      EXPECT_EQ(step, k.step) << k.name << " in slices of " << slice;
      // The body is compared only when it is complete; a refusal may leave part of one behind.
      if (step == Step::BodyDone) EXPECT_EQ(body, k.body) << k.name;
    }
  }
}

TEST(ResponseParser, HeadIsLimitedTo16KiB) {
  // The header value alone fills the limit, so the status line and the name take the head over it.
  std::string head = "HTTP/1.1 200 OK\r\nX: " + std::string(HEAD_LIMIT, 'a') + "\r\n\r\n";
  EXPECT_EQ(parse_whole(head, 4096).first, Step::Bad);
  // Everything around the value takes 24 bytes, so 40 fewer letters leave the head 16 bytes under
  // the limit.
  std::string fits = "HTTP/1.1 204 OK\r\nX: " + std::string(HEAD_LIMIT - 40, 'a') + "\r\n\r\n";
  ResponseParser p;
  EXPECT_EQ(p.feed_head(fits), Step::HeadDone);
  EXPECT_EQ(p.status(), 204);
}

TEST(ResponseParser, StatusMessages) {
  struct Case {
    int status;
    std::string text;
  };
  const std::string other = ". Check the model is available locally. Server error bodies are not displayed or logged.";
  // An empty text means success. The values sit at the edges of the ranges: 299 still passes, 300
  // to 399 are redirects, and a code without a message of its own, 199 included, is named by its
  // number.
  const Case cases[] = {
      {200, ""}, {299, ""}, {300, std::string(REDIRECT_ERROR)}, {302, std::string(REDIRECT_ERROR)},
      {399, std::string(REDIRECT_ERROR)}, {400, std::string(REJECTED_ERROR)}, {413, std::string(REJECTED_ERROR)},
      {422, std::string(REJECTED_ERROR)}, {401, std::string(AUTH_ERROR)}, {403, std::string(AUTH_ERROR)},
      {404, "Dozev server returned HTTP 404" + other}, {418, "Dozev server returned HTTP 418" + other},
      {500, "Dozev server returned HTTP 500" + other}, {199, "Dozev server returned HTTP 199" + other},
  };
  for (const auto& k : cases) EXPECT_EQ(status_message(k.status), k.text) << k.status;
}

TEST(ResponseParser, BodyJson) {
  EXPECT_TRUE(parse_body_json(" \n{\"a\": [1, 2]}\r\n "));
  EXPECT_FALSE(parse_body_json(""));
  // White space may follow the value, but nothing else may.
  EXPECT_FALSE(parse_body_json("{} x"));
  EXPECT_FALSE(parse_body_json("{\"a\":"));
  // The byte FF never occurs in UTF-8, so the text is refused although its quotes are in order.
  EXPECT_FALSE(parse_body_json("\"\xFF\""));
  const auto nested = [](int depth) { return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'); };
  // 127 levels are accepted and 128 are not.
  EXPECT_TRUE(parse_body_json(nested(127)));
  EXPECT_FALSE(parse_body_json(nested(128)));
  // Brackets inside strings do not nest.
  EXPECT_TRUE(parse_body_json("[\"" + std::string(300, '[') + "\\\"\"]"));
}

TEST(ResponseParser, ChatBodyIsCompactWithSortedKeys) {
  LocalModelSettings s;
  // The spaces and quotes show that the name is escaped and sent untrimmed.
  s.model = " my \"model\" ";
  PromptPreview p;
  p.preview = "{\n  \"q\": 1\n}";
  const std::string body = chat_request_body(s, p);
  const auto parsed = nlohmann::json::parse(body);
  // The library sorts object keys, so a second dump gives the same text only if the body was
  // sorted and compact already.
  EXPECT_EQ(parsed.dump(), body);  // compact, keys in byte order
  EXPECT_EQ(parsed["messages"][0]["content"], std::string(SYSTEM_INSTRUCTION));
  EXPECT_EQ(parsed["messages"][1]["content"], p.preview);
  EXPECT_EQ(parsed["model"], s.model);
  // These 45 bytes run up to the first two letters of the system instruction.
  EXPECT_EQ(body.substr(0, 45), R"({"max_tokens":1024,"messages":[{"content":"An)");
  EXPECT_NE(body.find(R"(,"stream":false,"temperature":0.2})"), std::string::npos);
}

TEST(ResponseParser, ControlCharacters) {
  EXPECT_FALSE(has_control_character("plain token ~"));
  EXPECT_TRUE(has_control_character("a\tb"));
  EXPECT_TRUE(has_control_character("a\x7F"));
  EXPECT_TRUE(has_control_character("a\xC2\x85"));  // U+0085
  // U+00A0 shares its first byte with U+0085 but lies just past the control range, so the first
  // byte alone cannot decide.
  EXPECT_FALSE(has_control_character("\xC2\xA0"));  // U+00A0
}

}  // namespace
}  // namespace quorvel::local_ai
