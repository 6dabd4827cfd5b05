/*
 * Starts the media helper as a child process, talks to it over a socket pair and collects it at
 * the end. start places the recording and one end of the pair at the fixed descriptor numbers of
 * the protocol and keeps the other end in the returned object. send and receive then move exact
 * byte counts over that end. A receive that runs out of time kills the helper, yet the process is
 * reaped only in the destructor, so pid_ stays valid for the object's whole life.
 */
#include "Platform/MediaHelperProcess.h"

#include "Platform/AppPaths.h"
#include "Platform/MediaHelperProtocol.h"

#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How long an ending helper may take before it is killed; it only has to
// free what it holds.
constexpr int exitGraceMilliseconds = 5000;

// A pid descriptor becomes readable when the process exits, which lets the destructor wait with a
// time limit, something waitpid does not offer. The result is -1 where the call is not known at
// build time or the kernel refuses it.
int pidDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// A copy above the standard descriptors, close-on-exec, so that moving
// the two into their places in the child can never overwrite one with the other.
int aboveStandard(int descriptor) {
    // Takes the lowest free number from 10 up. Had the channel's end been 3 and the recording 4,
    // putting the recording at 3 first would have destroyed the channel.
    return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 10);
}

// Owns one descriptor and closes it on every way out of start; a negative value means there is
// none. release hands the descriptor on and leaves -1 behind, so it is not closed here.
class Closer {
public:
    explicit Closer(int descriptor) : descriptor_(descriptor) {}
    ~Closer() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;
    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

}  // namespace

QString MediaHelperProcess::program() {
    // The variable wins without any check of the file, so a wrong value shows up only when the
    // start fails.
    if (qEnvironmentVariableIsSet("TARNWICK_MEDIA_HELPER")) {
        return qEnvironmentVariable("TARNWICK_MEDIA_HELPER");
    }
    const QString name = QString::fromLatin1(MediaHelperProtocol::programName);
    QStringList candidates {AppPaths::bundleDirectory() + QStringLiteral("/Helpers/") + name};
    const QString executable = AppPaths::executableDirectory();
    if (!executable.isEmpty()) {
        candidates << executable + QStringLiteral("/../Helpers/") + name << executable + u'/' + name;
    }
#ifdef TARNWICK_MEDIA_HELPER_BUILT
    // The build's own copy, for the tests and benchmarks outside the application folder.
    candidates << QStringLiteral(TARNWICK_MEDIA_HELPER_BUILT);
#endif
    for (const QString& candidate : std::as_const(candidates)) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable()) {
            return file.absoluteFilePath();
        }
    }
    // With no usable file found, the first place is still returned, so that the message about the
    // failed start has a path to name.
    return candidates.front();
}

std::unique_ptr<MediaHelperProcess> MediaHelperProcess::start(int recording, bool matroskaFirst, QString& problem) {
    const QString path = program();
    const QByteArray file = QFile::encodeName(path);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        problem = QStringLiteral("cannot make a channel to the media helper: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    Closer ours(ends[0]);
    Closer theirs(aboveStandard(ends[1]));
    ::close(ends[1]);
    Closer source(aboveStandard(recording));
    if (theirs.get() < 0 || source.get() < 0) {
        problem = QStringLiteral("cannot hand the recording to the media helper: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nothing the helper's libraries print may mix with the application's output.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    // The copies made by dup2 lose close-on-exec and so reach the helper. Our own end keeps the
    // flag; if the helper inherited it, closing ours would not end the channel for it.
    posix_spawn_file_actions_adddup2(&actions, source.get(), MediaHelperProtocol::recordingDescriptor);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), MediaHelperProtocol::channelDescriptor);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    // A blocked signal stays blocked across exec, so the helper is given an empty mask.
    sigemptyset(&none);
    // What the application ignores stays ignored across exec unless reset.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A Ctrl-C meant for the application does not cut a probe short; the
    // helper ends with its channel, whatever ends the application.
    posix_spawnattr_setpgroup(&attributes, 0);
    // The mask, the defaults and the group set above take effect only through these flags.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    char* arguments[] = {const_cast<char*>(file.constData()),
        const_cast<char*>(matroskaFirst ? MediaHelperProtocol::matroskaFirst : MediaHelperProtocol::quickTimeFirst),
        nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, file.constData(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, hence no errno here.
    if (spawned != 0) {
        problem = QStringLiteral("cannot start the media helper %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(spawned)));
        return nullptr;
    }
    // On return the parent's copies of the helper's end and of the recording are closed. With no
    // other holder of that end, the helper's exit is seen by receive as the end of the stream.
    return std::unique_ptr<MediaHelperProcess>(new MediaHelperProcess(pid, ours.release()));
}

// The order matters: closing the channel asks the helper to end, the wait gives it 5000 ms, and
// only then is it killed.
MediaHelperProcess::~MediaHelperProcess() {
    if (channel_ >= 0) {
        ::close(channel_);
    }
    if (pid_ <= 0) {
        return;
    }
    // The closed channel ends the helper; a kernel without pid descriptors
    // leaves nothing to wait on but the exit itself.
    const int exited = pidDescriptor(pid_);
    if (exited >= 0) {
        pollfd watch {exited, POLLIN, 0};
        int ready;
        do {
            ready = ::poll(&watch, 1, exitGraceMilliseconds);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            ::kill(pid_, SIGKILL);
        }
        ::close(exited);
    }
    // Reaps the helper in every case, killed or not, so that no zombie is left.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Leaves pid_ and channel_ set for the destructor to clean up. The shutdown makes later transfers
// fail at once instead of waiting.
void MediaHelperProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
    if (channel_ >= 0) {
        ::shutdown(channel_, SHUT_RDWR);
    }
}

bool MediaHelperProcess::send(const void* data, size_t length) {
    return MediaHelperProtocol::sendWhole(channel_, data, length);
}

// The time limit covers the whole length, not each piece: with 60000 ms, a first part arriving
// after 59000 leaves 1000 for the rest. After false the buffer may be partly filled and the place
// in the stream is lost. A length of 0 succeeds without touching the channel.
bool MediaHelperProcess::receive(void* data, size_t length, int timeoutMilliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    char* bytes = static_cast<char*>(data);
    while (length > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd watch {channel_, POLLIN, 0};
        // Less than a whole millisecond left rounds to 0 and counts as timed out, which also keeps
        // a negative value, meaning no limit, from poll.
        const int ready = left > 0 ? ::poll(&watch, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            kill();
            return false;
        }
        const ssize_t received = ready > 0 ? ::recv(channel_, bytes, length, 0) : -1;
        if (received < 0 && errno == EINTR) {
            continue;
        }
        // 0 means the other end was closed; a failed poll arrives here as -1.
        if (received <= 0) {
            return false;
        }
        bytes += received;
        length -= size_t(received);
    }
    return true;
}
