#pragma once

#include "Home/PhasedImage.h"
#include "Theme/VorTheme.h"

#include <QImage>
#include <QWidget>

#include <vector>

class QPainter;

// The brand bubble (Resources/Icons/BrandBubble.svg) with its aspect kept,
// centred in its frame, over soft shadows. The widget draws it with the
// theme's bubble shadow and is hidden from accessibility.
class VorBubble final : public QWidget {
    Q_OBJECT

public:
    // The artwork and its shadows in one image, rendered again only when the
    // size, the pixel ratio or the shadows' colours change.
    class Sprite {
    public:
        // `coverEyes` lays the blank bubble softly over the printed eyes, for
        // a view that draws eyes of its own.
        explicit Sprite(bool coverEyes = false) : coverEyes_(coverEyes) {}

        // The bubble drawn into `frame` over each shadow in turn.
        void paint(QPainter& painter, const QRectF& frame, const std::vector<VorTheme::Shadow>& shadows,
                   const QPalette& palette);
        // How often the image was made.
        int renders() const { return renders_; }
        // Room for the shadows around the artwork in the image last made, in pixels.
        qreal margin() const { return margin_; }
        // Where a paint of the image last made may change pixels, from the
        // artwork's top left corner: the shadows fade out well inside their room.
        QRectF reach() const;

    private:
        struct Key {
            int pixels = 0;
            qreal ratio = 0;
            std::vector<QRgb> colours;
            std::vector<qreal> shapes;

            friend bool operator==(const Key&, const Key&) = default;
        };

        bool coverEyes_;
        Key key_;
        PhasedImage image_;
        qreal margin_ = 0;       // room for the shadows around the artwork, in pixels
        int renders_ = 0;
    };

    explicit VorBubble(QWidget* parent = nullptr);

    // The square the artwork takes inside `frame`.
    static QRectF square(const QRectF& frame);
    // The artwork alone at a size in device pixels; the blank variant has no face.
    static QImage artwork(const QSize& pixels, bool blank = false);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Sprite sprite_;
};
