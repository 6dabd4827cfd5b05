#include "App/AppController.h"
#include "Appearance/AppearanceApplier.h"
#include "Appearance/QtTranslations.h"
#include "Batch/BatchPanelView.h"
#include "Batch/BatchSession.h"
#include "Cards/OverlayCoordinator.h"
#include "Editor/EditorView.h"
#include "Home/AboutView.h"
#include "Home/HomeView.h"
#include "Localization/ErrorDescription.h"
#include "Localization/VorLocalization.h"
#include "Menus/MainMenu.h"
#include "Menus/StatusItem.h"
#include "Platform/AppPaths.h"
#include "Platform/AutostartLoginItem.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/DisplayConnection.h"
#include "Platform/ProcessStart.h"
#include "Platform/QuitSignals.h"
#include "Platform/SingleInstance.h"
#include "Receiving/SkippedCaptureNotice.h"
#include "Settings/AppSettingsView.h"
#include "Widgets/AccessibleControls.h"
#include "Widgets/ControlTrace.h"
#include "Widgets/QtDialogs.h"
#include "Windows/MainToolbar.h"
#include "Windows/QtWindows.h"

#include <QApplication>
#include "Platform/MemoryRelease.h"

#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    MemoryRelease::keepBuffersForReuse();
    DisplayConnection::chooseBeforeConnecting();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setDesktopFileName(QStringLiteral("local.dovrik.tarnwick"));
    // Qt's own panels and buttons speak the language of the program's texts.
    QtTranslations::install(VorLocalization::language());
    QtTranslations::applyLocale(VorLocalization::language());
    // After the application's own factories, so that it is asked first.
    AccessibleControls::install();
    // The application lives in its status item and cards; closing the main window never quits.
    QApplication::setQuitOnLastWindowClosed(false);
    ControlTrace::startIfAsked();

    SingleInstance instance(AppPaths::dataDirectory());
    const QStringList arguments = QApplication::arguments();
    if (instance.claim(AppController::fileArguments(arguments), AppController::startsInBackground(arguments))
        == SingleInstance::Role::secondary) {
        return 0;
    }
    // An entry an earlier version wrote would open the main window at every login.
    try {
        AutostartLoginItem().keepInStep();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", describeError(failure).toUtf8().constData());
    }

    QtDialogs dialogs;
    AppearanceApplier appearance;
    AppController::Ports ports;
    ports.dialogs = &dialogs;
    ports.launchedAt = processStartTime();
    ports.applyAppearance = [&appearance](AppAppearance value) { appearance.apply(value); };
    // Made at start-up; reset before the controller goes.
    std::unique_ptr<StatusItem> statusItem;
    ports.makeCards = [&statusItem, &appearance](AppController& app) {
        auto cards = std::make_unique<OverlayCoordinator>(app);
        cards->setReduceTransparency(appearance.accessibility().reduceTransparency());
        QObject::connect(&appearance, &AppearanceApplier::accessibilityChanged, cards.get(),
                         [cards = cards.get()](const DesktopAccessibility& accessibility) {
                             cards->setReduceTransparency(accessibility.reduceTransparency());
                         });
        cards->statusItemGeometry = [&statusItem] {
            return statusItem && statusItem->trayIcon().isVisible() ? statusItem->trayIcon().geometry() : QRect();
        };
        return cards;
    };
    // Windows: the port must stay valid for as long as the controller; its
    // windows themselves go when the event loop ends.
    // The views are made only once the window first shows, after the controller exists.
    AppController* app = nullptr;
    // A capture that cannot be opened is told on the desktop, else in the
    // tray's message, else by the main window.
    FreedesktopNotifications notifications;
    SkippedCaptureNotice skippedCaptureNotice(
        notifications,
        [&statusItem](const QString& title, const QString& body) {
            // An icon set visible shows nothing where no tray is there to hold it.
            if (!statusItem || !statusItem->trayIcon().isVisible() || !QSystemTrayIcon::isSystemTrayAvailable()
                || !QSystemTrayIcon::supportsMessages()) {
                return false;
            }
            statusItem->trayIcon().showMessage(title, body, QSystemTrayIcon::Warning);
            return true;
        },
        [&app] {
            if (app) {
                app->showMainWindow();
            }
        });
    QtWindows::Parts windowParts;
    windowParts.main.makeToolbar = [&app](QWidget* parent) -> QWidget* { return new MainToolbar(*app, parent); };
    windowParts.main.makeHome = [&app, &appearance](QWidget* parent) -> QWidget* {
        auto* home = new HomeView(*app, parent);
        home->followDesktop(appearance);
        return home;
    };
    windowParts.main.makeEditor = [&app](QWidget* parent, const std::shared_ptr<ImageDocument>& document) -> QWidget* {
        return new EditorView(document, *app, true, parent);
    };
    windowParts.main.makeBatch = [&app](QWidget* parent) -> QWidget* {
        auto* session = dynamic_cast<BatchSession*>(&app->batchSession());
        if (!session) {
            return nullptr;
        }
        // The editor of the focused image, without its export controls.
        return new BatchPanelView(*session, *app, [&app](QWidget* host, const std::shared_ptr<ImageDocument>& document) -> QWidget* {
            return new EditorView(document, *app, false, host);
        }, parent);
    };
    windowParts.makeSettings = [&app](QWidget* parent) -> QWidget* { return new AppSettingsView(*app, parent); };
    windowParts.makeAbout = [](QWidget* parent) -> QWidget* { return new AboutView(parent); };
    QtWindows windows(std::move(windowParts));
    ports.windows = &windows;
    ports.statusItemShown = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    AppController controller(std::move(ports));
    app = &controller;
    QObject::connect(&controller, &AppController::captureSkipped, &controller,
                     [&skippedCaptureNotice](const QString& name, const QString& reason) {
                         skippedCaptureNotice.tell(name, reason);
                     });
    QObject::connect(&controller, &AppController::userMustHear, &controller, [&skippedCaptureNotice](const QString& text) {
        skippedCaptureNotice.say(VorLocalization::text(QStringLiteral("Vorlane")), text);
    });
    windows.attach(controller);
    windows.onCreateMenus = [&windows, &controller] { MainMenu::install(*windows.mainWindow().menuBar(), controller); };
    windows.onCreateStatusItem = [&statusItem, &controller] { statusItem = StatusItem::create(controller); };
    // A quit after start-up failed still reports the failure.
    controller.onTerminate = [&controller] { QCoreApplication::exit(controller.startupFailed ? 1 : 0); };
    instance.onFiles = [&controller](const QStringList& files) { controller.openFiles(files); };
    instance.onActivation = [&controller] { controller.showMainWindow(); };

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, &controller,
                     [&controller](int) { controller.requestQuit(AppController::QuitSource::signal); });
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &controller,
                     [&controller](QSessionManager&) { controller.requestQuit(AppController::QuitSource::sessionEnd); });

    QTimer::singleShot(0, &controller, [&controller] {
        if (!controller.applicationDidFinishLaunching(QApplication::arguments())) {
            // Without its data folder the program would have nothing a user could end it from.
            QCoreApplication::exit(1);
        }
    });
    const int status = application.exec();
    statusItem.reset();
    return status;
}
