/*
 * Checks a store that keeps one JSON object per domain in a file under the configuration folder,
 * which TestHome supplies. A write reads the object, changes one key and replaces the file, with a
 * lock file beside it. A damaged file reads as empty and is moved to a .corrupt name by the next
 * write, while one that cannot be read is left alone and makes writes fail. Reads go back to the
 * file, so a store sees what others wrote.
 */
#include "Platform/PreferenceStore.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Stands in for a file system without hard links (FAT, exFAT): while set,
// every link() made by this program fails as it does there.
std::atomic<bool> hardLinksRefused { false };

}  // namespace

// Defined in the program itself, this takes the place of the C library's link() for the whole
// process.
extern "C" int link(const char* from, const char* to) noexcept {
    if (hardLinksRefused) {
        // EPERM is what link() reports where the file system does not support hard links.
        errno = EPERM;
        return -1;
    }
    // linkat is a separate symbol, so this does the real work without calling itself. The flag 0
    // leaves a symbolic link unfollowed.
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

TEST(PreferenceStore, keepsEachDomainInItsOwnJsonFile) {
    TestHome home;
    PreferenceStore store(QStringLiteral("com.apple.screencapture"));
    EXPECT_EQ(store.filePath(), home.configHome() + "/Tarnwick/preferences/com.apple.screencapture.json");

    EXPECT_TRUE(store.setValue("show-thumbnail", false));
    EXPECT_TRUE(store.setValue("location", QStringLiteral("/home/u/截图")));
    EXPECT_TRUE(store.setValue("sizes", QJsonArray { 1, 2.5 }));
    // The length is explicit because the data begins with a zero byte.
    EXPECT_TRUE(store.setData("bookmark", QByteArray("\x00\x01\xfe", 3)));

    // A fresh store reads what the first one wrote, from the file.
    const PreferenceStore again(QStringLiteral("com.apple.screencapture"));
    EXPECT_EQ(again.boolValue("show-thumbnail"), false);
    EXPECT_EQ(again.stringValue("location"), QStringLiteral("/home/u/截图"));
    EXPECT_EQ(again.value("sizes"), QJsonValue(QJsonArray { 1, 2.5 }));
    EXPECT_EQ(again.dataValue("bookmark"), QByteArray("\x00\x01\xfe", 3));
    EXPECT_EQ(again.value("missing"), std::nullopt);

    const QJsonDocument onDisk = QJsonDocument::fromJson(readFile(store.filePath()));
    ASSERT_TRUE(onDisk.isObject());
    // The bytes 00 01 fe split into the 6-bit values 0, 0, 7 and 62, which are A, A, H and + in
    // the standard base64 alphabet. This pins the form on disk, which the round trip above cannot
    // do.
    EXPECT_EQ(onDisk.object().value("bookmark").toString(), "AAH+");
    // Other domains are other files.
    EXPECT_EQ(PreferenceStore(QStringLiteral("local.dovrik.tarnwick")).values(), QJsonObject());
}

TEST(PreferenceStore, removesKeysAndReadsNullAsAbsent) {
    TestHome home;
    PreferenceStore store(QStringLiteral("domain"));
    ASSERT_TRUE(store.setValue("a", 1));
    ASSERT_TRUE(store.setValue("b", 2));
    EXPECT_TRUE(store.removeValue("a"));
    // Storing null removes the key instead of writing a null, as the empty object below shows.
    EXPECT_TRUE(store.setValue("b", QJsonValue::Null));
    EXPECT_TRUE(store.removeValue("never-set"));
    EXPECT_EQ(store.values(), QJsonObject());

    writeFile(store.filePath(), R"({"null": null, "flag": "yes", "data": "not base64!"})");
    EXPECT_EQ(store.value("null"), std::nullopt);
    // Typed reads give nothing for a value of another type.
    EXPECT_EQ(store.boolValue("flag"), std::nullopt);
    EXPECT_EQ(store.stringValue("flag"), QStringLiteral("yes"));
    // Undecodable text gives nothing at all, not the part that could be decoded.
    EXPECT_EQ(store.dataValue("data"), std::nullopt);
}

TEST(PreferenceStore, corruptFileReadsEmptyAndIsKeptAsideByTheNextWrite) {
    TestHome home;
    PreferenceStore store(QStringLiteral("local.tarnwick.qa"));
    const QByteArray corrupt = R"({"countdownDisabled": tru)";
    // Two kinds of damage: JSON cut short, and valid JSON whose top level is an array. Both must
    // read the same way.
    for (const QByteArray& bytes : { corrupt, QByteArray(R"(["not", "an", "object"])") }) {
        writeFile(store.filePath(), bytes);
        EXPECT_EQ(store.values(), QJsonObject());
        EXPECT_EQ(store.value("countdownDisabled"), std::nullopt);
        EXPECT_TRUE(store.synchronize());
        EXPECT_EQ(readFile(store.filePath()), bytes) << "a read must never rewrite the file";
    }

    writeFile(store.filePath(), corrupt);
    // The write is what moves the damaged file aside. It starts again from an empty object, so the
    // new key is the only one.
    EXPECT_TRUE(store.setValue("appearance", QStringLiteral("dark")));
    EXPECT_EQ(readFile(store.filePath() + ".corrupt"), corrupt);
    EXPECT_EQ(store.values(), (QJsonObject { { "appearance", "dark" } }));
}

// A JSON object of exactly `size` bytes holding "appearance": "dark".
QByteArray objectOfSize(qsizetype size) {
    const QByteArray head = R"({"appearance": "dark", "padding": ")";
    const QByteArray tail = "\"}";
    // The head is 35 bytes and the tail 2, so size must be at least 37. For 1,048,576 bytes the
    // padding is 1,048,539 letters.
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

// Tells a moved file from a copied one: a rename or hard link keeps the inode number and a copy
// gets a new one. 0 stands for a failed stat.
ino_t inode(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// No domain comes near 1 MiB; a larger file is treated as a damaged one
// (reads empty, kept aside by the next write) and is never read whole.
TEST(PreferenceStore, aFileLargerThanOneMebibyteCountsAsDamaged) {
    constexpr qsizetype limit = 1024 * 1024;
    TestHome home;
    PreferenceStore store(QStringLiteral("local.dovrik.tarnwick"));

    writeFile(store.filePath(), objectOfSize(limit));
    EXPECT_EQ(store.stringValue("appearance"), QStringLiteral("dark")) << "a file at the limit is read";

    // One byte over the limit. The content is still valid JSON with a readable key, so its size is
    // what makes it count as damaged.
    const QByteArray large = objectOfSize(limit + 1);
    writeFile(store.filePath(), large);
    // Taken before the write, after which this path names another file.
    const ino_t original = inode(store.filePath());
    EXPECT_EQ(store.values(), QJsonObject());
    EXPECT_TRUE(store.synchronize()) << "damaged, not unreadable: a write may replace it";
    EXPECT_EQ(readFile(store.filePath()), large) << "a read must never rewrite the file";

    EXPECT_TRUE(store.setValue("appearance", QStringLiteral("light")));
    EXPECT_EQ(store.values(), (QJsonObject { { "appearance", "light" } }));
    EXPECT_EQ(readFile(store.filePath() + ".corrupt"), large);
    EXPECT_EQ(inode(store.filePath() + ".corrupt"), original) << "kept aside as it was, not copied";
    QStringList left = QDir(QFileInfo(store.filePath()).path()).entryList(QDir::Files | QDir::Hidden);
    // The lock file stays between writes and is no leftover; removeAll does nothing if it is
    // absent.
    left.removeAll(".local.dovrik.tarnwick.lock");
    EXPECT_EQ(left, (QStringList { "local.dovrik.tarnwick.json", "local.dovrik.tarnwick.json.corrupt" }));

    // Kept aside again, the latest one replaces the one before, as damaged files do.
    const QByteArray larger = objectOfSize(2 * limit);
    writeFile(store.filePath(), larger);
    EXPECT_TRUE(store.setValue("appearance", QStringLiteral("dark")));
    // The sizes differ, 1,048,577 against 2,097,152 bytes, so the length alone tells which file
    // was kept.
    EXPECT_EQ(readFile(store.filePath() + ".corrupt").size(), larger.size());
    EXPECT_EQ(store.values(), (QJsonObject { { "appearance", "dark" } }));
}

TEST(PreferenceStore, anOversizedFileIsSetAsideWhereHardLinksCannotBeMade) {
    TestHome home;
    PreferenceStore store(QStringLiteral("local.dovrik.tarnwick"));
    const QByteArray large = objectOfSize(1024 * 1024 + 1);
    writeFile(store.filePath(), large);
    const ino_t original = inode(store.filePath());

    // The flag covers this one write and is cleared before the checks, since it would affect
    // link() calls in later tests of the same process.
    hardLinksRefused = true;
    const bool written = store.setValue("appearance", QStringLiteral("light"));
    hardLinksRefused = false;
    EXPECT_TRUE(written);
    EXPECT_EQ(store.values(), (QJsonObject { { "appearance", "light" } }));
    EXPECT_EQ(readFile(store.filePath() + ".corrupt"), large);
    EXPECT_EQ(inode(store.filePath() + ".corrupt"), original) << "kept aside as it was, not copied";
}

TEST(PreferenceStore, unreadableFileIsNeverReplaced) {
    TestHome home;
    PreferenceStore store(QStringLiteral("domain"));
    // A folder where the file should be cannot be read, even by root.
    ASSERT_TRUE(QDir().mkpath(store.filePath()));
    // False here but true for a damaged file: contents that could not be read may still be good,
    // so a write must not replace them.
    EXPECT_FALSE(store.synchronize());
    EXPECT_EQ(store.value("key"), std::nullopt);
    EXPECT_FALSE(store.setValue("key", true));
    EXPECT_TRUE(QFileInfo(store.filePath()).isDir());
}

TEST(PreferenceStore, aFifoInPlaceOfTheFileReadsEmptyWithoutBlocking) {
    TestHome home;
    PreferenceStore store(QStringLiteral("domain"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store.filePath()).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(store.filePath()).constData(), 0644), 0);
    // An ordinary blocking open for reading would wait here for a writer and hang the test.
    EXPECT_EQ(store.values(), QJsonObject());
    EXPECT_FALSE(store.synchronize());
    EXPECT_FALSE(store.setValue("key", true));
    EXPECT_EQ(QFileInfo(store.filePath()).isFile(), false);
}

TEST(PreferenceStore, aWriteThatFailsOnAFullDiskKeepsTheOldFileWhole) {
    const QByteArray large(6000, 'x');
    struct Case {
        const char* name;
        QByteArray before;
        QJsonValue value;
    };
    // Sizes are set against the limit of 4096 bytes: the 6000 letters come from the new value,
    // from a saved value that must be carried over, or from a damaged file (an unclosed string)
    // that has to be kept aside.
    const Case cases[] = {
        { "the new file is larger", R"({"location": "/home/u/Screenshots", "show-thumbnail": true})",
          QString::fromLatin1(large) },
        { "the old file is already large", R"({"show-thumbnail": true, "saved": ")" + large + R"("})", false },
        { "a corrupt file must be kept aside first", "{\"saved\": \"" + large, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHome home;
        PreferenceStore store(QStringLiteral("com.apple.screencapture"));
        writeFile(store.filePath(), c.before);
        const QStringList entries = QDir(QFileInfo(store.filePath()).path()).entryList(QDir::Files | QDir::Hidden);
        {
            const FileSizeLimit fullDisk(4096);
            EXPECT_FALSE(store.setValue("show-thumbnail", c.value));
            EXPECT_FALSE(store.setValue("other", c.value));
        }
        EXPECT_EQ(readFile(store.filePath()), c.before);
        QStringList left = QDir(QFileInfo(store.filePath()).path()).entryList(QDir::Files | QDir::Hidden);
        left.removeAll(".com.apple.screencapture.lock");
        EXPECT_EQ(left, entries) << "a temporary file or a partial copy stayed behind";

        // The same write succeeds once the limit is gone, so the limit was the cause.
        EXPECT_TRUE(store.setValue("show-thumbnail", c.value));
        EXPECT_EQ(store.value("show-thumbnail"), c.value);
    }
}

TEST(PreferenceStore, readsSeeWritesMadeElsewhere) {
    TestHome home;
    const PreferenceStore reader(QStringLiteral("com.apple.screencapture"));
    EXPECT_EQ(reader.boolValue("show-thumbnail"), std::nullopt);
    // Another process replaces the file behind the reader's back.
    writeFile(reader.filePath(), R"({"show-thumbnail": false})");
    EXPECT_TRUE(reader.synchronize());
    EXPECT_EQ(reader.boolValue("show-thumbnail"), false);
    // No synchronize before the next read: it must notice the change by itself.
    writeFile(reader.filePath(), R"({"show-thumbnail": true, "location": "/tmp"})");
    EXPECT_EQ(reader.boolValue("show-thumbnail"), true);
}

TEST(PreferenceStore, concurrentWritersLoseNoKeys) {
    TestHome home;
    constexpr int writers = 4;
    constexpr int keysEach = 25;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        // writer is captured by value because the loop changes it while the threads run.
        threads.emplace_back([writer] {
            // Each writer has its own store object, as separate processes would.
            PreferenceStore store(QStringLiteral("shared"));
            for (int key = 0; key < keysEach; ++key) {
                // Each call reads the whole object and writes it back. Two writers doing so at
                // once without a lock could each drop the other's key.
                store.setValue(QStringLiteral("w%1-k%2").arg(writer).arg(key), key);
            }
        });
    }
    for (std::thread& thread : threads) {
        // The writes must be finished before counting, and destroying a joinable thread would end
        // the program.
        thread.join();
    }
    EXPECT_EQ(PreferenceStore(QStringLiteral("shared")).values().size(), writers * keysEach);
}

TEST(PreferenceStore, isolationPicksTheQaSuite) {
    TestHome home;
    EXPECT_EQ(QString(PreferenceStore::standardSuite), "local.dovrik.tarnwick");
    EXPECT_EQ(QString(PreferenceStore::isolatedSuite), "local.tarnwick.qa");
    EXPECT_EQ(PreferenceStore::applicationSuite(), "local.dovrik.tarnwick");
    EXPECT_EQ(PreferenceStore::applicationDefaults().domain(), "local.dovrik.tarnwick");

    // Set after the first checks, so the suite has to be looked up again and not remembered from
    // the earlier call.
    home.setEnvironment("TARNWICK_DATA_DIR", home.path() + "/isolated");
    EXPECT_EQ(PreferenceStore::applicationSuite(), "local.tarnwick.qa");
    EXPECT_EQ(PreferenceStore::applicationDefaults().domain(), "local.tarnwick.qa");
    // The language choice always lives in the application's own domain.
    EXPECT_EQ(PreferenceStore::standardDefaults().domain(), "local.dovrik.tarnwick");
}

TEST(PreferenceStore, domainNamesCannotReachOtherFiles) {
    TestHome home;
    // Names that are empty, mean a folder or contain a slash. Such a store still answers: reads
    // are empty and writes report failure.
    for (const char* name : { "", ".", "..", "../escape", "a/b" }) {
        PreferenceStore store(QString::fromLatin1(name));
        EXPECT_FALSE(store.isValid()) << name;
        EXPECT_FALSE(store.setValue("key", true)) << name;
        EXPECT_FALSE(store.synchronize()) << name;
        EXPECT_EQ(store.values(), QJsonObject()) << name;
    }
    // Where ../escape would land: one level up from the preferences folder.
    EXPECT_FALSE(QFile::exists(home.configHome() + "/Tarnwick/escape.json"));
}
