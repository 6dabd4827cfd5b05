#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>

// The one error of image work (loading, rendering, encoding, guarded writes).
// Each kind carries its own user message, so any layer can show a failure
// without knowing where it came from.
class ImageFailure : public std::exception {
public:
    enum class Kind {
        unsupported,   // neither PNG nor JPEG
        invalid,       // cannot be opened or decoded
        tooLarge,      // over 160,000,000 bytes or 80,000,000 pixels
        invalidWidth,  // output width outside 1 to the oriented width
        invalidLimit,  // byte limit outside 1 to 100,000,000
        encode,        // encoding, a bitmap step or a guarded write failed
        changed,       // the user's file changed since it was read
        missing,       // the user's file is gone
        limit,         // the byte limit cannot be met
        recovery,      // the recovery list cannot be written
    };

    static ImageFailure unsupported() { return ImageFailure(Kind::unsupported); }
    static ImageFailure invalid() { return ImageFailure(Kind::invalid); }
    static ImageFailure tooLarge() { return ImageFailure(Kind::tooLarge); }
    static ImageFailure invalidWidth() { return ImageFailure(Kind::invalidWidth); }
    static ImageFailure invalidLimit() { return ImageFailure(Kind::invalidLimit); }
    static ImageFailure encode() { return ImageFailure(Kind::encode); }
    static ImageFailure changed() { return ImageFailure(Kind::changed); }
    static ImageFailure missing() { return ImageFailure(Kind::missing); }
    // The smallest size reached and the requested limit, both in bytes; with
    // JPEG already chosen the message does not advise choosing it.
    static ImageFailure limit(std::int64_t smallestBytes, std::int64_t limitBytes, bool jpegChosen = false);
    // The reason is the underlying error's own description.
    static ImageFailure recovery(const QString& reason);

    explicit ImageFailure(Kind kind);

    Kind kind() const { return kind_; }
    std::int64_t smallestBytes() const { return smallestBytes_; }
    std::int64_t limitBytes() const { return limitBytes_; }
    const QString& reason() const { return reason_; }
    bool jpegChosen() const { return jpegChosen_; }

    // The user message in the process language.
    QString errorDescription() const;

    // The same message, UTF-8.
    const char* what() const noexcept override { return what_.constData(); }

    // A byte count for people, in decimal units: "%.1f KB" below 1,000,000
    // bytes, else "%.2f MB"; always a full stop, never translated.
    static QString bytes(std::int64_t count);

    bool operator==(const ImageFailure& other) const {
        return kind_ == other.kind_ && smallestBytes_ == other.smallestBytes_ && limitBytes_ == other.limitBytes_ &&
               reason_ == other.reason_ && jpegChosen_ == other.jpegChosen_;
    }

private:
    ImageFailure(Kind kind, std::int64_t smallestBytes, std::int64_t limitBytes, QString reason);

    Kind kind_;
    std::int64_t smallestBytes_ = 0;
    std::int64_t limitBytes_ = 0;
    QString reason_;
    bool jpegChosen_ = false;
    QByteArray what_;
};
