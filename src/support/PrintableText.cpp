/*
 * Escapes the control bytes as \xHH, for example ESC as "\x1B". Bytes from 0x80 pass unchanged, so
 * UTF-8 text stays readable.
 */
#include "support/PrintableText.h"

#include <cstdint>
#include <cstdio>

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  return out;
}
