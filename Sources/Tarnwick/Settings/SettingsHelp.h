#pragma once

#include <QAbstractButton>
#include <QPointer>

class KeyboardFocusRing;
class QLabel;

// The small info button beside a setting: its tooltip is the explanation,
// and a click opens the explanation in a popover; a second click, or a click
// anywhere else, closes it.
class SettingsHelp final : public QAbstractButton {
    Q_OBJECT

public:
    SettingsHelp(const QString& title, const QString& text, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    // Whether the popover is open.
    bool presented() const;
    // The popover while it exists.
    QWidget* popover() const { return popover_; }

    // The accessible name: the "%1$@说明" text filled with the title.
    static QString accessibleNameFor(const QString& title);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    QString title_;
    QString text_;
    QPointer<QWidget> popover_;
    KeyboardFocusRing* focusRing_;
};
