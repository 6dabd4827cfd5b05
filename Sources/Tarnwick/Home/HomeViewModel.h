#pragma once

#include "Home/HomeFace.h"

#include <QObject>
#include <QPointer>

class AppController;

// The home view's state: the controller's published values it shows and
// the view's own (window activity, hover and focus of the "＋" button, the
// desktop's accessibility wishes). changed() only when the face differs.
class HomeViewModel final : public QObject {
    Q_OBJECT

public:
    explicit HomeViewModel(AppController& app, HomeFace::Measure measure = HomeFace::measureInPillFont,
                           QObject* parent = nullptr);

    const HomeFace& face() const { return face_; }
    const HomeInputs& inputs() const { return inputs_; }

    void setWindowActive(bool value);
    void setImportHovered(bool value);
    void setImportFocused(bool value);
    void setReduceMotion(bool value);
    void setReduceTransparency(bool value);
    void setIncreasedContrast(bool value);
    void setDark(bool value);

    // The bubble and the "＋" button both open the image open panel.
    void openImage();
    // The footer's warning: lists the skipped screenshots when there are any.
    void openIssue();

    // Reads the controller again.
    void refresh();

signals:
    void changed();

private:
    void apply(HomeInputs inputs);
    void setFlag(bool HomeInputs::*flag, bool value);

    QPointer<AppController> app_;
    HomeFace::Measure measure_;
    HomeInputs inputs_;
    HomeFace face_;
};
