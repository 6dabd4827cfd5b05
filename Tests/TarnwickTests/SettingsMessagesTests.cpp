// What the settings' actions say when they cannot do what was asked: no
// browser for the guides, an alert wide enough for its words, and one name
// for an isolated run's folder in settings and on home.

#include "ControllerFixture.h"

#include "Home/HomeViewModel.h"
#include "Localization/VorLocalization.h"
#include "Platform/BrowserLauncher.h"
#include "Platform/ScreenshotTool.h"
#include "Settings/CaptureSettingsFace.h"
#include "Settings/ControllerSettings.h"
#include "Widgets/QtDialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A stand-in for xdg-open on the PATH that notes the address and exits with
// `status`; with a negative one it stays, as a browser started in the foreground does.
QString fakeOpener(TestHome& home, int status) {
    // Each status gets a folder of its own, such as bin4 or bin-1, so the address noted by one
    // opener can't be read as another's.
    const QString bin = home.path() + u"/bin%1"_s.arg(status);
    QDir().mkpath(bin);
    QFile script(bin + u"/xdg-open"_s);
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    // A staying opener must outlast the launcher's grace period, so it sleeps two seconds longer;
    // `exec` makes the sleep take the shell's place instead of leaving a second process.
    const QString end = status < 0 ? u"exec sleep %1"_s.arg(BrowserLauncher::graceSeconds + 2) : u"exit %1"_s.arg(status);
    // The address is written before the script ends or sleeps, so it can be read back even while
    // the opener is still running.
    script.write(u"#!/bin/sh\necho \"$1\" > '%1/asked'\n%2\n"_s.arg(bin, end).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The script's folder comes first, ahead of a real xdg-open; the system folders stay because
    // the script needs `sleep`.
    home.setEnvironment("PATH", bin + u":/usr/bin:/bin"_s);
    return bin + u"/asked"_s;
}

}  // namespace

TEST(HelpLinks, whenNoBrowserOpensAnAlertGivesTheAddressToCopy) {
    HidingCardsApp f;
    QList<QUrl> asked;
    bool browserOpens = true;
    // Takes the place of the real opener, so no browser starts. `failed` runs before the call
    // returns, and the alerts can be counted without waiting.
    f.controller().openURL = [&](const QUrl& url, const std::function<void()>& failed) {
        asked.append(url);
        if (!browserOpens) {
            failed();
        }
    };
    const QUrl tutorial = f.controller().tutorialURL();
    f.controller().performMenuCommand(MenuCommand::openTutorial);
    f.controller().performMenuCommand(MenuCommand::openWebCaptureGuide);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], tutorial);
    EXPECT_TRUE(asked[1].path().endsWith(u"/web-capture/"_s)) << asked[1].toString().toStdString();
    EXPECT_TRUE(f.app.dialogs.alerts.empty()) << "a browser opened: nothing to say";

    browserOpens = false;
    f.controller().openTutorial();
    f.controller().openWebCaptureGuide();
    ASSERT_EQ(f.app.dialogs.alerts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const DialogPort::Alert& alert = f.app.dialogs.alerts[i];
        EXPECT_EQ(alert.message, VorLocalization::text(u"无法打开浏览器"_s));
        // `asked` already holds the two addresses of the first round, so alert 0 belongs to
        // `asked[2]` and alert 1 to `asked[3]`. The address stands last, after a line break.
        EXPECT_TRUE(alert.informativeText.endsWith(u'\n' + asked[int(i) + 2].toDisplayString()))
            << alert.informativeText.toStdString();
    }
    // The alert tells it alone; the error row must not repeat it.
    EXPECT_FALSE(f.controller().errorMessage);
}

TEST(BrowserLauncher, reportsAnOpenerThatFailsAndNotOneThatSucceedsOrStaysOpen) {
    TestHome home;
    const QUrl url(u"https://vorlane.app/en/guide/"_s);
    // 0 succeeds, 4 fails, 127 is what a shell gives for a command it can't find, and -1 stays
    // running.
    for (const int status : {0, 4, 127, -1}) {
        SCOPED_TRACE(status);
        QObject context;
        const QString asked = fakeOpener(home, status);
        if (status == 127) {
            // No opener at all.
            home.setEnvironment("PATH", home.path() + u"/nothing"_s);
        }
        int failures = 0;
        BrowserLauncher::open(url, &context, [&failures] { ++failures; });
        // The shell is done once its process object has gone.
        ASSERT_TRUE(waitUntil([&] { return context.findChildren<QProcess*>().isEmpty(); }));
        // The condition covers both comparisons: 0 and -1 expect no report, 4 and 127 exactly one.
        EXPECT_EQ(failures, status == 0 || status < 0 ? 0 : 1);
        // For 127 the script exists but PATH doesn't lead to it, so nothing was noted. `trimmed`
        // drops the newline that `echo` adds.
        if (status != 127) {
            EXPECT_EQ(readFile(asked).trimmed(), url.toString().toUtf8());
        }
    }
}

TEST(AlertTexts, anExplanationIsNotSqueezedUnderAShortTitle) {
    // The longest alert of the settings: the screenshot tools, in every language.
    for (const QString& code : {u"en"_s, u"zh-Hans"_s, u"zh-Hant"_s, u"ja"_s, u"ko"_s}) {
        const QJsonObject table = readTextTable(code);
        QStringList lines {table.value(
            u"截图保存到哪个文件夹，由截图工具的设置决定。Vorlane 能打开以下截图工具的设置，安装其中一个后再试："_s)
                               .toString()};
        // An empty sentence has width 0 and would let the width check below pass for any label.
        ASSERT_FALSE(lines.front().isEmpty()) << code.toStdString();
        for (const QString& tool : ScreenshotTool::toolNames()) {
            lines.append(u"• "_s + tool);
        }
        const DialogPort::Alert alert {u"Vorlane"_s, table.value(u"没有找到截图工具"_s).toString(), lines.join(u'\n'),
                                       {table.value(u"好"_s).toString()}};
        QMessageBox box;
        QtDialogs::fill(box, alert);
        box.show();
        // QMessageBox keeps this label to itself; Qt's object name for it is the way to reach it.
        auto* explanation = box.findChild<QLabel*>(u"qt_msgbox_informativelabel"_s);
        ASSERT_TRUE(explanation);
        ASSERT_TRUE(waitUntil([&] { return explanation->isVisible() && explanation->width() > 0; }));
        SCOPED_TRACE(code.toStdString());
        // Widths are measured in the label's own font. A sentence shorter than `explanationWidth`
        // needs only its own width, a longer one at least that limit.
        const QFontMetrics metrics(explanation->font());
        // The sentence runs to the full width before it wraps; each tool keeps its own line.
        EXPECT_GE(explanation->width(), std::min(metrics.horizontalAdvance(lines.front()), QtDialogs::explanationWidth));
        for (const QString& line : lines.mid(1)) {
            EXPECT_LE(metrics.horizontalAdvance(line), explanation->width()) << line.toStdString();
        }
        EXPECT_TRUE(explanation->textInteractionFlags() & Qt::TextSelectableByMouse) << "an address can be copied";
        box.hide();
    }
}

TEST(IsolatedRun, settingsAndHomeNameItsFolderTheSameWay) {
    HidingCardsApp f;
    ASSERT_TRUE(f.controller().isolated());
    ControllerSettings settings(f.controller());
    HomeViewModel home(f.controller());
    for (const ReceivingMode mode : {ReceivingMode::system, ReceivingMode::custom}) {
        f.controller().receiving().receivingMode = mode;
        emit f.controller().changed();
        const CaptureSettingsFace face = CaptureSettingsFace::make(settings.capture(), QDir::homePath());
        home.refresh();
        EXPECT_EQ(face.modeName, isolatedFolderName()) << int(mode);
        EXPECT_EQ(home.face().folderTitle, face.modeName) << int(mode);
    }
    // If both names were alike, the comparison for the system mode would prove nothing.
    EXPECT_NE(isolatedFolderName(), VorLocalization::text(u"跟随系统"_s));
}
