/*
 * Classifies a file by its leading bytes first and by a look inside the container second. The
 * string_view overload wraps the bytes in a FileContent and hands it to the other one, which tries
 * the ZIP, compound file and byte order mark signatures in turn and counts control bytes when none
 * fits.
 */
#include "xlsx/sniff.hpp"

#include <algorithm>
#include <cstddef>

#include "xlsx/cfb.hpp"
#include "xlsx/file_content.hpp"
#include "xlsx/other_formats.hpp"

namespace quorvel::xlsx {
namespace {

bool begins_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

bool is_control(unsigned char b) {
  return b <= 0x08 || (b >= 0x0E && b <= 0x1F) || b == 0x7F;
}

}  // namespace

FileKind sniff_format(std::string_view bytes) {
  FileContent content(bytes);
  return sniff_format(content);
}

FileKind sniff_format(FileContent& content) {
  using namespace std::string_view_literals;
  const std::string_view bytes = content.bytes();
  if (bytes.empty()) return FileKind::Unknown;

  if (begins_with(bytes, "PK\x03\x04"sv) || begins_with(bytes, "PK\x05\x06"sv) || begins_with(bytes, "PK\x07\x08"sv)) {
    if (const auto& archive = content.archive(); archive && is_ods_package(*archive)) return FileKind::Ods;
    if (const auto& package = content.package(); package && is_xlsb_package(*package)) return FileKind::Xlsb;
    return FileKind::Xlsx;
  }
  if (begins_with(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) {
    if (detect_encrypted_package(bytes)) return FileKind::EncryptedOoxml;
    if (has_workbook_stream(bytes)) return FileKind::Xls;
    return FileKind::OtherCompound;
  }
  // Has to come before the scan below: UTF-16 text is full of zero bytes, which the scan takes for
  // binary data.
  if (begins_with(bytes, "\xFF\xFE"sv) || begins_with(bytes, "\xFE\xFF"sv) || begins_with(bytes, "\xEF\xBB\xBF"sv)) {
    return FileKind::Text;
  }

  const std::size_t n = std::min<std::size_t>(bytes.size(), 4096);
  std::size_t controls = 0;
  bool nul = false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (is_control(b)) ++controls;
    if (b == 0) nul = true;
  }
  // More than one control byte in 20 means binary: in a 4,096-byte sample 204 pass (4,080) and 205
  // do not (4,100).
  if (controls * 20 > n) return FileKind::Unknown;
  if (nul) return FileKind::Unknown;
  return FileKind::Text;
}

}  // namespace quorvel::xlsx
