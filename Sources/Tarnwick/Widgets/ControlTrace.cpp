/*
 * Watches the application's events for those that can move, show, hide or enable a widget and asks
 * writeSoon_ to run write(). That renders the present top-level windows through describe() and
 * sends the text to standard error if it differs from last_, the text of the block before. The
 * filter only looks on: it passes each event to the base class.
 */
#include "Widgets/ControlTrace.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cerrno>

#include <unistd.h>

void ControlTrace::startIfAsked() {
    // The trace hangs on the application object, so this has to be called after QApplication is
    // constructed.
    if (qgetenv("TARNWICK_TRACE") != "1" || !qApp) {
        return;
    }
    auto* trace = new ControlTrace;
    trace->setParent(qApp);
    // A filter on the application sees the events of other objects than widgets too, hence the
    // type test in eventFilter().
    qApp->installEventFilter(trace);
}

ControlTrace::ControlTrace() = default;

namespace {

QByteArray line(const char* kind, QString name, bool enabled, const QRect& frame) {
    // A tab ends the name and a newline ends the line, so either one inside a title would split
    // the record for whoever reads it.
    name.replace(u'\t', u' ').replace(u'\n', u' ');
    return QByteArray("Tarnwick ") + kind + ": " + name.toUtf8() + '\t' + (enabled ? '1' : '0') + '\t'
        + QByteArray::number(frame.x()) + ' ' + QByteArray::number(frame.y()) + ' '
        + QByteArray::number(frame.width()) + ' ' + QByteArray::number(frame.height()) + '\n';
}

}  // namespace

QByteArray ControlTrace::describe(const QList<QWidget*>& windows) {
    QByteArray lines;
    for (QWidget* window : windows) {
        if (!window->isVisible()) {
            continue;
        }
        // The window's own frame tells which of its sizes the controls were laid out for.
        lines += line("window", window->windowTitle(), window->isEnabled(), window->geometry());
        QList<QWidget*> widgets {window};
        // findChildren() searches all levels but leaves out the window itself, which is therefore
        // put in the list first.
        widgets += window->findChildren<QWidget*>();
        for (QWidget* widget : widgets) {
            if (widget->isVisible() && !widget->accessibleName().isEmpty()) {
                // A child's geometry() is relative to its parent, so its corner is mapped to the
                // screen to match the window line.
                lines += line("control", widget->accessibleName(), widget->isEnabled(),
                              QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
            }
        }
    }
    return lines;
}

bool ControlTrace::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::EnabledChange:
    case QEvent::LayoutRequest:
        if (watched->isWidgetType()) {
            writeSoon_.schedule();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ControlTrace::write() {
    const QByteArray lines = describe(QApplication::topLevelWidgets());
    if (lines == last_) {
        return;
    }
    last_ = lines;
    const QByteArray number = QByteArray::number(++blocks_);
    const QByteArray block = "Tarnwick controls " + number + '\n' + lines + "Tarnwick controls end " + number + '\n';
    // One unbuffered write keeps the block whole beside other writers.
    qsizetype written = 0;
    // write() may take only part: if 300 of 500 bytes go out, the next call sends 200 from offset
    // 300. An interrupted call is repeated; another error or a zero result gives up the rest.
    while (written < block.size()) {
        const ssize_t result = ::write(STDERR_FILENO, block.constData() + written, size_t(block.size() - written));
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return;
        }
        written += result;
    }
}
