#pragma once

#include "NativeMessage.h"
#include "PartialFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

class FrameReader;

// The native-messaging host of one browser connection: receives page captures
// in chunks, checks them, moves finished ones into the data folder's
// `web-incoming`, and trades request, cancel, heartbeat and status files with
// the application and other hosts through `web-bridge`.
class NativeHost {
public:
    // Writes one whole outgoing frame (length prefix and JSON).
    using Output = std::function<void(const QByteArray& frame)>;

    // One open transfer: its partial file, the chunk expected next, the bytes
    // written so far and the size the extension announced.
    struct Transfer {
        QString url;
        std::int64_t next = 0;
        std::int64_t bytes = 0;
        std::int64_t expected = 0;
        bool operator==(const Transfer&) const = default;
    };

    // Limits of what the extension may send.
    static constexpr std::int64_t maxTotalBytes = 160'000'000;
    static constexpr std::int64_t maxPixels = 80'000'000;
    static constexpr std::int64_t maxChunkBytes = 750'000;
    // One connection's open transfers: the extension sends one capture at a
    // time, and each open transfer holds a descriptor and disk space, so a
    // client that opens more gets them refused. Together they may announce
    // no more than one capture of the largest size.
    static constexpr std::size_t maxOpenTransfers = 8;
    static constexpr std::int64_t maxOpenBytes = maxTotalBytes;
    // Status records older than this are removed: no request waits that long.
    static constexpr double statusRecordAge = 3600;

    // Prepares the exchange folders below `root` and removes stale partial
    // files. Throws FileError when a folder cannot be created.
    NativeHost(const QString& root, Output output);
    ~NativeHost();
    NativeHost(const NativeHost&) = delete;
    NativeHost& operator=(const NativeHost&) = delete;

    // TARNWICK_DATA_DIR (made absolute), else the user's data folder.
    static QString defaultRoot();

    // Reads frames until the input ends or a frame is refused, serving each.
    void serve(FrameReader& reader);
    // Handles the payload's message; one that does not decode but names a
    // request it could be about is answered `rejected` with the text of its
    // type's refusal, so the extension learns at once; the rest are skipped.
    void serveFrame(const QByteArray& payload);

    void handle(const NativeMessage& message);
    void send(const QJsonObject& object);
    // A surrogate without its pair in the text is answered and recorded as
    // U+FFFD; a text whose answer would not fit in one frame is cut to fit.
    void fail(const QString& requestID, const QString& message);

    // Writes `web-bridge/status/<requestID>.json`, replacing an older record,
    // except that a failure never replaces the record of a stored capture.
    void status(const QString& requestID, bool ok, const QString& message);

    // Removes the status records (and left-over temporary files) older than
    // statusRecordAge; run when the host starts and now and then by the pump.
    void removeOldStatusRecords(const QDateTime& now);

    // Runs the heartbeat and request/cancel pass once a second on its own
    // thread until the host is destroyed.
    void startRequestPump();
    // Ends the pump after the pass in progress, if any.
    void stopRequestPump();
    // One pass of the pump: heartbeat, request files, cancel files.
    void pumpOnce();

    // Drops open transfers and this host's connection files; run once after serving.
    void cleanup();

    const QString& root() const { return root_; }
    const QString& bridge() const { return bridge_; }
    const QString& incoming() const { return incoming_; }
    const QString& connectionID() const { return connectionID_; }
    std::optional<Transfer> transfer(const QString& requestID) const;

private:
    void refuse(const NativeMessage::Sender& sender);
    void start(const NativeMessage& message);
    void chunk(const NativeMessage& message);
    void end(const NativeMessage& message);
    QSize finish(const QString& requestID, PartialFile& partial, const NativeMessage& message);
    void heartbeat();
    void takeRequests();
    void takeCancels();
    std::optional<QString> readAddressedRequestID(const QString& path) const;

    const QString root_;
    const QString bridge_;
    const QString incoming_;
    const QString connectionID_;
    const Output output_;

    struct OpenTransfer {
        Transfer entry;
        PartialFile file;
    };

    std::mutex lock_;
    mutable std::recursive_mutex stateLock_;
    std::map<QString, OpenTransfer> files_;

    std::thread pump_;
    std::mutex pumpMutex_;
    std::condition_variable pumpWake_;
    bool pumpStopping_ = false;
};
