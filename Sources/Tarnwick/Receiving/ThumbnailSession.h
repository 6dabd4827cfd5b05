#pragma once

#include <QString>

#include <functional>

// The application's handle on the thumbnail guard TarnwickSentry. Until the
// guard is run from here, the session only gives back a setting that an
// earlier run left switched off; starting it never reports ready.
class ThumbnailSession {
public:
    int generation = 0;
    bool isReady = false;
    std::function<void(const QString& text)> onError;

    // In isolated runs the guard works on this test domain, never on the real one.
    static constexpr const char* isolatedDomain = "local.dovrik.tarnwick.qa.thumbnail";

    // Restores the thumbnail setting an earlier run left switched off; a
    // failure goes to onError as a user text.
    void recoverOrphaned(const QString& dataDirectory, bool isolated, const QString& domainOverride = {});
    void start(const QString& dataDirectory, bool isolated, const QString& domainOverride,
               std::function<void()> onReady);
    // Safe to call when nothing runs.
    void stop();
};
