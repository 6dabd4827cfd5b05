#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Whether a control draws its focus ring: only where the keyboard brought
// the focus (Tab, Backtab, a shortcut). The first focus a window or sheet
// hands out as it opens, a click and the program's own focusing draw none;
// leaving the window and coming back keeps the ring as it was.
class KeyboardFocusRing final : public QObject {
    Q_OBJECT

public:
    // Follows `control`'s focus and repaints it when the ring comes or goes.
    explicit KeyboardFocusRing(QWidget* control);

    bool shows() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> control_;
    bool keyboard_ = false;
};
