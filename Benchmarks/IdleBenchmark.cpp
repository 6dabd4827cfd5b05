// What the application costs while nothing happens. The real program runs on
// a virtual X server of its own with an isolated data folder; 0, 5 and 14
// screenshots of 3840 x 2160 arrive in its incoming folder, and once their
// cards are up and their transfer copies written, the process is watched from
// outside for ten seconds. Counters, per second of that window: context
// switches of all its threads (wake-ups) and CPU time in percent of one core;
// and the resident memory the cards added, per card.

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

#include <benchmark/benchmark.h>

#include <random>

#include <sys/prctl.h>
#include <signal.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr double window = 10;

// Panels, text-like strokes and a noisy area, so the image codes like a screenshot.
QByteArray screenshotPng(int seed) {
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(QColor(246, 246, 248));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 3840, 56), QColor(222, 224, 230));
    painter.fillRect(QRect(0, 56, 520, 2104), QColor(236, 238, 242));
    std::mt19937 random(seed);
    for (int y = 120; y < 2100; y += 38) {
        for (int x = 560; x < 3600; x += 24 + int(random() % 40)) {
            painter.fillRect(QRect(x, y, 12 + int(random() % 30), 18), QColor(40 + int(random() % 60), 40, 50));
        }
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool waitFor(const std::function<bool()>& done, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

void startTied(QProcess& process, const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment) {
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(environment);
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ProcessCost {
    qint64 switches = 0;
    double cpuSeconds = 0;
    qint64 residentBytes = 0;
};

qint64 statusField(const QByteArray& status, const QByteArray& name) {
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':')) {
            return line.mid(name.size() + 1).trimmed().split(' ').front().toLongLong();
        }
    }
    return 0;
}

// Context switches summed over the threads (the process's own line counts
// only its first thread); CPU time of the whole process, ended threads included.
ProcessCost sample(qint64 pid) {
    ProcessCost cost;
    const QString tasks = u"/proc/%1/task"_s.arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = readFile(tasks + u'/' + task + u"/status"_s);
        cost.switches += statusField(status, "voluntary_ctxt_switches") +
                         statusField(status, "nonvoluntary_ctxt_switches");
    }
    const QByteArray stat = readFile(u"/proc/%1/stat"_s.arg(pid));
    // Fields after the command's closing parenthesis, which may itself hold spaces.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 13) {
        cost.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }
    cost.residentBytes = statusField(readFile(u"/proc/%1/status"_s.arg(pid)), "VmRSS") * 1024;
    return cost;
}

int transferCopies(const QString& dataFolder) {
    int count = 0;
    QDirIterator files(dataFolder + u"/transfers"_s, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

int visibleCards(const QProcessEnvironment& environment) {
    QProcess search;
    startTied(search, u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--class"_s, u"Tarnwick"_s}, environment);
    if (!search.waitForFinished(20000)) {
        return 0;
    }
    return int(search.readAllStandardOutput().count('\n'));
}

void RestWithCards(benchmark::State& run) {
    const int cards = int(run.range(0));
    QTemporaryDir home;
    QProcess server;
    startTied(server, u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"1920x1080x24"_s, u"-nolisten"_s, u"tcp"_s},
              QProcessEnvironment::systemEnvironment());
    QByteArray number;
    if (!waitFor([&] {
            server.waitForReadyRead(100);
            number += server.readAllStandardOutput();
            return number.contains('\n');
        }, 30000)) {
        run.SkipWithError("Xvfb did not start");
        return;
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    environment.insert(u"DISPLAY"_s, u":"_s + QString::fromLatin1(number.trimmed()));
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"share"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"runtime"_s));
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + home.filePath(u"no-bus"_s));
    const QString data = home.filePath(u"data"_s);
    environment.insert(u"TARNWICK_DATA_DIR"_s, data);
    for (const QString& name : {u"XAUTHORITY"_s, u"WAYLAND_DISPLAY"_s, u"XDG_SESSION_TYPE"_s, u"QT_SCALE_FACTOR"_s,
                                u"TARNWICK_WATCH_DIR"_s, u"TARNWICK_VIDEO_WATCH_DIR"_s,
                                u"TARNWICK_ENABLE_THUMBNAIL_LEASE"_s, u"VORLANE_BUNDLE_DIR"_s}) {
        environment.remove(name);
    }
    QDir().mkpath(home.filePath(u"runtime"_s));
    QFile::setPermissions(home.filePath(u"runtime"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcess application;
    application.setProcessChannelMode(QProcess::MergedChannels);
    application.setStandardOutputFile(home.filePath(u"application.log"_s));
    startTied(application, QStringLiteral(TARNWICK_PROGRAM), {}, environment);
    const qint64 pid = application.processId();
    const QString incoming = data + u"/incoming"_s;
    if (!application.waitForStarted(10000) || !waitFor([&] { return QDir(incoming).exists(); }, 30000)) {
        run.SkipWithError("the application did not start");
        return;
    }
    // Past start-up: the first windows are drawn and the watch is set.
    QThread::msleep(3000);
    const ProcessCost empty = sample(pid);

    const QString staging = home.filePath(u"staging"_s);
    QDir().mkpath(staging);
    for (int i = 0; i < cards; ++i) {
        const QString name = u"Screenshot 2024-05-01 at 10.00.%1.png"_s.arg(i, 2, 10, QChar(u'0'));
        QFile file(staging + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(screenshotPng(i + 1));
        file.close();
        QFile::rename(file.fileName(), incoming + u'/' + name);
    }
    if (!waitFor([&] { return transferCopies(data) >= cards; }, 180000)) {
        run.SkipWithError("the cards' transfer copies did not arrive");
        return;
    }
    // The cards have drawn and the work of their arrival has ended.
    QThread::msleep(3000);

    for (auto _ : run) {
        const ProcessCost before = sample(pid);
        QElapsedTimer timer;
        timer.start();
        QThread::msleep(qint64(window * 1000));
        const ProcessCost after = sample(pid);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        run.SetIterationTime(seconds);
        run.counters["wakeups_per_s"] = double(after.switches - before.switches) / seconds;
        run.counters["cpu_percent"] = 100 * (after.cpuSeconds - before.cpuSeconds) / seconds;
        run.counters["resident_MB"] = double(after.residentBytes) / 1e6;
        if (cards > 0) {
            run.counters["MB_per_card"] = double(after.residentBytes - empty.residentBytes) / 1e6 / cards;
        }
    }
    run.counters["visible_windows"] = visibleCards(environment);

    ::kill(pid_t(pid), SIGTERM);
    application.waitForFinished(30000);
    server.terminate();
    server.waitForFinished(10000);
}

}  // namespace

BENCHMARK(RestWithCards)->Arg(0)->Arg(5)->Arg(14)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
