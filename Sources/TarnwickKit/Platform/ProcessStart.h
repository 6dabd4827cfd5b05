#pragma once

#include <QDateTime>

// When this process began, on the wall clock, to a hundredth of a second:
// what happened after it happened while the program was starting. Now, when
// the system does not say or says something implausible.
QDateTime processStartTime();
