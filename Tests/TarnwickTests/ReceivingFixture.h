#pragma once

#include "AppTestSupport.h"

#include "App/AppController.h"
#include "Appearance/AppLocalization.h"
#include "Capture/ScreenshotInbox.h"
#include "Localization/VorLocalization.h"
#include "Platform/PreferenceStore.h"
#include "Receiving/SystemScreenshotDestination.h"
#include "Video/VideoInbox.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>

#include <memory>

#include <sys/stat.h>

// A controller in a test home, not launched: a normal run (the default) or
// an isolated one, its guard a shell script that answers "ready" and holds
// until its input ends. Nothing ticks unless the test calls the refreshes.
class ReceivingFixture {
public:
    explicit ReceivingFixture(bool isolated = false) {
        home.setEnvironment("TARNWICK_DATA_DIR",
                            isolated ? std::optional(home.path() + QStringLiteral("/app-data")) : std::nullopt);
        home.setEnvironment("TARNWICK_WATCH_DIR", std::nullopt);
        home.setEnvironment("TARNWICK_VIDEO_WATCH_DIR", std::nullopt);
        home.setEnvironment("TARNWICK_ENABLE_THUMBNAIL_LEASE", std::nullopt);
        useGuard("printf 'ready\\n'\nexec cat > /dev/null");
    }

    ~ReceivingFixture() { controller_.reset(); }

    AppController& controller() {
        if (!controller_) {
            AppController::Ports ports;
            ports.dialogs = &dialogs;
            controller_ = std::make_unique<AppController>(std::move(ports));
        }
        return *controller_;
    }

    // A shell script stands in for the guard from the next launch on.
    void useGuard(const QByteArray& body) {
        const QString path = home.path() + QStringLiteral("/guards/guard-%1.sh").arg(++guards_);
        writeFile(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(QFile::encodeName(path).constData(), 0755);
        home.setEnvironment("TARNWICK_THUMBNAIL_GUARD", path);
    }

    // Replaces the screenshot tool's preferences.
    void screenshotTool(const QJsonObject& values) {
        PreferenceStore tool(QString::fromLatin1(SystemScreenshotDestination::domain));
        for (const QString& key : tool.values().keys()) {
            tool.removeValue(key);
        }
        for (auto it = values.begin(); it != values.end(); ++it) {
            tool.setValue(it.key(), it.value());
        }
    }

    // A folder of the test home, made when `make` is set.
    QString folder(const QString& name, bool make = true) const {
        const QString path = home.path() + QLatin1Char('/') + name;
        if (make) {
            QDir().mkpath(path);
        }
        return path;
    }

    // Recordings from their own folder, and the guard answered: screenshots may come.
    bool openGate() {
        home.setEnvironment("TARNWICK_VIDEO_WATCH_DIR", folder(QStringLiteral("Recordings")));
        controller().receiving().refreshVideoReceiving(true, QDateTime::currentDateTime());
        return waitUntil([&] { return controller().receiving().imageReceivingLeaseSatisfied(); });
    }

    TestHome home;
    ScriptedDialogs dialogs;

private:
    int guards_ = 0;
    std::unique_ptr<AppController> controller_;
};

// The text of a key of the text tables in the interface language.
inline QString shown(const QString& key, const QStringList& arguments = {}) {
    QList<TextArgument> filled;
    for (const QString& argument : arguments) {
        filled.append(argument);
    }
    return VorLocalization::text(key, filled);
}

// The text of a short key of the application's string table.
inline QString keyed(const QString& key) {
    return AppLocalization::text(key);
}
