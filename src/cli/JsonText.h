#pragma once
// JSON text for the --json lines. Paths are byte strings: a byte that is not
// part of valid UTF-8 is written as the escape \udcXX (XX its value, 80 to
// FF), a lone low surrogate that no valid text contains, so the bytes can be
// recovered exactly.

#include <string>
#include <string_view>

// The bytes as a quoted JSON string. Valid UTF-8 stays as it is; quote,
// backslash and control characters are escaped.
std::string JsonString(std::string_view bytes);
