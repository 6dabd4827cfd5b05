#include "Files/DisplayPath.h"

#include <QDir>

namespace DisplayPath {

QString abbreviatingHome(const QString& path, const QString& home) {
    QString folder = home;
    while (folder.size() > 1 && folder.endsWith(u'/')) {
        folder.chop(1);
    }
    if (folder.isEmpty() || folder == QStringLiteral("/") || !path.startsWith(folder)) {
        return path;
    }
    // Only a whole last name of the home folder counts: "/home/user2" is not inside "/home/user".
    if (path.size() == folder.size()) {
        return QStringLiteral("~");
    }
    if (path.at(folder.size()) != u'/') {
        return path;
    }
    return u'~' + path.mid(folder.size());
}

QString abbreviatingHome(const QString& path) {
    return abbreviatingHome(path, QDir::homePath());
}

}  // namespace DisplayPath
