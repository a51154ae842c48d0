#pragma once
// Error reporting: a message box first, then a dated entry appended to
// error.txt beside the executable. Nothing here raises, and a log that
// cannot be written is lost without a word.

#include <QDateTime>
#include <QLocale>
#include <string>

int ReportError(const std::string& text, const std::string& caption, unsigned flags);
int ReportErrorToFile(const std::string& logName, const std::string& text,
                      const std::string& caption, unsigned flags);
void AppendToLog(const std::string& logName, const std::string& text);
void LogText(const std::string& text);
void LogLastError(int errorNumber);

// The entry as composed in memory, before line ends become CR LF.
std::string ReportEntry(const std::string& dateTime, const std::string& caption,
                        const std::string& text);

// The date in the locale's short format, then a space and the time unless the
// time of day is exactly 00:00:00.
std::string DateTimeText(const QDateTime& when, const QLocale& locale);

// The text with every LF written as CR LF, cut at its first NUL byte.
std::string ToCrLf(const std::string& text);
