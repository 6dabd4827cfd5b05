#pragma once

#include "Capture/ReceivingLedger.h"
#include "Capture/ScreenshotInbox.h"
#include "Codec/JsonCodec.h"
#include "Image/ImageAsset.h"
#include "Image/ImageFailure.h"
#include "Localization/VorLocalization.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"

#include "ManualClock.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <limits>
#include <thread>
#include <mutex>
#include <random>
#include <utility>

// The fixture the screenshot inbox tests share: a manual clock, decodes that
// can be held, the owner's completions that can be held, and a ledger on disk.

inline const QString shotName = QStringLiteral("Screenshot 2024-05-01 at 10.00.00.png");


inline QByteArray imageBytes(const char* format, int width = 64, int height = 48)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(width * 7 + height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random());
    return encodedImage(image, format);
}

inline void writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(mode));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline bool spinInboxUntil(const std::function<bool()>& done, int milliseconds = 30000)
{
    // Asked once a turn: a condition that moves the clock may not hold twice in a row.
    QDeadlineTimer deadline(milliseconds);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

inline QString identityAt(const QString& path)
{
    return FileIdentity::status(path).resourceIdentifier();
}

class ScreenshotInboxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.path() + "/shots";
        QDir().mkpath(folder);
        clock.setNow(realNow());
        makeInbox();
    }

    // A new inbox, as a new run of the program has, on the ledger the last
    // run left (or on `ledgerFile`).
    void makeInbox(const QString& ledgerFile = {})
    {
        if (inbox)
            endRun(false);
        ledger = std::make_shared<ReceivingLedger>(ledgerFile.isEmpty() ? ledgerPath() : ledgerFile);
        inbox = std::make_unique<ScreenshotInbox>(clock, [this](const QUrl& url) {
            {
                std::unique_lock lock(mutex);
                attempts.push_back({QFileInfo(url.toLocalFile()).fileName(), clock.now()});
                decodeGate.wait(lock, [this] { return !decodesHeld; });
            }
            (void)ImageAsset::load(url);
        });
        inbox->onImage = [this](const QUrl& url, ScreenshotInbox::Completion completion) {
            reported.push_back(QFileInfo(url.toLocalFile()).fileName());
            if (holdCompletions) {
                held.push_back({identityAt(url.toLocalFile()), std::move(completion)});
                return;
            }
            completion(nullptr);
        };
        inbox->onError = [this](const QString& text) { errors.push_back(text); };
        inbox->setLedger(ledger);
    }

    QString ledgerPath() const { return dir.path() + "/ledger.sqlite"; }

    // A new run on a folder no run has watched before.
    void makeFreshInbox()
    {
        if (inbox)
            endRun(false);
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(ledgerPath() + suffix);
        makeInbox();
    }

    // The run ends as it should (its watch stops), or is killed: nothing
    // more reaches its ledger. Completions still held come to nothing.
    void endRun(bool killed)
    {
        if (killed)
            inbox->setLedger(nullptr);
        releaseDecodes();
        inbox.reset();
        ledger.reset();
        holdCompletions = false;
        held.clear();
        reported.clear();
    }

    // The ledger as the run left it, for several next starts to begin from.
    QString keepLedger(const QString& name)
    {
        // What was committed and not yet folded into the file is in its log.
        const QString copy = dir.path() + "/" + name + ".sqlite";
        for (const char* suffix : {"", "-wal"}) {
            QFile::remove(copy + suffix);
            if (QFile::exists(ledgerPath() + suffix)) {
                EXPECT_TRUE(QFile::copy(ledgerPath() + suffix, copy + suffix));
            }
        }
        return copy;
    }

    // A held decode never returns before releaseDecodes: the inbox destructor
    // would wait for it for ever.
    void TearDown() override { releaseDecodes(); }

    QString path(const QString& name) const { return folder + "/" + name; }

    // Decodes that start from now on wait, as the decode of a large file takes
    // its time, until releaseDecodes.
    void holdDecodes()
    {
        std::lock_guard lock(mutex);
        decodesHeld = true;
    }
    void releaseDecodes()
    {
        {
            std::lock_guard lock(mutex);
            decodesHeld = false;
        }
        decodeGate.notify_all();
    }
    size_t attemptCount()
    {
        std::lock_guard lock(mutex);
        return attempts.size();
    }

    // Lets every submitted decode come back (and the owner's completions run).
    void settle()
    {
        const bool done = spinInboxUntil([this] {
            for (const QString& identity : inbox->inFlight()) {
                if (std::none_of(held.begin(), held.end(), [&](const auto& h) { return h.first == identity; }))
                    return false;
            }
            return true;
        });
        ASSERT_TRUE(done) << "a decode never came back";
    }

    // Waits until the folder's events have arrived and a debounced scan is due.
    void awaitEvents()
    {
        ASSERT_TRUE(spinInboxUntil([this] {
            const auto due = clock.nextDue();
            return due && *due <= clock.now() + ScreenshotInbox::debounceDelay + 1e-9;
        }));
    }

    // A new run starts on the folder and takes what it lists, until `enough`
    // holds as well; false if it never does.
    bool startAgainAndTakeAll(const std::function<bool()>& enough)
    {
        makeInbox();
        clock.setNow(realNow());
        inbox->start(QUrl::fromLocalFile(folder), false);
        return spinInboxUntil([&] {
            clock.advance(0.01);
            return inbox->inFlight().isEmpty() && inbox->waitingCount() == 0 && enough();
        }, 120000);
    }

    // Runs what falls due meanwhile, each followed by the decodes it began;
    // a start hands its finds on at once, before any of it.
    void advance(double seconds)
    {
        settle();
        clock.advance(seconds, [this] { settle(); });
    }

    // A screenshot of the bursts below, named by its second.
    static QString burstName(int second)
    {
        return QString("Screenshot 2024-05-01 at 10.00.%1.png").arg(second, 2, 10, QChar('0'));
    }

    // A burst of three screenshots in the watched folder, each reported and
    // none delivered yet: their completions are held.
    void heldBurstOfThree()
    {
        holdCompletions = true;
        for (int second = 1; second <= 3; ++second)
            writeFile(path(burstName(second)), imageBytes("PNG"));
        awaitEvents();
        advance(1);
        ASSERT_EQ(reported, (std::vector<QString>{burstName(1), burstName(2), burstName(3)})) << reportedText();
    }

    // Delivers the held screenshot of `second`, and waits until the inbox has taken it in.
    void deliverHeld(int second)
    {
        held[std::size_t(second - 1)].second(nullptr);
        ASSERT_TRUE(spinInboxUntil([&] { return inbox->known().contains(identityAt(path(burstName(second)))); }));
    }

    std::string reportedText() const
    {
        return QStringList(reported.begin(), reported.end()).join(u", ").toStdString();
    }

    std::vector<QString> attemptedNames()
    {
        std::lock_guard lock(mutex);
        std::vector<QString> names;
        for (const auto& a : attempts)
            names.push_back(a.first);
        return names;
    }

    QTemporaryDir dir;
    QString folder;
    ManualClock clock;
    std::mutex mutex;
    std::condition_variable decodeGate;
    bool decodesHeld = false;
    std::vector<std::pair<QString, double>> attempts;
    std::shared_ptr<ReceivingLedger> ledger;
    std::unique_ptr<ScreenshotInbox> inbox;
    std::vector<QString> reported;
    std::vector<QString> errors;
    bool holdCompletions = false;
    std::vector<std::pair<QString, ScreenshotInbox::Completion>> held;
};

