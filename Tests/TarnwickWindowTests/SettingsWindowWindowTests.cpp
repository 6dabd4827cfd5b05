// The settings window of the real application on a virtual X server: its
// size, and the open-at-login switch and the language menu driven from the
// keyboard as a user would, with their effects on disk.

#include "AppUnderTest.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Keyboard stops of the general page from the first one, which holds the
// focus when the window is activated: the two page buttons, the three help
// links, the three appearance buttons, then the language menu and the
// open-at-login switch.
constexpr int languageMenuStop = 9;
constexpr int loginSwitchStop = 10;

class SettingsWindowWindows : public AppUnderTest {
protected:
    void SetUp() override {
        AppUnderTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        QProcessEnvironment english;
        english.insert(u"VORLANE_LANGUAGE"_s, u"en"_s);
        ASSERT_NO_FATAL_FAILURE(startApplication({}, english));
    }

    std::optional<WindowId> onlyWindow(const QString& title) {
        std::vector<WindowId> windows;
        waitUntil(
            [&] {
                windows = applicationWindows(title);
                return !windows.empty();
            },
            20000);
        if (windows.size() != 1) {
            return std::nullopt;
        }
        return windows.front();
    }

    // Opens the settings window from the main window's menu key.
    std::optional<WindowId> openSettings() {
        const std::optional<WindowId> main = onlyWindow(u"Vorlane"_s);
        if (!main || !display.giveFocus(*main)) {
            return std::nullopt;
        }
        if (display.xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+comma"_s}).exitCode != 0) {
            return std::nullopt;
        }
        return onlyWindow(u"Settings"_s);
    }

    // Activates the window and presses Tab to reach the stop counted from the first.
    bool focusStop(WindowId window, int stop) {
        if (!display.giveFocus(window)) {
            return false;
        }
        waitUntil([&] { return display.focus() == window; }, 10000);
        for (int i = 1; i < stop; ++i) {
            if (display.xdotool({u"key"_s, u"Tab"_s}).exitCode != 0) {
                return false;
            }
        }
        return true;
    }

    bool press(const QString& key) { return display.xdotool({u"key"_s, key}).exitCode == 0; }

    QString autostartEntry() const { return home.filePath(u"config/autostart/local.dovrik.tarnwick.desktop"_s); }

    // The program an entry's Exec names, undoing the quoting the format asks for.
    static QString execProgram(const QByteArray& entry) {
        for (const QByteArray& line : entry.split('\n')) {
            if (!line.startsWith("Exec=")) {
                continue;
            }
            QString value = QString::fromUtf8(line.mid(5)).replace(u"\\\\"_s, u"\\"_s);
            if (value.startsWith(u'"')) {
                value = value.mid(1, value.lastIndexOf(u'"') - 1);
                value.replace(u"\\\""_s, u"\""_s).replace(u"\\`"_s, u"`"_s).replace(u"\\$"_s, u"$"_s).replace(u"\\\\"_s, u"\\"_s);
            } else {
                value = value.section(u' ', 0, 0);
            }
            return value.replace(u"%%"_s, u"%"_s);
        }
        return {};
    }
};

}  // namespace

TEST_F(SettingsWindowWindows, opensAt680By560AndCannotBeMadeSmallerThan660By520) {
    const std::optional<WindowId> settings = openSettings();
    ASSERT_TRUE(settings) << "no single window titled Settings showed after Ctrl+,";
    ASSERT_TRUE(waitUntil([&] { return display.geometry(*settings).has_value(); }));
    EXPECT_EQ(display.geometry(*settings)->size(), QSize(680, 560));
    if (hasXprop()) {
        EXPECT_EQ(minimumSize(*settings), QSize(660, 520));
    }
}

TEST_F(SettingsWindowWindows, loginSwitchWritesAnAutostartEntryForThisProgramAndRemovesIt) {
    const std::optional<WindowId> settings = openSettings();
    ASSERT_TRUE(settings);
    ASSERT_FALSE(QFile::exists(autostartEntry()));

    ASSERT_TRUE(focusStop(*settings, loginSwitchStop));
    ASSERT_TRUE(press(u"space"_s));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(autostartEntry()); }, 20000))
        << "no autostart entry after switching open-at-login on";
    const QByteArray entry = readAll(autostartEntry());
    EXPECT_EQ(QFileInfo(execProgram(entry)).canonicalFilePath(),
              QFileInfo(vorlaneDirectory() + u"/bin/Tarnwick"_s).canonicalFilePath())
        << entry.toStdString();
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validator.isEmpty()) {
        std::cout << "desktop-file-validate (desktop-file-utils) is not installed; the entry was not validated\n";
    } else {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {autostartEntry()});
        ASSERT_TRUE(validate.waitForFinished(30000));
        const QByteArray said = validate.readAll();
        EXPECT_EQ(validate.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
    }

    // The switch keeps the focus through the change, so the same key turns it off.
    ASSERT_TRUE(press(u"space"_s));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(autostartEntry()); }, 20000))
        << "the autostart entry stayed after switching open-at-login off";
}

TEST_F(SettingsWindowWindows, choosingJapaneseWritesItToTheStandardPreferenceFile) {
    const std::optional<WindowId> settings = openSettings();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(focusStop(*settings, languageMenuStop));
    ASSERT_TRUE(press(u"space"_s));
    // The menu lists the system entry, English, 简体中文, 繁體中文, then 日本語.
    // Keys reach the menu in order once it opens: the application takes them one after another.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(press(u"Down"_s));
    }
    ASSERT_TRUE(press(u"Return"_s));

    const QString file = home.filePath(u"config/Tarnwick/preferences/local.dovrik.tarnwick.json"_s);
    QJsonObject stored;
    ASSERT_TRUE(waitUntil(
        [&] {
            stored = QJsonDocument::fromJson(readAll(file)).object();
            // The choice is written first, then the list of preferred languages.
            return stored.contains(u"AppleLanguages"_s);
        },
        10000))
        << "nothing was written to " << file.toStdString();
    EXPECT_EQ(stored.value(u"VorlaneLanguage"_s), QJsonValue(u"ja"_s));
    EXPECT_EQ(stored.value(u"AppleLanguages"_s), QJsonValue(QJsonArray {u"ja"_s}));
}
