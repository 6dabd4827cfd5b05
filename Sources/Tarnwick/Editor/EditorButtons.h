#pragma once

#include "Theme/VorTheme.h"
#include "Widgets/CapsuleButton.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QTimer;

// A flat capsule button of the editor's bars with a symbol, a text or both.
// It takes no keyboard focus, so using it leaves the focus on the canvas.
class EditorButton final : public CapsuleButton {
    Q_OBJECT

public:
    explicit EditorButton(QWidget* parent = nullptr);

    void setLook(const VorTheme::FlatButtonStyle& style);
    const VorTheme::FlatButtonStyle& look() const { return style_; }
    // A font of its own for the text (the text tool's "T"); none: the look's.
    void setLabelFont(const std::optional<VorTheme::LabelFont>& font);
    // At work: a turning arc takes the symbol's place (or stands before the
    // text), and the accessible description says what it is doing; none
    // gives the button back its own description.
    void setBusy(const std::optional<QString>& description);
    bool busy() const { return spin_ != nullptr; }

protected:
    VorTheme::ButtonLook look(const VorTheme::ButtonState& state) const override;
    qreal symbolSide(const VorTheme::ButtonLook&) const override { return 16; }
    bool showsSymbol() const override;
    void paintSymbol(QPainter& painter, const QRectF& square, const QColor& color) override;
    // A checked button shows the model's choice; a click only asks for it.
    void nextCheckState() override {}

private:
    VorTheme::FlatButtonStyle style_;
    std::optional<VorTheme::LabelFont> labelFont_;
    QTimer* spin_ = nullptr;  // only while busy
    int spinStep_ = 0;
    QString idleDescription_;
};

// A colour circle of the tool row, ringed while it is the current colour.
class ColorSwatchButton final : public QAbstractButton {
    Q_OBJECT

public:
    ColorSwatchButton(const VorTheme::AdaptiveColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    VorTheme::AdaptiveColor color_;
};

// A line width of the tool row: its number, on an accent capsule while current.
class LineWidthButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit LineWidthButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}
};

// A capsule of one theme colour behind its children, optionally outlined.
class CapsuleBackground final : public QWidget {
    Q_OBJECT

public:
    CapsuleBackground(const VorTheme::AdaptiveColor& fill, std::optional<VorTheme::AdaptiveColor> outline,
                      QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VorTheme::AdaptiveColor fill_;
    std::optional<VorTheme::AdaptiveColor> outline_;
};

// A thin vertical line of the given height between controls.
class BarDivider final : public QWidget {
    Q_OBJECT

public:
    explicit BarDivider(int height, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
