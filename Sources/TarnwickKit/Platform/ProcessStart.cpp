#include "Platform/ProcessStart.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <ctime>
#include <optional>
#include <utility>

#include <unistd.h>

namespace {

// The kernel's start of this process, in clock ticks since boot; nothing
// when /proc does not say.
std::optional<qint64> startTicks() {
    QFile file(QStringLiteral("/proc/self/stat"));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray stat = file.readAll();
    // "pid (comm) state ...": the name may hold spaces and parentheses, so
    // the fields are counted from the last one.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // starttime is the 22nd field; the state, the 3rd, comes first here.
    constexpr qsizetype startField = 22 - 3;
    if (fields.size() <= startField) {
        return std::nullopt;
    }
    bool number = false;
    const qint64 ticks = fields[startField].toLongLong(&number);
    return number ? std::optional(ticks) : std::nullopt;
}

qint64 milliseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// The wall clock and the boot clock at one moment, in ms. A pair read apart
// (the process set aside between the two reads, on a busy machine) would
// move the start back by that time, so a pair whose wall clock moved
// between reads on either side is read again.
std::optional<std::pair<qint64, qint64>> wallAndBootNow() {
    std::optional<std::pair<qint64, qint64>> pair;
    for (int attempt = 0; attempt < 8; ++attempt) {
        timespec before {};
        timespec boot {};
        timespec after {};
        if (::clock_gettime(CLOCK_REALTIME, &before) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 ||
            ::clock_gettime(CLOCK_REALTIME, &after) != 0) {
            return std::nullopt;
        }
        pair = std::pair(milliseconds(before), milliseconds(boot));
        if (milliseconds(after) - milliseconds(before) <= 1) {
            break;
        }
    }
    return pair;
}

}  // namespace

QDateTime processStartTime() {
    const std::optional<qint64> ticks = startTicks();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    const auto now = wallAndBootNow();
    if (!ticks || perSecond <= 0 || !now) {
        return QDateTime::currentDateTime();
    }
    const auto [wallMs, bootMs] = *now;
    const qint64 ago = bootMs - *ticks * 1000 / perSecond;
    // A process asks early in its life. Older kernels count the start without
    // the time the machine slept, which would put it far back: not trusted.
    if (ago < 0 || ago > 30000) {
        return QDateTime::currentDateTime();
    }
    return QDateTime::fromMSecsSinceEpoch(wallMs - ago);
}
