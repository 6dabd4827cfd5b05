#include "DragOut/DragTrace.h"

#include <QByteArray>

#include <cerrno>

#include <unistd.h>

namespace DragTrace {

void write(const QString& message) {
    // Read at each call, so the trace can be switched on in a running test.
    if (qgetenv("TARNWICK_TRACE") != "1") {
        return;
    }
    const QByteArray line = "Tarnwick transfer: " + message.toUtf8() + '\n';
    // One unbuffered write keeps the line whole beside other writers.
    while (::write(STDERR_FILENO, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
    }
}

}  // namespace DragTrace
