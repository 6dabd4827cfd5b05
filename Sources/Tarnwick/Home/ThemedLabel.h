#pragma once

#include "Theme/VorTheme.h"

#include <QLabel>

// A plain text in one of the theme's colours, resolved each time it is
// painted; optionally shortened with an ellipsis instead of growing.
class ThemedLabel final : public QLabel {
    Q_OBJECT

public:
    ThemedLabel(const QString& text, const VorTheme::LabelFont& font, const VorTheme::AdaptiveColor& color,
                QWidget* parent = nullptr);

    void setColor(const VorTheme::AdaptiveColor& color);
    const VorTheme::AdaptiveColor& color() const { return color_; }
    // Qt::ElideNone (the default) shows the whole text.
    void setElideMode(Qt::TextElideMode mode);
    // The text as painted at the present width.
    QString shownText() const;

    // A wrapping label that asks for the width of its text on one line,
    // so that it wraps only when its row cannot give it that much.
    void setOneLineHint(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VorTheme::AdaptiveColor color_;
    Qt::TextElideMode elide_ = Qt::ElideNone;
    bool oneLineHint_ = false;
};
