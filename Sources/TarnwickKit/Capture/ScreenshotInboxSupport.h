#pragma once

#include "Image/ImageFailure.h"
#include "Platform/FileError.h"
#include "Platform/FileIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <cmath>
#include <exception>
#include <functional>
#include <memory>

// What the parts of the screenshot inbox share.
namespace ScreenshotInboxSupport {

inline QString standardizedPath(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

inline QString secondsText(double seconds)
{
    QString text = QString::number(seconds, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && std::isfinite(seconds))
        text += QStringLiteral(".0");
    return text;
}

inline QString fingerprintText(const FileStatus& status)
{
    return QString::number(status.size) + QLatin1Char(':') + secondsText(status.modified.secondsSinceReferenceDate());
}

inline QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ImageFailure& error) {
        return error.errorDescription();
    } catch (const FileError& error) {
        return error.localizedDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return ImageFailure::invalid().errorDescription();
    }
}

// Runs `action` on the main thread later, unless the inbox is gone by then.
// Safe to call from any thread: the application object outlives every inbox.
inline void onMainThread(const std::weak_ptr<bool>& alive, std::function<void()> action)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, action = std::move(action)] {
            if (!alive.expired())
                action();
        },
        Qt::QueuedConnection);
}

}  // namespace ScreenshotInboxSupport
