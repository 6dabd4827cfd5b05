#include "App/LastRunRecords.h"

#include "Localization/ErrorDescription.h"
#include "Platform/BackgroundPool.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"
#include "Platform/PosixFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>

using namespace Qt::StringLiterals;

// One read of the list. Whoever claims it first makes it: the pool thread,
// or the main thread when the run ends before that thread got to it.
struct LastRunRecords::Task {
    std::function<Read()> job;
    std::atomic<bool> claimed {false};
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<Read> result;
    // Main thread only: the result went to its receiver.
    bool handedOver = false;
};

LastRunRecords::LastRunRecords() = default;
LastRunRecords::~LastRunRecords() = default;

std::variant<std::monostate, std::vector<RecoveryRecord>, QString> LastRunRecords::readList(const QString& path) {
    QByteArray bytes;
    try {
        const FileStatus status = FileIdentity::status(path);
        if (!status.isRegularFile) {
            // A folder or a link stands there; a FIFO would even block the launch.
            throw FileError::reading(EINVAL, path);
        }
        bytes = PosixFile::read(path);
    } catch (const FileError& failure) {
        if (failure.posixError() == ENOENT) {
            return std::monostate();
        }
        return failure.localizedDescription();
    }
    try {
        return RecoveryRecord::decodeList(bytes);
    } catch (const std::exception& failure) {
        return describeError(failure);
    }
}

QStringList LastRunRecords::heldBy(const QStringList& files, const std::vector<Pending>& records,
                                   const QString& originals) {
    if (files.isEmpty() || records.empty()) {
        return {};
    }
    // A record names the exchange file its image came from: the same page
    // captured twice has equal bytes, but it is another capture.
    QHash<QString, QStringList> copiesByName;
    for (const Pending& pending : records) {
        copiesByName[pending.record.name].append(originals + u'/' + pending.record.snapshotName);
    }
    QStringList held;
    for (const QString& file : files) {
        const auto named = copiesByName.constFind(QFileInfo(file).fileName());
        if (named == copiesByName.constEnd()) {
            continue;
        }
        const auto status = FileIdentity::tryStatus(file);
        if (!status || !status->isRegularFile) {
            continue;
        }
        // Sizes first: only a copy of the same size can hold the same bytes.
        const auto sameSize = [&](const QString& copy) {
            const auto copyStatus = FileIdentity::tryStatus(copy);
            return copyStatus && copyStatus->isRegularFile && copyStatus->size == status->size;
        };
        const auto bytes = PosixFile::tryRead(file).first;
        if (bytes && std::any_of(named->begin(), named->end(), [&](const QString& copy) {
                return sameSize(copy) && PosixFile::tryRead(copy).first == bytes;
            })) {
            held.append(file);
        }
    }
    return held;
}

void LastRunRecords::startReading(QObject* context, std::function<Read()> job, std::function<void(Read)> deliver,
                                  std::function<void()> before) {
    auto task = std::make_shared<Task>();
    task->job = std::move(job);
    task_ = task;
    const QPointer<QObject> receiver(context);
    backgroundPool().start([task, receiver, deliver = std::move(deliver), before = std::move(before)] {
        if (before) {
            before();
        }
        if (task->claimed.exchange(true)) {
            return;
        }
        Read read = task->job();
        {
            const std::lock_guard lock(task->mutex);
            task->result = std::move(read);
        }
        task->finished.notify_all();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [task, receiver, deliver] {
                if (!receiver || std::exchange(task->handedOver, true)) {
                    return;
                }
                std::optional<Read> result;
                {
                    const std::lock_guard lock(task->mutex);
                    result = std::move(task->result);
                }
                deliver(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

bool LastRunRecords::reading() const {
    return task_ && !task_->handedOver;
}

std::optional<LastRunRecords::Read> LastRunRecords::finishReading(std::chrono::milliseconds limit) {
    if (!reading()) {
        return std::nullopt;
    }
    const std::shared_ptr<Task> task = task_;
    if (!task->claimed.exchange(true)) {
        task->handedOver = true;
        return task->job();
    }
    std::unique_lock lock(task->mutex);
    if (!task->finished.wait_for(lock, limit, [&] { return task->result.has_value(); })) {
        return std::nullopt;
    }
    task->handedOver = true;
    return std::move(task->result);
}

void LastRunRecords::readingEnded() {
    if (task_) {
        task_->handedOver = true;
    }
}

bool LastRunRecords::holdWrite() {
    if (!reading()) {
        return false;
    }
    writeHeld_ = true;
    return true;
}

std::vector<RecoveryRecord> LastRunRecords::merged(
    const std::vector<std::pair<std::optional<quint64>, RecoveryRecord>>& open) const {
    std::vector<RecoveryRecord> records;
    records.reserve(open.size() + pending.size() + unrestoredRecords.size());
    // Images still coming back keep their place in the file among those
    // already back, which come back newest first.
    auto next = pending.begin();
    const auto pendingBefore = [&](quint64 arrival) {
        for (; next != pending.end() && next->first < arrival; ++next) {
            records.push_back(next->second.record);
        }
    };
    for (const auto& [arrival, record] : open) {
        if (arrival) {
            pendingBefore(*arrival);
        }
        records.push_back(record);
    }
    // Still coming back: they stay exactly as they were read.
    pendingBefore(std::numeric_limits<quint64>::max());
    records.insert(records.end(), unrestoredRecords.begin(), unrestoredRecords.end());
    return records;
}

bool LastRunRecords::take(std::vector<Pending> records, const QSet<QUuid>& open, quint64& nextArrival,
                          const std::function<std::optional<EarlierCopy>(const RecoveryRecord&)>& copyOf) {
    bool all = true;
    for (Pending& entry : records) {
        if (open.contains(entry.record.id)) {
            // The image is already open: a second document would share
            // its private copy, transfer folder and card.
            all = false;
            continue;
        }
        if (copyOf) {
            entry.transfer = copyOf(entry.record);
        }
        // Each card takes its place now, in the order of the file, whenever its image comes.
        nextArrival += 1;
        pending.emplace_hint(pending.end(), nextArrival, std::move(entry));
    }
    nextDecode = pending.empty() ? 0 : pending.rbegin()->first;
    return all;
}

void LastRunRecords::keepUnrestored(const RecoveryRecord& record, quint64 arrival) {
    const auto place = std::upper_bound(unrestoredArrivals_.begin(), unrestoredArrivals_.end(), arrival);
    unrestoredRecords.insert(unrestoredRecords.begin() + (place - unrestoredArrivals_.begin()), record);
    unrestoredArrivals_.insert(place, arrival);
}

bool LastRunRecords::tellsFailure(quint64 arrival) {
    if (arrival < failureTold_) {
        return false;
    }
    failureTold_ = arrival;
    return true;
}

void LastRunRecords::addSpares(DataFolderHousekeeping::Spares& spares) const {
    for (const RecoveryRecord& record : unrestoredRecords) {
        spares.originalNames.insert(record.snapshotName);
    }
    if (gatheredSpares) {
        return;
    }
    for (const auto& [arrival, entry] : pending) {
        spares.originalNames.insert(entry.record.snapshotName);
        if (entry.transfer) {
            spares.paths.insert(entry.transfer->folder + u'/' + entry.transfer->source.copyName);
        }
    }
}
