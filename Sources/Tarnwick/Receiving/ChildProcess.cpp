#include "Receiving/ChildProcess.h"

#include "Platform/FileError.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Descriptors made during a launch, closed on every way out unless released.
class OpenDescriptors {
public:
    ~OpenDescriptors() {
        for (int descriptor : descriptors_) {
            ::close(descriptor);
        }
    }
    void add(int descriptor) { descriptors_.push_back(descriptor); }
    void close(int descriptor) {
        std::erase(descriptors_, descriptor);
        ::close(descriptor);
    }
    std::shared_ptr<PipeEnd> release(int descriptor) {
        std::erase(descriptors_, descriptor);
        return std::make_shared<PipeEnd>(descriptor);
    }

private:
    std::vector<int> descriptors_;
};

// A pipe whose ends sit above the standard streams, so that putting one end
// on 0, 1 or 2 in the child never overwrites another end first (the
// application may have been started with a standard stream closed).
void makePipe(OpenDescriptors& open, int& readEnd, int& writeEnd) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throw FileError::reading(errno, {});
    }
    for (int& end : ends) {
        if (end <= STDERR_FILENO) {
            const int moved = ::fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            const int failure = errno;
            ::close(end);
            end = moved;
            if (moved < 0) {
                errno = failure;
            }
        }
    }
    for (int end : ends) {
        if (end >= 0) {
            open.add(end);
        }
    }
    if (ends[0] < 0 || ends[1] < 0) {
        throw FileError::reading(errno, {});
    }
    readEnd = ends[0];
    writeEnd = ends[1];
}

class SpawnSettings {
public:
    SpawnSettings(int input, int output, int error) {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, error, STDERR_FILENO);

        ::posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        // An ignored signal survives exec; the child starts from the defaults
        // whatever the application chose for itself.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) {
            sigaddset(&defaults, signal);
        }
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setpgroup(&attributes, 0);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnSettings() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

}  // namespace

PipeEnd::~PipeEnd() {
    ::close(descriptor_);
}

QByteArray PipeEnd::readUpTo(qsizetype limit) const {
    QByteArray data(limit, Qt::Uninitialized);
    qsizetype received = 0;
    while (received < limit) {
        const ssize_t count = ::read(descriptor_, data.data() + received, static_cast<size_t>(limit - received));
        if (count > 0) {
            received += count;
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    data.truncate(received);
    return data;
}

ChildProcess::Launch ChildProcess::launch(const QString& program, const QStringList& arguments) {
    OpenDescriptors open;
    int inputRead, inputWrite, outputRead, outputWrite, errorRead, errorWrite;
    makePipe(open, inputRead, inputWrite);
    makePipe(open, outputRead, outputWrite);
    makePipe(open, errorRead, errorWrite);

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> words {path};
    for (const QString& argument : arguments) {
        words.push_back(QFile::encodeName(argument));
    }
    std::vector<char*> argv;
    for (QByteArray& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    {
        SpawnSettings settings(inputRead, outputWrite, errorWrite);
        // posix_spawn reports a failed exec as its result, so a missing or
        // unusable program is a launch failure rather than a child that dies.
        const int failure = ::posix_spawn(&pid, path.constData(), &settings.actions, &settings.attributes,
                                          argv.data(), environ);
        if (failure != 0) {
            throw FileError::reading(failure, program);
        }
    }
    // The child's ends must close here, or the end of its output would never arrive.
    open.close(inputRead);
    open.close(outputWrite);
    open.close(errorWrite);

    const int pidDescriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    Launch launched;
    launched.process = std::shared_ptr<ChildProcess>(new ChildProcess(pid, pidDescriptor));
    launched.input = open.release(inputWrite);
    launched.output = open.release(outputRead);
    launched.error = open.release(errorRead);
    return launched;
}

ChildProcess::~ChildProcess() {
    if (pidDescriptor_ >= 0) {
        ::close(pidDescriptor_);
    }
}

bool ChildProcess::isRunning() const {
    if (exited_) {
        return false;
    }
    if (pidDescriptor_ < 0) {
        return true;
    }
    pollfd exit {pidDescriptor_, POLLIN, 0};
    return !(::poll(&exit, 1, 0) > 0 && (exit.revents & POLLIN));
}

bool ChildProcess::waitForExit(int milliseconds) const {
    if (pidDescriptor_ >= 0 && !exited_) {
        pollfd exit {pidDescriptor_, POLLIN, 0};
        ::poll(&exit, 1, milliseconds);
    } else if (!exited_) {
        ::usleep(static_cast<useconds_t>(milliseconds) * 1000);
    }
    return !isRunning();
}

void ChildProcess::killGroup() {
    const std::lock_guard lock(collecting_);
    // Not collected yet, so the leader's id is still its own and its group's.
    if (!collected_) {
        ::kill(-pid_, SIGKILL);
    }
}

QByteArray ChildProcess::reap(const PipeEnd& error, qsizetype limit) {
    QByteArray collected;
    char buffer[4096];
    // Returns false once the pipe has nothing more to give.
    auto readOnce = [&] {
        const ssize_t count = ::read(error.descriptor(), buffer, sizeof buffer);
        if (count > 0) {
            collected.append(buffer, std::min<qsizetype>(count, limit - collected.size()));
            return true;
        }
        return count < 0 && errno == EINTR;
    };

    if (pidDescriptor_ >= 0) {
        bool errorOpen = true;
        for (;;) {
            pollfd watched[2] = {{pidDescriptor_, POLLIN, 0}, {error.descriptor(), POLLIN, 0}};
            if (::poll(watched, errorOpen ? 2 : 1, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            if (errorOpen && watched[1].revents != 0) {
                errorOpen = readOnce();
            }
            if (watched[0].revents & POLLIN) {
                break;
            }
        }
        // What it wrote just before exiting is still in the pipe; a process
        // it left behind may hold the pipe open, so take what is there and
        // do not wait for the end.
        if (errorOpen && ::fcntl(error.descriptor(), F_SETFL, O_NONBLOCK) == 0) {
            while (readOnce()) {
            }
        }
    } else {
        while (readOnce()) {
        }
    }

    // Waits for the exit without collecting it, so that killGroup() can still
    // tell whether the id is ours; the collection itself is under the lock.
    siginfo_t info {};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    exited_ = true;
    {
        const std::lock_guard lock(collecting_);
        collected_ = true;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return collected;
}
