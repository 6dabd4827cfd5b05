#pragma once

#include "Windows/FileMenuModel.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QMenu;

// The editor's file menu as the toolbar shows it: a borderless label with a
// picture symbol, the shortened image name and, while the image is unsaved,
// an accent dot. A click opens the menu made from the model of that moment.
class FileMenuButton final : public QAbstractButton {
    Q_OBJECT

public:
    // `current` gives the model when the menu opens; `chosen` runs a chosen
    // entry once the menu has closed.
    using Chosen = std::function<void(FileMenuEntry::Action action, const QUuid& subject)>;
    FileMenuButton(std::function<FileMenuModel()> current, Chosen chosen, QWidget* parent = nullptr);

    // What the label shows.
    void setModel(const FileMenuModel& model);
    const FileMenuModel& model() const { return model_; }

    // The menu of the given model, its actions wired to `chosen`.
    QMenu* makeMenu(const FileMenuModel& model, QWidget* parent);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void popUp();
    void addEntries(QMenu& menu, const std::vector<FileMenuEntry>& entries);

    std::function<FileMenuModel()> current_;
    Chosen chosen_;
    FileMenuModel model_;
    QPointer<QMenu> menu_;
    bool hovered_ = false;
};
