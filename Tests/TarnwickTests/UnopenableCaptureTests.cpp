// A capture too large to open, received by the application's own watcher:
// the user is told at once which file and why, and the file stays as it was.
#include "Localization/VorLocalization.h"
#include "ReceivingFixture.h"

#include "Image/ImageAsset.h"
#include "Image/ImageFailure.h"
#include "Platform/FileIdentity.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// The first bytes of a file, without reading all of a large one.
QByteArray head(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// A PNG whose header claims `width` x `height` but that holds a few bytes of
// pixels: decoding it would take gigabytes.
QByteArray headerOnlyPNG(quint32 width, quint32 height) {
    const auto crc = [](const QByteArray& bytes) {
        quint32 value = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            value ^= quint8(byte);
            for (int bit = 0; bit < 8; ++bit) {
                value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
            }
        }
        return ~value;
    };
    const auto bigEndian = [](quint32 value) {
        const char bytes[] {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&](const QByteArray& type, const QByteArray& body) {
        return bigEndian(quint32(body.size())) + type + body + bigEndian(crc(type + body));
    };
    const QByteArray fields = bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", fields) + chunk("IDAT", QByteArray("none")) + chunk("IEND", QByteArray());
}

}  // namespace

TEST(UnopenableCapture, oneTooLargeToOpenIsToldAtOnceByNameAndKept) {
    ReceivingFixture fixture(true);
    AppController& controller = fixture.controller();
    ASSERT_TRUE(controller.applicationDidFinishLaunching({u"Tarnwick"_s}));
    ASSERT_TRUE(waitUntil([&] { return controller.inbox().directory().has_value(); }));
    const QString incoming = controller.inbox().directory()->toLocalFile();

    // Made aside and moved in whole, as a tool that writes elsewhere first does.
    const std::array<QString, 2> names {u"Screenshot 2026-12-12 at 10.00.01.png"_s,
                                        u"Screenshot 2026-12-12 at 10.00.02.png"_s};
    const QString aside = fixture.folder(u"aside"_s);
    writeFile(aside + u'/' + names[1], headerOnlyPNG(30000, 30000));
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::white);
    writeFile(aside + u'/' + names[0], encodedImage(small, "png"));
    {
        // Past the byte limit, sparse, so it takes no room on the disk.
        QFile file(aside + u'/' + names[0]);
        ASSERT_TRUE(file.resize(ImageAsset::maximumFileBytes + 1));
    }
    std::array<QByteArray, 2> heads;
    std::array<FileStatus, 2> before;
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(QFile::rename(aside + u'/' + names[i], incoming + u'/' + names[i]));
        heads[i] = head(incoming + u'/' + names[i]);
        before[i] = FileIdentity::status(incoming + u'/' + names[i]);
    }

    // Told well before the 120 s of a capture still being written.
    ASSERT_TRUE(waitUntil([&] { return controller.receiving().skippedCaptures.size() == names.size(); }, 30000))
        << controller.receiving().skippedCaptures.size() << " " << controller.receiving().inboxStatus.toStdString() << " "
        << controller.inbox().inFlight().size() << " " << controller.documents.size();
    const QString tooLarge = ImageFailure::tooLarge().errorDescription();
    EXPECT_EQ(tooLarge, shown(u"图片过大。当前支持不超过 8000 万像素、160 MB 的图片。"_s));
    std::vector<ReceivingSources::SkippedCapture> told = controller.receiving().skippedCaptures;
    std::sort(told.begin(), told.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(told, (std::vector<ReceivingSources::SkippedCapture> {{names[0], tooLarge}, {names[1], tooLarge}}));
    const auto issue = [&](const QString& name) { return VorLocalization::text(u"%1$@：%2$@"_s, {name, tooLarge}); };
    EXPECT_TRUE(controller.receiving().receivingIssue == issue(names[0]) || controller.receiving().receivingIssue == issue(names[1]));

    // Refused once: nothing of them is still waiting for another attempt.
    EXPECT_TRUE(controller.inbox().inFlight().isEmpty());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_TRUE(controller.inbox().known().contains(before[i].resourceIdentifier()));
        const FileStatus after = FileIdentity::status(incoming + u'/' + names[i]);
        EXPECT_EQ(after.size, before[i].size);
        EXPECT_EQ(after.modified.secondsSinceReferenceDate(), before[i].modified.secondsSinceReferenceDate());
        EXPECT_EQ(head(incoming + u'/' + names[i]), heads[i]);
    }
    EXPECT_TRUE(controller.documents.empty());
    EXPECT_TRUE(fixture.dialogs.alerts.empty()) << "told without an alert";
}
