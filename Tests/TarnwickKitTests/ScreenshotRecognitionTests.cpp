/*
 * Checks how ScreenshotInbox::isScreenshot tells a screenshot from other images by two independent
 * signs, its file name and an extended attribute holding a property list. The tests create empty
 * files in temporary directories, so the picture data plays no part in the result. One test varies
 * names on files without the attribute, and two others give a plain name and vary the attribute's
 * value or size. The last one combines a matching name with a false attribute to show how the two
 * signs rank.
 */
#include "Capture/ScreenshotInbox.h"
#include "Platform/ExtendedAttributes.h"
#include "Platform/PropertyList.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// The value under this key is a property list, not plain text, which is why the tests pass what
// they store through PropertyList::serialize.
const QString attribute = "com.apple.metadata:kMDItemIsScreenCapture";

// Opening with WriteOnly truncates an existing file but keeps the file itself, so an attribute
// written to the same name earlier stays until it is replaced. EXPECT is used because the ASSERT
// macros can't be used in a function that returns a value.
QUrl makeFile(const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.path() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    return QUrl::fromLocalFile(path);
}

}  // namespace

TEST(ScreenshotRecognition, namesNeedAKnownPrefixAndADate)
{
    // The spaced form needs a four-digit year, a separator and more digits: "2024.5" passes and a
    // bare "2024" does not. The compact form needs exactly eight ASCII digits, an underscore and
    // six more, and each field must be in range: months 00 and 13, days 00 and 32, hour 24 and
    // minute 60 fail. Second 60 passes, as a leap second would need, while 61 fails.
    const std::pair<const char*, bool> cases[] = {
        {"Screenshot 2024-05-01 at 10.00.00.png", true},
        {"Screen Shot 2019-01-01 at 9.41.00 AM.png", true},
        {"Screenshot 2024-05-01.png.png", true},
        {"截屏2024-05-01 10.00.00.png", true},
        {"截圖 2024年5月1日 上午10.00.00.png", true},
        {"屏幕快照 2018-03-04 下午1.02.03.png", true},
        {"螢幕截圖 2024-05-01 10.00.00.png", true},
        {"スクリーンショット 2024-05-01 10.00.00.png", true},
        {"스크린샷 2024-05-01 오전 10.00.00.png", true},
        {"Screenshot 2024.png", false},
        {"Screenshot 2024.5.png", true},  // only ".png" is the extension
        {"Screenshot_2024-05-01.png", false},
        {"screenshot 2024-05-01.png", false},
        {"截屏 照片.png", false},
        {"holiday 2024-05-01.png", false},
        {"Screenshot 24-05-01.png", false},
        {"Screenshot 2024_05_01.png", false},
        // Any Unicode decimal digit counts; digits of other kinds do not.
        {"Screenshot ٢٠٢٤-٠٥-٠١.png", true},
        {"截屏２０２４-０５-０１.png", true},
        {"Screenshot ²⁰²⁴-⁰⁵.png", false},
        // The desktops' own tools on Linux, and what comes close to their names.
        {"Screenshot from 2024-05-01 10-00-00.png", true},
        {"Screenshot_20240501_100000.png", true},
        {"Screenshot_20240501_100000-1.png", true},
        {"Screenshot_20241231_235960.jpg", true},
        {"Screenshot_20240501.png", false},
        {"Screenshot_2024050_100000.png", false},
        {"Screenshot_20240501_10000.png", false},
        {"Screenshot_20240501_1000000.png", false},
        {"Screenshot_202405011_100000.png", false},
        {"Screenshot_20241301_100000.png", false},
        {"Screenshot_20240001_100000.png", false},
        {"Screenshot_20240532_100000.png", false},
        {"Screenshot_20240500_100000.png", false},
        {"Screenshot_20240501_240000.png", false},
        {"Screenshot_20240501_106000.png", false},
        {"Screenshot_20240501_100061.png", false},
        {"Screenshot_20240501-100000.png", false},
        {"Screenshot-20240501_100000.png", false},
        {"screenshot_20240501_100000.png", false},
        {"Screenshot__20240501_100000.png", false},
        {"Screenshot_２０２４０５０１_１０００００.png", false},
        {"Holiday_20240501_100000.png", false},
    };
    QTemporaryDir dir;
    // No attribute is written to these files, so the name alone decides. The names are UTF-8
    // literals and must go through fromUtf8 to keep their non-ASCII prefixes and digits.
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ScreenshotInbox::isScreenshot(makeFile(dir, QString::fromUtf8(name))), expected) << name;
}

TEST(ScreenshotRecognition, attributeHoldingTrueRecognisesAnyName)
{
    using PropertyList::Format;
    struct Case {
        const char* label;
        QByteArray value;
        bool expected;
    };
    // A value counts as true when it is the boolean, or the number 1 as an integer, a real or a
    // string. The number 2, the word "yes" and an array that contains true do not count. The last
    // row drops three bytes from the end of a binary list, where its trailer lies, so the value
    // can't be parsed and must give false, not an exception.
    const Case cases[] = {
        {"binary true", PropertyList::serialize(true, Format::binary), true},
        {"xml true", PropertyList::serialize(true, Format::xml), true},
        {"binary 1", PropertyList::serialize(quint64(1), Format::binary), true},
        {"real 1", PropertyList::serialize(1.0, Format::binary), true},
        {"string 1", PropertyList::serialize(QString("1"), Format::xml), true},
        {"false", PropertyList::serialize(false, Format::binary), false},
        {"2", PropertyList::serialize(quint64(2), Format::binary), false},
        {"string yes", PropertyList::serialize(QString("yes"), Format::xml), false},
        {"array", PropertyList::serialize(QVariantList{true}, Format::binary), false},
        {"not a property list", QByteArray("true"), false},
        {"cut short", PropertyList::serialize(true, Format::binary).chopped(3), false},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        // "holiday.png" fails the name test, so a true result can come only from the attribute.
        // The same file serves each round, which relies on the write replacing the value of the
        // round before.
        const QUrl url = makeFile(dir, "holiday.png");
        ExtendedAttributes::write(url.toLocalFile(), attribute, c.value);
        EXPECT_EQ(ScreenshotInbox::isScreenshot(url), c.expected) << c.label;
    }
}

TEST(ScreenshotRecognition, attributesOf4096BytesOrMoreAreIgnored)
{
    // ext4 keeps no attribute value of 4 KB; tmpfs does.
    QTemporaryDir dir("/dev/shm/vorlane-xattr-XXXXXX");
    // QTemporaryDir is invalid when its parent directory doesn't exist, as on systems without
    // /dev/shm.
    if (!dir.isValid())
        GTEST_SKIP() << "no tmpfs at /dev/shm";
    const QByteArray xml = PropertyList::serialize(true, PropertyList::Format::xml);
    // 4095 bytes is the largest size accepted. The padding is newlines after the closing XML tag,
    // which leaves the document well formed, so the length is the only thing that differs between
    // the rounds.
    for (const auto& [size, expected] : {std::pair{4095, true}, std::pair{4096, false}, std::pair{9000, false}}) {
        const QUrl url = makeFile(dir, "holiday.png");
        try {
            ExtendedAttributes::write(url.toLocalFile(), attribute, xml + QByteArray(size - xml.size(), '\n'));
        } catch (const std::exception&) {
            // Skipping leaves the whole test, so sizes after the refused one are not tried either.
            GTEST_SKIP() << "this file system keeps no attribute of " << size << " bytes";
        }
        EXPECT_EQ(ScreenshotInbox::isScreenshot(url), expected) << size;
    }
}

TEST(ScreenshotRecognition, aFalseAttributeLeavesTheNameTest)
{
    QTemporaryDir dir;
    const QUrl url = makeFile(dir, "Screenshot 2024-05-01 at 10.00.00.png");
    ExtendedAttributes::write(url.toLocalFile(), attribute, PropertyList::serialize(false, PropertyList::Format::binary));
    // A false attribute is no veto: the name is still tested and is enough by itself. The missing
    // file below has neither sign and must give false without throwing.
    EXPECT_TRUE(ScreenshotInbox::isScreenshot(url));
    EXPECT_FALSE(ScreenshotInbox::isScreenshot(QUrl::fromLocalFile(dir.path() + "/missing.png")));
}
