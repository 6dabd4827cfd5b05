/*
 * Builds the form's widgets once, in the constructor, and afterwards changes only what they show.
 * Data runs in a loop: a user's edit goes through the BatchPanelModel functions into the session,
 * and refresh() copies the session back into the widgets. The constructor does not call refresh(),
 * so until the owner does, the process button has no title and the parts shown on condition have
 * not had their visibility set. The flag writing_ breaks the loop for the two text fields, whose
 * change signal also fires for the form's own writes; the menu and the check box use signals that
 * setting them from code does not raise.
 */
#include "Batch/BatchOutputForm.h"

#include "Batch/BatchEntryName.h"
#include "Batch/BatchPanelMetrics.h"
#include "Batch/BatchPanelModel.h"
#include "Batch/BatchPanelParts.h"
#include "Batch/BatchSession.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/BusyIndicator.h"
#include "Widgets/FlatButton.h"
#include "Widgets/FlatFieldLook.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace BatchPanelParts;

namespace {

// The toggle's text wraps, which a check box's own text cannot; clicking it
// toggles like the box.
class ToggleText final : public QLabel {
public:
    ToggleText(const QString& text, QAbstractButton* toggle, QWidget* parent) : QLabel(text, parent), toggle_(toggle) {
        setWordWrap(true);
    }

protected:
    // Acts on release, and only if the pointer is still over the text, so dragging off it calls
    // the click off as on a button. It uses click() rather than setChecked() because only the
    // former emits clicked, which the form listens to; a disabled toggle is left alone.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (toggle_->isEnabled() && rect().contains(event->position().toPoint())) {
            toggle_->click();
        }
    }

private:
    QAbstractButton* toggle_;
};

}  // namespace

BatchOutputForm::BatchOutputForm(BatchSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    setPixelFont(this, 13);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(BatchPanelMetrics::formPadding, BatchPanelMetrics::formPadding,
                              BatchPanelMetrics::formPadding, BatchPanelMetrics::formPadding);
    stack->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(label(VorLocalization::text(u"批量导出规格"_s), this, 14, true));
    header->addWidget(
        wrapping(label(VorLocalization::text(u"应用于勾选的图片，保留各自的裁切与标注。"_s), this, 12, false, true)));
    stack->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(BatchPanelMetrics::formColumnSpacing);
    grid->setVerticalSpacing(10);
    // The width set here is only a start: applyFieldLook() sets it again from the placeholder,
    // which must therefore be in place before that call.
    const auto field = [this](const QString& placeholder, const QString& name) {
        auto* edit = new QLineEdit(this);
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(name);
        edit->setFixedWidth(BatchPanelMetrics::fieldWidth);
        return edit;
    };
    // The stretch at the end takes up the spare width, so the unit stays next to its control.
    const auto withUnit = [this](QWidget* control, const QString& unit) {
        auto* row = new QHBoxLayout;
        row->setSpacing(BatchPanelMetrics::unitSpacing);
        row->addWidget(control);
        row->addWidget(label(unit, this, 13, false, true));
        row->addStretch(1);
        return row;
    };
    widthField_ = field(VorLocalization::text(u"像素"_s), VorLocalization::text(u"批量最大宽度"_s));
    grid->addWidget(label(VorLocalization::text(u"最大宽度"_s), this, 13), 0, 0);
    grid->addLayout(withUnit(widthField_, u"px"_s), 0, 1);
    formatPicker_ = new QComboBox(this);
    formatPicker_->setAccessibleName(VorLocalization::text(u"批量格式"_s));
    // The list it opens is a place of its own for a screen reader.
    formatPicker_->view()->setAccessibleName(formatPicker_->accessibleName());
    // Each item carries its choice as an int in its data. The activated handler casts it back and
    // refresh() searches by it, so neither depends on the order of the items.
    for (BatchFormatChoice choice : allBatchFormatChoices) {
        formatPicker_->addItem(VorLocalization::text(rawValue(choice)), int(choice));
    }
    formatPicker_->setFixedWidth(BatchPanelMetrics::formatMenuWidth(BatchPanelMetrics::Texts::current()));
    grid->addWidget(label(VorLocalization::text(u"格式"_s), this, 13), 1, 0);
    grid->addWidget(formatPicker_, 1, 1, Qt::AlignLeft);
    limitField_ = field(VorLocalization::text(u"不限"_s), VorLocalization::text(u"批量每张文件上限"_s));
    grid->addWidget(label(VorLocalization::text(u"每张不超过"_s), this, 13), 2, 0);
    grid->addLayout(withUnit(limitField_, u"KB"_s), 2, 1);
    stack->addLayout(grid);

    auto* toggleRow = new QHBoxLayout;
    toggleRow->setSpacing(6);
    shrinkToggle_ = new QCheckBox(this);
    shrinkToggle_->setAccessibleName(VorLocalization::text(u"允许进一步缩小以满足上限"_s));
    toggleRow->addWidget(shrinkToggle_, 0, Qt::AlignTop);
    auto* toggleText = new ToggleText(shrinkToggle_->accessibleName(), shrinkToggle_, this);
    setPixelFont(toggleText, 12);
    toggleRow->addWidget(toggleText, 1);
    stack->addLayout(toggleRow);

    validity_ = wrapping(label(QString(), this, 12));
    // Starts from a copy of the label's own palette, so that only the text colour changes and the
    // other roles stay as they were.
    QPalette red = validity_->palette();
    red.setColor(QPalette::WindowText, VorTheme::systemRed.resolved(red));
    validity_->setPalette(red);
    stack->addWidget(validity_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(BatchPanelMetrics::processRowSpacing);
    // Has no title yet, since the title counts the selected images; refresh() fills it in.
    process_ = button(QString(), this, true);
    buttons->addWidget(process_);
    busy_ = new BusyIndicator(BatchPanelMetrics::busySide, this);
    buttons->addWidget(busy_);
    cancel_ = button(VorLocalization::text(u"取消处理"_s), this);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    notice_ = wrapping(label(QString(), this, 12, false, true));
    stack->addWidget(notice_);

    // The divider, the heading and the rows share this one parent, so refreshResults() hides or
    // shows them all with a single call.
    results_ = new QWidget(this);
    auto* results = new QVBoxLayout(results_);
    results->setContentsMargins(0, 0, 0, 0);
    results->setSpacing(16);
    results->addWidget(divider(results_));
    results->addWidget(label(VorLocalization::text(u"处理结果"_s), results_, 13, true));
    resultRows_ = new QVBoxLayout;
    resultRows_->setSpacing(16);
    results->addLayout(resultRows_);
    stack->addWidget(results_);
    stack->addStretch(1);

    // Only what the user does to a field throws results away (typed, pasted,
    // or set whole by assistive technology); refreshing the fields from the
    // session does not.
    connect(widthField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // setText() emits textChanged before it returns, so a write made by refresh() arrives here
        // while writing_ is still true and is dropped. Without the check, drawing the session's
        // text would count as an edit and invalidate the session.
        if (!writing_) {
            BatchPanelModel::typeMaximumWidth(session_, text);
        }
    });
    connect(limitField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!writing_) {
            BatchPanelModel::typeLimitKB(session_, text);
        }
    });
    // activated is emitted for a user's choice but not for setCurrentIndex(), so refresh() can
    // move the menu without the writing_ guard.
    connect(formatPicker_, &QComboBox::activated, this, [this](int index) {
        BatchPanelModel::chooseFormat(session_, BatchFormatChoice(formatPicker_->itemData(index).toInt()));
    });
    // clicked likewise stays silent on setChecked(), yet it does fire for the click() that
    // ToggleText makes. Changing this to toggled would make refresh() invalidate the session.
    connect(shrinkToggle_, &QCheckBox::clicked, this,
            [this](bool on) { BatchPanelModel::toggleFurtherResize(session_, on); });
    connect(process_, &QAbstractButton::clicked, this, [this] { session_.runBatch(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { session_.cancel(); });
    // Comes last because it goes through all three fields and measures their placeholders.
    applyFieldLook();
}

void BatchOutputForm::applyFieldLook() {
    for (QWidget* field : std::initializer_list<QWidget*> {widthField_, formatPicker_, limitField_}) {
        FlatFieldLook::apply(field, palette());
    }
    // The capsule's padding takes room: a field widens where its placeholder would be cut.
    for (QLineEdit* field : {widthField_, limitField_}) {
        // Settles the style's effect on the field first, so that the font measured next is the one
        // it is drawn with.
        field->ensurePolished();
        // The additions come to 28, so a placeholder wider than 48 makes the field grow past its
        // usual 76: one of 60 needs 88, while one of 40 needs 68 and the field stays at 76.
        const int needed = QFontMetrics(field->font()).horizontalAdvance(field->placeholderText()) + 2 * 10 + 2 * 2 + 4;
        // Taken from the constant and not from the present width, so a field widened earlier can
        // become narrower again when its font changes.
        field->setFixedWidth(std::max(BatchPanelMetrics::fieldWidth, needed));
    }
}

void BatchOutputForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // widthField_ is null until the constructor has made it, so a palette change that arrives
    // before then has nothing to restyle.
    if (event->type() == QEvent::PaletteChange && widthField_) {
        applyFieldLook();
    }
}

void BatchOutputForm::write(QLineEdit* field, const QString& text) {
    // Puts the former value back when the scope ends, on every way out, so the fields cannot be
    // left deaf to the user's edits.
    const QScopedValueRollback writing(writing_, true);
    field->setText(text);
}

void BatchOutputForm::refresh() {
    // Writes only on a difference: setText() moves the cursor to the end and drops the undo
    // history, which would disturb someone typing in the middle of a text that the session already
    // holds.
    if (widthField_->text() != session_.maximumWidth()) {
        write(widthField_, session_.maximumWidth());
    }
    if (limitField_->text() != session_.limitKB()) {
        write(limitField_, session_.limitKB());
    }
    const int index = formatPicker_->findData(int(session_.format()));
    if (formatPicker_->currentIndex() != index) {
        formatPicker_->setCurrentIndex(index);
    }
    shrinkToggle_->setChecked(session_.allowFurtherResize());

    const auto form = BatchPanelModel::form(session_);
    // The label is hidden as well as emptied, so that it takes no room in the layout while the
    // settings are valid. The notice below works the same way.
    validity_->setVisible(form.validityMessage.has_value());
    validity_->setText(form.validityMessage.value_or(QString()));
    process_->setText(form.processTitle);
    process_->setAccessibleName(form.processTitle);
    process_->setEnabled(form.processEnabled);
    busy_->setVisible(form.showsCancel);
    cancel_->setVisible(form.showsCancel);
    notice_->setVisible(!session_.notice().isEmpty());
    notice_->setText(session_.notice());
    refreshResults();
}

// Rows are made anew from the session on each call and not matched with the old ones, so a pointer
// to a row widget must not be kept across a refresh.
void BatchOutputForm::refreshResults() {
    clear(resultRows_);
    results_->setVisible(!session_.rows().empty());
    for (const BatchRow& row : session_.rows()) {
        auto* entry = new QWidget(results_);
        auto* stack = new QVBoxLayout(entry);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        stack->addWidget(new BatchEntryName(row.inputName, entry));
        stack->addWidget(wrapping(label(BatchPanelModel::rowText(row), entry, 12, false, true)));
        resultRows_->addWidget(entry);
    }
}
