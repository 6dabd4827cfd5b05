#pragma once

#include <QString>

#include <stdexcept>

// A failure of the thumbnail lease itself (error domain
// "Tarnwick.ThumbnailPreference", code 1). The key is the simplified-Chinese
// text; the description is its translation in the process language.
class ThumbnailPreferenceLeaseError : public std::runtime_error {
public:
    static constexpr const char* domain = "Tarnwick.ThumbnailPreference";
    static constexpr int code = 1;

    explicit ThumbnailPreferenceLeaseError(const QString& key);

    const QString& key() const { return key_; }
    QString localizedDescription() const;

private:
    QString key_;
};
