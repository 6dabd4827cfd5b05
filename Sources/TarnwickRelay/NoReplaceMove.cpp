#include "NoReplaceMove.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

QString describe(int error, const QString& destination) {
    return QStringLiteral("%1: %2").arg(QFileInfo(destination).fileName(), QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

std::optional<QString> moveWithoutReplacing(const QString& source, const QString& destination) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return std::nullopt;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return describe(errno, destination);
    }
    // File systems without the no-replace flag: a hard link also refuses an existing name.
    if (::link(from.constData(), to.constData()) != 0) {
        return describe(errno, destination);
    }
    ::unlink(from.constData());
    return std::nullopt;
}
