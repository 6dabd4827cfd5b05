#pragma once

#include "Windows/MainWindowModel.h"

#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AppController;
class ErrorRow;
class FileDropTarget;
class HiddenCardsBanner;
class ImageDocument;
class QVBoxLayout;

// The one main window: the hidden-cards banner, the content of the moment
// (home, batch panel or the editor of one image) and the error row, under
// the toolbar. It is the drop target for files of all its content. Which content shows is the
// model's decision; the views themselves come from factories, and a missing
// factory leaves its place empty.
class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    struct Parts {
        std::function<QWidget*(QWidget* parent)> makeToolbar;
        std::function<QWidget*(QWidget* parent)> makeHome;
        std::function<QWidget*(QWidget* parent, const std::shared_ptr<ImageDocument>& document)> makeEditor;
        std::function<QWidget*(QWidget* parent)> makeBatch;
    };

    MainWindow(AppController& app, Parts parts, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Asked when the user closes the window; false keeps it open. Unset, it closes.
    std::function<bool()> shouldClose;

    // A new toolbar from its factory, replacing the old one, so that its
    // items are made for the mode of now.
    void rebuildToolbar();
    // The height of the menu bar (unless the desktop shows it elsewhere) and
    // the tool bar above the content, as they will be laid out.
    int barsHeight() const;

    MainWindowModel& model() { return model_; }
    // The view made for the content of now; null when its factory is missing.
    QWidget* content() const { return content_; }
    HiddenCardsBanner* banner() const { return banner_; }
    ErrorRow* errorRow() const { return errorRow_; }
    QToolBar* toolbar() const { return toolbar_; }
    // Takes what is dropped on the window; its receiver is set by the window's owner.
    FileDropTarget& dropTarget() { return *dropTarget_; }

signals:
    // The user closed the window; it is only hidden and shows again as it was.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    // The toolbar cannot be hidden or customised.
    QMenu* createPopupMenu() override { return nullptr; }

private:
    void present();
    void rebuildContent();

    Parts parts_;
    MainWindowModel model_;
    FileDropTarget* dropTarget_;
    HiddenCardsBanner* banner_;
    QWidget* contentHost_;
    QVBoxLayout* contentLayout_;
    ErrorRow* errorRow_;
    QPointer<QWidget> content_;
    QPointer<QToolBar> toolbar_;
    // What the content view was made for: the view and, in the editor, the image.
    std::optional<std::pair<MainWindowContent::View, QUuid>> built_;
};
