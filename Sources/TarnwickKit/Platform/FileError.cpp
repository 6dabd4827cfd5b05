/*
 * Turns errno values into error codes and codes into user text. The reading and writing factories
 * choose a code by the direction of the failed call, and the constructor builds the exception
 * message from that code and the path. The description is looked up again on request from the
 * stored code and path, so it does not depend on the message fixed at construction.
 */
#include "Platform/FileError.h"

#include "Localization/VorLocalization.h"

#include <QFileInfo>

#include <cerrno>

namespace {

// The zh-Hans text of each error, with and without the file's name.
struct Texts {
    QString named;
    QString unnamed;
};

// Returns both variants as keys, which describe passes on to VorLocalization::text. A new code
// needs a case here, or it gets the general "cannot store" text at the end.
Texts texts(FileError::Code code)
{
    switch (code) {
    case FileError::Code::fileNoSuchFile:
        return {VorLocalization::textKey(QStringLiteral("文件“%1$@”不存在。")), VorLocalization::textKey(QStringLiteral("文件不存在。"))};
    case FileError::Code::fileReadNoPermission:
        return {VorLocalization::textKey(QStringLiteral("无法打开文件“%1$@”，因为你没有查看它的权限。")), VorLocalization::textKey(QStringLiteral("无法打开文件，因为你没有查看它的权限。"))};
    case FileError::Code::fileReadUnknown:
        return {VorLocalization::textKey(QStringLiteral("无法打开文件“%1$@”。")), VorLocalization::textKey(QStringLiteral("无法打开文件。"))};
    case FileError::Code::fileReadCorruptFile:
        return {VorLocalization::textKey(QStringLiteral("无法打开文件“%1$@”，因为它的格式不正确。")), VorLocalization::textKey(QStringLiteral("无法打开文件，因为它的格式不正确。"))};
    case FileError::Code::fileWriteNoPermission:
        return {VorLocalization::textKey(QStringLiteral("无法存储文件“%1$@”，因为你没有权限。")), VorLocalization::textKey(QStringLiteral("无法存储文件，因为你没有权限。"))};
    case FileError::Code::fileWriteOutOfSpace:
        return {VorLocalization::textKey(QStringLiteral("无法存储文件“%1$@”，因为宗卷没有足够的空间。")), VorLocalization::textKey(QStringLiteral("无法存储文件，因为宗卷没有足够的空间。"))};
    case FileError::Code::fileWriteFileExists:
        return {VorLocalization::textKey(QStringLiteral("无法存储文件“%1$@”，因为已存在同名文件。")), VorLocalization::textKey(QStringLiteral("无法存储文件，因为已存在同名文件。"))};
    case FileError::Code::fileWriteVolumeReadOnly:
        return {VorLocalization::textKey(QStringLiteral("无法存储文件“%1$@”，因为宗卷是只读的。")), VorLocalization::textKey(QStringLiteral("无法存储文件，因为宗卷是只读的。"))};
    // Leaves the switch for the general write text below, which also serves as the fallback for a
    // value outside the enum.
    case FileError::Code::fileWriteUnknown:
        break;
    }
    return {VorLocalization::textKey(QStringLiteral("无法存储文件“%1$@”。")), VorLocalization::textKey(QStringLiteral("无法存储文件。"))};
}

QString describe(FileError::Code code, const QString& path)
{
    const Texts t = texts(code);
    // The named text has a placeholder for the file name, so without a path the unnamed one is
    // used.
    if (path.isEmpty())
        return VorLocalization::text(t.unnamed);
    // Only the last path component is shown: /home/me/a.png appears as a.png.
    return VorLocalization::text(t.named, {QFileInfo(path).fileName()});
}

}  // namespace

// The base class is initialised first, so describe reads the path parameter before it is moved
// into path_. Moving it any earlier would lose the name from the message.
FileError::FileError(Code code, QString path, int posixError)
    : std::runtime_error(describe(code, path).toStdString())
    , code_(code)
    , path_(std::move(path))
    , posixError_(posixError)
{
}

FileError FileError::reading(int posixError, const QString& path)
{
    switch (posixError) {
    case ENOENT:
    // ENOTDIR means a parent in the path is not a folder, so the file cannot exist there either.
    case ENOTDIR:
        return FileError(Code::fileNoSuchFile, path, posixError);
    case EACCES:
    case EPERM:
        return FileError(Code::fileReadNoPermission, path, posixError);
    // Other values, such as EIO, get the general read text; posixError still keeps the exact
    // cause.
    default:
        return FileError(Code::fileReadUnknown, path, posixError);
    }
}

FileError FileError::writing(int posixError, const QString& path)
{
    switch (posixError) {
    case ENOENT:
    // For a write this usually means that the parent folder is missing, and it shares its code
    // with reads.
    case ENOTDIR:
        return FileError(Code::fileNoSuchFile, path, posixError);
    case EACCES:
    case EPERM:
        return FileError(Code::fileWriteNoPermission, path, posixError);
    case ENOSPC:
    // An exhausted disk quota is reported like a full volume.
    case EDQUOT:
        return FileError(Code::fileWriteOutOfSpace, path, posixError);
    case EEXIST:
        return FileError(Code::fileWriteFileExists, path, posixError);
    case EROFS:
        return FileError(Code::fileWriteVolumeReadOnly, path, posixError);
    default:
        return FileError(Code::fileWriteUnknown, path, posixError);
    }
}

QString FileError::localizedDescription() const
{
    return describe(code_, path_);
}
