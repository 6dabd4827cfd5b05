#include "Cards/CardPanel.h"

#include "Cards/CardChrome.h"
#include "Cards/CardLayout.h"
#include "DragOut/FileDragView.h"
#include "Platform/X11WindowHints.h"

#include <QRegion>
#include <QVBoxLayout>

CardPanel::CardPanel(QWidget* content, const QString& title)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , content_(content) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // With a compositor the corners are drawn antialiased over what lies
    // behind; without one a shape cuts them, hard-edged but never boxed.
    if (X11WindowHints::compositingManagerRunning()) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // A card is never the active window, and Qt shows tooltips only in the
    // active one unless told otherwise.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    resize(CardLayout::cardSize.toSize());
    X11WindowHints::showOnAllDesktopsOutsideTaskbar(*this);
}

void CardPanel::retire() {
    hide();
    const auto views = findChildren<FileDragView*>();
    for (FileDragView* view : views) {
        if (view->dragInProgress()) {
            // The drag's own event loop still runs inside that view.
            connect(view, &FileDragView::dragEnded, this, &QObject::deleteLater, Qt::QueuedConnection);
            return;
        }
    }
    deleteLater();
}

bool CardPanel::dragInProgress() const {
    const auto views = findChildren<FileDragView*>();
    return std::any_of(views.begin(), views.end(), [](const FileDragView* view) { return view->dragInProgress(); });
}

void CardPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!testAttribute(Qt::WA_TranslucentBackground)) {
        setMask(CardChrome::roundedRegion(rect(), cornerRadius));
    }
}
