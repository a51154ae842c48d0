#pragma once
// What pelorin-strip tells of one file: a line on standard error when it
// failed or was skipped, and with --json one JSON object on standard output.

#include <string>
#include <string_view>

#include "cli/FileSelection.h"

struct FileReport {
  std::string path;    // the source
  std::string output;  // empty when the file has none
  FileStatus status = FileStatus::Ok;
  std::string code;     // empty when converted
  std::string head;     // the path the message names
  std::string message;  // the cause, in words
  double milliseconds = 0;
};

// {"path":…,"output":…|null,"status":"ok"|"failed"|"skipped","code":…|null,
//  "message":…|null,"ms":…} and a line feed.
std::string JsonLine(const FileReport& report);

// "pelorin-strip: CODE HEAD: message" and a line feed, control characters
// shown as \xHH so that every report stays on one line.
std::string MessageLine(const FileReport& report);
