#pragma once

#include <QAbstractButton>

class KeyboardFocusRing;

// A small on/off switch. It shows what it is told (setChecked) and reports
// a flip through flipped() without changing itself, so it always shows
// the state it controls, also when a change is refused or fails.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);

    QSize sizeHint() const override;

signals:
    // The user asks for this value.
    void flipped(bool wanted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    KeyboardFocusRing* focusRing_;
};
