/*
 * Mirrors the model's export state in a notice line and a row of actions. Clicks call the model
 * directly, and refresh() reads it again to decide what is visible, enabled or busy. No export
 * state is kept here, so the strip is as current as its last refresh().
 */
#include "Editor/ExportActionsView.h"

#include "DragOut/FileDragView.h"
#include "Editor/EditorButtons.h"
#include "Editor/EditorModel.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/SelectableLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The title doubles as the accessible name. An empty help text leaves the button without a
// tooltip, as for copy.
EditorButton* actionButton(const QString& title, const QString& help, bool prominent, QWidget* parent) {
    auto* button = new EditorButton(parent);
    button->setLook({false, prominent, false, 28, true, false});
    button->setText(title);
    button->setAccessibleName(title);
    button->setToolTip(help);
    return button;
}

}  // namespace

ExportActionsView::ExportActionsView(EditorModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model) {
    setObjectName(u"exportActions"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 12);
    column->setSpacing(8);
    notice_ = new SelectableLabel(this);
    notice_->setFont(VorTheme::LabelFont {12, QFont::Normal}.font());
    QPalette secondary = notice_->palette();
    // QLabel draws plain text in the WindowText role, so this is the role that greys the notice.
    secondary.setColor(QPalette::WindowText, VorTheme::secondary.resolved(palette()));
    notice_->setPalette(secondary);
    column->addWidget(notice_);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    surface_ = new FileDragView(this);
    const QString label = VorLocalization::text(u"↕ 拖出图片到其他应用"_s);
    // The width is computed from the translated label, so it differs between languages.
    surface_->setFixedSize(EditorExportActions::surfaceWidth(label), EditorExportActions::surfaceHeight);
    surface_->setToolTip(VorLocalization::text(u"按住拖到其他应用；输出包含当前标注和尺寸设置"_s));
    row->addWidget(surface_);
    copy_ = actionButton(VorLocalization::text(u"复制到剪贴板"_s), QString(), false, this);
    copy_->setSymbol(u"doc.on.clipboard"_s);
    connect(copy_, &QAbstractButton::clicked, this, [this] { model_.copyImage(); });
    row->addWidget(copy_);
    // The stretch can shrink to nothing in a narrow window; the fixed spacing still separates the
    // two groups then.
    row->addSpacing(8);
    row->addStretch(1);
    saveAs_ = actionButton(VorLocalization::text(u"另存为…"_s), VorLocalization::text(u"另存为… ⇧⌘S"_s), false, this);
    // The flag is what tells the two save buttons apart: true here, false for the plain save.
    connect(saveAs_, &QAbstractButton::clicked, this, [this] { model_.save(true); });
    row->addWidget(saveAs_);
    save_ = actionButton(VorLocalization::text(u"保存"_s), VorLocalization::text(u"保存 ⌘S"_s), true, this);
    connect(save_, &QAbstractButton::clicked, this, [this] { model_.save(false); });
    row->addWidget(save_);
    column->addLayout(row);
    refresh();
}

void ExportActionsView::refresh() {
    const EditorExportActions actions = model_.exportActions();
    // A disabled parent disables its children, so the separate flags below show only while the
    // whole strip is enabled.
    setEnabled(actions.enabled);
    notice_->setVisible(actions.notice.has_value());
    // With no notice the text is emptied too, so the hidden label keeps nothing from an earlier
    // one.
    notice_->setSelectableText(actions.notice.value_or(QString()));
    // A drag under way keeps its own copy of the surface.
    surface_->apply(model_.exportSurface());
    surface_->setEnabled(actions.surfaceEnabled);
    copy_->setEnabled(actions.copyEnabled);
    copy_->setBusy(actions.copyBusy);
    saveAs_->setEnabled(actions.saveAsEnabled);
    saveAs_->setBusy(actions.saveAsBusy);
    save_->setEnabled(actions.saveEnabled);
    save_->setBusy(actions.saveBusy);
}

void ExportActionsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VorTheme::panel.resolved(palette()));
}

// Defined here because the conversion to QLabel needs the full SelectableLabel type, which the
// header only declares.
QLabel* ExportActionsView::noticeLabel() const {
    return notice_;
}
