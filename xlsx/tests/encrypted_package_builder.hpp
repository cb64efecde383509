/*
 * Turns a recipe (password, key sizes, plaintext) into the bytes of a compound file holding an
 * EncryptionInfo and an EncryptedPackage stream. Both make_standard and make_agile stretch the
 * password with iterate, derive AES keys from the result, encrypt a verifier and the plaintext,
 * and pass the two streams to compound. Salts, verifiers and the Agile package key come from
 * filled, so a recipe gives the same ciphertext on each run. The optional recipe fields make a
 * size, the ciphertext or the wrapped key disagree with the plaintext. Calls to iterate share one
 * unlocked static cache, so they must not run concurrently.
 */
#pragma once
// An encryptor for the tests, written straight from the published algorithms (MS-OFFCRYPTO Standard
// and Agile encryption), independent of the decryption under test: it makes encrypted packages of a
// given plaintext, password and parameters.

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "xlsx/encryption.hpp"
#include "xlsx/tests/cfb_builder.hpp"

namespace quorvel::xlsx::testing {

using Bytes = std::vector<std::uint8_t>;

// ---- An independent encryptor, written straight from the published algorithms ------------------

inline std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }
inline Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }
inline Bytes le64(std::uint64_t v) { return cat(le32(std::uint32_t(v)), le32(std::uint32_t(v >> 32))); }
// Repeatable bytes that differ by seed: seed 1 starts 108, 137, 166, each sum wrapping at 256.
inline Bytes filled(std::size_t n, unsigned seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(i * 29 + seed * 101 + 7);
  return b;
}
// Cuts or extends to n bytes. The default fill is what Agile derivation needs: a 20-byte SHA1
// digest fitted to a 32-byte key gains twelve 0x36 bytes, while a 64-byte SHA512 digest is cut.
inline Bytes fit(Bytes b, std::size_t n, std::uint8_t fill = 0x36) {
  b.resize(n, fill);
  return b;
}
// Zero-fills to the next multiple of 16: 22 bytes become 32, while 16 or none stay as they are.
inline Bytes pad16(Bytes b) {
  b.resize((b.size() + 15) / 16 * 16, 0);
  return b;
}

inline Bytes digest(const char* name, const Bytes& data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned n = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_get_digestbyname(name), nullptr), 1);
  out.resize(n);
  return out;
}

// The key's length picks the AES size and must be 16, 24 or 32 bytes; a null iv picks ECB,
// otherwise CBC with a 16-byte iv. The data must be whole 16-byte blocks, hence pad16 at the
// callers.
inline Bytes aes_encrypt(const Bytes& key, const Bytes* iv, const Bytes& data) {
  const EVP_CIPHER* cipher = nullptr;
  if (key.size() == 16) cipher = iv ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
  if (key.size() == 24) cipher = iv ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
  if (key.size() == 32) cipher = iv ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), iv ? iv->data() : nullptr);
  // With padding left on, OpenSSL would append up to a whole extra block and the ciphertext would
  // no longer match the padded input's length.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(data.size() + 16);
  int n = 0;
  int m = 0;
  EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(std::size_t(n + m));
  return out;
}

inline Bytes iterate(const char* hash, const Bytes& salt, const Bytes& password, std::uint32_t spin) {
  // Remembered: the Standard cases share one salt and derive 50,000 digests each.
  static std::map<std::tuple<std::string, Bytes, Bytes, std::uint32_t>, Bytes> done;
  // All four inputs that decide the result are in the key, so recipes differing only in hash or
  // spin count never share an entry.
  const auto key = std::make_tuple(std::string(hash), salt, password, spin);
  if (const auto it = done.find(key); it != done.end()) return it->second;
  Bytes h = digest(hash, cat(salt, password));
  // The round number, from 0, goes before the previous digest; swapping them gives another key. A
  // spin of 0 leaves the salted digest itself.
  for (std::uint32_t i = 0; i < spin; ++i) h = digest(hash, cat(le32(i), h));
  done.emplace(key, h);
  return h;
}

// Missing bytes of the last group count as zero and their characters become '=': the two bytes
// "PK" give "UEs=".
inline std::string base64(const Bytes& b) {
  static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < b.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(b[i]) << 16) | (i + 1 < b.size() ? std::uint32_t(b[i + 1]) << 8 : 0) |
                            (i + 2 < b.size() ? b[i + 2] : 0);
    out += A[(v >> 18) & 63];
    out += A[(v >> 12) & 63];
    out += i + 1 < b.size() ? A[(v >> 6) & 63] : '=';
    out += i + 2 < b.size() ? A[v & 63] : '=';
  }
  return out;
}

inline std::string compound(const std::string& info, const std::string& package) {
  return build_cfb({{"EncryptionInfo", 2, info}, {"EncryptedPackage", 2, package}}).bytes;
}

struct StandardRecipe {
  Bytes password;  // UTF-16LE
  unsigned key_bits = 128;
  std::uint16_t major = 4;
  std::string plaintext = "PK plain package bytes";
  // Written as the size prefix in place of the plaintext's length; the ciphertext is unaffected.
  std::optional<std::uint64_t> stream_size;
  // Applied after encryption, cutting the ciphertext or extending it with 0xAB; it need not be a
  // multiple of 16.
  std::optional<std::size_t> ciphertext_size;
};

inline std::string make_standard(const StandardRecipe& s) {
  const Bytes salt = filled(16, 1);
  const Bytes h = iterate("SHA1", salt, s.password, 50000);
  const Bytes h_final = digest("SHA1", cat(h, le32(0)));
  // The digest is XORed into the first 20 bytes of two 64-byte blocks. Hashing both gives 40
  // bytes, enough for a 32-byte key, which a single SHA1 digest could not fill.
  Bytes x1(64, 0x36);
  Bytes x2(64, 0x5C);
  for (std::size_t i = 0; i < 20; ++i) {
    x1[i] ^= h_final[i];
    x2[i] ^= h_final[i];
  }
  const Bytes derived = cat(digest("SHA1", x1), digest("SHA1", x2));
  const Bytes key(derived.begin(), derived.begin() + s.key_bits / 8);
  const Bytes verifier = filled(16, 2);
  // ECB takes whole blocks, so the 20-byte digest is zero-filled to 32; its real length, 20, is
  // written ahead of it in the stream.
  const Bytes verifier_hash = fit(digest("SHA1", verifier), 32, 0);
  const std::uint32_t alg = s.key_bits == 128 ? 0x660E : s.key_bits == 192 ? 0x660F : 0x6610;

  Bytes header = cat(cat(cat(le32(0x24), le32(0)), cat(le32(alg), le32(0x8004))), cat(le32(s.key_bits), le32(0x18)));
  header = cat(header, cat(cat(le32(0), le32(0)), Bytes{'x', 0, 0, 0}));
  Bytes info = {std::uint8_t(s.major), 0, 2, 0};
  // The header's length is 36 here: eight 32-bit fields and four bytes of name. The 0x24 before it
  // is a separate constant that merely equals that length.
  info = cat(cat(info, le32(0x24)), le32(std::uint32_t(header.size())));
  info = cat(info, header);
  info = cat(cat(info, le32(16)), salt);
  info = cat(cat(info, aes_encrypt(key, nullptr, verifier)), le32(20));
  info = cat(info, aes_encrypt(key, nullptr, verifier_hash));

  Bytes cipher = aes_encrypt(key, nullptr, pad16(to_bytes(s.plaintext)));
  if (s.ciphertext_size) cipher.resize(*s.ciphertext_size, 0xAB);
  // The prefix counts bytes before padding, so a reader can drop the zeros: the default plaintext
  // is 22 bytes, its ciphertext 32.
  const Bytes package = cat(le64(s.stream_size.value_or(s.plaintext.size())), cipher);
  return compound(to_string(info), to_string(package));
}

// The key_ fields govern what is encrypted under the password, the data_ fields the package
// itself. key_salt is a length in bytes, and also sets the length of the verifier input.
struct AgileRecipe {
  Bytes password;  // UTF-16LE
  std::string key_hash = "SHA512";
  unsigned key_bits = 256;
  std::size_t key_salt = 16;
  std::string data_hash = "SHA512";
  unsigned data_bits = 256;
  std::uint32_t spin = 1000;
  std::string plaintext = "PK plain package bytes";
  std::optional<std::uint64_t> stream_size;
  std::optional<std::size_t> ciphertext_size;
  // At most data_bits / 8. A smaller value shortens only the wrapped copy; the package is still
  // encrypted with the full key.
  std::optional<std::size_t> key_value_size;  // bytes of the package key that are wrapped
};

// Attributes and uri go in verbatim, without XML escaping, so a caller controls the exact text.
// The dataIntegrity values are fixed and do not vary with the package.
inline std::string agile_descriptor(const std::string& key_data_attrs, const std::string& encrypted_key_attrs,
                             const std::string& uri = std::string(PASSWORD_KEY_ENCRYPTOR_URI)) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
         "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
         "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
         "<keyData " + key_data_attrs + "/>"
         "<dataIntegrity encryptedHmacKey=\"AAAA\" encryptedHmacValue=\"AAAA\"/>"
         "<keyEncryptors><keyEncryptor uri=\"" + uri + "\"><p:encryptedKey " + encrypted_key_attrs +
         "/></keyEncryptor></keyEncryptors></encryption>";
}

// The explicit length is needed because the literal holds zero bytes; without it the string would
// stop after its first byte.
inline std::string agile_info(const std::string& descriptor) { return std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8) + descriptor; }

// Any other name falls back to SHA512, while make_agile still writes the recipe's own name into
// the descriptor.
inline const char* evp_name(const std::string& xml_name) {
  if (xml_name == "SHA1") return "SHA1";
  if (xml_name == "SHA256") return "SHA256";
  if (xml_name == "SHA384") return "SHA384";
  return "SHA512";
}

inline std::string make_agile(const AgileRecipe& s) {
  const char* kh = evp_name(s.key_hash);
  const char* dh = evp_name(s.data_hash);
  const std::size_t kb = s.key_bits / 8;
  const std::size_t db = s.data_bits / 8;
  const Bytes key_salt = filled(s.key_salt, 3);
  const Bytes data_salt = filled(16, 4);
  const Bytes h = iterate(kh, key_salt, s.password, s.spin);
  // The salt doubles as the iv for the three password-keyed values: a longer one is cut to 16
  // bytes, an 8-byte one gains eight 0x36 bytes.
  const Bytes iv = fit(Bytes(key_salt.begin(), key_salt.begin() + std::min<std::size_t>(16, key_salt.size())), 16);
  // Appending a different constant to the one stretched hash gives each value its own key without
  // repeating the spin.
  const auto block_key = [&](const Bytes& block) { return fit(digest(kh, cat(h, block)), kb); };

  const Bytes verifier_input = filled(s.key_salt, 5);
  const Bytes enc_input = aes_encrypt(block_key({0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79}), &iv, pad16(verifier_input));
  // The digest covers the verifier input before padding; hashing the padded form would differ
  // whenever the salt length is not a multiple of 16.
  const Bytes enc_value = aes_encrypt(block_key({0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E}), &iv,
                                      pad16(digest(kh, verifier_input)));
  const Bytes package_key = filled(db, 6);
  const Bytes wrapped = Bytes(package_key.begin(), package_key.begin() + s.key_value_size.value_or(db));
  const Bytes enc_key = aes_encrypt(block_key({0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6}), &iv, pad16(wrapped));

  Bytes cipher;
  const Bytes plain = to_bytes(s.plaintext);
  // Each segment has its own iv, from the data salt and its index, so the chain restarts every
  // 4096 bytes. A 5000-byte plaintext gives 4096 bytes and 904 padded to 912; an empty one gives
  // no segments.
  for (std::size_t off = 0, i = 0; off < plain.size(); off += 4096, ++i) {
    const Bytes seg(plain.begin() + off, plain.begin() + std::min(plain.size(), off + 4096));
    const Bytes seg_iv = fit(digest(dh, cat(data_salt, le32(std::uint32_t(i)))), 16);
    cipher = cat(cipher, aes_encrypt(package_key, &seg_iv, pad16(seg)));
  }
  if (s.ciphertext_size) cipher.resize(*s.ciphertext_size, 0xAB);

  const std::string common = "blockSize=\"16\" cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" ";
  const std::string key_data = "saltSize=\"16\" keyBits=\"" + std::to_string(s.data_bits) + "\" " + common +
                               "hashAlgorithm=\"" + s.data_hash + "\" saltValue=\"" + base64(data_salt) + "\"";
  const std::string encrypted_key =
      "spinCount=\"" + std::to_string(s.spin) + "\" keyBits=\"" + std::to_string(s.key_bits) + "\" " + common +
      "hashAlgorithm=\"" + s.key_hash + "\" saltValue=\"" + base64(key_salt) + "\" encryptedVerifierHashInput=\"" +
      base64(enc_input) + "\" encryptedVerifierHashValue=\"" + base64(enc_value) + "\" encryptedKeyValue=\"" +
      base64(enc_key) + "\"";
  const Bytes package = cat(le64(s.stream_size.value_or(plain.size())), cipher);
  return compound(agile_info(agile_descriptor(key_data, encrypted_key)), to_string(package));
}

// UTF-16LE of ASCII text, as the recipes take passwords.
inline Bytes utf16_of_ascii(std::string_view text) {
  // Each character is followed by a zero high byte, with no mark or terminator: "ab" becomes 61 00
  // 62 00. This holds for ASCII only.
  Bytes out;
  for (const char ch : text) {
    out.push_back(std::uint8_t(ch));
    out.push_back(0);
  }
  return out;
}

}  // namespace quorvel::xlsx::testing
