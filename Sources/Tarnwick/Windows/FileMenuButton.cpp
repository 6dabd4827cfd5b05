/*
 * Draws a toolbar button for a file menu model and turns chosen menu entries into calls of a
 * callback. A model given to setModel feeds both sizeHint and paintEvent, which share one set of
 * spacing constants and must stay in step. A click goes to popUp, which asks for a fresh model,
 * builds a menu from it recursively and shows it under the button. A triggered entry waits for the
 * next pass of the event loop before its action and subject reach the callback.
 */
#include "Windows/FileMenuButton.h"

#include "Theme/VorTheme.h"
#include "Widgets/SymbolIcon.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int symbolSide = 14;
constexpr qreal spacing = 8;
constexpr qreal dotSide = 6;
constexpr int horizontalPadding = 6;

QFont labelFont() {
    return VorTheme::LabelFont {13, QFont::Normal}.font();
}

}  // namespace

FileMenuButton::FileMenuButton(std::function<FileMenuModel()> current, Chosen chosen, QWidget* parent)
    : QAbstractButton(parent),
      current_(std::move(current)),
      chosen_(std::move(chosen)) {
    // Without focus, a click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setMaximumWidth(FileMenuModel::maximumWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &FileMenuButton::popUp);
}

void FileMenuButton::setModel(const FileMenuModel& model) {
    // An equal model ends here, so frequent refreshes cost no new layout or repaint.
    if (model == model_) {
        return;
    }
    model_ = model;
    setText(model.title);
    setToolTip(model.help);
    setAccessibleName(model.help);
    // The size hint depends on the title and the unsaved dot, so the layout has to ask for it
    // again.
    updateGeometry();
    update();
}

QSize FileMenuButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    // A title of 228 px gives 6 + 14 + 8 + 228 + 6 = 262. An unsaved one of 214 px adds 8 + 6 for
    // the dot and also ends at 262, below the cap of 288.
    qreal width = horizontalPadding + symbolSide + spacing + metrics.horizontalAdvance(model_.title) + horizontalPadding;
    if (model_.unsaved) {
        width += spacing + dotSide;
    }
    return {std::min(int(std::ceil(width)), FileMenuModel::maximumWidth), 28};
}

void FileMenuButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FileMenuButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void FileMenuButton::paintEvent(QPaintEvent*) {
    const QPalette& colours = palette();
    const QColor ink = VorTheme::ink.resolved(colours);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered_ || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorTheme::ink.withOpacity(isDown() ? 0.12 : 0.06).resolved(colours));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }

    qreal x = horizontalPadding;
    const QPixmap icon = SymbolIcon::pixmap(QStringLiteral("photo"), symbolSide, ink, devicePixelRatioF());
    if (!icon.isNull()) {
        painter.drawPixmap(QPointF(x, (height() - symbolSide) / 2.0), icon);
    }
    // The symbol's place is kept even when its pixmap is null, so the text starts at 28 either
    // way, as sizeHint assumes.
    x += symbolSide + spacing;

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    // This is sizeHint solved for the text: at a width of 262 it leaves 228, or 214 with the dot.
    // A very narrow button makes it negative, hence the clamp to 0 below.
    const qreal room = width() - x - horizontalPadding - (model_.unsaved ? spacing + dotSide : 0);
    // The model shortened the name for its budget; a narrower bar shortens it further.
    const QString shown = metrics.elidedText(model_.title, Qt::ElideMiddle, std::max<qreal>(room, 0));
    const qreal textWidth = metrics.horizontalAdvance(shown);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    x += textWidth;

    if (model_.unsaved) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VorTheme::accent.resolved(colours));
        painter.drawEllipse(QRectF(x + spacing, (height() - dotSide) / 2.0, dotSide, dotSide));
    }
}

// The menu belongs to the given parent and is not deleted on close; popUp sets that for its own
// menus.
QMenu* FileMenuButton::makeMenu(const FileMenuModel& model, QWidget* parent) {
    auto* menu = new QMenu(parent);
    addEntries(*menu, model.entries);
    return menu;
}

void FileMenuButton::addEntries(QMenu& menu, const std::vector<FileMenuEntry>& entries) {
    menu.setToolTipsVisible(true);
    for (const FileMenuEntry& entry : entries) {
        switch (entry.kind) {
        case FileMenuEntry::Kind::separator:
            menu.addSeparator();
            break;
        case FileMenuEntry::Kind::submenu: {
            QMenu* submenu = menu.addMenu(entry.text);
            addEntries(*submenu, entry.entries);
            break;
        }
        case FileMenuEntry::Kind::text:
        case FileMenuEntry::Kind::action: {
            QAction* item = menu.addAction(entry.text);
            // A text entry stays disabled whatever its enabled flag says.
            item->setEnabled(entry.enabled && entry.kind == FileMenuEntry::Kind::action);
            item->setToolTip(entry.help);
            if (entry.checked) {
                item->setCheckable(true);
                item->setChecked(true);
            }
            if (entry.kind == FileMenuEntry::Kind::action) {
                // The entries may come from a temporary model that is gone by the time of the
                // click, so the handler keeps its own values.
                const auto action = entry.action;
                const QUuid subject = entry.subject;
                // The timer below has no context object and fires even if the button has been
                // deleted meanwhile; the guarded pointer is then null and the choice is dropped.
                QPointer<FileMenuButton> self(this);
                connect(item, &QAction::triggered, this, [self, action, subject] {
                    // After the menu has closed: an action may open a panel or replace this bar.
                    QTimer::singleShot(0, [self, action, subject] {
                        if (self && self->chosen_) {
                            // A copy: the action may replace this button while it runs.
                            const Chosen chosen = self->chosen_;
                            chosen(action, subject);
                        }
                    });
                });
            }
            break;
        }
        }
    }
}

void FileMenuButton::popUp() {
    // The guarded pointer turns null once a closed menu is deleted, so this meets just a menu that
    // still exists.
    if (menu_) {
        menu_->close();
    }
    menu_ = makeMenu(current_ ? current_() : model_, this);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    menu_->popup(mapToGlobal(QPoint(0, height())));
}
