#pragma once

#include "App/EarlierCopy.h"
#include "Files/RecoveryRecord.h"
#include "Housekeeping/DataFolderHousekeeping.h"
#include "Image/ExportResult.h"
#include "Image/ImageAsset.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

class QObject;

// The records of the last run's recovery.json, from the moment start-up
// begins to read them until each one is back as an image or kept for the
// next run. While the file is being read nothing may write it: a write then
// would hold this run's images alone and lose the last run's. Writes asked
// for meanwhile are made once the list is in, with every record in its place.
class LastRunRecords {
public:
    // What a record's image comes back with, decoded off the main thread: the
    // asset with a card's preview, and the earlier transfer copy taken over,
    // or else the full decode its first render draws.
    struct RestoredImage {
        ImageAsset asset;
        std::optional<ExportResult> transfer;
        QImage pixels;
    };
    // What the decode of a record found: the image, or why there is none
    // (the private copy is gone for good, or cannot be read now).
    struct Outcome {
        std::optional<RestoredImage> image;
        std::exception_ptr failure;
        QString reason;  // said in place of the failure's own description
        bool gone = false;
    };
    // A record read at launch whose image is not listed yet.
    struct Pending {
        RecoveryRecord record;
        std::optional<EarlierCopy> transfer;
        bool started = false;
        // Known before any decode: the record cannot be restored.
        std::optional<Outcome> outcome;
        std::shared_ptr<void> decodeHold;
    };
    using List = std::variant<std::monostate, std::vector<Pending>, QString>;
    // Everything about the list that needs no main thread, done where the
    // file is read: thousands of records, a folder each.
    struct Read {
        // The records; nothing when there is no file; the reason it cannot be used.
        List list;
        QList<DataFolderHousekeeping::EarlierTransfer> listed;
        EarlierCopies copies;
        // What housekeeping must spare for the records.
        DataFolderHousekeeping::Spares spares;
        bool listedTwice = false;
        // Page captures left in the exchange folder that a record names and
        // whose very bytes its private copy holds: that record already brings them back.
        QStringList heldLeftovers;
    };

    LastRunRecords();
    ~LastRunRecords();
    LastRunRecords(const LastRunRecords&) = delete;
    LastRunRecords& operator=(const LastRunRecords&) = delete;

    // --- Reading ---
    // The records of recovery.json: nothing when there is no file, or the
    // reason it cannot be used. Any thread.
    static std::variant<std::monostate, std::vector<RecoveryRecord>, QString> readList(const QString& path);
    // Of the files, those a record names whose private copy (in `originals`)
    // holds their bytes. Any thread.
    static QStringList heldBy(const QStringList& files, const std::vector<Pending>& records, const QString& originals);
    // Runs `job` on a pool thread and hands its result to `deliver` on the
    // main thread, through `context`. `before` runs first on that thread.
    void startReading(QObject* context, std::function<Read()> job, std::function<void(Read)> deliver,
                      std::function<void()> before = {});
    bool reading() const;
    // The run ends: the read is made here when it has not begun, else awaited
    // for at most `limit`. The result is not handed to `deliver` any more;
    // nothing when the read did not end in time (nothing may write then).
    std::optional<Read> finishReading(std::chrono::milliseconds limit);
    // The list is in (or there was none): writes are free from now on.
    void readingEnded();

    // --- Writing ---
    // While the list is read, notes that a write is owed and says to hold it.
    bool holdWrite();
    // The write owed since the read began, once.
    bool takeHeldWrite() { return std::exchange(writeHeld_, false); }
    // The whole list: the open images' records (with their arrival numbers,
    // when they have one) and the records still coming back, each in its
    // place by arrival, then the records kept from the last run.
    std::vector<RecoveryRecord> merged(
        const std::vector<std::pair<std::optional<quint64>, RecoveryRecord>>& open) const;

    // --- Handing records back ---
    // Takes the records in the order of the file, each under the next arrival
    // number; a record of an image already open is dropped. False when one was.
    bool take(std::vector<Pending> records, const QSet<QUuid>& open, quint64& nextArrival,
              const std::function<std::optional<EarlierCopy>(const RecoveryRecord&)>& copyOf);
    // By arrival number, which is the order of the file; recovery.json keeps
    // them meanwhile and housekeeping spares their files.
    std::map<quint64, Pending> pending;
    // The highest arrival number whose decode has not started.
    quint64 nextDecode = 0;
    int decodes = 0;
    // Set when the run ends: decodes not yet begun are skipped.
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    bool restoring() const { return reading() || !pending.empty(); }

    // Records whose images could not come back, kept in the order of the
    // file whatever order the decodes end in; written back by every write.
    std::vector<RecoveryRecord> unrestoredRecords;
    void keepUnrestored(const RecoveryRecord& record, quint64 arrival);
    // Of the records that could not come back, the last in the file has its
    // say: true when the one at `arrival` is to be told.
    bool tellsFailure(quint64 arrival);
    // A record whose image is gone for good was met: the file is written once all are in.
    bool dropped = false;

    // --- Housekeeping ---
    // Housekeeping waits for the list, which names the files it must spare.
    bool cleanAfterRead = false;
    // Spares all that the records still coming back need, and more; gathered
    // where the list was read.
    std::optional<DataFolderHousekeeping::Spares> gatheredSpares;
    // What the records still coming back and those kept need, as far as it
    // was not gathered already.
    void addSpares(DataFolderHousekeeping::Spares& spares) const;

    // --- Page captures left over from the last run ---
    // Opened once the list is in: one whose bytes a record holds is not a new capture.
    QStringList leftovers;
    bool leftoversDue = false;

    // --- Cards of the images coming back ---
    bool layoutScheduled = false;
    QElapsedTimer sinceLayout;

private:
    struct Task;
    std::shared_ptr<Task> task_;
    bool writeHeld_ = false;
    std::vector<quint64> unrestoredArrivals_;
    quint64 failureTold_ = 0;
};
