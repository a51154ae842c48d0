/*
 * Formats one FileReport either as a single-line JSON object or as a single-line standard-error
 * message. Every text field goes through JsonString or Printable.
 */
#include "cli/FileReport.h"

#include <cstdint>
#include <cstdio>

#include "cli/JsonText.h"
#include "support/PrintableText.h"

namespace {

const char* StatusName(FileStatus status) {
  switch (status) {
    case FileStatus::Ok: return "ok";
    case FileStatus::Failed: return "failed";
    case FileStatus::Skipped: return "skipped";
  }
  // A status outside the enum is written as failed.
  return "failed";
}

// An empty output or code is written as JSON null, not as "".
std::string JsonOrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

}  // namespace

std::string JsonLine(const FileReport& report) {
  char ms[32];
  // The time has one decimal place: 12.345 gives "12.3".
  std::snprintf(ms, sizeof ms, "%.1f", report.milliseconds);
  return "{\"path\":" + JsonString(report.path) + ",\"output\":" + JsonOrNull(report.output) +
         ",\"status\":\"" + StatusName(report.status) + "\",\"code\":" + JsonOrNull(report.code) +
         ",\"message\":" + (report.status == FileStatus::Ok ? "null" : JsonString(report.message)) +
         ",\"ms\":" + ms + "}\n";
}

std::string MessageLine(const FileReport& report) {
  return "pelorin-strip: " + report.code + " " + Printable(report.head) + ": " + Printable(report.message) + "\n";
}
