#pragma once

#include "Ports/WindowsPort.h"
#include "Windows/MainWindow.h"
#include "Windows/MainWindowGeometry.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

class AppController;

// The application's windows as the controller reaches them: the one main
// window, made on first use and kept, laid out per mode with a remembered
// frame for each; the settings and About windows, each made once and
// brought back on every request. Closing any of them only hides it.
class QtWindows final : public QObject, public WindowsPort {
    Q_OBJECT

public:
    struct Parts {
        MainWindow::Parts main;
        // The contents of the settings and About windows; missing ones leave them empty.
        std::function<QWidget*(QWidget* parent)> makeSettings;
        std::function<QWidget*(QWidget* parent)> makeAbout;
    };

    explicit QtWindows(Parts parts = {}, QObject* parent = nullptr);
    ~QtWindows() override;

    // The controller whose state the windows show; nothing shows before it is attached.
    void attach(AppController& app);

    // The menu bar and the status item are made by whoever sets these.
    std::function<void()> onCreateMenus;
    std::function<void()> onCreateStatusItem;
    // The visible area of every screen, the primary one first. Tests replace it.
    std::function<QList<QRect>()> visibleFrames;

    void createMenus() override;
    void createStatusItem() override;
    // Shows the main window for the controller's mode of now, first placing
    // it on the first screen when it is new, and laying it out again when
    // the mode changed between home and the others since the last time.
    void showEditor() override;
    bool editorExists() const override;
    bool editorVisible() const override;
    bool editorHasSheet() const override;
    QRect editorFrame() const override;
    void moveEditor(const QPoint& topLeft) override;

    // The main window, made (hidden) when there is none yet, so that a menu
    // bar can be put into it before it first shows. Needs attach().
    MainWindow& mainWindow();
    // Null until first made.
    MainWindow* existingMainWindow() const { return main_.get(); }
    QWidget* settingsWindow() const { return settings_.get(); }
    QWidget* aboutWindow() const { return about_.get(); }

    void showSettings();
    void showAbout();

    const MainWindowGeometry::Layout& layout() const { return layout_; }

private:
    void relayout();
    void discardWindows();
    static void bringToFront(QWidget& window);
    std::unique_ptr<QWidget> makeSmallWindow(const QString& objectName, const QString& title, const QSize& size,
                                             const std::optional<QSize>& minimum,
                                             const std::function<QWidget*(QWidget*)>& makeContent);

    Parts parts_;
    QPointer<AppController> app_;
    std::unique_ptr<MainWindow> main_;
    // The main window counts as existing once it was first shown and placed.
    bool placed_ = false;
    MainWindowGeometry::Layout layout_;
    std::unique_ptr<QWidget> settings_;
    std::unique_ptr<QWidget> about_;
};
