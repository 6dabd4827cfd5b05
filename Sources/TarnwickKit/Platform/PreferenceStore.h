#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

#include <optional>

// One preference domain (or defaults suite): a JSON object in
// <preferences folder>/<domain>.json. Every read goes to the file, so a value
// another process wrote is seen at once; every write merges one key into the
// file as it is on disk, under a lock, and replaces the file atomically.
// A file that is not a JSON object, or is larger than 1 MiB (no domain comes
// near that), counts as damaged: it reads as empty and is only replaced by a
// write, which first keeps it as <domain>.json.corrupt.
class PreferenceStore {
public:
    // The application's own domain; the helper programs read the language choice from it.
    static constexpr QLatin1String standardSuite { "local.dovrik.tarnwick" };
    // The suite used instead when the data folder is isolated.
    static constexpr QLatin1String isolatedSuite { "local.tarnwick.qa" };

    // The suite the application's settings live in: isolated when AppPaths::isIsolated().
    static QString applicationSuite();
    static PreferenceStore applicationDefaults();
    // The application's own domain, whether or not the run is isolated.
    static PreferenceStore standardDefaults();

    // A domain in AppPaths::preferencesDirectory() as it is now.
    explicit PreferenceStore(const QString& domain);
    PreferenceStore(const QString& domain, const QString& directory);

    QString domain() const { return domain_; }
    QString filePath() const;

    // A name that cannot be a file of its own in the folder ("", ".", "..",
    // or one holding "/") has no storage: it reads as empty and writes fail.
    bool isValid() const;

    // The stored value; absent when the key is missing or the file cannot be read.
    std::optional<QJsonValue> value(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;   // absent unless a string
    std::optional<bool> boolValue(const QString& key) const;        // absent unless a boolean
    std::optional<QByteArray> dataValue(const QString& key) const;  // absent unless valid Base64 text
    QJsonObject values() const;

    // Stores the value at once; null or undefined removes the key. False when
    // nothing was written (the folder or file cannot be written, the disk is
    // full, or an existing file cannot be read, so its other keys would be
    // lost); the file on disk is then the one that was there before.
    bool setValue(const QString& key, const QJsonValue& value);
    bool setData(const QString& key, const QByteArray& data);
    bool removeValue(const QString& key);

    // Writes are already on disk when setValue returns; this tells whether the
    // domain can be read now (a missing file counts as an empty domain).
    bool synchronize() const;

private:
    QString domain_;
    QString directory_;
};
