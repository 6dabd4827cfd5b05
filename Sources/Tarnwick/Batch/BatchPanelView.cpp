#include "Batch/BatchPanelView.h"

#include "App/AppController.h"
#include "Batch/BatchSession.h"
#include "Document/ImageDocument.h"
#include "DragOut/FileDragView.h"
#include "Localization/VorLocalization.h"
#include "Theme/VorTheme.h"
#include "Widgets/BusyIndicator.h"
#include "Widgets/LinkButton.h"
#include "Windows/SymbolView.h"
#include "Windows/ThemedBackground.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFrame* divider(QWidget* parent, bool vertical = false) {
    auto* line = new QFrame(parent);
    line->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QLabel* label(const QString& text, QWidget* parent, int pixelSize, bool semibold = false, bool secondary = false) {
    auto* made = new QLabel(text, parent);
    QFont font = made->font();
    font.setPixelSize(pixelSize);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    made->setFont(font);
    if (secondary) {
        QPalette palette = made->palette();
        palette.setColor(QPalette::WindowText, VorTheme::secondary.resolved(palette));
        made->setPalette(palette);
    }
    return made;
}

// The system font at a size, for a section and what it holds.
void setPixelFont(QWidget* widget, int pixelSize) {
    widget->setFont(VorTheme::LabelFont {pixelSize, QFont::Normal}.font());
}

// An image row of the list, on an accent-tinted rounded field while its
// image is the one in the editor.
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
        painter.setBrush(VorTheme::accent.withOpacity(0.12).resolved(palette()));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    bool highlighted_;
};

// A row's picture of its image, fitted into 36 × 32 on a rounded surface.
class Thumbnail final : public QWidget {
public:
    Thumbnail(const QImage& image, QWidget* parent) : QWidget(parent) {
        setFixedSize(36, 32);
        picture_ = image.scaled(QSize(36, 32) * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture_.setDevicePixelRatio(devicePixelRatioF());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath field;
        field.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(field, VorTheme::surface.resolved(palette()));
        const QSizeF shown = picture_.deviceIndependentSize();
        painter.setClipPath(field);
        painter.drawImage(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), picture_);
    }

private:
    QImage picture_;
};

// The toggle's text wraps, which a check box's own text cannot; clicking it
// toggles like the box.
class ToggleText final : public QLabel {
public:
    ToggleText(const QString& text, QAbstractButton* toggle, QWidget* parent) : QLabel(text, parent), toggle_(toggle) {
        setWordWrap(true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        if (toggle_->isEnabled() && rect().contains(event->position().toPoint())) {
            toggle_->click();
        }
    }

private:
    QAbstractButton* toggle_;
};

QLabel* wrapping(QLabel* made) {
    made->setWordWrap(true);
    return made;
}

QPushButton* button(const QString& text, QWidget* parent) {
    auto* made = new QPushButton(text, parent);
    made->setAccessibleName(text);
    return made;
}

// One line, the middle elided, for names that may be long.
QString elided(const QString& text, const QFont& font, int width) {
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, width);
}

// A name on one line that gives up its middle to the width it gets; clicks
// go through to the row under it.
class ElidedName final : public QWidget {
public:
    ElidedName(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    const QString& text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text_), metrics.height()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, elided(text_, font(), width()));
    }

private:
    QString text_;
};

void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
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
    inputs_ = makeInputs();
    form_ = makeOperation();
    // Beside the editor the list and the form scroll together; in the narrow
    // layout only the form scrolls, beside the list.
    rightColumn_ = new QScrollArea(content_);
    rightColumn_->setWidgetResizable(true);
    rightColumn_->setFrameShape(QFrame::NoFrame);
    rightColumn_->setFixedWidth(304);
    // The panel's own background shows through both scroll views.
    rightColumn_->viewport()->setAutoFillBackground(false);
    auto* rightStack = new QWidget(rightColumn_);
    rightStack_ = new QVBoxLayout(rightStack);
    rightStack_->setContentsMargins(0, 0, 0, 0);
    rightStack_->setSpacing(0);
    rightColumn_->setWidget(rightStack);
    rightStack->setAutoFillBackground(false);
    operation_ = new QScrollArea(content_);
    operation_->setWidgetResizable(true);
    operation_->setFrameShape(QFrame::NoFrame);
    operation_->viewport()->setAutoFillBackground(false);
    actionsDivider_ = divider(this);
    column->addWidget(actionsDivider_);
    actions_ = makeActions();
    column->addWidget(actions_);
    new QHBoxLayout(content_);
    content_->layout()->setContentsMargins(0, 0, 0, 0);
    content_->layout()->setSpacing(0);

    connect(&session_, &BatchSession::changed, this, &BatchPanelView::scheduleRefresh);
    connect(&app, &AppController::changed, this, &BatchPanelView::scheduleRefresh);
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
    switcher_->setFixedWidth(210);
    auto* segments = new QHBoxLayout(switcher_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    editSegment_ = button(VorLocalization::text(u"编辑图片"_s), switcher_);
    exportSegment_ = button(VorLocalization::text(u"批量导出"_s), switcher_);
    auto* group = new QButtonGroup(switcher_);
    for (QPushButton* segment : {editSegment_, exportSegment_}) {
        segment->setCheckable(true);
        group->addButton(segment);
        segments->addWidget(segment);
    }
    exportSegment_->setChecked(true);
    connect(editSegment_, &QPushButton::clicked, this, [this] { setEditing(true); });
    connect(exportSegment_, &QPushButton::clicked, this, [this] { setEditing(false); });
    row->addWidget(switcher_);
    row->addStretch(1);

    auto* add = button(VorLocalization::text(u"添加图片…"_s), header);
    connect(add, &QPushButton::clicked, this, [this] {
        if (app_) {
            app_->presentOpenPanel(AppController::ImportIntent::addToBatch);
        }
    });
    row->addWidget(add);
    auto* done = button(VorLocalization::text(u"完成"_s), header);
    // Leaving the panel takes this view away: after the click has finished.
    connect(done, &QPushButton::clicked, this, [app = app_] {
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
    connect(add, &QPushButton::clicked, this, [this] {
        if (app_) {
            app_->presentOpenPanel(AppController::ImportIntent::addToBatch);
        }
    });
    empty->addWidget(add, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    stack->addWidget(emptyEditor_, 1);
    return column;
}

QWidget* BatchPanelView::makeInputs() {
    auto* inputs = new ThemedBackground(VorTheme::surface, content_);
    setPixelFont(inputs, 12);
    auto* stack = new QVBoxLayout(inputs);
    stack->setContentsMargins(0, 16, 0, 12);
    stack->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 0, 16, 0);
    // The count's digits are of equal width in the system's fonts already.
    countLabel_ = label(QString(), inputs, 13, true);
    head->addWidget(countLabel_);
    head->addStretch(1);
    selectAll_ = new LinkButton(QString(), 12, inputs);
    connect(selectAll_, &QAbstractButton::clicked, this,
            [this] { session_.selectAll(BatchPanelModel::selectAll(session_).value); });
    head->addWidget(selectAll_);
    stack->addLayout(head);

    noEntries_ = label(VorLocalization::text(u"添加要一起处理的图片"_s), inputs, 12, false, true);
    noEntries_->setContentsMargins(16, 0, 16, 0);
    stack->addWidget(noEntries_);
    entryScroll_ = new QScrollArea(inputs);
    entryScroll_->setWidgetResizable(true);
    entryScroll_->setFrameShape(QFrame::NoFrame);
    // The rows lie on the list's surface.
    entryScroll_->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget(entryScroll_);
    entryRows_ = new QVBoxLayout(rows);
    entryRows_->setContentsMargins(8, 0, 8, 0);
    entryRows_->setSpacing(4);
    entryScroll_->setWidget(rows);
    rows->setAutoFillBackground(false);
    stack->addWidget(entryScroll_, 1);
    stack->addStretch(0);
    return inputs;
}

QWidget* BatchPanelView::makeOperation() {
    auto* form = new QWidget(content_);
    setPixelFont(form, 13);
    auto* stack = new QVBoxLayout(form);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(16);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(label(VorLocalization::text(u"批量导出规格"_s), form, 14, true));
    header->addWidget(wrapping(label(VorLocalization::text(u"应用于勾选的图片，保留各自的裁切与标注。"_s), form, 12, false, true)));
    stack->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    const auto field = [form](const QString& placeholder, const QString& name) {
        auto* edit = new QLineEdit(form);
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(name);
        edit->setFixedWidth(76);
        return edit;
    };
    const auto withUnit = [form](QWidget* control, const QString& unit) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(control);
        row->addWidget(label(unit, form, 13, false, true));
        row->addStretch(1);
        return row;
    };
    widthField_ = field(VorLocalization::text(u"像素"_s), VorLocalization::text(u"批量最大宽度"_s));
    grid->addWidget(label(VorLocalization::text(u"最大宽度"_s), form, 13), 0, 0);
    grid->addLayout(withUnit(widthField_, u"px"_s), 0, 1);
    formatPicker_ = new QComboBox(form);
    formatPicker_->setAccessibleName(VorLocalization::text(u"批量格式"_s));
    formatPicker_->setFixedWidth(142);
    for (BatchFormatChoice choice : allBatchFormatChoices) {
        formatPicker_->addItem(VorLocalization::text(rawValue(choice)), int(choice));
    }
    grid->addWidget(label(VorLocalization::text(u"格式"_s), form, 13), 1, 0);
    grid->addWidget(formatPicker_, 1, 1, Qt::AlignLeft);
    limitField_ = field(VorLocalization::text(u"不限"_s), VorLocalization::text(u"批量每张文件上限"_s));
    grid->addWidget(label(VorLocalization::text(u"每张不超过"_s), form, 13), 2, 0);
    grid->addLayout(withUnit(limitField_, u"KB"_s), 2, 1);
    stack->addLayout(grid);

    auto* toggleRow = new QHBoxLayout;
    toggleRow->setSpacing(6);
    shrinkToggle_ = new QCheckBox(form);
    shrinkToggle_->setAccessibleName(VorLocalization::text(u"允许进一步缩小以满足上限"_s));
    toggleRow->addWidget(shrinkToggle_, 0, Qt::AlignTop);
    auto* toggleText = new ToggleText(shrinkToggle_->accessibleName(), shrinkToggle_, form);
    setPixelFont(toggleText, 12);
    toggleRow->addWidget(toggleText, 1);
    stack->addLayout(toggleRow);

    validity_ = wrapping(label(QString(), form, 12));
    QPalette red = validity_->palette();
    red.setColor(QPalette::WindowText, VorTheme::systemRed.resolved(red));
    validity_->setPalette(red);
    stack->addWidget(validity_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    process_ = new QPushButton(form);
    process_->setDefault(true);
    // Prominent: white on the accent while it can be pressed, the usual grey when not.
    QPalette prominent = process_->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        prominent.setColor(group, QPalette::Button, VorTheme::accent.resolved(prominent));
        prominent.setColor(group, QPalette::ButtonText, VorTheme::white.resolved(prominent));
    }
    process_->setPalette(prominent);
    buttons->addWidget(process_);
    busy_ = new BusyIndicator(16, form);
    buttons->addWidget(busy_);
    cancel_ = button(VorLocalization::text(u"取消处理"_s), form);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    notice_ = wrapping(label(QString(), form, 12, false, true));
    stack->addWidget(notice_);

    results_ = new QWidget(form);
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

    // Only what the user does to a field throws results away; refreshing
    // the fields from the session does not.
    connect(widthField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { BatchPanelModel::typeMaximumWidth(session_, text); });
    connect(limitField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { BatchPanelModel::typeLimitKB(session_, text); });
    connect(formatPicker_, &QComboBox::activated, this, [this](int index) {
        BatchPanelModel::chooseFormat(session_, BatchFormatChoice(formatPicker_->itemData(index).toInt()));
    });
    connect(shrinkToggle_, &QCheckBox::clicked, this,
            [this](bool on) { BatchPanelModel::toggleFurtherResize(session_, on); });
    connect(process_, &QPushButton::clicked, this, [this] { session_.runBatch(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { session_.cancel(); });
    return form;
}

QWidget* BatchPanelView::makeActions() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(48);
    setPixelFont(bar, 13);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(12);
    actionsNote_ = label(QString(), bar, 12, false, true);
    row->addWidget(actionsNote_);
    row->addStretch(1);
    dragOut_ = new FileDragView(bar);
    dragOut_->setFixedHeight(28);
    row->addWidget(dragOut_);
    save_ = button(VorLocalization::text(u"另存到文件夹…"_s), bar);
    connect(save_, &QPushButton::clicked, this, [this] { session_.saveToFolder(); });
    row->addWidget(save_);
    return bar;
}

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
    editSegment_->setChecked(editing);
    exportSegment_->setChecked(!editing);
    const auto layout = BatchPanelModel::layout(width(), editing_);
    if (layout != layout_) {
        layout_ = layout;
        placeSections();
    }
}

void BatchPanelView::placeSections() {
    using Layout = BatchPanelModel::Layout;
    auto* row = static_cast<QHBoxLayout*>(content_->layout());
    // The sections leave the old arrangement; its dividers go.
    const QList<QWidget*> sections {editorColumn_, inputs_, form_, rightColumn_, operation_};
    if (operation_->widget() == form_) {
        operation_->takeWidget();
    }
    rightStack_->removeWidget(inputs_);
    rightStack_->removeWidget(form_);
    while (QLayoutItem* item = rightStack_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && !sections.contains(widget)) {
            widget->deleteLater();
        }
        delete item;
    }
    for (QWidget* section : sections) {
        section->setParent(content_);
        section->hide();
    }
    switcher_->setVisible(layout_ != Layout::sideBySide);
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
        rightStack_->addStretch(1);
        row->addWidget(rightColumn_);
        for (QWidget* shown : {editorColumn_, inputs_, form_, static_cast<QWidget*>(rightColumn_)}) {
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
        form_->setAutoFillBackground(false);
        row->addWidget(operation_, 1);
        for (QWidget* shown : {inputs_, form_, static_cast<QWidget*>(operation_)}) {
            shown->show();
        }
        break;
    }
    const bool actions = layout_ != Layout::narrowEditing;
    actionsDivider_->setVisible(actions);
    actions_->setVisible(actions);
}

void BatchPanelView::scheduleRefresh() {
    refreshSoon_.schedule();
}

void BatchPanelView::refresh() {
    refreshEditor();
    refreshEntries();
    refreshForm();
    refreshResults();

    const auto actions = BatchPanelModel::actions(session_);
    actionsNote_->setText(actions.note);
    DragSurface surface;
    surface.urls = session_.successfulURLs();
    surface.label = actions.dragLabel;
    surface.dragChanged = [](bool) {};
    dragOut_->apply(surface);
    const QFont labelFont = VorTheme::LabelFont {13, QFont::Normal}.font();
    dragOut_->setFixedWidth(BatchPanelModel::dragWidth(QFontMetricsF(labelFont).horizontalAdvance(actions.dragLabel)));
    dragOut_->setEnabled(actions.dragEnabled);
    save_->setEnabled(actions.saveEnabled);
}

void BatchPanelView::refreshEditor() {
    const std::shared_ptr<ImageDocument> selected = app_ ? app_->selected : nullptr;
    editorBar_->setVisible(selected != nullptr);
    emptyEditor_->setVisible(selected == nullptr);
    if (selected) {
        focusMenu_->setText(elided(selected->name(), focusMenu_->font(), 260));
        focusMenu_->setAccessibleName(selected->name());
    }
    QMenu* menu = focusMenu_->menu();
    menu->clear();
    for (const BatchEntry& entry : session_.entries()) {
        const QUuid id = entry.id;
        menu->addAction(entry.name, this, [this, id] {
            if (app_) {
                app_->focusDocumentInBatch(id);
            }
        });
    }
    // A fresh editor for every image, with its own tools and recognition.
    const std::optional<QUuid> id = selected ? std::optional(selected->id()) : std::nullopt;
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

void BatchPanelView::refreshEntries() {
    const auto header = BatchPanelModel::selectAll(session_);
    countLabel_->setText(header.count);
    selectAll_->setText(header.label);
    selectAll_->setAccessibleName(header.label);
    selectAll_->setEnabled(header.enabled);
    const bool none = session_.entries().empty();
    noEntries_->setVisible(none);
    entryScroll_->setVisible(!none);

    clear(entryRows_);
    const std::optional<QUuid> selectedID =
        app_ && app_->selected ? std::optional(app_->selected->id()) : std::nullopt;
    for (const BatchEntry& entry : session_.entries()) {
        auto* row = new EntryRow(selectedID == entry.id, entryScroll_->widget());
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 7, 8, 7);
        line->setSpacing(8);
        auto* check = new QCheckBox(row);
        check->setChecked(entry.selected);
        check->setAccessibleName(VorLocalization::text(u"参与批量导出：%1$@"_s, {entry.name}));
        const QUuid id = entry.id;
        connect(check, &QCheckBox::clicked, this, [this, id](bool on) { session_.setSelected(id, on); });
        line->addWidget(check);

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
            if (document != app_->documents.end()) {
                inside->addWidget(new Thumbnail((*document)->image(), focus));
            }
        }
        inside->addWidget(new ElidedName(entry.name, focus), 1);
        inside->addWidget(new SymbolView(u"pencil"_s, VorTheme::secondary, 13, focus));
        focus->setMinimumHeight(34);
        connect(focus, &QPushButton::clicked, this, [this, id] {
            if (app_) {
                app_->focusDocumentInBatch(id);
            }
            if (layout_ != BatchPanelModel::Layout::sideBySide) {
                setEditing(true);
            }
        });
        line->addWidget(focus, 1);
        entryRows_->addWidget(row);
    }
    entryRows_->addStretch(1);
}

void BatchPanelView::refreshForm() {
    if (widthField_->text() != session_.maximumWidth()) {
        widthField_->setText(session_.maximumWidth());
    }
    if (limitField_->text() != session_.limitKB()) {
        limitField_->setText(session_.limitKB());
    }
    const int index = formatPicker_->findData(int(session_.format()));
    if (formatPicker_->currentIndex() != index) {
        formatPicker_->setCurrentIndex(index);
    }
    shrinkToggle_->setChecked(session_.allowFurtherResize());

    const auto form = BatchPanelModel::form(session_);
    validity_->setVisible(form.validityMessage.has_value());
    validity_->setText(form.validityMessage.value_or(QString()));
    process_->setText(form.processTitle);
    process_->setAccessibleName(form.processTitle);
    process_->setEnabled(form.processEnabled);
    busy_->setVisible(form.showsCancel);
    cancel_->setVisible(form.showsCancel);
    notice_->setVisible(!session_.notice().isEmpty());
    notice_->setText(session_.notice());
}

void BatchPanelView::refreshResults() {
    clear(resultRows_);
    results_->setVisible(!session_.rows().empty());
    for (const BatchRow& row : session_.rows()) {
        auto* entry = new QWidget(results_);
        auto* stack = new QVBoxLayout(entry);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(4);
        stack->addWidget(new ElidedName(row.inputName, entry));
        stack->addWidget(wrapping(label(BatchPanelModel::rowText(row), entry, 12, false, true)));
        resultRows_->addWidget(entry);
    }
}
