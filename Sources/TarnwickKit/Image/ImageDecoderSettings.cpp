#include "Image/ImageDecoderSettings.h"

#include <QImageReader>

#include <mutex>

namespace ImageDecoderSettings {

void apply() {
    static std::once_flag once;
    // Megabytes; the pixel count itself is checked against the header first.
    std::call_once(once, [] { QImageReader::setAllocationLimit(1024); });
}

}  // namespace ImageDecoderSettings
