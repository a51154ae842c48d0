#pragma once
// The command line of pelorin-strip: its options, the checks that make a
// usage error, and the help text. Arguments are byte strings; nothing here
// touches a file.

#include <string>
#include <vector>

struct StripOptions {
  std::string outputFolder;  // -o DIR; empty with --in-place
  bool inPlace = false;
  bool recursive = false;
  int jobs = 0;  // 0: the cores the process may use
  bool overwrite = false;
  bool plain = false;
  bool nullInput = false;  // -0: more paths on standard input
  bool json = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> paths;  // in the order given
};

struct ParsedCommandLine {
  StripOptions options;
  std::string error;  // not empty: a usage error, in words
};

inline constexpr int kMaxJobs = 1024;

// Options may come before, between and after the paths; "--" ends them.
// Short options may be grouped ("-rq") and take their value attached or as
// the next argument ("-j4", "-j 4"); long ones as "--jobs=4" or "--jobs 4".
// With -h or -V the other checks are left out.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args);

// What --help prints.
std::string HelpText();
