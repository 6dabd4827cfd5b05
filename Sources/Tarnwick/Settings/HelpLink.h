#pragma once

#include <QAbstractButton>

// A link of the settings sidebar: accent text, left-aligned, wrapping onto
// as many lines as the sidebar's width needs.
class HelpLink final : public QAbstractButton {
    Q_OBJECT

public:
    HelpLink(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
