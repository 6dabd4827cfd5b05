#pragma once

#include <QWidget>

// The brand name as a wordmark of a given width, in the theme's ink of the
// appearance of now; its height follows the artwork's aspect of 6 : 1.
class VorWordmark final : public QWidget {
    Q_OBJECT

public:
    explicit VorWordmark(int width, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
