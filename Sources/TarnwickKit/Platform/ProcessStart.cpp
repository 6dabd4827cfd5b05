#include "Platform/ProcessStart.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <ctime>
#include <optional>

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

}  // namespace

QDateTime processStartTime() {
    const QDateTime now = QDateTime::currentDateTime();
    const std::optional<qint64> ticks = startTicks();
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    timespec sinceBoot {};
    if (!ticks || perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot) != 0) {
        return now;
    }
    const qint64 nowMs = qint64(sinceBoot.tv_sec) * 1000 + sinceBoot.tv_nsec / 1000000;
    const qint64 ago = nowMs - *ticks * 1000 / perSecond;
    // A process asks early in its life. Older kernels count the start without
    // the time the machine slept, which would put it far back: not trusted.
    if (ago < 0 || ago > 30000) {
        return now;
    }
    return now.addMSecs(-ago);
}
