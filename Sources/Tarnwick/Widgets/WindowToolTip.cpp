#include "Widgets/WindowToolTip.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int windowMargin = 32;
// What the tooltip adds around its text: its offset from the pointer, its
// margins and its border.
constexpr int tipFrame = 16;
constexpr int readingWidth = 480;

}  // namespace

WindowToolTip::WindowToolTip(QObject* parent) : QObject(parent) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

WindowToolTip::~WindowToolTip() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

void WindowToolTip::show(QWidget* widget, const QPoint& globalPos, const QString& text) {
    const QWidget* window = widget->window();
    const int width = std::max(1, std::min(readingWidth, window->width() - windowMargin - tipFrame));
    const QFontMetrics metrics(QToolTip::font());
    int widest = 0;
    for (const QString& line : text.split(u'\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    const bool wraps = widest > width;
    const QString shown = wraps ? u"<table width=\"%1\"><tr><td>%2</td></tr></table>"_s.arg(
                                      QString::number(width), text.toHtmlEscaped().replace(u'\n', u"<br>"_s))
                                : text;
    // Pointed at near the window's right edge, the tip starts further left,
    // so that all of it stays over the window.
    const int windowLeft = window->mapToGlobal(QPoint(0, 0)).x();
    const int latestStart = windowLeft + window->width() - windowMargin / 2 - std::min(width, widest) - tipFrame;
    QPoint at = globalPos;
    at.setX(std::max(windowLeft + windowMargin / 2, std::min(at.x(), latestStart)));
    QToolTip::showText(at, shown, widget);
}

bool WindowToolTip::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    const QString text = widget->toolTip();
    // Rich text is laid out by whoever wrote it; without a tooltip the event goes on to the parent.
    if (text.isEmpty() || Qt::mightBeRichText(text) || !widget->isEnabled()) {
        return false;
    }
    show(widget, static_cast<QHelpEvent*>(event)->globalPos(), text);
    return true;
}
