#pragma once

#include <QString>

#include <optional>

// A folder a setting names as the screenshot folder that cannot be one, and
// why: the watcher could not start there, or it would hand the application
// its own files.
struct RefusedScreenshotFolder {
    enum class Reason { missing, notFolder, linkLoop, tooLong, notUTF8, insideDataFolder, unreadable };

    QString path;  // as the setting names it
    Reason reason = Reason::missing;
    QString systemReason;  // for unreadable: the system's own words

    bool operator==(const RefusedScreenshotFolder&) const = default;

    // Nothing when `path` is a folder that can be watched for screenshots:
    // it exists as a folder (through links), its name is UTF-8 and fits the
    // system's limits, and it is neither the data folder nor inside it.
    static std::optional<RefusedScreenshotFolder> check(const QString& path, bool validUTF8, const QString& dataFolder);
    // Whether `path`, links resolved, is the data folder or lies inside it.
    static bool insideDataFolder(const QString& path, const QString& dataFolder);

    // Why, in the interface language.
    QString reasonText() const;
    // What the user is told once: the folder configured, why it is not used
    // and the folder used instead.
    QString notice(const QString& usedInstead) const;
};
