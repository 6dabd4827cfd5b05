#pragma once

#include "Capture/LegacyThumbnailRecovery.h"
#include "Capture/ThumbnailPreferenceLeaseError.h"

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <functional>
#include <optional>

// Keeps the screenshot tool's own floating thumbnail switched off while a
// lease is held, and gives the user's value back afterwards, also after the
// holder crashed. The lease folder holds lease.lock (an flock that dies with
// its holder) and restore.json, the journal of the value before the lease,
// written before the key is touched. Whoever takes the lock next restores
// from a journal left behind before doing anything else.
//
// All operations block the calling thread. Besides the errors of the lease
// (ThumbnailPreferenceLeaseError), file failures throw FileError and a journal
// that is not what was written throws JsonDecodingError.
class ThumbnailPreferenceLease {
public:
    ThumbnailPreferenceLease() = delete;

    // The screenshot tool's preference domain; callers that must not touch the
    // real setting pass a domain of their own.
    static constexpr QLatin1String systemDomain {"com.apple.screencapture"};
    static constexpr QLatin1String key {"show-thumbnail"};
    static constexpr QLatin1String lockFileName {"lease.lock"};
    static constexpr QLatin1String journalFileName {"restore.json"};

    // restore.json: {"domain": the domain whose key was changed, "value": the
    // key's value before the lease}, without "value" when the key had none.
    // The value is kept as JSON, exactly as the preference held it (texts with
    // NULs, nulls inside arrays and objects, large whole numbers).
    struct Journal {
        QString domain;
        std::optional<QJsonValue> previous;

        QByteArray encoded() const;
        // Throws JsonDecodingError. A journal of the earlier form, whose value
        // is a binary property list {"value": …} in Base64 under "previous", is
        // still read; when that value cannot be read it throws FileError
        // fileReadCorruptFile (no property list) or ThumbnailPreferenceLeaseError.
        static Journal decode(const QByteArray& bytes);

        bool operator==(const Journal&) const = default;
    };

    // Takes the lease in `directory` for `domain`, calls `ready` once the key
    // reads back as false and the journal is on disk, holds the lease until
    // `input` reaches end of file, hangs up or is invalid, then gives the old
    // value back and returns. Returns without changing anything when `input`
    // closes before the lock is obtained or right after. Any failure after the
    // journal was written restores first; a failed restore keeps the journal
    // and its error is thrown instead.
    static void run(const QString& directory, const QString& domain, int input,
                    const std::optional<LegacyThumbnailRecovery>& legacyRecovery,
                    const std::function<void()>& ready);

    // When no live holder has the lock: restores from a journal left behind and
    // removes the legacy leftovers. With a live holder: does nothing. Never waits.
    static void recoverIfOrphaned(const QString& directory, const QString& domain,
                                  const std::optional<LegacyThumbnailRecovery>& legacyRecovery);

    // Applies the journal at `journal`, if there is one: puts the old value
    // back only while the key still holds the false the lease set (a value the
    // user chose since is kept), then deletes the journal. A journal of
    // another domain is neither applied nor deleted.
    static void restore(const QString& journal, const QString& domain);

    // The key's value in `domain`; absent when it has none.
    static std::optional<QJsonValue> read(const QString& domain);
    // Sets the key in `domain`; an absent value deletes it.
    static void write(const std::optional<QJsonValue>& value, const QString& domain);

    // One wait of up to `milliseconds` on `input`: true on end of file,
    // hang-up, error or an invalid descriptor. Readable data is consumed one
    // byte per wait and leaves the input open.
    static bool inputClosed(int input, int milliseconds);

    static ThumbnailPreferenceLeaseError failure(const QString& text);
};
