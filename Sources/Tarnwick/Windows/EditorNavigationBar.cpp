/*
 * Mirrors a freshly made EditorNavigationModel in a row of widgets. A refresh makes the model,
 * rebuilds the middle widgets only if their kind or the image changed, then writes texts and
 * enabled states into those that are there. Clicks go to the controller and alter nothing here
 * directly; the bar shows their outcome at the next refresh.
 */
#include "Windows/EditorNavigationBar.h"

#include "App/AppController.h"
#include "Document/ImageDocument.h"
#include "Theme/VorTheme.h"
#include "Windows/FileMenuButton.h"
#include "Windows/FileMenuModel.h"
#include "Windows/MainToolbarButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

VorTheme::FlatButtonStyle flatStyle(bool icon) {
    VorTheme::FlatButtonStyle style;
    style.icon = icon;
    style.height = 28;
    style.outlinedSelection = true;
    return style;
}

MainToolbarButton* flatButton(bool icon, const QString& symbol, QWidget* parent) {
    const VorTheme::FlatButtonStyle style = flatStyle(icon);
    // The style is captured by value because the button calls the look function after this
    // function has returned.
    auto* button = new MainToolbarButton([style](const VorTheme::ButtonState& state) { return style.look(state); },
                                         parent);
    button->setSymbol(symbol);
    return button;
}

// A thin upright rule between the open button and the image's controls.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(1, 20);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The colour is resolved at each paint, so the rule follows a palette change without
        // keeping a colour of its own.
        QPainter(this).fillRect(rect(), VorTheme::line.resolved(palette()));
    }
};

QLabel* textLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFont(VorTheme::LabelFont {13, QFont::Normal}.font());
    return label;
}

}  // namespace

EditorNavigationBar::EditorNavigationBar(AppController& app, QWidget* parent)
    : QWidget(parent),
      app_(app),
      layout_(new QHBoxLayout(this)) {
    setObjectName(u"editorNavigation"_s);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);

    open_ = flatButton(false, u"folder"_s, this);
    open_->setObjectName(u"openButton"_s);
    connect(open_, &QAbstractButton::clicked, this,
            [this] { app_.presentOpenPanel(AppController::ImportIntent::edit); });
    layout_->addWidget(open_);

    layout_->addWidget(new Divider(this));
    // The stretch must be in the layout before the first refresh, since rebuildMiddle finds its
    // insertion point by counting back from it.
    layout_->addStretch(1);

    model_.middle = EditorNavigationModel::Middle::nothing;
    refresh();
}

void EditorNavigationBar::refresh() {
    const EditorNavigationModel model = EditorNavigationModel::make(app_);
    // The weak pointer gives null once its image is gone, so a newly selected image counts as
    // changed even if the old one no longer exists.
    const bool documentChanged = document_.lock() != app_.selected;
    // Keeping the widgets while kind and image stay the same spares a button from being replaced
    // at every update of the counter. The empty title of the open button marks the first call. A
    // changed image matters only in the document state, as the batch label does not depend on it.
    const bool rebuild = model.middle != model_.middle || open_->text().isEmpty() ||
                         (model.middle == EditorNavigationModel::Middle::document && documentChanged);
    // Stored before the rebuild, because rebuildMiddle reads the kind from model_.
    model_ = model;

    open_->setText(model_.openTitle);
    open_->setHelp(model_.openHelp);
    if (rebuild) {
        rebuildMiddle();
    }
    // Each case touches only the widgets that rebuildMiddle made for that same kind. In the other
    // states their pointers are null or, until the deferred deletion has run, still lead to hidden
    // widgets.
    switch (model_.middle) {
    case EditorNavigationModel::Middle::nothing:
        break;
    case EditorNavigationModel::Middle::batchLabel:
        batchLabel_->setText(model_.batchLabel);
        break;
    case EditorNavigationModel::Middle::document:
        if (const auto document = document_.lock()) {
            fileMenu_->setModel(FileMenuModel::make(app_, *document));
        }
        previous_->setEnabled(model_.previousEnabled);
        previous_->setHelp(model_.previousHelp);
        next_->setEnabled(model_.nextEnabled);
        next_->setHelp(model_.nextHelp);
        counter_->setText(model_.counterText);
        counter_->setAccessibleName(model_.counterAccessibleName);
        close_->setEnabled(model_.closeEnabled);
        close_->setToolTip(model_.closeHelp);
        close_->setAccessibleName(model_.closeAccessibleName);
        break;
    }
}

void EditorNavigationBar::clearMiddle() {
    for (const QPointer<QWidget>& widget : std::as_const(middle_)) {
        if (widget) {
            // Deletion waits for the event loop, so hiding is what takes the old widgets out of
            // sight and out of the layout's spacing at once.
            widget->hide();
            // Later: a click on one of them may be what asked for this.
            widget->deleteLater();
        }
    }
    middle_.clear();
    // Forgetting the image makes document_ name one only while its file menu is on show.
    document_.reset();
}

void EditorNavigationBar::rebuildMiddle() {
    clearMiddle();
    // The stretch stays last; the middle goes between it and the divider.
    int at = layout_->count() - 1;
    // With the open button, divider and stretch the count is 3, so the first widget goes in at 2
    // and the next at 3. Old widgets awaiting deletion are still counted, which puts the new ones
    // behind them but before the stretch.
    const auto add = [&](QWidget* widget) {
        layout_->insertWidget(at++, widget);
        middle_.append(widget);
    };

    if (model_.middle == EditorNavigationModel::Middle::batchLabel) {
        batchLabel_ = textLabel(this);
        batchLabel_->setObjectName(u"batchLabel"_s);
        add(batchLabel_);
        return;
    }
    if (model_.middle != EditorNavigationModel::Middle::document) {
        return;
    }
    document_ = app_.selected;
    // The menu's callbacks hold the image weakly, so an open menu does not keep a closed image
    // alive. Once it is gone the menu gets an empty model, and perform is handed a null pointer.
    const std::weak_ptr<ImageDocument> weak = document_;
    fileMenu_ = new FileMenuButton(
        [this, weak] {
            const auto document = weak.lock();
            return document ? FileMenuModel::make(app_, *document) : FileMenuModel();
        },
        [this, weak](FileMenuEntry::Action action, const QUuid& subject) {
            FileMenuModel::perform(app_, weak.lock(), action, subject);
        },
        this);
    fileMenu_->setObjectName(u"fileMenu"_s);
    add(fileMenu_);

    // The arrows and counter share a container so they sit 2 apart instead of the bar's 12, and
    // clearMiddle removes them as one entry, children included.
    auto* steps = new QWidget(this);
    auto* stepsLayout = new QHBoxLayout(steps);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    stepsLayout->setSpacing(2);
    previous_ = flatButton(true, u"chevron.left"_s, steps);
    previous_->setObjectName(u"previousButton"_s);
    connect(previous_, &QAbstractButton::clicked, this, [this] { app_.moveEditorDocument(-1); });
    counter_ = textLabel(steps);
    counter_->setObjectName(u"counter"_s);
    counter_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    next_ = flatButton(true, u"chevron.right"_s, steps);
    next_->setObjectName(u"nextButton"_s);
    connect(next_, &QAbstractButton::clicked, this, [this] { app_.moveEditorDocument(+1); });
    stepsLayout->addWidget(previous_);
    stepsLayout->addWidget(counter_);
    stepsLayout->addWidget(next_);
    add(steps);

    close_ = flatButton(true, u"xmark"_s, this);
    close_->setObjectName(u"closeButton"_s);
    connect(close_, &QAbstractButton::clicked, this, [this] { app_.closeCurrentEditorDocument(); });
    add(close_);
}
