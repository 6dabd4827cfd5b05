#pragma once

#include <QWidget>

class AppController;
class QPainter;
class AppearanceApplier;
struct DesktopAccessibility;
class HomeStage;
class HomeViewModel;
class HomeWindowActivity;
class SymbolView;
class ThemedLabel;

// What the main window shows on home: the upper area that invites opening
// or dropping an image, a hairline and the footer naming the folder
// screenshots come from. What is dropped on it is the window's to take; it
// lights up while the controller says files hover over it.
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
    HomeWindowActivity& activity() { return *activity_; }
    ThemedLabel* folderTitle() const { return folderTitle_; }
    ThemedLabel* location() const { return location_; }
    SymbolView* issueSymbol() const { return issue_; }

    // The frame shown while a drag hovers over a view of `size` whose top
    // left corner is at `origin` in the painter's coordinates.
    static void paintDropHighlight(QPainter& painter, const QPointF& origin, const QSizeF& size,
                                   const QPalette& palette);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void present();

    HomeViewModel* model_;
    HomeWindowActivity* activity_;
    HomeStage* stage_;
    ThemedLabel* folderTitle_;
    ThemedLabel* location_;
    SymbolView* issue_;
};
