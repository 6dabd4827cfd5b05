#pragma once

#include <QString>

#include <memory>

#include <sys/types.h>

// The media helper program started for one recording, and the channel to it.
// The helper reads the recording through a descriptor handed to it, so it
// never opens a path itself. Letting go of this object closes the channel,
// which ends the helper, and collects it; one that does not end at once is
// killed.
class MediaHelperProcess {
public:
    // Vorlane/Helpers/TarnwickMedia, or TARNWICK_MEDIA_HELPER when set.
    static QString program();

    // Starts the helper on `recording` (an open descriptor, which stays the
    // caller's). Null when it cannot be started, with the reason in `problem`.
    static std::unique_ptr<MediaHelperProcess> start(int recording, bool matroskaFirst, QString& problem);

    ~MediaHelperProcess();
    MediaHelperProcess(const MediaHelperProcess&) = delete;
    MediaHelperProcess& operator=(const MediaHelperProcess&) = delete;

    // Writes all of `length` bytes; false once the helper has gone.
    bool send(const void* data, size_t length);
    // Reads exactly `length` bytes; false when the helper ended or stayed
    // silent for `timeoutMilliseconds` (after which it is killed).
    bool receive(void* data, size_t length, int timeoutMilliseconds);

private:
    MediaHelperProcess(pid_t pid, int channel) : pid_(pid), channel_(channel) {}

    void kill();

    pid_t pid_;
    int channel_;
};
