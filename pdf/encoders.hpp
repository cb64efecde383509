#pragma once
// The text encoders every part of a PDF file is written with: numbers, WinAnsi bytes, literal
// strings for content streams, text strings for the information dictionary, and run-length encoding
// for image samples.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::pdf {

// A coordinate, size, width or colour component as PDF text: rounded to three decimals, clamped to
// ±10,000,000, never an exponent; values that are not finite are 0 ("612", "0.333", "-0.25").
std::string pdf_number(float value);
void append_pdf_number(std::string& out, float value);
// The room format_pdf_number needs at its output (it may write a little past the text, which is at
// most 12 bytes long: "-10000000", "-8388607.5").
inline constexpr std::size_t PDF_NUMBER_MAX_LENGTH = 13;
// Writes the number at `out`, which has room for PDF_NUMBER_MAX_LENGTH bytes; returns its length.
std::size_t format_pdf_number(float value, char* out);

// A character to its WinAnsiEncoding (Windows-1252) byte; a tab is a blank, anything the code page
// lacks is '?'.
std::uint8_t win_ansi_byte(char32_t c);

// A UTF-8 text as one PDF literal string, parentheses included: WinAnsi bytes, with "(", ")" and "\"
// escaped and bytes from 128 up written as three octal digits.
std::string pdf_literal_string(std::string_view text);
void append_pdf_literal_string(std::string& out, std::string_view text);
// Its length in bytes, and the appending form given that length (to check room before writing).
std::size_t pdf_literal_string_length(std::string_view text);
void append_pdf_literal_string(std::string& out, std::string_view text, std::size_t length);

// A UTF-8 text for the document information dictionary: its first 1024 characters, as a literal
// string when they are all printable ASCII, else as UTF-16BE hexadecimal with a byte-order mark.
std::string pdf_text_string(std::string_view text);
inline constexpr std::size_t PDF_TEXT_STRING_MAX_CHARACTERS = 1024;

// The bytes in the RunLengthDecode format, ended by the end-of-data byte 128.
std::string run_length_encode(std::span<const std::uint8_t> bytes);
void append_run_length_encoded(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace quorvel::pdf
