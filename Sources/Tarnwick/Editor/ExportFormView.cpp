/*
 * Builds the export form's widgets once and carries values between them and the model. Text
 * changes, menus and buttons call the model; refresh() writes the model's texts and its Display
 * back, with writing_ raised so that these writes are not taken for typing. An event filter on the
 * two number fields turns undo and redo keys into steps of the image's history and ends the typing
 * when a field is left. arrange() moves the same widget groups between a one-row and a two-row
 * layout.
 */
#include "Editor/ExportFormView.h"

#include "Commands/TextResponder.h"
#include "Editor/EditorButtons.h"
#include "Editor/ExportFormModel.h"
#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "Widgets/BusyIndicator.h"
#include "Widgets/FlatFieldLook.h"
#include "Widgets/SymbolIcon.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// What a screen reader hears about a field, told to it as it changes.
void describe(QLineEdit* field, const QString& description) {
    // refresh() calls this each time, and the comparison keeps an unchanged description from being
    // announced again.
    if (field->accessibleDescription() != description) {
        field->setAccessibleDescription(description);
        QAccessibleEvent event(field, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

ThemedLabel* label(const QString& text, QWidget* parent, bool secondary = false) {
    return new ThemedLabel(text, {13, QFont::Normal}, secondary ? VorTheme::secondary : VorTheme::ink, parent);
}

// Constructing the layout with its owner installs it there, so the caller only adds widgets.
QHBoxLayout* row(QWidget* owner) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return layout;
}

}  // namespace

ExportFormView::ExportFormView(ExportFormModel& model, QWidget* parent)
    : QWidget(parent),
      model_(&model) {
    setObjectName(u"exportForm"_s);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(20, 12, 20, 12);
    column_->setSpacing(10);
    // The rows that arrange() takes apart live in this inner layout, so the messages below it in
    // column_ are never disturbed.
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
        // The format is kept as item data, so both the handler below and refresh() work by value
        // and do not depend on the order of the entries.
        format_->addItem(rawValue(choice).toUpper(), int(choice));
    }
    // activated comes only from a user's choice, not from setCurrentIndex(), so refresh() can
    // select an entry without making an edit.
    connect(format_, &QComboBox::activated, this,
            [this](int index) { model_->chooseFormat(ImageFormat(format_->itemData(index).toInt())); });
    format->addWidget(format_);
    format->addWidget(label(VorLocalization::text(u"宽"_s), formatGroup_));
    width_ = new QLineEdit(formatGroup_);
    width_->setPlaceholderText(VorLocalization::text(u"像素"_s));
    width_->setAccessibleName(VorLocalization::text(u"宽"_s));
    // Any change but the form's own writing is an entry: typed, pasted, or set
    // whole by assistive technology, which changes the text without "edited".
    connect(width_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!writing_) {
            model_->typeWidth(text);
        }
    });
    connect(width_, &QLineEdit::returnPressed, this, [this] { model_->applyWidth(); });
    width_->installEventFilter(this);
    format->addWidget(width_);
    format->addWidget(label(u"px"_s, formatGroup_, true));
    sizeMenu_ = new QToolButton(formatGroup_);
    // InstantPopup opens the menu on a press; the button has no action of its own.
    sizeMenu_->setPopupMode(QToolButton::InstantPopup);
    sizeMenu_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* sizes = new QMenu(sizeMenu_);
    sizes->addAction(VorLocalization::text(u"原始尺寸"_s), this,
                     [this] { model_->chooseSize(ExportFormModel::SizeChoice::original); });
    sizes->addAction(u"50%"_s, this, [this] { model_->chooseSize(ExportFormModel::SizeChoice::half); });
    sizeMenu_->setMenu(sizes);
    format->addWidget(sizeMenu_);

    divider_ = new BarDivider(18, this);

    limitGroup_ = new QWidget(this);
    QHBoxLayout* limit = row(limitGroup_);
    limit->addWidget(label(VorLocalization::text(u"上限"_s), limitGroup_));
    limit_ = new QLineEdit(limitGroup_);
    limit_->setPlaceholderText(VorLocalization::text(u"不限"_s));
    limit_->setAccessibleName(VorLocalization::text(u"上限"_s));
    // The same guard as for the width: refresh() writes this field too, and without the flag its
    // text would come back as a typed limit.
    connect(limit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!writing_) {
            model_->typeLimit(text);
        }
    });
    // The limit needs no counterpart to applyWidth(); ending the typing commits whatever still
    // waits.
    connect(limit_, &QLineEdit::returnPressed, this, [this] { model_->finishTyping(); });
    limit_->installEventFilter(this);
    limit->addWidget(limit_);
    limit->addWidget(label(u"KB"_s, limitGroup_, true));
    presets_ = new QToolButton(limitGroup_);
    presets_->setPopupMode(QToolButton::InstantPopup);
    presets_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    presets_->setToolTip(VorLocalization::text(u"大小上限预设"_s));
    presets_->setAccessibleName(VorLocalization::text(u"大小上限预设"_s));
    auto* presets = new QMenu(presets_);
    presets->addAction(VorLocalization::text(u"不限"_s), this,
                       [this] { model_->choosePreset(ExportFormModel::LimitPreset::none); });
    presets->addAction(u"500 KB"_s, this, [this] { model_->choosePreset(ExportFormModel::LimitPreset::kb500); });
    presets->addAction(u"1 MB"_s, this, [this] { model_->choosePreset(ExportFormModel::LimitPreset::mb1); });
    presets_->setMenu(presets);
    limit->addWidget(presets_);

    resultGroup_ = new QWidget(this);
    QHBoxLayout* result = row(resultGroup_);
    result_ = new ThemedLabel(QString(), {12, QFont::Normal}, VorTheme::secondary, resultGroup_);
    result_->setObjectName(u"exportResult"_s);
    result->addWidget(result_);
    computing_ = new BusyIndicator(16, resultGroup_);
    computing_->setToolTip(VorLocalization::text(u"正在计算导出结果…"_s));
    computing_->setAccessibleName(VorLocalization::text(u"正在计算导出结果…"_s));
    result->addWidget(computing_);
    preview_ = new EditorButton(resultGroup_);
    preview_->setToolTip(VorLocalization::text(u"导出预览：查看实际编码结果，再次点击继续编辑"_s));
    preview_->setAccessibleName(VorLocalization::text(u"导出预览"_s));
    connect(preview_, &QAbstractButton::clicked, this, [this] { model_->togglePreview(); });
    result->addWidget(preview_);

    validation_ = new QLabel(this);
    validation_->setObjectName(u"exportValidation"_s);
    // A QLabel otherwise guesses from the text whether it is markup; plain text shows the message
    // literally.
    validation_->setTextFormat(Qt::PlainText);
    column_->addWidget(validation_);

    errorRow_ = new QWidget(this);
    QHBoxLayout* error = row(errorRow_);
    auto* symbol = new QLabel(errorRow_);
    symbol->setPixmap(SymbolIcon::pixmap(u"exclamationmark.triangle"_s, 12, VorTheme::systemOrange.resolved(palette()),
                                         devicePixelRatioF()));
    // The error text can wrap over several lines, and the symbol then stays beside the first.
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
    connect(shrink_, &QAbstractButton::clicked, this, [this] { model_->shrinkFurther(); });
    error->addWidget(shrink_);
    column_->addWidget(errorRow_);

    jpegNote_ = new ThemedLabel(VorLocalization::text(u"JPEG 将透明背景变为白色"_s), {12, QFont::Normal},
                                VorTheme::secondary, this);
    column_->addWidget(jpegNote_);

    for (QLineEdit* field : {width_, limit_}) {
        // Each field carries a pointer to this form as the owner of its history, the same undo()
        // and redo() that eventFilter() calls for the keys.
        field->setProperty(TextResponder::historyOwnerProperty, QVariant::fromValue<QObject*>(this));
    }
    // The look comes before the measuring, because its padding is part of the width that
    // fitPlaceholder() works out. refresh() comes last, when every widget it writes to exists and
    // has its place.
    applyFieldLook();
    fitPlaceholder(*width_, 68);
    fitPlaceholder(*limit_, 64);
    arrange();
    refresh();
    connect(model_, &ExportFormModel::widthFocusRequested, this, [this] { width_->setFocus(Qt::OtherFocusReason); });
}

ExportFormView::~ExportFormView() {
    // The fields lose the focus as they go, after the model may have gone.
    width_->removeEventFilter(this);
    limit_->removeEventFilter(this);
}

void ExportFormView::fitPlaceholder(QLineEdit& field, int narrowest) {
    // Measured as the line edit lays out its text: inside the look's padding
    // and rim, its own margin of 2 each side, and room for the font's bearing.
    field.ensurePolished();
    QStyleOptionFrame option;
    option.initFrom(&field);
    // The style is asked about a field of the narrowest width; what it takes off that width for
    // rim and padding is the same at a larger one.
    option.rect = QRect(0, 0, narrowest, field.sizeHint().height());
    option.lineWidth = field.hasFrame() ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field) : 0;
    const QRect contents =
        field.style()->subElementRect(QStyle::SE_LineEditContents, &option, &field).marginsRemoved(field.textMargins());
    const QFontMetrics metrics(field.font());
    // If a field 68 wide leaves 52 for its contents, 16 go to the surroundings. A placeholder of
    // 60 with no overhang then needs 60 + 0 + 4 + 16 = 80 and the field grows to that; one of 30
    // needs only 50, and the field stays at 68.
    const int needed = metrics.horizontalAdvance(field.placeholderText()) + std::max(0, -metrics.minLeftBearing()) +
                       2 * 2 + (narrowest - contents.width());
    field.setFixedWidth(std::max(narrowest, needed));
}

void ExportFormView::undo() {
    if (model_) {
        model_->undo();
    }
}

void ExportFormView::redo() {
    if (model_) {
        model_->redo();
    }
}

void ExportFormView::write(QLineEdit* field, const QString& text) {
    // setText() emits textChanged before it returns, so the flag has to be up during the call. The
    // rollback restores the former value on leaving, whatever it was.
    const QScopedValueRollback writing(writing_, true);
    field->setText(text);
}

bool ExportFormView::eventFilter(QObject* watched, QEvent* event) {
    // A field's own undo would keep a history apart from the image's.
    if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        (watched == width_ || watched == limit_)) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool back = key->matches(QKeySequence::Undo);
        // Shift+Ctrl+Z is the menu's redo whatever the platform's own binding is.
        const bool forward = key->matches(QKeySequence::Redo) ||
                             key->keyCombination() == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z);
        if (back || forward) {
            // Taken here, so that neither the field nor a shortcut gets it.
            event->accept();
            // Qt sends ShortcutOverride first, and accepting it makes the key arrive as an
            // ordinary KeyPress instead of triggering a shortcut. Acting only on the second event
            // keeps one keystroke from undoing twice.
            if (event->type() == QEvent::KeyPress) {
                back ? undo() : redo();
            }
            return true;
        }
    }
    // Leaving a field commits what it holds; going to its own menu or popup does not end the typing.
    if (event->type() == QEvent::FocusOut && model_ && (watched == width_ || watched == limit_) &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        // The event is not swallowed here: it goes on to the field, which still has to handle
        // losing the focus itself.
        model_->finishTyping();
    }
    return QWidget::eventFilter(watched, event);
}

void ExportFormView::setCompact(bool compact) {
    // An unchanged mode is ignored, so calling this on every resize would not rebuild the rows.
    if (compact != compact_) {
        compact_ = compact;
        arrange();
    }
}

void ExportFormView::arrange() {
    // The groups stay; only the rows around them are made again.
    while (QLayoutItem* item = fields_->takeAt(0)) {
        if (QLayout* old = item->layout()) {
            // Deleting a layout item does not delete the widget it holds, so the groups survive as
            // children of the form. Stretches and spacings exist only as items and go with them.
            while (QLayoutItem* inner = old->takeAt(0)) {
                delete inner;
            }
        }
        // For a nested row the item is the layout itself, so this also frees the emptied row.
        delete item;
    }
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    fields_->addLayout(first);
    first->addWidget(formatGroup_);
    // Compact puts the format and the result in the first row and the limit in a second one, where
    // the divider has nothing to separate. Wide keeps all three groups in one row.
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
        // An earlier compact arrangement may have hidden the divider, so it is shown again
        // explicitly.
        divider_->show();
        first->addWidget(limitGroup_);
        first->addSpacing(4);
        first->addStretch(1);
        first->addWidget(resultGroup_);
    }
    // Tells changeEvent() that the widgets exist; a palette change that arrives earlier in
    // construction must not reach applyFieldLook().
    arranged_ = true;
}

void ExportFormView::refresh() {
    // A refresh can be asked for after the model has gone; the widgets then keep what they last
    // showed.
    if (!model_) {
        return;
    }
    // Text is written only when it differs, so typing keeps its cursor.
    if (width_->text() != model_->widthText()) {
        write(width_, model_->widthText());
    }
    if (limit_->text() != model_->limitText()) {
        write(limit_, model_->limitText());
    }
    // One Display serves the rest of the pass, so the parts below agree with each other.
    const ExportFormModel::Display display = model_->display();
    // The index is looked up by the stored format value; findData() gives -1 for an unknown one,
    // which leaves the box without a selection.
    format_->setCurrentIndex(format_->findData(int(display.format)));
    sizeMenu_->setText(display.sizeMenuTitle);
    sizeMenu_->setAccessibleName(display.sizeMenuTitle);
    presets_->setText(display.presetTitle);
    result_->setVisible(display.resultLine.has_value());
    result_->setText(display.resultLine.value_or(QString()));
    // The export of the last valid entry, not of what the fields now say: dimmed, and said so.
    result_->setColor(display.resultStale ? VorTheme::secondary.withOpacity(0.4) : VorTheme::secondary);
    const QString stale = display.resultStale ? VorLocalization::text(u"上次有效的导出结果，不是输入的值"_s) : QString();
    result_->setToolTip(stale);
    result_->setAccessibleDescription(stale);
    // The spinner takes the place of the result line, so the two are never visible together.
    computing_->setVisible(!display.resultLine && display.computing);
    preview_->setVisible(display.previewShown);
    preview_->setLook({display.previewOn, false, true, 28, true, false});
    preview_->setSymbol(display.previewOn ? u"eye.fill"_s : u"eye"_s);
    preview_->setEnabled(display.previewEnabled);
    // On or off is otherwise told only by the symbol and the look, which a screen reader does not
    // convey.
    preview_->setAccessibleDescription(display.previewOn ? VorLocalization::text(u"开启"_s)
                                                         : VorLocalization::text(u"关闭"_s));
    // Each field carries what is wrong with it, so a screen reader in the field hears it.
    describe(width_, display.widthError);
    describe(limit_, display.limitError);
    // The validation line holds the one message the model chose, the width's before the limit's,
    // while the field descriptions above carry both.
    validation_->setVisible(!model_->validation().isEmpty());
    validation_->setText(model_->validation());
    validation_->setAccessibleName(model_->validation());
    errorRow_->setVisible(display.exportError.has_value());
    errorText_->setText(display.exportError.value_or(QString()));
    shrink_->setVisible(display.canShrinkFurther);
    jpegNote_->setVisible(display.jpegNote);
}

void ExportFormView::applyFieldLook() {
    for (QWidget* field : std::initializer_list<QWidget*> {format_, width_, sizeMenu_, limit_, presets_}) {
        FlatFieldLook::apply(field, palette());
    }
    // The presets' label says what is chosen; the menu needs no arrow.
    presets_->setStyleSheet(presets_->styleSheet() + u" QToolButton::menu-indicator { image: none; width: 0px; }"_s);
    // A disabled field's placeholder stays fainter than a disabled value would be.
    for (QLineEdit* field : {width_, limit_}) {
        QPalette faint = field->palette();
        // Read from the Text role and written to PlaceholderText, so running this again on a
        // palette change does not fade the colour further. An alpha of 0.8 becomes 0.36.
        QColor placeholder = faint.color(QPalette::Disabled, QPalette::Text);
        placeholder.setAlphaF(placeholder.alphaF() * 0.45);
        faint.setColor(QPalette::Disabled, QPalette::PlaceholderText, placeholder);
        field->setPalette(faint);
    }
    QPalette red = validation_->palette();
    // The colour is resolved against the form's palette, so it has to be set again when that
    // palette changes.
    red.setColor(QPalette::WindowText, VorTheme::systemRed.resolved(palette()));
    validation_->setPalette(red);
}

void ExportFormView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyFieldLook() sets palettes on the child widgets and not on the form, so it does not
    // bring this event back here.
    if (event->type() == QEvent::PaletteChange && arranged_) {
        applyFieldLook();
    }
}

void ExportFormView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The panel colour is resolved at each paint, so the background follows a palette change
    // without a stored copy.
    painter.fillRect(rect(), VorTheme::panel.resolved(palette()));
}
