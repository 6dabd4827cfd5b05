/*
 * Translates the key once for what(), as UTF-8 fixed at construction, and again on each
 * localizedDescription() call.
 */
#include "Capture/ThumbnailPreferenceLeaseError.h"

#include "Localization/VorLocalization.h"

ThumbnailPreferenceLeaseError::ThumbnailPreferenceLeaseError(const QString& key)
    : std::runtime_error(VorLocalization::text(key).toStdString())
    , key_(key)
{
}

QString ThumbnailPreferenceLeaseError::localizedDescription() const
{
    return VorLocalization::text(key_);
}
