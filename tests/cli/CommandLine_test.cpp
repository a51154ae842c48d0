/*
 * Tests ParseCommandLine, which turns an argument list into StripOptions plus an error text that
 * is empty on success. The first test accepts every spelling of the options, the second checks the
 * exact error text for each misuse, and the third shows that help and version skip the usual
 * requirements.
 */
#include "cli/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// Short options take their value either attached or as the next argument, and long options take it
// after "=" or as the next argument. Grouped short flags hand the next argument to the last flag,
// "--" ends option parsing, and a lone "-" is a path.
TEST(StripCommandLineTest, FormsOfTheOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string output;
    int jobs;
    std::vector<std::string> paths;
  } cases[] = {
      {{"-o", "out", "a.jpg"}, "out", 0, {"a.jpg"}},
      {{"-oout", "a.jpg"}, "out", 0, {"a.jpg"}},
      {{"--output=out", "a.jpg"}, "out", 0, {"a.jpg"}},
      {{"--output", "out", "a.jpg"}, "out", 0, {"a.jpg"}},
      {{"a.jpg", "-o", "out", "b.jpg"}, "out", 0, {"a.jpg", "b.jpg"}},  // options between paths
      {{"-j4", "-o", "out", "a.jpg"}, "out", 4, {"a.jpg"}},
      {{"-j", "4", "-o", "out", "a.jpg"}, "out", 4, {"a.jpg"}},
      {{"--jobs=1024", "-o", "out", "a.jpg"}, "out", 1024, {"a.jpg"}},
      {{"-rqo", "out", "-j2", "a.jpg"}, "out", 2, {"a.jpg"}},  // grouped, the last one taking the next argument
      {{"-o", "out", "--", "-q.jpg", "--json"}, "out", 0, {"-q.jpg", "--json"}},
      {{"-o", "-", "-"}, "-", 0, {"-"}},  // "-" alone is a name
      {{"-o", "out", "-0"}, "out", 0, {}},  // the paths come from standard input
  };
  // A jobs value of 0 means -j was not given, since every explicit value outside 1 to 1024 is
  // rejected.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ParsedCommandLine parsed = ParseCommandLine(c.args);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.outputFolder, c.output);
    EXPECT_EQ(parsed.options.jobs, c.jobs);
    EXPECT_EQ(parsed.options.paths, c.paths);
  }
  // This call has no -o and no path, and only the flags are read here, not the error.
  const StripOptions flags =
      ParseCommandLine({"--in-place", "-r", "--overwrite", "--plain", "--null", "--json", "--quiet"}).options;
  EXPECT_TRUE(flags.inPlace && flags.recursive && flags.overwrite && flags.plain && flags.nullInput &&
              flags.json && flags.quiet);
}

// Each misuse yields one exact message. In a group such as "-rx", the unknown letter is the one
// reported.
TEST(StripCommandLineTest, UsageErrorsNameTheirCause) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{}, "one of -o DIR and --in-place is required"},
      {{"a.jpg"}, "one of -o DIR and --in-place is required"},
      {{"-o", "out", "--in-place", "a.jpg"}, "-o and --in-place exclude each other"},
      {{"-o", "out"}, "no PATH given"},
      {{"a.jpg", "-o"}, "option -o needs a value"},
      {{"a.jpg", "--output"}, "option --output needs a value"},
      {{"-o", "", "a.jpg"}, "the output folder of -o is empty"},
      {{"--output=", "a.jpg"}, "the output folder of --output is empty"},
      {{"-j", "0", "-o", "out", "a.jpg"}, "invalid number of jobs '0' (1 to 1024)"},
      {{"-j1025", "-o", "out", "a.jpg"}, "invalid number of jobs '1025' (1 to 1024)"},
      {{"--jobs=2x", "-o", "out", "a.jpg"}, "invalid number of jobs '2x' (1 to 1024)"},
      {{"-j", "-1", "-o", "out", "a.jpg"}, "invalid number of jobs '-1' (1 to 1024)"},
      {{"--json=yes", "-o", "out", "a.jpg"}, "option --json takes no value"},
      {{"--jason", "-o", "out", "a.jpg"}, "unknown option '--jason'"},
      {{"-o", "out", "-x", "a.jpg"}, "unknown option '-x'"},
      {{"-rx", "-o", "out", "a.jpg"}, "unknown option '-x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_EQ(ParseCommandLine(c.args).error, c.error);
  }
}

// --help and --version need neither -o nor a path, and even -o with --in-place is not an error
// beside them.
TEST(StripCommandLineTest, HelpAndVersionNeedNothingElse) {
  EXPECT_TRUE(ParseCommandLine({"--help"}).options.help);
  EXPECT_EQ(ParseCommandLine({"-h"}).error, "");
  EXPECT_TRUE(ParseCommandLine({"-V"}).options.version);
  EXPECT_EQ(ParseCommandLine({"--version", "-o", "out", "--in-place"}).error, "");
  // An unknown option is an error even beside them.
  EXPECT_NE(ParseCommandLine({"--help", "--bogus"}).error, "");
}

}  // namespace
