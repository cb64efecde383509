/*
 * Sends one HTTP/1.1 request to a server on the loopback address and turns the reply into JSON, a
 * list of model ids or a checked answer. list_models and ask_model both go through
 * send_local_request, which checks the settings, builds the request and hands it to http_exchange.
 * That function owns the socket and drives a ResponseParser: feed_head until HeadDone, start_body
 * once, then feed_body, with end_of_stream if the peer closes. Failures come back as an
 * HttpFailure, which send_local_request turns into a message.
 */
#include "local-ai/http.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace quorvel::local_ai {

// An empty result means success, and send_local_request relies on that to decide whether to go on
// to the body. Codes without a group of their own, such as 404 or 500, are named by number.
std::string status_message(int status) {
  if (status >= 200 && status <= 299) return {};
  if (status >= 300 && status <= 399) return std::string(REDIRECT_ERROR);
  if (status == 400 || status == 413 || status == 422) return std::string(REJECTED_ERROR);
  if (status == 401 || status == 403) return std::string(AUTH_ERROR);
  return "Dozev server returned HTTP " + std::to_string(status) +
         ". Check the model is available locally. Server error bodies are not displayed or logged.";
}

// Works on decoded characters because the range 0x7F to 0x9F cannot be tested on bytes: "À" is C3
// 80, and its second byte would look like a control character.
bool has_control_character(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = core::decode_utf8(text, pos);
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

// The fixed parts are literal JSON, and the three variable strings go through append_json_string,
// so quotes or line breaks in them cannot end a string early. With "stream" false the reply is
// asked for as one document, which is what parse_body_json expects.
std::string chat_request_body(const LocalModelSettings& settings, const PromptPreview& preview) {
  std::string out = R"({"max_tokens":1024,"messages":[{"content":)";
  append_json_string(out, SYSTEM_INSTRUCTION);
  out += R"(,"role":"system"},{"content":)";
  append_json_string(out, preview.preview);
  out += R"(,"role":"user"}],"model":)";
  append_json_string(out, settings.model);
  out += R"(,"stream":false,"temperature":0.2})";
  return out;
}

std::optional<nlohmann::json> parse_body_json(std::string_view body) {
  // Depth first, outside strings: the parser itself would recurse as deep as the text goes.
  std::size_t depth = 0;
  // Brackets inside strings must not count, so quotes and backslashes are followed: in "a\"[" the
  // escaped quote keeps the string open and the bracket is ignored.
  bool in_string = false;
  bool escaped = false;
  for (const char c : body) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Reaching the limit is already refused: with a limit of 3, "[[" would pass and "[[[" would
      // not. Kinds of bracket are not matched up here, which is left to the parser below.
      if (++depth >= JSON_DEPTH_LIMIT) return std::nullopt;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  // The last argument turns exceptions off, so malformed text yields a discarded value, reported
  // as nullopt.
  nlohmann::json value = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// ---- the response parser ----

namespace {

bool http_header_is(std::string_view name, std::string_view wanted) { return core::equals_ascii_nocase(name, wanted); }

std::string_view http_trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Collects bytes until the blank line that ends the head. More asks for another feed, Bad means a
// malformed or oversized head, and HeadDone leaves any body bytes in pending_ for start_body.
ResponseParser::Step ResponseParser::feed_head(std::string_view data) {
  const std::size_t before = head_.size();
  head_.append(data.substr(0, HEAD_LIMIT + 4 - std::min(head_.size(), HEAD_LIMIT + 4)));
  // Search from a little before the new bytes, so a terminator split across feeds is found.
  const std::size_t from = before >= 3 ? before - 3 : 0;
  const std::size_t end = head_.find("\r\n\r\n", from);
  if (end == std::string::npos || end + 4 > HEAD_LIMIT) {
    if (head_.size() >= HEAD_LIMIT) return Step::Bad;
    return Step::More;
  }
  // What followed the head in this feed belongs to the body.
  const std::size_t head_bytes = end + 4;
  // The terminator was not complete before this feed, so head_bytes is greater than before. With
  // 10 bytes held and a head of 30, the first 20 bytes of data belong to the head and the rest to
  // the body.
  const std::size_t used_of_data = head_bytes - before;
  pending_.assign(data.substr(used_of_data));
  head_.resize(head_bytes);
  // The view stops before the blank line, so parse_head sees no empty last line, which it would
  // refuse for lacking a colon.
  return parse_head(std::string_view(head_).substr(0, end));
}

// Reads the status line, then each header line, and records only what frames the body: length_,
// chunked_ and bad_coding_. Other headers are checked for form and ignored.
ResponseParser::Step ResponseParser::parse_head(std::string_view head) {
  std::size_t line_end = head.find("\r\n");
  const std::string_view status_line = head.substr(0, line_end);
  // "HTTP/1.x NNN[ reason]"
  if (status_line.size() < 12 || status_line.substr(0, 7) != "HTTP/1." || status_line[8] != ' ') return Step::Bad;
  if (status_line[7] != '0' && status_line[7] != '1') return Step::Bad;
  int status = 0;
  for (int i = 9; i < 12; ++i) {
    const char c = status_line[std::size_t(i)];
    if (c < '0' || c > '9') return Step::Bad;
    status = status * 10 + (c - '0');
  }
  // The character after the three digits must be a space or the end of the line, so "HTTP/1.1
  // 2000" is refused rather than read as 200.
  if (status < 100 || (status_line.size() > 12 && status_line[12] != ' ')) return Step::Bad;
  status_ = status;
  bool other_coding = false;
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view line = head.substr(start, line_end == std::string_view::npos ? std::string_view::npos : line_end - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Step::Bad;
    const std::string_view name = line.substr(0, colon);
    // This refuses "Name : value" and also a folded continuation line, whose leading space would
    // otherwise become part of a name.
    if (name.find_first_of(" \t") != std::string_view::npos) return Step::Bad;
    const std::string_view value = http_trim(line.substr(colon + 1));
    if (http_header_is(name, "Content-Length")) {
      // Without this test an empty value would pass the digit loop and count as a length of 0.
      if (value.empty()) return Step::Bad;
      std::size_t length = 0;
      for (const char c : value) {
        if (c < '0' || c > '9') return Step::Bad;
        // Anything past the body limit is refused alike; keep the number from overflowing.
        length = std::min<std::size_t>(length * 10 + std::size_t(c - '0'), BODY_LIMIT * 16);
      }
      // A repeated header is accepted when the numbers agree, so "5" and "05" go together while
      // "5" and "6" are refused.
      if (length_ && *length_ != length) return Step::Bad;
      length_ = length;
    } else if (http_header_is(name, "Transfer-Encoding")) {
      // The last coding must be chunked; no other coding was asked for.
      const std::size_t comma = value.rfind(',');
      // Only a value that is exactly "chunked" is accepted. "gzip, chunked" also ends in chunked,
      // but its comma shows a second coding that this parser does not undo.
      const std::string_view last = http_trim(comma == std::string_view::npos ? value : value.substr(comma + 1));
      if (http_header_is(last, "chunked") && comma == std::string_view::npos) chunked_ = true;
      else other_coding = true;
    }
  }
  if (other_coding) chunked_ = false;
  if (other_coding) length_.reset();
  // The head still counts as done, so the caller can read the status. The coding is refused only
  // in start_body, which http_exchange does not call for a status outside 200 to 299.
  bad_coding_ = other_coding;
  return Step::HeadDone;
}

// Settles how the end of the body is found: by chunks first, then by Content-Length, and otherwise
// by the close of the connection. Must be called once after HeadDone and before feed_body.
ResponseParser::Step ResponseParser::start_body() {
  if (bad_coding_) return Step::Bad;
  if (chunked_) {
    length_.reset();
  } else if (length_) {
    if (*length_ > BODY_LIMIT) return Step::TooLarge;
  } else {
    to_close_ = true;
  }
  // Bytes that arrived with the head go in first. The call is made even when there are none, so a
  // Content-Length of 0 finishes at once instead of waiting for data.
  std::string first;
  first.swap(pending_);
  return feed_body(first);
}

// A state machine that can stop at any byte and resume with the next feed; line_ holds an
// unfinished line and chunk_left_ the bytes still due. For "5\r\nhello\r\n0\r\n\r\n" it goes Size,
// Data, DataEnd, Size, Trailer, Done, with "hello" in body_.
ResponseParser::Step ResponseParser::take_chunked(std::string_view& data) {
  while (!data.empty()) {
    switch (chunk_) {
      case Chunk::Size:
      case Chunk::Trailer: {
        const std::size_t nl = data.find('\n');
        const std::string_view part = data.substr(0, nl);
        // The bound covers the part kept from earlier feeds too, so a line that never ends cannot
        // grow line_ without limit.
        if (line_.size() + part.size() > 1024) return Step::Bad;
        line_ += part;
        if (nl == std::string_view::npos) {
          data = {};
          return Step::More;
        }
        data.remove_prefix(nl + 1);
        if (line_.empty() || line_.back() != '\r') return Step::Bad;
        line_.pop_back();
        // Trailer lines are read and dropped; the first empty one ends the body.
        if (chunk_ == Chunk::Trailer) {
          if (line_.empty()) {
            chunk_ = Chunk::Done;
            return Step::BodyDone;
          }
          line_.clear();
          continue;
        }
        std::size_t size = 0;
        std::size_t digits = 0;
        // Hex digits are read up to an extension or blank: "1a;x=1" gives 1 * 16 + 10 = 26.
        for (const char c : line_) {
          int digit = -1;
          if (c >= '0' && c <= '9') digit = c - '0';
          else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
          else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
          if (digit < 0) {
            if (c != ';' && c != ' ' && c != '\t') return Step::Bad;
            break;
          }
          // The cap keeps a long run of digits from overflowing and wrapping to a small size; a
          // capped size is still above the limit tested below.
          size = std::min<std::size_t>(size * 16 + std::size_t(digit), BODY_LIMIT * 16);
          ++digits;
        }
        line_.clear();
        if (digits == 0) return Step::Bad;
        if (size == 0) {
          chunk_ = Chunk::Trailer;
          continue;
        }
        // Tested on the announced size, before any byte of the chunk is stored, so body_ stays
        // within BODY_LIMIT.
        if (body_.size() + size > BODY_LIMIT) return Step::TooLarge;
        chunk_left_ = size;
        chunk_ = Chunk::Data;
        break;
      }
      case Chunk::Data: {
        const std::size_t n = std::min(chunk_left_, data.size());
        body_.append(data.substr(0, n));
        data.remove_prefix(n);
        chunk_left_ -= n;
        if (chunk_left_ == 0) chunk_ = Chunk::DataEnd;
        break;
      }
      case Chunk::DataEnd: {
        const std::size_t nl = data.find('\n');
        const std::string_view part = data.substr(0, nl);
        // Only "\r\n" may stand between a chunk's data and the next size line. At most the "\r" is
        // held over when the pair is split across feeds.
        if (line_.size() + part.size() > 1) return Step::Bad;
        line_ += part;
        if (nl == std::string_view::npos) {
          data = {};
          return Step::More;
        }
        data.remove_prefix(nl + 1);
        if (line_ != "\r") return Step::Bad;
        line_.clear();
        chunk_ = Chunk::Size;
        break;
      }
      case Chunk::Done:
        return Step::BodyDone;
    }
  }
  return chunk_ == Chunk::Done ? Step::BodyDone : Step::More;
}

// Adds body bytes according to the framing chosen in start_body. Once done_ is set, further data
// is ignored.
ResponseParser::Step ResponseParser::feed_body(std::string_view data) {
  if (done_) return Step::BodyDone;
  if (chunked_) {
    const Step step = take_chunked(data);
    if (step == Step::BodyDone) done_ = true;
    return step;
  }
  if (length_) {
    // Bytes past the announced length are dropped. The subtraction cannot wrap, because body_
    // never grows beyond *length_ on this path.
    const std::size_t n = std::min(*length_ - body_.size(), data.size());
    body_.append(data.substr(0, n));
    if (body_.size() == *length_) {
      done_ = true;
      return Step::BodyDone;
    }
    return Step::More;
  }
  if (body_.size() + data.size() > BODY_LIMIT) return Step::TooLarge;
  body_.append(data);
  return Step::More;
}

// A close is a proper end only for a body that runs to the close. With a length or chunks still
// unfinished it means a truncated body, hence Bad.
ResponseParser::Step ResponseParser::end_of_stream() {
  if (done_) return Step::BodyDone;
  if (to_close_) {
    done_ = true;
    return Step::BodyDone;
  }
  return Step::Bad;
}

// ---- the connection ----

namespace {

using HttpClock = std::chrono::steady_clock;

enum class HttpWait { Ready, Timeout, Cancelled, Failed };

// Owns the descriptor and closes it on every return path of http_exchange. Copying is deleted
// because two owners would close the same number twice; -1 means nothing is owned.
struct HttpSocket {
  int fd = -1;
  HttpSocket() = default;
  HttpSocket(const HttpSocket&) = delete;
  HttpSocket& operator=(const HttpSocket&) = delete;
  ~HttpSocket() {
    if (fd >= 0) ::close(fd);
  }
};

// A null pointer means the request cannot be cancelled. Relaxed order is enough, as the flag is
// not used here to publish other data.
bool http_cancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Waits for the socket in slices of POLL_SLICE, looking at the cancel flag between them.
HttpWait http_wait(int fd, short events, HttpClock::time_point deadline, const std::atomic<bool>* cancel) {
  for (;;) {
    if (http_cancelled(cancel)) return HttpWait::Cancelled;
    const auto now = HttpClock::now();
    if (now >= deadline) return HttpWait::Timeout;
    // duration_cast rounds down, so 0.4 ms left would become a poll timeout of 0 and the loop
    // would spin. The added millisecond makes each slice at least 1 ms as long as POLL_SLICE is.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1);
    const int slice = static_cast<int>(std::min(left, POLL_SLICE).count());
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, slice);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return HttpWait::Failed;
    }
    // Ready also covers an error or hang-up on the socket; the caller learns which from its next
    // socket call.
    if (rc > 0) return HttpWait::Ready;
  }
}

// NoHead covers everything that goes wrong from connecting up to a complete, well-formed head, and
// Read what goes wrong after it. Client means that the socket itself could not be set up.
enum class HttpFailure { None, NoHead, TooLarge, Read, Cancelled, Client };

struct HttpOutcome {
  HttpFailure failure = HttpFailure::None;
  int status = 0;
  std::string body;
};

// Sends the request and reads the response; the body only when the status is a success.
HttpOutcome http_exchange(std::uint16_t port, const WipingString& request, HttpClock::time_point deadline,
                          std::chrono::milliseconds connect_limit, const std::atomic<bool>* cancel) {
  HttpOutcome out;
  HttpSocket sock;
  // Non-blocking, so connect, send and recv return at once and the waiting happens in http_wait,
  // where the deadline and cancel flag are seen.
  sock.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (sock.fd < 0) {
    out.failure = HttpFailure::Client;
    return out;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Only the loopback address is ever connected to.
  if (ntohl(address.sin_addr.s_addr) != INADDR_LOOPBACK) {
    out.failure = HttpFailure::Client;
    return out;
  }
  if (::connect(sock.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) {
      out.failure = http_cancelled(cancel) ? HttpFailure::Cancelled : HttpFailure::NoHead;
      return out;
    }
    // The connection gets its own, usually shorter limit, but never more than what is left of the
    // whole request.
    const auto connect_deadline = std::min(deadline, HttpClock::now() + connect_limit);
    const HttpWait wait = http_wait(sock.fd, POLLOUT, connect_deadline, cancel);
    if (wait == HttpWait::Cancelled) {
      out.failure = HttpFailure::Cancelled;
      return out;
    }
    // A writable socket only tells that the attempt is over. SO_ERROR tells how it ended, for
    // example with a refused connection.
    int error = 0;
    socklen_t size = sizeof error;
    if (wait != HttpWait::Ready || ::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      out.failure = HttpFailure::NoHead;
      return out;
    }
  }
  // Cancellation takes precedence over the failure the calling step would report, so the user's
  // own stop is not shown as a server fault.
  const auto fail = [&](HttpWait wait, HttpFailure otherwise) {
    out.failure = wait == HttpWait::Cancelled ? HttpFailure::Cancelled : otherwise;
    return out;
  };

  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL makes a closed connection an EPIPE error here; otherwise SIGPIPE would by
    // default end the process. A send may take only part of the data, hence the running offset.
    const ssize_t n = ::send(sock.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const HttpWait wait = http_wait(sock.fd, POLLOUT, deadline, cancel);
      if (wait != HttpWait::Ready) return fail(wait, HttpFailure::NoHead);
      continue;
    }
    return fail(HttpWait::Failed, HttpFailure::NoHead);
  }

  ResponseParser parser;
  char buffer[8192];
  bool head_done = false;
  ResponseParser::Step step = ResponseParser::Step::More;
  while (true) {
    // Tested before the next recv because start_body may already have completed the body. A server
    // that keeps the connection open would send nothing more, and the read would wait until the
    // deadline.
    if (head_done && step == ResponseParser::Step::BodyDone) break;
    const ssize_t n = ::recv(sock.fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const HttpWait wait = http_wait(sock.fd, POLLIN, deadline, cancel);
      if (wait != HttpWait::Ready) return fail(wait, head_done ? HttpFailure::Read : HttpFailure::NoHead);
      continue;
    }
    if (n < 0) return fail(HttpWait::Failed, head_done ? HttpFailure::Read : HttpFailure::NoHead);
    // While data keeps arriving http_wait is not entered, so the flag is looked at here as well.
    if (http_cancelled(cancel)) return fail(HttpWait::Cancelled, HttpFailure::Cancelled);
    if (n == 0) {
      if (!head_done) return fail(HttpWait::Failed, HttpFailure::NoHead);
      step = parser.end_of_stream();
      if (step != ResponseParser::Step::BodyDone) return fail(HttpWait::Failed, HttpFailure::Read);
      break;
    }
    const std::string_view data(buffer, std::size_t(n));
    if (!head_done) {
      step = parser.feed_head(data);
      if (step == ResponseParser::Step::More) continue;
      if (step != ResponseParser::Step::HeadDone) return fail(HttpWait::Failed, HttpFailure::NoHead);
      head_done = true;
      out.status = parser.status();
      // Any other status ends here: its body is never read.
      if (out.status < 200 || out.status > 299) return out;
      step = parser.start_body();
    } else {
      step = parser.feed_body(data);
    }
    if (step == ResponseParser::Step::TooLarge) return fail(HttpWait::Failed, HttpFailure::TooLarge);
    if (step == ResponseParser::Step::Bad) return fail(HttpWait::Failed, HttpFailure::Read);
  }
  out.body = parser.take_body();
  return out;
}

// The digits pass through an ordinary string that is not wiped, so this is for the port and body
// length, not for the token.
void http_append_number(WipingString& out, std::size_t value) {
  const std::string digits = std::to_string(value);
  out.append(digits.data(), digits.size());
}

}  // namespace

// A null preview asks for the model list with GET; otherwise the preview is posted as a chat
// request. Settings are checked before a socket is opened, and the result is either parsed JSON or
// a message for the user.
core::Result<nlohmann::json, std::string> send_local_request(const LocalModelSettings& settings,
                                                              const PromptPreview* preview,
                                                              const std::atomic<bool>* cancel,
                                                              const HttpLimits& limits) {
  if (settings.port == 0) return core::Err{std::string(PORT_ERROR)};
  const std::string_view token = settings.api_token.view();
  // The token goes into a header line as it is, so a CR or LF inside it would end that line and
  // start another.
  if (token.size() > TOKEN_LIMIT || has_control_character(token)) return core::Err{std::string(TOKEN_ERROR)};

  std::string body;
  if (preview != nullptr) {
    const std::string& model = settings.model;
    if (core::trim_white_space(model).empty() || model.size() > MODEL_LIMIT || has_control_character(model))
      return core::Err{std::string(MODEL_ERROR)};
    body = chat_request_body(settings, *preview);
  }

  // The head holds the token: it lives in a buffer that is wiped when released.
  WipingString request;
  // The fixed text and the numbers of the head stay below 256 bytes, so this one reservation holds
  // the whole request and the appends need not move the token to a larger buffer.
  request.reserve(256 + token.size() + body.size());
  request += preview != nullptr ? "POST /v1/chat/completions HTTP/1.1\r\n" : "GET /v1/models HTTP/1.1\r\n";
  request += "Host: 127.0.0.1:";
  http_append_number(request, settings.port);
  request += "\r\nAccept: */*\r\n";
  if (preview != nullptr) {
    request += "Content-Type: application/json\r\nContent-Length: ";
    http_append_number(request, body.size());
    request += "\r\n";
  }
  if (!token.empty()) {
    request += "Authorization: Bearer ";
    request.append(token.data(), token.size());
    request += "\r\n";
  }
  request += "\r\n";
  request.append(body.data(), body.size());

  const auto total = preview != nullptr ? limits.total : limits.listing_total;
  const HttpOutcome outcome = http_exchange(settings.port, request, HttpClock::now() + total, limits.connect, cancel);
  switch (outcome.failure) {
    case HttpFailure::None: break;
    case HttpFailure::Client: return core::Err{std::string(CLIENT_ERROR)};
    case HttpFailure::NoHead: return core::Err{std::string(UNREACHABLE_ERROR)};
    case HttpFailure::TooLarge: return core::Err{std::string(TOO_LARGE_ERROR)};
    case HttpFailure::Read: return core::Err{std::string(READ_ERROR)};
    case HttpFailure::Cancelled: return core::Err{std::string(REQUEST_CANCELLED)};
  }
  std::string message = status_message(outcome.status);
  if (!message.empty()) return core::Err{std::move(message)};
  auto value = parse_body_json(outcome.body);
  if (!value) return core::Err{std::string(JSON_ERROR)};
  return std::move(*value);
}

// Entries of the wrong shape are skipped, so one bad entry does not lose the list. The limit
// counts entries looked at, not ids kept.
std::vector<std::string> collect_model_ids(const nlohmann::json& entries) {
  std::vector<std::string> ids;
  if (!entries.is_array()) return ids;
  const std::size_t count = std::min(entries.size(), MODEL_ENTRY_LIMIT);
  for (std::size_t i = 0; i < count; ++i) {
    const nlohmann::json& entry = entries[i];
    if (!entry.is_object()) continue;
    const auto id = entry.find("id");
    if (id == entry.end() || !id->is_string()) continue;
    const std::string& text = id->get_ref<const std::string&>();
    // The same bounds on length and control characters that send_local_request puts on a model
    // name, so an id listed here is not refused for either later.
    if (text.empty() || text.size() > MODEL_LIMIT || has_control_character(text)) continue;
    ids.push_back(text);
  }
  return ids;
}

core::Result<std::vector<std::string>, std::string> list_models(LocalModelSettings settings,
                                                                const std::atomic<bool>* cancel,
                                                                const HttpLimits& limits) {
  auto value = send_local_request(settings, nullptr, cancel, limits);
  if (!value) return core::Err{std::move(value.error())};
  const nlohmann::json& reply = *value;
  if (!reply.is_object()) return core::Err{std::string(NO_LIST_ERROR)};
  const auto data = reply.find("data");
  if (data == reply.end() || !data->is_array()) return core::Err{std::string(NO_LIST_ERROR)};
  std::vector<std::string> ids = collect_model_ids(*data);
  // std::unique removes only neighbouring duplicates, so the sort must come first.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  // Reached both for an empty list and for one whose entries were all skipped.
  if (ids.empty()) return core::Err{std::string(NO_MODELS_ERROR)};
  return ids;
}

// Transport, status and JSON errors are passed on unchanged; a parsed reply is handed to
// parse_reply together with the preview it answers.
core::Result<CheckedAnswer, std::string> ask_model(LocalModelSettings settings, const PromptPreview& preview,
                                                   const std::atomic<bool>* cancel, const HttpLimits& limits) {
  auto value = send_local_request(settings, &preview, cancel, limits);
  if (!value) return core::Err{std::move(value.error())};
  return parse_reply(std::move(*value), preview);
}

}  // namespace quorvel::local_ai
