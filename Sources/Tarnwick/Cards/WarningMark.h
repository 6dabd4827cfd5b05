#pragma once

#include <QWidget>

// The orange warning triangle that marks a card whose file or export failed;
// its tooltip and accessible name carry the reason.
class WarningMark final : public QWidget {
    Q_OBJECT

public:
    explicit WarningMark(int side, QWidget* parent = nullptr);
    void setReason(const QString& reason);

protected:
    void paintEvent(QPaintEvent* event) override;
};
