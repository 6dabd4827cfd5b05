#include "Receiving/ThumbnailSession.h"

#include "App/ErrorDescription.h"
#include "Capture/LegacyThumbnailRecovery.h"
#include "Capture/ThumbnailPreferenceLease.h"
#include "Localization/VorLocalization.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

void ThumbnailSession::recoverOrphaned(const QString& dataDirectory, bool isolated, const QString& domainOverride) {
    const QString directory = dataDirectory + u"/system-thumbnail-lease"_s;
    const auto legacy = isolated ? std::nullopt : std::optional(LegacyThumbnailRecovery::currentUser());
    const bool leftBehind = QFileInfo::exists(directory + u'/' + ThumbnailPreferenceLease::journalFileName)
        || QFileInfo::exists(directory + u'/' + ThumbnailPreferenceLease::lockFileName)
        || (legacy && QFileInfo::exists(legacy->agent));
    if (!leftBehind) {
        return;
    }
    const QString domain = !domainOverride.isEmpty() ? domainOverride
        : isolated                                  ? QString::fromLatin1(isolatedDomain)
                                                    : QString(ThumbnailPreferenceLease::systemDomain);
    try {
        ThumbnailPreferenceLease::recoverIfOrphaned(directory, domain, legacy);
    } catch (const std::exception& failure) {
        if (onError) {
            onError(VorLocalization::text(u"无法恢复上次运行前的系统缩略图设置：%1$@"_s, {describeError(failure)}));
        }
    }
}

void ThumbnailSession::start(const QString&, bool, const QString&, std::function<void()>) {
    // The guard is not run yet, so it never becomes ready and receiving
    // outside isolated runs stays paused.
}

void ThumbnailSession::stop() {
    generation += 1;
    isReady = false;
}
