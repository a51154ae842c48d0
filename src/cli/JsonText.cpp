/*
 * Turns a byte string into a quoted JSON string, one UTF-8 sequence at a time. ValidSequenceLength
 * measures the sequence at the front. JsonString copies valid multi-byte sequences unchanged,
 * escapes the ASCII characters JSON cannot hold raw, and writes each byte outside valid UTF-8 as
 * its own escape.
 */
#include "cli/JsonText.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at the start of text, or 0: no
// overlong forms, no surrogates, nothing past U+10FFFF.
size_t ValidSequenceLength(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // Some leads narrow the second byte's range. After 0xE0 it must be at least 0xA0, which rules
  // out overlong forms. After 0xED it must be at most 0x9F, which rules out surrogates. After 0xF4
  // it must be at most 0x8F, which stays within U+10FFFF.
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

void AppendEscape(std::string& out, unsigned code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  out += escape;
}

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  out.reserve(bytes.size() + 2);
  while (!bytes.empty()) {
    const size_t length = ValidSequenceLength(bytes);
    if (length == 0) {
      AppendEscape(out, 0xDC00u + static_cast<std::uint8_t>(bytes[0]));
      bytes.remove_prefix(1);
      continue;
    }
    if (length == 1) {
      const char c = bytes[0];
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F)
            AppendEscape(out, static_cast<std::uint8_t>(c));
          else
            out += c;
      }
    } else {
      out.append(bytes.data(), length);
    }
    bytes.remove_prefix(length);
  }
  out += '"';
  return out;
}
