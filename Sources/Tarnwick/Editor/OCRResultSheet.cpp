/*
 * Builds the four pages of the recognised-text dialog once, in the constructor, and from then on
 * fills and switches them. The session holds the state: its changed() signal leads to refresh(),
 * which asks ocrSheetContent() for the page and copies the error, text and notice into the
 * widgets. Edits go the other way, from the text area's textChanged into session_.setText(), and a
 * comparison of the two texts on both paths ends the loop between them. The buttons act on the
 * session alone, and it is told of the dialog's closing too.
 */
#include "Editor/OCRResultSheet.h"

#include "Home/ThemedLabel.h"
#include "Localization/VorLocalization.h"
#include "TextRecognition/OCRSession.h"
#include "Theme/VorTheme.h"
#include "Widgets/SelectableLabel.h"
#include "Widgets/BusyIndicator.h"
#include "Widgets/FlatButton.h"
#include "Widgets/SymbolIcon.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A symbol drawn into a label of its own.
QLabel* symbol(const QString& name, int side, const VorTheme::AdaptiveColor& colour, QWidget* parent) {
    // The pixmap is made once, from the parent's palette and pixel ratio at the time of the call,
    // unlike HeaderSymbol, which resolves its colours at each paint.
    auto* label = new QLabel(parent);
    label->setPixmap(SymbolIcon::pixmap(name, side, colour.resolved(parent->palette()), parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A page whose content sits in the middle of the space left.
QVBoxLayout* centred(QWidget* page, int spacing) {
    // Adds just the upper stretch. The caller must add a matching one after its content, or the
    // content sinks to the bottom of the page.
    auto* column = new QVBoxLayout(page);
    column->setSpacing(spacing);
    column->addStretch(1);
    return column;
}

// A capsule button of the sheet, as in the editor's bars; Tab reaches it.
FlatButton* sheetButton(const QString& title, bool prominent, QWidget* parent) {
    auto* button = new FlatButton(title, {false, prominent, false, 28, true, false}, parent);
    button->setAccessibleName(title);
    // Tab focus without click focus: a click on the copy button leaves the keyboard in the text
    // area.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The symbol on a circle of the raised surface.
class HeaderSymbol final : public QWidget {
public:
    explicit HeaderSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorTheme::surface.resolved(palette()));
        painter.drawEllipse(rect());
        const QPixmap drawing =
            SymbolIcon::pixmap(u"text.viewfinder"_s, 18, VorTheme::ink.resolved(palette()), devicePixelRatioF());
        // Centres the 18 px symbol in the 40 px circle: (40 - 18) / 2 = 11 on both axes.
        painter.drawPixmap(QPointF(11, 11), drawing);
    }
};

}  // namespace

// The session is borrowed by reference and still called when the dialog finishes, so it must
// outlive the sheet. The widgets belong to their Qt parents and go with the sheet.
OCRResultSheet::OCRResultSheet(OCRSession& session, QWidget* parent)
    : QDialog(parent),
      session_(session) {
    setObjectName(u"ocrResultSheet"_s);
    setWindowTitle(VorLocalization::text(u"提取文字"_s));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 380);
    QPalette shown = palette();
    shown.setColor(QPalette::Window, VorTheme::panel.resolved(palette()));
    shown.setColor(QPalette::WindowText, VorTheme::ink.resolved(palette()));
    setPalette(shown);
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->addWidget(new HeaderSymbol(this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(new ThemedLabel(VorLocalization::text(u"提取文字"_s), {14, QFont::DemiBold}, VorTheme::ink, this));
    titles->addWidget(new ThemedLabel(VorLocalization::text(u"在本机识别，可编辑并复制结果"_s), {12, QFont::Normal},
                                      VorTheme::secondary, this));
    header->addLayout(titles);
    header->addStretch(1);
    done_ = sheetButton(VorLocalization::text(u"完成"_s), false, this);
    // Ends the session without closing the dialog from here. If the dialog is then closed, the
    // finished handler calls cancel(true) again, so that call has to bear repetition.
    connect(done_, &QAbstractButton::clicked, this, [this] { session_.cancel(true); });
    header->addWidget(done_);
    column->addLayout(header);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette rule = line->palette();
    // A plain HLine frame is drawn in the WindowText role, so that is the role to recolour.
    rule.setColor(QPalette::WindowText, VorTheme::line.resolved(palette()));
    line->setPalette(rule);
    column->addWidget(line);

    // The pages must be added in the order of OCRSheetContent's values, because refresh() uses the
    // value as the index: progress 0, error 1, result 2, empty 3. A new state needs its page at
    // the same position.
    pages_ = new QStackedWidget(this);
    column->addWidget(pages_, 1);

    auto* progress = new QWidget(pages_);
    QVBoxLayout* progressColumn = centred(progress, 0);
    auto* progressRow = new QHBoxLayout;
    progressRow->setSpacing(8);
    // The stretches at both ends of the row centre it across the page; those of the column centre
    // it in height.
    progressRow->addStretch(1);
    auto* spinner = new BusyIndicator(16, progress);
    progressRow->addWidget(spinner);
    progressRow->addWidget(new ThemedLabel(VorLocalization::text(u"正在识别图片中的文字…"_s), {13, QFont::Normal},
                                           VorTheme::ink, progress));
    progressRow->addStretch(1);
    progressColumn->addLayout(progressRow);
    progressColumn->addStretch(1);
    pages_->addWidget(progress);

    auto* failure = new QWidget(pages_);
    QVBoxLayout* failureColumn = centred(failure, 10);
    failureColumn->addWidget(symbol(u"exclamationmark.triangle"_s, 22, VorTheme::systemOrange, failure));
    error_ = new SelectableLabel(failure);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setFont(VorTheme::LabelFont {13, QFont::Normal}.font());
    failureColumn->addWidget(error_);
    failureColumn->addStretch(1);
    pages_->addWidget(failure);

    auto* result = new QWidget(pages_);
    auto* resultColumn = new QVBoxLayout(result);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    text_ = new QPlainTextEdit(result);
    text_->setAccessibleName(VorLocalization::text(u"提取文字"_s));
    text_->setFont(VorTheme::LabelFont {13, QFont::Normal}.font());
    text_->setStyleSheet(u"QPlainTextEdit { border: 1px solid %1; border-radius: 14px; padding: 12px; background: %2; }"_s
                             .arg(VorTheme::line.resolved(palette()).name(), VorTheme::surface.resolved(palette()).name()));
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        // Also runs when refresh() itself writes the text. The texts are then equal and nothing
        // goes back to the session; after a keystroke they differ and the session takes the new
        // text.
        if (text_->toPlainText() != session_.text()) {
            session_.setText(text_->toPlainText());
        }
    });
    resultColumn->addWidget(text_, 1);
    auto* copyRow = new QHBoxLayout;
    notice_ = new QLabel(result);
    notice_->setFont(VorTheme::LabelFont {12, QFont::Normal}.font());
    QPalette secondary = notice_->palette();
    secondary.setColor(QPalette::WindowText, VorTheme::secondary.resolved(palette()));
    notice_->setPalette(secondary);
    copyRow->addWidget(notice_);
    copyRow->addStretch(1);
    copy_ = sheetButton(VorLocalization::text(u"复制全部"_s), true, result);
    connect(copy_, &QAbstractButton::clicked, this, [this] { session_.copyAll(*QGuiApplication::clipboard()); });
    copyRow->addWidget(copy_);
    resultColumn->addLayout(copyRow);
    pages_->addWidget(result);

    auto* empty = new QWidget(pages_);
    QVBoxLayout* emptyColumn = centred(empty, 10);
    emptyColumn->addWidget(symbol(u"text.magnifyingglass"_s, 30, VorTheme::secondary, empty));
    auto* nothing = new ThemedLabel(VorLocalization::text(u"未识别到文字"_s), {14, QFont::DemiBold}, VorTheme::ink, empty);
    nothing->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(nothing);
    auto* hint = new ThemedLabel(VorLocalization::text(u"可以关闭窗口，旋转图片或调整标注后重新提取。"_s),
                                 {12, QFont::Normal}, VorTheme::secondary, empty);
    hint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    pages_->addWidget(empty);

    // Tab goes from the text to copying and then to closing.
    setTabOrder(text_, copy_);
    // The closing button is created first, in the header, so by creation order it would come
    // before the text. This call builds on the one above, which has already put copy_ after text_.
    setTabOrder(copy_, done_);

    // Escape and the window's close button dismiss the sheet like "完成".
    connect(this, &QDialog::finished, this, [this] { session_.cancel(true); });
    connect(&session_, &OCRSession::changed, this, &OCRResultSheet::refresh);
    // Whatever the session signalled before the connection was made is not repeated, so the first
    // state has to be read here.
    refresh();
}

// Fills the widgets of all pages, not just the shown one, so a hidden page keeps no stale text.
// The old content is remembered to spot the moment a result appears: progress to result moves the
// focus, while result to result, as after each keystroke, leaves it where the user put it.
void OCRResultSheet::refresh() {
    const OCRSheetContent previous = content_;
    content_ = ocrSheetContent(session_);
    pages_->setCurrentIndex(int(content_));
    // A result that arrives is there to be edited: the keyboard goes to it.
    if (content_ == OCRSheetContent::result && previous != OCRSheetContent::result) {
        text_->setFocus();
    }
    // With no error the label is emptied, so an earlier message does not linger.
    error_->setSelectableText(session_.error().value_or(QString()));
    // Only a text that differs is written, so typing keeps the cursor where it is.
    if (text_->toPlainText() != session_.text()) {
        // Replaces the whole document, with its cursor and undo history, and fires textChanged
        // before returning. The area may hand back slightly different text, such as a plain space
        // for a no-break one; the handler then stores that form in the session.
        text_->setPlainText(session_.text());
    }
    notice_->setText(session_.notice());
    copy_->setEnabled(session_.canCopy());
}

// Defined here because turning a SelectableLabel pointer into a QLabel pointer needs the full
// class, which the header only declares.
QLabel* OCRResultSheet::errorLabel() const {
    return error_;
}
