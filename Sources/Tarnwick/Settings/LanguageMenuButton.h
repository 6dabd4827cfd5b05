#pragma once

#include "Settings/GeneralSettingsFace.h"

#include <QAbstractButton>

#include <functional>
#include <vector>

class KeyboardFocusRing;
class QMenu;

// The language choice: a capsule naming the current choice, opening a menu
// of every choice with a check mark beside the stored one.
class LanguageMenuButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit LanguageMenuButton(QWidget* parent = nullptr);

    // The label and the menu's entries.
    void present(const QString& name, const std::vector<GeneralSettingsFace::LanguageEntry>& entries);
    QMenu* menu() const { return menu_; }
    // Runs with the code of a chosen entry.
    std::function<void(const QString& code)> chosen;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void openMenu();

    QMenu* menu_;
    std::vector<GeneralSettingsFace::LanguageEntry> entries_;
    KeyboardFocusRing* focusRing_;
};
