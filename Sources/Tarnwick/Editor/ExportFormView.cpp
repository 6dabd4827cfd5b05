#include "Editor/ExportFormView.h"

#include "Editor/EditorButtons.h"
#include "Editor/ExportFormModel.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Widgets/BusyIndicator.h"
#include "Widgets/SymbolIcon.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

ThemedLabel* label(const QString& text, QWidget* parent, bool secondary = false) {
    return new ThemedLabel(text, {13, QFont::Normal}, secondary ? VorTheme::secondary : VorTheme::ink, parent);
}

QHBoxLayout* row(QWidget* owner) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

QString rgba(const VorTheme::AdaptiveColor& colour, const QPalette& palette) {
    const QColor resolved = colour.resolved(palette);
    return u"rgba(%1, %2, %3, %4)"_s.arg(resolved.red()).arg(resolved.green()).arg(resolved.blue()).arg(
        resolved.alphaF() * colour.opacity);
}

}  // namespace

ExportFormView::ExportFormView(ExportFormModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model) {
    setObjectName(u"exportForm"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 12, 20, 12);
    column_->setSpacing(10);
    fields_ = new QVBoxLayout;
    fields_->setSpacing(8);
    column_->addLayout(fields_);

    formatGroup_ = new QWidget(this);
    QHBoxLayout* format = row(formatGroup_);
    format->addWidget(label(VorLocalization::text(u"格式:"_s), formatGroup_, true));
    format_ = new QComboBox(formatGroup_);
    format_->setAccessibleName(VorLocalization::text(u"格式"_s));
    format_->view()->setAccessibleName(format_->accessibleName());
    format_->setFixedWidth(82);
    for (const ImageFormat choice : allImageFormats) {
        format_->addItem(rawValue(choice).toUpper(), int(choice));
    }
    connect(format_, &QComboBox::activated, this,
            [this](int index) { model_.chooseFormat(ImageFormat(format_->itemData(index).toInt())); });
    format->addWidget(format_);
    format->addWidget(label(VorLocalization::text(u"宽"_s), formatGroup_));
    width_ = new QLineEdit(formatGroup_);
    width_->setPlaceholderText(VorLocalization::text(u"像素"_s));
    width_->setAccessibleName(VorLocalization::text(u"宽"_s));
    width_->setFixedWidth(68);
    connect(width_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setWidthText(text); });
    connect(width_, &QLineEdit::returnPressed, this, [this] { model_.applyWidth(); });
    format->addWidget(width_);
    format->addWidget(label(u"px"_s, formatGroup_, true));
    sizeMenu_ = new QToolButton(formatGroup_);
    sizeMenu_->setPopupMode(QToolButton::InstantPopup);
    sizeMenu_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* sizes = new QMenu(sizeMenu_);
    sizes->addAction(VorLocalization::text(u"原始尺寸"_s), this,
                     [this] { model_.chooseSize(ExportFormModel::SizeChoice::original); });
    sizes->addAction(u"50%"_s, this, [this] { model_.chooseSize(ExportFormModel::SizeChoice::half); });
    sizeMenu_->setMenu(sizes);
    format->addWidget(sizeMenu_);

    divider_ = new BarDivider(18, this);

    limitGroup_ = new QWidget(this);
    QHBoxLayout* limit = row(limitGroup_);
    limit->addWidget(label(VorLocalization::text(u"上限"_s), limitGroup_));
    limit_ = new QLineEdit(limitGroup_);
    limit_->setPlaceholderText(VorLocalization::text(u"不限"_s));
    limit_->setAccessibleName(VorLocalization::text(u"上限"_s));
    limit_->setFixedWidth(64);
    connect(limit_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.setLimitText(text); });
    limit->addWidget(limit_);
    limit->addWidget(label(u"KB"_s, limitGroup_, true));
    presets_ = new QToolButton(limitGroup_);
    presets_->setPopupMode(QToolButton::InstantPopup);
    presets_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    presets_->setToolTip(VorLocalization::text(u"大小上限预设"_s));
    presets_->setAccessibleName(VorLocalization::text(u"大小上限预设"_s));
    auto* presets = new QMenu(presets_);
    presets->addAction(VorLocalization::text(u"不限"_s), this,
                       [this] { model_.choosePreset(ExportFormModel::LimitPreset::none); });
    presets->addAction(u"500 KB"_s, this, [this] { model_.choosePreset(ExportFormModel::LimitPreset::kb500); });
    presets->addAction(u"1 MB"_s, this, [this] { model_.choosePreset(ExportFormModel::LimitPreset::mb1); });
    presets_->setMenu(presets);
    limit->addWidget(presets_);

    resultGroup_ = new QWidget(this);
    QHBoxLayout* result = row(resultGroup_);
    result_ = new ThemedLabel(QString(), {12, QFont::Normal}, VorTheme::secondary, resultGroup_);
    result->addWidget(result_);
    computing_ = new BusyIndicator(16, resultGroup_);
    computing_->setToolTip(VorLocalization::text(u"正在计算导出结果…"_s));
    computing_->setAccessibleName(VorLocalization::text(u"正在计算导出结果…"_s));
    result->addWidget(computing_);
    preview_ = new EditorButton(resultGroup_);
    preview_->setToolTip(VorLocalization::text(u"导出预览：查看实际编码结果，再次点击继续编辑"_s));
    preview_->setAccessibleName(VorLocalization::text(u"导出预览"_s));
    connect(preview_, &QAbstractButton::clicked, this, [this] { model_.togglePreview(); });
    result->addWidget(preview_);

    validation_ = new QLabel(this);
    validation_->setObjectName(u"exportValidation"_s);
    validation_->setTextFormat(Qt::PlainText);
    column_->addWidget(validation_);

    errorRow_ = new QWidget(this);
    QHBoxLayout* error = row(errorRow_);
    auto* symbol = new QLabel(errorRow_);
    symbol->setPixmap(SymbolIcon::pixmap(u"exclamationmark.triangle"_s, 12, VorTheme::systemOrange.resolved(palette()),
                                         devicePixelRatioF()));
    error->addWidget(symbol, 0, Qt::AlignTop);
    errorText_ = new QLabel(errorRow_);
    errorText_->setWordWrap(true);
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setFont(VorTheme::LabelFont {12, QFont::Normal}.font());
    error->addWidget(errorText_, 1);
    shrink_ = new EditorButton(errorRow_);
    shrink_->setLook({false, false, false, 28, true, false});
    shrink_->setText(VorLocalization::text(u"进一步缩小"_s));
    shrink_->setAccessibleName(shrink_->text());
    connect(shrink_, &QAbstractButton::clicked, this, [this] { model_.shrinkFurther(); });
    error->addWidget(shrink_);
    column_->addWidget(errorRow_);

    jpegNote_ = new ThemedLabel(VorLocalization::text(u"JPEG 将透明背景变为白色"_s), {12, QFont::Normal},
                                VorTheme::secondary, this);
    column_->addWidget(jpegNote_);

    applyFieldLook();
    arrange();
    refresh();
    connect(&model_, &ExportFormModel::widthFocusRequested, this, [this] { width_->setFocus(Qt::OtherFocusReason); });
}

void ExportFormView::setCompact(bool compact) {
    if (compact != compact_) {
        compact_ = compact;
        arrange();
    }
}

void ExportFormView::arrange() {
    // The groups stay; only the rows around them are made again.
    while (QLayoutItem* item = fields_->takeAt(0)) {
        if (QLayout* old = item->layout()) {
            while (QLayoutItem* inner = old->takeAt(0)) {
                delete inner;
            }
        }
        delete item;
    }
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    fields_->addLayout(first);
    first->addWidget(formatGroup_);
    if (compact_) {
        divider_->hide();
        first->addStretch(1);
        first->addSpacing(4);
        first->addWidget(resultGroup_);
        auto* second = new QHBoxLayout;
        second->setSpacing(8);
        second->addWidget(limitGroup_);
        second->addStretch(1);
        fields_->addLayout(second);
    } else {
        first->addWidget(divider_);
        divider_->show();
        first->addWidget(limitGroup_);
        first->addSpacing(4);
        first->addStretch(1);
        first->addWidget(resultGroup_);
    }
    arranged_ = true;
}

void ExportFormView::refresh() {
    // Text is written only when it differs, so typing keeps its cursor.
    if (width_->text() != model_.widthText()) {
        width_->setText(model_.widthText());
    }
    if (limit_->text() != model_.limitText()) {
        limit_->setText(model_.limitText());
    }
    const ExportFormModel::Display display = model_.display();
    format_->setCurrentIndex(format_->findData(int(display.format)));
    sizeMenu_->setText(display.sizeMenuTitle);
    sizeMenu_->setAccessibleName(display.sizeMenuTitle);
    presets_->setText(display.presetTitle);
    result_->setVisible(display.resultLine.has_value());
    result_->setText(display.resultLine.value_or(QString()));
    computing_->setVisible(!display.resultLine && display.computing);
    preview_->setVisible(display.previewShown);
    preview_->setLook({display.previewOn, false, true, 28, true, false});
    preview_->setSymbol(display.previewOn ? u"eye.fill"_s : u"eye"_s);
    preview_->setEnabled(display.previewEnabled);
    preview_->setAccessibleDescription(display.previewOn ? VorLocalization::text(u"开启"_s)
                                                         : VorLocalization::text(u"关闭"_s));
    validation_->setVisible(!model_.validation().isEmpty());
    validation_->setText(model_.validation());
    errorRow_->setVisible(display.exportError.has_value());
    errorText_->setText(display.exportError.value_or(QString()));
    shrink_->setVisible(display.canShrinkFurther);
    jpegNote_->setVisible(display.jpegNote);
}

void ExportFormView::applyFieldLook() {
    // The flat field: one line, 24 high, a faint capsule with a thin rim.
    const QString look = u"border: 0.5px solid %1; border-radius: 12px; background: %2; padding: 0 10px;"
                         u" min-height: 24px; max-height: 24px; font-size: 13px;"_s.arg(
                             rgba(VorTheme::line, palette()), rgba(VorTheme::ink.withOpacity(0.04), palette()));
    for (QWidget* field : std::initializer_list<QWidget*> {format_, width_, sizeMenu_, limit_, presets_}) {
        field->setStyleSheet(u"%1 { %2 }"_s.arg(QString::fromLatin1(field->metaObject()->className()), look));
    }
    QPalette red = validation_->palette();
    red.setColor(QPalette::WindowText, VorTheme::systemRed.resolved(palette()));
    validation_->setPalette(red);
}

void ExportFormView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && arranged_) {
        applyFieldLook();
    }
}

void ExportFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VorTheme::panel.resolved(palette()));
}
