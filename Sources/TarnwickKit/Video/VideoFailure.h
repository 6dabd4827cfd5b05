#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The error of recording intake. Each kind carries its own user message.
class VideoFailure : public std::exception {
public:
    enum class Kind {
        incomplete,     // empty, unreadable or unplayable; or nobody took the recording
        unrelated,      // not a system screen recording; the watcher ignores the file for good
        missing,        // the recording file has gone
        changed,        // the file changed or was replaced during the work
        leaseNotReady,  // the application cannot take recordings yet; the watcher retries
    };

    static VideoFailure incomplete() { return VideoFailure(Kind::incomplete); }
    static VideoFailure unrelated() { return VideoFailure(Kind::unrelated); }
    static VideoFailure missing() { return VideoFailure(Kind::missing); }
    static VideoFailure changed() { return VideoFailure(Kind::changed); }
    static VideoFailure leaseNotReady() { return VideoFailure(Kind::leaseNotReady); }

    explicit VideoFailure(Kind kind);

    Kind kind() const { return kind_; }

    // The user message in the process language.
    QString errorDescription() const;

    // The same message, UTF-8.
    const char* what() const noexcept override { return what_.constData(); }

    bool operator==(const VideoFailure& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
    QByteArray what_;
};
