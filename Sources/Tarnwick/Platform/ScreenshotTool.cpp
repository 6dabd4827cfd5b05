#include "Platform/ScreenshotTool.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace ScreenshotTool {

namespace {

const QList<QStringList>& candidates() {
    static const QList<QStringList> all {
        {u"gnome-screenshot"_s, u"--interactive"_s},
        {u"spectacle"_s},
        {u"xfce4-screenshooter"_s},
    };
    return all;
}

}  // namespace

QStringList programNames() {
    QStringList names;
    for (const QStringList& candidate : candidates()) {
        names.append(candidate.first());
    }
    return names;
}

std::optional<QStringList> command(const std::function<QString(const QString& name)>& findExecutable) {
    for (const QStringList& candidate : candidates()) {
        const QString path = findExecutable(candidate.first());
        if (!path.isEmpty()) {
            QStringList found = candidate;
            found.first() = path;
            return found;
        }
    }
    return std::nullopt;
}

bool open() {
    const auto found = command([](const QString& name) { return QStandardPaths::findExecutable(name); });
    return found && QProcess::startDetached(found->first(), found->mid(1));
}

}  // namespace ScreenshotTool
