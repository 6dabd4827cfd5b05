// Arbitrary bytes through the completeness checks and the decode primitive
// every image passes: no crash, no allocation of a size the header merely
// claims, and nothing decoded beyond the engine's pixel limit.

#include "Image/EncodedImageCheck.h"
#include "Image/ImageAsset.h"

#include <QBuffer>
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* application = new QGuiApplication(*argc, *argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    EncodedImageCheck::isCompletePNG(buffer);
    EncodedImageCheck::isCompleteJPEG(buffer);
    if (auto image = ImageAsset::normalizedImage(buffer, 256)) {
        if (std::max(image->width(), image->height()) > 256) {
            std::abort();
        }
    }
    return 0;
}
