#pragma once

#include <QObject>

class QPoint;
class QString;
class QWidget;

// Tooltips that stay inside the window they belong to: a plain tooltip is one
// line as long as its text, which a long explanation runs far past its window.
class WindowToolTip final : public QObject {
public:
    // Takes over the tooltips of every widget of the application while it lives.
    explicit WindowToolTip(QObject* parent = nullptr);
    ~WindowToolTip() override;

    // Shows `text` for `widget` near `globalPos`: as it is when it fits, else
    // wrapped at a reading width no wider than the widget's window, and moved
    // left where it would run past the window's right edge.
    static void show(QWidget* widget, const QPoint& globalPos, const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
