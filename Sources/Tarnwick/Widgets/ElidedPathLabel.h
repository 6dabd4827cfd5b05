#pragma once

#include "Theme/VorTheme.h"

#include <QWidget>

// One line of text cut in the middle when it does not fit, so that both
// ends of a path stay readable. It can still be selected (click, double
// click or Ctrl+A) and copied whole (Ctrl+C or its context menu).
class ElidedPathLabel final : public QWidget {
    Q_OBJECT

public:
    ElidedPathLabel(const VorTheme::LabelFont& font, const VorTheme::AdaptiveColor& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The text as painted at the present width.
    QString shownText() const;
    bool selected() const { return selected_; }
    // Puts the whole text on the clipboard.
    void copy() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setSelected(bool value);

    QString text_;
    VorTheme::AdaptiveColor color_;
    bool selected_ = false;
};
