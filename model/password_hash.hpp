#pragma once
// Protection password verifiers (the 16-bit legacy hash and the salted, iterated SHA-2 digest of
// workbook files) and the base64 text that stores digests, salts and picture data.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace quorvel::model {

using Bytes = std::vector<std::uint8_t>;

// A stored password verifier, never the password itself.
struct PasswordHash {
  struct Legacy {
    std::uint16_t value = 0;
    friend bool operator==(const Legacy&, const Legacy&) = default;
  };
  struct Iterated {
    std::string algorithm;  // digest name as stored; "SHA-512" when created here
    std::string hash;       // base64 of the final digest
    std::string salt;       // base64 of the salt
    std::uint32_t spin_count = 0;
    friend bool operator==(const Iterated&, const Iterated&) = default;
  };
  std::variant<Legacy, Iterated> v;

  const Legacy* legacy() const { return std::get_if<Legacy>(&v); }
  const Iterated* iterated() const { return std::get_if<Iterated>(&v); }
  friend bool operator==(const PasswordHash&, const PasswordHash&) = default;
};

enum class DigestAlgorithm : std::uint8_t { Sha256, Sha384, Sha512 };

inline constexpr std::uint32_t NEW_HASH_SPIN_COUNT = 100'000;
inline constexpr std::uint32_t MAX_SPIN_COUNT = 10'000'000;
inline constexpr std::size_t NEW_SALT_BYTES = 16;

// Iterated {"SHA-512", digest, salt, 100000} for the password and the given salt.
PasswordHash hash_password(std::string_view password, const Bytes& salt);
// hash_password with a fresh salt of 16 bytes from the cryptographic generator.
PasswordHash hash_new_password(std::string_view password);
// `count` bytes from the cryptographic generator; throws std::runtime_error if it cannot deliver.
Bytes random_salt(std::size_t count = NEW_SALT_BYTES);

// Whether the typed password matches; an error text when the stored verifier cannot be used.
core::Result<bool, std::string> verify_password_hash(std::string_view password, const PasswordHash& stored);

// H = digest(salt ‖ password as UTF-16LE); then spin_count times H = digest(H ‖ i as 32-bit LE).
Bytes iterated_hash(DigestAlgorithm algorithm, std::string_view password, const Bytes& salt,
                    std::uint32_t spin_count);
// The 16-bit legacy hash over every UTF-16 code unit of the password.
std::uint16_t legacy_password_hash(std::string_view password);

// core::base64_encode and core::base64_decode over the model's bytes.
std::string base64_encode(const Bytes& bytes);
std::string base64_encode(std::string_view bytes);
std::optional<Bytes> base64_decode(std::string_view text);

}  // namespace quorvel::model
