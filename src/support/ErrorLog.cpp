/*
 * Composes dated error entries and appends them to a file in the executable's folder. The date
 * follows the system locale's short date format, and the time follows the hour style, separator
 * and AM/PM placement taken from its short time format. ToCrLf turns LF into CR LF just before the
 * write.
 */
#include "support/ErrorLog.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/ModulePath.h"

namespace {

struct TimeStyle {
  bool twelveHour = false;
  bool hourLeadingZero = false;
  std::string separator = ":";
  bool designatorFirst = false;
};

// Reads the hour style, the separator and the place of the AM/PM designator
// from the locale's short time format ("H:mm", "h:mm AP", "AP h:mm", ...).
TimeStyle TimeStyleOf(const QLocale& locale) {
  // Example "h:mm AP": 'h' gives a 12-hour clock without a leading zero and ":" as the separator;
  // the AP after the hour leaves designatorFirst false.
  const QString format = locale.timeFormat(QLocale::ShortFormat);
  TimeStyle style;
  qsizetype hour = -1;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    // Skips to the closing quote, so letters in literal text count neither as an hour nor as a
    // designator.
    if (c == u'\'') {  // quoted literal text
      for (++i; i < format.size() && format[i] != u'\''; ++i) {
      }
      continue;
    }
    // Only the first hour letter counts; n counts its repeats, so "HH" means a leading zero.
    if (hour < 0 && (c == u'h' || c == u'H')) {
      hour = i;
      style.twelveHour = c == u'h';
      qsizetype n = 1;
      while (i + n < format.size() && format[i + n] == c) ++n;
      style.hourLeadingZero = n >= 2;
      qsizetype j = i + n;
      qsizetype k = j;
      while (k < format.size() && format[k] != u'm') ++k;
      QString sep = format.mid(j, k - j);
      sep.remove(u'\'');
      if (!sep.isEmpty()) style.separator = sep.toStdString();
      // Resumes the scan after the hour letters, because the loop's ++i moves on from j - 1.
      i = j - 1;
    } else if (c == u'A' || c == u'a') {
      if (hour < 0) style.designatorFirst = true;
    }
  }
  bool hasDesignator = format.contains(u'A') || format.contains(u'a');
  if (!hasDesignator) style.twelveHour = false;
  return style;
}

std::string TwoDigits(int n) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

}  // namespace

std::string DateTimeText(const QDateTime& when, const QLocale& locale) {
  std::string text = locale.toString(when.date(), QLocale::ShortFormat).toStdString();
  const QTime time = when.time();
  // At exactly midnight the date stands alone.
  if (time.hour() == 0 && time.minute() == 0 && time.second() == 0) return text;

  const TimeStyle style = TimeStyleOf(locale);
  int hour = time.hour();
  std::string designator;
  if (style.twelveHour) {
    designator = (hour < 12 ? locale.amText() : locale.pmText()).toStdString();
    // Example: 13:05:09 on a 12-hour clock gives designator pmText and hour 1; 00:30:00 gives hour
    // 12.
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::string clock = style.hourLeadingZero ? TwoDigits(hour) : std::to_string(hour);
  // Seconds are always shown, whether or not the locale format has them: "1:05:09 PM".
  clock += style.separator + TwoDigits(time.minute()) + style.separator + TwoDigits(time.second());
  if (!designator.empty()) clock = style.designatorFirst ? designator + " " + clock : clock + " " + designator;
  return text + " " + clock;
}

std::string ReportEntry(const std::string& dateTime, const std::string& caption,
                        const std::string& text) {
  return "\n\n\n" + dateTime + "  catch error!\n\n" + caption + "\n" + text + "\n";
}

std::string ToCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // Everything from the first NUL on is dropped. Each LF gets a CR in front of it, whatever
    // comes before it.
    if (c == '\0') break;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void AppendToLog(const std::string& logName, const std::string& text) {
  // Without the executable's folder the entry would land in the working
  // directory; it is dropped instead.
  const std::string folder = ModuleDirectory();
  if (folder.empty()) return;
  // Only a regular file is appended to: a FIFO or device of that name is
  // passed over at once rather than waited on.
  struct stat st;
  const FileDescriptor log = OpenRegularFile(folder + logName, O_WRONLY | O_APPEND | O_CREAT, st, 0666);
  // A failed open or write is not reported, so nothing here raises.
  if (log.Valid()) WriteAll(log.Get(), ToCrLf(text));
}

void LogReport(const std::string& caption, const std::string& text) {
  AppendToLog(kErrorLogName, ReportEntry(DateTimeText(CurrentDateTime(), QLocale::system()), caption, text));
}

void LogLastError(int errorNumber) {
  char buffer[512];
  // This line carries no date; it is appended as is, after the report it goes with.
  std::snprintf(buffer, sizeof buffer, "GetLastError は %d\n", errorNumber);
  AppendToLog(kErrorLogName, buffer);
}
