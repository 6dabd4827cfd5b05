#include "Platform/BrowserLauncher.h"

#include <QProcess>

using namespace Qt::StringLiterals;

namespace BrowserLauncher {

void open(const QUrl& url, QObject* context, const std::function<void()>& failed) {
    // The shell is the only child: once the grace time is over it ends with
    // success and leaves xdg-open (and any browser it started) running on its
    // own, so nothing of the browser dies with this program.
    const QString script = uR"(command -v xdg-open >/dev/null 2>&1 || exit 127
xdg-open "$1" </dev/null >/dev/null 2>&1 &
opener=$!
trap 'exit 0' USR1
( sleep "$2"; kill -USR1 $$ ) >/dev/null 2>&1 &
watch=$!
wait "$opener"
status=$?
kill "$watch" 2>/dev/null
exit "$status")"_s;
    auto* process = new QProcess(context);
    process->setProgram(u"/bin/sh"_s);
    process->setArguments({u"-c"_s, script, u"sh"_s, url.toString(QUrl::FullyEncoded), QString::number(graceSeconds)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && failed) {
            failed();
        }
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            if (failed) {
                failed();
            }
            process->deleteLater();
        }
    });
    process->start();
}

}  // namespace BrowserLauncher
