// The folder side of the host: where the exchange lives, the once-a-second
// pump, status records and the clean-up at exit.
#include "NativeHost.h"

#include "Capture/WebBridgePartialCleaner.h"
#include "Codec/JsonCodec.h"
#include "Localization/VorLocalization.h"
#include "Platform/AppPaths.h"
#include "Platform/FileError.h"
#include "Platform/PosixFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <chrono>
#include <thread>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr auto pumpPeriod = std::chrono::seconds(1);
constexpr double orphanAge = 3600;
constexpr double legacyAge = 86400;
// Old status records go about once a minute while the pump runs.
constexpr int statusSweepPasses = 60;
// Request, cancel, heartbeat and status files hold a few hundred bytes.
constexpr qsizetype exchangeFileLimit = 64 * 1024;

double secondsSince1970(const QDateTime& time) {
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
}

// Write-then-rename, so a reader sees the old file or the new one, never half
// of one. A failed write is ignored and leaves the old file as it was.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    try {
        PosixFile::writeReplacing(path, bytes, 0666);
    } catch (const FileError&) {
    }
}

// Other programs can put anything at these names: a FIFO, a link to a
// device, a huge file. Only a small regular file is read.
std::optional<QJsonObject> readObject(const QString& path) {
    const auto bytes = PosixFile::tryReadSmallRegularFile(path, exchangeFileLimit).first;
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return JsonCodec::decodeObject(JsonCodec::parse(*bytes));
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

// Visits the names in a folder in listing order, hidden ones included, with
// the open folder's descriptor. Read one at a time: other programs can fill
// these folders, and a listing that first gathers every entry grows with them.
template <typename Visit>
void forEachName(const QString& folder, Visit visit) {
    DIR* directory = ::opendir(PosixFile::encoded(folder).constData());
    if (!directory) {
        return;
    }
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            visit(::dirfd(directory), entry->d_name);
        }
    }
    ::closedir(directory);
}

// Entries of a folder in listing order, hidden ones included, whose
// extension is exactly "json".
QStringList jsonEntries(const QString& folder) {
    QStringList result;
    forEachName(folder, [&](int, const char* native) {
        const QString name = QFile::decodeName(native);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && QStringView(name).mid(dot + 1) == QLatin1String("json")) {
            result.append(folder + QLatin1Char('/') + name);
        }
    });
    return result;
}

// Serialises the status writes of all hosts, so that looking at a record and
// replacing it is one step for every other host. A lock some other program
// keeps is given up on after a while: an answer must never wait on it.
class StatusFolderLock {
public:
    explicit StatusFolderLock(const QString& folder) {
        descriptor_ = ::open(PosixFile::encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        for (int attempt = 0; descriptor_ >= 0 && attempt < 200; ++attempt) {
            if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR)) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~StatusFolderLock() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    StatusFolderLock(const StatusFolderLock&) = delete;
    StatusFolderLock& operator=(const StatusFolderLock&) = delete;

private:
    int descriptor_ = -1;
};

bool recordsStoredCapture(const QString& path) {
    const auto record = readObject(path);
    return record && record->value(QStringLiteral("ok")) == QJsonValue(true);
}

}  // namespace

NativeHost::NativeHost(const QString& root, Output output)
    : root_(QDir::cleanPath(QFileInfo(root).absoluteFilePath())),
      bridge_(root_ + QStringLiteral("/web-bridge")),
      incoming_(root_ + QStringLiteral("/web-incoming")),
      connectionID_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      output_(std::move(output)) {
    const QStringList folders{bridge_,
                              bridge_ + QStringLiteral("/connections"),
                              bridge_ + QStringLiteral("/requests"),
                              bridge_ + QStringLiteral("/cancel"),
                              bridge_ + QStringLiteral("/partial"),
                              bridge_ + QStringLiteral("/status"),
                              incoming_};
    for (const QString& folder : folders) {
        PosixFile::makeFolders(folder, 0777);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    WebBridgePartialCleaner::clean(root_, now, orphanAge, legacyAge);
    removeOldStatusRecords(now);
}

NativeHost::~NativeHost() {
    stopRequestPump();
}

void NativeHost::stopRequestPump() {
    {
        std::lock_guard guard(pumpMutex_);
        pumpStopping_ = true;
    }
    pumpWake_.notify_all();
    if (pump_.joinable()) {
        pump_.join();
    }
}

QString NativeHost::defaultRoot() {
    return AppPaths::dataDirectory();
}

void NativeHost::startRequestPump() {
    if (pump_.joinable()) {
        return;
    }
    pump_ = std::thread([this] {
        std::unique_lock guard(pumpMutex_);
        for (int pass = 1; !pumpStopping_; ++pass) {
            guard.unlock();
            pumpOnce();
            if (pass % statusSweepPasses == 0) {
                removeOldStatusRecords(QDateTime::currentDateTimeUtc());
            }
            guard.lock();
            pumpWake_.wait_for(guard, pumpPeriod, [this] { return pumpStopping_; });
        }
    });
}

void NativeHost::pumpOnce() {
    heartbeat();
    takeRequests();
    takeCancels();
}

void NativeHost::heartbeat() {
    const QByteArray bytes = JsonCodec::serialize(QJsonObject{
        {QStringLiteral("connectedAt"), secondsSince1970(QDateTime::currentDateTimeUtc())},
        {QStringLiteral("connectionID"), connectionID_}});
    writeAtomically(bridge_ + QStringLiteral("/connected.json"), bytes);
    writeAtomically(bridge_ + QStringLiteral("/connections/") + connectionID_ + QStringLiteral(".json"), bytes);
}

// The requestID of a request or cancel file addressed to this host. Other
// processes write these files, so an ID that is not UUID text is refused
// before it can name a file outside the exchange folder.
std::optional<QString> NativeHost::readAddressedRequestID(const QString& path) const {
    const auto object = readObject(path);
    if (!object) {
        return std::nullopt;
    }
    const QJsonValue requestID = object->value(QStringLiteral("requestID"));
    const QJsonValue connectionID = object->value(QStringLiteral("connectionID"));
    if (!requestID.isString() || !connectionID.isString() || connectionID.toString() != connectionID_ ||
        !JsonCodec::isUuidText(requestID.toString())) {
        return std::nullopt;
    }
    return requestID.toString();
}

void NativeHost::takeRequests() {
    const QString folder = bridge_ + QStringLiteral("/requests");
    for (const QString& path : jsonEntries(folder)) {
        const auto requestID = readAddressedRequestID(path);
        if (!requestID) {
            continue;
        }
        // The rename is the claim: of several hosts, only one can win it.
        const QString claimed = folder + QStringLiteral("/.") + *requestID + QLatin1Char('.') + connectionID_ +
                                QStringLiteral(".claimed");
        if (!QFile::rename(path, claimed)) {
            continue;
        }
        send(QJsonObject{{QStringLiteral("type"), QStringLiteral("captureRequest")},
                         {QStringLiteral("requestID"), *requestID}});
        QFile::remove(claimed);
    }
}

void NativeHost::takeCancels() {
    for (const QString& path : jsonEntries(bridge_ + QStringLiteral("/cancel"))) {
        const auto requestID = readAddressedRequestID(path);
        if (!requestID) {
            continue;
        }
        fail(*requestID, VorLocalization::text(QStringLiteral("网页截图已取消")));
        send(QJsonObject{{QStringLiteral("type"), QStringLiteral("cancelRequest")},
                         {QStringLiteral("requestID"), *requestID}});
        QFile::remove(path);
    }
}

void NativeHost::status(const QString& requestID, bool ok, const QString& message) {
    const QByteArray bytes = JsonCodec::serialize(QJsonObject{
        {QStringLiteral("requestID"), requestID},
        {QStringLiteral("ok"), ok},
        {QStringLiteral("message"), message},
        {QStringLiteral("updatedAt"), secondsSince1970(QDateTime::currentDateTimeUtc())}});
    const QString folder = bridge_ + QStringLiteral("/status");
    const QString path = folder + QLatin1Char('/') + requestID + QStringLiteral(".json");
    StatusFolderLock lock(folder);
    // The record describes the capture that was stored: another host that
    // lost the race for the same request, or a later message about it, must
    // not turn it into a failure.
    if (!ok && recordsStoredCapture(path)) {
        return;
    }
    writeAtomically(path, bytes);
}

void NativeHost::removeOldStatusRecords(const QDateTime& now) {
    const double nowSeconds = secondsSince1970(now);
    forEachName(bridge_ + QStringLiteral("/status"), [&](int folder, const char* name) {
        // Judged by the entry itself, never through a link.
        struct stat entry {};
        if (::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(entry.st_mode)) {
            return;
        }
        const double modified = double(entry.st_mtim.tv_sec) + double(entry.st_mtim.tv_nsec) / 1e9;
        if (nowSeconds - modified >= statusRecordAge) {
            ::unlinkat(folder, name, 0);
        }
    });
}

void NativeHost::cleanup() {
    std::lock_guard state(stateLock_);
    for (const auto& [requestID, open] : files_) {
        open.file.removeName();
    }
    files_.clear();
    const QString connected = bridge_ + QStringLiteral("/connected.json");
    if (const auto object = readObject(connected)) {
        const QJsonValue owner = object->value(QStringLiteral("connectionID"));
        if (owner.isString() && owner.toString() == connectionID_) {
            QFile::remove(connected);
        }
    }
    QFile::remove(bridge_ + QStringLiteral("/connections/") + connectionID_ + QStringLiteral(".json"));
}
