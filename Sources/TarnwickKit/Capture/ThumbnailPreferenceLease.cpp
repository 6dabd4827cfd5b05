/*
 * Turns a preference off for as long as an input descriptor stays open, then puts the earlier
 * value back. run() waits for an exclusive file lock, settles a leftover journal, records the
 * current value, writes false, checks it and calls ready; restore() then undoes the change on both
 * the normal and the failing path. recoverIfOrphaned() goes through the same lock and the same
 * restore() without waiting. The state they share is on disk, not in memory, so both call
 * restore() only while they hold the lock.
 */
#include "Capture/ThumbnailPreferenceLease.h"

#include "Codec/JsonCodec.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"
#include "Platform/PreferenceStore.h"
#include "Platform/PropertyList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QVariant>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace {

// The descriptor of lease.lock; unlocks (when locked) and closes on every
// way out of the scope.
class LockFile {
public:
    // O_CLOEXEC keeps the descriptor out of programs this process starts; an inherited copy would
    // keep the lock held after this process has gone. A failed open leaves a negative descriptor,
    // which isOpen() reports.
    explicit LockFile(const QString& path)
        : descriptor_(::open(PosixFile::encoded(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
    }
    ~LockFile()
    {
        if (descriptor_ < 0) {
            return;
        }
        // Unlocking explicitly frees the lock even if a forked child still shares the open file;
        // close alone would not.
        if (locked_) {
            ::flock(descriptor_, LOCK_UN);
        }
        ::close(descriptor_);
    }
    // A copy would unlock and close the same descriptor a second time.
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }

    // 0 when the lock was obtained, else the errno of the attempt.
    int tryLock()
    {
        // LOCK_NB returns EWOULDBLOCK at once instead of blocking, so run() can watch its input
        // between attempts.
        if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            return 0;
        }
        return errno;
    }

private:
    int descriptor_;
    bool locked_ = false;
};

// A value from a journal of the earlier form, which kept it as a property
// list: data the way the preference store keeps binary values (Base64 text),
// dates as their ISO 8601 text.
QJsonValue preferenceValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    // Lists and maps are converted element by element through this same function, so nesting of
    // any depth keeps its structure.
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList()) {
            array.append(preferenceValue(item));
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            object.insert(it.key(), preferenceValue(it.value()));
        }
        return object;
    }
    default:
        return value.toString();
    }
}

// True only for the JSON boolean false: an absent value, the number 0 and the text "false" do not
// count. run() uses it to confirm its write, restore() to see whether the setting is still the one
// the lease made.
bool isLeaseValue(const std::optional<QJsonValue>& value)
{
    return value && value->isBool() && !value->toBool();
}

}  // namespace

QByteArray ThumbnailPreferenceLease::Journal::encoded() const
{
    QJsonObject object {{QStringLiteral("domain"), domain}};
    // Leaving the key out keeps "had no value" apart from a stored false: {"domain":"d"} makes
    // restore() delete the preference, {"domain":"d","value":false} makes it write false.
    if (previous) {
        object.insert(QStringLiteral("value"), *previous);
    }
    return JsonCodec::serialize(object);
}

ThumbnailPreferenceLease::Journal ThumbnailPreferenceLease::Journal::decode(const QByteArray& bytes)
{
    const QJsonObject object = JsonCodec::decodeObject(JsonCodec::parse(bytes));
    Journal journal {JsonCodec::required(object, QStringLiteral("domain"), JsonCodec::decodeString), std::nullopt};
    // Looked up directly, because JsonCodec::optional would turn a stored null into an absent
    // value.
    if (const auto value = object.constFind(QStringLiteral("value")); value != object.constEnd()) {
        journal.previous = value.value();
        return journal;
    }
    const std::optional<QByteArray> earlier =
        JsonCodec::optional(object, QStringLiteral("previous"), JsonCodec::decodeData);
    // With neither key present the preference had no value before the lease, which is a valid
    // journal.
    if (!earlier) {
        return journal;
    }
    const std::optional<QVariant> parsed = PropertyList::parse(*earlier);
    if (!parsed) {
        // The empty path marks an error about the content; restore() recognises it and fills in
        // the journal's path.
        throw FileError(FileError::Code::fileReadCorruptFile, QString());
    }
    if (parsed->typeId() != QMetaType::QVariantMap || !parsed->toMap().contains(QStringLiteral("value"))) {
        throw failure(VorLocalization::textKey(QStringLiteral("截图设置恢复记录损坏，已保留原记录")));
    }
    journal.previous = preferenceValue(parsed->toMap().value(QStringLiteral("value")));
    return journal;
}

ThumbnailPreferenceLeaseError ThumbnailPreferenceLease::failure(const QString& text)
{
    return ThumbnailPreferenceLeaseError(text);
}

bool ThumbnailPreferenceLease::inputClosed(int input, int milliseconds)
{
    // poll() skips a negative descriptor and would report a time-out forever.
    if (input < 0) {
        return true;
    }
    pollfd entry {input, POLLIN, 0};
    const int result = ::poll(&entry, 1, milliseconds);
    if (result < 0) {
        // An interrupted wait counts as still open; the callers loop and simply wait again.
        if (errno == EINTR) {
            return false;
        }
        throw failure(VorLocalization::textKey(QStringLiteral("无法监测应用退出")));
    }
    if (result == 0) {
        return false;
    }
    // Tested before POLLIN, so a hang-up ends the lease even when unread bytes remain.
    if (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        return true;
    }
    if (entry.revents & POLLIN) {
        char byte = 0;
        // A read of zero bytes is end of file. With three bytes waiting, three calls return false
        // without delay, and only the fourth waits or sees the end.
        return ::read(input, &byte, 1) == 0;
    }
    return false;
}

std::optional<QJsonValue> ThumbnailPreferenceLease::read(const QString& domain)
{
    const PreferenceStore store(domain);
    if (!store.synchronize()) {
        throw failure(VorLocalization::textKey(QStringLiteral("无法读取系统截图设置")));
    }
    std::optional<QJsonValue> value = store.value(key);
    // Null is folded into absent, so a journal made from this result has no "value" and restoring
    // it deletes the key.
    if (value && (value->isNull() || value->isUndefined())) {
        return std::nullopt;
    }
    return value;
}

void ThumbnailPreferenceLease::write(const std::optional<QJsonValue>& value, const QString& domain)
{
    PreferenceStore store(domain);
    const bool written = value ? store.setValue(key, *value) : store.removeValue(key);
    // Both steps must succeed before this returns, because restore() deletes the journal straight
    // afterwards.
    if (!written || !store.synchronize()) {
        throw failure(VorLocalization::textKey(QStringLiteral("无法保存系统截图设置；恢复记录已保留")));
    }
}

void ThumbnailPreferenceLease::restore(const QString& journal, const QString& domain)
{
    // No journal means nothing to undo, so a repeated call does no harm.
    if (!FileIdentity::tryStatus(journal)) {
        return;
    }
    Journal record;
    try {
        record = Journal::decode(PosixFile::read(journal));
    } catch (const FileError& error) {
        if (!error.path().isEmpty()) {
            throw;
        }
        // The value inside the journal could not be read: the journal names the file.
        throw FileError(error.code(), journal);
    }
    // Checked before the preference is read or written, so a journal never changes a domain it was
    // not made for.
    if (record.domain != domain) {
        throw failure(VorLocalization::textKey(QStringLiteral("截图设置恢复记录不匹配，已保留原记录")));
    }
    // Anything but the false the lease set means the user (or the system)
    // changed the setting since; that choice is kept.
    if (isLeaseValue(read(domain))) {
        // With a recorded true and a current false, true is written back; if the current value is
        // already true, nothing is written and only the journal goes.
        write(record.previous, domain);
    }
    // Deleted last: a crash after the write leaves the journal, and the next restore() can finish
    // the job. A file that has already gone counts as deleted.
    if (::unlink(PosixFile::encoded(journal).constData()) != 0 && errno != ENOENT) {
        throw FileError::writing(errno, journal);
    }
}

void ThumbnailPreferenceLease::run(const QString& directory, const QString& domain, int input,
                                   const std::optional<LegacyThumbnailRecovery>& legacyRecovery,
                                   const std::function<void()>& ready)
{
    PosixFile::makeFolders(directory, 0700);
    // Declared before the work below, so its destructor runs after the final restore() and the
    // next holder cannot start in between.
    LockFile lock(directory + QLatin1Char('/') + lockFileName);
    if (!lock.isOpen()) {
        throw failure(VorLocalization::textKey(QStringLiteral("无法创建设置恢复锁")));
    }
    for (;;) {
        const int error = lock.tryLock();
        if (error == 0) {
            break;
        }
        // A held lock and an interrupted attempt both lead to another try; other errors end the
        // call.
        if (error != EWOULDBLOCK && error != EINTR) {
            throw failure(VorLocalization::textKey(QStringLiteral("无法锁定设置恢复记录")));
        }
        // The application that wanted this lease may go away while another holds it.
        if (inputClosed(input, 100)) {
            return;
        }
    }
    // The input may have closed since the last wait. Nothing has been changed yet, so returning
    // needs no restore.
    if (inputClosed(input, 0)) {
        return;
    }

    const QString journal = directory + QLatin1Char('/') + journalFileName;
    // A holder that died left its journal: the user's value goes back first,
    // so the new journal records it rather than the leftover false.
    restore(journal, domain);
    if (legacyRecovery) {
        legacyRecovery->remove(directory);
    }
    // Read only after the leftover journal has been applied, and saved before the write below; a
    // crash between the two then leaves a journal that is still correct.
    const Journal record {domain, read(domain)};
    PosixFile::writeReplacing(journal, record.encoded(), 0600);

    try {
        write(QJsonValue(false), domain);
        // A write that reports success is not taken as proof; ready() runs only once the value
        // reads back as false.
        if (!isLeaseValue(read(domain))) {
            throw failure(VorLocalization::textKey(QStringLiteral("系统没有接受截图缩略图设置")));
        }
        // Inside the try block, so an exception thrown by the callback also restores the setting.
        ready();
        // A close wakes the wait at once; the second is only its upper limit.
        while (!inputClosed(input, 1000)) {
        }
    } catch (...) {
        const std::exception_ptr first = std::current_exception();
        // A failed restore keeps the journal and its error replaces the first.
        restore(journal, domain);
        std::rethrow_exception(first);
    }
    // Outside the try block, so a failure here reaches the caller without a second restore
    // attempt.
    restore(journal, domain);
}

void ThumbnailPreferenceLease::recoverIfOrphaned(const QString& directory, const QString& domain,
                                                 const std::optional<LegacyThumbnailRecovery>& legacyRecovery)
{
    PosixFile::makeFolders(directory, 0700);
    LockFile lock(directory + QLatin1Char('/') + lockFileName);
    if (!lock.isOpen()) {
        throw failure(VorLocalization::textKey(QStringLiteral("无法读取截图设置恢复锁")));
    }
    // A single attempt: unlike in run(), an interrupted one is reported as an error, not repeated.
    const int error = lock.tryLock();
    if (error == EWOULDBLOCK) {
        return;  // a live holder has the lease
    }
    if (error != 0) {
        throw failure(VorLocalization::textKey(QStringLiteral("无法锁定截图设置恢复记录")));
    }
    // The lock is held until this function returns, so a run() starting now waits for the restore
    // to finish.
    restore(directory + QLatin1Char('/') + journalFileName, domain);
    if (legacyRecovery) {
        legacyRecovery->remove(directory);
    }
}
