#pragma once
// What reading or writing a workbook file reports: the notices a reader returns with its workbook
// (`ImportWarnings`) and the error that ends a read or a write (`FileError`).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::xlsx {

struct FileError {
  enum Kind : std::uint8_t {
    Zip,       // not a readable ZIP archive, or an entry cannot be read from it
    Xml,       // a part is not well-formed XML
    Invalid,   // readable, but not a spreadsheet the reader can use
    TooLarge,  // a size limit was exceeded
  };
  Kind kind;
  std::string message;

  friend bool operator==(const FileError&, const FileError&) = default;
};

// The plain-English notices of one read, in the order pushed: at most 1,000, no two equal.
class ImportWarnings {
 public:
  static constexpr std::size_t max_entries = 1000;

  const std::vector<std::string>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::string& operator[](std::size_t i) const { return entries_[i]; }
  std::vector<std::string>::const_iterator begin() const { return entries_.begin(); }
  std::vector<std::string>::const_iterator end() const { return entries_.end(); }
  // Forgets the notices after the first `count` (those of a read that is undone).
  void keep_first(std::size_t count) {
    if (count < entries_.size()) entries_.resize(count);
  }

 private:
  friend void push_warning(ImportWarnings& warnings, std::string text);
  friend void push_warning_front(ImportWarnings& warnings, std::string text);
  std::vector<std::string> entries_;
};

// Appends `text` unless the list is full or already holds an equal text (byte for byte).
void push_warning(ImportWarnings& warnings, std::string text);
void push_warning_str(ImportWarnings& warnings, std::string_view text);
// Puts `text` at the head of the list, whatever it holds (also a full list); an equal later entry goes.
void push_warning_front(ImportWarnings& warnings, std::string text);

// Appends the user-facing text of `error` ("the file is not a valid zip package: ..." and so on).
void display_file_error(const FileError& error, std::string& sink);
std::string file_error_text(const FileError& error);

}  // namespace quorvel::xlsx
