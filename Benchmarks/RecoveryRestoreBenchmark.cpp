// What bringing back 1,000 images of an earlier run costs. A data folder is
// prepared as a run would leave it: 1,000 screenshots of 1920 x 1080 that
// still need their first save, each with its private copy and its recovery
// record. The real program then starts on it on a virtual X server of its
// own, twice: first with no transfer copies (every image is rendered again),
// then once more on what the first start left (the copies are taken over).
// Counters per start: seconds until the program has restored every record
// and watches its folder, seconds until every image has its transfer copy,
// the peak resident memory, and the resident memory 5 s after that.

#include "Files/Expiration.h"
#include "Files/RecoveryRecord.h"
#include "Models/EditState.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>

#include "FolderWatches.h"
#include "ProgramRun.h"

#include <random>
#include <string>

#include <signal.h>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int records = 1000;

double statusMB(qint64 pid, const QByteArray& name) {
    for (const QByteArray& line : readFile(u"/proc/%1/status"_s.arg(pid)).split('\n')) {
        if (line.startsWith(name + ':')) {
            return double(line.mid(name.size() + 1).trimmed().split(' ').front().toLongLong()) / 1024.0;
        }
    }
    return 0;
}


// A data folder as a run leaves it with `records` screenshots never saved.
void prepare(const QString& data) {
    QDir().mkpath(data + u"/originals"_s);
    std::vector<QByteArray> pictures;
    for (int seed = 1; seed <= 10; ++seed) {
        pictures.push_back(fullHdScreenshotPng(seed));
    }
    std::vector<RecoveryRecord> list;
    for (int i = 0; i < records; ++i) {
        const QUuid id = QUuid::createUuid();
        const QString copy = id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        QFile file(data + u"/originals/"_s + copy);
        file.open(QIODevice::WriteOnly);
        file.write(pictures[std::size_t(i) % pictures.size()]);
        const EditState state(ImageFormat::png, 1920);
        list.emplace_back(id, u"Screenshot 2024-05-01 at 10.%1.png"_s.arg(i, 4, 10, QChar(u'0')), std::nullopt,
                          std::nullopt, std::nullopt, state, state, Expiration(Origin::screenshot, 300), copy, true,
                          std::nullopt, std::nullopt);
    }
    QFile recovery(data + u"/recovery.json"_s);
    recovery.open(QIODevice::WriteOnly);
    recovery.write(RecoveryRecord::encodeList(list));
}

void Restore1000Records(benchmark::State& run) {
    QTemporaryDir home;
    QProcess server;
    const std::optional<QString> shown = startDisplay(server);
    if (!shown) {
        run.SkipWithError("Xvfb did not start");
        return;
    }
    const QProcessEnvironment environment = isolatedProgramEnvironment(home.path(), *shown);
    const QString data = home.filePath(u"data"_s);
    prepare(data);

    for (auto _ : run) {
        for (const std::string start : {"first", "again"}) {
            QProcess application;
            application.setProcessChannelMode(QProcess::MergedChannels);
            application.setStandardOutputFile(home.filePath(u"application.log"_s), QIODevice::Append);
            QElapsedTimer timer;
            timer.start();
            startTied(application, QStringLiteral(TARNWICK_PROGRAM), {}, environment);
            const qint64 pid = application.processId();
            if (!application.waitForStarted(10000) ||
                !waitFor([&] { return folderWatches(pid, data + u"/incoming"_s) > 0; }, 600000)) {
                run.SkipWithError("the application did not restore its records");
                return;
            }
            const double restored = double(timer.nsecsElapsed()) / 1e9;
            if (!waitFor([&] { return transferCopies(data) >= records; }, 1200000)) {
                run.SkipWithError("not every restored image got its transfer copy");
                return;
            }
            const double copied = double(timer.nsecsElapsed()) / 1e9;
            QThread::msleep(5000);
            run.counters[start + "_restored_s"] = restored;
            run.counters[start + "_copies_s"] = copied;
            run.counters[start + "_peak_MB"] = statusMB(pid, "VmHWM");
            run.counters[start + "_settled_MB"] = statusMB(pid, "VmRSS");
            run.counters[start + "_transfer_files"] = transferCopies(data);
            run.SetIterationTime(copied);
            ::kill(pid_t(pid), SIGTERM);
            application.waitForFinished(60000);
        }
    }
    server.terminate();
    server.waitForFinished(10000);
}

}  // namespace

BENCHMARK(Restore1000Records)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
