#pragma once

#include <QStringList>

// The thumbnail guard's whole run. In holding mode it takes the lease, writes
// "ready\n" to `output` once the thumbnail is off, and holds until `input`
// ends; with "--recover" it only undoes what a dead guard left. Returns the
// exit status: 0 done, 1 failed (the description is written to `error`),
// 64 wrong number of parameters (nothing written, nothing touched).
int runSentry(const QStringList& arguments, int input, int output, int error);

namespace SentryExit {
inline constexpr int done = 0;
inline constexpr int failed = 1;
inline constexpr int usage = 64;
}  // namespace SentryExit
