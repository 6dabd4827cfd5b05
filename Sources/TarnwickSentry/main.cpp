#include "SentryProgram.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>

int main(int argc, char** argv) {
    // A parent that closed its end must make the write of "ready" fail, not end the guard silently.
    std::signal(SIGPIPE, SIG_IGN);
    // A write past the file size limit must fail like one on a full disk, so
    // the lease puts the setting back, instead of ending the guard mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication application(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return runSentry(arguments, 0, 1, 2);
}
