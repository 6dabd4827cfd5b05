/*
 * Picks and starts a desktop screenshot program from one ordered table. command() walks that table
 * with the lookup its caller passes in, open() supplies a real PATH lookup and starts the result,
 * and toolNames() reads the same table for display.
 */
#include "Platform/ScreenshotTool.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace ScreenshotTool {

namespace {

struct Candidate {
    QString name;         // as its makers write it
    QStringList command;  // the program, then its arguments
};

// The order is the preference: command() stops at the first entry whose program is found.
const QList<Candidate>& candidates() {
    static const QList<Candidate> all {
        {u"GNOME Screenshot"_s, {u"gnome-screenshot"_s, u"--interactive"_s}},
        {u"Spectacle"_s, {u"spectacle"_s}},
        // Its configuration window is where its save folder is set.
        {u"Flameshot"_s, {u"flameshot"_s, u"config"_s}},
        {u"Xfce Screenshooter"_s, {u"xfce4-screenshooter"_s}},
    };
    return all;
}

}  // namespace

QStringList toolNames() {
    QStringList names;
    for (const Candidate& candidate : candidates()) {
        names.append(candidate.name);
    }
    return names;
}

std::optional<QStringList> command(const std::function<QString(const QString& name)>& findExecutable) {
    for (const Candidate& candidate : candidates()) {
        const QString path = findExecutable(candidate.command.first());
        if (!path.isEmpty()) {
            QStringList found = candidate.command;
            // Only the program word becomes a path; later words, such as --interactive, stay as
            // listed.
            found.first() = path;
            return found;
        }
    }
    return std::nullopt;
}

bool open() {
    const auto found = command([](const QString& name) { return QStandardPaths::findExecutable(name); });
    // The test of found comes first, so an empty result is never dereferenced.
    return found && QProcess::startDetached(found->first(), found->mid(1));
}

}  // namespace ScreenshotTool
