#pragma once

#include "Theme/VorTheme.h"

#include <QAbstractButton>

// A text button drawn as a link: the accent colour (grey while disabled), no
// frame, a pointing hand.
class LinkButton final : public QAbstractButton {
    Q_OBJECT

public:
    LinkButton(const QString& text, int pixelSize, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
