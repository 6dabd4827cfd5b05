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

namespace {

constexpr auto pumpPeriod = std::chrono::seconds(1);
constexpr double orphanAge = 3600;
constexpr double legacyAge = 86400;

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

std::optional<QJsonObject> readObject(const QString& path) {
    const auto bytes = PosixFile::tryRead(path).first;
    if (!bytes) {
        return std::nullopt;
    }
    try {
        return JsonCodec::decodeObject(JsonCodec::parse(*bytes));
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

// Entries of a folder in listing order, hidden ones included, whose
// extension is exactly "json".
QStringList jsonEntries(const QString& folder) {
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QStringList result;
    for (const QString& name : names) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && QStringView(name).mid(dot + 1) == QLatin1String("json")) {
            result.append(folder + QLatin1Char('/') + name);
        }
    }
    return result;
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
    WebBridgePartialCleaner::clean(root_, QDateTime::currentDateTimeUtc(), orphanAge, legacyAge);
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
        while (!pumpStopping_) {
            guard.unlock();
            pumpOnce();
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
    writeAtomically(bridge_ + QStringLiteral("/status/") + requestID + QStringLiteral(".json"), bytes);
}

void NativeHost::cleanup() {
    std::lock_guard state(stateLock_);
    for (const auto& [requestID, entry] : files_) {
        QFile::remove(entry.url);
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
