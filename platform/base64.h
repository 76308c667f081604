// Base64 as the XML encoding carries binary payloads (nc:BinaryBase64Object).
// Decoding is lenient, as MIME readers are: characters outside the alphabet
// (line breaks, blanks) are skipped and the first "=" ends the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plavex {

// Room decode_base64 needs for a text of `length` characters (a little more
// than the decoded bytes can take).
size_t base64_decode_capacity(size_t length);

// Decodes `text` into `out`, which holds base64_decode_capacity(text.size())
// bytes, and returns the count of decoded bytes. Only alphabet characters
// count: a final group of 2 or 3 of them gives 1 or 2 bytes whether or not
// "=" pads it, and a single leftover character gives nothing.
size_t decode_base64(std::string_view text, uint8_t* out);

// Appends the decoded bytes of `text` to `destination`; an empty text
// leaves it untouched.
void DecodeBase64ToStream(std::vector<uint8_t>& destination, std::string_view text);

// The base64 text of `data` (RFC 4648 alphabet, padded with "="), encoded
// by table in one pass. Payloads of the package are one line, however long;
// with a positive `line_length`, a line feed follows every `line_length`
// characters but the last, as mail-style writers wrap.
std::string encode_base64(std::span<const uint8_t> data, size_t line_length = 0);

}  // namespace plavex
