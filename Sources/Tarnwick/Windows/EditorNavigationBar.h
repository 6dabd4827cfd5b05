#pragma once

#include "Windows/EditorNavigationModel.h"
#include "Windows/FileMenuButton.h"
#include "Windows/MainToolbarButton.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

class AppController;
class ImageDocument;
class QHBoxLayout;

// The leading part of the toolbar outside home: the open button, then the
// batch panel's label or the editor image's file menu, arrows, counter and
// close button. It shows the models; every click goes to the controller.
class EditorNavigationBar final : public QWidget {
    Q_OBJECT

public:
    explicit EditorNavigationBar(AppController& app, QWidget* parent = nullptr);

    // Reads the controller and the editor's image again.
    void refresh();

    const EditorNavigationModel& model() const { return model_; }
    MainToolbarButton* openButton() const { return open_; }
    MainToolbarButton* previousButton() const { return previous_; }
    MainToolbarButton* nextButton() const { return next_; }
    MainToolbarButton* closeButton() const { return close_; }
    QLabel* counter() const { return counter_; }
    QLabel* batchLabel() const { return batchLabel_; }
    FileMenuButton* fileMenu() const { return fileMenu_; }

private:
    void rebuildMiddle();
    void clearMiddle();

    AppController& app_;
    EditorNavigationModel model_;
    std::weak_ptr<ImageDocument> document_;  // the image the file menu was made for
    QHBoxLayout* layout_;
    MainToolbarButton* open_;
    // The middle part, remade when it changes between nothing, batch and an image.
    QList<QPointer<QWidget>> middle_;
    QPointer<QLabel> batchLabel_;
    QPointer<FileMenuButton> fileMenu_;
    QPointer<MainToolbarButton> previous_;
    QPointer<MainToolbarButton> next_;
    QPointer<QLabel> counter_;
    QPointer<MainToolbarButton> close_;
};
