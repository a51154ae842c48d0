#pragma once
// The files named on the command line. The shell has already split and
// unquoted the arguments, so none is an option.

#include <cstddef>
#include <string>
#include <vector>

inline constexpr size_t kMaxArgumentBytes = 4096;

// argv[1..] in order, each cut to kMaxArgumentBytes. An empty argument names
// no file and is skipped.
std::vector<std::string> FileArguments(int argc, const char* const* argv);
