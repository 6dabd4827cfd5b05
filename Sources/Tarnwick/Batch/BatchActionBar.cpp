/*
 * Lays out a note, a drag surface and a save button in one row, and fills them from the batch
 * session. The constructor sets no state, so the note is empty until refresh() is called.
 * refresh() takes texts and enabled states from BatchPanelModel and the files to drag from the
 * session; it must run again after the session changes.
 */
#include "Batch/BatchActionBar.h"

#include "Batch/BatchPanelModel.h"
#include "Batch/BatchPanelParts.h"
#include "Batch/BatchSession.h"
#include "DragOut/FileDragView.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/FlatButton.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;
using namespace BatchPanelParts;

BatchActionBar::BatchActionBar(BatchSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    setFixedHeight(48);
    setPixelFont(this, 13);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    note_ = label(QString(), this, 12, false, true);
    row->addWidget(note_);
    row->addStretch(1);
    dragOut_ = new FileDragView(this);
    dragOut_->setFixedHeight(28);
    row->addWidget(dragOut_);
    save_ = button(VorLocalization::text(u"另存到文件夹…"_s), this);
    connect(save_, &QAbstractButton::clicked, this, [this] { session_.saveToFolder(); });
    row->addWidget(save_);
}

void BatchActionBar::refresh() {
    const auto actions = BatchPanelModel::actions(session_);
    note_->setText(actions.note);
    DragSurface surface;
    surface.urls = session_.successfulURLs();
    surface.label = actions.dragLabel;
    // The bar itself does nothing when told of a drag.
    surface.dragChanged = [](bool) {};
    dragOut_->apply(surface);
    const QFont labelFont = VorTheme::LabelFont {13, QFont::Normal}.font();
    // The width is fixed, so it has to be worked out again whenever the label changes, measured in
    // a 13-pixel label font.
    dragOut_->setFixedWidth(BatchPanelModel::dragWidth(QFontMetricsF(labelFont).horizontalAdvance(actions.dragLabel)));
    dragOut_->setEnabled(actions.dragEnabled);
    save_->setEnabled(actions.saveEnabled);
}
