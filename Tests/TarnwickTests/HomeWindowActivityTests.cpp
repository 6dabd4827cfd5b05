/*
 * Drives a probe that decides whether the window around a view counts as active, first with inputs
 * set by hand and at the end with Qt's own window state. The fixture shows a window, puts a view
 * into it and collects what the probe's callback delivers. A test changes a field of the desk,
 * sends the Qt event that announces it and then turns the event loop, because the probe evaluates
 * on the event but delivers its report on a later turn. The collected list therefore shows the
 * values, their order and that repeats were dropped.
 */
#include "Home/HomeWindowActivity.h"

#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The desktop as the probe reads it, set by hand.
struct Desk {
    // The defaults describe an active window, so changing a single field is enough to make it
    // inactive.
    bool applicationActive = true;
    bool active = true;
    bool visible = true;
    bool minimised = false;
    bool exposed = true;
    // Raised by the applicationActive input alone, so it counts evaluations that got as far as
    // that question.
    int reads = 0;

    // The lambdas keep a pointer to this desk: it must stay at its address and outlive the probe,
    // and a changed field shows at the next evaluation.
    HomeWindowActivity::Inputs inputs() {
        HomeWindowActivity::Inputs inputs;
        inputs.applicationActive = [this] {
            ++reads;
            return applicationActive;
        };
        inputs.active = [this](const QWidget&) { return active; };
        inputs.visible = [this](const QWidget&) { return visible; };
        inputs.minimised = [this](const QWidget&) { return minimised; };
        inputs.exposed = [this](const QWidget&) { return exposed; };
        return inputs;
    }
};

// The second pass delivers what handlers in the first one posted, such as a report queued during
// that pass.
void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A shown window holding the view the probe watches; reports are collected.
struct ActivityFixture {
    ActivityFixture() {
        window.resize(200, 100);
        window.show();
        view = new QWidget(&window);
        activity = std::make_unique<HomeWindowActivity>(*view, desk.inputs());
        // Setting the callback after construction loses nothing, because the first report waits
        // for the event loop.
        activity->changed = [this](bool value) { reports.push_back(value); };
    }

    // sendEvent delivers before it returns, so the event can live on the stack and the probe has
    // already reacted when the caller goes on.
    void send(QObject* receiver, QEvent::Type type) {
        QEvent event(type);
        QCoreApplication::sendEvent(receiver, &event);
    }

    // Declared first so that it is destroyed last: the probe's inputs point into it.
    Desk desk;
    QWidget window;
    // Owned by the window as its child, until a test moves it elsewhere.
    QWidget* view = nullptr;
    std::unique_ptr<HomeWindowActivity> activity;
    std::vector<bool> reports;
};

}  // namespace

TEST(HomeWindowActivity, theFirstValueIsReportedOnTheNextTurnEvenWhenFalse) {
    ActivityFixture f;
    EXPECT_TRUE(f.reports.empty()) << "nothing is reported while the view is placed";
    EXPECT_EQ(f.activity->lastActive(), true);
    turn();
    EXPECT_EQ(f.reports, std::vector<bool> {true});

    Desk desk;
    QWidget loose;
    std::vector<bool> reports;
    HomeWindowActivity alone(loose, desk.inputs());
    alone.changed = [&](bool value) { reports.push_back(value); };
    turn();
    EXPECT_EQ(reports, std::vector<bool> {false}) << "a view in no window is inactive";
    EXPECT_EQ(desk.reads, 0) << "outside a window nothing else is asked";
}

TEST(HomeWindowActivity, eachConditionTurnsTheWindowInactiveAndBackThroughItsOwnEvent) {
    // Each row pairs one lost condition with the event that announces it, so a probe deaf to that
    // event fails on that row alone.
    const struct {
        const char* name;
        std::function<void(Desk&, bool lose)> set;
        std::function<void(ActivityFixture&)> announce;
    } cases[] = {
        {"another application became active", [](Desk& d, bool lose) { d.applicationActive = !lose; },
         [](ActivityFixture&) {
             // The argument stays Inactive even when the row restores the condition. The closing
             // true report thus shows that the probe asks its input and does not trust the
             // signal's value.
             emit qApp->applicationStateChanged(Qt::ApplicationInactive);
         }},
        {"another window took the focus", [](Desk& d, bool lose) { d.active = !lose; },
         [](ActivityFixture& f) { f.send(&f.window, QEvent::ActivationChange); }},
        {"the window was minimised", [](Desk& d, bool lose) { d.minimised = lose; },
         [](ActivityFixture& f) { f.send(&f.window, QEvent::WindowStateChange); }},
        {"the window was hidden", [](Desk& d, bool lose) { d.visible = !lose; },
         [](ActivityFixture& f) { f.send(&f.window, QEvent::Hide); }},
        {"the window was covered", [](Desk& d, bool lose) { d.exposed = !lose; },
         [](ActivityFixture& f) {
             // An empty region means nothing of the window is exposed. This event goes to the
             // QWindow, not the widget, and the handle exists because the fixture has shown the
             // window.
             QExposeEvent event {QRegion()};
             QCoreApplication::sendEvent(f.window.windowHandle(), &event);
         }},
    };
    for (const auto& c : cases) {
        ActivityFixture f;
        turn();
        c.set(f.desk, true);
        c.announce(f);
        // The one report so far is the initial true; the new value is still waiting for delivery.
        EXPECT_EQ(f.reports.size(), 1u) << c.name << ": reported before the next turn";
        turn();
        EXPECT_EQ(f.reports, (std::vector<bool> {true, false})) << c.name;
        // A second announcement with nothing changed reports nothing more.
        c.announce(f);
        turn();
        EXPECT_EQ(f.reports.size(), 2u) << c.name;
        c.set(f.desk, false);
        c.announce(f);
        turn();
        EXPECT_EQ(f.reports, (std::vector<bool> {true, false, true})) << c.name;
    }
}

TEST(HomeWindowActivity, theReportCarriesTheValueOfItsEvaluation) {
    ActivityFixture f;
    turn();
    f.desk.active = false;
    f.send(&f.window, QEvent::WindowDeactivate);
    // The window is active again before the report is delivered, with no new event.
    f.desk.active = true;
    // The false found at the event is what arrives, although the desk says true by now. Reading
    // again at delivery would have dropped the report as a repeat of true.
    turn();
    EXPECT_EQ(f.reports, (std::vector<bool> {true, false}));
}

TEST(HomeWindowActivity, afterStopNothingIsEvaluatedButAScheduledReportArrives) {
    ActivityFixture f;
    turn();
    f.desk.minimised = true;
    f.send(&f.window, QEvent::WindowStateChange);
    // Stopping falls between the evaluation and its delivery, which is the gap this test is about.
    f.activity->stop();
    turn();
    EXPECT_EQ(f.reports, (std::vector<bool> {true, false}));

    // Taken after the scheduled report arrived, so a higher count later could only come from a new
    // evaluation.
    const int reads = f.desk.reads;
    f.desk.minimised = false;
    f.send(&f.window, QEvent::WindowStateChange);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    turn();
    EXPECT_EQ(f.desk.reads, reads);
    EXPECT_EQ(f.reports.size(), 2u);
}

TEST(HomeWindowActivity, movingTheViewToAnotherWindowRegistersThereAndAGoneProbeReportsNothing) {
    ActivityFixture f;
    turn();
    QWidget other;
    other.show();
    f.desk.active = false;
    // No event is sent by hand here: the move itself has to make the probe evaluate in its new
    // window.
    f.view->setParent(&other);
    turn();
    EXPECT_EQ(f.reports, (std::vector<bool> {true, false}));

    // Only the new window's events count now.
    f.desk.active = true;
    f.send(&f.window, QEvent::ActivationChange);
    turn();
    EXPECT_EQ(f.reports.size(), 2u);
    f.send(&other, QEvent::ActivationChange);
    turn();
    EXPECT_EQ(f.reports, (std::vector<bool> {true, false, true}));

    // Taken out of every window, it is inactive.
    f.view->setParent(nullptr);
    turn();
    EXPECT_EQ(f.reports.back(), false);

    // A probe that goes before its report is delivered drops it.
    f.view->setParent(&f.window);
    // The four reports so far are true, false, true, false. The move back would add a fifth if the
    // probe lived until the next turn.
    f.activity.reset();
    turn();
    EXPECT_EQ(f.reports.size(), 4u);
    // Deleting a child takes it off its parent's list, so the window does not delete it a second
    // time.
    delete f.view;
}

TEST(HomeWindowActivity, readsQtsOwnStateOfARealWindow) {
    QWidget window;
    auto* view = new QWidget(&window);
    std::vector<bool> reports;
    // Without inputs the probe falls back on its own reading of Qt.
    HomeWindowActivity activity(*view);
    activity.changed = [&](bool value) { reports.push_back(value); };
    turn();
    EXPECT_EQ(reports, std::vector<bool> {false}) << "a window never shown";

    window.resize(200, 100);
    window.show();
    window.activateWindow();
    // The platform may need several turns to expose and activate a window, so this polls up to 50
    // times and stops at the first true.
    for (int i = 0; i < 50 && reports.back() != true; ++i) {
        turn();
    }
    EXPECT_EQ(reports.back(), true) << "shown, exposed and active";

    window.hide();
    turn();
    EXPECT_EQ(reports.back(), false) << "hidden";
}
