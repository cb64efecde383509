/*
 * Turns bytes into padded base64 and back. Encoding takes three bytes at a time through ALPHABET.
 * Both decoding functions run the one decode template and differ only in the container that their
 * flush appends to. decode looks its input up in SEXTETS, which is computed from ALPHABET at
 * compile time, so the two directions cannot drift apart.
 */
#include "core/base64.hpp"

#include <array>
#include <cstdint>

namespace quorvel::core {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's sextet; SKIP for the blanks and "=" that decoding passes over, BAD for the rest.
constexpr std::uint8_t SKIP = 64;
// SKIP and BAD lie above the sextets 0 to 63 and both have bit 6 set, so OR-ing four looked-up
// entries gives less than 64 exactly when all four are alphabet characters.
constexpr std::uint8_t BAD = 65;
constexpr std::array<std::uint8_t, 256> make_sextets() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = BAD;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(ALPHABET[i])] = i;
  for (unsigned char c : {' ', '\t', '\n', '\f', '\r', '='}) t[c] = SKIP;
  return t;
}
constexpr std::array<std::uint8_t, 256> SEXTETS = make_sextets();

// Decodes through a small buffer handed to `flush`, so a large output is written once (no zero-filled
// room first); whole groups of four alphabet characters take the quick road.
template <class Flush>
bool decode(std::string_view text, Flush&& flush) {
  std::uint8_t buf[3 * 4096];
  std::size_t used = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  std::uint32_t bits = 0;
  int count = 0;
  while (p < end) {
    // One pass adds at most three bytes, so this test is the only bounds check that both roads
    // need.
    if (used + 3 > sizeof buf) {
      flush(buf, used);
      used = 0;
    }
    // With bits pending (count not 0) the next four characters would not start on a byte boundary.
    // "TWFu" looks up as 19, 22, 5, 46 and gives the three bytes "Man".
    if (count == 0 && end - p >= 4) {
      const std::uint32_t a = SEXTETS[p[0]], b = SEXTETS[p[1]], c = SEXTETS[p[2]], d = SEXTETS[p[3]];
      if ((a | b | c | d) < 64) {
        const std::uint32_t n = a << 18 | b << 12 | c << 6 | d;
        buf[used] = static_cast<std::uint8_t>(n >> 16);
        buf[used + 1] = static_cast<std::uint8_t>(n >> 8);
        buf[used + 2] = static_cast<std::uint8_t>(n);
        used += 3;
        p += 4;
        continue;
      }
    }
    const std::uint8_t v = SEXTETS[*p++];
    if (v == SKIP) continue;
    // Bytes still in buf are dropped here, but chunks flushed earlier stay with the caller.
    if (v == BAD) return false;
    bits = (bits << 6 | v) & 0xFFFFFF;
    count += 6;
    // "TQ==" takes this road: T and Q bring 12 bits, the upper 8 give "M", and the last 4 are
    // never written.
    if (count >= 8) {
      count -= 8;
      buf[used++] = static_cast<std::uint8_t>((bits >> count) & 0xFF);
    }
    if (count == 0) bits = 0;
  }
  flush(buf, used);
  return true;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // The step through uint8_t matters where char is signed: a byte above 127 would otherwise be
  // sign-extended and spoil the other bits of n.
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
  if (!decode(text, [&](const std::uint8_t* b, std::size_t n) { out.append(reinterpret_cast<const char*>(b), n); })) {
    return std::nullopt;
  }
  return out;
}

bool base64_decode_append(std::string_view text, std::vector<std::uint8_t>& out) {
  out.reserve(out.size() + text.size() / 4 * 3 + 3);
  return decode(text, [&](const std::uint8_t* b, std::size_t n) { out.insert(out.end(), b, b + n); });
}

}  // namespace quorvel::core
