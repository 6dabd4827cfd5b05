#pragma once

#include <QLabel>

// Plain text the user can select and copy. Empty, it takes no focus: a
// screen reader would meet a focusable place without a name.
class SelectableLabel final : public QLabel {
    Q_OBJECT

public:
    explicit SelectableLabel(QWidget* parent = nullptr);

    void setSelectableText(const QString& text);
};
