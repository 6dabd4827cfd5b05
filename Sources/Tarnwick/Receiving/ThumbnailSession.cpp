#include "Receiving/ThumbnailSession.h"

#include "Localization/ErrorDescription.h"
#include "Capture/LegacyThumbnailRecovery.h"
#include "Capture/ThumbnailPreferenceLease.h"
#include "Localization/VorLocalization.h"
#include "Platform/AppPaths.h"
#include "Receiving/ChildProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStringDecoder>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QByteArray handshake = "ready\n";
// A guard's error output becomes part of a message; more than this is noise.
constexpr qsizetype errorOutputLimit = 64 * 1024;

QString errorText(const QByteArray& bytes) {
    // Output cut at the limit may end inside a character; only that tail is forgiven.
    const bool cut = bytes.size() >= errorOutputLimit;
    QStringDecoder decoder(QStringDecoder::Utf8, cut ? QStringDecoder::Flag::Default : QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text.trimmed();
}

}  // namespace

// Hands work from a background thread to the session's thread, until the
// session goes away; what arrives after that is dropped.
class ThumbnailSession::Mailbox {
public:
    explicit Mailbox(QObject* context) : context_(context) {}

    void post(std::function<void()> work) {
        const std::lock_guard lock(mutex_);
        if (context_) {
            QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
        }
    }

    void close() {
        const std::lock_guard lock(mutex_);
        context_ = nullptr;
    }

private:
    std::mutex mutex_;
    QObject* context_;
};

// Counts the releases under way, so that the session's end can wait for them.
class ThumbnailSession::Releases {
public:
    void begin() {
        const std::lock_guard lock(mutex_);
        ++active_;
    }
    void end() {
        {
            const std::lock_guard lock(mutex_);
            --active_;
        }
        ended_.notify_all();
    }
    int active() {
        const std::lock_guard lock(mutex_);
        return active_;
    }
    void waitForAll(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        ended_.wait_for(lock, limit, [this] { return active_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int active_ = 0;
};

ThumbnailSession::ThumbnailSession()
    : mailbox_(std::make_shared<Mailbox>(&mainThread_)), releases_(std::make_shared<Releases>()) {}

ThumbnailSession::~ThumbnailSession() {
    // Results still queued for this session are dropped with mainThread_.
    mailbox_->close();
    stop();
    // A guard left running as the application ends would keep the setting
    // off; each release ends by its limit, so this wait is bounded too.
    releases_->waitForAll(std::chrono::milliseconds(releaseLimitMilliseconds + 500));
}

int ThumbnailSession::releasesPending() const {
    return releases_->active();
}

QString ThumbnailSession::guardExecutable() {
    if (qEnvironmentVariableIsSet("TARNWICK_THUMBNAIL_GUARD")) {
        return qEnvironmentVariable("TARNWICK_THUMBNAIL_GUARD");
    }
    const QFileInfo bundled(AppPaths::bundleDirectory() + u"/Helpers/TarnwickSentry"_s);
    if (bundled.isFile() && bundled.isExecutable()) {
        return bundled.filePath();
    }
    return AppPaths::executableDirectory() + u"/TarnwickSentry"_s;
}

QString ThumbnailSession::leaseDirectory(const QString& dataDirectory) {
    return dataDirectory + u"/system-thumbnail-lease"_s;
}

QString ThumbnailSession::domainFor(bool isolated, const QString& domainOverride) {
    if (!domainOverride.isEmpty()) {
        return domainOverride;
    }
    return isolated ? QString(isolatedDomain) : QString(ThumbnailPreferenceLease::systemDomain);
}

std::optional<LegacyThumbnailRecovery> ThumbnailSession::legacyFor(bool isolated) {
    return isolated ? std::nullopt : std::optional(LegacyThumbnailRecovery::currentUser());
}

bool ThumbnailSession::processRunning() const {
    return process_ && process_->isRunning();
}

pid_t ThumbnailSession::processId() const {
    return process_ ? process_->pid() : 0;
}

void ThumbnailSession::report(const QString& text) {
    // The sink may stop or restart this session; it runs on a copy.
    if (const auto sink = onError) {
        sink(text);
    }
}

void ThumbnailSession::start(const QString& dataDirectory, bool isolated, const QString& domainOverride,
                             std::function<void()> onReady) {
    if (process_) {
        // Only the launch still waiting for its handshake reports; this onReady is not kept.
        if (isReady && onReady) {
            onReady();
        }
        return;
    }
    generation += 1;
    isReady = false;

    const QString directory = leaseDirectory(dataDirectory);
    const QString domain = domainFor(isolated, domainOverride);
    const auto legacy = legacyFor(isolated);
    restoreIfOrphaned = [directory, domain, legacy] {
        if (QFileInfo::exists(directory + u'/' + ThumbnailPreferenceLease::lockFileName)) {
            ThumbnailPreferenceLease::recoverIfOrphaned(directory, domain, legacy);
        }
    };
    onReady_ = std::move(onReady);
    try {
        launch(directory, domain);
    } catch (const std::exception& failure) {
        input_.reset();
        output_.reset();
        process_.reset();
        onReady_ = nullptr;
        isReady = false;
        restoreIfOrphaned = nullptr;
        report(VorLocalization::text(u"无法临时关闭系统缩略图：%1$@"_s, {describeError(failure)}));
    }
}

void ThumbnailSession::launch(const QString& directory, const QString& domain) {
    // Exactly the lease folder and the domain: the guard then finds the legacy leftovers itself.
    ChildProcess::Launch launched = ChildProcess::launch(guardExecutable(), {directory, domain});
    process_ = launched.process;
    input_ = launched.input;
    output_ = launched.output;
    const int launchGeneration = generation;
    resultsPending_ += 2;

    // The reaper holds the process until it has collected it, whatever the session does meanwhile.
    std::thread([this, process = launched.process, error = launched.error, mailbox = mailbox_, launchGeneration] {
        const QByteArray written = process->reap(*error, errorOutputLimit);
        const QString text = errorText(written);
        mailbox->post([this, process, launchGeneration, text] {
            --resultsPending_;
            guardEnded(process, launchGeneration, text);
        });
    }).detach();

    std::thread([this, output = launched.output, weakProcess = std::weak_ptr(launched.process), mailbox = mailbox_,
                 launchGeneration] {
        // No time-out: a guard waiting for another guard's lock answers late or never.
        const bool confirmed = output->readUpTo(handshake.size()) == handshake;
        mailbox->post([this, weakProcess, launchGeneration, confirmed] {
            --resultsPending_;
            handshakeRead(weakProcess, launchGeneration, confirmed);
        });
    }).detach();
}

void ThumbnailSession::handshakeRead(const std::weak_ptr<ChildProcess>& launched, int launchGeneration,
                                     bool confirmed) {
    const auto process = launched.lock();
    if (!process || process != process_ || !process->isRunning() || generation != launchGeneration) {
        // A guard that has ended is reported by its end, not by its silence.
        return;
    }
    if (confirmed) {
        isReady = true;
        if (const auto ready = std::exchange(onReady_, nullptr)) {
            ready();
        }
        return;
    }
    stop();
    report(VorLocalization::text(u"系统缩略图接管未确认；Vorlane 自动接收保持暂停。"_s));
}

void ThumbnailSession::guardEnded(const std::shared_ptr<ChildProcess>& ended, int launchGeneration,
                                  const QString& errorOutput) {
    if (generation != launchGeneration || process_ != ended) {
        // Released by stop(), or replaced since.
        return;
    }
    if (restoreIfOrphaned) {
        try {
            restoreIfOrphaned();
        } catch (const std::exception&) {
            // The message below says the setting is back; a failure here shows again at the next launch.
        }
    }
    process_.reset();
    input_.reset();
    output_.reset();
    onReady_ = nullptr;
    isReady = false;
    QString text = VorLocalization::text(u"系统缩略图接管已停止；为避免丢失录屏入口，系统缩略图已恢复。"_s);
    if (!errorOutput.isEmpty()) {
        text += u'\n' + errorOutput;
    }
    report(text);
}

void ThumbnailSession::stop() {
    generation += 1;
    isReady = false;
    onReady_ = nullptr;
    // The end of its input is the guard's signal to put the setting back and exit.
    input_.reset();
    const std::shared_ptr<ChildProcess> process = std::exchange(process_, nullptr);
    std::function<void()> restore = std::exchange(restoreIfOrphaned, nullptr);
    output_.reset();
    if (!process && !restore) {
        return;
    }
    // Waiting for the guard must not hold up the main thread; the deadlines
    // count from now.
    const QDeadlineTimer grace(releaseGraceMilliseconds);
    const QDeadlineTimer limit(releaseLimitMilliseconds);
    releases_->begin();
    std::thread([process, restore = std::move(restore), releases = releases_, grace, limit] {
        const auto waitUntil = [&](const QDeadlineTimer& deadline) {
            while (process->isRunning() && !deadline.hasExpired()) {
                process->waitForExit(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
            }
        };
        if (process) {
            waitUntil(grace);
            // A guard stopped or hung would hold its lock, and the setting off,
            // for as long as it lives: it is ended, and its lock goes with it.
            if (process->isRunning()) {
                process->killGroup();
                waitUntil(limit);
            }
        }
        // The lease's rules decide: nothing while a live guard holds the lock,
        // and a value the user chose meanwhile stays.
        if (restore) {
            try {
                restore();
            } catch (const std::exception& failure) {
                const QString line = u"截图设置恢复失败："_s + describeError(failure);
                std::fprintf(stderr, "%s\n", line.toUtf8().constData());
            }
        }
        releases->end();
    }).detach();
}

void ThumbnailSession::recoverOrphaned(const QString& dataDirectory, bool isolated, const QString& domainOverride) {
    const QString directory = leaseDirectory(dataDirectory);
    const auto legacy = legacyFor(isolated);
    const bool leftBehind = QFileInfo::exists(directory + u'/' + ThumbnailPreferenceLease::journalFileName)
        || QFileInfo::exists(directory + u'/' + ThumbnailPreferenceLease::lockFileName)
        || (legacy && QFileInfo::exists(legacy->agent));
    if (!leftBehind) {
        return;
    }
    try {
        ThumbnailPreferenceLease::recoverIfOrphaned(directory, domainFor(isolated, domainOverride), legacy);
    } catch (const std::exception& failure) {
        report(VorLocalization::text(u"无法恢复上次运行前的系统缩略图设置：%1$@"_s, {describeError(failure)}));
    }
}
