#include "core/base64.hpp"

#include <cstdint>

namespace quorvel::core {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool skipped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '='; }

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto byte = [&bytes](std::size_t i) { return std::uint32_t(std::uint8_t(bytes[i])); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out.push_back(ALPHABET[(n >> 18) & 63]);
    out.push_back(ALPHABET[(n >> 12) & 63]);
    out.push_back(ALPHABET[(n >> 6) & 63]);
    out.push_back(ALPHABET[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = byte(i) << 16;
    if (rest == 2) n |= byte(i + 1) << 8;
    out.push_back(ALPHABET[(n >> 18) & 63]);
    out.push_back(ALPHABET[(n >> 12) & 63]);
    out.push_back(rest == 2 ? ALPHABET[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (skipped(c)) continue;
    const int v = sextet(c);
    if (v < 0) return std::nullopt;
    bits = (bits << 6 | std::uint32_t(v)) & 0xFFFFFF;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

}  // namespace quorvel::core
