/*
 * Turns a named SVG file into a tinted pixmap through two caches: a parsed renderer per symbol,
 * held in a static table, and the finished pixmap in Qt's shared QPixmapCache. The pixmap cache
 * may drop entries when it is full; the look is then drawn again from the kept renderer.
 */
#include "Widgets/SymbolIcon.h"

#include "Platform/AppPaths.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace SymbolIcon {

namespace {

// Renderers are made once per symbol; a missing drawing is remembered too.
QSvgRenderer* renderer(const QString& symbol) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    const auto found = renderers.constFind(symbol);
    if (found != renderers.constEnd()) {
        return found->get();
    }
    const QString path = AppPaths::resourcesDirectory() + QStringLiteral("/Icons/") + symbol + QStringLiteral(".svg");
    std::shared_ptr<QSvgRenderer> made;
    if (QFile::exists(path)) {
        made = std::make_shared<QSvgRenderer>(path);
        if (!made->isValid()) {
            made.reset();
        }
    }
    // A null entry is stored as well, so a drawing that was missing or invalid at the first
    // request is not looked for again.
    renderers.insert(symbol, made);
    return made.get();
}

}  // namespace

QPixmap pixmap(const QString& symbol, int side, const QColor& color, qreal devicePixelRatio) {
    QSvgRenderer* drawing = renderer(symbol);
    if (!drawing || side <= 0) {
        return {};
    }
    // Rounded up so a fractional ratio loses no edge: side 12 at 1.3 is 15.6, drawn as 16 pixels.
    const int pixels = int(std::ceil(side * devicePixelRatio));
    // Every card repaints the same few buttons: each look is drawn once.
    const QString key = QStringLiteral("symbol:%1:%2:%3:%4")
                            .arg(symbol)
                            .arg(pixels)
                            .arg(quint64(color.rgba64()), 16, 16)
                            .arg(devicePixelRatio);
    QPixmap result;
    if (QPixmapCache::find(key, &result)) {
        return result;
    }
    result = QPixmap(pixels, pixels);
    // A new pixmap has undefined content, and SourceIn below relies on alpha being zero outside
    // the shape.
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        drawing->render(&painter, QRectF(0, 0, pixels, pixels));
        // The drawings are black shapes: keep their coverage, take the colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(result.rect(), color);
    }
    // Set only after painting, which counts in raw pixels: 24 pixels at ratio 2 then show as 12
    // logical ones.
    result.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, result);
    return result;
}

}  // namespace SymbolIcon
