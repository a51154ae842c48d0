#pragma once
// The local date and time, replaceable by tests.

#include <QDateTime>
#include <functional>

QDateTime CurrentDateTime();

// An empty function restores the system clock.
void SetClockForTesting(std::function<QDateTime()> clock);
