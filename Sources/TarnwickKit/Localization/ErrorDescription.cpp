/*
 * Turns an exception into text for the user by trying the kit's error types in turn and falling
 * back to what(), read as UTF-8.
 */
#include "Localization/ErrorDescription.h"

#include "Capture/ThumbnailPreferenceLeaseError.h"
#include "Codec/JsonDecodingError.h"
#include "Image/ImageFailure.h"
#include "Platform/FileError.h"
#include "Video/VideoFailure.h"

QString describeError(const std::exception& failure) {
    if (const auto* image = dynamic_cast<const ImageFailure*>(&failure)) {
        return image->errorDescription();
    }
    if (const auto* file = dynamic_cast<const FileError*>(&failure)) {
        return file->localizedDescription();
    }
    if (const auto* video = dynamic_cast<const VideoFailure*>(&failure)) {
        return video->errorDescription();
    }
    if (const auto* lease = dynamic_cast<const ThumbnailPreferenceLeaseError*>(&failure)) {
        return lease->localizedDescription();
    }
    if (const auto* json = dynamic_cast<const JsonDecodingError*>(&failure)) {
        return json->message();
    }
    return QString::fromUtf8(failure.what());
}

// Rethrows to get at the object inside the pointer, which therefore must not be null, and passes
// it to the overload above. A thrown value not derived from std::exception has no message to read
// and gives an empty text.
QString describeError(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        return describeError(caught);
    } catch (...) {
        return QString();
    }
}
