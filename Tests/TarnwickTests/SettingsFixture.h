#pragma once

#include "SettingsFakes.h"
#include "TestSupport.h"

#include "Platform/PreferenceStore.h"
#include "Settings/AppSettingsModel.h"
#include "Settings/AppSettingsView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

// The settings window's view on a fake controller and a fake login item
// that write their calls into one log, in a home of its own.
struct SettingsFixture {
    SettingsFixture() { view.resize(680, 560); }

    // Shows the window and lets the application become active, as it does
    // when a window first shows; the log then starts empty.
    void showActive() {
        view.show();
        view.activateWindow();
        waitUntil([this] {
            return view.isActiveWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive;
        });
        QCoreApplication::processEvents();
        log->clear();
    }

    // The standard preference domain as it is on disk.
    QJsonObject standardPreferences() const {
        return QJsonDocument::fromJson(readFile(PreferenceStore::standardDefaults().filePath())).object();
    }

    TestHome home;
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    FakeSettingsPort port {log};
    std::shared_ptr<FakeLoginItem> item = std::make_shared<FakeLoginItem>(log);
    AppSettingsView view {port, item, PreferenceStore::standardDefaults()};
};

// Clicks the button as a user would, in the middle.
void click(QAbstractButton* button);
