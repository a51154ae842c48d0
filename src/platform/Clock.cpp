/*
 * Returns the test clock's time when one is set, otherwise the system's local time.
 */
#include "platform/Clock.h"

namespace {
std::function<QDateTime()> g_clock;
}

QDateTime CurrentDateTime() { return g_clock ? g_clock() : QDateTime::currentDateTime(); }

void SetClockForTesting(std::function<QDateTime()> clock) { g_clock = std::move(clock); }
