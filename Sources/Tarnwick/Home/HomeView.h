#pragma once

#include <QWidget>

class AppController;
class AppearanceApplier;
struct DesktopAccessibility;
class FileDropTarget;
class HomeStage;
class HomeViewModel;
class HomeWindowActivity;
class SymbolView;
class ThemedLabel;

// What the main window shows on home: the upper area that invites opening
// or dropping an image, a hairline and the footer naming the folder
// screenshots come from. Drags of images over it are its own: the window
// around it never sees them.
class HomeView final : public QWidget {
    Q_OBJECT

public:
    explicit HomeView(AppController& app, QWidget* parent = nullptr);
    ~HomeView() override;

    // Takes the desktop's wishes on motion, contrast and transparency from
    // `appearance`, now and whenever they change.
    void followDesktop(const AppearanceApplier& appearance);
    void setAccessibility(const DesktopAccessibility& accessibility);

    HomeViewModel& model() { return *model_; }
    HomeStage* stage() const { return stage_; }
    FileDropTarget& dropTarget() { return *dropTarget_; }
    HomeWindowActivity& activity() { return *activity_; }
    ThemedLabel* folderTitle() const { return folderTitle_; }
    ThemedLabel* location() const { return location_; }
    SymbolView* issueSymbol() const { return issue_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void present();

    HomeViewModel* model_;
    FileDropTarget* dropTarget_;
    HomeWindowActivity* activity_;
    HomeStage* stage_;
    ThemedLabel* folderTitle_;
    ThemedLabel* location_;
    SymbolView* issue_;
};
