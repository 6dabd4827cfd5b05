#include "App/AppController.h"
#include "Appearance/AppearanceApplier.h"
#include "Cards/OverlayCoordinator.h"
#include "Platform/AppPaths.h"
#include "Platform/QuitSignals.h"
#include "Platform/SingleInstance.h"
#include "Widgets/QtDialogs.h"

#include <QApplication>
#include <QSessionManager>
#include <QTimer>

int main(int argc, char** argv) {
    // Wayland lets no client place its own windows, and cards must sit in a corner.
    if (qEnvironmentVariable("XDG_SESSION_TYPE") == QStringLiteral("wayland") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setDesktopFileName(QStringLiteral("local.dovrik.tarnwick"));
    // The application lives in its status item and cards; closing the main window never quits.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(AppPaths::dataDirectory());
    if (instance.claim(AppController::fileArguments(QApplication::arguments())) == SingleInstance::Role::secondary) {
        return 0;
    }

    QtDialogs dialogs;
    AppearanceApplier appearance;
    AppController::Ports ports;
    ports.dialogs = &dialogs;
    ports.applyAppearance = [&appearance](AppAppearance value) { appearance.apply(value); };
    ports.makeCards = [](AppController& app) { return std::make_unique<OverlayCoordinator>(app); };
    AppController controller(std::move(ports));
    // A quit after start-up failed still reports the failure.
    controller.onTerminate = [&controller] { QCoreApplication::exit(controller.startupFailed ? 1 : 0); };
    instance.onFiles = [&controller](const QStringList& files) { controller.openFiles(files); };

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
    return application.exec();
}
