/*
 * Turns pelorin-strip's arguments into StripOptions in one left-to-right pass. Each argument is a
 * path, the "--" marker, a long option, or a group of short ones. Each option is looked up in one
 * table and applied by one switch. The first failure stops the pass and leaves its words in the
 * result's error. Only after every argument is read are the options checked against each other;
 * the help text is a fixed string.
 */
#include "cli/CommandLine.h"

#include <charconv>
#include <string_view>

namespace {

// Apply has one case for each kind, so a new option needs both a rule in kOptions and a case
// there.
enum class Option { Output, InPlace, Recursive, Jobs, Overwrite, Plain, Null, Json, Quiet, Help, Version };

struct OptionRule {
  Option option;
  char shortName;  // 0: long form only
  std::string_view longName;
  bool takesValue;
};

constexpr OptionRule kOptions[] = {
    {Option::Output, 'o', "output", true},     {Option::InPlace, 0, "in-place", false},
    {Option::Recursive, 'r', "recursive", false}, {Option::Jobs, 'j', "jobs", true},
    {Option::Overwrite, 0, "overwrite", false}, {Option::Plain, 0, "plain", false},
    {Option::Null, '0', "null", false},         {Option::Json, 0, "json", false},
    {Option::Quiet, 'q', "quiet", false},       {Option::Help, 'h', "help", false},
    {Option::Version, 'V', "version", false},
};

// The zero test stops a NUL byte inside a group such as "-r\0" from matching a long-only rule,
// whose shortName is 0.
const OptionRule* FindShort(char name) {
  for (const OptionRule& rule : kOptions)
    if (rule.shortName != 0 && rule.shortName == name) return &rule;
  return nullptr;
}

// The match is exact on the text between "--" and any "=", so no abbreviation is accepted: "--out"
// is unknown.
const OptionRule* FindLong(std::string_view name) {
  for (const OptionRule& rule : kOptions)
    if (rule.longName == name) return &rule;
  return nullptr;
}

// The option as the user wrote it, for messages.
std::string Spelling(const OptionRule& rule, bool asLong) {
  // A rule reached by "--jobs" is spelt "--jobs" and one reached by "-j" is spelt "-j", so the
  // message names the form that was typed.
  return asLong ? "--" + std::string(rule.longName) : std::string("-") + rule.shortName;
}

bool ParseJobs(const std::string& text, int& jobs) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // from_chars must consume the whole text. "4x" stops at 'x' and fails, and " 4" and "+4" fail
  // because from_chars takes no leading space or plus. "0" and "1025" fail the range, and overflow
  // sets the error. On failure jobs keeps its earlier value.
  if (error != std::errc() || at != end || value < 1 || value > kMaxJobs) return false;
  jobs = value;
  return true;
}

// Applies one option; false with the error set when its value is wrong.
bool Apply(const OptionRule& rule, const std::string& value, bool asLong, ParsedCommandLine& parsed) {
  StripOptions& o = parsed.options;
  switch (rule.option) {
    case Option::Output:
      // An empty folder is refused here because CheckCombination reads an empty outputFolder as
      // "no -o given", which would give a misleading message.
      if (value.empty()) {
        parsed.error = "the output folder of " + Spelling(rule, asLong) + " is empty";
        return false;
      }
      // A repeated -o replaces the earlier folder, so the last one wins; -j behaves the same way.
      o.outputFolder = value;
      return true;
    case Option::Jobs:
      if (!ParseJobs(value, o.jobs)) {
        parsed.error = "invalid number of jobs '" + value + "' (1 to " + std::to_string(kMaxJobs) + ")";
        return false;
      }
      return true;
    // Flags only ever set true, so repeating one has no further effect.
    case Option::InPlace: o.inPlace = true; return true;
    case Option::Recursive: o.recursive = true; return true;
    case Option::Overwrite: o.overwrite = true; return true;
    case Option::Plain: o.plain = true; return true;
    case Option::Null: o.nullInput = true; return true;
    case Option::Json: o.json = true; return true;
    case Option::Quiet: o.quiet = true; return true;
    case Option::Help: o.help = true; return true;
    case Option::Version: o.version = true; return true;
  }
  // Reached only if rule.option holds a value outside the enum.
  return false;
}

// The checks between options, made once the whole line is read.
std::string CheckCombination(const StripOptions& o) {
  // The first rule that matches is the one reported. For example, with both -o and --in-place and
  // no path, the exclusion is named. With -0 the path list may be empty, since paths then come
  // from standard input.
  if (o.inPlace && !o.outputFolder.empty()) return "-o and --in-place exclude each other";
  if (!o.inPlace && o.outputFolder.empty()) return "one of -o DIR and --in-place is required";
  if (o.paths.empty() && !o.nullInput) return "no PATH given";
  return {};
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  ParsedCommandLine parsed;
  // Once "--" has been seen, every later argument is a path, even "-x" or a second "--".
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The empty string and a lone "-" are shorter than two characters, so they are paths; "-" is a
    // file named "-".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      parsed.options.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // The value of an option: attached, or the next argument.
    auto valueOf = [&](const OptionRule& rule, bool asLong, std::string attached, bool hasAttached,
                       std::string& value) {
      // An attached value is taken even when empty: "--output=" yields "", which Apply then
      // refuses. Otherwise the next argument is consumed by advancing the outer i, whatever it
      // looks like. So "-o -r" takes "-r" as the folder, and "-o --" takes "--".
      if (hasAttached) {
        value = std::move(attached);
        return true;
      }
      if (i + 1 >= args.size()) {
        parsed.error = "option " + Spelling(rule, asLong) + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    if (arg[1] == '-') {
      const size_t equals = arg.find('=');
      // The name stops at the first "=": "--jobs=4" gives name "jobs" and value "4", while
      // "--jobs=" gives an empty value that ParseJobs rejects.
      const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const OptionRule* rule = FindLong(name);
      if (rule == nullptr) {
        parsed.error = "unknown option '--" + name + "'";
        return parsed;
      }
      std::string value;
      if (!rule->takesValue) {
        // Even an empty attached value is refused: "--quiet=" is an error.
        if (equals != std::string::npos) {
          parsed.error = "option --" + name + " takes no value";
          return parsed;
        }
      } else if (!valueOf(*rule, true, equals == std::string::npos ? std::string() : arg.substr(equals + 1),
                          equals != std::string::npos, value)) {
        return parsed;
      }
      if (!Apply(*rule, value, true, parsed)) return parsed;
      continue;
    }
    // Each character after '-' is an option: "-rq" sets recursive and quiet. A value-taking option
    // takes the rest of the argument, so "-rj4" is recursive plus jobs "4", while "-jr" gives jobs
    // the value "r" and fails. When it ends the group, it takes the next argument.
    for (size_t at = 1; at < arg.size(); ++at) {
      const OptionRule* rule = FindShort(arg[at]);
      if (rule == nullptr) {
        parsed.error = std::string("unknown option '-") + arg[at] + "'";
        return parsed;
      }
      std::string value;
      if (rule->takesValue) {
        if (!valueOf(*rule, false, arg.substr(at + 1), at + 1 < arg.size(), value)) return parsed;
        // Jumping to the end stops the value's characters from being read as further options.
        at = arg.size();
      }
      if (!Apply(*rule, value, false, parsed)) return parsed;
    }
  }
  // With -h or -V no combination error is set. However, an unknown option or a bad value before
  // this point has already returned with its error.
  if (!parsed.options.help && !parsed.options.version) parsed.error = CheckCombination(parsed.options);
  return parsed;
}

// Nothing ties this text to kOptions or CheckCombination, so changes there need a matching edit
// here.
std::string HelpText() {
  return "Usage: pelorin-strip [OPTIONS] PATH...\n"
         "Strips Exif and every other kind of metadata from JPEG files: each file is\n"
         "decoded to pixels and encoded afresh at quality 90 under its own name.\n"
         "\n"
         "  -o, --output DIR  write outputs into DIR (created with its parents)\n"
         "      --in-place    replace each source atomically instead (never together with -o)\n"
         "  -r, --recursive   take the JPEG files in folders: F/x/a.jpg goes to DIR/F/x/a.jpg\n"
         "  -j, --jobs N      workers (default: the cores the process may use)\n"
         "      --overwrite   replace existing outputs (default: leave them and report the\n"
         "                    file as skipped)\n"
         "      --plain       do not apply orientation and colour profiles\n"
         "  -0, --null        read further NUL-separated paths from standard input (find -print0)\n"
         "      --json        one JSON object per file on standard output\n"
         "  -q, --quiet       no progress\n"
         "  -h, --help        show this help and exit\n"
         "  -V, --version     show the version and exit\n"
         "\n"
         "Files are taken by their extension: .jpeg .jpg .jpe .jfif .jfi .jif, in any case.\n"
         "A failed or skipped file is told on standard error as\n"
         "  pelorin-strip: CODE PATH: cause\n"
         "with CODE 018 (load), 019 (output folder), 020 (decode), 021 (take), 022 (save),\n"
         "skip (the output exists), collision (another file of the run has that output,\n"
         "or the output is one of the run's sources) or input (not a JPEG file name, or a\n"
         "folder without -r).\n"
         "\n"
         "Exit status: 0 every file converted, 1 a file failed or was skipped,\n"
         "2 usage error, 130 interrupted by SIGINT, 143 by SIGTERM (the file being\n"
         "written is finished first).\n"
         "See pelorin-strip(1).\n";
}
