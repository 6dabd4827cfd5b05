#pragma once

#include "Settings/SettingsPort.h"

#include <QString>

#include <optional>

// What the capture page shows, worked out from the receiving state.
struct CaptureSettingsFace {
    // The screenshot section.
    QString modeName;              // "自定义", "跟随系统", or the isolated run's folder
    QString locationLine;          // the path with home as "~", else "未连接"
    QString locationHelp;          // the full path, else the status line
    bool revealEnabled = false;
    std::optional<QString> issue;
    bool retryShown = false;       // under the issue, in system mode only
    bool customOn = false;
    bool changeFolderShown = false;
    // The recordings section.
    QString recordingLine;         // the folder's name and " · 跟随系统", else "未连接"
    QString recordingHelp;         // the full path, else the status line
    std::optional<QString> recordingIssue;
    bool reconnectShown = false;

    // `home` is the folder written as "~".
    static CaptureSettingsFace make(const CaptureInputs& inputs, const QString& home);

    friend bool operator==(const CaptureSettingsFace&, const CaptureSettingsFace&) = default;
};

// What an isolated run calls the folder it receives from, in settings and on home.
QString isolatedFolderName();

// The name the file manager shows for a folder: its last component, the
// path itself for the root.
QString folderDisplayName(const QString& path);
