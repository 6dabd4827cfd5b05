/*
 * Renames through PosixFile and turns a nonzero error number into text.
 */
#include "NoReplaceMove.h"

#include "Platform/PosixFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

QString describe(int error, const QString& destination) {
    // Only the last path component is named: a failure for /a/b.png reads "b.png: " followed by
    // the system's error text.
    return QStringLiteral("%1: %2").arg(QFileInfo(destination).fileName(), QString::fromLocal8Bit(std::strerror(error)));
}

}  // namespace

std::optional<QString> moveWithoutReplacing(const QString& source, const QString& destination) {
    const int error = PosixFile::renameWithoutReplacing(QFile::encodeName(source), QFile::encodeName(destination));
    if (error != 0) {
        return describe(error, destination);
    }
    return std::nullopt;
}
