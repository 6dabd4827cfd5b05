#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

#include <sys/types.h>

// One end of a pipe, closed when the last holder lets go of it.
class PipeEnd {
public:
    explicit PipeEnd(int descriptor) : descriptor_(descriptor) {}
    ~PipeEnd();
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;

    int descriptor() const { return descriptor_; }

    // Reads until `limit` bytes arrived or the other end closed, across short
    // reads and signals. A read error ends it like the end of the data.
    QByteArray readUpTo(qsizetype limit) const;

private:
    int descriptor_;
};

// A program started with posix_spawn, its standard input, output and error on
// pipes, in a process group of its own so that a Ctrl-C meant for the
// application does not reach it. Nothing here signals it unless told to:
// letting go of this object leaves the process running, and only the reaper
// collects it.
class ChildProcess {
public:
    struct Launch {
        std::shared_ptr<ChildProcess> process;
        std::shared_ptr<PipeEnd> input;   // writing end of the child's standard input
        std::shared_ptr<PipeEnd> output;  // reading end of its standard output
        std::shared_ptr<PipeEnd> error;   // reading end of its standard error
    };

    // Starts `program` with `arguments` and this process's environment. Every
    // pipe end kept here is close-on-exec, so no other child inherits one.
    // Throws FileError when the pipes cannot be made or the program cannot be
    // started (missing, not executable, not a program).
    static Launch launch(const QString& program, const QStringList& arguments);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // False from the moment the process has exited, reaped or not.
    bool isRunning() const;

    // Waits at most `milliseconds` for the process to exit; true when it has.
    bool waitForExit(int milliseconds) const;

    // Kills the process and whatever else runs in its process group, also
    // when stopped. Only until the reaper collects it: while it is running or
    // a zombie its id, and so its group's, cannot be given to another
    // process; once collected, nothing is sent.
    void killGroup();

    // Blocks until the process has exited, reading `error` meanwhile so that
    // a chatty child never stalls on a full pipe, then reaps this pid (and
    // only this one), never while killGroup() is signalling. Returns what the
    // process wrote to `error`, at most `limit` bytes of it. Called once, by
    // the reaper thread.
    QByteArray reap(const PipeEnd& error, qsizetype limit);

private:
    ChildProcess(pid_t pid, int pidDescriptor) : pid_(pid), pidDescriptor_(pidDescriptor) {}

    pid_t pid_;
    // A pidfd tells "exited" without racing the reaper for the pid; -1 on a
    // kernel without them, where the reaper's own flag is all there is.
    int pidDescriptor_;
    std::atomic<bool> exited_ {false};
    // Held while signalling and while deciding to collect: a signal never
    // meets an id that has been handed back.
    std::mutex collecting_;
    bool collected_ = false;
};
