#pragma once

#include "App/SettingsPage.h"

#include <QAbstractButton>

// A sidebar row that shows one settings page: its drawn icon and title on
// a capsule that is tinted while the page shows.
class SettingsPageButton final : public QAbstractButton {
    Q_OBJECT

public:
    SettingsPageButton(SettingsPage page, const QString& title, QWidget* parent = nullptr);

    SettingsPage page() const { return page_; }
    void setSelected(bool selected);
    bool selected() const { return isChecked(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    SettingsPage page_;
};
