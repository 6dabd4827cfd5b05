/*
 * Decides whether an image is a screen capture, from a marker in its extended attributes or else
 * from its file name. The inbox asks before queueing a new file, unless it accepts all images; a
 * no gets the file held as dealt with.
 */
#include "Capture/ScreenshotInbox.h"

#include "Capture/CaptureName.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/PropertyList.h"

#include <QFileInfo>
#include <QVariant>

namespace {

const QString screenCaptureAttribute = QStringLiteral("com.apple.metadata:kMDItemIsScreenCapture");
// Longer values are not what the screenshot tool writes and are not read at all.
constexpr qsizetype attributeLimit = 4096;

bool attributeSaysScreenshot(const QString& path)
{
    const auto size = ExtendedAttributes::size(path, screenCaptureAttribute);
    // Checked before the read: 4095 bytes is the longest value taken.
    if (!size || *size < 1 || *size >= attributeLimit)
        return false;
    const auto bytes = ExtendedAttributes::read(path, screenCaptureAttribute, *size);
    if (!bytes || bytes->isEmpty())
        return false;
    const auto value = PropertyList::parse(*bytes);
    if (!value)
        return false;
    // A number must equal 1 and a string must be exactly "1"; 2, "true" or an unlisted type counts
    // as no.
    switch (value->typeId()) {
    case QMetaType::Bool:
        return value->toBool();
    case QMetaType::ULongLong:
        return value->toULongLong() == 1;
    case QMetaType::Double:
        return value->toDouble() == 1.0;
    case QMetaType::QString:
        return value->toString() == QLatin1String("1");
    default:
        return false;
    }
}

bool nameSaysScreenshot(const QString& path)
{
    static const QStringList prefixes = {
        QStringLiteral("Screenshot "), QStringLiteral("Screen Shot "), QStringLiteral("截屏"),
        QStringLiteral("屏幕快照"), QStringLiteral("螢幕截圖"), QStringLiteral("截圖"),
        QStringLiteral("スクリーンショット"), QStringLiteral("스크린샷"),
    };
    const QString name = QFileInfo(path).fileName();
    // Besides the names above (GNOME's "Screenshot from 2024-05-01 10-00-00"
    // among them), KDE's tool writes "Screenshot_20240501_100000".
    return CaptureName::matches(name, prefixes) || CaptureName::matchesCompactStamp(name, QStringLiteral("Screenshot_"));
}

}  // namespace

// A marker saying no does not veto: the name is still tried. Large folders run this on the listing
// queue, so it must not touch state the main thread changes.
bool ScreenshotInbox::isScreenshot(const QUrl& url)
{
    const QString path = url.toLocalFile();
    return attributeSaysScreenshot(path) || nameSaysScreenshot(path);
}
