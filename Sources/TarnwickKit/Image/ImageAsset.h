#pragma once

#include "Image/MemoryGate.h"
#include "Models/EditState.h"
#include "Models/ImageFormat.h"

#include <QImage>
#include <QUrl>

#include <optional>

class QIODevice;
struct DecodedImageAsset;

// One loaded source image: its size with the stored orientation applied, its
// format read from the content (never from the file name) and a small preview.
struct ImageAsset {
    // The engine's limits: larger files are refused before they are decoded.
    static constexpr qint64 maximumFileBytes = 160'000'000;
    static constexpr qint64 maximumPixels = 80'000'000;
    // Longer side of the preview every asset carries.
    static constexpr int previewSide = 1600;
    // A PNG of at most this many pixels is decoded whole and then scaled
    // down; for a larger one that is not decoded whole anyway, the reader
    // scales while it decodes, which never holds the whole image.
    static constexpr qint64 wholeDecodePixels = 24'000'000;

    QUrl url;
    int width = 0;
    int height = 0;
    ImageFormat format = ImageFormat::png;
    bool hasAlpha = false;
    QImage preview;
    // What a full decode of the stored image takes, by the pixel format its
    // decoder gives (decodeBytes); 0 where no header was read.
    qint64 fullDecodeBytes = 0;

    // Checks the file against the limits and reads it; throws ImageFailure
    // (tooLarge, invalid, unsupported), or FileError when the file's
    // attributes cannot be read. A file cut short is invalid, so a successful
    // load also says the file is completely written.
    static ImageAsset load(const QUrl& url);
    // The same load with a preview whose longer side is at most `previewLimit`.
    static ImageAsset load(const QUrl& url, int previewLimit);
    // The same load, also keeping the full decode, for a caller about to
    // draw the image at its own size; the asset is the one load gives.
    static DecodedImageAsset loadDecoded(const QUrl& url);
    // The same with the preview's longer side at most `previewLimit`.
    static DecodedImageAsset loadDecoded(const QUrl& url, int previewLimit);
    // The checks and the header of a load, without decoding anything: no
    // preview, and nothing said about the file being complete. For a file
    // whose pixels were already decoded once, where a copy of it stands in.
    static ImageAsset loadHeader(const QUrl& url);
    // How many decodes this process has started; tests hold work that
    // should decode once to it.
    static quint64 decodesStarted();
    // The load of a file whose whole contents were already read: `bytes`
    // are taken for the contents of the file at `url`, which the asset names;
    // its preview's longer side is at most `previewLimit`. `cancelled` is
    // asked as the decoder reads; once it says so, the load throws
    // CancellationError.
    static DecodedImageAsset loadDecoded(const QByteArray& bytes, const QUrl& url, int previewLimit = previewSide,
                                         const CancellationQuery& cancelled = {});
    // The same load without the full decode, for a caller that shows the
    // preview only (a PNG that is its own output is copied, never drawn).
    static ImageAsset load(const QByteArray& bytes, const QUrl& url, int previewLimit = previewSide,
                           const CancellationQuery& cancelled = {});

    // What a decode of a stored image of `stored` pixels, as the reader
    // makes it in `readerFormat`, holds at once: its pixels and, unless they
    // have 32 bits, their conversion to premultiplied ARGB.
    static qint64 decodeBytes(QSize stored, QImage::Format readerFormat);
    // The same for the image in the file, read from its header alone; 0 for
    // a file without a header within the limits.
    static qint64 decodeBytes(const QUrl& url);

    // The edit of a newly opened image.
    EditState initialState() const;

    // Decodes the first image of an opened PNG or JPEG file or buffer, stored
    // orientation applied, longer side at most maxSize (never enlarged), as
    // premultiplied ARGB in sRGB. Nothing for any other content, for data
    // that is damaged or ends early, and for more pixels than the limit.
    static std::optional<QImage> normalizedImage(QIODevice& source, int maxSize);
    // The same decode of encoded bytes, and of a file (nothing when it cannot be opened).
    static std::optional<QImage> normalizedImage(const QByteArray& data, int maxSize);
    static std::optional<QImage> normalizedImage(const QUrl& url, int maxSize);
    // What normalizedImage gives for a PNG of exactly these pixels, made
    // without encoding them: PNG keeps every pixel, and its decode is scaled
    // the same way. Only for opaque RGB or premultiplied ARGB in sRGB (or
    // without a colour space) of at most wholeDecodePixels; nothing otherwise.
    static std::optional<QImage> normalizedPNGImage(const QImage& pixels, int maxSize);
};

// An asset with its full decode: normalizedImage at the asset's own size.
struct DecodedImageAsset {
    ImageAsset asset;
    QImage pixels;
    // What the pixels count in the decode work bound while they are kept
    // for the render that draws them; none when nobody charged them.
    MemoryCharge charge = {};
};
