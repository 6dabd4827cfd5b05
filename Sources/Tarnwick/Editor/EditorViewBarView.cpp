/*
 * Builds the bar's buttons and labels once and afterwards only copies state into them: refresh()
 * takes one snapshot from the model and writes it to every part. Clicks are passed to the model,
 * and the buttons get their settled look from the next refresh(). The status label belongs to a
 * different widget, so its place has to be worked out again whenever the bar moves, resizes or
 * receives a new status.
 */
#include "Editor/EditorViewBarView.h"

#include "Editor/EditorButtons.h"
#include "Editor/EditorModel.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Widgets/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// One flag feeds the first two fields, so a mode button turns both on or both off together. The
// third field is false here and true in zoomStyle; the rest are equal.
VorTheme::FlatButtonStyle modeStyle(bool selected) {
    return {selected, selected, false, 28, true, false};
}

const VorTheme::FlatButtonStyle zoomStyle {false, false, true, 28, true, false};

}  // namespace

EditorViewBarView::EditorViewBarView(EditorModel& model, QWidget* statusParent, QWidget* parent)
    : QWidget(parent),
      model_(model) {
    setObjectName(u"editorViewBar"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);

    controls_ = new CapsuleBackground(VorTheme::surface, std::nullopt, this);
    auto* controls = new QHBoxLayout(controls_);
    controls->setContentsMargins(3, 3, 3, 3);
    controls->setSpacing(2);
    // The index is captured by value, so each button keeps its own number after the loop. The
    // bound must match the size of modes_, because refresh() uses every entry without a null
    // check.
    for (int index = 0; index < 3; ++index) {
        auto* button = new EditorButton(controls_);
        connect(button, &QAbstractButton::clicked, this, [this, index] { model_.selectViewMode(index); });
        controls->addWidget(button);
        modes_[size_t(index)] = button;
    }
    zoomOut_ = new EditorButton(controls_);
    zoomOut_->setLook(zoomStyle);
    zoomOut_->setSymbol(u"minus.magnifyingglass"_s);
    zoomOut_->setAccessibleName(VorLocalization::text(u"缩小"_s));
    zoomOut_->setToolTip(VorLocalization::text(u"缩小（⌘−）；画布上鼠标向后滑动或滚动缩小；按住 Shift 滚动可移动画布"_s));
    connect(zoomOut_, &QAbstractButton::clicked, this, [this] { model_.zoomOut(); });
    controls->addWidget(zoomOut_);
    percent_ = new ThemedLabel(QString(), {12, QFont::Normal}, VorTheme::secondary, controls_);
    // A fixed width keeps the zoom-in button from shifting when the percentage gains or loses a
    // digit.
    percent_->setFixedWidth(40);
    percent_->setAlignment(Qt::AlignCenter);
    controls->addWidget(percent_);
    zoomIn_ = new EditorButton(controls_);
    zoomIn_->setLook(zoomStyle);
    zoomIn_->setSymbol(u"plus.magnifyingglass"_s);
    zoomIn_->setAccessibleName(VorLocalization::text(u"放大"_s));
    zoomIn_->setToolTip(VorLocalization::text(u"放大（⌘＋）；画布上鼠标向前滑动或滚动放大；⌘0 适应窗口，⌘1 原始大小"_s));
    connect(zoomIn_, &QAbstractButton::clicked, this, [this] { model_.zoomIn(); });
    controls->addWidget(zoomIn_);
    row->addWidget(controls_);
    row->addStretch(1);

    auto* information = new CapsuleBackground(VorTheme::panel, std::nullopt, this);
    information->setFixedHeight(30);
    auto* info = new QHBoxLayout(information);
    info->setContentsMargins(12, 0, 12, 0);
    info->setSpacing(8);
    size_ = new ThemedLabel(QString(), {12, QFont::Normal}, VorTheme::secondary, information);
    info->addWidget(size_);
    protection_ = new QWidget(information);
    protection_->setAccessibleName(VorLocalization::text(u"编辑保护"_s));
    auto* protection = new QHBoxLayout(protection_);
    protection->setContentsMargins(0, 0, 0, 0);
    protection->setSpacing(4);
    auto* symbol = new QLabel(protection_);
    symbol->setPixmap(SymbolIcon::pixmap(u"info.circle"_s, 12, VorTheme::secondary.resolved(palette()),
                                         devicePixelRatioF()));
    protection->addWidget(symbol);
    protection->addWidget(
        new ThemedLabel(VorLocalization::text(u"编辑保护"_s), {12, QFont::Normal}, VorTheme::secondary, protection_));
    info->addWidget(protection_);
    row->addWidget(information);

    // Qt clips a child to its parent, so a label that floats outside the bar has to be the child
    // of another widget, which then also owns it.
    status_ = new ThemedLabel(QString(), {12, QFont::Normal}, VorTheme::ink, statusParent);
    status_->setObjectName(u"editorZoomStatus"_s);
    status_->setContentsMargins(6, 6, 6, 6);
    // Without this the label would not paint the Window colour that refresh() gives it.
    status_->setAutoFillBackground(true);
    status_->hide();
    refresh();
}

void EditorViewBarView::refresh() {
    const EditorViewBar bar = model_.viewBar();
    for (size_t index = 0; index < modes_.size(); ++index) {
        modes_[index]->setLook(modeStyle(bar.modes[index].selected));
        modes_[index]->setText(bar.modes[index].title);
        modes_[index]->setAccessibleName(bar.modes[index].title);
        // setChecked() does nothing on a button that is not checkable, so this comes first.
        // Setting the state from the model also overrides the toggle a click makes by itself.
        modes_[index]->setCheckable(true);
        modes_[index]->setChecked(bar.modes[index].selected);
    }
    zoomOut_->setEnabled(bar.zoomOutEnabled);
    zoomIn_->setEnabled(bar.zoomInEnabled);
    percent_->setText(bar.percent);
    percent_->setAccessibleName(bar.percentName);
    // Disabling the group disables the buttons in it whatever their own flags say; enabling it
    // again leaves a zoom button that was switched off above still off.
    controls_->setEnabled(bar.controlsEnabled);
    size_->setText(bar.size);
    protection_->setToolTip(bar.protectionHelp);
    protection_->setAccessibleDescription(bar.protectionHelp);
    status_->setVisible(bar.status.has_value());
    if (bar.status) {
        status_->setText(*bar.status);
        QPalette shown = status_->palette();
        shown.setColor(QPalette::Window, VorTheme::panel.resolved(palette()));
        status_->setPalette(shown);
        // placeStatus() aligns by the label's width, so the label must take the size of its new
        // text first.
        status_->adjustSize();
        placeStatus();
        status_->raise();
    }
}

void EditorViewBarView::placeStatus() {
    // With no parent there are no coordinates to map into. Otherwise mapTo() expects the host to
    // be an ancestor of the bar.
    QWidget* host = status_->parentWidget();
    if (!host) {
        return;
    }
    const QPoint topRight = mapTo(host, rect().topRight());
    // QRect's right edge is left + width - 1, hence the + 1. For a bar 600 wide at x = 0 the
    // corner is at 599, and a label 80 wide moves to 520 and covers 520 to 599.
    status_->move(topRight.x() - status_->width() + 1, topRight.y() - 24);
}

void EditorViewBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VorTheme::canvas.resolved(palette()));
}

void EditorViewBarView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeStatus();
}

void EditorViewBarView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The label is placed in its parent's coordinates, so it does not follow the bar without this.
    placeStatus();
}
