/*
 * Couples the focus policy to the text: setSelectableText sets both, whereas a bare setText would
 * leave the policy as it was.
 */
#include "Widgets/SelectableLabel.h"

SelectableLabel::SelectableLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
}

void SelectableLabel::setSelectableText(const QString& text) {
    setText(text);
    setFocusPolicy(text.isEmpty() ? Qt::NoFocus : Qt::ClickFocus);
}
