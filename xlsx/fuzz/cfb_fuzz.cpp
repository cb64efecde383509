// The compound-file reader and the encrypted-package road accept any bytes: they answer or refuse
// with a message, never crash or hang, and what they return is consistent with the directory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "xlsx/cfb.hpp"
#include "xlsx/encryption.hpp"

using namespace quorvel::xlsx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)detect_encrypted_package(bytes);
  (void)has_workbook_stream(bytes);

  if (auto file = read_cfb(bytes)) {
    if (file->entries.empty() || file->entries[0].object_type != 5) std::abort();
    if (file->fat.size() > bytes.size() / 4) std::abort();
    std::size_t tried = 0;
    for (const DirEntry& e : file->entries) {
      if (e.object_type != 2 || ++tried > 16) continue;
      auto found = find_stream(file->entries, e.name);
      auto stream = read_stream(*file, e.name);
      if (!found && stream) std::abort();  // a directory that cannot be searched yields no stream
      if (stream && *stream) {
        if (!*found || (*stream)->size() != (*found)->size) std::abort();
      }
    }
    if (auto chain = read_sector_chain(*file, file->entries[0].start, 1 << 20)) {
      if (chain->size() > bytes.size()) std::abort();
    }
  } else if (file.error().empty()) {
    std::abort();
  }

  if (auto info = read_encryption_info(bytes); !info && info.error().kind == EncryptionError::WrongPassword) {
    std::abort();
  }
  // Decrypt only when the key derivation is cheap.
  if (auto streams = open_encrypted_streams(bytes)) {
    if (auto scheme = read_encryption_version(streams->encryption_info);
        scheme && scheme->kind == EncryptionScheme::Agile) {
      if (auto agile = read_agile_info(scheme->body); agile && agile->key_encryptor.spin_count <= 64) {
        auto plain = decrypt_package(bytes, "secret");
        if (plain && plain->size() > streams->encrypted_package.size()) std::abort();
      }
    }
  }
  return 0;
}
