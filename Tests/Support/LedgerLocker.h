/*
 * Runs the lock program on a database and takes its "held" line as proof of the lock; releasing
 * ends that program's standard input and checks that it exited with 0.
 */
#pragma once

#include "TestSupport.h"

#include <QProcess>
#include <QString>

// Another process holding the receiving ledger's write lock until released.
class LedgerLocker {
public:
    explicit LedgerLocker(const QString& database) {
        process_.start(QStringLiteral(LEDGER_LOCK_PROGRAM), {database});
        held_ = process_.waitForStarted() && waitUntil([this] { return process_.canReadLine(); })
            && process_.readLine().trimmed() == "held";
    }
    ~LedgerLocker() { release(); }
    LedgerLocker(const LedgerLocker&) = delete;
    LedgerLocker& operator=(const LedgerLocker&) = delete;

    bool held() const { return held_; }
    bool release() {
        if (process_.state() == QProcess::NotRunning) {
            return process_.exitCode() == 0;
        }
        // The lock program reads until its input ends, then rolls back; without this it would
        // never exit.
        process_.closeWriteChannel();
        return process_.waitForFinished(30000) && process_.exitCode() == 0;
    }

private:
    QProcess process_;
    bool held_ = false;
};
