#pragma once
// The error log: dated entries appended to error.txt beside the executable.
// Nothing here raises, and a log that cannot be written is lost without a
// word.

#include <QDateTime>
#include <QLocale>
#include <string>

inline constexpr const char* kErrorLogName = "error.txt";

// Appends the entry of a report, dated now, to error.txt.
void LogReport(const std::string& caption, const std::string& text);
// Appends the line that gives a system error number to error.txt.
void LogLastError(int errorNumber);
// Appends text to the named file beside the executable, line ends as CR LF.
void AppendToLog(const std::string& logName, const std::string& text);

// The entry as composed in memory, before line ends become CR LF.
std::string ReportEntry(const std::string& dateTime, const std::string& caption,
                        const std::string& text);

// The date in the locale's short format, then a space and the time unless the
// time of day is exactly 00:00:00.
std::string DateTimeText(const QDateTime& when, const QLocale& locale);

// The text with every LF written as CR LF, cut at its first NUL byte.
std::string ToCrLf(const std::string& text);
