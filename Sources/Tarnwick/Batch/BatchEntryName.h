#pragma once

#include <QWidget>

// An image's name on one line that gives up its middle to the width it
// gets; clicks go through to the row under it.
class BatchEntryName final : public QWidget {
    Q_OBJECT

public:
    BatchEntryName(const QString& text, QWidget* parent);

    const QString& text() const { return text_; }
    // The text as painted at the present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};
