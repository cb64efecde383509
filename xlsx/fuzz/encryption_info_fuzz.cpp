// EncryptionInfo streams of any content are classified or refused with a reason; wrapped in a
// compound file with a small package, an Agile descriptor of low spin count is also decrypted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "xlsx/encryption.hpp"
#include "xlsx/tests/cfb_builder.hpp"

using namespace quorvel::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view info(reinterpret_cast<const char*>(data), size);
  bool cheap = true;
  if (auto scheme = read_encryption_version(info)) {
    if (scheme->kind == EncryptionScheme::Standard) {
      if (auto standard = read_standard_info(scheme->body)) {
        if (standard->key_bytes != 16 && standard->key_bytes != 24 && standard->key_bytes != 32) std::abort();
      }
      cheap = false;  // 50,000 digests per attempt
    } else if (auto agile = read_agile_info(scheme->body)) {
      const std::size_t salt = agile->key_data.salt.size();
      if (salt < 1 || salt > 64 || agile->key_encryptor.spin_count > MAX_SPIN_COUNT) std::abort();
      cheap = agile->key_encryptor.spin_count <= 64;
    } else if (agile.error().kind == EncryptionError::WrongPassword) {
      std::abort();
    }
  }
  (void)decode_base64(info);

  std::string package("\x30\x00\x00\x00\x00\x00\x00\x00", 8);
  package.append(48, '\x5A');
  const std::string file =
      testing::build_cfb({{"EncryptionInfo", 2, std::string(info)}, {"EncryptedPackage", 2, package}}).bytes;
  (void)read_encryption_info(file);
  if (cheap) {
    if (auto plain = decrypt_package(file, "secret"); plain && plain->size() != 0x30) std::abort();
  }
  return 0;
}
