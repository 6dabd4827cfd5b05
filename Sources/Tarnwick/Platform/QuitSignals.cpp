/*
 * Turns termination signals into a Qt signal. The handler writes the signal number as one byte
 * into a pipe, and a socket notifier on the other end wakes the event loop, where drain emits
 * received. The pipe is file-wide because a signal handler has no object to reach it through, so
 * only one instance may exist at a time.
 */
#include "Platform/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

int pipeEnds[2] = {-1, -1};
constexpr int handled[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Only async-signal-safe calls here; a full pipe just drops a repeat.
    [[maybe_unused]] const auto written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent) {
    // Without a pipe no handler is installed, so the signals keep their previous effect.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : handled) {
        ::sigaction(number, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    struct sigaction action {};
    // The handlers go before the pipe is closed, so that none writes to a closed descriptor.
    action.sa_handler = SIG_DFL;
    for (const int number : handled) {
        ::sigaction(number, &action, nullptr);
    }
    if (pipeEnds[0] >= 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
    }
}

void QuitSignals::drain() {
    unsigned char byte = 0;
    // The non-blocking read fails once the pipe is empty, which ends the loop.
    while (::read(pipeEnds[0], &byte, 1) == 1) {
        emit received(byte);
    }
}
