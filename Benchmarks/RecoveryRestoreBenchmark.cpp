// What bringing back the images of an earlier run costs, for 100, 1,000 and
// 5,000 of them. A data folder is prepared as a run would leave it: that many
// screenshots of 1920 x 1080 that still need their first save, each with its
// private copy and its recovery record (and, as a second case, 150 captures
// of whole web pages, 1280 x 6000 each). The real program then starts on it on
// a virtual X server of its own, twice: first with no transfer copies (every
// image is rendered again), then once more on what the first start left (the
// copies are taken over).
//
// Counters per start: seconds until the home window is mapped; seconds until
// every record is restored (an earlier transfer folder that no image takes
// over is removed then, so the benchmark plants one); seconds until every
// image has its transfer copy; the longest the program's event loop kept a
// ping waiting between the home window's showing and that moment (the main
// thread's longest block); the peak resident memory, and the resident memory
// once the program is at rest again. Beside them, in the same run: the same
// files decoded, each with a card's thumbnail, on every core in the
// benchmark's own process, and the machine's load.
//
// Goals: from 1,000 screenshots on, every image is ready (has its transfer
// copy) within twice that plain-decode anchor, at either start; up to 1,000,
// the program is back within 100 MB resident at rest.

#include "Files/Expiration.h"
#include "Files/RecoveryRecord.h"
#include "Models/EditState.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <benchmark/benchmark.h>

#include "BenchmarkGoal.h"
#include "ProgramRun.h"
#include "ScreenshotLike.h"
#include "XWindows.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <signal.h>

using namespace Qt::StringLiterals;

namespace {

double statusMB(qint64 pid, const QByteArray& name) {
    for (const QByteArray& line : readFile(u"/proc/%1/status"_s.arg(pid)).split('\n')) {
        if (line.startsWith(name + ':')) {
            return double(line.mid(name.size() + 1).trimmed().split(' ').front().toLongLong()) / 1024.0;
        }
    }
    return 0;
}

constexpr double restingGoalMB = 100;

// A data folder as a run leaves it with `records` screenshots (or captures
// of whole web pages) never saved.
void prepare(const QString& data, int records, bool pages) {
    QDir().mkpath(data + u"/originals"_s);
    std::vector<QByteArray> pictures;
    for (int seed = 1; seed <= 10; ++seed) {
        pictures.push_back(pages ? encoded(screenshotLike(1280, 6000, unsigned(seed)).convertToFormat(QImage::Format_RGB32),
                                           "PNG")
                                 : fullHdScreenshotPng(unsigned(seed)));
    }
    std::vector<RecoveryRecord> list;
    for (int i = 0; i < records; ++i) {
        const QUuid id = QUuid::createUuid();
        const QString copy = id.toString(QUuid::WithoutBraces).toUpper() + u".image"_s;
        QFile file(data + u"/originals/"_s + copy);
        file.open(QIODevice::WriteOnly);
        const QByteArray& picture = pictures[std::size_t(i) % pictures.size()];
        file.write(picture);
        const EditState state(ImageFormat::png, pages ? 1280 : 1920);
        const QString name = pages ? u"Page %1.png"_s.arg(i, 4, 10, QChar(u'0'))
                                   : u"Screenshot 2024-05-01 at 10.%1.png"_s.arg(i, 4, 10, QChar(u'0'));
        list.emplace_back(id, name, std::nullopt, std::nullopt, std::nullopt, state, state,
                          Expiration(pages ? Origin::imported : Origin::screenshot, 300), copy, true, std::nullopt,
                          std::nullopt);
    }
    QFile recovery(data + u"/recovery.json"_s);
    recovery.open(QIODevice::WriteOnly);
    recovery.write(RecoveryRecord::encodeList(list));
}

// The anchor: every private copy decoded with a thumbnail of 300 pixels, on every core.
double plainDecodes(const QString& data) {
    const QStringList files = QDir(data + u"/originals"_s).entryList(QDir::Files);
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    std::atomic<qint64> pixels {0};
    QElapsedTimer timer;
    timer.start();
    for (const QString& name : files) {
        pool.start([&pixels, path = data + u"/originals/"_s + name] {
            QImageReader reader(path);
            const QImage image = reader.read();
            const QImage thumbnail = image.scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            pixels += thumbnail.width();
        });
    }
    pool.waitForDone();
    benchmark::DoNotOptimize(pixels.load());
    return double(timer.nsecsElapsed()) / 1e9;
}

// An earlier transfer folder no record takes over: restoring removes it once every record is in.
QString plantMarker(const QString& data) {
    const QString marker =
        data + u"/transfers/"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(marker);
    return marker;
}

void restoreRun(benchmark::State& run, bool pages) {
    const int records = int(run.range(0));
    QTemporaryDir home;
    QProcess server;
    const std::optional<QString> shown = startDisplay(run, server);
    if (!shown) {
        return;
    }
    const QProcessEnvironment environment = isolatedProgramEnvironment(home.path(), *shown);
    const QString data = home.filePath(u"data"_s);
    prepare(data, records, pages);
    run.counters["cores"] = QThread::idealThreadCount();

    for (auto _ : run) {
        const double anchor = plainDecodes(data);
        run.counters["anchor_plain_decodes_s"] = anchor;
        for (const std::string start : {"first", "again"}) {
            run.counters[start + "_load"] = loadAverage();
            const QString marker = plantMarker(data);
            XWindows windows(*shown);
            QProcess application;
            application.setProcessChannelMode(QProcess::MergedChannels);
            application.setStandardOutputFile(home.filePath(u"application.log"_s), QIODevice::Append);
            QElapsedTimer timer;
            timer.start();
            startTied(application, QStringLiteral(TARNWICK_PROGRAM), {}, environment);
            const qint64 pid = application.processId();
            const std::optional<xcb_window_t> window =
                application.waitForStarted(10000) ? windows.waitForMapped("_NET_WM_WINDOW_TYPE_NORMAL", 600000)
                                                  : std::nullopt;
            if (!window) {
                run.SkipWithError("the home window never showed");
                return;
            }
            const double homeShown = double(timer.nsecsElapsed()) / 1e9;
            // Pinged without pause until every image is ready: the longest
            // answer is the longest the main thread was busy.
            double longest = 0;
            int slow = 0;
            double restored = 0;
            const auto ready = [&] {
                if (restored == 0 && !QFileInfo::exists(marker)) {
                    restored = double(timer.nsecsElapsed()) / 1e9;
                }
                return restored > 0 && transferCopies(data) >= records;
            };
            while (!ready()) {
                const std::optional<double> answer = windows.ping(*window, 600000);
                if (!answer) {
                    run.SkipWithError("the program stopped answering");
                    return;
                }
                longest = std::max(longest, *answer);
                if (*answer > 50) {
                    ++slow;
                    if (qEnvironmentVariableIsSet("BENCHMARK_VERBOSE")) {
                        std::fprintf(stderr, "%s: %.0f ms at %.2f s\n", start.c_str(), *answer, double(timer.elapsed()) / 1000);
                    }
                }
                if (timer.elapsed() > 1800000) {
                    run.SkipWithError("not every restored image got its transfer copy");
                    return;
                }
                QThread::msleep(2);
            }
            const double copied = double(timer.nsecsElapsed()) / 1e9;
            run.counters[start + "_home_shown_s"] = homeShown;
            run.counters[start + "_restored_s"] = restored;
            run.counters[start + "_copies_s"] = copied;
            run.counters[start + "_longest_block_ms"] = longest;
            run.counters[start + "_blocks_over_50ms"] = slow;
            // The same pings once everything is done: what the machine itself adds.
            double idle = 0;
            for (QElapsedTimer settled; !settled.isValid() || settled.elapsed() < 2000; QThread::msleep(2)) {
                if (!settled.isValid()) {
                    settled.start();
                }
                idle = std::max(idle, windows.ping(*window, 60000).value_or(60000));
            }
            run.counters[start + "_idle_longest_ping_ms"] = idle;
            run.counters[start + "_peak_MB"] = statusMB(pid, "VmHWM");
            // At rest: the program hands memory back a little after its work ends.
            double rest = statusMB(pid, "VmRSS");
            waitFor([&] { return (rest = statusMB(pid, "VmRSS")) <= restingGoalMB; }, 10000);
            run.counters[start + "_rest_MB"] = rest;
            const std::string figures = start + " start, " + std::to_string(records) + " records: ";
            if (!pages && records >= 1000) {
                goal(run, start + "_ready_within_2x_anchor", copied <= 2 * anchor,
                     figures + std::to_string(copied) + " s to every copy, anchor " + std::to_string(anchor) + " s");
            }
            if (!pages && records <= 1000) {
                goal(run, start + "_rest_within_100MB", rest <= restingGoalMB,
                     figures + std::to_string(rest) + " MB resident at rest");
            }
            run.SetIterationTime(copied);
            ::kill(pid_t(pid), SIGTERM);
            application.waitForFinished(60000);
        }
    }
    server.terminate();
    server.waitForFinished(10000);
}

void RestoreRecords(benchmark::State& run) {
    restoreRun(run, false);
}

void RestorePageCaptures(benchmark::State& run) {
    restoreRun(run, true);
}

}  // namespace

BENCHMARK(RestoreRecords)->Arg(100)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(RestorePageCaptures)->Arg(150)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
