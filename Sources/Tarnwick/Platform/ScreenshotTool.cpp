#include "Platform/ScreenshotTool.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace ScreenshotTool {

std::optional<QStringList> command(const std::function<QString(const QString& name)>& findExecutable) {
    const QList<QStringList> candidates {
        {u"gnome-screenshot"_s, u"--interactive"_s},
        {u"spectacle"_s},
        {u"xfce4-screenshooter"_s},
    };
    for (const QStringList& candidate : candidates) {
        const QString path = findExecutable(candidate.first());
        if (!path.isEmpty()) {
            QStringList found = candidate;
            found.first() = path;
            return found;
        }
    }
    return std::nullopt;
}

void open() {
    const auto found = command([](const QString& name) { return QStandardPaths::findExecutable(name); });
    if (found) {
        QProcess::startDetached(found->first(), found->mid(1));
    }
}

}  // namespace ScreenshotTool
