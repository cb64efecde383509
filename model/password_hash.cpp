/*
 * Makes stored password verifiers and checks typed passwords against them. Hashing starts from the
 * password's UTF-16 code units, which feed either the iterated digest or the 16-bit legacy hash,
 * so making and checking an iterated verifier share one computation. New verifiers use SHA-512,
 * while checking also takes SHA-256, SHA-384 and the legacy form. An unusable stored verifier
 * comes back as an error value, but a failing digest or random generator throws.
 */
#include "model/password_hash.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "core/base64.hpp"
#include "core/text.hpp"

namespace quorvel::model {

namespace {

std::vector<std::uint16_t> utf16_units(std::string_view text) {
  std::vector<std::uint16_t> units;
  units.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = core::decode_utf8(text, pos);
    // Code points past 0xFFFF become a surrogate pair: U+1F600 leaves 0xF600 after the
    // subtraction, giving 0xD83D and then 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      units.push_back(std::uint16_t(0xD800 + (c >> 10)));
      units.push_back(std::uint16_t(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(std::uint16_t(c));
    }
  }
  return units;
}

const char* digest_name(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::Sha256: return "SHA256";
    case DigestAlgorithm::Sha384: return "SHA384";
    case DigestAlgorithm::Sha512: return "SHA512";
  }
  return "SHA512";
}

struct MdDeleter {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct CtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

[[noreturn]] void digest_failure() { throw std::runtime_error("the SHA-2 digest is not available"); }

}  // namespace

Bytes iterated_hash(DigestAlgorithm algorithm, std::string_view password, const Bytes& salt,
                    std::uint32_t spin_count) {
  // Fetched once and reused by every round, so the loop repeats no algorithm lookup; the smart
  // pointers free both objects when a failure throws.
  std::unique_ptr<EVP_MD, MdDeleter> md(EVP_MD_fetch(nullptr, digest_name(algorithm), nullptr));
  std::unique_ptr<EVP_MD_CTX, CtxDeleter> ctx(EVP_MD_CTX_new());
  if (!md || !ctx) digest_failure();

  // Salt first, then each unit low byte first: "A" adds 41 00. Another order would give digests
  // that no longer match stored ones.
  Bytes input(salt);
  for (std::uint16_t unit : utf16_units(password)) {
    input.push_back(std::uint8_t(unit & 0xFF));
    input.push_back(std::uint8_t(unit >> 8));
  }
  Bytes h(std::size_t(EVP_MD_get_size(md.get())));
  unsigned int out_len = 0;
  if (EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), input.data(), input.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), h.data(), &out_len) != 1) {
    digest_failure();
  }
  // The counter starts at 0 and goes in low byte first, so i = 258 adds 02 01 00 00. A spin count
  // of 0 returns the first digest. Overwriting h is fine because the update has already consumed
  // it.
  for (std::uint32_t i = 0; i < spin_count; ++i) {
    const std::uint8_t counter[4] = {std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16),
                                     std::uint8_t(i >> 24)};
    if (EVP_DigestInit_ex(ctx.get(), md.get(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), h.data(), h.size()) != 1 ||
        EVP_DigestUpdate(ctx.get(), counter, sizeof counter) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), h.data(), &out_len) != 1) {
      digest_failure();
    }
  }
  return h;
}

std::uint16_t legacy_password_hash(std::string_view password) {
  const std::vector<std::uint16_t> units = utf16_units(password);
  // Rotates left within 15 bits: 0x4000 becomes 1, and bit 15, which a code unit may set, is
  // dropped.
  auto rot = [](std::uint32_t h) -> std::uint32_t { return ((h >> 14) & 1) | ((h << 1) & 0x7FFF); };
  std::uint32_t h = 0;
  // Runs from the last unit to the first. For "a", h is 0x61, the final rotation gives 0xC2, and
  // the length 1 and the constant make it 0xCE88.
  for (auto it = units.rbegin(); it != units.rend(); ++it) h = rot(h) ^ *it;
  return std::uint16_t(rot(h) ^ (units.size() % 65536) ^ 0xCE4B);
}

PasswordHash hash_password(std::string_view password, const Bytes& salt) {
  PasswordHash::Iterated it;
  it.algorithm = "SHA-512";
  it.hash = base64_encode(iterated_hash(DigestAlgorithm::Sha512, password, salt, NEW_HASH_SPIN_COUNT));
  it.salt = base64_encode(salt);
  it.spin_count = NEW_HASH_SPIN_COUNT;
  return PasswordHash{it};
}

Bytes random_salt(std::size_t count) {
  Bytes salt(count);
  if (count > 0 && RAND_bytes(salt.data(), int(count)) != 1) {
    throw std::runtime_error("the cryptographic random generator failed");
  }
  return salt;
}

PasswordHash hash_new_password(std::string_view password) { return hash_password(password, random_salt()); }

core::Result<bool, std::string> verify_password_hash(std::string_view password, const PasswordHash& stored) {
  if (const auto* legacy = stored.legacy()) return legacy_password_hash(password) == legacy->value;
  const PasswordHash::Iterated& it = *stored.iterated();
  static constexpr const char* damaged = "the stored password hash is damaged";
  if (it.algorithm.empty()) return core::Err{std::string(damaged)};
  // Checked before any hashing, so a stored count can't demand unbounded work; a count equal to
  // the limit still passes.
  if (it.spin_count > MAX_SPIN_COUNT) {
    return core::Err{"the password uses a spin count of " + std::to_string(it.spin_count) + ", more than the " +
                     std::to_string(MAX_SPIN_COUNT) + " allowed"};
  }
  std::optional<Bytes> expected = base64_decode(it.hash);
  if (!expected) return core::Err{std::string(damaged)};
  std::optional<Bytes> salt = base64_decode(it.salt);
  if (!salt) return core::Err{std::string(damaged)};

  // Case and underscores are evened out, so "sha_512" matches "SHA-512", but "SHA512" is refused.
  std::string name = core::ascii_upper(it.algorithm);
  for (char& c : name) {
    if (c == '_') c = '-';
  }
  DigestAlgorithm algorithm;
  if (name == "SHA-512") {
    algorithm = DigestAlgorithm::Sha512;
  } else if (name == "SHA-384") {
    algorithm = DigestAlgorithm::Sha384;
  } else if (name == "SHA-256") {
    algorithm = DigestAlgorithm::Sha256;
  } else {
    return core::Err{"passwords hashed with " + it.algorithm + " aren't supported"};
  }
  // A stored digest of the wrong length simply compares unequal, giving false rather than an
  // error.
  return iterated_hash(algorithm, password, *salt, it.spin_count) == *expected;
}

std::string base64_encode(const Bytes& bytes) {
  return core::base64_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
std::string base64_encode(std::string_view bytes) { return core::base64_encode(bytes); }

std::optional<Bytes> base64_decode(std::string_view text) {
  std::optional<std::string> bytes = core::base64_decode(text);
  if (!bytes) return std::nullopt;
  return Bytes(bytes->begin(), bytes->end());
}

}  // namespace quorvel::model
