/*
 * Shows the batch's images as a scrolling list, with a count and a select-all link above it.
 * refresh() rebuilds the rows from the session's entries and marks the one whose image is selected
 * in the editor. Clicks go the other way: the checkboxes and the link change the session's
 * selection, while the rest of a row moves the editor to that image. The list does not refresh
 * itself after such a click; its owner has to call refresh().
 */
#include "Batch/BatchEntryList.h"

#include "App/AppController.h"
#include "Batch/BatchEntryName.h"
#include "Batch/BatchPanelModel.h"
#include "Batch/BatchPanelParts.h"
#include "Batch/BatchSession.h"
#include "Document/ImageDocument.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/LinkButton.h"
#include "Windows/SymbolView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace BatchPanelParts;

namespace {

// An image row, on an accent-tinted rounded field while its image is the
// one in the editor.
class EntryRow final : public QWidget {
public:
    EntryRow(bool highlighted, QWidget* parent) : QWidget(parent), highlighted_(highlighted) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (!highlighted_) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The tint is resolved against the palette at each painting, so it follows a change
        // between light and dark.
        painter.setBrush(VorTheme::accent.withOpacity(0.12).resolved(palette()));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    bool highlighted_;
};

// A row's picture of its image, fitted into 36 × 32 on a rounded surface.
// It follows the image: a picture decoded after the row was made (the
// panel's opening brings back those that waiting cards let go) shows when it
// arrives.
class EntryThumbnail final : public QWidget {
public:
    EntryThumbnail(const std::shared_ptr<ImageDocument>& document, QWidget* parent)
        : QWidget(parent), document_(document) {
        setFixedSize(36, 32);
        take(document->image());
        connect(document.get(), &ImageDocument::changed, this, [this] {
            // The document's signal may come for changes that leave the image alone, so the cache
            // key tells whether the picture must be scaled again. The weak pointer keeps a
            // thumbnail from holding a closed document in memory.
            if (const auto shown = document_.lock(); shown && shown->image().cacheKey() != source_) {
                take(shown->image());
                update();
            }
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath field;
        field.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(field, VorTheme::surface.resolved(palette()));
        // The picture is stored in device pixels but placed in widget units. A 200 × 100 image at
        // a pixel ratio of 2 is scaled to 72 × 36, counts as 36 × 18 and is drawn 7 below the top.
        const QSizeF shown = picture_.deviceIndependentSize();
        // Clipping to the same path keeps the picture's corners inside the rounded field.
        painter.setClipPath(field);
        painter.drawImage(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), picture_);
    }

private:
    void take(const QImage& image) {
        // The key is noted even for a null image, so an image decoded later is seen as different
        // and taken.
        source_ = image.cacheKey();
        if (image.isNull()) {
            picture_ = QImage();
            return;
        }
        // Scaling by the pixel ratio keeps the picture sharp on dense screens. An image smaller
        // than the field is enlarged to fit.
        picture_ = image.scaled(QSize(36, 32) * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture_.setDevicePixelRatio(devicePixelRatioF());
    }

    std::weak_ptr<ImageDocument> document_;
    qint64 source_ = 0;
    QImage picture_;
};

}  // namespace

BatchEntryList::BatchEntryList(BatchSession& session, AppController& app, QWidget* parent)
    : ThemedBackground(VorTheme::surface, parent), session_(session), app_(&app) {
    setPixelFont(this, 12);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 16, 0, 12);
    stack->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 16, 0);
    // The count's digits are of equal width in the system's fonts already.
    countLabel_ = label(QString(), this, 13, true);
    head->addWidget(countLabel_);
    head->addStretch(1);
    selectAll_ = new LinkButton(QString(), 12, this);
    connect(selectAll_, &QAbstractButton::clicked, this,
            [this] { session_.selectAll(BatchPanelModel::selectAll(session_).value); });
    head->addWidget(selectAll_);
    stack->addLayout(head);

    noEntries_ = label(VorLocalization::text(u"添加要一起处理的图片"_s), this, 12, false, true);
    noEntries_->setContentsMargins(16, 0, 16, 0);
    stack->addWidget(noEntries_);
    entryScroll_ = new QScrollArea(this);
    entryScroll_->setWidgetResizable(true);
    entryScroll_->setFrameShape(QFrame::NoFrame);
    // The rows lie on the list's surface.
    entryScroll_->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget(entryScroll_);
    entryRows_ = new QVBoxLayout(rows);
    entryRows_->setContentsMargins(8, 0, 8, 0);
    entryRows_->setSpacing(4);
    entryScroll_->setWidget(rows);
    // This must follow setWidget(), which turns the background filling on for the widget it is
    // given.
    rows->setAutoFillBackground(false);
    stack->addWidget(entryScroll_, 1);
    // While the scroll area is visible its stretch of 1 takes the spare height. When it is hidden,
    // this spacer takes that height and keeps the heading and the hint at the top.
    stack->addStretch(0);
}

void BatchEntryList::refresh() {
    const auto header = BatchPanelModel::selectAll(session_);
    countLabel_->setText(header.count);
    selectAll_->setText(header.label);
    selectAll_->setAccessibleName(header.label);
    selectAll_->setEnabled(header.enabled);
    // The hint and the scroll area take turns: exactly one of them is set visible.
    const bool none = session_.entries().empty();
    noEntries_->setVisible(none);
    entryScroll_->setVisible(!none);

    clear(entryRows_);
    // Without an application or a selected image the optional stays empty and equals no entry's
    // id, so no row is highlighted.
    const std::optional<QUuid> selectedID =
        app_ && app_->selected ? std::optional(app_->selected->id()) : std::nullopt;
    for (const BatchEntry& entry : session_.entries()) {
        entryRows_->addWidget(makeRow(entry, selectedID == entry.id));
    }
    // The spare height goes below the last row; without this a short list would be spread over the
    // whole area.
    entryRows_->addStretch(1);
}

QWidget* BatchEntryList::makeRow(const BatchEntry& entry, bool highlighted) {
    auto* row = new EntryRow(highlighted, entryScroll_->widget());
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 7, 8, 7);
    line->setSpacing(8);
    auto* check = new QCheckBox(row);
    check->setChecked(entry.selected);
    check->setAccessibleName(VorLocalization::text(u"参与批量导出：%1$@"_s, {entry.name}));
    // The handlers outlive this call, so they keep a copy of the id and not a reference to the
    // entry, which belongs to the session.
    const QUuid id = entry.id;
    // clicked() comes from the user's action and not from setChecked(), so showing a state never
    // writes it back to the session.
    connect(check, &QCheckBox::clicked, this, [this, id](bool on) { session_.setSelected(id, on); });
    line->addWidget(check);

    // The rest of the row is one flat button with its own layout inside, so picture, name and
    // pencil act as a single target. It has no text of its own, which is why the accessible name
    // is set by hand.
    auto* focus = new QPushButton(row);
    focus->setFlat(true);
    focus->setToolTip(VorLocalization::text(u"编辑这张图片；勾选框决定是否参与批量导出"_s));
    focus->setAccessibleName(entry.name);
    focus->setAccessibleDescription(focus->toolTip());
    auto* inside = new QHBoxLayout(focus);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(8);
    if (app_) {
        const auto document = std::find_if(app_->documents.begin(), app_->documents.end(),
                                           [&](const auto& d) { return d->id() == id; });
        // An entry whose document is not open gets no thumbnail, and its name moves to the left
        // edge.
        if (document != app_->documents.end()) {
            inside->addWidget(new EntryThumbnail(*document, focus));
        }
    }
    inside->addWidget(new BatchEntryName(entry.name, focus), 1);
    inside->addWidget(new SymbolView(u"pencil"_s, VorTheme::secondary, 13, focus));
    // A push button takes its size from its own text and icon and not from a layout placed in it,
    // so the height is set here; 34 leaves room for the thumbnail's 32.
    focus->setMinimumHeight(34);
    connect(focus, &QPushButton::clicked, this, [this, id] {
        // app_ is tested again because the click comes long after the row was made. imageFocused
        // follows the change of document and is emitted even without an application.
        if (app_) {
            app_->focusDocumentInBatch(id);
        }
        emit imageFocused();
    });
    line->addWidget(focus, 1);
    return row;
}
