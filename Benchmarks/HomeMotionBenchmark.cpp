// What the animated home window costs: the main window's home view at its
// 600 × 380, shown and drawn by the platform the benchmark runs on, for ten
// seconds while its window counts as active (the pills drift, the bubble
// floats and morphs, the glass wobbles) and ten seconds while it does not.
// Counters: the share of one core the process used, its wake-ups (context
// switches of all its threads), the frames drawn per second, the processor
// time per frame, and how often the glass had to be drawn anew rather than
// only turned and moved. The anchor is a plain window of the same size that
// repaints the same area as often with one flat fill: what thirty frames a
// second cost at the least.
//
// The cases on X run this program again on a virtual X server of its own
// and watch it from outside, with the server's own processor time and wake-ups;
// the program connects to that server as the application does.

#include "App/AppController.h"
#include "Home/HomeGlassMotion.h"
#include "Home/HomeStage.h"
#include "Home/HomeView.h"
#include "Home/HomeViewModel.h"
#include "Home/HomeWindowActivity.h"
#include "Platform/DisplayConnection.h"
#include "Ports/DialogPort.h"

#include "ProgramRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include <unistd.h>

namespace {

class NoDialogs final : public DialogPort {
public:
    int alert(const Alert&) override { return 0; }
    std::optional<QUrl> savePanel(const SavePanel&) override { return std::nullopt; }
    std::optional<QStringList> openPanel(const OpenPanel&) override { return std::nullopt; }
};

qint64 statusField(const QByteArray& status, const QByteArray& name) {
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(name + ':')) {
            return line.mid(name.size() + 1).trimmed().toLongLong();
        }
    }
    return 0;
}

// Context switches of all threads of a process so far; `voluntary` leaves out
// those where the system took the processor from a running thread, which grow
// with the machine's load rather than with the program's wake-ups.
qint64 wakeups(const QString& pid, bool voluntary = false) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    qint64 total = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray status = readFile(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        total += statusField(status, "voluntary_ctxt_switches") +
                 (voluntary ? 0 : statusField(status, "nonvoluntary_ctxt_switches"));
    }
    return total;
}

// Processor seconds of a whole process so far.
double processorSeconds(qint64 pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 13 ? double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK))
                              : 0;
}

double processorSeconds() {
    timespec now {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A home view in a window of its own, whose activity the benchmark decides.
struct HomeWindow {
    HomeWindow() {
        ::setenv("TARNWICK_DATA_DIR", QFile::encodeName(home.path() + QStringLiteral("/data")).constData(), 1);
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")).constData(), 1);
        ::setenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/share")).constData(), 1);
        // The artwork lies in the build's application folder.
        ::setenv("VORLANE_BUNDLE_DIR", VORLANE_DIR, 0);
        AppController::Ports ports;
        ports.dialogs = &dialogs;
        controller = std::make_unique<AppController>(std::move(ports));
        view = std::make_unique<HomeView>(*controller);
        view->resize(600, 380);
        view->show();
        // The platform here may have no notion of focus: the benchmark says what is active.
        view->activity().stop();
        view->activity().changed = nullptr;
        // Nothing hovered or focused: the "＋" button's glass runs at its own pace.
        view->setFocus();
        QObject::connect(&view->stage()->motion(), &HomeMotion::tick, [this] { ++frames; });
    }

    // Runs the event loop for `seconds`; returns the processor seconds used and counts frames.
    double run(double seconds) {
        frames = 0;
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        const double before = processorSeconds();
        loop.exec();
        return processorSeconds() - before;
    }

    QTemporaryDir home;
    NoDialogs dialogs;
    std::unique_ptr<AppController> controller;
    std::unique_ptr<HomeView> view;
    int frames = 0;
};

// Runs the event loop for `seconds`.
void spin(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Tells a benchmark watching this run from outside that the measured part begins.
void signalMeasuring() {
    if (const QByteArray ready = qgetenv("HOME_MOTION_READY_FILE"); !ready.isEmpty()) {
        QFile file(QFile::decodeName(ready));
        file.open(QIODevice::WriteOnly);
    }
}

// Runs `spinFor`, which runs the event loop and answers the frames it drew, as
// the benchmark's one iteration, and gives what that cost.
template <typename Spin>
void timeFrames(benchmark::State& state, const Spin& spinFor) {
    const QString self = QString::number(QCoreApplication::applicationPid());
    double used = 0;
    double wall = 0;
    qint64 switches = 0;
    qint64 voluntary = 0;
    int frames = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const qint64 before = wakeups(self);
        const qint64 voluntaryBefore = wakeups(self, true);
        const double start = processorSeconds();
        frames = spinFor();
        used = processorSeconds() - start;
        switches = wakeups(self) - before;
        voluntary = wakeups(self, true) - voluntaryBefore;
        wall = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent_of_one_core"] = 100 * used / wall;
    state.counters["wakeups_per_s"] = double(switches) / wall;
    state.counters["voluntary_wakeups_per_s"] = double(voluntary) / wall;
    state.counters["frames_per_second"] = frames / wall;
    state.counters["cpu_ms_per_frame"] = frames > 0 ? 1000 * used / frames : 0;
}

void measure(benchmark::State& state, bool active, double warmUp = 0.5) {
    HomeWindow window;
    window.view->model().setWindowActive(active);
    // Let the first frames and the sprite's first rendering pass.
    window.run(warmUp);
    signalMeasuring();
    const int glassBefore = window.view->stage()->glassSprite().renders();
    QElapsedTimer timer;
    timer.start();
    timeFrames(state, [&] {
        window.run(10);
        return window.frames;
    });
    const double wall = double(timer.nsecsElapsed()) / 1e9;
    state.counters["glass_drawings_per_second"] = (window.view->stage()->glassSprite().renders() - glassBefore) / wall;
    state.counters["glass_outlines_kept"] = double(window.view->stage()->glassSprite().kept());
}

// The anchor: a window of the home view's size that repaints the area the
// home view's motion repaints, as often, with one flat fill.
class PlainWindow final : public QWidget {
public:
    explicit PlainWindow(const QRect& area) : area_(area) {
        resize(600, 380);
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(HomeMotion::frameMilliseconds);
        QObject::connect(&ticker_, &QTimer::timeout, this, [this] {
            ++frames;
            update(area_);
        });
        ticker_.start();
    }
    int frames = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(area_, (frames % 2) ? QColor(240, 240, 242) : QColor(238, 238, 240));
    }

private:
    QRect area_;
    QTimer ticker_;
};

void AnimatedHomeWindowWhileActive(benchmark::State& state) {
    measure(state, true);
}

// Once the glass's outline has gone round its loop, every outline is drawn and kept.
void AnimatedHomeWindowAfterOneLoop(benchmark::State& state) {
    measure(state, true, 15);
}

void HomeWindowWhileInactive(benchmark::State& state) {
    measure(state, false);
}

void PlainWindowRepaintingAsOften(benchmark::State& state) {
    QRect area;
    {
        HomeWindow home;
        area = home.view->stage()->motionArea().translated(home.view->stage()->mapTo(home.view.get(), QPoint()));
    }
    PlainWindow plain(area);
    plain.show();
    spin(0.5);
    signalMeasuring();
    timeFrames(state, [&] {
        plain.frames = 0;
        spin(10);
        return plain.frames;
    });
    state.counters["repainted_area_px"] = double(area.width()) * area.height();
}

// One of the cases above run again by this program on an X server of its own,
// watched from outside with the server for nine of the ten seconds it runs:
// the kernel counts processor time in hundredths of a second.
void onX(benchmark::State& state, const char* name) {
    QTemporaryDir home;
    QProcess server;
    const std::optional<QString> display = startDisplay(state, server);
    if (!display) {
        return;
    }
    // The window on X talks to the display as every window of the application does.
    DisplayConnection::chooseBeforeConnecting();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), *display);
    const QString ready = home.filePath(QStringLiteral("measuring"));
    environment.insert(QStringLiteral("HOME_MOTION_READY_FILE"), ready);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startTied(child, QCoreApplication::applicationFilePath(),
              {QStringLiteral("--benchmark_filter=^%1/").arg(QLatin1String(name))}, environment);
    if (!child.waitForStarted(10000) || !waitFor([&] { return QFile::exists(ready) || child.state() == QProcess::NotRunning; }, 60000) ||
        child.state() == QProcess::NotRunning) {
        state.SkipWithError("the window did not start on X");
        return;
    }
    const QString pid = QString::number(child.processId());
    const QString serverPid = QString::number(server.processId());
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const qint64 switches = wakeups(pid);
        const qint64 voluntary = wakeups(pid, true);
        const qint64 serverSwitches = wakeups(serverPid);
        const double used = processorSeconds(child.processId());
        const double serverUsed = processorSeconds(server.processId());
        QThread::msleep(9000);
        const double wall = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_one_core"] = 100 * (processorSeconds(child.processId()) - used) / wall;
        state.counters["wakeups_per_s"] = double(wakeups(pid) - switches) / wall;
        state.counters["voluntary_wakeups_per_s"] = double(wakeups(pid, true) - voluntary) / wall;
        state.counters["x_server_cpu_percent"] = 100 * (processorSeconds(server.processId()) - serverUsed) / wall;
        state.counters["x_server_wakeups_per_s"] = double(wakeups(serverPid) - serverSwitches) / wall;
    }
    child.waitForFinished(60000);
    server.terminate();
    server.waitForFinished(10000);
}

// The glass alone: drawing each of its outlines once, then turning and moving a kept drawing.
void GlassDrawingsAndTurns(benchmark::State& state) {
    QImage canvas(120, 120, QImage::Format_ARGB32_Premultiplied);
    const std::vector<HomeGlass::Radii>& outlines = HomeGlassMotion::shapeSamples();
    double drawing = 0;
    double turning = 0;
    constexpr int turns = 300;
    for (auto _ : state) {
        HomeGlass::Sprite sprite;
        double start = processorSeconds();
        for (const HomeGlass::Radii& radii : outlines) {
            HomeGlass::Pose pose;
            pose.radii = radii;
            QPainter painter(&canvas);
            sprite.paint(painter, QRectF(30, 30, 52, 52), {}, pose);
        }
        drawing = (processorSeconds() - start) / double(sprite.renders());
        start = processorSeconds();
        for (int i = 0; i < turns; ++i) {
            HomeGlass::Pose pose = HomeGlassMotion::poseAt(i / 30.0);
            pose.radii = outlines.front();
            QPainter painter(&canvas);
            sprite.paint(painter, QRectF(30, 30, 52, 52), {}, pose);
        }
        turning = (processorSeconds() - start) / turns;
    }
    state.counters["cpu_ms_per_drawing"] = 1000 * drawing;
    state.counters["cpu_ms_per_turned_frame"] = 1000 * turning;
}

void AnimatedHomeWindowOnX(benchmark::State& state) {
    onX(state, "AnimatedHomeWindowWhileActive");
}

void AnimatedHomeWindowAfterOneLoopOnX(benchmark::State& state) {
    onX(state, "AnimatedHomeWindowAfterOneLoop");
}

void PlainWindowRepaintingAsOftenOnX(benchmark::State& state) {
    onX(state, "PlainWindowRepaintingAsOften");
}

}  // namespace

BENCHMARK(AnimatedHomeWindowWhileActive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AnimatedHomeWindowAfterOneLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HomeWindowWhileInactive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWindowRepaintingAsOften)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GlassDrawingsAndTurns)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AnimatedHomeWindowOnX)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(AnimatedHomeWindowAfterOneLoopOnX)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWindowRepaintingAsOftenOnX)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
