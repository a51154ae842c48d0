#pragma once
// Text for one line of standard error. A file name may hold any byte but
// "/" and NUL; its control characters are shown escaped, so that a report
// stays on one line and no name can send commands to the terminal.

#include <string>
#include <string_view>

// The text with its control characters (below 0x20, and 0x7F) as \xHH.
std::string Printable(std::string_view text);
