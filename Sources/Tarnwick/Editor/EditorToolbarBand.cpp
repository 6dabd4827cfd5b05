/*
 * Builds the band's widgets once, in the constructor, and afterwards only shows, hides and updates
 * them. Each make function creates one bar, keeps in members the controls that change later, and
 * connects its buttons straight to calls on the model. refresh() brings the tool row up to date,
 * then reads one EditorContextBars value in which an absent optional means a hidden bar. A click
 * therefore never changes a widget directly: it goes to the model, and the result shows when
 * refresh() next runs.
 */
#include "Editor/EditorToolbarBand.h"

#include "Editor/EditorButtons.h"
#include "Editor/EditorModel.h"
#include "Editor/EditorToolRow.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Widgets/SelectableLabel.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Shared by the buttons of all four bars. barButton() works on a copy, so changing the look of one
// button leaves the others alone.
const VorTheme::FlatButtonStyle barStyle {false, false, false, 28, true, false};

// The title is also the accessible name, so the two can't drift apart. Only the crop bar's apply
// button passes `prominent` as true.
EditorButton* barButton(const QString& title, QWidget* parent, bool prominent = false) {
    auto* button = new EditorButton(parent);
    VorTheme::FlatButtonStyle style = barStyle;
    style.prominent = prominent;
    button->setLook(style);
    button->setText(title);
    button->setAccessibleName(title);
    return button;
}

// A bar's row, centred in the band, with `bottom` points below it.
QHBoxLayout* centredRow(QWidget* bar, int bottom) {
    // The equal stretches before and after the row share the spare width, which is what centres
    // it. The row is made without a parent because addLayout() hands it to the outer layout, which
    // then owns it.
    auto* outer = new QHBoxLayout(bar);
    outer->setContentsMargins(0, 0, 0, bottom);
    outer->setSpacing(0);
    outer->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    outer->addLayout(row);
    outer->addStretch(1);
    return row;
}

}  // namespace

EditorToolbarBand::EditorToolbarBand(EditorModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model) {
    setObjectName(u"editorToolbarBand"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* rowLine = new QHBoxLayout;
    rowLine->setContentsMargins(12, 10, 12, 10);
    // Must exist before the refresh() at the end of the constructor, which uses row_ first.
    row_ = new EditorToolRow(model_, this);
    rowLine->addStretch(1);
    rowLine->addWidget(row_);
    rowLine->addStretch(1);
    column->addLayout(rowLine);

    // refresh() uses these four pointers, and the controls the make functions store, without
    // testing for null, so all four must be made before it runs. The order in the loop below is
    // the order of the bars from top to bottom.
    textBar_ = makeTextBar();
    eyedropperBar_ = makeEyedropperBar();
    cropBar_ = makeCropBar();
    croppedBar_ = makeCroppedBar();
    for (QWidget* bar : {textBar_, eyedropperBar_, cropBar_, croppedBar_}) {
        column->addWidget(bar);
    }
    // Sets the first visibility of each bar. Without it all four would appear together when the
    // band is first shown, since child widgets show with their parent unless hidden.
    refresh();
}

QWidget* EditorToolbarBand::makeTextBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(u"editorTextBar"_s);
    QHBoxLayout* row = centredRow(bar, 8);
    row->addWidget(new ThemedLabel(VorLocalization::text(u"点击输入 · Enter 完成 · Shift+Enter 换行"_s),
                                   {12, QFont::Normal}, VorTheme::secondary, bar));
    fontSizes_ = new QComboBox(bar);
    fontSizes_->setFixedWidth(96);
    fontSizes_->setAccessibleName(VorLocalization::text(u"字号"_s));
    fontSizes_->setToolTip(VorLocalization::text(u"字号"_s));
    // The list it opens is a place of its own for a screen reader.
    fontSizes_->view()->setAccessibleName(fontSizes_->accessibleName());
    // The label is rounded but the exact size travels as item data, and both the handler below and
    // refresh() work from that data. A size of 12.5 would read 13 and still choose 12.5.
    for (const double size : EditorContextBars::fontSizes) {
        fontSizes_->addItem(QString::number(std::llround(size)), size);
    }
    // activated comes only from a choice by the user, not from setCurrentIndex(), so refresh() can
    // set the index without calling back into the model.
    connect(fontSizes_, &QComboBox::activated, this,
            [this](int index) { model_.chooseFontSize(fontSizes_->itemData(index).toDouble()); });
    row->addWidget(fontSizes_);
    editText_ = barButton(VorLocalization::text(u"编辑文字"_s), bar);
    connect(editText_, &QAbstractButton::clicked, this, [this] { model_.editText(); });
    row->addWidget(editText_);
    auto* done = barButton(VorLocalization::text(u"完成"_s), bar);
    connect(done, &QAbstractButton::clicked, this, [this] { model_.finishText(); });
    row->addWidget(done);
    return bar;
}

QWidget* EditorToolbarBand::makeEyedropperBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(u"editorEyedropperBar"_s);
    QHBoxLayout* row = centredRow(bar, 8);
    pickedCode_ = new SelectableLabel(bar);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    pickedCode_->setFont(mono);
    row->addWidget(pickedCode_);
    copyCode_ = barButton(VorLocalization::text(u"复制色号"_s), bar);
    connect(copyCode_, &QAbstractButton::clicked, this, [this] { model_.copyPickedColor(*QGuiApplication::clipboard()); });
    row->addWidget(copyCode_);
    auto* done = barButton(VorLocalization::text(u"完成"_s), bar);
    connect(done, &QAbstractButton::clicked, this, [this] { model_.finishEyedropper(); });
    row->addWidget(done);
    return bar;
}

QWidget* EditorToolbarBand::makeCropBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(u"editorCropBar"_s);
    auto* outer = new QHBoxLayout(bar);
    outer->setContentsMargins(0, 0, 0, 10);
    auto* capsule = new CapsuleBackground(VorTheme::surface, std::nullopt, bar);
    auto* row = new QHBoxLayout(capsule);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(12);
    // Starts empty; refresh() fills in the size whenever the model describes a crop bar.
    cropSize_ = new ThemedLabel(QString(), {12, QFont::Normal}, VorTheme::secondary, capsule);
    row->addWidget(cropSize_);
    row->addWidget(new BarDivider(20, capsule));
    auto* whole = barButton(VorLocalization::text(u"恢复整图"_s), capsule);
    connect(whole, &QAbstractButton::clicked, this, [this] { model_.resetCropDraft(); });
    row->addWidget(whole);
    row->addWidget(new BarDivider(20, capsule));
    auto* cancel = barButton(VorLocalization::text(u"取消 (Esc)"_s), capsule);
    connect(cancel, &QAbstractButton::clicked, this, [this] { model_.cancelCrop(); });
    row->addWidget(cancel);
    auto* apply = barButton(VorLocalization::text(u"应用裁切 (↩)"_s), capsule, true);
    connect(apply, &QAbstractButton::clicked, this, [this] { model_.applyCrop(); });
    row->addWidget(apply);
    outer->addStretch(1);
    outer->addWidget(capsule);
    outer->addStretch(1);

    // Shortcuts of a hidden bar never fire, so these keys act only while it shows.
    for (const int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        // Qt has separate key codes for the main Return and the keypad's Enter, so each needs a
        // shortcut of its own. The parent is the capsule, which ties the keys to the bar's
        // visibility.
        auto* made = new QShortcut(QKeySequence(key), capsule);
        // The keys work wherever the focus is in the window; the capsule itself need not have it.
        made->setContext(Qt::WindowShortcut);
        if (key == Qt::Key_Escape) {
            connect(made, &QShortcut::activated, this, [this] { model_.cancelCrop(); });
        } else {
            connect(made, &QShortcut::activated, this, [this] { model_.applyCrop(); });
        }
    }
    return bar;
}

QWidget* EditorToolbarBand::makeCroppedBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(u"editorCroppedBar"_s);
    auto* row = new QHBoxLayout(bar);
    // Unlike the other bars this one isn't centred: its single stretch comes last, which keeps the
    // label and the button together at the leading edge.
    row->setContentsMargins(16, 0, 16, 10);
    row->addWidget(new ThemedLabel(VorLocalization::text(u"已裁切"_s), {12, QFont::Normal}, VorTheme::secondary, bar));
    restoreWhole_ = barButton(VorLocalization::text(u"恢复整图"_s), bar);
    connect(restoreWhole_, &QAbstractButton::clicked, this, [this] { model_.restoreWholeImage(); });
    row->addWidget(restoreWhole_);
    row->addStretch(1);
    return bar;
}

void EditorToolbarBand::refresh() {
    row_->refresh();
    // Taken once, so the four bars are set from the same state. Contents are updated only for a
    // bar that is present; a hidden one keeps its old values until it is wanted again.
    const EditorContextBars bars = model_.contextBars();
    textBar_->setVisible(bars.text.has_value());
    if (bars.text) {
        // findData() compares with the sizes stored as item data and gives -1 when none matches,
        // which setCurrentIndex() takes as no selection.
        const int index = fontSizes_->findData(bars.text->fontSize);
        // A size that is not on the list shows no item rather than a wrong one.
        fontSizes_->setCurrentIndex(index);
        editText_->setEnabled(bars.text->canEditText);
    }
    eyedropperBar_->setVisible(bars.eyedropper.has_value());
    if (bars.eyedropper) {
        pickedCode_->setSelectableText(bars.eyedropper->code);
        copyCode_->setVisible(bars.eyedropper->canCopy);
    }
    cropBar_->setVisible(bars.crop.has_value());
    if (bars.crop) {
        cropSize_->setText(bars.crop->size);
    }
    croppedBar_->setVisible(bars.cropped.has_value());
    if (bars.cropped) {
        restoreWhole_->setEnabled(bars.cropped->canRestore);
    }
}

// The colour is resolved from the palette at each paint rather than stored, so a repaint after a
// palette change uses the new one.
void EditorToolbarBand::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), VorTheme::panel.resolved(palette()));
}
