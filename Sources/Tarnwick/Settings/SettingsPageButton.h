#pragma once

#include "App/SettingsPage.h"

#include <QAbstractButton>

class KeyboardFocusRing;

// A sidebar row that shows one settings page: its drawn icon and title on
// a capsule that is tinted while the page shows.
class SettingsPageButton final : public QAbstractButton {
    Q_OBJECT

public:
    SettingsPageButton(SettingsPage page, const QString& title, QWidget* parent = nullptr);

    SettingsPage page() const { return page_; }
    void setSelected(bool selected);
    bool selected() const { return isChecked(); }
    // The focus ring is drawn: the keyboard brought the focus here.
    bool showsFocusRing() const;

    QSize sizeHint() const override;
    // A title too long for the sidebar wraps, and the row grows to hold it.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Where the title is drawn in a row of `size`.
    static QRect titleRect(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    SettingsPage page_;
    // The ring shows where the keyboard is, not where the window put its
    // first focus: drawn there, it made a second page look chosen.
    KeyboardFocusRing* focusRing_;
};
