/*
 * Turns the receiving state into the texts and flags of the capture page, with no widgets
 * involved. make() fills the screenshot part first and the recordings part after it, and neither
 * part depends on the other's result.
 */
#include "Settings/CaptureSettingsFace.h"

#include "Files/DisplayPath.h"
#include "Localization/VorLocalization.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString isolatedFolderName() {
    return VorLocalization::text(u"隔离运行的接收文件夹"_s);
}

// cleanPath() drops a trailing slash, which would otherwise leave an empty file name:
// "/srv/clips/" gives "clips". "/" has no last component and comes back as it is.
QString folderDisplayName(const QString& path) {
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? path : name;
}

CaptureSettingsFace CaptureSettingsFace::make(const CaptureInputs& inputs, const QString& home) {
    CaptureSettingsFace face;
    const bool custom = inputs.mode == ReceivingMode::custom;
    // An isolated run watches its own folder whatever the mode says; home's footer names it the same way.
    if (inputs.isolated) {
        face.modeName = isolatedFolderName();
    } else {
        face.modeName = custom ? VorLocalization::text(u"自定义"_s) : VorLocalization::text(u"跟随系统"_s);
    }
    if (inputs.location) {
        const QString path = inputs.location->toLocalFile();
        face.locationLine = DisplayPath::abbreviatingHome(path, home);
        face.locationHelp = path;
        face.revealEnabled = true;
    } else {
        face.locationLine = VorLocalization::text(u"未连接"_s);
        face.locationHelp = inputs.inboxStatus;
    }
    face.issue = inputs.issue;
    // Custom mode offers the folder button below instead of a retry. Both flags follow the mode
    // even in an isolated run.
    face.retryShown = inputs.issue && !custom;
    face.customOn = custom;
    face.changeFolderShown = custom;

    // A known folder wins over an awaited one. An awaited folder with a video issue falls through
    // to the status line, so the waiting text does not hide the problem.
    if (inputs.recordingFolder) {
        const QString path = inputs.recordingFolder->toLocalFile();
        face.recordingLine = folderDisplayName(path) + VorLocalization::text(u" · 跟随系统"_s);
        face.recordingHelp = path;
    } else if (inputs.recordingAwaited && !inputs.videoIssue) {
        // Nothing is wrong: the desktop makes the folder with its first recording.
        const QString path = inputs.recordingAwaited->toLocalFile();
        face.recordingLine = VorLocalization::text(u"%1$@ · 等待桌面创建"_s, {DisplayPath::abbreviatingHome(path, home)});
        face.recordingHelp = VorLocalization::text(u"桌面会在第一次录屏时创建此文件夹，之后保存在这里的录屏都会收到。"_s);
    } else {
        face.recordingLine = VorLocalization::text(u"未连接"_s);
        face.recordingHelp = inputs.videoInboxStatus;
    }
    // Set apart from the cases above: a folder can be shown with an issue under it.
    face.recordingIssue = inputs.videoIssue;
    face.reconnectShown = inputs.videoIssue.has_value();
    return face;
}
