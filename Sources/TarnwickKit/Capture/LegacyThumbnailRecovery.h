#pragma once

#include <QString>

// Leftovers of an older way of giving the thumbnail setting back: a per-user
// launch-agent file and an item named TarnwickMend in the lease folder.
// Nothing creates them any more; the lease only removes them.
struct LegacyThumbnailRecovery {
    QString agent;

    // The current user's agent file: ~/Library/LaunchAgents/local.dovrik.tarnwick.thumbnail-recovery.plist.
    static LegacyThumbnailRecovery currentUser();

    // Removes the agent file when it exists, then directory/TarnwickMend (file
    // or folder) when it exists. The first failure is thrown as FileError and
    // ends the removal.
    void remove(const QString& directory) const;

    bool operator==(const LegacyThumbnailRecovery&) const = default;
};
