/*
 * Keeps an import's notice texts distinct and turns a file error into one readable sentence.
 * Repeated notices cost nothing, so callers can push the same text once per sheet or cell without
 * checking first.
 */
#include "xlsx/notices.hpp"

#include <algorithm>
#include <utility>

namespace quorvel::xlsx {

void push_warning(ImportWarnings& warnings, std::string text) {
  auto& entries = warnings.entries_;
  if (entries.size() >= ImportWarnings::max_entries) return;
  for (const auto& e : entries) {
    // Comparing sizes first skips most byte comparisons.
    if (e.size() == text.size() && e == text) return;
  }
  entries.push_back(std::move(text));
}

void push_warning_str(ImportWarnings& warnings, std::string_view text) {
  push_warning(warnings, std::string(text));
}

void push_warning_front(ImportWarnings& warnings, std::string text) {
  auto& entries = warnings.entries_;
  // Erase before insert: text is still needed for the comparison and is moved away on the next
  // line. From A, B, C, pushing C gives C, A, B.
  std::erase(entries, text);
  entries.insert(entries.begin(), std::move(text));
}

void display_file_error(const FileError& error, std::string& sink) {
  switch (error.kind) {
    case FileError::Zip:
      sink += "the file is not a valid zip package: ";
      break;
    case FileError::Xml:
      sink += "the file contains invalid XML: ";
      break;
    case FileError::Invalid:
      sink += "the file is not a valid spreadsheet: ";
      break;
    case FileError::TooLarge:
      sink += "the file is too large: ";
      break;
  }
  sink += error.message;
}

std::string file_error_text(const FileError& error) {
  std::string out;
  display_file_error(error, out);
  return out;
}

}  // namespace quorvel::xlsx
