/*
 * Builds image documents and edit states in memory for tests. An asset made here goes into a
 * document that reads its time from the caller's hand-moved clock. The edit helpers start from the
 * asset's or document's own state, change one field and return the result, leaving their argument
 * as it was.
 */
#include "DocumentFixtures.h"

#include <QColor>
#include <QPainter>
#include <QUuid>

#include <algorithm>

namespace DocumentFixtures {

ImageAsset asset(int width, int height, ImageFormat format)
{
    // Keeps each side at 1 or more, since integer division would make an empty image of a side
    // under 4: 256 × 192 gives 64 × 48, 3 × 3 gives 1 × 1.
    QImage preview(std::max(1, width / 4), std::max(1, height / 4), QImage::Format_ARGB32_Premultiplied);
    const int halfWidth = preview.width() / 2;
    const int halfHeight = preview.height() / 2;
    QPainter painter(&preview);
    painter.fillRect(0, 0, halfWidth, halfHeight, Qt::red);
    // The far quadrants take the remainder, so an odd side leaves no uninitialised pixels: 5
    // splits into 2 and 3.
    painter.fillRect(halfWidth, 0, preview.width() - halfWidth, halfHeight, Qt::green);
    painter.fillRect(0, halfHeight, halfWidth, preview.height() - halfHeight, Qt::blue);
    painter.fillRect(halfWidth, halfHeight, preview.width() - halfWidth, preview.height() - halfHeight, Qt::gray);
    painter.end();

    ImageAsset asset;
    asset.width = width;
    asset.height = height;
    asset.format = format;
    asset.hasAlpha = false;
    asset.preview = preview;
    return asset;
}

std::shared_ptr<ImageDocument> document(const HandClock& clock, const ImageAsset& asset, bool requiresInitialSave,
                                        Origin origin)
{
    return std::make_shared<ImageDocument>(QUuid::createUuid(), asset, QStringLiteral("截屏.png"), std::nullopt,
                                           std::nullopt, origin, requiresInitialSave, clock.function());
}

EditState editWithWidth(const ImageAsset& asset, int outputWidth)
{
    EditState state = asset.initialState();
    state.outputWidth = outputWidth;
    return state;
}

EditState withFormat(const ImageDocument& document, ImageFormat format)
{
    EditState state = document.state();
    state.format = format;
    return state;
}

}  // namespace DocumentFixtures
