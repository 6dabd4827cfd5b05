/*
 * Builds the small widgets the batch panel is put together from. Each maker hands its widget to
 * the given parent, so Qt's parent ownership deletes it, and the caller only has to place it in a
 * layout.
 */
#include "Batch/BatchPanelParts.h"

#include "Batch/BatchPanelMetrics.h"
#include "Theme/VorTheme.h"
#include "Widgets/FlatButton.h"
#include "Windows/ThemedBackground.h"

#include <QLabel>
#include <QLayout>

namespace BatchPanelParts {

QWidget* divider(QWidget* parent, bool vertical) {
    auto* line = new ThemedBackground(VorTheme::line, parent);
    if (vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

QLabel* label(const QString& text, QWidget* parent, int pixelSize, bool semibold, bool secondary) {
    auto* made = new QLabel(text, parent);
    QFont font = made->font();
    font.setPixelSize(pixelSize);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    made->setFont(font);
    if (secondary) {
        // The colour is resolved against this label's palette now and stored in the label's own
        // palette.
        QPalette palette = made->palette();
        palette.setColor(QPalette::WindowText, VorTheme::secondary.resolved(palette));
        made->setPalette(palette);
    }
    return made;
}

QLabel* wrapping(QLabel* made) {
    made->setWordWrap(true);
    return made;
}

void setPixelFont(QWidget* widget, int pixelSize) {
    widget->setFont(VorTheme::LabelFont {pixelSize, QFont::Normal}.font());
}

FlatButton* button(const QString& text, QWidget* parent, bool prominent) {
    auto* made = new FlatButton(text, {false, prominent, false, BatchPanelMetrics::buttonHeight, true, false}, parent);
    made->setAccessibleName(text);
    // A click leaves the focus where it was; Tab still reaches the button.
    made->setFocusPolicy(Qt::TabFocus);
    return made;
}

// takeAt gives up ownership of the item and returns null once the layout is empty, which ends the
// loop. Deleting the item does not delete its widget, so that is queued separately.
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
}

}  // namespace BatchPanelParts
