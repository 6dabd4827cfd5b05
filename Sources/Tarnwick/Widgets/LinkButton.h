#pragma once

#include <QAbstractButton>

class KeyboardFocusRing;

// A text button drawn as a link: the accent colour (grey while disabled), no
// frame, a pointing hand, a dotted ring while it has the focus. On one line it keeps the size
// of its text; wrapping, it is left-aligned and takes as many lines as the
// width it is given needs.
class LinkButton final : public QAbstractButton {
    Q_OBJECT

public:
    LinkButton(const QString& text, int pixelSize, QWidget* parent = nullptr);

    void setWrapping(bool wrapping);
    bool wrapping() const { return wrapping_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrapping_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textFlags() const;

    bool wrapping_ = false;
    KeyboardFocusRing* focusRing_;
};
