/*
 * Builds the batch workspace and rearranges it as the width and the choice between editing and
 * exporting change. The constructor creates the sections once; placeSections then moves the same
 * widgets between three arrangements and makes only the dividers anew. Resizes and segment clicks
 * both compare the wanted layout with layout_ and call placeSections only on a difference. Content
 * takes another path: a change in the session or the controller schedules a refresh, which redraws
 * the sections and swaps the editor when a different document is selected.
 */
#include "Batch/BatchPanelView.h"

#include "App/AppController.h"
#include "Batch/BatchActionBar.h"
#include "Batch/BatchEntryList.h"
#include "Batch/BatchOutputForm.h"
#include "Batch/BatchPanelMetrics.h"
#include "Batch/BatchPanelParts.h"
#include "Batch/BatchSession.h"
#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/FlatButton.h"
#include "Windows/SymbolView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace BatchPanelParts;

namespace {

// The chosen segment as the editor draws its chosen view mode: selected and prominent.
VorTheme::FlatButtonStyle segmentStyle(bool selected) {
    return {selected, selected, false, BatchPanelMetrics::buttonHeight, true, false};
}

}  // namespace

BatchPanelView::BatchPanelView(BatchSession& session, AppController& app, MakeEditor makeEditor, QWidget* parent)
    : QWidget(parent), session_(session), app_(&app), makeEditor_(std::move(makeEditor)) {
    setObjectName(u"batchPanel"_s);
    setAccessibleName(VorLocalization::text(u"批量工作区"_s));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(divider(this));
    content_ = new QWidget(this);
    column->addWidget(content_, 1);
    editorColumn_ = makeEditorColumn();
    inputs_ = new BatchEntryList(session_, app, content_);
    // In the narrow layouts the list and the editor are not visible together, so focusing an image
    // also switches to the editor. Side by side the editor is already in view.
    connect(inputs_, &BatchEntryList::imageFocused, this, [this] {
        if (layout_ != BatchPanelModel::Layout::sideBySide) {
            setEditing(true);
        }
    });
    form_ = new BatchOutputForm(session_, content_);
    // Beside the editor the list and the form scroll together; in the narrow
    // layout only the form scrolls, beside the list.
    rightColumn_ = new QScrollArea(content_);
    rightColumn_->setWidgetResizable(true);
    rightColumn_->setFrameShape(QFrame::NoFrame);
    rightColumn_->setFixedWidth(BatchPanelMetrics::rightColumnWidth(BatchPanelMetrics::Texts::current()));
    // The panel's own background shows through both scroll views.
    rightColumn_->viewport()->setAutoFillBackground(false);
    auto* rightStack = new QWidget(rightColumn_);
    rightStack_ = new QVBoxLayout(rightStack);
    rightStack_->setContentsMargins(0, 0, 0, 0);
    rightStack_->setSpacing(0);
    rightColumn_->setWidget(rightStack);
    // This has to follow setWidget, which turns the widget's background fill on.
    rightStack->setAutoFillBackground(false);
    operation_ = new QScrollArea(content_);
    operation_->setWidgetResizable(true);
    operation_->setFrameShape(QFrame::NoFrame);
    operation_->viewport()->setAutoFillBackground(false);
    actionsDivider_ = divider(this);
    column->addWidget(actionsDivider_);
    actions_ = new BatchActionBar(session_, this);
    column->addWidget(actions_);
    // The layout installs itself on content_ and starts empty. placeSections fetches it through
    // content_->layout() and casts it to QHBoxLayout, so the type made here must match that cast.
    new QHBoxLayout(content_);
    content_->layout()->setContentsMargins(0, 0, 0, 0);
    content_->layout()->setSpacing(0);

    connect(&session_, &BatchSession::changed, this, &BatchPanelView::scheduleRefresh);
    connect(&app, &AppController::changed, this, &BatchPanelView::scheduleRefresh);
    // layout_ is set without a comparison because the sections must be placed once even when it
    // already equals the default. No parent layout has sized the view yet, so resizeEvent may
    // choose another arrangement later.
    layout_ = BatchPanelModel::layout(width(), editing_);
    placeSections();
    refresh();
}

BatchPanelView::~BatchPanelView() = default;

QWidget* BatchPanelView::makeHeader() {
    auto* header = new QWidget(this);
    header->setFixedHeight(48);
    setPixelFont(header, 13);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(16);
    row->addWidget(label(VorLocalization::text(u"批量处理"_s), header, 14, true));

    switcher_ = new QWidget(header);
    switcher_->setAccessibleName(VorLocalization::text(u"批量工作区"_s));
    auto* segments = new QHBoxLayout(switcher_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(BatchPanelMetrics::segmentSpacing);
    const QStringList titles {VorLocalization::text(u"编辑图片"_s), VorLocalization::text(u"批量导出"_s)};
    editSegment_ = button(titles[0], switcher_);
    exportSegment_ = button(titles[1], switcher_);
    for (FlatButton* segment : {editSegment_, exportSegment_}) {
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segments->addWidget(segment);
    }
    switcher_->setFixedWidth(BatchPanelMetrics::switcherWidth(BatchPanelMetrics::Texts::current()));
    // The starting look has to be set by hand to match editing_ being false, since
    // setEditing(false) would return early without touching the segments.
    editSegment_->setFlatStyle(segmentStyle(false));
    exportSegment_->setFlatStyle(segmentStyle(true));
    exportSegment_->setChecked(true);
    connect(editSegment_, &QAbstractButton::clicked, this, [this] { setEditing(true); });
    connect(exportSegment_, &QAbstractButton::clicked, this, [this] { setEditing(false); });
    row->addWidget(switcher_);
    row->addStretch(1);

    auto* add = button(VorLocalization::text(u"添加图片…"_s), header);
    connect(add, &QAbstractButton::clicked, this, [this] {
        if (app_) {
            app_->presentOpenPanel(AppController::ImportIntent::addToBatch);
        }
    });
    row->addWidget(add);
    auto* done = button(VorLocalization::text(u"完成"_s), header);
    // Leaving the panel takes this view away: after the click has finished.
    connect(done, &QAbstractButton::clicked, this, [app = app_] {
        // The lambdas hold a copy of the guarded controller pointer and not this view, which may
        // be gone once the panel closes.
        QTimer::singleShot(0, app, [app] {
            if (app) {
                app->closeBatchPanel();
            }
        });
    });
    row->addWidget(done);
    return header;
}

QWidget* BatchPanelView::makeEditorColumn() {
    auto* column = new QWidget(content_);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    editorBar_ = new QWidget(column);
    editorBar_->setFixedHeight(32);
    setPixelFont(editorBar_, 12);
    auto* bar = new QHBoxLayout(editorBar_);
    bar->setContentsMargins(16, 0, 16, 0);
    bar->addWidget(label(VorLocalization::text(u"当前编辑"_s), editorBar_, 12, false, true));
    focusMenu_ = new QToolButton(editorBar_);
    focusMenu_->setAutoRaise(true);
    focusMenu_->setPopupMode(QToolButton::InstantPopup);
    focusMenu_->setMenu(new QMenu(focusMenu_));
    bar->addWidget(focusMenu_);
    bar->addStretch(1);
    stack->addWidget(editorBar_);

    // Stays empty until refreshEditor adds an editor. The placeholder below it is shown only while
    // no document is selected, so the two take turns filling the space under the bar.
    editorHost_ = new QVBoxLayout;
    editorHost_->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(editorHost_, 1);

    emptyEditor_ = new QWidget(column);
    auto* empty = new QVBoxLayout(emptyEditor_);
    empty->setSpacing(12);
    empty->addStretch(1);
    emptySymbol_ = new SymbolView(u"photo.on.rectangle"_s, VorTheme::secondary, 30, emptyEditor_);
    empty->addWidget(emptySymbol_, 0, Qt::AlignHCenter);
    auto* hint = label(VorLocalization::text(u"先添加图片，再进行编辑"_s), emptyEditor_, 14);
    hint->setAlignment(Qt::AlignCenter);
    empty->addWidget(hint);
    auto* add = button(VorLocalization::text(u"添加图片…"_s), emptyEditor_);
    connect(add, &QAbstractButton::clicked, this, [this] {
        if (app_) {
            app_->presentOpenPanel(AppController::ImportIntent::addToBatch);
        }
    });
    empty->addWidget(add, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    stack->addWidget(emptyEditor_, 1);
    return column;
}

// A new arrangement rebuilds the row. Otherwise only the narrow list needs work, because its fixed
// width is derived from the panel's width, while the other sections stretch or keep a constant
// width.
void BatchPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const auto layout = BatchPanelModel::layout(event->size().width(), editing_);
    if (layout != layout_) {
        layout_ = layout;
        placeSections();
    } else if (layout_ == BatchPanelModel::Layout::narrowControls) {
        inputs_->setFixedWidth(BatchPanelModel::narrowListWidth(width()));
    }
}

void BatchPanelView::setEditing(bool editing) {
    if (editing_ == editing) {
        return;
    }
    editing_ = editing;
    // setChecked does not emit clicked, so updating the segments here does not call back into this
    // method. That also lets imageFocused use the same path as a click on the switch.
    editSegment_->setChecked(editing);
    exportSegment_->setChecked(!editing);
    editSegment_->setFlatStyle(segmentStyle(editing));
    exportSegment_->setFlatStyle(segmentStyle(!editing));
    const auto layout = BatchPanelModel::layout(width(), editing_);
    if (layout != layout_) {
        layout_ = layout;
        placeSections();
    }
}

// Works in two phases: every section is detached, brought back under content_ and hidden, then the
// current layout adds and shows the ones it needs. Starting from that common state lets any
// arrangement follow any other.
void BatchPanelView::placeSections() {
    using Layout = BatchPanelModel::Layout;
    auto* row = static_cast<QHBoxLayout*>(content_->layout());
    // The sections leave the old arrangement; its dividers go.
    const QList<QWidget*> sections {editorColumn_, inputs_, form_, rightColumn_, operation_};
    // takeWidget gives the form back without deleting it, so it can move to the other column and
    // return here later.
    if (operation_->widget() == form_) {
        operation_->takeWidget();
    }
    // The list and the form must leave the stack before clear runs, because clear queues every
    // widget it still finds for deletion. What remains by then is the divider and the stretch.
    rightStack_->removeWidget(inputs_);
    rightStack_->removeWidget(form_);
    clear(rightStack_);
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && !sections.contains(widget)) {
            widget->deleteLater();
        }
        delete item;
    }
    for (QWidget* section : sections) {
        // Reparenting hides a widget only when its parent really changes, so the explicit hide
        // covers the sections already under content_. A section hidden this way stays hidden until
        // show is called on it, which is why each case below ends by showing its own.
        section->setParent(content_);
        section->hide();
    }
    switcher_->setVisible(layout_ != Layout::sideBySide);
    // Lifts the limits of the previous arrangement. Without this the fixed height of 190 from the
    // side-by-side layout would still hold in the narrow one, and the fixed narrow width would
    // carry over the other way.
    inputs_->setMinimumSize(0, 0);
    inputs_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    switch (layout_) {
    case Layout::sideBySide: {
        row->addWidget(editorColumn_, 1);
        row->addWidget(divider(content_, true));
        inputs_->setFixedHeight(190);
        QWidget* stack = rightColumn_->widget();
        inputs_->setParent(stack);
        form_->setParent(stack);
        rightStack_->addWidget(inputs_);
        rightStack_->addWidget(divider(stack));
        rightStack_->addWidget(form_);
        // Takes up the spare height, so the list and the form stay at the top when the column is
        // taller than both.
        rightStack_->addStretch(1);
        row->addWidget(rightColumn_);
        for (QWidget* shown : {editorColumn_, static_cast<QWidget*>(inputs_), static_cast<QWidget*>(form_),
                               static_cast<QWidget*>(rightColumn_)}) {
            shown->show();
        }
        break;
    }
    case Layout::narrowEditing:
        row->addWidget(editorColumn_, 1);
        editorColumn_->show();
        break;
    case Layout::narrowControls:
        inputs_->setFixedWidth(BatchPanelModel::narrowListWidth(width()));
        row->addWidget(inputs_);
        row->addWidget(divider(content_, true));
        operation_->setWidget(form_);
        // setWidget has just turned the form's background fill on, so it is switched off again
        // after each placement.
        form_->setAutoFillBackground(false);
        row->addWidget(operation_, 1);
        for (QWidget* shown : {static_cast<QWidget*>(inputs_), static_cast<QWidget*>(form_),
                               static_cast<QWidget*>(operation_)}) {
            shown->show();
        }
        break;
    }
    // The action bar belongs to the export side, so it goes away while the editor has the panel to
    // itself.
    const bool actions = layout_ != Layout::narrowEditing;
    actionsDivider_->setVisible(actions);
    actions_->setVisible(actions);
}

void BatchPanelView::scheduleRefresh() {
    refreshSoon_.schedule();
}

void BatchPanelView::refresh() {
    refreshEditor();
    inputs_->refresh();
    form_->refresh();
    actions_->refresh();
}

// Updates the bar and the focus menu on every call, but replaces the editor only when the selected
// document's id changes. With the controller gone it behaves as if nothing were selected.
void BatchPanelView::refreshEditor() {
    const std::shared_ptr<ImageDocument> selected = app_ ? app_->selected : nullptr;
    editorBar_->setVisible(selected != nullptr);
    emptyEditor_->setVisible(selected == nullptr);
    if (selected) {
        // Long names are shortened in the middle to fit 260 pixels, which keeps the start and the
        // file ending readable; the accessible name keeps the full text.
        focusMenu_->setText(QFontMetrics(focusMenu_->font()).elidedText(selected->name(), Qt::ElideMiddle, 260));
        focusMenu_->setAccessibleName(selected->name());
    }
    QMenu* menu = focusMenu_->menu();
    menu->clear();
    for (const BatchEntry& entry : session_.entries()) {
        // The action gets its own copy of the id, because the session can replace its entries
        // before the user picks one from the menu.
        const QUuid id = entry.id;
        menu->addAction(entry.name, this, [this, id] {
            if (app_) {
                app_->focusDocumentInBatch(id);
            }
        });
    }
    // A fresh editor for every image, with its own tools and recognition.
    const std::optional<QUuid> id = selected ? std::optional(selected->id()) : std::nullopt;
    // The present state stands if the id is unchanged and there is either a live editor or nothing
    // to edit. If the id is the same but editor_ is null, because the widget was destroyed or
    // makeEditor_ returned none, the code goes on and asks for one again.
    if (id == editorID_ && (editor_ || !id)) {
        return;
    }
    if (editor_) {
        editor_->deleteLater();
        editor_.clear();
    }
    editorID_ = id;
    if (selected && makeEditor_) {
        editor_ = makeEditor_(editorColumn_, selected);
        if (editor_) {
            editorHost_->addWidget(editor_);
        }
    }
}
