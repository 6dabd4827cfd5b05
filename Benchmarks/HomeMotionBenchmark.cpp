// What the animated home window costs: the main window's home view at its
// 600 × 380, shown and drawn by the platform the benchmark runs on, for ten
// seconds while its window counts as active (the pills drift, the bubble
// floats and morphs, the glass wobbles) and ten seconds while it does not.
// Counters: the share of one core the process used, the frames drawn per
// second, the processor time per frame, and how often the glass had to be
// drawn anew rather than only turned and moved.

#include "App/AppController.h"
#include "Home/HomeStage.h"
#include "Home/HomeView.h"
#include "Home/HomeViewModel.h"
#include "Home/HomeWindowActivity.h"
#include "Ports/DialogPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace {

class NoDialogs final : public DialogPort {
public:
    int alert(const Alert&) override { return 0; }
    std::optional<QUrl> savePanel(const SavePanel&) override { return std::nullopt; }
    std::optional<QStringList> openPanel(const OpenPanel&) override { return std::nullopt; }
};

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

void measure(benchmark::State& state, bool active) {
    HomeWindow window;
    window.view->model().setWindowActive(active);
    // Let the first frames and the sprite's first rendering pass.
    window.run(0.5);
    constexpr double seconds = 10;
    double used = 0;
    double wall = 0;
    int frames = 0;
    const int glassBefore = window.view->stage()->glassSprite().renders();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        used = window.run(seconds);
        wall = double(timer.nsecsElapsed()) / 1e9;
        frames = window.frames;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent_of_one_core"] = 100 * used / wall;
    state.counters["frames_per_second"] = frames / wall;
    state.counters["cpu_ms_per_frame"] = frames > 0 ? 1000 * used / frames : 0;
    state.counters["glass_drawings_per_second"] = (window.view->stage()->glassSprite().renders() - glassBefore) / wall;
}

void AnimatedHomeWindowWhileActive(benchmark::State& state) {
    measure(state, true);
}

void HomeWindowWhileInactive(benchmark::State& state) {
    measure(state, false);
}

}  // namespace

BENCHMARK(AnimatedHomeWindowWhileActive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HomeWindowWhileInactive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
