#pragma once
// Password-encrypted OOXML packages: the EncryptionInfo stream (Standard and Agile encryption), the
// keys derived from a password, and the decryption of the EncryptedPackage stream into the plain
// ZIP package.
//
// Secrets (password bytes, digests, keys, decrypted verifiers) live only in SecretBytes, whose
// storage is wiped before it is freed; nothing here logs or keeps a password.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "core/wipe.hpp"

namespace quorvel::xlsx {

struct XmlElement;

using core::wipe_bytes;
using core::WipingAllocator;

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// The error of every operation on encrypted packages.
struct EncryptionError {
  enum Kind : std::uint8_t {
    WrongPassword,  // no text
    Unsupported,    // text names the protection that is not decrypted ("RC4", "certificate")
    Damaged,        // text says what is wrong
  };
  Kind kind;
  std::string text;

  static EncryptionError wrong_password() { return {WrongPassword, {}}; }
  static EncryptionError unsupported(std::string text) { return {Unsupported, std::move(text)}; }
  static EncryptionError damaged(std::string text) { return {Damaged, std::move(text)}; }
  friend bool operator==(const EncryptionError&, const EncryptionError&) = default;
};

template <class T>
using EncryptionResult = core::Result<T, EncryptionError>;

enum class HashAlgorithm : std::uint8_t { Sha1, Sha256, Sha384, Sha512 };

// Digest length in bytes.
std::size_t hash_size(HashAlgorithm algorithm);

// The cipher description of a keyData or encryptedKey element.
struct CipherParams {
  std::vector<std::uint8_t> salt;  // 1 to 64 bytes
  std::size_t key_bytes = 16;      // 16, 24 or 32
  HashAlgorithm hash_algorithm = HashAlgorithm::Sha1;
};

struct StandardInfo {
  std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, 16> encrypted_verifier{};
  std::array<std::uint8_t, 32> encrypted_verifier_hash{};
  std::size_t key_bytes = 16;
};

struct PasswordKeyEncryptor {
  CipherParams params;
  std::uint32_t spin_count = 0;  // at most MAX_SPIN_COUNT
  std::vector<std::uint8_t> encrypted_verifier_hash_input;
  std::vector<std::uint8_t> encrypted_verifier_hash_value;
  std::vector<std::uint8_t> encrypted_key_value;
};

struct AgileInfo {
  CipherParams key_data;  // the cipher of the package itself
  PasswordKeyEncryptor key_encryptor;
};

inline constexpr std::uint32_t MAX_SPIN_COUNT = 10'000'000;
inline constexpr std::string_view PASSWORD_KEY_ENCRYPTOR_URI =
    "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

struct EncryptedStreams {
  std::string encryption_info;
  std::string encrypted_package;
};

// Which scheme an EncryptionInfo stream uses, and the bytes that describe it: for Standard the
// stream from offset 4, for Agile the XML descriptor from offset 8.
struct EncryptionScheme {
  enum Kind : std::uint8_t { Standard, Agile };
  Kind kind;
  std::string_view body;  // borrows the stream's bytes
};

// The description of an encrypted package's scheme, read and checked, with the encrypted stream.
struct EncryptionHeader {
  std::variant<StandardInfo, AgileInfo> info;
  std::string encrypted_package;
};

// ---- EncryptionInfo ----------------------------------------------------------------------------

EncryptionResult<EncryptedStreams> open_encrypted_streams(std::string_view file_bytes);
EncryptionResult<EncryptionScheme> read_encryption_version(std::string_view encryption_info);
EncryptionResult<StandardInfo> read_standard_info(std::string_view body);
EncryptionResult<AgileInfo> read_agile_info(std::string_view descriptor);
EncryptionResult<CipherParams> read_cipher_params(const XmlElement& element);
EncryptionResult<HashAlgorithm> parse_hash_algorithm(std::string_view name);
EncryptionResult<std::vector<std::uint8_t>> decode_base64(std::string_view text);
// The streams, the version and the scheme's description, each checked.
EncryptionResult<EncryptionHeader> read_encryption_header(std::string_view file_bytes);
// Success means the file can be decrypted once the user gives a password.
EncryptionResult<core::Unit> read_encryption_info(std::string_view file_bytes);

// ---- Keys and decryption -----------------------------------------------------------------------

// An AES decryption key of 16, 24 or 32 bytes.
class AesKey {
 public:
  std::size_t size() const { return key_.size(); }
  const std::uint8_t* data() const { return key_.data(); }

 private:
  friend EncryptionResult<AesKey> make_aes_key(std::span<const std::uint8_t> key);
  SecretBytes key_;
};

EncryptionResult<AesKey> make_aes_key(std::span<const std::uint8_t> key);
void aes_decrypt_block(const AesKey& key, std::span<std::uint8_t, 16> block);
EncryptionResult<core::Unit> aes_ecb_decrypt(const AesKey& key, std::span<std::uint8_t> bytes);
EncryptionResult<core::Unit> aes_cbc_decrypt(const AesKey& key, std::span<const std::uint8_t> iv,
                                             std::span<std::uint8_t> bytes);

// The digest of the slices joined in order.
SecretBytes hash_concat(HashAlgorithm algorithm, std::initializer_list<std::span<const std::uint8_t>> slices);
// H0 = hash(salt + password as UTF-16LE), then H = hash(i as u32 LE + H) for i in [0, iterations).
SecretBytes iterate_password_hash(HashAlgorithm algorithm, std::string_view password,
                                  std::span<const std::uint8_t> salt, std::uint32_t iterations);
// The same digest, the rounds stopped once `cancel` is set (looked at every 4096 rounds): none then.
std::optional<SecretBytes> iterate_password_hash(HashAlgorithm algorithm, std::string_view password,
                                                 std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                                 const std::atomic<bool>& cancel);

struct PackageCiphertext {
  std::uint64_t stream_size = 0;
  std::string_view ciphertext;  // borrows the EncryptedPackage bytes
};
EncryptionResult<PackageCiphertext> read_package_size(std::string_view encrypted_package);

// Agile: decrypts `ciphertext` under the key hash(H + block key), sized to `key_length` (0x36 fill).
EncryptionResult<SecretBytes> decrypt_with_block_key(HashAlgorithm algorithm, std::size_t key_length,
                                                     std::span<const std::uint8_t> h,
                                                     std::span<const std::uint8_t> iv,
                                                     std::span<const std::uint8_t> block_key,
                                                     std::span<const std::uint8_t> ciphertext);
// The IV of package segment `index`: hash(keyData salt + index as u32 LE), first 16 bytes.
std::array<std::uint8_t, 16> segment_iv(const CipherParams& key_data, std::uint32_t index);

// The plain package (exactly StreamSize bytes), or why not. `password` is UTF-8 text; it is only
// read, and every copy made of it is wiped before this returns.
EncryptionResult<std::string> decrypt_package(std::string_view file_bytes, std::string_view password);

// ---- Password keys worked out ahead --------------------------------------------------------------
// A spin count near the limit costs seconds of digests: a window works the password's iterated
// digest out on a worker thread (`derive_password_key`), lends it (`LentPasswordKey`) and then opens
// the file as usual. The next `decrypt_package` whose password and key parameters are those of the
// lent key takes it in place of the rounds; a key that does not match is not used.

struct PasswordKey {
  HashAlgorithm algorithm = HashAlgorithm::Sha1;
  std::uint32_t spin_count = 0;
  std::vector<std::uint8_t> salt;
  SecretBytes password;  // UTF-8, as typed
  SecretBytes hash;      // the iterated digest
};

// The iterated digest of `password` for the file's scheme (Standard: SHA-1 over 50,000 rounds; Agile:
// the password key encryptor's), or none when `cancel` was set first. The file's own errors are
// returned as `decrypt_package` gives them. Safe to call on any thread; it only reads its arguments.
EncryptionResult<std::optional<PasswordKey>> derive_password_key(std::string_view file_bytes, std::string_view password,
                                                                 const std::atomic<bool>& cancel);

// Holds a key in the one process-wide slot from construction until destruction (or until a
// `decrypt_package` takes it), then wipes it. A later lending replaces an earlier one.
class LentPasswordKey {
 public:
  explicit LentPasswordKey(PasswordKey key);
  ~LentPasswordKey();
  LentPasswordKey(const LentPasswordKey&) = delete;
  LentPasswordKey& operator=(const LentPasswordKey&) = delete;

 private:
  std::uint64_t ticket_;
};

}  // namespace quorvel::xlsx
