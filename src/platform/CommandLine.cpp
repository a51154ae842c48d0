/*
 * Collects each non-empty argument after the program name, reading at most kMaxArgumentBytes of
 * each through strnlen.
 */
#include "platform/CommandLine.h"

#include <cstring>

std::vector<std::string> FileArguments(int argc, const char* const* argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '\0') files.emplace_back(argv[i], strnlen(argv[i], kMaxArgumentBytes));
  return files;
}
