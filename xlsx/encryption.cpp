/*
 * Opens a password-protected workbook: it reads the two encryption streams from a compound file,
 * parses the header as either the Standard or the Agile scheme, derives an AES key from the
 * password and decrypts the package. Header parsing hands one variant to decryption, so both
 * schemes share the same reading, hashing and cipher steps. Problems in the file or the password
 * come back as EncryptionError values, while an OpenSSL call that fails throws. The slow password
 * rounds can be run ahead with derive_password_key and lent through one process-wide,
 * mutex-guarded slot, which the next decryption empties.
 */
#include "xlsx/encryption.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "core/base64.hpp"
#include "core/text.hpp"
#include "xlsx/cfb.hpp"
#include "xlsx/notices.hpp"
#include "xlsx/xml.hpp"

namespace quorvel::xlsx {

namespace {

using core::Err;
using core::Unit;
using ByteView = std::span<const std::uint8_t>;

constexpr std::uint32_t STANDARD_SPIN_COUNT = 50'000;
// The unit in which the Agile package is encrypted. It is a multiple of 16, so a full segment is
// whole AES blocks, and segment n starts at ciphertext offset n * 4096.
constexpr std::size_t SEGMENT_SIZE = 4096;
// Pads a digest or salt that is shorter than the key or IV to be made from it.
constexpr std::uint8_t FILL_BYTE = 0x36;
// The three block keys are each hashed after the same password digest, so one run of the rounds
// gives three different AES keys, one per encrypted field. Swapping two of them makes the right
// password fail.
constexpr std::array<std::uint8_t, 8> BLOCK_KEY_VERIFIER_INPUT = {0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79};
constexpr std::array<std::uint8_t, 8> BLOCK_KEY_VERIFIER_VALUE = {0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E};
constexpr std::array<std::uint8_t, 8> BLOCK_KEY_KEY_VALUE = {0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6};

// These helpers return a bare Err, which converts to an EncryptionResult of whatever value type
// the calling function has. pass_on does the same for an error that came out of a result with
// another value type.
Err<EncryptionError> encryption_damaged(std::string text) { return Err{EncryptionError::damaged(std::move(text))}; }
Err<EncryptionError> unsupported(std::string text) { return Err{EncryptionError::unsupported(std::move(text))}; }
Err<EncryptionError> pass_on(const EncryptionError& error) { return Err{error}; }

// The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended into the higher
// bits. None of these readers checks the length, so callers compare b.size() with the last offset
// first.
std::uint32_t encryption_byte_at(std::string_view b, std::size_t off) { return static_cast<unsigned char>(b[off]); }
std::uint16_t encryption_u16_at(std::string_view b, std::size_t off) {
  return static_cast<std::uint16_t>(encryption_byte_at(b, off) | (encryption_byte_at(b, off + 1) << 8));
}
std::uint32_t encryption_u32_at(std::string_view b, std::size_t off) {
  return encryption_byte_at(b, off) | (encryption_byte_at(b, off + 1) << 8) | (encryption_byte_at(b, off + 2) << 16) | (encryption_byte_at(b, off + 3) << 24);
}
std::uint64_t u64_at(std::string_view b, std::size_t off) {
  return static_cast<std::uint64_t>(encryption_u32_at(b, off)) | (static_cast<std::uint64_t>(encryption_u32_at(b, off + 4)) << 32);
}

std::array<std::uint8_t, 4> u32_le(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// Upper-case hexadecimal of at least four digits.
std::string hex4(std::uint32_t v) {
  // A 32-bit value has at most eight hexadecimal digits, so 16 characters leave room for it and
  // the terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v));
  return buf;
}

// ---- Digests -----------------------------------------------------------------------------------

const char* digest_name(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::Sha1:
      return "SHA1";
    case HashAlgorithm::Sha256:
      return "SHA256";
    case HashAlgorithm::Sha384:
      return "SHA384";
    case HashAlgorithm::Sha512:
      return "SHA512";
  }
  // Reached for a value that is no enumerator. It has to agree with the fallback of hash_size,
  // which is the 20 bytes of SHA-1, since buffers are sized by one and filled by the other.
  return "SHA1";
}

struct MdFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }  // wipes the digest state
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }  // wipes the key schedule
};

// One digest algorithm, fetched once, for many digests in a row.
class Digester {
 public:
  explicit Digester(HashAlgorithm algorithm)
      : md_(EVP_MD_fetch(nullptr, digest_name(algorithm), nullptr)), ctx_(EVP_MD_CTX_new()) {
    if (!md_ || !ctx_) throw std::runtime_error("digest algorithm unavailable");
  }
  void begin() {
    if (EVP_DigestInit_ex2(ctx_.get(), md_.get(), nullptr) != 1) throw std::runtime_error("digest init failed");
  }
  void update(ByteView bytes) {
    // An empty view may carry a null pointer, so it is skipped rather than handed to OpenSSL; it
    // would add nothing to the digest anyway.
    if (!bytes.empty() && EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1) {
      throw std::runtime_error("digest update failed");
    }
  }
  // Writes the digest to `out`, which holds hash_size bytes; `out` may be the last input.
  void finish(std::uint8_t* out) {
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), out, &n) != 1) throw std::runtime_error("digest final failed");
  }

 private:
  std::unique_ptr<EVP_MD, MdFree> md_;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx_;
};

// The password as UTF-16LE bytes (surrogate pairs beyond U+FFFF), no terminator.
SecretBytes password_utf16le(std::string_view password) {
  // The first pass counts the UTF-16 units so that the reserve is exact and the buffer never grows
  // while it is filled, which would leave an earlier copy of the password behind in a released
  // block.
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < password.size();) units += core::decode_utf8(password, pos) > 0xFFFF ? 2 : 1;
  SecretBytes out;
  out.reserve(units * 2);
  const auto put = [&out](char32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>((u >> 8) & 0xFF));
  };
  for (std::size_t pos = 0; pos < password.size();) {
    const char32_t c = core::decode_utf8(password, pos);
    if (c > 0xFFFF) {
      // For example U+1F600 leaves 0xF600 after the subtraction, giving the units 0xD83D and
      // 0xDE00, stored as the bytes 3D D8 00 DE.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}

// ---- AES ---------------------------------------------------------------------------------------

const EVP_CIPHER* aes_cipher(std::size_t key_size, bool cbc) {
  switch (key_size) {
    case 16:
      return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24:
      return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    // Stands for 32 bytes, because make_aes_key lets through no sizes but 16, 24 and 32.
    default:
      return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
  }
}

// Decrypts whole blocks in place, without padding.
void run_aes(const AesKey& key, const std::uint8_t* iv, std::span<std::uint8_t> bytes) {
  if (bytes.empty()) return;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), aes_cipher(key.size(), iv != nullptr), nullptr, key.data(), iv) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    throw std::runtime_error("AES decryption unavailable");
  }
  // OpenSSL takes the length as an int, so larger buffers go in pieces of 1 GiB. That is a
  // multiple of 16, so a piece ends on a block boundary, and the context carries the CBC chaining
  // from one piece to the next.
  constexpr std::size_t CHUNK = std::size_t{1} << 30;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const int n = static_cast<int>(std::min(CHUNK, bytes.size() - done));
    int written = 0;
    if (EVP_DecryptUpdate(ctx.get(), bytes.data() + done, &written, bytes.data() + done, n) != 1 || written != n) {
      throw std::runtime_error("AES decryption failed");
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// The number of bytes Digester::finish writes for the algorithm. Output buffers are allocated from
// it, so a new algorithm needs its entry here and in digest_name together.
std::size_t hash_size(HashAlgorithm algorithm) {
  switch (algorithm) {
    case HashAlgorithm::Sha1:
      return 20;
    case HashAlgorithm::Sha256:
      return 32;
    case HashAlgorithm::Sha384:
      return 48;
    case HashAlgorithm::Sha512:
      return 64;
  }
  return 20;
}

// ---- EncryptionInfo ----------------------------------------------------------------------------

EncryptionResult<EncryptedStreams> open_encrypted_streams(std::string_view file_bytes) {
  auto file = read_cfb(file_bytes);
  if (!file) return encryption_damaged(std::move(file.error()));
  auto info = read_stream(*file, "EncryptionInfo");
  if (!info) return encryption_damaged(std::move(info.error()));
  auto package = read_stream(*file, "EncryptedPackage");
  if (!package) return encryption_damaged(std::move(package.error()));
  // The package is checked before the info stream: without a package the file counts as damaged,
  // while a package with no EncryptionInfo beside it is reported as a protection that isn't
  // supported.
  if (!*package) return encryption_damaged("no EncryptedPackage stream");
  if (!*info) return unsupported("rights-management");
  return EncryptedStreams{std::move(**info), std::move(**package)};
}

// The stream begins with two 16-bit numbers, major then minor: the bytes 03 00 02 00 are 3.2, the
// Standard scheme. The returned body is a view into `b`, so the stream must outlive it. Agile
// skips four bytes more than Standard does.
EncryptionResult<EncryptionScheme> read_encryption_version(std::string_view b) {
  if (b.size() < 4) return encryption_damaged("truncated EncryptionInfo");
  const std::uint16_t major = encryption_u16_at(b, 0);
  const std::uint16_t minor = encryption_u16_at(b, 2);
  if (major == 4 && minor == 4) {
    if (b.size() < 8) return encryption_damaged("truncated EncryptionInfo");
    return EncryptionScheme{EncryptionScheme::Agile, b.substr(8)};
  }
  if (minor == 2 && (major == 2 || major == 3 || major == 4)) return EncryptionScheme{EncryptionScheme::Standard, b.substr(4)};
  if (minor == 3 && (major == 3 || major == 4)) return unsupported("Extensible");
  return unsupported("version " + std::to_string(major) + "." + std::to_string(minor));
}

// `b` holds the flags at 0, the header size at 4, the header from 8, and the verifier part right
// after the header. With a header of 20 bytes the verifier part starts at 28, its salt at 32, the
// encrypted verifier at 48 and the encrypted hash at 68.
EncryptionResult<StandardInfo> read_standard_info(std::string_view b) {
  constexpr const char* TRUNCATED = "truncated Standard encryption header";
  if (b.size() < 4) return encryption_damaged(TRUNCATED);
  const std::uint32_t flags = encryption_u32_at(b, 0);
  if (flags & 0x10) return unsupported("external");
  if ((flags & 0x04) == 0 || (flags & 0x20) == 0) return unsupported("RC4");
  if (b.size() < 8) return encryption_damaged(TRUNCATED);
  const std::uint32_t header_size = encryption_u32_at(b, 4);
  // Written as a subtraction so that a huge header_size can't overflow a sum. The minimum of 20
  // covers the three header fields read below, the last of which ends at header offset 20.
  if (b.size() - 8 < header_size || header_size < 20) return encryption_damaged(TRUNCATED);

  const std::uint32_t alg_id = encryption_u32_at(b, 8 + 8);
  const std::uint32_t alg_id_hash = encryption_u32_at(b, 8 + 12);
  const std::uint32_t key_size = encryption_u32_at(b, 8 + 16);
  StandardInfo info;
  // An alg_id of 0 is accepted with a 128-bit key and no other. A known AES id with the wrong key
  // size is damage, while an unknown id is a cipher that isn't supported.
  if (key_size == 128 && (alg_id == 0 || alg_id == 0x660E)) {
    info.key_bytes = 16;
  } else if (key_size == 192 && alg_id == 0x660F) {
    info.key_bytes = 24;
  } else if (key_size == 256 && alg_id == 0x6610) {
    info.key_bytes = 32;
  } else if (alg_id == 0x660E || alg_id == 0x660F || alg_id == 0x6610) {
    return encryption_damaged("AES with a " + std::to_string(key_size) + "-bit key");
  } else {
    return unsupported("cipher 0x" + hex4(alg_id));
  }
  // decrypt_standard uses SHA-1 throughout, so a header naming another hash has to be refused
  // here.
  if (alg_id_hash != 0 && alg_id_hash != 0x8004) return unsupported("hash 0x" + hex4(alg_id_hash));

  const std::size_t v = 8 + static_cast<std::size_t>(header_size);
  // The header size check above ensures v is at most b.size(), so these subtractions can't wrap.
  // The 72 bytes are the salt size (4), the salt (16), the verifier (16), a skipped field (4) and
  // the encrypted hash (32).
  if (b.size() - v < 4 || encryption_u32_at(b, v) != 16) return encryption_damaged("a Standard salt that isn't 16 bytes");
  if (b.size() - v < 72) return encryption_damaged(TRUNCATED);
  const auto copy = [&b](std::size_t off, auto& out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(b[off + i]);
  };
  copy(v + 4, info.salt);
  copy(v + 20, info.encrypted_verifier);
  copy(v + 40, info.encrypted_verifier_hash);
  return info;
}

EncryptionResult<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::optional<std::string> bytes = core::base64_decode(text);
  if (!bytes) return encryption_damaged("invalid base64");
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

// The comparison is exact, so a name in another case, such as "sha512", is unsupported.
EncryptionResult<HashAlgorithm> parse_hash_algorithm(std::string_view name) {
  if (name == "SHA1" || name == "SHA-1") return HashAlgorithm::Sha1;
  if (name == "SHA256" || name == "SHA-256") return HashAlgorithm::Sha256;
  if (name == "SHA384" || name == "SHA-384") return HashAlgorithm::Sha384;
  if (name == "SHA512" || name == "SHA-512") return HashAlgorithm::Sha512;
  return unsupported(std::string(name) + " hash");
}

// Shared by keyData and encryptedKey, which carry the same attributes. A missing cipher, chaining
// mode or hash takes a default, but blockSize, keyBits and saltValue are required.
EncryptionResult<CipherParams> read_cipher_params(const XmlElement& element) {
  const std::string_view algorithm = xml_attr(element, "cipherAlgorithm").value_or("AES");
  if (algorithm != "AES") return unsupported(std::string(algorithm));
  const std::string_view chaining = xml_attr(element, "cipherChaining").value_or("ChainingModeCBC");
  if (chaining != "ChainingModeCBC") return unsupported("AES " + std::string(chaining));
  const auto block = xml_attr_u32(element, "blockSize");
  if (!block || *block != 16) return encryption_damaged("an AES block size that isn't 16");

  CipherParams params;
  // A missing or unreadable keyBits becomes 0 and so ends in the default branch as an error.
  const std::uint32_t key_bits = xml_attr_u32(element, "keyBits").value_or(0);
  switch (key_bits) {
    case 128:
      params.key_bytes = 16;
      break;
    case 192:
      params.key_bytes = 24;
      break;
    case 256:
      params.key_bytes = 32;
      break;
    default:
      return encryption_damaged("AES with keyBits " + std::to_string(key_bits));
  }
  auto hash = parse_hash_algorithm(xml_attr(element, "hashAlgorithm").value_or("SHA1"));
  if (!hash) return pass_on(hash.error());
  params.hash_algorithm = *hash;

  const auto salt_text = xml_attr(element, "saltValue");
  if (!salt_text) return encryption_damaged("no saltValue");
  auto salt = decode_base64(*salt_text);
  if (!salt) return pass_on(salt.error());
  if (salt->empty() || salt->size() > 64) return encryption_damaged("a salt that isn't 1 to 64 bytes");
  params.salt = std::move(*salt);
  return params;
}

EncryptionResult<AgileInfo> read_agile_info(std::string_view descriptor) {
  auto tree = parse_xml_tree(descriptor);
  if (!tree) return encryption_damaged(file_error_text(tree.error()));
  const XmlElement& root = *tree;

  const XmlElement* key_data = xml_child(root, "keyData");
  if (key_data == nullptr) return encryption_damaged("no keyData");
  AgileInfo info;
  auto data_params = read_cipher_params(*key_data);
  if (!data_params) return pass_on(data_params.error());
  info.key_data = std::move(*data_params);

  // Takes the first keyEncryptor whose uri marks it as the password kind and passes over others,
  // since a file may list several ways to unlock the same key. If there is none, no password can
  // open the file.
  const XmlElement* encryptor = nullptr;
  if (const XmlElement* encryptors = xml_child(root, "keyEncryptors")) {
    for (const XmlElement& child : encryptors->children) {
      if (child.name != "keyEncryptor") continue;
      const auto uri = xml_attr(child, "uri");
      if (uri && *uri == PASSWORD_KEY_ENCRYPTOR_URI) {
        encryptor = &child;
        break;
      }
    }
  }
  if (encryptor == nullptr) return unsupported("certificate");
  const XmlElement* key = xml_child(*encryptor, "encryptedKey");
  if (key == nullptr) return encryption_damaged("no encryptedKey");

  PasswordKeyEncryptor& out = info.key_encryptor;
  auto key_params = read_cipher_params(*key);
  if (!key_params) return pass_on(key_params.error());
  out.params = std::move(*key_params);

  const auto spin = xml_attr_u32(*key, "spinCount");
  if (!spin) return encryption_damaged("no spinCount");
  // The count comes from the file and sets how many digests a password attempt costs, so it is
  // limited before anything is hashed.
  if (*spin > MAX_SPIN_COUNT) {
    return encryption_damaged("a spin count of " + std::to_string(*spin) + ", more than the " + std::to_string(MAX_SPIN_COUNT) +
                   " allowed");
  }
  out.spin_count = *spin;

  const std::pair<const char*, std::vector<std::uint8_t>*> fields[] = {
      {"encryptedVerifierHashInput", &out.encrypted_verifier_hash_input},
      {"encryptedVerifierHashValue", &out.encrypted_verifier_hash_value},
      {"encryptedKeyValue", &out.encrypted_key_value},
  };
  // Lengths aren't checked here. aes_cbc_decrypt refuses a value that isn't whole blocks, and
  // decrypt_agile tests that the decrypted values are long enough.
  for (const auto& [name, target] : fields) {
    const auto text = xml_attr(*key, name);
    if (!text) return encryption_damaged(std::string("no ") + name);
    auto bytes = decode_base64(*text);
    if (!bytes) return pass_on(bytes.error());
    *target = std::move(*bytes);
  }
  return info;
}

// The scheme's body is a view into streams->encryption_info, so `streams` has to stay alive until
// the parser has copied what it needs. The package is moved out last and is a separate string.
EncryptionResult<EncryptionHeader> read_encryption_header(std::string_view file_bytes) {
  auto streams = open_encrypted_streams(file_bytes);
  if (!streams) return pass_on(streams.error());
  auto scheme = read_encryption_version(streams->encryption_info);
  if (!scheme) return pass_on(scheme.error());
  EncryptionHeader header;
  if (scheme->kind == EncryptionScheme::Standard) {
    auto info = read_standard_info(scheme->body);
    if (!info) return pass_on(info.error());
    header.info = std::move(*info);
  } else {
    auto info = read_agile_info(scheme->body);
    if (!info) return pass_on(info.error());
    header.info = std::move(*info);
  }
  header.encrypted_package = std::move(streams->encrypted_package);
  return header;
}

// Tells whether the file is one that decrypt_package could try, without needing a password or
// running any rounds.
EncryptionResult<Unit> read_encryption_info(std::string_view file_bytes) {
  auto header = read_encryption_header(file_bytes);
  if (!header) return pass_on(header.error());
  return Unit{};
}

// ---- Keys and decryption -----------------------------------------------------------------------

EncryptionResult<AesKey> make_aes_key(std::span<const std::uint8_t> key) {
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
    return encryption_damaged("a " + std::to_string(key.size()) + "-byte AES key");
  }
  AesKey out;
  out.key_.assign(key.begin(), key.end());
  return out;
}

void aes_decrypt_block(const AesKey& key, std::span<std::uint8_t, 16> block) { run_aes(key, nullptr, block); }

EncryptionResult<Unit> aes_ecb_decrypt(const AesKey& key, std::span<std::uint8_t> bytes) {
  if (bytes.size() % 16 != 0) return encryption_damaged("ciphertext isn't whole AES blocks");
  run_aes(key, nullptr, bytes);
  return Unit{};
}

// Decrypts in place. `iv` must be 16 bytes because OpenSSL reads a full block from the bare
// pointer without knowing its length.
EncryptionResult<Unit> aes_cbc_decrypt(const AesKey& key, std::span<const std::uint8_t> iv,
                                       std::span<std::uint8_t> bytes) {
  if (iv.size() != 16) return encryption_damaged("an IV that isn't one AES block");
  if (bytes.size() % 16 != 0) return encryption_damaged("ciphertext isn't whole AES blocks");
  run_aes(key, iv.data(), bytes);
  return Unit{};
}

// Gives the digest of the slices joined in order, without building the joined buffer. The
// boundaries leave no trace: {ab, c} and {a, bc} give the same result.
SecretBytes hash_concat(HashAlgorithm algorithm, std::initializer_list<std::span<const std::uint8_t>> slices) {
  Digester digest(algorithm);
  digest.begin();
  for (const auto& slice : slices) digest.update(slice);
  SecretBytes out(hash_size(algorithm));
  digest.finish(out.data());
  return out;
}

namespace {

// The rounds between two looks at the cancel flag: a few milliseconds of SHA-512.
constexpr std::uint32_t CANCEL_STRIDE = 4096;

// The first digest is of salt then password; round i then hashes the 4-byte little-endian i
// followed by the previous digest. Counter, order and count must match those used when the file
// was encrypted, or the verifier won't match. Returns none when cancelled, which needs a non-null
// `cancel`.
std::optional<SecretBytes> iterate_rounds(HashAlgorithm algorithm, std::string_view password,
                                          std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                          const std::atomic<bool>* cancel) {
  Digester digest(algorithm);
  SecretBytes h(hash_size(algorithm));
  {
    // The inner scope ends the life of the converted password before the long loop starts.
    const SecretBytes pw = password_utf16le(password);
    digest.begin();
    digest.update(salt);
    digest.update(pw);
    digest.finish(h.data());
  }
  for (std::uint32_t i = 0; i < iterations; ++i) {
    // Also looked at in round 0, so a flag that is already set stops the work before any round.
    // Relaxed order is enough because the flag publishes no other data.
    if (cancel != nullptr && i % CANCEL_STRIDE == 0 && cancel->load(std::memory_order_relaxed)) return std::nullopt;
    const auto counter = u32_le(i);
    digest.begin();
    digest.update(counter);
    digest.update(h);
    digest.finish(h.data());
  }
  return h;
}

}  // namespace

SecretBytes iterate_password_hash(HashAlgorithm algorithm, std::string_view password,
                                  std::span<const std::uint8_t> salt, std::uint32_t iterations) {
  // The dereference relies on the null flag: iterate_rounds returns none only when it was given a
  // flag to look at.
  return std::move(*iterate_rounds(algorithm, password, salt, iterations, nullptr));
}

std::optional<SecretBytes> iterate_password_hash(HashAlgorithm algorithm, std::string_view password,
                                                 std::span<const std::uint8_t> salt, std::uint32_t iterations,
                                                 const std::atomic<bool>& cancel) {
  return iterate_rounds(algorithm, password, salt, iterations, &cancel);
}

// The first 8 bytes are the length of the decrypted package and the rest is ciphertext, usually a
// little longer because it is padded to whole blocks. Limiting the size to what is present bounds
// the memory that decrypt_agile later reserves from it.
EncryptionResult<PackageCiphertext> read_package_size(std::string_view b) {
  if (b.size() < 8) return encryption_damaged("truncated EncryptedPackage");
  const std::uint64_t size = u64_at(b, 0);
  if (b.size() - 8 < size) return encryption_damaged("the package is shorter than its stated size");
  return PackageCiphertext{size, b.substr(8)};
}

EncryptionResult<SecretBytes> decrypt_with_block_key(HashAlgorithm algorithm, std::size_t key_length,
                                                     std::span<const std::uint8_t> h,
                                                     std::span<const std::uint8_t> iv,
                                                     std::span<const std::uint8_t> block_key,
                                                     std::span<const std::uint8_t> ciphertext) {
  SecretBytes k = hash_concat(algorithm, {h, block_key});
  // A digest shorter than the key is filled up, and a longer one is cut by the span below. SHA-1
  // with a 32-byte key gives 20 digest bytes and 12 of 0x36; SHA-512 with a 16-byte key uses the
  // first 16 of its 64.
  if (k.size() < key_length) k.resize(key_length, FILL_BYTE);
  auto key = make_aes_key(std::span<const std::uint8_t>(k.data(), key_length));
  if (!key) return pass_on(key.error());
  SecretBytes out(ciphertext.begin(), ciphertext.end());
  auto done = aes_cbc_decrypt(*key, iv, out);
  if (!done) return pass_on(done.error());
  return out;
}

// Hashes the keyData salt with the little-endian segment number and keeps the first 16 bytes, so a
// segment can be decrypted without the one before it. The salt is that of keyData, not of the
// password encryptor.
std::array<std::uint8_t, 16> segment_iv(const CipherParams& key_data, std::uint32_t index) {
  const auto counter = u32_le(index);
  const SecretBytes d = hash_concat(key_data.hash_algorithm, {key_data.salt, counter});
  std::array<std::uint8_t, 16> iv;
  iv.fill(FILL_BYTE);
  std::copy_n(d.begin(), std::min<std::size_t>(d.size(), iv.size()), iv.begin());
  return iv;
}

namespace {

// ---- The lent key --------------------------------------------------------------------------------

struct KeySlot {
  std::mutex lock;
  std::optional<PasswordKey> key;
  std::uint64_t ticket = 0;  // of the lending that filled it
  std::uint64_t last_ticket = 0;
};

KeySlot& key_slot() {
  static KeySlot slot;
  return slot;
}

bool same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // CRYPTO_memcmp takes the same time wherever the first difference lies, though a difference in
  // length returns at once. The empty test keeps null pointers from being passed.
  return a.size() == b.size() && (a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0);
}

// The lent key's digest when it was made from this password with these parameters (the slot is
// emptied either way, so that a key serves one decryption), else the rounds run here.
SecretBytes password_digest(HashAlgorithm algorithm, std::string_view password, std::span<const std::uint8_t> salt,
                            std::uint32_t spin_count) {
  std::optional<PasswordKey> lent;
  {
    KeySlot& slot = key_slot();
    const std::lock_guard<std::mutex> hold(slot.lock);
    // Swapping the key out ends the need for the lock, so the comparison and any rounds run
    // without holding up other threads.
    lent.swap(slot.key);
  }
  if (lent) {
    const std::span<const std::uint8_t> typed(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
    // Each input of the rounds must match, as a digest made with another salt, count, algorithm or
    // password would be reported as a wrong password.
    if (lent->algorithm == algorithm && lent->spin_count == spin_count && same_bytes(lent->salt, salt) &&
        same_bytes(lent->password, typed) && lent->hash.size() == hash_size(algorithm)) {
      return std::move(lent->hash);
    }
  }
  return iterate_password_hash(algorithm, password, salt, spin_count);
}

}  // namespace

// A new lending replaces a key that is still in the slot. Its higher ticket then keeps the earlier
// lender's destructor from removing it: with lendings 1 and 2, destroying 1 finds ticket 2 in the
// slot and leaves it.
LentPasswordKey::LentPasswordKey(PasswordKey key) {
  KeySlot& slot = key_slot();
  const std::lock_guard<std::mutex> hold(slot.lock);
  ticket_ = ++slot.last_ticket;
  slot.key = std::move(key);
  slot.ticket = ticket_;
}

LentPasswordKey::~LentPasswordKey() {
  std::optional<PasswordKey> dropped;  // wiped as it goes, outside the lock
  KeySlot& slot = key_slot();
  const std::lock_guard<std::mutex> hold(slot.lock);
  // When a decryption has already taken the key, the slot is empty and the swap changes nothing.
  if (slot.ticket == ticket_) dropped.swap(slot.key);
}

namespace {

// The span points into the string's buffer, so it must be made after the last append or resize
// that could move it, as decrypt_agile does for each segment.
std::span<std::uint8_t> writable(std::string& s, std::size_t off, std::size_t n) {
  return {reinterpret_cast<std::uint8_t*>(s.data()) + off, n};
}

bool equal_secret(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  return CRYPTO_memcmp(a, b, n) == 0;
}

// Derives one key that opens both the verifier and the package. The password is tested before the
// package is looked at, so a wrong password is reported as such even when the package is also
// damaged.
EncryptionResult<std::string> decrypt_standard(const StandardInfo& info, std::string_view encrypted_package,
                                               std::string_view password) {
  const SecretBytes h = password_digest(HashAlgorithm::Sha1, password, info.salt, STANDARD_SPIN_COUNT);
  const auto block0 = u32_le(0);
  const SecretBytes h_final = hash_concat(HashAlgorithm::Sha1, {h, block0});
  // The 20-byte digest is XORed into the start of two 64-byte pads, and the hashes of the pads are
  // joined into 40 bytes, enough for the longest key. A 16-byte key comes wholly from x1; a
  // 32-byte one takes 20 bytes from x1 and 12 from x2.
  SecretBytes pad1(64, 0x36);
  SecretBytes pad2(64, 0x5C);
  for (std::size_t i = 0; i < h_final.size(); ++i) {
    pad1[i] ^= h_final[i];
    pad2[i] ^= h_final[i];
  }
  const SecretBytes x1 = hash_concat(HashAlgorithm::Sha1, {pad1});
  const SecretBytes x2 = hash_concat(HashAlgorithm::Sha1, {pad2});
  SecretBytes derived(x1.begin(), x1.end());
  derived.insert(derived.end(), x2.begin(), x2.end());
  auto key = make_aes_key(std::span<const std::uint8_t>(derived.data(), info.key_bytes));
  if (!key) return pass_on(key.error());

  SecretBytes verifier(info.encrypted_verifier.begin(), info.encrypted_verifier.end());
  SecretBytes verifier_hash(info.encrypted_verifier_hash.begin(), info.encrypted_verifier_hash.end());
  if (auto r = aes_ecb_decrypt(*key, verifier); !r) return pass_on(r.error());
  if (auto r = aes_ecb_decrypt(*key, verifier_hash); !r) return pass_on(r.error());
  // The password is right when the SHA-1 of the decrypted verifier equals the first 20 bytes of
  // the decrypted hash field. The bytes after those are padding and aren't compared.
  const SecretBytes expected = hash_concat(HashAlgorithm::Sha1, {verifier});
  if (verifier_hash.size() < expected.size() ||
      !equal_secret(verifier_hash.data(), expected.data(), expected.size())) {
    return Err{EncryptionError::wrong_password()};
  }

  auto package = read_package_size(encrypted_package);
  if (!package) return pass_on(package.error());
  const std::uint64_t size = package->stream_size;
  // Rounds up to whole AES blocks: a size of 20 needs 32 bytes of ciphertext, and 32 stays 32. The
  // sum can't overflow, as read_package_size has limited size to the stream's length. The resize
  // below cuts the padding off again.
  const std::uint64_t rounded = size % 16 == 0 ? size : size + (16 - size % 16);
  if (package->ciphertext.size() < rounded) return encryption_damaged("the package isn't whole AES blocks");
  std::string out(package->ciphertext.substr(0, static_cast<std::size_t>(rounded)));
  if (auto r = aes_ecb_decrypt(*key, writable(out, 0, out.size())); !r) return pass_on(r.error());
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// The password doesn't decrypt the package directly: it unlocks a stored key, which does. The
// encryptor's parameters `p` apply up to that key and keyData's parameters `data` from there on,
// and the two may differ in hash, key size and salt.
EncryptionResult<std::string> decrypt_agile(const AgileInfo& info, std::string_view encrypted_package,
                                            std::string_view password) {
  const PasswordKeyEncryptor& encryptor = info.key_encryptor;
  const CipherParams& p = encryptor.params;
  const CipherParams& data = info.key_data;

  const SecretBytes h = password_digest(p.hash_algorithm, password, p.salt, encryptor.spin_count);
  // The salt itself is the IV for the three fields below, cut to 16 bytes or filled up with 0x36.
  std::array<std::uint8_t, 16> iv;
  iv.fill(FILL_BYTE);
  std::copy_n(p.salt.begin(), std::min<std::size_t>(p.salt.size(), iv.size()), iv.begin());

  auto v_in = decrypt_with_block_key(p.hash_algorithm, p.key_bytes, h, iv, BLOCK_KEY_VERIFIER_INPUT,
                                     encryptor.encrypted_verifier_hash_input);
  if (!v_in) return pass_on(v_in.error());
  auto v_hash = decrypt_with_block_key(p.hash_algorithm, p.key_bytes, h, iv, BLOCK_KEY_VERIFIER_VALUE,
                                       encryptor.encrypted_verifier_hash_value);
  if (!v_hash) return pass_on(v_hash.error());
  // The decrypted input is whole blocks and may be longer than the salt, so its padding is left
  // out of the hash: with a 20-byte salt, the first 20 of 32 bytes are hashed.
  const std::size_t input_length = std::min(p.salt.size(), v_in->size());
  const SecretBytes g = hash_concat(p.hash_algorithm, {std::span<const std::uint8_t>(v_in->data(), input_length)});
  if (v_hash->size() < g.size() || !equal_secret(v_hash->data(), g.data(), g.size())) {
    return Err{EncryptionError::wrong_password()};
  }

  auto k = decrypt_with_block_key(p.hash_algorithm, p.key_bytes, h, iv, BLOCK_KEY_KEY_VALUE,
                                  encryptor.encrypted_key_value);
  if (!k) return pass_on(k.error());
  // The span below reads data.key_bytes bytes from `k`, and the length of `k` comes from the file.
  if (k->size() < data.key_bytes) return encryption_damaged("a short encryptedKeyValue");
  auto key = make_aes_key(std::span<const std::uint8_t>(k->data(), data.key_bytes));
  if (!key) return pass_on(key.error());

  auto package = read_package_size(encrypted_package);
  if (!package) return pass_on(package.error());
  const std::uint64_t size = package->stream_size;
  const std::string_view ciphertext = package->ciphertext;
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  std::size_t pos = 0;
  // Stops once the stated size is reached, leaving any later ciphertext unread. For a size of
  // 5,000 with 5,008 bytes of ciphertext, the segments are 4,096 and 912 bytes, and the resize
  // after the loop drops the last 8. A size of 0 gives an empty result.
  for (std::uint64_t index = 0; pos < ciphertext.size() && out.size() < size; ++index) {
    // segment_iv takes a 32-bit number, and a larger index would wrap in the cast and repeat
    // earlier IVs.
    if (index > 0xFFFFFFFFu) return encryption_damaged("too many segments");
    const std::size_t n = std::min(SEGMENT_SIZE, ciphertext.size() - pos);
    const std::size_t at = out.size();
    out.append(ciphertext.substr(pos, n));
    pos += n;
    const auto segment = segment_iv(data, static_cast<std::uint32_t>(index));
    if (auto r = aes_cbc_decrypt(*key, segment, writable(out, at, n)); !r) return pass_on(r.error());
  }
  if (out.size() > size) out.resize(static_cast<std::size_t>(size));
  return out;
}

}  // namespace

// A key lent beforehand is picked up inside either branch by password_digest, so callers pass the
// password in both cases.
EncryptionResult<std::string> decrypt_package(std::string_view file_bytes, std::string_view password) {
  auto header = read_encryption_header(file_bytes);
  if (!header) return pass_on(header.error());
  if (const auto* standard = std::get_if<StandardInfo>(&header->info)) {
    return decrypt_standard(*standard, header->encrypted_package, password);
  }
  return decrypt_agile(std::get<AgileInfo>(header->info), header->encrypted_package, password);
}

// Runs the rounds for a later decrypt_package, to be handed over through LentPasswordKey. It
// doesn't test the password, so a wrong one still yields a key and fails at decryption. An error
// means an unusable file, and an empty optional means the work was cancelled.
EncryptionResult<std::optional<PasswordKey>> derive_password_key(std::string_view file_bytes, std::string_view password,
                                                                 const std::atomic<bool>& cancel) {
  auto header = read_encryption_header(file_bytes);
  if (!header) return pass_on(header.error());
  PasswordKey key;
  if (const auto* standard = std::get_if<StandardInfo>(&header->info)) {
    // These values must be the same ones decrypt_standard and decrypt_agile pass to
    // password_digest, or the lent key is dropped unused and the rounds run again.
    key.algorithm = HashAlgorithm::Sha1;
    key.spin_count = STANDARD_SPIN_COUNT;
    key.salt.assign(standard->salt.begin(), standard->salt.end());
  } else {
    const PasswordKeyEncryptor& encryptor = std::get<AgileInfo>(header->info).key_encryptor;
    key.algorithm = encryptor.params.hash_algorithm;
    key.spin_count = encryptor.spin_count;
    key.salt = encryptor.params.salt;
  }
  std::optional<SecretBytes> hash = iterate_password_hash(key.algorithm, password, key.salt, key.spin_count, cancel);
  if (!hash) return std::optional<PasswordKey>{};
  // The password is kept as typed, in its original bytes, because password_digest compares it with
  // the one given to decrypt_package before using the hash.
  key.password.assign(password.begin(), password.end());
  key.hash = std::move(*hash);
  return std::optional<PasswordKey>{std::move(key)};
}

}  // namespace quorvel::xlsx
