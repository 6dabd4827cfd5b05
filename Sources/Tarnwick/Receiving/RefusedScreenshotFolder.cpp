/*
 * Decides whether a configured folder can serve for screenshots and words the refusal for the
 * user. The check runs from the encoding through the file system to the place relative to the data
 * folder, and the first obstacle becomes the reason. The result carries the path and reason, from
 * which the notice is later built without looking at the disk again.
 */
#include "Receiving/RefusedScreenshotFolder.h"

#include "Files/DisplayPath.h"
#include "Localization/VorLocalization.h"
#include "Platform/PosixFile.h"
#include "Platform/ResolvedPath.h"

#include <QDir>

#include <cerrno>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A path as the message shows it; a name too long for the system is cut in
// the middle, so the message stays readable.
QString shownPath(const QString& path) {
    constexpr qsizetype longest = 160;
    const QString shown = DisplayPath::abbreviatingHome(path);
    if (shown.size() <= longest) {
        return shown;
    }
    // Keeps 80 characters from each end, so both the start of the path and the folder's own name
    // tend to stay visible.
    return shown.left(longest / 2) + u'…' + shown.right(longest / 2);
}

}  // namespace

bool RefusedScreenshotFolder::insideDataFolder(const QString& path, const QString& dataFolder) {
    if (path.isEmpty() || dataFolder.isEmpty()) {
        return false;
    }
    const QString folder = resolvedPath(path);
    const QString data = resolvedPath(dataFolder);
    // The added slash makes whole names count: with data at /a/data, /a/data/x is inside but
    // /a/data2 is not.
    return folder == data || folder.startsWith(data + u'/');
}

std::optional<RefusedScreenshotFolder> RefusedScreenshotFolder::check(const QString& path, bool validUTF8,
                                                                      const QString& dataFolder) {
    const auto refused = [&path](Reason reason, const QString& systemReason = QString()) {
        return RefusedScreenshotFolder {path, reason, systemReason};
    };
    // A name that is not UTF-8 cannot be written back to the system as it was read.
    if (!validUTF8) {
        // This comes before stat, since a path with replaced characters could name a different
        // entry or none.
        return refused(Reason::notUTF8);
    }
    struct stat status {};
    // stat follows links, so a link to a folder passes as a folder and a dangling one reports
    // ENOENT.
    if (::stat(PosixFile::encoded(path).constData(), &status) != 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:  // a file stands where one of its parents should be
            return refused(Reason::missing);
        case ELOOP:
            return refused(Reason::linkLoop);
        case ENAMETOOLONG:
            return refused(Reason::tooLong);
        default:
            return refused(Reason::unreadable, qt_error_string(errno));
        }
    }
    if (!S_ISDIR(status.st_mode)) {
        return refused(Reason::notFolder);
    }
    // Asked last, when the path is known to lead to an existing folder.
    if (insideDataFolder(path, dataFolder)) {
        return refused(Reason::insideDataFolder);
    }
    return std::nullopt;
}

QString RefusedScreenshotFolder::reasonText() const {
    switch (reason) {
    case Reason::missing:
        return VorLocalization::text(u"文件夹不存在"_s);
    case Reason::notFolder:
        return VorLocalization::text(u"这是一个文件，不是文件夹"_s);
    case Reason::linkLoop:
        return VorLocalization::text(u"符号链接构成了循环"_s);
    case Reason::tooLong:
        return VorLocalization::text(u"路径超出了系统允许的长度"_s);
    case Reason::notUTF8:
        return VorLocalization::text(u"路径不是有效的 UTF-8"_s);
    case Reason::insideDataFolder:
        return VorLocalization::text(u"它位于 Vorlane 自己的数据文件夹中"_s);
    case Reason::unreadable:
        return systemReason;
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return systemReason;
}

QString RefusedScreenshotFolder::notice(const QString& usedInstead) const {
    return VorLocalization::text(u"截图工具设置的保存文件夹 %1$@ 无法使用：%2$@。Vorlane 改为从 %3$@ 接收截图。"_s,
                                 {shownPath(path), reasonText(), shownPath(usedInstead)});
}
