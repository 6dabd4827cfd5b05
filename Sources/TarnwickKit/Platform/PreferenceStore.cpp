#include "Platform/PreferenceStore.h"

#include "Platform/AppPaths.h"
#include "Platform/FileError.h"
#include "Platform/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

enum class FileState { absent, object, corrupt, oversized, unreadable };

// A domain holds a few settings and bookmarks, a few kilobytes at most. Far
// beyond that the file is not one this program wrote, and reading and
// rewriting it on every change would cost hundreds of megabytes and seconds
// of work; 1 MiB parses in milliseconds.
constexpr qsizetype largestFile = 1024 * 1024;

struct Contents {
    FileState state = FileState::absent;
    QJsonObject object;
    QByteArray bytes;
};

Contents readContents(const QString& path) {
    // Another program can put anything at this path; a FIFO must not block the reader.
    const auto [read, failure] = PosixFile::tryRead(path, largestFile);
    if (!read) {
        if (failure == EFBIG) {
            return { FileState::oversized, {}, {} };
        }
        return { failure == ENOENT ? FileState::absent : FileState::unreadable, {}, {} };
    }
    const QByteArray& bytes = *read;
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return { FileState::corrupt, {}, bytes };
    }
    return { FileState::object, document.object(), bytes };
}

// Serialises writers of one domain across threads and processes; the lock is
// dropped with the descriptor, so a crashed writer never leaves it held.
class DomainLock {
public:
    explicit DomainLock(const QString& path) {
        descriptor_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (descriptor_ < 0) {
            return;
        }
        int result;
        do {
            result = ::flock(descriptor_, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }
    ~DomainLock() {
        if (descriptor_ >= 0) {
            ::flock(descriptor_, LOCK_UN);
            ::close(descriptor_);
        }
    }
    DomainLock(const DomainLock&) = delete;
    DomainLock& operator=(const DomainLock&) = delete;

    bool held() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

// Keeps a file too large to read as <path>.corrupt, as a damaged one is kept,
// without copying it: renamed, which every file system can do (FAT and exFAT
// have no hard links), replacing an older one kept there. Throws FileError.
void keepAsideUnread(const QString& path) {
    if (::rename(PosixFile::encoded(path).constData(), PosixFile::encoded(path + QStringLiteral(".corrupt")).constData())
        != 0) {
        throw FileError::writing(errno, path);
    }
}

}  // namespace

QString PreferenceStore::applicationSuite() {
    return AppPaths::isIsolated() ? QString(isolatedSuite) : QString(standardSuite);
}

PreferenceStore PreferenceStore::applicationDefaults() {
    return PreferenceStore(applicationSuite());
}

PreferenceStore PreferenceStore::standardDefaults() {
    return PreferenceStore(standardSuite);
}

PreferenceStore::PreferenceStore(const QString& domain)
    : PreferenceStore(domain, AppPaths::preferencesDirectory()) {}

PreferenceStore::PreferenceStore(const QString& domain, const QString& directory)
    : domain_(domain), directory_(directory) {}

QString PreferenceStore::filePath() const {
    return directory_ + QLatin1Char('/') + domain_ + QStringLiteral(".json");
}

bool PreferenceStore::isValid() const {
    // The domain can come from a helper's command line; it must never name a path elsewhere.
    return !domain_.isEmpty() && domain_ != QLatin1String(".") && domain_ != QLatin1String("..")
        && !domain_.contains(QLatin1Char('/')) && !domain_.contains(QChar(u'\0'));
}

std::optional<QJsonValue> PreferenceStore::value(const QString& key) const {
    const QJsonObject object = values();
    const auto found = object.constFind(key);
    if (found == object.constEnd() || found.value().isNull()) {
        return std::nullopt;
    }
    return found.value();
}

std::optional<QString> PreferenceStore::stringValue(const QString& key) const {
    const auto stored = value(key);
    return stored && stored->isString() ? std::optional(stored->toString()) : std::nullopt;
}

std::optional<bool> PreferenceStore::boolValue(const QString& key) const {
    const auto stored = value(key);
    return stored && stored->isBool() ? std::optional(stored->toBool()) : std::nullopt;
}

std::optional<QByteArray> PreferenceStore::dataValue(const QString& key) const {
    const auto text = stringValue(key);
    if (!text) {
        return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional(decoded.decoded) : std::nullopt;
}

QJsonObject PreferenceStore::values() const {
    if (!isValid()) {
        return {};
    }
    return readContents(filePath()).object;
}

bool PreferenceStore::setValue(const QString& key, const QJsonValue& value) {
    if (!isValid() || !QDir().mkpath(directory_)) {
        return false;
    }
    const DomainLock lock(directory_ + QStringLiteral("/.") + domain_ + QStringLiteral(".lock"));
    if (!lock.held()) {
        return false;
    }
    const QString path = filePath();
    Contents contents = readContents(path);
    if (contents.state == FileState::unreadable) {
        return false;
    }
    const bool removing = value.isNull() || value.isUndefined();
    if (removing && !contents.object.contains(key)) {
        return true;
    }
    if (removing) {
        contents.object.remove(key);
    } else {
        contents.object.insert(key, value);
    }
    // Each step is checked and the file is replaced only once the new one is
    // whole on disk: a full disk leaves the old file as it was, never empty.
    try {
        // Whatever the user had there stays recoverable by hand.
        if (contents.state == FileState::corrupt) {
            PosixFile::writeReplacing(path + QStringLiteral(".corrupt"), contents.bytes, 0600);
        } else if (contents.state == FileState::oversized) {
            keepAsideUnread(path);
        }
        PosixFile::writeReplacing(path, QJsonDocument(contents.object).toJson(QJsonDocument::Indented), 0600);
    } catch (const FileError&) {
        return false;
    }
    return true;
}

bool PreferenceStore::setData(const QString& key, const QByteArray& data) {
    return setValue(key, QString::fromLatin1(data.toBase64()));
}

bool PreferenceStore::removeValue(const QString& key) {
    return setValue(key, QJsonValue::Null);
}

bool PreferenceStore::synchronize() const {
    return isValid() && readContents(filePath()).state != FileState::unreadable;
}
